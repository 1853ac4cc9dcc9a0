#include "actions/fluid_tile_coder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

std::size_t tile_bytes_of(int cellBytes)
{
    return std::size_t(kFluidTileCells) * std::size_t(cellBytes);
}

// Cells of 4-byte values (the engines' floats, also their integers) are coded value by value: each
// component's values as a plane of the tile, each value as its difference from what its left, upper
// and upper-left neighbours predict (in an order-keeping integer form of the float, so that smooth
// fields give small differences), and those by byte place (the high bytes, mostly zero, together).
// All in whole-number arithmetic modulo 2^32: decoding gives every bit back.
std::uint32_t order_key(std::uint32_t bits)
{
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

std::uint32_t from_order_key(std::uint32_t key)
{
    return (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
}

std::uint32_t predicted(const std::uint32_t* plane, int x, int y)
{
    const int i = y * kFluidTileSide + x;
    if (x > 0 && y > 0)
        return plane[i - 1] + plane[i - kFluidTileSide] - plane[i - kFluidTileSide - 1];
    if (x > 0)
        return plane[i - 1];
    if (y > 0)
        return plane[i - kFluidTileSide];
    return 0;
}

std::uint32_t zigzag(std::uint32_t d)
{
    return (d << 1) ^ (0u - (d >> 31));
}

std::uint32_t unzigzag(std::uint32_t z)
{
    return (z >> 1) ^ (0u - (z & 1u));
}

void to_planes(const unsigned char* cells, std::size_t bytes, int width, unsigned char* planes)
{
    const std::size_t words = bytes / std::size_t(width);
    for (std::size_t i = 0; i < words; ++i)
        for (int k = 0; k < width; ++k)
            planes[std::size_t(k) * words + i] = cells[i * std::size_t(width) + std::size_t(k)];
}

void from_planes(const unsigned char* planes, std::size_t bytes, int width, unsigned char* cells)
{
    const std::size_t words = bytes / std::size_t(width);
    for (std::size_t i = 0; i < words; ++i)
        for (int k = 0; k < width; ++k)
            cells[i * std::size_t(width) + std::size_t(k)] = planes[std::size_t(k) * words + i];
}

// Each thread's own zstd contexts and work room, made once.
struct Contexts {
    ZSTD_CCtx* c = nullptr;
    ZSTD_DCtx* d = nullptr;
    std::vector<unsigned char> planes;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> rests;
    ~Contexts()
    {
        ZSTD_freeCCtx(c);
        ZSTD_freeDCtx(d);
    }
};

Contexts& contexts()
{
    thread_local Contexts own;
    if (own.planes.empty()) {
        constexpr std::size_t words = std::size_t(kFluidTileCells) * (kFluidTileMaxCellBytes / 4);
        own.keys.resize(words);
        own.rests.resize(words);
        own.planes.resize(tile_bytes_of(kFluidTileMaxCellBytes));
    }
    return own;
}

// The cells as the bytes that zstd takes (planes).
void prepare_cells(const unsigned char* cells, int cellBytes, Contexts& own)
{
    const std::size_t bytes = tile_bytes_of(cellBytes);
    if (cellBytes % 4 != 0) {
        to_planes(cells, bytes, cellBytes % 2 == 0 ? 2 : 1, own.planes.data());
        return;
    }
    const int components = cellBytes / 4;
    for (int i = 0; i < kFluidTileCells; ++i)
        for (int c = 0; c < components; ++c) {
            std::uint32_t bits;
            std::memcpy(&bits, cells + (std::size_t(i) * std::size_t(components) + std::size_t(c)) * 4, 4);
            own.keys[std::size_t(c) * kFluidTileCells + std::size_t(i)] = order_key(bits);
        }
    for (int c = 0; c < components; ++c) {
        const std::uint32_t* plane = own.keys.data() + std::size_t(c) * kFluidTileCells;
        std::uint32_t* rest = own.rests.data() + std::size_t(c) * kFluidTileCells;
        for (int y = 0; y < kFluidTileSide; ++y)
            for (int x = 0; x < kFluidTileSide; ++x) {
                const int i = y * kFluidTileSide + x;
                rest[i] = zigzag(plane[i] - predicted(plane, x, y));
            }
    }
    to_planes(reinterpret_cast<const unsigned char*>(own.rests.data()), bytes, 4, own.planes.data());
}

void restore_cells(int cellBytes, Contexts& own, unsigned char* cells)
{
    const std::size_t bytes = tile_bytes_of(cellBytes);
    if (cellBytes % 4 != 0) {
        from_planes(own.planes.data(), bytes, cellBytes % 2 == 0 ? 2 : 1, cells);
        return;
    }
    from_planes(own.planes.data(), bytes, 4, reinterpret_cast<unsigned char*>(own.rests.data()));
    const int components = cellBytes / 4;
    for (int c = 0; c < components; ++c) {
        std::uint32_t* plane = own.keys.data() + std::size_t(c) * kFluidTileCells;
        const std::uint32_t* rest = own.rests.data() + std::size_t(c) * kFluidTileCells;
        for (int y = 0; y < kFluidTileSide; ++y)
            for (int x = 0; x < kFluidTileSide; ++x) {
                const int i = y * kFluidTileSide + x;
                plane[i] = unzigzag(rest[i]) + predicted(plane, x, y);
            }
    }
    for (int i = 0; i < kFluidTileCells; ++i)
        for (int c = 0; c < components; ++c) {
            const std::uint32_t bits =
                from_order_key(own.keys[std::size_t(c) * kFluidTileCells + std::size_t(i)]);
            std::memcpy(cells + (std::size_t(i) * std::size_t(components) + std::size_t(c)) * 4, &bits, 4);
        }
}

} // namespace

FluidTileCoder& FluidTileCoder::Instance()
{
    static FluidTileCoder coder;
    return coder;
}

FluidTileCoder::~FluidTileCoder()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void FluidTileCoder::Prepare()
{
    Contexts& own = contexts();
    if (!own.d && !(own.d = ZSTD_createDCtx()))
        throw std::bad_alloc();
}

std::vector<unsigned char> FluidTileCoder::Encode(const unsigned char* cells, int cellBytes)
{
    std::vector<unsigned char> code;
    if (cellBytes <= 0 || cellBytes > kFluidTileMaxCellBytes)
        return code;
    Contexts& own = contexts();
    if (!own.c && !(own.c = ZSTD_createCCtx()))
        return code;
    const std::size_t bytes = tile_bytes_of(cellBytes);
    prepare_cells(cells, cellBytes, own);
    std::vector<unsigned char> out(ZSTD_compressBound(bytes));
    const std::size_t n = ZSTD_compressCCtx(own.c, out.data(), out.size(), own.planes.data(), bytes, 1);
    // A tile whose code saves less than a tenth is kept as it is: decoding it at every read would cost
    // more than it saves.
    if (ZSTD_isError(n) || n * 10 > bytes * 9)
        return code;
    code.assign(out.begin(), out.begin() + std::ptrdiff_t(n));
    return code;
}

bool FluidTileCoder::Decode(const std::vector<unsigned char>& code, int cellBytes, unsigned char* cells)
{
    if (cellBytes <= 0 || cellBytes > kFluidTileMaxCellBytes)
        return false;
    Contexts& own = contexts();
    if (!own.d && !(own.d = ZSTD_createDCtx()))
        return false;
    const std::size_t bytes = tile_bytes_of(cellBytes);
    const std::size_t n = ZSTD_decompressDCtx(own.d, own.planes.data(), bytes, code.data(), code.size());
    if (ZSTD_isError(n) || n != bytes)
        return false;
    restore_cells(cellBytes, own, cells);
    return true;
}

void FluidTileCoder::Submit(const FluidTilePtr& tile) noexcept
{
    if (!tile || tile->mCoded || tile->mQueued || tile->mRefused)
        return;
    try {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mThread.joinable())
            mThread = std::thread([this] { Run(); });
        mQueue.push_back(tile);
        tile->mQueued = true;
    } catch (...) {
        // No thread or no room in the queue: the tile keeps its cells.
        return;
    }
    mWake.notify_one();
}

