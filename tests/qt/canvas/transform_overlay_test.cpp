#include "qt/canvas/transform_overlay.h"

#include "core/settings.h"
#include "model/mouse.h"
#include "qt/canvas/bounding_box_editor.h"
#include "qt/canvas/snap_handler.h"
#include "qt/canvas/two_finger_gesture.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGesture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// A picture of the given size as content; counts what the overlay tells it.
class CountingBehaviour : public BitmapBehaviour {
public:
    CountingBehaviour(int w, int h, int type = 2) : mType(type)
    {
        mImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        mImage.fill(Qt::red);
    }
    int GetType() const override { return mType; }
    void Cancel() override { ++cancels; }
    void Confirm(const AffineTransformMapper& m) override
    {
        ++confirms;
        confirmed = m;
    }
    int mType;
    int cancels = 0;
    int confirms = 0;
    AffineTransformMapper confirmed;
};

// An opened overlay over no canvas: identity view, handles as drawn at 96 dpi.
struct OpenOverlay {
    explicit OpenOverlay(int w = 100, int h = 50)
    {
        behaviour = std::make_shared<CountingBehaviour>(w, h);
        overlay = std::make_unique<TransformOverlay>();
        overlay->Open(behaviour, nullptr, AffineTransformMapper(), AffineTransformMapper(),
                      AffineTransform());
        overlay->GetSnapHandler()->mEnabled = false;
    }
    AffineTransform Drag(QPointF from, QPointF to)
    {
        overlay->BeginDrag(from, from);
        overlay->ApplyDrag(to, to);
        const AffineTransform t = overlay->GetTransform();
        overlay->FinishTransformation(nullptr, nullptr);
        return t;
    }
    QPointF Map(QPointF content) const { return overlay->GetTransform().ToQTransform().map(content); }
    std::shared_ptr<CountingBehaviour> behaviour;
    std::unique_ptr<TransformOverlay> overlay;
};

} // namespace

