/*
 * Returns the stream it was given, so chained output continues unchanged.
 */
#include "debug/gl_statistics.h"

std::ostream& operator<<(std::ostream& os, const Statistics&)
{
    return os;
}
