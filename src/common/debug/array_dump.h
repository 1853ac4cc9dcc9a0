#pragma once

// Dumps of two-dimensional arrays into files, for a developer chasing a fault: a picture with every
// channel stretched onto 0..255 (save_image_normalized), the raw values behind a small header
// (save_array_binary) and a text table (save_array_text).
//
// An array is `height` rows of `width` elements with no gap between rows. The plain kinds take N
// interleaved channels of one element type: char, float (1 to 4), uchar (1 to 4), int and uint. The layer
// kinds (model/fluid/fluid_layer_traits.h, which knows the fluid's arrays) take a pointer into a fluid engine
// layer's cell array and read one scalar per cell: for a cell of several floats the address handed in
// chooses the float.
//
// A dump reports nothing to its caller and throws nothing but std::bad_alloc. Null data, negative sizes,
// more elements than an array may hold and a file that cannot be written each give one "WARNING: " line
// and no file. A relative path lies in the Debug folder of the data folder, never in the working folder.
// The dumps take no lock and never write to the array: the caller keeps it unchanged during the call.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <type_traits>

// The scalar types the dumps read.
struct DumpScalar {
    enum Enum { Int8, UInt8, Int32, UInt32, Float };
    static std::size_t Size(Enum scalar);
};

template <class T> struct DumpScalarOf;
template <> struct DumpScalarOf<char> {
    static constexpr DumpScalar::Enum value = DumpScalar::Int8;
};
template <> struct DumpScalarOf<unsigned char> {
    static constexpr DumpScalar::Enum value = DumpScalar::UInt8;
};
template <> struct DumpScalarOf<int> {
    static constexpr DumpScalar::Enum value = DumpScalar::Int32;
};
template <> struct DumpScalarOf<unsigned int> {
    static constexpr DumpScalar::Enum value = DumpScalar::UInt32;
};
template <> struct DumpScalarOf<float> {
    static constexpr DumpScalar::Enum value = DumpScalar::Float;
};

// An array as the dumps read it: element i starts `elementBytes` × i bytes after `start`, and holds
// `channels` scalars side by side. This is the form for arrays whose layout is known only at run time.
struct DumpArray {
    const void* start = nullptr;
    DumpScalar::Enum scalar = DumpScalar::Float;
    int channels = 1;
    std::size_t elementBytes = 0;
};

void save_image_normalized(const DumpArray& array, int width, int height, const QString& path);
void save_array_binary(const DumpArray& array, int width, int height, const QString& path);
void save_array_text(const DumpArray& array, int width, int height, const QString& path);

// The folder of all debug dumps: "Debug" in the data folder.
QString debug_dump_folder();
// A path for a dump: an absolute path as it is, a relative one inside debug_dump_folder().
QString debug_dump_path(const QString& path);

namespace array_dump_detail {

template <class T, int N> constexpr bool plain_kind()
{
    return (std::is_same<T, char>::value && N == 1) || (std::is_same<T, float>::value && N >= 1 && N <= 4) ||
           (std::is_same<T, uchar>::value && N >= 1 && N <= 4) || (std::is_same<T, int>::value && N == 1) ||
           (std::is_same<T, uint>::value && N == 1);
}

template <class T, int N> DumpArray plain_array(const T* data)
{
    static_assert(plain_kind<T, N>(), "no dump of this element kind");
    return DumpArray{data, DumpScalarOf<T>::value, N, sizeof(T) * std::size_t(N)};
}

} // namespace array_dump_detail

template <class T, int N>
void save_image_normalized(const T* data, int width, int height, const QString& path)
{
    save_image_normalized(array_dump_detail::plain_array<T, N>(data), width, height, path);
}

template <class T, int N> void save_array_binary(const T* data, int width, int height, const QString& path)
{
    save_array_binary(array_dump_detail::plain_array<T, N>(data), width, height, path);
}

template <class T, int N> void save_array_text(const T* data, int width, int height, const QString& path)
{
    save_array_text(array_dump_detail::plain_array<T, N>(data), width, height, path);
}
