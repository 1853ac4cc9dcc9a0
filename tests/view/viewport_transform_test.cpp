/*
 * Checks how queued zoom, pan, rotation, flip, fit, gesture and resize operations change the
 * viewport's transform. Tests build a fixture with a canvas of a given size, give the view a size,
 * issue operations and then let them run through Settle or a direct Update before reading scale,
 * angle, translation or mapped points. Reading earlier would see the state before the operation.
 * Expected numbers follow from the canvas and view sizes, so changing a size means recomputing
 * them.
 */
#include "viewport_fixture.h"

#include <cmath>

namespace {

void set_scale(ViewportFixture& f, float s)
{
    f.viewport->SetScale(s);
    f.Settle();
}

} // namespace

TEST(ViewportTransform, ZoomStepsFollowTheTable)
{
    struct Case {
        float start;
        int op; // 1 ZoomIn, -1 ZoomOut, else AddScale(op / 10)
        float expected;
    } cases[] = {
        {1.0f, 1, 1.25f},   {1.0f, -1, 0.9f},  {0.11f, 1, 0.12f}, {0.11f, -1, 0.1f}, {20.0f, 1, 20.0f},
        {0.01f, -1, 0.01f}, {1.1f, 30, 1.75f}, {1.1f, -20, 0.9f}, {1.1f, 600, 1.1f},
    };
    for (const Case& c : cases) {
        ViewportFixture f(1000, 1000);
        f.Show(800, 600);
        set_scale(f, c.start);
        // Stops the test if the start was rounded to a table entry, since the step would then
        // begin from the wrong place.
        ASSERT_FLOAT_EQ(f.viewport->GetScale(), c.start);
        if (c.op == 1)
            f.viewport->ZoomIn();
        else if (c.op == -1)
            f.viewport->ZoomOut();
        else
            f.viewport->AddScale(c.op / 10);
        f.Settle();
        EXPECT_FLOAT_EQ(f.viewport->GetScale(), c.expected) << "start " << c.start << " op " << c.op;
    }
}

TEST(ViewportTransform, ZoomKeepsTheViewCentreAndClampsAfterAnUnclampedFit)
{
    ViewportFixture f(10, 10);
    f.viewport->Resize(1000, 800, 0, 0);
    f.viewport->FitToWindow();
    f.Settle();
    // The fit leaves a 4% margin: min(1000 / 10, 800 / 10) * 0.96 = 76.8. That lies above the zoom
    // limit of 20, which the fit does not apply, so the next ZoomIn lowers the scale.
    EXPECT_NEAR(f.viewport->GetScale(), 76.8f, 1e-3);
    f.viewport->ZoomIn();
    f.Settle();
    EXPECT_FLOAT_EQ(f.viewport->GetScale(), 20.0f);

    ViewportFixture g(1000, 1000);
    g.Show(800, 600);
    AffineTransformMapper m = g.viewport->GetMapper();
    double cx, cy;
    // Remembers the canvas point under the view centre (400, 300). After the zoom, a newly fetched
    // mapper must send that same point back to the centre.
    m.inverse.Map(400, 300, &cx, &cy);
    g.viewport->ZoomIn();
    g.Settle();
    m = g.viewport->GetMapper();
    double vx, vy;
    m.forward.Map(cx, cy, &vx, &vy);
    EXPECT_NEAR(vx, 400.0, 1e-3);
    EXPECT_NEAR(vy, 300.0, 1e-3);
}

TEST(ViewportTransform, RotationStepsSnapToTensAndFlipMirrorsAboutTheCentre)
{
    struct Case {
        float start;
        int steps;
        float expected;
    } cases[] = {{0, 1, 10}, {37, 1, 40}, {37, -1, 30}, {10.5f, 1, 20.5f}, {10.5f, -1, 0.5f}, {30, -1, 20}};
    for (const Case& c : cases) {
        ViewportFixture f(1000, 1000);
        f.Show(800, 600);
        f.viewport->SetRotation(c.start);
        f.Settle();
        if (c.steps > 0)
            f.viewport->RotateClockwise();
        else
            f.viewport->RotateCounterclockwise();
        f.Settle();
        EXPECT_NEAR(f.viewport->GetAngle(), c.expected, 1e-4) << c.start << " " << c.steps;
    }

    ViewportFixture f(1000, 1000);
    f.Show(800, 600);
    AffineTransformMapper m = f.viewport->GetMapper();
    double cx, cy;
    m.inverse.Map(400, 300, &cx, &cy);
    f.viewport->Flip();
    f.Settle();
    EXPECT_EQ(f.viewport->GetTransform().GetFlipX(), -1.0);
    m = f.viewport->GetMapper();
    EXPECT_TRUE(m.kind & AffineTransformMapper::KIND_FLIPPED);
    double vx, vy;
    m.forward.Map(cx, cy, &vx, &vy);
    EXPECT_NEAR(vx, 400.0, 1e-3);
    EXPECT_NEAR(vy, 300.0, 1e-3);
    // Mirrored left to right: a canvas point right of the centre goes to the left.
    m.forward.Map(cx + 10, cy, &vx, &vy);
    EXPECT_LT(vx, 400.0);

    f.viewport->SetRotation(30);
    f.Settle();
    f.viewport->Flip();
    f.Settle();
    // A mirror reverses the sense of rotation, so the angle changes sign.
    EXPECT_NEAR(f.viewport->GetAngle(), -30.0f, 1e-4);
}

