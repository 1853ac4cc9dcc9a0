// The stencil's look and the stencil overlay's panel: where the panel goes as the stencil turns and
// mirrors, which presses drag the stencil and which are left to painting.
#include "qt/canvas/stencil_overlay.h"

#include "model/stencils/stencil_content.h"
#include "qt/canvas/stencil_behaviour.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/dpi_manager.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>

#include <cmath>
#include <memory>

namespace {

// A mask of the given size: the rectangle covers (s = 255 - c with c = 255), the rest is a hole.
std::shared_ptr<StencilContent> rect_content(int w, int h, QRect covered, int coverage = 255)
{
    auto mask = std::make_shared<QImage>(w, h, QImage::Format_Grayscale8);
    mask->fill(255);
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x)
            mask->scanLine(y)[x] = uchar(255 - coverage);
    return std::make_shared<StencilContent>(mask, QString(), QString());
}

QMouseEvent press(QPointF p, Qt::MouseButton b)
{
    return QMouseEvent(QEvent::MouseButtonPress, p, b, b, Qt::NoModifier);
}

QMouseEvent move(QPointF p, Qt::MouseButtons b)
{
    return QMouseEvent(QEvent::MouseMove, p, Qt::NoButton, b, Qt::NoModifier);
}

QMouseEvent release(QPointF p, Qt::MouseButton b)
{
    return QMouseEvent(QEvent::MouseButtonRelease, p, b, Qt::NoButton, Qt::NoModifier);
}

// A stencil overlay over no canvas, with an identity view, at 96 dpi.
struct Opened {
    explicit Opened(const AffineTransform& placement, bool moveCanvasHeld = false)
    {
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
        content = rect_content(200, 100, QRect(0, 0, 200, 100));
        behaviour = std::make_shared<StencilBehaviour>(content, QColor(245, 40, 0), 0.6f);
        StencilOverlay::Hooks hooks;
        hooks.moveCanvasHeld = [this]() { return held; };
        held = moveCanvasHeld;
        overlay = std::make_unique<StencilOverlay>(nullptr, hooks);
        overlay->Open(behaviour, nullptr, AffineTransformMapper(), AffineTransformMapper(), placement);
        Layout();
    }
    void Layout()
    {
        overlay->LayoutHandlePanel(
            compose_mappers(mapper_of(overlay->GetTransform()), AffineTransformMapper()));
    }
    AffineTransform Drag(QPointF from, QPointF to, Qt::MouseButton b)
    {
        QMouseEvent p = press(from, b);
        overlay->HandlePress(&p, nullptr);
        for (int i = 1; i <= 4; ++i) {
            QMouseEvent m = move(from + (to - from) * (i / 4.0), b);
            overlay->HandleMove(&m, nullptr);
        }
        QMouseEvent r = release(to, b);
        overlay->FinishTransformation(&r, nullptr);
        return overlay->GetTransform();
    }
    bool held = false;
    std::shared_ptr<StencilContent> content;
    std::shared_ptr<StencilBehaviour> behaviour;
    std::unique_ptr<StencilOverlay> overlay;
};

} // namespace

