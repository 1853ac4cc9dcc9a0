/*
 * Hands out a thread-local generator; the reference dies with its thread.
 */
#include "core/random_generator.h"

RandomGenerator& thread_random_generator()
{
    thread_local RandomGenerator generator;
    return generator;
}
