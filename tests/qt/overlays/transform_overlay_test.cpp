#include "qt/overlays/transform_overlay.h"

#include "qt/overlays/snap_handler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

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
        // Shift snaps the turn to the nearest multiple of the locking angle.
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