TEST(TransformOverlay, HitTestFindsHandlesBandAndOutsideInSearchOrder)
{
    ASSERT_EQ(TransformOverlay::HandleRadius(), 16.0f);
    ASSERT_EQ(TransformOverlay::BandWidth(), float(96 * 0.4166667f));
    OpenOverlay o;
    struct Case {
        QPointF p;
        int kind;
    } cases[] = {
        {{0, 0}, TransformHandleKind::CornerPrimary},
        // Right and bottom handles are hit one view pixel inside the box.
        {{99, 0}, TransformHandleKind::CornerSecondary},
        {{0, 49}, TransformHandleKind::CornerSecondary},
        {{99, 49}, TransformHandleKind::CornerPrimary},
        {{50, 0}, TransformHandleKind::EdgeTopBottom},
        {{0, 25}, TransformHandleKind::EdgeLeftRight},
        {{50, 25}, TransformHandleKind::Move},
        {{30, 25}, TransformHandleKind::Move},
        // Exactly one radius from the corner is not on it; the band takes it.
        {{0, -16}, TransformHandleKind::Rotate},
        {{-30, 25}, TransformHandleKind::Rotate},
        {{-100, 25}, TransformHandleKind::Outside},
        {{200, 200}, TransformHandleKind::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.overlay->HitTestAt(c.p), c.kind) << c.p.x() << "," << c.p.y();

    // Equally near two handles: the one searched first (the corner) wins.
    OpenOverlay small(20, 20);
    EXPECT_EQ(small.overlay->HitTestAt(QPointF(5, 0)), TransformHandleKind::CornerPrimary);
}

TEST(TransformOverlay, DragsMoveScaleMirrorAndRotate)
{
    {
        // A move at scale 1 lands on whole pixels.
        OpenOverlay o;
        const AffineTransform t = o.Drag(QPointF(30, 25), QPointF(40.6, 31.2));
        EXPECT_EQ(t.GetTranslationX(), 11.0);
        EXPECT_EQ(t.GetTranslationY(), 6.0);
    }
    {
        // The bottom-right corner dragged out doubles the box about the top-left corner.
        OpenOverlay o;
        const AffineTransform t = o.Drag(QPointF(99, 49), QPointF(200, 100));
        EXPECT_DOUBLE_EQ(t.GetScaleX(), 2.0);
        EXPECT_DOUBLE_EQ(t.GetScaleY(), 2.0);
        EXPECT_EQ(o.Map(QPointF(0, 0)), QPointF(0, 0));
    }
    {
        // The right edge dragged past the left edge mirrors the content about it.
        OpenOverlay o;
        const AffineTransform t = o.Drag(QPointF(99, 25), QPointF(-50, 25));
        EXPECT_EQ(t.GetFlipX(), -1.0);
        EXPECT_NEAR(t.GetScaleX(), 0.5, 1e-9);
        EXPECT_NEAR(o.Map(QPointF(100, 0)).x(), -50.0, 1e-9);
        EXPECT_NEAR(o.Map(QPointF(0, 0)).x(), 0.0, 1e-9);
    }
    {
        // Shift snaps the turn to the nearest multiple of the locking angle, the Tools page's step
        // (here 45 degrees) read when the overlay is made.
        Settings settings;
        settings.beginGroup("tools");
        settings.setValue("locking_angle_idx", 7);
        settings.endGroup();
        struct Case {
            double degrees, expected;
        } cases[] = {{22.6, 45.0}, {22.4, 0.0}, {-22.4, 0.0}, {-22.6, -45.0}, {60.0, 45.0}, {0.0, 0.0}};
        for (const Case& c : cases) {
            OpenOverlay o;
            o.overlay->mShiftHeld = true;
            // From the band right of the centre (50, 25) to the same radius at the angle.
            const double r = 80.0, a = c.degrees * M_PI / 180.0;
            const QPointF centre(50, 25);
            const AffineTransform t =
                o.Drag(centre + QPointF(r, 0), centre + QPointF(r * std::cos(a), r * std::sin(a)));
            EXPECT_NEAR(t.GetRotation(), c.expected, 1e-9) << c.degrees;
            // About the centre of the box.
            const QPointF mapped = o.Map(centre);
            EXPECT_NEAR(mapped.x(), 50.0, 1e-9);
            EXPECT_NEAR(mapped.y(), 25.0, 1e-9);
        }
    }
}

TEST(TransformOverlay, NumericContentsRefuseZeroSizesAndRoundAwayFromZero)
{
    OpenOverlay o(25, 10);
    o.overlay->SetContentsWidth(0);
    o.overlay->SetContentsHeight(0);
    EXPECT_EQ(o.overlay->GetTransform(), AffineTransform());
    o.overlay->SetContentsWidth(-50);
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleX(), 2.0);
    o.overlay->SetTransform(AffineTransform(0, 0.5, 1, 1, 1, 0, 0));
    EXPECT_EQ(o.overlay->GetContentsSize(), QSize(13, 10));
    o.overlay->SetContentsRotationAngle(540);
    EXPECT_DOUBLE_EQ(o.overlay->GetContentsRotationAngle(), 180.0);
    o.overlay->SetContentsRotationAngle(-190);
    EXPECT_DOUBLE_EQ(o.overlay->GetContentsRotationAngle(), 170.0);
    o.overlay->SetContentsRotationAngle(std::nan(""));
    EXPECT_DOUBLE_EQ(o.overlay->GetContentsRotationAngle(), 170.0);

    // Mirroring twice restores the placement; X and Y place the turned box's outer corner.
    const AffineTransform before = o.overlay->GetTransform();
    o.overlay->Flip(1);
    EXPECT_NE(o.overlay->GetTransform(), before);
    o.overlay->Flip(1);
    EXPECT_NEAR(o.Map(QPointF(3, 4)).x(), before.ToQTransform().map(QPointF(3, 4)).x(), 1e-9);
    o.overlay->SetContentsRotationAngle(45);
    o.overlay->SetContentsX(0);
    o.overlay->SetContentsY(7);
    EXPECT_EQ(o.overlay->GetContentsPosition(), QPoint(0, 7));
}

