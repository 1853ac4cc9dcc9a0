#pragma once

#include "core/bounding_box.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Stores the change of an image over a box as per-byte absolute differences, one sign bit per byte and a
// run-length code of the differences. Pixels are 4 bytes, rows `width` pixels long; "before" is always the
// first pixel memory, "after" the second. The box must lie inside both memories.
//
// Compressed stream: the 4-byte background quad, then tokens {kind (0 run, else literal), L (uint32
// big-endian, >= 1), literal tokens only: L quads}. Sign array: pixel i's four bits in byte i / 2, bits
// 7..4 for even i, 3..0 for odd i; 1 when before >= after.
namespace PixelDiffCodec {

using Bytes = std::vector<unsigned char>;

// The compressor's position in the box.
struct Cursor {
    int row = -1;
    int column = -1;
};

// The running state of a reader that takes a compressed stream pixel by pixel.
struct State {
    unsigned char quad[4] = {0, 0, 0, 0};
    std::int32_t position = 4;
    std::int32_t taken = 0;
    std::int32_t length = 0;
    std::int32_t literalEnd = 0;
    std::int32_t kind = -1;

    // The difference quad of the next pixel. False, with the state left as it was, when the stream is too
    // short for it or holds a token of length 0 (no writer makes one).
    bool Next(const Bytes& stream, unsigned char out[4]);
};

// Pixels of a box: 0 for an empty one.
std::size_t pixel_count(const BoundingBox<int>& box);

void EncodeSigns(const unsigned char* before, const unsigned char* after, int width,
                 const BoundingBox<int>& box, Bytes& signs);
void EncodeDifferences(const unsigned char* before, const unsigned char* after, int width,
                       const BoundingBox<int>& box, Bytes& differences, Bytes& signs);
void EncodeDifferencesAppend(const unsigned char* before, const unsigned char* after, int width,
                             const BoundingBox<int>& box, Bytes& differences, Bytes& signs);

// byteCount is 4 x the box's pixel count; no more than the box's pixels are coded.
void Compress(const unsigned char background[4], int byteCount, Bytes& output, const unsigned char* before,
              const unsigned char* after, int width, const BoundingBox<int>& box);
void CompressInternal(const unsigned char background[4], int byteCount, Bytes& output,
                      const unsigned char* before, const unsigned char* after, int width,
                      const BoundingBox<int>& box);

// The same code over existing quads (trailing bytes that make no whole quad are left out).
void CompressQuads(const unsigned char background[4], const Bytes& quads, Bytes& output);
void CompressQuads(const unsigned char background[4], Bytes::const_iterator first, Bytes::const_iterator last,
                   Bytes& output);

// Raw differences of a stream. A damaged stream (shorter than its tokens say, a token of length 0, less
// than the background quad) gives false and an empty output.
bool Decompress(const Bytes& compressed, unsigned char background[4], Bytes& output);
bool Decompress(Bytes::const_iterator first, Bytes::const_iterator last, unsigned char background[4],
                Bytes& output);

// Applies a stored record to the pixels of the box: undo turns after into before, redo before into after.
// The record is checked whole first (sign array and differences long enough, the stream covering exactly
// the box's pixels); a damaged one changes no pixel and gives false.
bool ApplyRecord(unsigned char* pixels, int width, const BoundingBox<int>& box, const Bytes& signs,
                 const Bytes& data, bool compressed, bool undo);

} // namespace PixelDiffCodec