TEST(ViewportTransform, FitToWindowCentresAndKeepsAMirror)
{
    ViewportFixture f(2000, 1000);
    f.Show(1000, 1000);
    f.viewport->SetRotation(15);
    f.viewport->FitToWindow();
    f.Settle();
    AffineTransform t = f.viewport->GetTransform();
    EXPECT_EQ(t.GetRotation(), 0.0);
    // The width limits the fit: 1000 / 2000 * 0.96 = 0.48. The canvas then covers 960 x 480 view
    // pixels, leaving (1000 - 960) / 2 = 20 at the sides and (1000 - 480) / 2 = 260 above and
    // below.
    EXPECT_NEAR(t.GetScaleX(), 0.48, 1e-9);
    EXPECT_NEAR(t.GetTranslationX(), 20.0, 1e-9);
    EXPECT_NEAR(t.GetTranslationY(), 260.0, 1e-9);

    f.viewport->Flip();
    f.viewport->FitToWindow();
    f.Settle();
    // Compares the covered rectangle rather than the translation, because under a mirror the
    // canvas origin lies at the right edge.
    const QRectF r = f.viewport->GetCanvasViewRect();
    EXPECT_EQ(f.viewport->GetTransform().GetFlipX(), -1.0);
    EXPECT_NEAR(r.left(), 20.0, 1e-6);
    EXPECT_NEAR(r.right(), 980.0, 1e-6);
}

TEST(ViewportTransform, PansAddUpAndManyOperationsRunInOrderInOneUpdate)
{
    ViewportFixture f(1000, 1000);
    f.Show(800, 600);
    const AffineTransform before = f.viewport->GetTransform();
    // The new position comes first and the old one second, so this pans by (110 - 100, 50 - 40) =
    // (10, 10).
    f.viewport->Move(110, 50, 100, 40);
    f.viewport->Move(10, 10);
    f.viewport->SetScale(2.0f);
    f.viewport->SetScale(3.0f);
    int changed = 0;
    f.viewport->AddChangedCallback(
        QThread::currentThread(), [&] { ++changed; }, false);
    f.viewport->Update();
    EXPECT_FLOAT_EQ(f.viewport->GetScale(), 3.0f);
    // One update applies all four; its listeners hear of it once.
    EXPECT_EQ(changed, 1);
    // Without the zooms the pans alone add (20, 20).
    ViewportFixture g(1000, 1000);
    g.Show(800, 600);
    g.viewport->Move(110, 50, 100, 40);
    g.viewport->Move(10, 10);
    g.Settle();
    // The start transform taken from the first fixture serves here too, as both have the same
    // canvas and view sizes.
    EXPECT_NEAR(g.viewport->GetTransform().GetTranslationX() - before.GetTranslationX(), 20.0, 1e-9);
    EXPECT_NEAR(g.viewport->GetTransform().GetTranslationY() - before.GetTranslationY(), 20.0, 1e-9);
}

TEST(ViewportTransform, TwoFingerGestureSnapsRotationClampsScaleAndCommits)
{
    // Plays one gesture on a new fixture and returns plain values, since the fixture ends with the
    // call. The fingers start 200 pixels apart around (400, 300) and stay opposite each other
    // about that point, so the gesture turns and stretches without panning.
    auto run = [](double degrees, double stretch, bool finished) {
        ViewportFixture f(1000, 1000);
        f.Show(800, 600);
        Viewport::GestureState g;
        g.start[0] = QPointF(300, 300);
        g.start[1] = QPointF(500, 300);
        QLineF b(QPointF(400, 300), QPointF(500, 300));
        b.setLength(100 * stretch);
        b.setAngle(-degrees); // QLineF angles run counter-clockwise on screen
        QLineF a = b;
        a.setAngle(b.angle() + 180);
        g.current[0] = a.p2();
        g.current[1] = b.p2();
        g.finished = finished;
        f.viewport->GestureTransform(g);
        f.Settle();
        return std::make_tuple(f.viewport->GetAngle(), f.viewport->GetScale(), f.viewport->IsGestureActive(),
                               f.viewport->GetTransform().GetRotation());
    };
    auto [angle88, s1, active1, committed1] = run(88, 1, false);
    // Distance in degrees to the nearest multiple of 90, whatever the sign: 86 gives min(86, 4) =
    // 4. Taking the smaller side also keeps 89.9999 close to zero.
    auto off_right_angle = [](double a) {
        const double r = std::fmod(std::fabs(a), 90.0);
        return std::min(r, 90.0 - r);
    };
    EXPECT_NEAR(off_right_angle(angle88), 0.0, 1e-3);
    EXPECT_TRUE(active1);
    // While the fingers are down, the turn shows in GetAngle but the stored transform keeps its
    // rotation of 0. Only the finished gesture below writes it there.
    EXPECT_EQ(committed1, 0.0);
    auto [angle86, s2, active2, committed2] = run(86, 1, true);
    EXPECT_NEAR(off_right_angle(angle86), 4.0, 1e-3);
    EXPECT_FALSE(active2);
    EXPECT_NEAR(committed2, angle86, 1e-3);
    auto [a3, big, active3, c3] = run(0, 1000, false);
    EXPECT_NEAR(big, 20.0f, 1e-3);
    (void)s1, (void)s2, (void)a3, (void)active3, (void)c3;
}

