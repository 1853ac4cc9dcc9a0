#include "painter/artwork_memory.h"

#include "actions/actions.h"
#include "core/memory_status.h"
#include "painter/brush_manager_aquarelle.h"

#include <algorithm>

namespace {

// Bytes a canvas pixel, by engine kind, measured with memory_bench and rounded up: the open working
// state (31, SIMD 37), then the first wet stroke with its undo and redo (31 + 49 + 43 on 6000 x 4000,
// SIMD 12 + 5 + 1: the plain engine's undo and redo each run a step over the whole grid, which writes
// both buffers of every plane pair there). The plain engine and the OpenGL one (the plain simulation on
// the CPU) write every plane of the grid in their first steps; the SIMD engine only where the paint goes.
// An opened picture adds its own layer beside the paper's: a new user's 12000 x 9000 picture held 52 bytes
// a pixel open, 74 more after a stroke undone while still wet.
struct PerPixel {
    std::uint64_t open, stroke, fixed;
};

PerPixel per_pixel(int engineType)
{
    switch (engineType) {
    case EngineType::SIMDMP:
        return {70, 60, 64u << 20};
    default:
        // The OpenGL engine too: its textures are tiles around the stroke, and the driver's own memory
        // is there before any artwork.
        return {60, 140, 64u << 20};
    }
}

std::uint64_t pixels(std::int64_t width, std::int64_t height)
{
    return std::uint64_t(std::max<std::int64_t>(width, 0)) * std::uint64_t(std::max<std::int64_t>(height, 0));
}

} // namespace

std::uint64_t ArtworkMemory::OpenBytes(std::int64_t width, std::int64_t height, int engineType)
{
    const PerPixel p = per_pixel(engineType);
    return pixels(width, height) * p.open + p.fixed;
}

std::uint64_t ArtworkMemory::StrokeBytes(std::int64_t width, std::int64_t height, int engineType)
{
    return pixels(width, height) * per_pixel(engineType).stroke;
}

std::uint64_t ArtworkMemory::LayerBytes(std::int64_t width, std::int64_t height)
{
    return pixels(width, height) * 17;
}

std::uint64_t ArtworkMemory::ImportBytes(std::int64_t pictureWidth, std::int64_t pictureHeight,
                                         std::int64_t width, std::int64_t height, int engineType)
{
    return pixels(pictureWidth, pictureHeight) * 8 + LayerBytes(width, height) +
           StrokeBytes(width, height, engineType);
}

std::uint64_t ArtworkMemory::Room(std::int64_t openWidth, std::int64_t openHeight, int engineType)
{
    const std::uint64_t floor = ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory());
    const std::uint64_t have =
        get_available_physical_memory() + pixels(openWidth, openHeight) * per_pixel(engineType).open;
    return have > floor ? have - floor : 0;
}
