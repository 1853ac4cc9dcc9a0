/*
 * Stores the change between two states of an image box and plays it back in either direction.
 * EncodeDifferences and EncodeDifferencesAppend write raw difference quads and sign nibbles;
 * Compress codes the quads straight from the two images, and CompressQuads codes quads that
 * already exist, both through compress_quads. Decompress expands a whole stream at once, while
 * State::Next hands out one pixel per call and ApplyRecord uses it to restore pixels without an
 * expanded copy. Everything depends on one pixel order, row by row and left to right, because
 * neither the signs nor the stream store positions.
 */
#include "model/image/pixel_diff_codec.h"

#include <cstring>
#include <iterator>

namespace PixelDiffCodec {

namespace {

// No image holds more pixels; a stream that says otherwise is damaged.
constexpr std::uint64_t kMaxPixels = INT32_MAX / 4;

// The absolute value fits a byte but loses the direction, so a quad can be applied only together
// with its sign nibble.
inline void difference(const unsigned char* b, const unsigned char* a, unsigned char out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<unsigned char>(b[c] >= a[c] ? b[c] - a[c] : a[c] - b[c]);
}

inline void append_u32(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

inline void put_u32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

template <class It> inline std::uint32_t get_u32(It p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Walks the box in pixel order, calling f(before pixel, after pixel).
template <class P, class F>
void for_each_pixel(P* before, P* after, int width, const BoundingBox<int>& box, F&& f)
{
    if (box.IsEmpty())
        return;
    // Both ends of the box are inclusive. The 64-bit counters keep y * width from overflowing int.
    for (std::int64_t y = box.y0; y <= box.y1; ++y)
        for (std::int64_t x = box.x0; x <= box.x1; ++x) {
            const std::size_t i = std::size_t(y * width + x) * 4;
            f(before + i, after + i);
        }
}

// Sign bits of the box, nibble bytes only (ceil(n / 2) of them), appended to signs.
void append_sign_nibbles(const unsigned char* before, const unsigned char* after, int width,
                         const BoundingBox<int>& box, Bytes& signs)
{
    unsigned char acc = 0;
    int bit = 0;
    for_each_pixel(before, after, width, box, [&](const unsigned char* b, const unsigned char* a) {
        for (int c = 0; c < 4; ++c) {
            // Before (5, 5, 9, 0) and after (5, 7, 3, 0) give bits 1, 0, 1, 1, so an even pixel
            // puts 0xB0 into acc. Equal bytes count as 1, which does no harm as their difference
            // is 0.
            if (b[c] >= a[c])
                acc |= static_cast<unsigned char>(0x80 >> bit);
            if (++bit == 8) {
                signs.push_back(acc);
                acc = 0;
                bit = 0;
            }
        }
    });
    // A pixel adds four bits, so bit ends at 0 or 4. After an odd number of pixels the last byte
    // is half filled and its low nibble stays 0.
    if (bit == 4)
        signs.push_back(acc);
}

// The coder over a source of quads: next(quad) fills the quad of the next pixel.
template <class Next>
void compress_quads(const unsigned char background[4], std::size_t count, Bytes& output, Next&& next)
{
    output.clear();
    output.insert(output.end(), background, background + 4);
    unsigned char quad[4];
    std::size_t i = 0;
    bool have = false;
    // One quad of lookahead. The quad that ends a token stays pending with have set and becomes
    // the first of the next token; calling next again would skip a pixel, since the sources
    // advance on each call.
    auto take = [&]() {
        if (!have) {
            next(quad);
            have = true;
        }
    };
    // The first quad of a pass decides the token's kind and is then consumed by it, so no token
    // has length 0, which the readers refuse. With background Z, the quads Z Z Z D become Z, then
    // 0 with length 3, then 1 with length 1 and D: 4 + 5 + 5 + 4 = 18 bytes. A count of 0 leaves
    // just the background.
    while (i < count) {
        take();
        const bool isRun = std::memcmp(quad, background, 4) == 0;
        std::uint32_t length = 0;
        if (isRun) {
            output.push_back(0);
            while (i < count) {
                take();
                if (std::memcmp(quad, background, 4) != 0)
                    break; // given back to the next token
                have = false;
                ++i;
                ++length;
            }
            append_u32(output, length);
        } else {
            output.push_back(1);
            // Kept as an index, not a pointer: the inserts below may reallocate output before the
            // real length replaces the placeholder.
            const std::size_t lengthAt = output.size();
            append_u32(output, 0);
            while (i < count) {
                take();
                if (std::memcmp(quad, background, 4) == 0)
                    break;
                output.insert(output.end(), quad, quad + 4);
                have = false;
                ++i;
                ++length;
            }
            put_u32(output.data() + lengthAt, length);
        }
    }
}

// The output must not be the container being read, since it is cleared first. Four bytes with no
// token after them are a valid stream of no pixels.
template <class It> bool decompress(It first, It last, unsigned char background[4], Bytes& output)
{
    output.clear();
    const auto size = std::distance(first, last);
    if (size < 4)
        return false;
    unsigned char bg[4];
    std::copy(first, first + 4, bg);
    // Filled before the tokens are checked, so the caller's background changes even when a later
    // token makes the result false.
    std::copy(bg, bg + 4, background);
    std::uint64_t pixels = 0;
    It p = first + 4;
    bool sound = true;
    while (p != last) {
        if (std::distance(p, last) < 5) {
            sound = false;
            break;
        }
        const unsigned char kind = p[0];
        const std::uint32_t length = get_u32(p + 1);
        p += 5;
        // The sum is 64-bit so that it cannot wrap, and it is tested before the token is expanded:
        // a run that claims too many pixels is refused before it adds any output.
        pixels += length;
        if (length == 0 || pixels > kMaxPixels) {
            sound = false;
            break;
        }
        if (kind == 0) {
            for (std::uint32_t k = 0; k < length; ++k)
                output.insert(output.end(), bg, bg + 4);
        } else {
            if (std::uint64_t(std::distance(p, last)) < std::uint64_t(length) * 4) {
                sound = false;
                break;
            }
            output.insert(output.end(), p, p + std::size_t(length) * 4);
            p += std::size_t(length) * 4;
        }
    }
    if (!sound)
        output.clear();
    return sound;
}

} // namespace

std::size_t pixel_count(const BoundingBox<int>& box)
{
    return std::size_t(box.Width() * box.Height());
}

bool State::Next(const Bytes& stream, unsigned char out[4])
{
    const std::int64_t size = std::int64_t(stream.size());
    if (size < 4)
        return false;
    // The work is done on a copy that is assigned back only after the last check; each early
    // return therefore leaves the caller's state alone.
    State s = *this;
    // Starting from the background means a pixel of a run needs no further read; a literal
    // overwrites it below. Only an offset is kept between calls, so each call must get the same
    // stream.
    std::memcpy(s.quad, stream.data(), 4);
    if (s.kind == -1) {
        if (s.position < 0 || s.position >= size)
            return false;
        s.kind = stream[std::size_t(s.position)];
        s.position += 1;
    }
    // Zero pixels taken means the length field is still to be read. For a run of 3 at the start,
    // position goes from 4 to 5 after the kind and to 9 after the length, then stays there for all
    // three pixels.
    if (s.taken == 0) {
        if (s.position < 0 || s.position + 4 > size)
            return false;
        const std::uint32_t length = get_u32(stream.data() + s.position);
        if (length == 0 || length > kMaxPixels)
            return false;
        s.length = std::int32_t(length);
        s.position += 4;
        if (s.kind != 0)
            s.literalEnd =
                std::int32_t(std::min<std::int64_t>(INT32_MAX, s.position + std::int64_t(length) * 4));
    }
    if (s.kind != 0) {
        if (s.position + 4 > size)
            return false;
        std::memcpy(s.quad, stream.data() + s.position, 4);
        s.position += 4;
    }
    s.taken += 1;
    // The token is closed with its last pixel, not on the next call. ApplyRecord relies on this:
    // kind is -1 exactly when the reader stands between tokens.
    if (s.length <= s.taken) {
        s.kind = -1;
        s.taken = 0;
        s.length = 0;
    }
    *this = s;
    std::memcpy(out, s.quad, 4);
    return true;
}

// Replaces signs and pads them with zeros to n / 2 + 8 bytes. For 5 pixels that is 3 bytes of
// nibbles and 7 of padding, so the resize never cuts a nibble off.
void EncodeSigns(const unsigned char* before, const unsigned char* after, int width,
                 const BoundingBox<int>& box, Bytes& signs)
{
    const std::size_t n = pixel_count(box);
    signs.clear();
    signs.reserve(n / 2 + 8);
    append_sign_nibbles(before, after, width, box, signs);
    signs.resize(n / 2 + 8, 0);
    signs.shrink_to_fit();
}

void EncodeDifferences(const unsigned char* before, const unsigned char* after, int width,
                       const BoundingBox<int>& box, Bytes& differences, Bytes& signs)
{
    const std::size_t n = pixel_count(box);
    differences.assign(n * 4, 0);
    std::size_t i = 0;
    for_each_pixel(before, after, width, box, [&](const unsigned char* b, const unsigned char* a) {
        difference(b, a, differences.data() + i);
        i += 4;
    });
    differences.shrink_to_fit();
    EncodeSigns(before, after, width, box, signs);
}

// Keeps what both arrays already hold and adds no padding. The signs of each call start on a new
// byte: two boxes of 3 pixels take 2 + 2 bytes, so a box's nibbles must be looked up from its own
// first byte.
void EncodeDifferencesAppend(const unsigned char* before, const unsigned char* after, int width,
                             const BoundingBox<int>& box, Bytes& differences, Bytes& signs)
{
    const std::size_t n = pixel_count(box);
    differences.reserve(differences.size() + n * 4);
    signs.reserve(signs.size() + n / 2 + 1);
    for_each_pixel(before, after, width, box, [&](const unsigned char* b, const unsigned char* a) {
        unsigned char q[4];
        difference(b, a, q);
        differences.insert(differences.end(), q, q + 4);
    });
    append_sign_nibbles(before, after, width, box, signs);
}

void Compress(const unsigned char background[4], int byteCount, Bytes& output, const unsigned char* before,
              const unsigned char* after, int width, const BoundingBox<int>& box)
{
    CompressInternal(background, byteCount, output, before, after, width, box);
}

void CompressInternal(const unsigned char background[4], int byteCount, Bytes& output,
                      const unsigned char* before, const unsigned char* after, int width,
                      const BoundingBox<int>& box)
{
    // Never more than the box holds, whatever byteCount says.
    std::size_t count = byteCount - 3 < 1 ? 0 : std::size_t(byteCount) / 4;
    count = std::min(count, pixel_count(box));
    // Repeats the order of for_each_pixel one step at a time, as compress_quads pulls its quads. A
    // negative row marks the start, which works because a box inside the image has no negative
    // rows. At most count quads are pulled, so the cursor stays in the box.
    Cursor cursor;
    compress_quads(background, count, output, [&](unsigned char quad[4]) {
        if (cursor.row < 0) {
            cursor.row = box.y0;
            cursor.column = box.x0;
        } else if (++cursor.column > box.x1) {
            cursor.column = box.x0;
            ++cursor.row;
        }
        const std::size_t i = std::size_t(std::int64_t(cursor.row) * width + cursor.column) * 4;
        difference(before + i, after + i, quad);
    });
}

// The output must be a different vector from quads, because it is cleared before the first quad is
// read.
void CompressQuads(const unsigned char background[4], const Bytes& quads, Bytes& output)
{
    std::size_t k = 0;
    compress_quads(background, quads.size() / 4, output, [&](unsigned char quad[4]) {
        std::memcpy(quad, quads.data() + k * 4, 4);
        ++k;
    });
}

void CompressQuads(const unsigned char background[4], Bytes::const_iterator first, Bytes::const_iterator last,
                   Bytes& output)
{
    compress_quads(background, std::size_t(std::distance(first, last)) / 4, output,
                   [&](unsigned char quad[4]) {
                       std::copy(first, first + 4, quad);
                       first += 4;
                   });
}

bool Decompress(const Bytes& compressed, unsigned char background[4], Bytes& output)
{
    return decompress(compressed.data(), compressed.data() + compressed.size(), background, output);
}

bool Decompress(Bytes::const_iterator first, Bytes::const_iterator last, unsigned char background[4],
                Bytes& output)
{
    return decompress(first, last, background, output);
}

bool ApplyRecord(unsigned char* pixels, int width, const BoundingBox<int>& box, const Bytes& signs,
                 const Bytes& data, bool compressed, bool undo)
{
    const std::size_t n = pixel_count(box);
    // An empty box succeeds without a look at signs or data.
    if (n == 0)
        return true;
    if (signs.size() < (n + 1) / 2)
        return false;
    if (!compressed && data.size() < n * 4)
        return false;
    if (compressed) {
        // A dry run first: the stream must cover exactly the box's pixels.
        State state;
        unsigned char quad[4];
        for (std::size_t i = 0; i < n; ++i)
            if (!state.Next(data, quad))
                return false;
        // After n pixels the reader must be between tokens and at the end of the data. A run of 10
        // over a box of 8 pixels fails on kind, a spare token on position.
        if (state.kind != -1 || std::size_t(state.position) != data.size())
            return false;
    }
    // The second pass starts from a fresh state and can ignore the result of Next, as the dry run
    // has read the same data successfully.
    State state;
    std::size_t i = 0;
    for_each_pixel(pixels, pixels, width, box, [&](unsigned char* px, unsigned char*) {
        unsigned char d[4];
        if (compressed)
            state.Next(data, d);
        else
            std::memcpy(d, data.data() + i * 4, 4);
        const unsigned char nibble = static_cast<unsigned char>(i % 2 ? signs[i / 2] : signs[i / 2] >> 4);
        for (int c = 0; c < 4; ++c) {
            const bool beforeNotBelow = (nibble >> (3 - c)) & 1;
            // With before 10 and after 250, d is 240 and the bit 0: undo gives 250 - 240 = 10,
            // redo 10 + 240 = 250. The pixels must hold the opposite state on entry; otherwise the
            // sums wrap modulo 256 to wrong values.
            const bool add = undo ? beforeNotBelow : !beforeNotBelow;
            px[c] = static_cast<unsigned char>(add ? px[c] + d[c] : px[c] - d[c]);
        }
        ++i;
    });
    return true;
}

} // namespace PixelDiffCodec
