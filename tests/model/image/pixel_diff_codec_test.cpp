/*
 * Checks the codec that stores the change between two pictures as absolute byte differences plus
 * sign bits, and applies it in both directions. make_pair builds reproducible before and after
 * pictures that differ only inside a box. The tests encode them, compare the bytes with
 * hand-worked layouts, and let ApplyRecord undo and redo the change. Further tests damage a good
 * record and require that it is refused with the pixels untouched.
 */
#include "model/image/pixel_diff_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using PixelDiffCodec::Bytes;

namespace {

// The background quad given to the encoders. It forms the first 4 bytes of the stream, and runs
// stand for pixels whose difference equals it.
const unsigned char kZero[4] = {0, 0, 0, 0};

// A small repeatable generator, so that a failing case fails again with the same data.
struct Lcg {
    std::uint32_t state;
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    std::uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits matters: the lowest bit of this state simply alternates, so
        // Next() % 2 would give a regular pattern instead of a random one.
        return state >> 8;
    }
};

// Both pictures are rows without padding, 4 bytes per pixel, so pixel (x, y) starts at (y * width
// + x) * 4.
struct Pair {
    int width, height;
    Bytes before, after;
};

// A before/after pair of w x h pixels; the change pattern picks which pixels of the box differ.
enum class Change { None, Blob, Random, All, Alternating };

// Both corners of the box are inclusive. Pixels outside it stay equal in the two pictures, and the
// same seed gives the same pair.
Pair make_pair(int w, int h, const BoundingBox<int>& box, Change change, std::uint32_t seed)
{
    Lcg rng(seed);
    Pair p{w, h, Bytes(std::size_t(w) * h * 4), {}};
    for (auto& b : p.before)
        b = static_cast<unsigned char>(rng.Next());
    p.after = p.before;
    const int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
    // At least 1, so that a tiny box still gets a changed pixel. A box of 37 x 23 gives 5.
    const int rad = std::max(1, int(std::min(box.Width(), box.Height()) / 4));
    // k counts the pixels of the box row by row. It steps in the loop header, so the continue
    // below does not hold it back.
    int k = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x, ++k) {
            bool changed = false;
            switch (change) {
            case Change::None:
                break;
            case Change::Blob:
                changed = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
                break;
            case Change::Random:
                changed = rng.Next() % 2;
                break;
            case Change::All:
                changed = true;
                break;
            case Change::Alternating:
                changed = k % 2 == 0;
                break;
            }
            if (!changed)
                continue;
            // The amount added below is 1 to 255, which modulo 256 can never lead back to the old
            // value. For example, 200 + 100 wraps to 44, which is darker, while 10 + 100 gives
            // 110.
            unsigned char* q = &p.after[(std::size_t(y) * w + x) * 4];
            // Every byte of a changed pixel differs; some get darker, some lighter.
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<unsigned char>(q[c] + 1 + rng.Next() % 255);
        }
    return p;
}

} // namespace