TEST(TransformOverlay, ConfirmCancelAndKeysReachTheBehaviourOnce)
{
    QWidget window;
    window.resize(300, 300);
    TransformOverlay overlay;
    overlay.setParent(&window);
    // Never opened: Confirm does nothing, Cancel only closes.
    overlay.Confirm();
    overlay.Cancel();
    window.show();
    auto first = std::make_shared<CountingBehaviour>(100, 50);
    overlay.Open(first, nullptr, AffineTransformMapper(), AffineTransformMapper(),
                 AffineTransform(0, 1, 1, 1, 1, 5, 6));
    ASSERT_TRUE(overlay.isVisible());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&overlay, &enter);
    EXPECT_EQ(first->confirms, 1);
    EXPECT_EQ(first->confirmed.forward.dx, 5.0);
    EXPECT_FALSE(overlay.isVisible());
    // Hidden now: a second confirm reaches nobody.
    overlay.Confirm();
    EXPECT_EQ(first->confirms, 1);

    auto second = std::make_shared<CountingBehaviour>(100, 50);
    overlay.Open(second, nullptr, AffineTransformMapper(), AffineTransformMapper(), AffineTransform());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&overlay, &esc);
    EXPECT_EQ(second->cancels, 1);
    EXPECT_EQ(second->confirms, 0);
    EXPECT_FALSE(overlay.isVisible());

    // A content with nothing to show is refused and the overlay stays closed.
    auto empty = std::make_shared<CountingBehaviour>(0, 0);
    overlay.Open(empty, nullptr, AffineTransformMapper(), AffineTransformMapper(), AffineTransform());
    EXPECT_FALSE(overlay.isVisible());
    overlay.setParent(nullptr);
}

TEST(TransformOverlay, OutsideQuadTestGrowsTheSidesByTheMargin)
{
    OpenOverlay o;
    const QPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    struct Case {
        QPointF p;
        bool outside;
    } cases[] = {{{5, 5}, false}, {{-3, 5}, false}, {{-4, 5}, false}, {{-4.01, 5}, true}, {{5, 14.5}, true}};
    for (const Case& k : cases)
        EXPECT_EQ(o.overlay->IsOutsideQuad(k.p, a, b, c, d, 4.0), k.outside) << k.p.x() << "," << k.p.y();
    // Shrunk to a point: the square of half side margin around it.
    const QPointF z(3, 3);
    EXPECT_FALSE(o.overlay->IsOutsideQuad(QPointF(7, -1), z, z, z, z, 4.0));
    EXPECT_TRUE(o.overlay->IsOutsideQuad(QPointF(7.5, 3), z, z, z, z, 4.0));
}

TEST(SnapSearch, NearestPairWinsAndTiesKeepTheEarlier)
{
    int ci = 0, ti = 0;
    // 9.9 from a target snaps, 10 does not.
    EXPECT_TRUE(find_nearest_snap({9.9f}, {0.0f}, 10.0f, &ci, &ti).has_value());
    EXPECT_FALSE(find_nearest_snap({10.0f}, {0.0f}, 10.0f, &ci, &ti).has_value());
    EXPECT_EQ(ci, -1);
    const auto tie = find_nearest_snap({5.0f}, {0.0f, 10.0f}, 10.0f, &ci, &ti);
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(*tie, -5.0f);
    EXPECT_EQ(ti, 0);
    const auto positions = find_nearest_snap({3.0f, -3.0f}, {0.0f}, 10.0f, &ci, &ti);
    EXPECT_EQ(ci, 0);
    EXPECT_EQ(*positions, -3.0f);
    // Not-a-number never snaps.
    EXPECT_FALSE(find_nearest_snap({std::nanf("")}, {0.0f}, 10.0f, &ci, &ti).has_value());
}

