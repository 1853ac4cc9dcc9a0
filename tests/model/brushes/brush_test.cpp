/*
 * Checks the brush base class through a minimal subclass that paints nothing and counts the steps
 * it is given. Several cases follow the life of a stroke: StartDrawing fires the started callbacks
 * at once, while the end is announced by an Update, and only if an Update met the stroke. Others
 * check the cursor outline, which UpdateCursorOutline or DrawCursor leaves behind for
 * GetBoundingBox.
 */
#include "brush_test_support.h"

#include "core/parameter_types.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace brush_test;

namespace {

// A brush with a size, counting its steps.
class ProbeBrush : public Brush {
public:
    ProbeBrush(const Mouse* mouse)
        : Brush(ToolId::SIMPLE, mouse, 10, 10), mSizeParameter(&mSize, 0, "size", 1, 100, 10)
    {
    }
    void UpdateParameterTargets() override {}
    void UpdateInternal(const AffineTransformMapper&) override { ++steps; }
    ParameterFloat* GetSizeParameter() override { return &mSizeParameter; }

    // Declared before the parameter that is given its address, so it already holds 10 when the
    // parameter is constructed.
    float mSize = 10;
    ParameterFloat mSizeParameter;
    int steps = 0;
};

} // namespace

TEST(Brush, AfterConstruction)
{
    Mouse mouse;
    ProbeBrush b(&mouse);
    EXPECT_FALSE(b.IsDrawing());
    EXPECT_EQ(b.GetUpdateCount(), 0);
    EXPECT_EQ(b.GetPressure(), 0.0f);
    EXPECT_FALSE(b.IsPressureReceived());
    EXPECT_TRUE(b.IsPointerWithoutPen());
    EXPECT_TRUE(b.GetStrokeBox().IsEmpty());
    EXPECT_TRUE(b.GetCursorBox().IsEmpty());
    // No outline yet: the empty integer box, not a conversion of the empty float box.
    EXPECT_EQ(b.GetBoundingBox(5, 5, AffineTransformMapper()), BoundingBox<int>());
}

TEST(Brush, PressureIsClampedAndReachesTheFieldAtTheNextPass)
{
    Mouse mouse;
    Image image(10, 10);
    ProbeBrush b(&mouse);
    b.SetLayerImage(&image);
    // Input out of range lands on the nearer end, 1.7 and infinity on 1 and -0.2 on 0, while a
    // NaN, which has no nearer end, counts as no pressure.
    const struct {
        float in, out;
    } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.6f, 0.6f}, {std::nanf(""), 0.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases) {
        b.SetPressure(c.in);
        EXPECT_FLOAT_EQ(b.GetPressure(), c.out);
        b.Update(AffineTransformMapper());
        EXPECT_FLOAT_EQ(b.GetPressureValue(), c.out);
    }
    EXPECT_TRUE(b.IsPressureReceived());

    int notified = 0;
    b.GetPressureParameter()->AddTypedCallback(kAnyThread, [&](ParameterFloat*) { ++notified; });
    b.SetPressure(0.6f);
    // Resets both readings without waiting for a pass. The loop left the pressure at 1, so the 0.6
    // is one change and this reset the second, which makes two notices.
    b.FinishDrawing();
    EXPECT_EQ(b.GetPressure(), 0.0f);
    EXPECT_EQ(b.GetPressureValue(), 0.0f);
    EXPECT_EQ(notified, 2);
}

TEST(Brush, StrokeFiresStartedAndFinishedOnce)
{
    Mouse mouse;
    Image image(10, 10);
    ProbeBrush b(&mouse);
    b.SetLayerImage(&image);
    b.Update(AffineTransformMapper()); // settles the flag shared by all brushes
    int started = 0, finished = 0;
    b.AddDrawingStartedCallback(
        kAnyThread, [&] { ++started; }, false);
    b.AddDrawingFinishedCallback(
        kAnyThread, [&] { ++finished; }, false);
    b.StartDrawing();
    for (int i = 0; i < 3; ++i)
        b.Update(AffineTransformMapper());
    b.FinishDrawing();
    EXPECT_EQ(finished, 0);
    b.Update(AffineTransformMapper());
    b.Update(AffineTransformMapper());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    // One settling pass, three while drawing and two after the release: a pass steps the brush
    // whether or not it is drawing.
    EXPECT_EQ(b.steps, 6);

    // Press and release without a pass in between: no pass saw it drawing.
    b.StartDrawing();
    b.FinishDrawing();
    b.Update(AffineTransformMapper());
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished, 1);
}

TEST(Brush, ImmediateCallsFollowTheDrawingState)
{
    Mouse mouse;
    ProbeBrush b(&mouse);
    int s = 0, f = 0, c = 0;
    b.AddDrawingStartedCallback(
        kAnyThread, [&] { ++s; }, true);
    b.AddDrawingFinishedCallback(
        kAnyThread, [&] { ++f; }, true);
    b.AddBrushChangedCallback(
        kAnyThread, [&] { ++c; }, true);
    // The last argument asks for a call at registration, made only when the state fits: an idle
    // brush counts as finished, not as started. The changed callback has no such condition.
    EXPECT_EQ(s, 0);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(c, 1);
    b.StartDrawing();
    EXPECT_EQ(s, 1);
    b.AddDrawingStartedCallback(
        kAnyThread, [&] { ++s; }, true);
    b.AddDrawingFinishedCallback(
        kAnyThread, [&] { ++f; }, true);
    b.AddBrushChangedCallback(
        kAnyThread, [&] { ++c; }, true);
    // StartDrawing brought s to 1 and the new registration adds one; f stays at 1 because the
    // brush is now drawing.
    EXPECT_EQ(s, 2);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(c, 2);
}