TEST(ViewportTransform, ResizeRefitsAFittedCanvasAndGrowsTheViewImage)
{
    ViewportFixture f(2000, 1500);
    EXPECT_EQ(f.viewport->GetRenderImageSize(), QSize(1024, 1024));
    f.viewport->Resize(1000, 800, 0, 0);
    f.viewport->FitToWindow();
    f.Settle();
    EXPECT_NEAR(f.viewport->GetScale(), 0.48f, 1e-6);
    f.viewport->Resize(1200, 800, 0, 0);
    f.Settle();
    // Height now limits the fit: 800 / 1500 * 0.96 = 0.512. The canvas covers 1024 x 768, hence
    // the offsets (1200 - 1024) / 2 = 88 and (800 - 768) / 2 = 16.
    EXPECT_NEAR(f.viewport->GetScale(), 0.512f, 1e-6);
    AffineTransform t = f.viewport->GetTransform();
    EXPECT_NEAR(t.GetTranslationX(), 88.0, 1e-6);
    EXPECT_NEAR(t.GetTranslationY(), 16.0, 1e-6);
    // Image sides grow in steps of 256, so 1200 needs 1280 while 800 still fits in 1024.
    EXPECT_EQ(f.viewport->GetRenderImageSize(), QSize(1280, 1024));

    // Rotated by a degree: only shifted by (dx, dy).
    f.viewport->SetRotation(1);
    f.Settle();
    const AffineTransform r = f.viewport->GetTransform();
    f.viewport->Resize(1000, 800, 5, -3);
    f.Settle();
    EXPECT_NEAR(f.viewport->GetTransform().GetTranslationX(), r.GetTranslationX() + 5, 1e-9);
    EXPECT_NEAR(f.viewport->GetTransform().GetTranslationY(), r.GetTranslationY() - 3, 1e-9);
    EXPECT_FLOAT_EQ(f.viewport->GetScale(), 0.512f);

    ViewportFixture g(100, 100);
    g.viewport->Resize(1920, 1080, 0, 0);
    EXPECT_EQ(g.viewport->GetRenderImageSize(), QSize(2048, 1280));
    g.viewport->Resize(1280, 1279, 0, 0);
    // The image does not shrink with the view: 1280 would fit in a narrower one, yet the width
    // stays 2048.
    EXPECT_EQ(g.viewport->GetRenderImageSize(), QSize(2048, 1280));

    // A permission that says no keeps the old scale.
    ViewportFixture h(2000, 1500);
    h.viewport->Resize(1000, 800, 0, 0);
    h.viewport->FitToWindow();
    h.Settle();
    h.viewport->SetRefitPermission([] { return false; });
    h.viewport->Resize(1200, 800, 0, 0);
    h.Settle();
    // With permission this resize would give 0.512, as above.
    EXPECT_NEAR(h.viewport->GetScale(), 0.48f, 1e-6);
}

TEST(ViewportTransform, BrokenInputNeverReachesTheTransform)
{
    ViewportFixture f(1000, 1000);
    f.Show(800, 600);
    const AffineTransform before = f.viewport->GetTransform();
    f.viewport->AddScale(std::nanf(""), Coord2d<float>(10, 10));
    // With a point given, the first argument is a factor, so a negative one is invalid, unlike the
    // negative step count of the one-argument form.
    f.viewport->AddScale(-2.0f, Coord2d<float>(10, 10));
    f.viewport->SetScale(std::nanf(""));
    f.viewport->SetRotation(std::nanf(""));
    f.viewport->AddRotation(INFINITY, Coord2d<float>(1, 1));
    f.Settle();
    // Compared exactly, so even a tiny change left by a rejected value fails.
    EXPECT_EQ(f.viewport->GetTransform(), before);
}