namespace {

// A shown overlay over a plain host widget, which records the input that reaches it.
class InputHost : public QWidget {
public:
    int presses = 0, wheels = 0, keys = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class TouchOverlay : public TransformOverlay {
public:
    TouchHandler& Touch() { return mTouchHandler; }
    const AffineTransform& Committed() const { return mTransform; }
};

struct HostedOverlay {
    HostedOverlay()
    {
        host.resize(300, 200);
        overlay.setParent(&host);
        host.show();
        behaviour = std::make_shared<CountingBehaviour>(100, 50);
        overlay.Open(behaviour, nullptr, AffineTransformMapper(), AffineTransformMapper(), AffineTransform());
        overlay.GetSnapHandler()->mEnabled = false;
    }
    ~HostedOverlay() { overlay.setParent(nullptr); }
    InputHost host;
    TouchOverlay overlay;
    std::shared_ptr<CountingBehaviour> behaviour;
};

} // namespace

TEST(TransformOverlayInput, CanvasInputIsTakenExceptRightButtonAndWheel)
{
    HostedOverlay h;
    ASSERT_TRUE(h.overlay.isVisible());
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(99, 49), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&h.host, &left);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(99, 49), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&h.host, &right);
    EXPECT_EQ(h.host.presses, 1) << "only the right button reaches the canvas";
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.host, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 100), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&h.host, &release);
    EXPECT_DOUBLE_EQ(h.overlay.GetTransform().GetScaleX(), 2.0);

    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&h.host, &wheel);
    EXPECT_EQ(h.host.wheels, 1);
    h.overlay.Touch().touchActive = true;
    QApplication::sendEvent(&h.host, &wheel);
    EXPECT_EQ(h.host.wheels, 1) << "not while a touch is tracked";
    h.overlay.Touch().touchActive = false;

    // Keys are consumed: the canvas under a shown overlay takes none (the window offers them to
    // the shortcuts first); several fingers down swallow even Return.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&h.host, &a);
    EXPECT_EQ(h.host.keys, 0) << "a key reached the canvas under the overlay";
    h.overlay.Touch().multiTouch = true;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&h.host, &enter);
    EXPECT_EQ(h.behaviour->confirms, 0);
    h.overlay.Touch().multiTouch = false;
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    EXPECT_FALSE(h.overlay.HandleKeyPress(&repeated));
    QApplication::sendEvent(&h.host, &enter);
    EXPECT_EQ(h.behaviour->confirms, 1);
    EXPECT_FALSE(h.overlay.isVisible());
    // Hidden: consumed, confirms nothing.
    EXPECT_TRUE(h.overlay.HandleKeyPress(&enter));
    EXPECT_EQ(h.behaviour->confirms, 1);
}

TEST(TransformOverlayInput, ShiftReappliesARunningCornerDragUniformly)
{
    OpenOverlay o;
    o.overlay->BeginDrag(QPointF(99, 49), QPointF(99, 49));
    o.overlay->ApplyDrag(QPointF(300, 100), QPointF(300, 100));
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleX(), 3.0);
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleY(), 2.0);
    // The overlay's pointer is where the drag is now.
    QMouseEvent at(QEvent::MouseMove, QPointF(300, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    o.overlay->HandleMove(&at, nullptr);
    // As the platform sends them: the modifier state before the key, which Qt turns for Shift itself.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(o.overlay->HandleKeyPress(&shift));
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleX(), 3.0);
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleY(), 3.0);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(o.overlay->HandleKeyRelease(&up));
    EXPECT_DOUBLE_EQ(o.overlay->GetTransform().GetScaleY(), 2.0);
    o.overlay->FinishTransformation(nullptr, nullptr);
    // Without a drag a release only forgets the modifiers.
    EXPECT_TRUE(o.overlay->HandleKeyPress(&shift));
    EXPECT_TRUE(o.overlay->mShiftHeld);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(o.overlay->HandleKeyRelease(&other));
    EXPECT_FALSE(o.overlay->mShiftHeld);
}

