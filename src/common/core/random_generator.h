#pragma once

#include <cstdint>

// The generator several algorithms were tuned for: seedable, returning 0..32767 (the range and the
// sequence of the 32-bit Windows runtime). glibc's rand() has a far larger range and is shared by all
// threads, so it is never used; each thread that needs random numbers owns its own generator.
class RandomGenerator {
public:
    static constexpr int kMax = 32767;
    // A step takes the state s to s * kMultiplier + kIncrement (mod 2^32).
    static constexpr std::uint32_t kMultiplier = 214013u;
    static constexpr std::uint32_t kIncrement = 2531011u;

    explicit RandomGenerator(std::uint32_t seed = 1) : mState(seed) {}

    void Seed(std::uint32_t seed) { mState = seed; }
    // The state the next value steps from: Seed(GetState()) changes nothing, so a caller that steps the
    // generator many values at once takes the state and seeds it with the state it reached.
    std::uint32_t GetState() const { return mState; }

    // The next value in 0..kMax.
    int Next()
    {
        mState = mState * kMultiplier + kIncrement;
        return int((mState >> 16) & 0x7fffu);
    }

    // A float in [0, 1], as value / kMax.
    float NextUnit() { return float(Next()) / float(kMax); }

private:
    std::uint32_t mState;
};

// The calling thread's own generator, seeded with 1 when the thread first asks.
RandomGenerator& thread_random_generator();