TEST(Brush, WithoutALayerImageUpdateSkipsTheStep)
{
    Mouse mouse;
    ProbeBrush b(&mouse);
    b.StartDrawing();
    b.Update(AffineTransformMapper());
    EXPECT_EQ(b.steps, 0);
    EXPECT_EQ(b.GetUpdateCount(), 1);
    EXPECT_EQ(b.GetWidth(), 10);
    b.FinishDrawing();
    b.Update(AffineTransformMapper());
}

TEST(Brush, CursorOutlinePointCounts)
{
    Mouse mouse;
    ProbeBrush b(&mouse);
    b.UpdateCursorOutline(100, 50, AffineTransformMapper::ScaleShift(1.0, 0, 0));
    // A full turn holds 18 steps of pi/9, so with the starting point there are 19 points.
    EXPECT_EQ(b.GetCursorOutline().size(), 19u); // r = 9, step pi/9
    // The position given is 0, 0, yet the box lies around 100, because it is taken from the stored
    // outline.
    const BoundingBox<int> box = b.GetBoundingBox(0, 0, AffineTransformMapper());
    EXPECT_EQ(box.x1, 109);
    // The leftmost point is at 100 - 9 = 91, but rounding may put it just below, and its floor is
    // then 90.
    EXPECT_TRUE(box.x0 == 90 || box.x0 == 91) << box;
    for (const auto& p : b.GetCursorOutline())
        EXPECT_TRUE(box.Contains(int(std::floor(p.x)), int(std::floor(p.y))));
    b.UpdateCursorOutline(100, 50, AffineTransformMapper::ScaleShift(0.01, 0, 0));
    // 2 / 0.32 = 6.25, so six whole steps and the starting point make seven.
    EXPECT_EQ(b.GetCursorOutline().size(), 7u); // r raised to 0.5, step 0.32 pi
    b.UpdateCursorOutline(std::nanf(""), 50, AffineTransformMapper());
    EXPECT_TRUE(b.GetCursorOutline().empty());
    EXPECT_EQ(b.GetBoundingBox(0, 0, AffineTransformMapper()), BoundingBox<int>());
}

TEST(Brush, CursorSegmentsAreBlackOnlyOverBrightDocumentPixels)
{
    Mouse mouse;
    ProbeBrush b(&mouse);
    // Only the first channel differs, and its step from 100 to 101 turns the segments from white
    // to black.
    for (const auto& c : {std::make_pair(101, Qt::black), std::make_pair(100, Qt::white)}) {
        Image view(200, 200);
        fill_image(view, ColorAPremul(c.first, 200, 200, 255));
        QImage target(200, 200, QImage::Format_ARGB32);
        // Grey is neither expected colour, so a pixel left undrawn fails the comparison.
        target.fill(Qt::gray);
        {
            QPainter painter(&target);
            const BoundingBox<int> box =
                b.DrawCursor(&painter, 100, 100, AffineTransformMapper(), BoundingBox<int>(0, 0, 199, 199),
                             &view, ColorA<unsigned char>());
            EXPECT_EQ(box, b.GetBoundingBox(100, 100, AffineTransformMapper()));
            EXPECT_EQ(box.x1, 109);
        }
        // The rightmost outline point lies at (109, 100).
        EXPECT_EQ(QColor(target.pixel(109, 100)), QColor(c.second));
    }
    // Outside the document every segment is white.
    Image view(200, 200);
    fill_image(view, ColorAPremul(255, 255, 255, 255));
    QImage target(200, 200, QImage::Format_ARGB32);
    target.fill(Qt::gray);
    {
        QPainter painter(&target);
        // The outline around 100, 100 with radius 9 lies wholly beyond a document ending at 50.
        // The view is bright enough for black segments, so white shows that the document box
        // decides.
        b.DrawCursor(&painter, 100, 100, AffineTransformMapper(), BoundingBox<int>(0, 0, 50, 50), &view,
                     ColorA<unsigned char>());
    }
    EXPECT_EQ(QColor(target.pixel(109, 100)), QColor(Qt::white));
}

TEST(Brush, StrokeEndedInsideItsFirstPassIsAnnounced)
{
    // A brush that ends its own stroke in its first pass, as the fill does.
    class OneShot : public ProbeBrush {
    public:
        using ProbeBrush::ProbeBrush;
        // Clears the flag directly rather than through FinishDrawing, so the pass itself has to
        // notice that the stroke ended within it.
        void UpdateInternal(const AffineTransformMapper&) override { mDrawing = false; }
    };
    Mouse mouse;
    Image image(10, 10);
    OneShot b(&mouse);
    b.SetLayerImage(&image);
    b.Update(AffineTransformMapper());
    int finished = 0;
    b.AddDrawingFinishedCallback(
        kAnyThread, [&] { ++finished; }, false);
    b.StartDrawing();
    b.Update(AffineTransformMapper());
    EXPECT_EQ(finished, 1);
    b.Update(AffineTransformMapper());
    EXPECT_EQ(finished, 1);
}
