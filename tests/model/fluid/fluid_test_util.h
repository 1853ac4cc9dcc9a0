#pragma once

#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/image/image.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fluid_test {

// The bytes of the pages of [p, p + bytes) that were written: the kernel's page map marks them present
// and mapped by this process alone, while a page of a fresh calloc block that was only read maps the
// system's shared zero page (and one never touched is not present). -1 where the map cannot be read.
inline std::int64_t written_bytes(const void* p, std::size_t bytes)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p) / page;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + bytes - 1) / page;
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<std::uint64_t> entries(last - first + 1);
    const std::size_t want = entries.size() * sizeof(std::uint64_t);
    const ssize_t got = pread(fd, entries.data(), want, off_t(first * sizeof(std::uint64_t)));
    close(fd);
    if (got != ssize_t(want))
        return -1;
    constexpr std::uint64_t kPresent = std::uint64_t(1) << 63, kExclusive = std::uint64_t(1) << 56;
    std::int64_t written = 0;
    for (const std::uint64_t e : entries)
        if ((e & kPresent) && (e & kExclusive))
            written += std::int64_t(page);
    return written;
}

// An engine of type E attached to its Fluid, rendering into a canvas-sized image and structure map, as
// the painter sets it up for the current fluid layer.
template <class E> struct EngineCanvas {
    Fluid fluid;
    std::unique_ptr<E> engine;
    Image image;
    std::vector<float> structure;

    EngineCanvas(int width, int height)
        : engine(new E(width, height, &fluid.GetParams())), image(width, height),
          structure(std::size_t(width) * height, 0.0f)
    {
        fluid.AttachEngine(engine.get());
        fluid.SetTarget(&image, structure.data());
    }

    void Run(int steps, int mode = FluidStepMode::Normal)
    {
        for (int i = 0; i < steps; ++i)
            fluid.UpdateAndRender(mode);
    }
};

// The reference engine on its canvas.
struct FluidCanvas : EngineCanvas<FluidEngineCPP> {
    using EngineCanvas::EngineCanvas;

    std::int64_t Index(int gx, int gy) const { return std::int64_t(gy) * engine->mGridWidth + gx; }

    // A round drop as a brush lays it: water and pigment written into the current buffers, the
    // changed box reported and taken into the active box. Canvas coordinates.
    void PlaceDrop(float cx, float cy, float radius, float water, float pigment, FluidCellRGB color,
                   float structure = 0.0f)
    {
        FluidEngineCPP& e = *engine;
        const int left = e.mBorder[0], top = e.mBorder[2];
        BoundingBox<int> box;
        for (int y = 0; y < e.mHeight; ++y) {
            for (int x = 0; x < e.mWidth; ++x) {
                const float dx = float(x) - cx, dy = float(y) - cy;
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                const std::int64_t c = Index(x + left, y + top);
                e.mMass.Current()[c] += water;
                e.mDensA.Current()[c] += pigment;
                e.mDensS.Current()[c] += structure;
                e.mDensRGB.Current()[c] = color;
                e.mpFlow[c] = 255;
                box.Add(x + left, y + top);
            }
        }
        e.AddChangedBox(box.x0, box.y0, box.x1, box.y1);
        e.AddChangedBoxToActiveBox();
    }

    double Sum(const float* layer) const
    {
        double s = 0.0;
        for (std::int64_t i = 0; i < engine->mCellCount; ++i)
            s += layer[i];
        return s;
    }

    int WetCells() const
    {
        int n = 0;
        for (std::int64_t i = 0; i < engine->mCellCount; ++i)
            n += engine->mMass.Current()[i] > 0.0f ? 1 : 0;
        return n;
    }
};

