#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// Large arrays that start as zeros. calloc hands out fresh pages from the system without writing them,
// so a canvas-sized grid costs memory only where it is used; `new T[n]()` writes every byte at once.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

template <class T> using ZeroedArray = std::unique_ptr<T[], FreeDeleter>;

// Throws as new T[count]() would: std::bad_array_new_length for a size past the address space,
// std::bad_alloc when the memory is not there.
template <class T> ZeroedArray<T> make_zeroed_array(std::size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "all-zero bytes must be a valid T");
    if (count > SIZE_MAX / sizeof(T))
        throw std::bad_array_new_length();
    void* p = std::calloc(count > 0 ? count : 1, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(p));
}

// Sets bytes of memory from malloc or calloc to zero. A large block's whole pages are handed back to the
// system instead of written: they read as zeros again and cost memory only once written, so clearing a
// canvas-sized grid that is then used in a corner stays cheap. The memory stays where it is.
void zero_large_block(void* p, std::size_t bytes);

// Copies bytes as memcpy does, but writes only the pieces where the destination holds other bytes: the
// untouched zero pages of such a block that receive zeros stay untouched, and cost no memory.
void copy_sparing_pages(void* dst, const void* src, std::size_t bytes);

// Sets bytes to zero as memset does, writing only the pieces that hold something else (see
// copy_sparing_pages).
void clear_sparing_pages(void* dst, std::size_t bytes);

// dst = value, left unwritten when it holds those bytes already (see copy_sparing_pages).
template <class T> inline void store_sparing(T& dst, const T& value)
{
    if (std::memcmp(&dst, &value, sizeof(T)) != 0)
        dst = value;
}
