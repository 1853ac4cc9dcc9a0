// The process-wide scratch pair: the inner image of the artwork without its safe-boundary margin, the
// outer one with it, as a save and the corona rendering take them.

#include "painter_test_support.h"

#include "model/layers/canvas.h"
#include "painter/painter_main_loop_lock.h"

#include <QImage>

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace painter_test;

namespace {

// Puts the pair back as the tests before found it: it is shared by every painter of the process.
struct KeptPair {
    QSize inner, outer;
    KeptPair()
    {
        ScratchImagePair& pair = ScratchImagePair::Instance();
        if (pair.GetInnerImage())
            inner = pair.GetInnerImage()->size();
        if (pair.GetOuterImage())
            outer = pair.GetOuterImage()->size();
    }
    ~KeptPair()
    {
        if (inner.isEmpty())
            return;
        try {
            ScratchImagePair::Instance().Allocate(outer.width(), outer.height(),
                                                  (outer.width() - inner.width()) / 2);
        } catch (const std::bad_alloc&) {
        }
    }
};

} // namespace

TEST(ScratchImages, TheInnerImageLeavesTheMarginOutAndTheOuterOneHasIt)
{
    KeptPair kept;
    ScratchImagePair& pair = ScratchImagePair::Instance();
    const struct {
        int width, height, margin;
        QSize inner, outer; // an empty outer: the outer image is the inner one
    } cases[] = {
        {300, 200, 0, {300, 200}, {}}, {300, 200, 10, {280, 180}, {300, 200}}, {3, 3, 1, {1, 1}, {3, 3}},
        {1, 1, 0, {1, 1}, {}},         {64, 48, 23, {18, 2}, {64, 48}},        {300, 200, 0, {300, 200}, {}},
    };
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height) + " margin " +
                               std::to_string(c.margin);
        pair.Allocate(c.width, c.height, c.margin);
        ASSERT_NE(pair.GetInnerImage(), nullptr) << at;
        EXPECT_EQ(pair.GetInnerImage()->size(), c.inner) << at;
        EXPECT_EQ(pair.GetInnerImage()->format(), QImage::Format_ARGB32) << at;
        if (c.outer.isEmpty()) {
            EXPECT_EQ(pair.GetOuterImage(), pair.GetInnerImage()) << at;
        } else {
            ASSERT_NE(pair.GetOuterImage(), pair.GetInnerImage()) << at;
            EXPECT_EQ(pair.GetOuterImage()->size(), c.outer) << at;
            EXPECT_EQ(pair.GetOuterImage()->format(), QImage::Format_ARGB32) << at;
        }
    }
    // A margin that leaves no picture inside is refused.
    for (const int margin : {100, 150, 1000}) {
        EXPECT_THROW(pair.Allocate(300, 200, margin), std::bad_alloc) << margin;
    }
    EXPECT_THROW(pair.Allocate(0, 10, 0), std::bad_alloc);
}

// Each new artwork sizes the pair for its canvas: the picture inside the safe boundary and the whole canvas.
TEST(ScratchImages, EachNewArtworkSizesThePairForItsCanvasAndMargin)
{
    KeptPair kept;
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 200, 150);
    ScratchImagePair& pair = ScratchImagePair::Instance();
    EXPECT_EQ(pair.GetInnerImage()->size(), QSize(200, 150));
    EXPECT_EQ(pair.GetOuterImage(), pair.GetInnerImage());
    // As File > New lays a margin around the document.
    const int margin = 12;
    p.SetupNewArtwork(
        float(240 + 2 * margin), float(160 + 2 * margin), [&] { p.GetCanvas()->mSafeBoundary = margin; },
        false);
    EXPECT_EQ(pair.GetInnerImage()->size(), QSize(240, 160));
    ASSERT_NE(pair.GetOuterImage(), pair.GetInnerImage());
    EXPECT_EQ(pair.GetOuterImage()->size(), QSize(264, 184));
    EXPECT_EQ(p.GetScratchImage(), pair.GetInnerImage());
    EXPECT_EQ(p.GetScratchOuterImage(), pair.GetOuterImage());
    p.SetupNewArtwork(
        120, 90, [] {}, false);
    EXPECT_EQ(pair.GetInnerImage()->size(), QSize(120, 90));
    EXPECT_EQ(pair.GetOuterImage(), pair.GetInnerImage()) << "the last margin went with its artwork";
}
