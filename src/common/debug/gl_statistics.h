#pragma once

#include "core/dbg.h"

#include <ostream>

// The text form of the statistics registry beside the OpenGL statistics: it prints nothing of its own, so
// dumps that write it after their header stay as they are.
std::ostream& operator<<(std::ostream& os, const Statistics& statistics);
