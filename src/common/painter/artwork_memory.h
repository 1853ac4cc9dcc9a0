#pragma once

#include <cstdint>

// What an artwork's working state holds in memory, a canvas pixel at a time, as bench/memory_bench
// measures it (docs/ARCHITECTURE.md, "Memory"): the fluid engine's planes, the pre-stroke snapshot, the
// layers' maps and pictures and the composed canvas when it is opened, and the growth its first wet
// stroke across the canvas brings (the planes the step reaches, the snapshot's and the undo record's
// copies). Rounded up, so that a check made with them errs on the side of the machine.
struct ArtworkMemory {
    // Held once the artwork is open, before any paint.
    static std::uint64_t OpenBytes(std::int64_t width, std::int64_t height, int engineType);
    // What the first wet stroke adds at its peak.
    static std::uint64_t StrokeBytes(std::int64_t width, std::int64_t height, int engineType);
    // Both: what painting on such an artwork takes.
    static std::uint64_t PaintingBytes(std::int64_t width, std::int64_t height, int engineType)
    {
        return OpenBytes(width, height, engineType) + StrokeBytes(width, height, engineType);
    }

    // What each layer beyond the first adds once an artwork is open: its picture and its maps, a
    // watercolour layer's being the largest (picture 4, flow 1, mid-amount 4 and structure 4 bytes a
    // pixel), and the loader's decoded copy of its picture beside it (4).
    static std::uint64_t LayerBytes(std::int64_t width, std::int64_t height);
    // What placing a picture of pictureWidth x pictureHeight on an open artwork of width x height takes:
    // the decoded picture and its premultiplied copy (4 bytes a pixel each), the new layer, and the step
    // that records its paint, as a wet stroke across the canvas is recorded.
    static std::uint64_t ImportBytes(std::int64_t pictureWidth, std::int64_t pictureHeight,
                                     std::int64_t width, std::int64_t height, int engineType);

    // What a new artwork of width x height can have: the memory available now, less the free floor
    // the undo history keeps, plus what the open artwork of openWidth x openHeight gives back when it
    // goes (its open working state).
    static std::uint64_t Room(std::int64_t openWidth, std::int64_t openHeight, int engineType);

    // A refusal's figures, in tenths of a GB (10^8 bytes): the need rounded up and the free memory down,
    // so that a need above the free memory never shows as the same figure or less.
    static std::uint64_t NeedTenthsOfGb(std::uint64_t bytes)
    {
        return bytes / kTenth + (bytes % kTenth ? 1 : 0);
    }
    static std::uint64_t FreeTenthsOfGb(std::uint64_t bytes) { return bytes / kTenth; }
    static constexpr std::uint64_t kTenth = 100000000;
};