TEST(TransformOverlayInput, GesturesMoveTheContentThroughTheGestureTransform)
{
    HostedOverlay h;
    // A pinch update turns and scales about its centre (given in screen pixels).
    QPinchGesture pinch;
    const QPointF centre = QPointF(h.host.mapToGlobal(QPoint(50, 25)));
    pinch.setCenterPoint(centre);
    pinch.setLastRotationAngle(10);
    pinch.setRotationAngle(40);
    pinch.setScaleFactor(2.0);
    pinch.setChangeFlags(QPinchGesture::RotationAngleChanged | QPinchGesture::ScaleFactorChanged);
    h.overlay.HandlePinchGesture(&pinch);
    const AffineTransform t = h.overlay.GetTransform();
    EXPECT_NEAR(t.GetRotation(), 30.0, 1e-4);
    EXPECT_NEAR(t.GetScaleX(), 2.0, 1e-9);
    const QPointF c = t.ToQTransform().map(QPointF(50, 25));
    EXPECT_NEAR(c.x(), 50.0, 1e-3);
    EXPECT_NEAR(c.y(), 25.0, 1e-3);
    EXPECT_EQ(h.overlay.Committed(), AffineTransform()) << "not folded before the gesture ends";

    // A zero or broken factor is refused.
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        pinch.setScaleFactor(bad);
        pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
        h.overlay.HandlePinchGesture(&pinch);
        EXPECT_NEAR(h.overlay.GetTransform().GetScaleX(), 2.0, 1e-9) << bad;
    }

    // A locked content ignores gestures.
    h.behaviour->mLocked = true;
    pinch.setScaleFactor(3.0);
    h.overlay.HandlePinchGesture(&pinch);
    EXPECT_NEAR(h.overlay.GetTransform().GetScaleX(), 2.0, 1e-9);
    h.behaviour->mLocked = false;

    // The two-finger gesture sets the gesture transform anew from its two lines: fingers twice as
    // far apart about the same middle.
    TwoFingerTransformGesture two;
    two.startLine = QLineF(40, 25, 60, 25);
    two.currentLine = QLineF(30, 25, 70, 25);
    HostedOverlay fresh;
    fresh.overlay.HandleTwoFingerGesture(&two);
    const QTransform q = fresh.overlay.GetTransform().ToQTransform();
    EXPECT_NEAR(q.map(QPointF(60, 25)).x(), 70.0, 1e-6);
    EXPECT_NEAR(q.map(QPointF(40, 25)).x(), 30.0, 1e-6);
}

TEST(TransformOverlayInput, GestureEventsReachOnlyAShownOverlay)
{
    // The canvas tests before this one in the process may have sent real two-finger gestures.
    TransformOverlayInterface::ForgetTwoFingerGestureForTests();
    HostedOverlay h;
    QPinchGesture pinch;
    pinch.setCenterPoint(QPointF(h.host.mapToGlobal(QPoint(0, 0))));
    pinch.setScaleFactor(2.0);
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    QGestureEvent event(QList<QGesture*>{&pinch});
    h.overlay.hide();
    EXPECT_FALSE(h.overlay.HandleGesture(&event));
    h.overlay.show();
    ASSERT_FALSE(TransformOverlayInterface::HasSeenTwoFingerGesture());
    EXPECT_TRUE(h.overlay.HandleGesture(&event));
    EXPECT_NEAR(h.overlay.GetTransform().GetScaleX(), 2.0, 1e-9);
    // A committed one-finger drag keeps the touch: the gesture is swallowed unhandled.
    h.overlay.Touch().committed = true;
    EXPECT_TRUE(h.overlay.HandleGesture(&event));
    EXPECT_NEAR(h.overlay.GetTransform().GetScaleX(), 2.0, 1e-9);
    h.overlay.Touch().committed = false;
}