TEST(PixelDiffCodec, ExampleAndUnchangedPixel)
{
    const unsigned char before[4] = {10, 200, 0, 255};
    const unsigned char after[4] = {30, 150, 0, 255};
    const BoundingBox<int> one(0, 0, 0, 0);
    Bytes diffs, signs, stream;
    PixelDiffCodec::EncodeDifferences(before, after, 1, one, diffs, signs);
    EXPECT_EQ(diffs, (Bytes{20, 50, 0, 0}));
    ASSERT_EQ(signs.size(), 8u);
    // One bit per byte, first byte highest, set where the after value is not greater. 10 to 30
    // gives 0, 200 to 150 gives 1, and the two equal bytes give 1: 0111 in the high nibble.
    EXPECT_EQ(signs[0], 0x70);

    PixelDiffCodec::Compress(kZero, 4, stream, before, before, 1, one);
    // Four background bytes, then one token: kind 0 for a run and the length 1 in four bytes, high
    // byte first.
    EXPECT_EQ(stream, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    PixelDiffCodec::EncodeSigns(before, before, 1, one, signs);
    EXPECT_EQ(signs, (Bytes{0xF0, 0, 0, 0, 0, 0, 0, 0}));

    // An empty box: 8 zero sign bytes and the background quad alone.
    const BoundingBox<int> empty(2, 0, 1, 0);
    PixelDiffCodec::EncodeSigns(before, after, 1, empty, signs);
    EXPECT_EQ(signs, Bytes(8, 0));
    PixelDiffCodec::Compress(kZero, 0, stream, before, after, 1, empty);
    EXPECT_EQ(stream, Bytes(4, 0));
    Bytes out;
    unsigned char bg[4] = {9, 9, 9, 9};
    EXPECT_TRUE(PixelDiffCodec::Decompress(stream, bg, out));
    EXPECT_TRUE(out.empty());
    // Decompress takes the background from the stream and overwrites the 9s.
    EXPECT_EQ(bg[0], 0);
}

TEST(PixelDiffCodec, OddCountSignsAndUndo)
{
    // Three pixels; the last got darker in every byte.
    Bytes before{1, 1, 1, 1, 2, 2, 2, 2, 200, 150, 100, 90};
    Bytes after{1, 1, 1, 1, 2, 2, 2, 2, 100, 50, 10, 80};
    const BoundingBox<int> box(0, 0, 2, 0);
    Bytes signs, stream;
    PixelDiffCodec::EncodeSigns(before.data(), after.data(), 3, box, signs);
    // The array is longer than the nibbles need: 8 bytes for no pixel or one, 9 for three, which
    // fits n / 2 + 8.
    ASSERT_EQ(signs.size(), 9u);
    // The third pixel takes the high nibble of the second byte. All four bytes got darker, hence
    // 1111, and the low nibble stays 0.
    EXPECT_EQ(signs[1], 0xF0);
    PixelDiffCodec::Compress(kZero, 12, stream, before.data(), after.data(), 3, box);
    Bytes pixels = after;
    // The last two arguments choose a compressed record and undo. The third pixel's first byte is
    // 100 with difference 100 and its bit set, so undo adds and gives 200 again.
    ASSERT_TRUE(PixelDiffCodec::ApplyRecord(pixels.data(), 3, box, signs, stream, true, true));
    EXPECT_EQ(pixels, before);
}

TEST(PixelDiffCodec, AlternatingPixelsGiveTokensOfOne)
{
    Pair p = make_pair(6, 1, BoundingBox<int>(0, 0, 5, 0), Change::Alternating, 3);
    Bytes stream;
    PixelDiffCodec::Compress(kZero, 24, stream, p.before.data(), p.after.data(), 6,
                             BoundingBox<int>(0, 0, 5, 0));
    // Six tokens: literal, run, literal, run, literal, run; each L = 1.
    ASSERT_EQ(stream.size(), 4u + 3 * (5 + 4) + 3 * 5);
    std::size_t pos = 4;
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(stream[pos], t % 2 == 0 ? 1 : 0) << t;
        EXPECT_EQ(stream[pos + 4], 1) << t;
        // The tokens start at 4, 13, 18, 27, 32 and 41.
        pos += 5 + (t % 2 == 0 ? 4 : 0);
    }
}

struct RoundTripCase {
    // Also used as the suffix of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    Change change;
    BoundingBox<int> box;
};

class PixelDiffCodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PixelDiffCodecRoundTrip, UndoAndRedoRestoreEveryByte)
{
    const RoundTripCase& c = GetParam();
    // The picture is wider than most of the boxes, so a mix-up of box width and row width would
    // show.
    const int w = 37, h = 23;
    Pair p = make_pair(w, h, c.box, c.change, 17);
    const std::size_t n = PixelDiffCodec::pixel_count(c.box);

