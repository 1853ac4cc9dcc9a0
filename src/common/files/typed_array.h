#pragma once

#include <QtGlobal>

#include <cstdint>

class QIODevice;

// Typed array files: a four-character type tag, a big-endian signed 32-bit count, then the elements
// big-endian ("INTE" int32, "UCHA" byte, "FL_4" float, "FLOA" double; the last only read). The fluid
// maps of the native archive are stored this way.

// Writes the tag of T, the count and the first count elements of the source. Throws std::runtime_error
// "invalid type id enum" for an element type without a tag and "Write error." when the device refuses
// bytes, so that a failed save is never reported as done.
template <class T> void write_typed_array(QIODevice* device, const T* source, int count);

// Reads one array into the destination, which holds capacity elements, and returns the count as stored.
// At most capacity elements are stored; further elements are read and dropped. An unknown tag or a count
// of 0 or less reads nothing more and leaves the destination. Stored floats that are not finite become 0.
// Throws std::runtime_error "Invalid read." when the tag or count is cut off, "Incomplete data read." when
// the elements end before the count; the device is then at its end.
template <class T> int read_typed_array(QIODevice* device, T* destination, qint64 capacity);

extern template void write_typed_array<float>(QIODevice*, const float*, int);
extern template void write_typed_array<unsigned char>(QIODevice*, const unsigned char*, int);
extern template void write_typed_array<int>(QIODevice*, const int*, int);
extern template int read_typed_array<float>(QIODevice*, float*, qint64);
extern template int read_typed_array<unsigned char>(QIODevice*, unsigned char*, qint64);
extern template int read_typed_array<int>(QIODevice*, int*, qint64);