TEST(StencilBehaviour, ShowsTheCoverageInItsColourAndPicksOnlyCoveredPixels)
{
    auto content = rect_content(10, 10, QRect(2, 3, 4, 2), 255);
    StencilBehaviour b(content, QColor(10, 20, 30), 0.5f);
    const QImage& shown = b.GetDisplayImage();
    ASSERT_EQ(shown.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(shown.pixel(3, 3)), 127);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(shown.pixel(3, 3)), 10);
    EXPECT_EQ(qBlue(shown.pixel(3, 3)), 30);
    EXPECT_TRUE(b.HitTest(QPoint(2, 3)));
    EXPECT_TRUE(b.HitTest(QPoint(5, 4)));
    EXPECT_FALSE(b.HitTest(QPoint(6, 4)));
    EXPECT_FALSE(b.HitTest(QPoint(-1, 3)));
    EXPECT_FALSE(b.HitTest(QPoint(10, 3)));
    EXPECT_EQ(b.GetType(), 2);
    EXPECT_TRUE(b.mKeepProportions);
    // The whole picture is the box the overlay transforms.
    EXPECT_EQ(b.GetBoundingBox(), BoundingBox<int>(0, 0, 9, 9));

    // Recolouring keeps the mask; an inverted stencil shows and picks the other pixels.
    b.SetColorAndOpacity(QColor(200, 0, 0), 1.0f);
    EXPECT_EQ(qAlpha(b.GetDisplayImage().pixel(3, 3)), 255);
    content->Invert();
    b.UpdateImgColor();
    EXPECT_EQ(qAlpha(b.GetDisplayImage().pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(b.GetDisplayImage().pixel(0, 0)), 255);
    EXPECT_FALSE(b.HitTest(QPoint(3, 3)));
    EXPECT_TRUE(b.HitTest(QPoint(0, 0)));
}