    Bytes signs, stream, raw, rawSigns;
    PixelDiffCodec::EncodeSigns(p.before.data(), p.after.data(), w, c.box, signs);
    PixelDiffCodec::Compress(kZero, int(n * 4), stream, p.before.data(), p.after.data(), w, c.box);
    PixelDiffCodec::EncodeDifferences(p.before.data(), p.after.data(), w, c.box, raw, rawSigns);
    EXPECT_EQ(rawSigns, signs);
    EXPECT_EQ(raw.size(), n * 4);

    // The stream decodes to exactly the raw differences, in both forms, and the quad coder agrees.
    Bytes decoded, decodedIt, requads;
    unsigned char bg[4];
    ASSERT_TRUE(PixelDiffCodec::Decompress(stream, bg, decoded));
    ASSERT_TRUE(PixelDiffCodec::Decompress(stream.cbegin(), stream.cend(), bg, decodedIt));
    EXPECT_EQ(decoded, raw);
    EXPECT_EQ(decodedIt, raw);
    PixelDiffCodec::CompressQuads(kZero, raw, requads);
    // Coding the finished differences must give the same bytes as coding straight from the two
    // pictures.
    EXPECT_EQ(requads, stream);
    PixelDiffCodec::CompressQuads(kZero, raw.cbegin(), raw.cend(), requads);
    EXPECT_EQ(requads, stream);

    if (c.change == Change::None) {
        // The 28 x 19 box becomes a single run of 532 pixels: 4 + 5 bytes.
        EXPECT_EQ(stream.size(), 9u);
    }
    if (c.change == Change::All) {
        // No changed pixel has a zero difference, so nothing breaks the literal: 36 pixels give 4
        // + 5 + 144 = 153 bytes.
        EXPECT_EQ(stream.size(), 4 + 5 + 4 * n);
    }

