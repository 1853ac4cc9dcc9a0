#pragma once
// Memory figures for the undo history's budget that no machine's load can change.

#include "actions/actions.h"

#include <cstdint>

namespace test_support {

// Always over the budget: every recording trims the oldest entry it may.
inline ActionsMemoryStatus always_over_budget()
{
    ActionsMemoryStatus s;
    s.totalPhysical = [] { return std::uint64_t(16000000000ull); };
    s.availablePhysical = [] { return std::uint64_t(16000000000ull); };
    s.processUsage = [] { return std::uint64_t(2000000); };
    s.processLimit = [] { return std::uint64_t(1000000); };
    return s;
}

} // namespace test_support
