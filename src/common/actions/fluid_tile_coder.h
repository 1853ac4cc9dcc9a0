#pragma once

#include "actions/fluid_undo_layout.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Codes the fluid undo tiles that only undo records hold (the snapshot let go of them), in a thread of
// its own at low priority, so that a stroke's end waits for nothing: each value as its difference from
// what its neighbours predict, by byte place, then zstd at its fastest level (a wet tile takes about a
// third). Decoding gives the cells back to the bit (FluidTile::Cells). Tiles are handed in and the codes
// put into them in the thread that owns the tiles (the painter's): the coding thread only reads a
// tile's cells, which nobody writes while it holds the tile.
class FluidTileCoder {
public:
    static FluidTileCoder& Instance();
    ~FluidTileCoder();
    FluidTileCoder(const FluidTileCoder&) = delete;
    FluidTileCoder& operator=(const FluidTileCoder&) = delete;

    // Queues a tile for coding (a null, coded, queued or once refused tile is left). Never throws: a
    // tile that cannot be queued stays as it is.
    void Submit(const FluidTilePtr& tile) noexcept;
    // Puts the finished codes into their tiles, where someone still holds them; the number coded.
    // Cheap when nothing is finished.
    int Install() noexcept;
    // Codes these tiles here and now, on all processors, in the thread that owns them (shared ones too: a
    // coded tile reads the same to every holder). A tile the coding thread holds is left to it; one whose
    // code would save too little, or that finds no memory for its code, keeps its cells.
    static void CodeNow(const std::vector<FluidTile*>& tiles) noexcept;
    // Waits until every queued tile is coded, then installs (tests, the benchmark).
    int Settle();
    // Tiles queued or coded but not installed yet.
    std::size_t Pending();

    // Makes this thread's decoding context, so that decoding later takes no memory. Throws
    // std::bad_alloc.
    static void Prepare();
    // The code of a tile's cells (empty when coding saves too little to be worth it).
    static std::vector<unsigned char> Encode(const unsigned char* cells, int cellBytes);
    // Decodes into cells (kFluidTileCells * cellBytes); false when the code is not one of a tile.
    static bool Decode(const std::vector<unsigned char>& code, int cellBytes, unsigned char* cells);

private:
    FluidTileCoder() = default;
    void Run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<FluidTilePtr> mQueue;
    std::vector<std::pair<FluidTilePtr, std::vector<unsigned char>>> mDone;
    bool mBusy = false;
    bool mStop = false;
    bool mHasDone = false;
    std::thread mThread;
};