void FluidTileCoder::Run()
{
    // Below the painter and the window: coding only saves memory, it must not hold up a stroke.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            return;
        FluidTilePtr tile = std::move(mQueue.front());
        mQueue.pop_front();
        mBusy = true;
        lock.unlock();
        std::vector<unsigned char> code;
        // A tile that only the queue held is gone already: nobody reads it again.
        const bool held = tile.use_count() > 1;
        if (held) {
            try {
                code = Encode(tile->mBytes.data(), tile->mCellBytes);
            } catch (const std::bad_alloc&) {
                code.clear();
            }
        }
        lock.lock();
        try {
            mDone.emplace_back(std::move(tile), std::move(code));
            mHasDone = true;
        } catch (const std::bad_alloc&) {
            // Dropped: the tile stays queued-marked in its thread and so is not offered again. (The
            // tile was moved only if emplace_back succeeded.)
        }
        mBusy = false;
        if (mQueue.empty())
            mIdle.notify_all();
    }
}

int FluidTileCoder::Install() noexcept
{
    std::vector<std::pair<FluidTilePtr, std::vector<unsigned char>>> done;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mHasDone)
            return 0;
        done.swap(mDone);
        mHasDone = false;
    }
    int coded = 0;
    for (auto& [tile, code] : done) {
        tile->mQueued = false;
        if (code.empty()) {
            tile->mRefused = true;
            continue;
        }
        if (tile.use_count() == 1 || tile->mCoded)
            continue;
        // The cells go with the code's vector at the end of this loop, after the tile took the code.
        tile->mBytes.swap(code);
        tile->mCoded = true;
        tile->SetHeld(tile->mBytes.size());
        ++coded;
    }
    return coded;
}

void FluidTileCoder::CodeNow(const std::vector<FluidTile*>& tiles) noexcept
{
    const std::int64_t count = std::int64_t(tiles.size());
    std::vector<std::vector<unsigned char>> codes;
    try {
        codes.resize(tiles.size());
    } catch (const std::bad_alloc&) {
        return;
    }
#pragma omp parallel for schedule(dynamic, 16) if (count > 64)
    for (std::int64_t i = 0; i < count; ++i) {
        if (tiles[std::size_t(i)]->mQueued)
            continue;
        try {
            codes[std::size_t(i)] =
                Encode(tiles[std::size_t(i)]->mBytes.data(), tiles[std::size_t(i)]->mCellBytes);
        } catch (...) {
            codes[std::size_t(i)].clear();
        }
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        FluidTile* tile = tiles[i];
        // One the coding thread holds is its: it reads the cells meanwhile.
        if (tile->mQueued || tile->mCoded)
            continue;
        if (codes[i].empty()) {
            tile->mRefused = true;
            continue;
        }
        tile->mBytes.swap(codes[i]);
        tile->mCoded = true;
        tile->SetHeld(tile->mBytes.size());
        std::vector<unsigned char>().swap(codes[i]);
    }
}

int FluidTileCoder::Settle()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mIdle.wait(lock, [this] { return mQueue.empty() && !mBusy; });
    }
    return Install();
}

std::size_t FluidTileCoder::Pending()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size() + mDone.size() + (mBusy ? 1 : 0);
}