    for (bool compressed : {true, false}) {
        const Bytes& data = compressed ? stream : raw;
        Bytes pixels = p.after;
        ASSERT_TRUE(PixelDiffCodec::ApplyRecord(pixels.data(), w, c.box, signs, data, compressed, true));
        // The whole picture is compared, so a write outside the box would be noticed too.
        EXPECT_EQ(pixels, p.before) << c.name << " compressed " << compressed;
        // Redo starts from the pixels just undone; the order of the two calls matters.
        ASSERT_TRUE(PixelDiffCodec::ApplyRecord(pixels.data(), w, c.box, signs, data, compressed, false));
        EXPECT_EQ(pixels, p.after) << c.name << " compressed " << compressed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PixelDiffCodecRoundTrip,
    ::testing::Values(RoundTripCase{"none", Change::None, BoundingBox<int>(3, 2, 30, 20)},
                      RoundTripCase{"blob", Change::Blob, BoundingBox<int>(0, 0, 36, 22)},
                      RoundTripCase{"random", Change::Random, BoundingBox<int>(5, 1, 35, 21)},
                      RoundTripCase{"all", Change::All, BoundingBox<int>(1, 1, 9, 4)},
                      RoundTripCase{"odd", Change::Random, BoundingBox<int>(2, 2, 4, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelDiffCodec, EncodeDifferencesAppendAddsNibblesOnly)
{
    Pair p = make_pair(4, 2, BoundingBox<int>(0, 0, 2, 0), Change::All, 5);
    Bytes diffs{7}, signs{9};
    PixelDiffCodec::EncodeDifferencesAppend(p.before.data(), p.after.data(), 4, BoundingBox<int>(0, 0, 2, 0),
                                            diffs, signs);
    EXPECT_EQ(diffs.size(), 1u + 12);
    // Three nibbles round up to 2 bytes, without the extra bytes that EncodeSigns adds. The byte
    // already in each array must stay in front.
    EXPECT_EQ(signs.size(), 1u + 2);
    Bytes full, fullSigns;
    PixelDiffCodec::EncodeDifferences(p.before.data(), p.after.data(), 4, BoundingBox<int>(0, 0, 2, 0), full,
                                      fullSigns);
    EXPECT_EQ(Bytes(diffs.begin() + 1, diffs.end()), full);
    EXPECT_EQ(Bytes(signs.begin() + 1, signs.end()), Bytes(fullSigns.begin(), fullSigns.begin() + 2));
}

TEST(PixelDiffCodec, DamagedRecordsAreRefusedAndChangeNothing)
{
    const int w = 16, h = 8;
    const BoundingBox<int> box(0, 0, 15, 7);
    Pair p = make_pair(w, h, box, Change::Random, 23);
    Bytes signs, stream;
    PixelDiffCodec::EncodeSigns(p.before.data(), p.after.data(), w, box, signs);
    PixelDiffCodec::Compress(kZero, w * h * 4, stream, p.before.data(), p.after.data(), w, box);
    // The cuts and the edits of bytes 5 to 8 below need a stream longer than its background and
    // first token head.
    ASSERT_GT(stream.size(), 20u);

    std::vector<std::pair<std::string, Bytes>> damaged;
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(4), std::size_t(6), stream.size() / 2,
                            stream.size() - 1})
        damaged.emplace_back("cut at " + std::to_string(cut), Bytes(stream.begin(), stream.begin() + cut));
    Bytes zeroLength = stream;
    // Byte 4 is the kind of the first token, bytes 5 to 8 its length.
    zeroLength[5] = zeroLength[6] = zeroLength[7] = zeroLength[8] = 0;
    damaged.emplace_back("first token of length 0", zeroLength);
    Bytes huge = stream;
    huge[5] = 0x7F;
    damaged.emplace_back("first token far too long", huge);
    Bytes trailing = stream;
    trailing.push_back(0);
    damaged.emplace_back("trailing byte", trailing);

    for (const auto& d : damaged) {
        // Exactly sized copies, so that the sanitizer sees any read past the end.
        const Bytes record = d.second;
        Bytes pixels = p.after;
        // The cut after 4 bytes must fail here as well, since the box calls for 128 pixels. A
        // record must be checked to its end before the first pixel is written, or a late fault
        // would leave a half-changed picture.
        EXPECT_FALSE(PixelDiffCodec::ApplyRecord(pixels.data(), w, box, signs, record, true, true))
            << d.first;
        EXPECT_EQ(pixels, p.after) << d.first;
    }
    for (const auto& d : damaged) {
        if (d.second.size() == 4)
            continue; // the background quad alone is the sound stream of an empty box
        // Filled beforehand to show that a failed call empties the output.
        Bytes out{1, 2, 3};
        unsigned char bg[4];
        EXPECT_FALSE(PixelDiffCodec::Decompress(d.second, bg, out)) << d.first;
        EXPECT_TRUE(out.empty()) << d.first;
    }

    // Short sign arrays and raw differences are refused too.
    Bytes pixels = p.after;
    Bytes raw, rawSigns;
    PixelDiffCodec::EncodeDifferences(p.before.data(), p.after.data(), w, box, raw, rawSigns);
    // Ten sign bytes cover 20 pixels, but the box has 128.
    EXPECT_FALSE(PixelDiffCodec::ApplyRecord(pixels.data(), w, box, Bytes(signs.begin(), signs.begin() + 10),
                                             raw, false, true));
    EXPECT_FALSE(PixelDiffCodec::ApplyRecord(pixels.data(), w, box, signs, Bytes(raw.begin(), raw.end() - 1),
                                             false, true));
    EXPECT_EQ(pixels, p.after);

    // The pixel-by-pixel state refuses a token of length 0 and keeps its place.
    PixelDiffCodec::State state;
    unsigned char quad[4];
    // In zeroLength the fault is in the very first token, so the state must still stand at offset
    // 4, just behind the background, with kind -1, which is neither run (0) nor literal (1).
    EXPECT_FALSE(state.Next(zeroLength, quad));
    EXPECT_EQ(state.position, 4);
    EXPECT_EQ(state.kind, -1);
}
