#pragma once

#include <cstdint>
#include <memory>

// The corona brush's sample points: up to 500,000 float points in blocks of four x values followed by
// four y values (16-byte aligned, for four-wide arithmetic), and the xorshift generator that spreads
// them over a disc. One allocation for the pool's lifetime.
class SamplePointPool {
public:
    static constexpr int kCapacity = 500000;
    static constexpr int kMaxBlocks = kCapacity / 4;
    static constexpr std::uint32_t kSeedX = 123456789u;
    static constexpr std::uint32_t kSeedY = 362436069u;
    static constexpr std::uint32_t kSeedZ = 521288629u;

    // Throws std::bad_alloc when the storage cannot be had.
    SamplePointPool();
    SamplePointPool(const SamplePointPool&) = delete;
    SamplePointPool& operator=(const SamplePointPool&) = delete;

    // The points in use: width * height / 4, rounded down to a multiple of four, at most the capacity.
    void SetSize(int width, int height);
    void SetCount(int count);
    // Refills the points in use uniformly over the disc of radius max(width, height) around the centre,
    // continuing the generator's sequence.
    void Generate(float centreX, float centreY);
    void ResetGenerator();

    float* GetData() { return mData.get(); }
    const float* GetData() const { return mData.get(); }
    int GetCount() const { return mCount; }
    int GetBlocks() const { return mBlocks; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    std::uint32_t GetStateX() const { return mX; }
    std::uint32_t GetStateY() const { return mY; }
    std::uint32_t GetStateZ() const { return mZ; }

    // Marsaglia's 96-bit xorshift step; returns the new z.
    std::uint32_t NextRandom();

private:
    struct FreeDeleter {
        void operator()(float* p) const;
    };
    std::unique_ptr<float, FreeDeleter> mData;
    int mCount = kCapacity;
    int mBlocks = kMaxBlocks;
    int mWidth = 0;
    int mHeight = 0;
    std::uint32_t mX = kSeedX;
    std::uint32_t mY = kSeedY;
    std::uint32_t mZ = kSeedZ;
};
