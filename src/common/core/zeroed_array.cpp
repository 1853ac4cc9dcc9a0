/*
 * Copies and clears large arrays without making untouched zero pages cost memory. The sparing
 * functions compare piece by piece before writing, because reading a fresh page does not give it
 * memory of its own while writing does; zero_large_block gives whole pages back to the system.
 */
#include "core/zeroed_array.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

void copy_sparing_pages(void* dst, const void* src, std::size_t bytes)
{
    constexpr std::size_t kPiece = 256;
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    for (std::size_t at = 0; at < bytes; at += kPiece) {
        // The last piece may be short: 600 bytes go as 256, 256 and 88.
        const std::size_t n = std::min(kPiece, bytes - at);
        if (std::memcmp(d + at, s + at, n) != 0)
            std::memcpy(d + at, s + at, n);
    }
}

void clear_sparing_pages(void* dst, std::size_t bytes)
{
    constexpr std::size_t kPiece = 256;
    static const unsigned char zeros[kPiece] = {};
    auto* d = static_cast<unsigned char*>(dst);
    for (std::size_t at = 0; at < bytes; at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes - at);
        if (std::memcmp(d + at, zeros, n) != 0)
            std::memset(d + at, 0, n);
    }
}

void zero_large_block(void* p, std::size_t bytes)
{
    // Below this the system call costs more than writing.
    constexpr std::size_t kMinBytes = std::size_t(1) << 20;
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    auto* begin = static_cast<unsigned char*>(p);
    if (bytes >= kMinBytes && page > 0) {
        const auto address = reinterpret_cast<std::uintptr_t>(begin);
        // Rounded inwards, so that neighbours sharing the end pages keep their bytes. With
        // 4096-byte pages, 2000000 bytes at address 5000 give first 8192 and last 2002944, leaving
        // 3192 and 2056 bytes to write.
        const std::uintptr_t first = (address + page - 1) / page * page;
        const std::uintptr_t last = (address + bytes) / page * page;
        // Private anonymous memory reads as zeros after MADV_DONTNEED; only the parts of a page at
        // either end are written.
        if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
            std::memset(begin, 0, first - address);
            std::memset(reinterpret_cast<void*>(last), 0, address + bytes - last);
            return;
        }
    }
    // Serves small blocks and also large ones whose madvise call failed.
    std::memset(begin, 0, bytes);
}