TEST(BoundingBoxEditorPicture, DrawsOutlineRingAndHandles)
{
    Mouse mouse;
    BoundingBoxEditor editor(&mouse, nullptr);
    editor.Update(60, 60, 180, 140);
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 40, 40));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 1.0));
    editor.Draw(&p);
    p.end();
    EXPECT_EQ(image.pixelColor(100, 60), QColor("#c8c8c8")) << "the outline";
    // The ring's dots, 50 view pixels around the centre (120, 100): the one below it.
    EXPECT_EQ(image.pixelColor(120, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(120, 120), QColor(40, 40, 40)) << "inside the ring nothing";
    image.save(test_support::output_dir() + "/bounding_box_editor.png");
}

// The cursor over each handle, as the canvas asks for it: the handle under the pointer, the dragged one
// while a drag runs wherever the pointer goes, the lock over any handle of a locked content.
TEST(TransformOverlayCursor, EachHandleHasItsCursorAndALockedContentTheLock)
{
    HostedOverlay h;
    ASSERT_TRUE(h.overlay.isVisible());
    const struct {
        QPointF at;
        int id, locked;
    } cases[] = {
        {{0, 0}, 16, 25},    // CornerPrimary: scale_cross1
        {{99, 0}, 17, 25},   // CornerSecondary: scale_cross2
        {{0, 25}, 15, 25},   // left edge: scale_horiz
        {{50, 0}, 14, 25},   // top edge: scale_vert
        {{-30, 25}, 13, 25}, // the band: rotate1
        {{50, 25}, 12, 25},  // inside: move1
        {{250, 180}, 3, 3},  // outside: basic, locked or not
    };
    for (bool locked : {false, true}) {
        h.behaviour->mLocked = locked;
        for (const auto& c : cases) {
            QCursor::setPos(h.host.mapToGlobal(c.at.toPoint()));
            ASSERT_EQ(QCursor::pos(), h.host.mapToGlobal(c.at.toPoint())) << "the platform keeps no pointer";
            int id = -1;
            EXPECT_TRUE(h.overlay.GetCursor(&id, nullptr));
            EXPECT_EQ(id, locked ? c.locked : c.id)
                << c.at.x() << "," << c.at.y() << (locked ? " locked" : "");
        }
    }
    h.behaviour->mLocked = false;

    // A corner dragged off its handle keeps the corner's cursor until the drag ends.
    QCursor::setPos(h.host.mapToGlobal(QPoint(99, 49)));
    h.overlay.BeginDrag(QPointF(99, 49), QPointF(99, 49));
    QCursor::setPos(h.host.mapToGlobal(QPoint(250, 180)));
    h.overlay.ApplyDrag(QPointF(250, 180), QPointF(250, 180));
    int id = -1;
    h.overlay.GetCursor(&id, nullptr);
    EXPECT_EQ(id, 16);
    h.overlay.FinishTransformation(nullptr, nullptr);
    QCursor::setPos(h.host.mapToGlobal(QPoint(290, 195)));
    h.overlay.GetCursor(&id, nullptr);
    EXPECT_EQ(id, 3) << "the drag's cursor outlived the drag";
}

