#pragma once

#include <cstdint>

// The generator several algorithms were tuned for: seedable, returning 0..32767 (the range and the
// sequence of the 32-bit Windows runtime). glibc's rand() has a far larger range and is shared by all
// threads, so it is never used; each thread that needs random numbers owns its own generator.
class RandomGenerator {
public:
    static constexpr int kMax = 32767;

    explicit RandomGenerator(std::uint32_t seed = 1) : mState(seed) {}

    void Seed(std::uint32_t seed) { mState = seed; }

    // The next value in 0..kMax.
    int Next()
    {
        mState = mState * 214013u + 2531011u;
        return int((mState >> 16) & 0x7fffu);
    }

    // A float in [0, 1], as value / kMax.
    float NextUnit() { return float(Next()) / float(kMax); }

private:
    std::uint32_t mState;
};

// The calling thread's own generator, seeded with 1 when the thread first asks.
RandomGenerator& thread_random_generator();
