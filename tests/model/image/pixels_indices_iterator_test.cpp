/*
 * Checks which pixel indices a walk reports, first over hand-written lists, then over the list a
 * frame builds from its hits. Entry 0 only marks the start, so a walk reports what follows it,
 * passes over negative entries and, given a limit, drops indices at or above it. Results are
 * compared in order.
 */
#include "model/frames/image_one_frame_float.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/image/pixels_indices_iterator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// With the default limit of -1 no index is dropped, as the case that reports 12 shows.
std::vector<int> walk(const ImageOneFrame_PixelsIndicesIterator& it, std::int64_t limit = -1)
{
    std::vector<int> seen;
    it.ForEach([&](int i) { seen.push_back(i); }, limit);
    return seen;
}

} // namespace

TEST(PixelsIndicesIterator, WalksEntriesAfterBeginSkippingHoles)
{
    struct Case {
        std::vector<int> list; // entry 0 first
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{0}, {}},                                                   // count 1: nothing
        {{0, 7, -1, 12}, {7, 12}},                                   // holes are skipped
        {{0, 3, -1, -1}, {3}},                                       // a negative last entry ends the walk
        {{5, 0, -1, 3, -1, -1, 2, 7, 1, -1, 4}, {0, 3, 2, 7, 1, 4}}, // the entry at begin never counts
    };
    for (const Case& c : cases) {
        ImageOneFrame_PixelsIndicesIterator it(nullptr, c.list.data(), int(c.list.size()), 4, 4);
        EXPECT_EQ(walk(it), c.expected);
        EXPECT_EQ(it.IsEmpty(), c.list.size() == 1);
        // Points at the final entry, not one past it, and into the caller's vector, so the list
        // must outlive the iterator.
        EXPECT_EQ(it.last, c.list.data() + (c.list.size() - 1));
    }
}

TEST(PixelsIndicesIterator, NullListIsEmptyAndLimitDropsForeignIndices)
{
    ImageOneFrame_PixelsIndicesIterator none(nullptr, nullptr, 1, 8, 8);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(walk(none).empty());
    // A count above 1 with no list still lists nothing.
    ImageOneFrame_PixelsIndicesIterator broken(nullptr, nullptr, 5, 8, 8);
    EXPECT_TRUE(walk(broken).empty());

    // 16 stands before 15 to prove that a dropped index does not end the walk.
    const std::vector<int> list = {0, 1, 16, 15, 99};
    ImageOneFrame_PixelsIndicesIterator it(nullptr, list.data(), int(list.size()), 4, 4);
    EXPECT_EQ(walk(it, 16), (std::vector<int>{1, 15}));
    EXPECT_EQ(it.GetWidth(), 4);
    EXPECT_EQ(it.GetHeight(), 4);
}

TEST(PixelsIndicesIterator, OverARealFrame)
{
    ImageOneFrameVorle frame(8, 4, nullptr);
    frame.SetMixMode(ImageOneFrameMixMode::SINGLE_COLOR);
    // 5 is hit twice but must be listed once; 31 is the last pixel, 3 * 8 + 7.
    for (int i : {5, 9, 5, 31})
        frame.AddHit(i);
    const ImageOneFrame_PixelsIndicesIterator it(&frame);
    EXPECT_EQ(it.GetFrame(), &frame);
    EXPECT_EQ(it.GetWidth(), 8);
    EXPECT_EQ(it.GetHeight(), 4);
    EXPECT_EQ(walk(it), (std::vector<int>{5, 9, 31}));

    Image source(8, 4), target(8, 4);
    // Each source pixel is opaque, so alpha in the target tells which pixels were copied.
    for (int i = 0; i < 32; ++i)
        source.GetColors()[i] = ColorAPremul(i, i, i, 255);
    target.CopyIndexed(source, it);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(target.GetColors()[i].a, (i == 5 || i == 9 || i == 31) ? 255 : 0) << i;

    // A float frame keeps no list: an empty range.
    ImageOneFrameFloat floatFrame(4, 4, nullptr);
    EXPECT_TRUE(ImageOneFrame_PixelsIndicesIterator(&floatFrame).IsEmpty());
}