// The cursor picture turns with the content and with the view and is mirrored with them; the content's
// scale and place do not enter.
TEST(TransformOverlayCursor, TheCursorTurnsWithContentAndViewAndMirrorsWithThem)
{
    auto view_of = [](double degrees, double flipX) {
        AffineTransformMapper m;
        const double r = degrees * M_PI / 180.0;
        m.forward.m11 = std::cos(r) * flipX;
        m.forward.m12 = std::sin(r) * flipX;
        m.forward.m21 = -std::sin(r);
        m.forward.m22 = std::cos(r);
        m.inverse = m.forward.Inverted();
        m.angle = degrees;
        m.flip_x = flipX;
        m.kind = (degrees != 0.0 ? AffineTransformMapper::KIND_ROTATED : 0) |
                 (flipX < 0.0 ? AffineTransformMapper::KIND_FLIPPED : 0);
        return m;
    };
    const struct {
        double content, view, flipX, scale;
        double degrees; // where the cursor's x axis points
        bool mirrored;
    } cases[] = {
        {0, 0, 1, 1, 0, false},      // upright
        {30, 15, 1, 1, 45, false},   // the two turns add up
        {30, 15, 1, 3, 45, false},   // a scaled content turns the same
        {-50, 20, 1, 1, -30, false}, // and the other way round
        {30, 0, -1, 1, 0, true},     // checked below by the mirror alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " in " << c.view << (c.flipX < 0 ? " mirrored" : ""));
        auto behaviour = std::make_shared<CountingBehaviour>(100, 50);
        TransformOverlay overlay;
        const AffineTransformMapper view = view_of(c.view, c.flipX);
        overlay.Open(behaviour, nullptr, view, view.Inverted(), AffineTransform());
        overlay.GetSnapHandler()->mEnabled = false;
        overlay.SetContentsWidth(int(100 * c.scale));
        overlay.SetContentsRotationAngle(c.content);
        overlay.SetContentsX(40);
        QTransform t;
        ASSERT_TRUE(overlay.GetCursor(nullptr, &t));
        EXPECT_NEAR(t.dx(), 0.0, 1e-9);
        EXPECT_NEAR(t.dy(), 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(t.determinant()), 1.0, 1e-9) << "the scale reached the cursor";
        EXPECT_EQ(t.determinant() < 0.0, c.mirrored);
        if (!c.mirrored) {
            EXPECT_NEAR(std::atan2(t.m12(), t.m11()) * 180.0 / M_PI, c.degrees, 1e-6);
        } else {
            // Mirrored: the same as the unmirrored view's cursor with its x axis turned round.
            TransformOverlay plain;
            const AffineTransformMapper upright = view_of(c.view, 1.0);
            plain.Open(std::make_shared<CountingBehaviour>(100, 50), nullptr, upright, upright.Inverted(),
                       AffineTransform());
            plain.SetContentsRotationAngle(c.content);
            QTransform u;
            plain.GetCursor(nullptr, &u);
            const QTransform expected = u * QTransform::fromScale(-1, 1);
            EXPECT_NEAR(t.m11(), expected.m11(), 1e-9);
            EXPECT_NEAR(t.m12(), expected.m12(), 1e-9);
            EXPECT_NEAR(t.m21(), expected.m21(), 1e-9);
            EXPECT_NEAR(t.m22(), expected.m22(), 1e-9);
        }
    }
}

// Each transform makes an overlay and deletes it on closing. A DPI change afterwards sizes the bar of the
// overlay still there and reaches nothing of those gone (AddressSanitizer would report a read of one).
TEST(TransformOverlayDpi, ADpiChangeSizesTheLiveBarAndSkipsOverlaysGone)
{
    const float screen = DpiManager::Instance().GetScreenDpi();
    DpiManager::Instance().SetDpi(96.0f);
    QWidget host;
    host.resize(800, 600);
    TransformOverlay live;
    live.setParent(&host);
    for (int i = 0; i < 3; ++i) {
        auto* gone = new TransformOverlay;
        gone->setParent(&host);
        QPointer<QWidget> bar = gone->GetControls();
        delete gone;
        EXPECT_TRUE(bar.isNull());
    }
    DpiManager::Instance().SetDpi(192.0f);
    const QSize bar = TransformOverlay::BarSize();
    EXPECT_EQ(bar.width(), int(std::lround(DpiManager::Instance().GetDpi() * 1.5625)));
    EXPECT_EQ(live.GetControls()->geometry(),
              QRect(400 - bar.width() / 2, 600 - bar.height(), bar.width(), bar.height()));
    DpiManager::Instance().SetDpi(screen);
    live.setParent(nullptr);
}
