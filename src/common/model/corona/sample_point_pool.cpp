/*
 * Keeps one zeroed buffer of points and refills part of it on request. SetSize stores the
 * dimensions that give Generate its radius and hands a quarter of their area to SetCount, which
 * fixes how many blocks Generate writes. Refills differ because the generator's state carries over
 * until ResetGenerator restores the seeds.
 */
#include "model/corona/sample_point_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kBytes = std::size_t(SamplePointPool::kCapacity) * 2 * sizeof(float);

// The low 23 bits as the mantissa of a float in [1, 2), minus 1.
float unit_from_bits(std::uint32_t bits)
{
    // 0x3f800000 sets the exponent for [1, 2): bits of 0x400000 make 1.5, hence 0.5, and 1 is
    // never returned.
    const std::uint32_t word = (bits & 0x7fffffu) | 0x3f800000u;
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f - 1.0f;
}

} // namespace

void SamplePointPool::FreeDeleter::operator()(float* p) const
{
    std::free(p);
}

SamplePointPool::SamplePointPool()
{
    void* memory = std::aligned_alloc(16, kBytes);
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, kBytes);
    mData.reset(static_cast<float*>(memory));
}

void SamplePointPool::SetSize(int width, int height)
{
    mWidth = width;
    mHeight = height;
    const long long area = std::max(0LL, (long long)width * (long long)height);
    SetCount(int(std::min<long long>(area / 4, kCapacity)));
}

void SamplePointPool::SetCount(int count)
{
    const int c = std::clamp(count, 0, int(kCapacity));
    // A partly filled block is not allowed: 10 becomes 8 points in 2 blocks.
    mCount = c - c % 4;
    mBlocks = mCount / 4;
}

void SamplePointPool::ResetGenerator()
{
    mX = kSeedX;
    mY = kSeedY;
    mZ = kSeedZ;
}

std::uint32_t SamplePointPool::NextRandom()
{
    std::uint32_t t = mX ^ (mX << 16);
    t ^= t >> 5;
    t ^= t << 1;
    mX = mY;
    mY = mZ;
    mZ = t ^ mX ^ mY;
    return mZ;
}

void SamplePointPool::Generate(float centreX, float centreY)
{
    const float r = float(std::max(mWidth, mHeight));
    float* data = mData.get();
    for (int b = 0; b < mBlocks; ++b) {
        float* block = data + std::size_t(b) * 8;
        for (int i = 0; i < 4; ++i) {
            float x, y;
            // Points outside the circle are drawn again, which keeps the density even. With r at 0
            // the first try passes and the point lands on the centre.
            do {
                const float u1 = unit_from_bits(NextRandom());
                const float u2 = unit_from_bits(NextRandom());
                x = u1 * 2.0f * r - r;
                y = u2 * 2.0f * r - r;
            } while (!(r * r >= x * x + y * y));
            block[i] = centreX + x;
            block[4 + i] = centreY + y;
        }
    }
}