// Every byte of an engine's state that a step may change: both arrays of each pair and every
// single buffer, in a fixed order.
inline std::vector<unsigned char> engine_bytes(FluidEngineCPP& e, bool currentOnly = false)
{
    std::vector<unsigned char> out;
    const std::size_t n = std::size_t(e.mCellCount);
    auto put = [&](const void* p, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + bytes);
    };
    auto pair = [&](auto& p, std::size_t cell) {
        put(p.Current(), n * cell);
        if (!currentOnly)
            put(p.Next(), n * cell);
    };
    pair(e.mMass, 4);
    pair(e.mDensA, 4);
    pair(e.mDensS, 4);
    pair(e.mDensRGB, 12);
    pair(e.mMidA, 4);
    pair(e.mMidS, 4);
    pair(e.mMidRGB, 12);
    pair(e.mUV, 8);
    put(e.mpFlow.get(), n);
    if (!currentOnly) {
        put(e.mpChangeMap.get(), n);
        put(e.mpTemp1.get(), n * 4);
        put(e.mpTemp2.get(), n * 4);
    }
    return out;
}

// Copies the whole simulated state of one engine into another of the same size.
inline void copy_state(FluidEngineCPP& from, FluidEngineCPP& to)
{
    const std::size_t n = std::size_t(from.mCellCount);
    auto pair = [&](auto& a, auto& b, std::size_t cell) {
        for (int i = 0; i < 2; ++i) {
            std::memcpy(b.mpBuffer[i].get(), a.mpBuffer[i].get(), n * cell);
            b.mBox[i] = a.mBox[i];
        }
        b.mCurrent = a.mCurrent;
    };
    pair(from.mMass, to.mMass, 4);
    pair(from.mDensA, to.mDensA, 4);
    pair(from.mDensS, to.mDensS, 4);
    pair(from.mDensRGB, to.mDensRGB, 12);
    pair(from.mMidA, to.mMidA, 4);
    pair(from.mMidS, to.mMidS, 4);
    pair(from.mMidRGB, to.mMidRGB, 12);
    pair(from.mUV, to.mUV, 8);
    std::memcpy(to.mpFlow.get(), from.mpFlow.get(), n);
    std::memcpy(to.mpChangeMap.get(), from.mpChangeMap.get(), n);
    std::memcpy(to.mpTemp1.get(), from.mpTemp1.get(), n * 4);
    std::memcpy(to.mpTemp2.get(), from.mpTemp2.get(), n * 4);
    std::memcpy(to.mpStencils.get(), from.mpStencils.get(), n);
    std::memcpy(to.mpPaper.get(), from.mpPaper.get(), n);
    std::memcpy(to.mpRatioSum.get(), from.mpRatioSum.get(), n * 8);
    std::memcpy(to.mpVelocityTemp.get(), from.mpVelocityTemp.get(), n * 8);
    to.mActiveBox = from.mActiveBox;
    to.mChangedBox = from.mChangedBox;
    to.mRenderBox = from.mRenderBox;
    to.mSnapshotBox = from.mSnapshotBox;
    to.mHasActiveArea = from.mHasActiveArea;
    to.mMaxVelocity = from.mMaxVelocity;
    to.mStepIndex = from.mStepIndex;
    to.mStepsSinceReset = from.mStepsSinceReset;
}

// A canvas made the same as another: its engine's state, the parameters the tests change (tilt,
// frame steps, drying), its picture and structure map; it may be cut short.
inline void copy_canvas(FluidCanvas& from, FluidCanvas& to)
{
    copy_state(*from.engine, *to.engine);
    const FluidParams& a = from.fluid.GetParams();
    FluidParams& b = to.fluid.GetParams();
    b.tiltSpeedX = a.tiltSpeedX;
    b.tiltSpeedY = a.tiltSpeedY;
    b.mFrameSteps = a.mFrameSteps;
    b.dryme = a.dryme;
    b.wetme = a.wetme;
    std::memcpy(to.image.GetPixels(), from.image.GetPixels(), from.image.GetByteCount());
    to.structure = from.structure;
    to.engine->SetInterruptible(true);
}

} // namespace fluid_test