TEST(StencilBehaviour, CentresTheCoverAndInvertedBoxesOnEachOther)
{
    struct Case {
        BoundingBox<int> a, b, wantA, wantB;
    };
    const Case cases[] = {
        // b inside a, nearer the left and top: b grows to a's right and bottom margins.
        {{0, 0, 99, 49}, {10, 5, 60, 30}, {0, 0, 99, 49}, {10, 5, 89, 44}},
        // b inside a, nearer the right: its left edge moves.
        {{0, 0, 99, 49}, {50, 20, 95, 40}, {0, 0, 99, 49}, {4, 9, 95, 40}},
        // a inside b: a is centred instead.
        {{10, 10, 20, 20}, {0, 0, 99, 99}, {10, 10, 89, 89}, {0, 0, 99, 99}},
        // One box invalid: it becomes the other.
        {{3, 4, 5, 6}, {}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {{}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        BoundingBox<int> a = c.a, b = c.b;
        StencilBehaviour::CentreBoxes(a, b);
        EXPECT_EQ(a, c.wantA) << c.a << " " << c.b;
        EXPECT_EQ(b, c.wantB) << c.a << " " << c.b;
    }
    // A 1 x 1 picture: both boxes are its pixel.
    StencilBehaviour one(rect_content(1, 1, QRect(0, 0, 1, 1)), Qt::red, 1.0f);
    EXPECT_EQ(one.GetContentBox(), BoundingBox<int>(0, 0, 0, 0));
    EXPECT_EQ(one.GetInvertedContentBox(), BoundingBox<int>(0, 0, 0, 0));
}

// The panel sits d = 38 beyond the corner that shows top-right, and d outwards across the top edge;
// its grid stays upright whatever the stencil's turn.
TEST(StencilOverlay, PanelFollowsTheTopRightCornerAsTheStencilTurnsAndMirrors)
{
    struct Case {
        AffineTransform placement;
        QPoint centre;
    };
    const Case cases[] = {
        // Unturned at (100, 50): top-right corner (300, 50).
        {AffineTransform(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0), QPoint(338, 12)},
        // Mirrored left to right: the panel stays at the corner that shows top-right.
        {[] {
             AffineTransform t(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0);
             t.FlipAround(100.0, 50.0, 1);
             return t;
         }(),
         QPoint(338, 12)},
        // Turned 90 degrees clockwise about the picture's origin at (300, 50): the top edge runs down
        // the right side to (300, 250); the panel lies below and right of that corner.
        {AffineTransform(90.0, 1.0, 1.0, 1.0, 1.0, 300.0, 50.0), QPoint(338, 288)},
    };
    for (const Case& c : cases) {
        Opened o(c.placement);
        const QRect panel = o.overlay->GetPanelRect();
        EXPECT_EQ(panel.center() + QPoint(1, 1), c.centre) << c.placement.GetRotation();
        EXPECT_EQ(panel.size(), QSize(60, 60));
        EXPECT_EQ(o.overlay->GetMoveHandleCentre(), c.centre + QPoint(-14, -14));
        EXPECT_EQ(o.overlay->GetRotateHandleCentre(), c.centre + QPoint(14, -14));
        EXPECT_EQ(o.overlay->GetScaleHandleCentre(), c.centre + QPoint(-14, 14));
        EXPECT_EQ(o.overlay->GetMenuHandleCentre(), c.centre + QPoint(14, 14));
    }
}

TEST(StencilOverlay, RightPressesDragThePixelsAndPlainPressesAreLeftToPainting)
{
    const AffineTransform at(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0);
    {
        // A plain left press on the pixels paints: nothing moves.
        Opened o(at);
        const AffineTransform t = o.Drag(QPointF(150, 100), QPointF(190, 130), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(t.GetTranslationX(), 100.0);
        EXPECT_DOUBLE_EQ(t.GetTranslationY(), 50.0);
    }
    {
        // A right press on them moves the stencil by the drag.
        Opened o(at);
        const AffineTransform t = o.Drag(QPointF(150, 100), QPointF(190, 130), Qt::RightButton);
        EXPECT_NEAR(t.GetTranslationX(), 140.0, 0.5);
        EXPECT_NEAR(t.GetTranslationY(), 80.0, 0.5);
    }
    {
        // So does a left press while "move_canvas" is held.
        Opened o(at, true);
        const AffineTransform t = o.Drag(QPointF(150, 100), QPointF(160, 90), Qt::LeftButton);
        EXPECT_NEAR(t.GetTranslationX(), 110.0, 0.5);
        EXPECT_NEAR(t.GetTranslationY(), 40.0, 0.5);
    }
    {
        // A locked stencil stays where it is.
        Opened o(at);
        o.behaviour->SetLocked(true);
        const AffineTransform t = o.Drag(QPointF(150, 100), QPointF(190, 130), Qt::RightButton);
        EXPECT_DOUBLE_EQ(t.GetTranslationX(), 100.0);
        EXPECT_TRUE(o.content->IsLocked());
    }
    {
        // A right press beside the stencil reports the outside press and moves nothing.
        Opened o(at);
        QPoint reported(-1, -1);
        QObject::connect(o.overlay.get(), &StencilOverlay::StencilOutsidePressed,
                         [&](QPoint p) { reported = p; });
        const AffineTransform t = o.Drag(QPointF(50, 300), QPointF(60, 310), Qt::RightButton);
        EXPECT_EQ(reported, QPoint(50, 300));
        EXPECT_DOUBLE_EQ(t.GetTranslationX(), 100.0);
        o.overlay->Deselect();
        EXPECT_TRUE(o.overlay->IsDeselected());
        EXPECT_DOUBLE_EQ(o.Drag(QPointF(150, 100), QPointF(190, 130), Qt::RightButton).GetTranslationX(),
                         100.0);
    }
}

TEST(StencilOverlay, TheScaleHandleScalesUniformlyAboutTheCentreAndNeverBelowTenPixels)
{
    Opened o(AffineTransform(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0));
    const QPointF centre(200, 100);
    const QPointF handle(o.overlay->GetScaleHandleCentre());
    AffineTransform t = o.Drag(handle, centre + (handle - centre) * 2.0, Qt::LeftButton);
    EXPECT_NEAR(t.GetScaleX(), 2.0, 0.01);
    EXPECT_DOUBLE_EQ(t.GetScaleX(), t.GetScaleY());
    const QPointF kept = t.ToQTransform().map(QPointF(100, 50));
    EXPECT_NEAR(kept.x(), 200.0, 0.5);
    EXPECT_NEAR(kept.y(), 100.0, 0.5);

    // Pulled through the centre it does not mirror: it stops at its smallest size.
    o.Layout();
    const QPointF handle2(o.overlay->GetScaleHandleCentre());
    t = o.Drag(handle2, centre - (handle2 - centre) * 0.5, Qt::LeftButton);
    EXPECT_GT(t.GetScaleX(), 0.0);
    EXPECT_GE(t.GetScaleY() * 100.0, 10.0 - 1e-6);
    EXPECT_EQ(t.GetFlipX() * t.GetFlipY(), 1.0);

    // A stored scale outside the limits is brought into them, uniformly, when the overlay opens.
    Opened tiny(AffineTransform(0.0, 0.01, 0.5, 1.0, 1.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(tiny.overlay->GetTransform().GetScaleX(), 0.1);
    EXPECT_DOUBLE_EQ(tiny.overlay->GetTransform().GetScaleY(), 0.1);
}

// The cursor the overlay asks the canvas for: the handle's own under the pointer and while it is dragged,
// the lock on a locked stencil, the plain arrow on the rest of the panel, and the canvas's own cursor
// (no answer) elsewhere until a drag starts.
TEST(StencilOverlay, CursorsNameTheHandleUnderThePointerAndTheLock)
{
    enum Where { MoveHandle, RotateHandle, ScaleHandle, MenuHandle, PanelBackground, Pixels, Beside };
    struct Case {
        const char* name;
        Where where;
        bool locked, drag;
        bool answers;
        int id;
    };
    const Case cases[] = {
        {"move handle", MoveHandle, false, false, true, CursorId::MOVE},
        {"rotate handle", RotateHandle, false, false, true, CursorId::ROTATE2},
        {"scale handle", ScaleHandle, false, false, true, CursorId::SCALE_CROSS3},
        {"menu handle", MenuHandle, false, false, true, CursorId::BASIC},
        {"panel background", PanelBackground, false, false, true, CursorId::BASIC},
        {"locked move handle", MoveHandle, true, false, true, CursorId::LAYER_LOCKED},
        {"locked rotate handle", RotateHandle, true, false, true, CursorId::LAYER_LOCKED},
        {"locked scale handle", ScaleHandle, true, false, true, CursorId::LAYER_LOCKED},
        {"locked menu handle", MenuHandle, true, false, true, CursorId::BASIC},
        {"pixels, no drag", Pixels, false, false, false, 0},
        {"beside the stencil", Beside, false, false, false, 0},
        {"rotating", RotateHandle, false, true, true, CursorId::ROTATE2},
        {"scaling", ScaleHandle, false, true, true, CursorId::SCALE_CROSS3},
        {"dragging the pixels", Pixels, false, true, true, CursorId::MOVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(AffineTransform(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0));
        o.behaviour->SetLocked(c.locked);
        const QPointF at = c.where == MoveHandle        ? QPointF(o.overlay->GetMoveHandleCentre())
                           : c.where == RotateHandle    ? QPointF(o.overlay->GetRotateHandleCentre())
                           : c.where == ScaleHandle     ? QPointF(o.overlay->GetScaleHandleCentre())
                           : c.where == MenuHandle      ? QPointF(o.overlay->GetMenuHandleCentre())
                           : c.where == PanelBackground ? QPointF(o.overlay->GetPanelRect().center())
                           : c.where == Pixels          ? QPointF(150, 100)
                                                        : QPointF(450, 320);
        // The overlay looks the hovered handle up at the pointer itself.
        QCursor::setPos(o.overlay->mapToGlobal(at.toPoint()));
        ASSERT_EQ(o.overlay->mapFromGlobal(QCursor::pos()), at.toPoint());
        if (c.drag) {
            // The pixels take the right button; the handles either.
            QMouseEvent p = press(at, c.where == Pixels ? Qt::RightButton : Qt::LeftButton);
            o.overlay->HandlePress(&p, nullptr);
        } else {
            QMouseEvent hover = move(at, Qt::NoButton);
            o.overlay->HandleMove(&hover, nullptr);
        }
        int id = -1;
        EXPECT_EQ(o.overlay->GetCursor(&id, nullptr), c.answers);
        if (c.answers) {
            EXPECT_EQ(id, c.id);
        }
    }
}
