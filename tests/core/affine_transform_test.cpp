#include "core/affine_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace {

QPointF map(const AffineTransform& t, QPointF p)
{
    double x, y;
    t.MapPoint(p.x(), p.y(), &x, &y);
    return {x, y};
}

std::string write(const AffineTransform& t)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    t.Write(os);
    return os.str();
}

void expect_near(QPointF a, QPointF b, double tol = 1e-4)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}

} // namespace

TEST(AffineTransformTest, MatrixWithSkipFlags)
{
    const AffineTransform t(90, 2, 3, -1, 1, 10, 20);
    struct Case {
        int flags;
        QPointF expected;
    } cases[] = {{0, {7, 18}}, {1, {-3, -2}}, {5, {-1, -1}}, {1 | 2, {-2, 3}}, {1 | 2 | 4 | 8, {1, 1}}};
    for (const Case& c : cases) {
        expect_near(t.ToQTransform(c.flags).map(QPointF(1, 1)), c.expected, 1e-9);
        expect_near(t.ToQTransformInverted(c.flags).map(c.expected), QPointF(1, 1), 1e-9);
    }
    // MapPoint agrees with the matrix; UnmapPoint undoes it.
    // Hand-written cosines use the float value of pi/180, so 90 degrees is not exact there.
    expect_near(map(t, {1, 1}), {7, 18}, 1e-6);
    double x, y;
    t.UnmapPoint(7, 18, &x, &y);
    expect_near({x, y}, {1, 1});
    // A zero scale has no inverse matrix: the identity.
    EXPECT_TRUE(AffineTransform(0, 0, 1, 1, 1, 5, 5).ToQTransformInverted().isIdentity());
}

TEST(AffineTransformTest, TextRoundTrip)
{
    EXPECT_EQ(write(AffineTransform()), "0 0 1 1 1 1 0 0");
    EXPECT_EQ(write(AffineTransform(30, 0.5, 0.5, -1, 1, 100.25, -20)), "0 30 0.5 0.5 -1 1 100.25 -20");

    const AffineTransform samples[] = {AffineTransform(), AffineTransform(30, 0.5, 0.5, -1, 1, 100.25, -20),
                                       AffineTransform(-12.5, 3, 0.25, 1, -1, -7, 1e6)};
    for (const AffineTransform& t : samples) {
        std::istringstream is(write(t));
        AffineTransform back(1, 2, 3, 4, 5, 6, 7);
        EXPECT_TRUE(back.Read(is));
        EXPECT_EQ(back, t) << write(t);
    }
}

TEST(AffineTransformTest, ShortOrBadTextLeavesTheRest)
{
    std::istringstream shortText("0 45 2 3");
    AffineTransform t;
    EXPECT_FALSE(t.Read(shortText));
    EXPECT_EQ(t, AffineTransform(45, 2, 3, 1, 1, 0, 0));

    std::istringstream badText("0 10 2 x 1 1 5 5");
    AffineTransform u(1, 1, 7, 1, 1, 0, 0);
    EXPECT_FALSE(u.Read(badText));
    EXPECT_EQ(u, AffineTransform(10, 2, 7, 1, 1, 0, 0));

    std::istringstream empty("");
    AffineTransform v;
    EXPECT_FALSE(v.Read(empty));
    EXPECT_EQ(v, AffineTransform());
}

TEST(AffineTransformTest, CompositionIsThisFollowedByOther)
{
    const AffineTransform a(30, 2, 0.5, -1, 1, 10, -4);
    const AffineTransform b(-75, 1.5, 1.5, 1, -1, 3, 8); // uniform absolute scale; flip y differs
    const AffineTransform c(20, 3, 3, 1, 1, -2, 5);      // uniform scale

    const AffineTransform ac = a.Combined(c);
    for (QPointF p : {QPointF(0, 0), QPointF(3, -7), QPointF(100, 42)})
        expect_near(map(ac, p), map(c, map(a, p)), 1e-3);
    EXPECT_EQ(ac.GetRotation(), 50);
    EXPECT_EQ(ac.GetScaleX(), 6);
    EXPECT_EQ(ac.GetFlipX(), -1);

    // With the identity on either side nothing changes.
    EXPECT_EQ(a.Combined(AffineTransform()), a);
    EXPECT_EQ(AffineTransform().Combined(a), a);

    AffineTransform inPlace = a;
    inPlace.Combine(b);
    EXPECT_EQ(inPlace, a.Combined(b));
    EXPECT_EQ(a, AffineTransform(30, 2, 0.5, -1, 1, 10, -4));

    // Inverse of a uniform scale undoes the mapping.
    const AffineTransform inv = c.Inverted();
    for (QPointF p : {QPointF(0, 0), QPointF(3, -7)})
        expect_near(map(inv, map(c, p)), p, 1e-3);
}

TEST(AffineTransformTest, OperationsAroundAPointKeepIt)
{
    const AffineTransform start(25, 1.5, 0.75, -1, 1, 40, -10);
    const QPointF p(12, 34);
    const QPointF before = map(start, p);

    AffineTransform t = start;
    t.SetRotationAround(-60, p.x(), p.y());
    EXPECT_EQ(t.GetRotation(), -60);
    expect_near(map(t, p), before);

    t = start;
    t.ResetRotationAround(p.x(), p.y());
    EXPECT_EQ(t.GetRotation(), 0);
    expect_near(map(t, p), before);

    t = start;
    t.FlipAround(p.x(), p.y(), 3);
    EXPECT_EQ(t.GetFlipX(), 1);
    EXPECT_EQ(t.GetFlipY(), -1);
    expect_near(map(t, p), before);

    t = start;
    t.SetScaleAround(-4, 2, p.x(), p.y());
    EXPECT_EQ(t.GetScaleX(), 4);
    EXPECT_EQ(t.GetScaleY(), 2);
    expect_near(map(t, p), before);

    t = start;
    t.ResetScaleAround(p.x(), p.y());
    EXPECT_EQ(t.GetScaleX(), 1);
    expect_near(map(t, p), before);

    t = start;
    t.SetScale(-3);
    EXPECT_EQ(t.GetScaleX(), 3);
    EXPECT_EQ(t.GetScaleY(), 3);
    EXPECT_EQ(t.GetTranslationX(), 40);
}

TEST(AffineTransformTest, FitAndCenter)
{
    AffineTransform t;
    t.FitToRect(1000, 500, 200, 200, 10, 10);
    EXPECT_EQ(t, AffineTransform(0, 2.25, 2.25, 1, 1, 275, 25));
    AffineTransform flipped(10, 1, 1, -1, 1, 0, 0);
    flipped.FitToRect(1000, 500, 200, 200, 10, 10);
    EXPECT_EQ(flipped, AffineTransform(0, 2.25, 2.25, -1, 1, 725, 25));

    AffineTransform c;
    c.CenterContent(800, 600, 400, 200);
    EXPECT_EQ(c.GetTranslationX(), 200);
    EXPECT_EQ(c.GetTranslationY(), 200);
}

TEST(AffineTransformTest, TwoPointDragSnapsRotation)
{
    const QLineF from(0, 0, 10, 0);
    struct Case {
        double angle;
        double rotation;
    } cases[] = {{88, -90}, {85, -85}, {45, -45}, {2, 0}};
    for (const Case& c : cases) {
        QLineF to = from;
        to.setAngle(c.angle);
        AffineTransform t;
        t.ApplyTwoPointDrag(from, to, 1, 1, 0, 3, 0.01, 20);
        EXPECT_NEAR(t.GetRotation(), c.rotation, 1e-9) << c.angle;
    }
    // Scale is held in the limits.
    AffineTransform t;
    t.ApplyTwoPointDrag(from, QLineF(0, 0, 1000, 0), 1, 1, 0, 3, 20, 0.01);
    EXPECT_EQ(t.GetScaleX(), 20);
    // A null line changes nothing.
    AffineTransform u(5, 2, 2, 1, 1, 3, 3);
    u.ApplyTwoPointDrag(from, QLineF(4, 4, 4, 4), 1, 1, 0, 3, 0.01, 20);
    u.ApplyLineDrag(QLineF(1, 1, 1, 1), from);
    EXPECT_EQ(u, AffineTransform(5, 2, 2, 1, 1, 3, 3));
}

TEST(AffineTransformTest, LineDragCarriesLineOntoLine)
{
    const AffineTransform start(15, 1.25, 1.25, 1, 1, 5, -3);
    const QLineF from(10, 10, 30, 10);
    const QLineF to(50, 60, 50, 100);
    AffineTransform t = start;
    t.ApplyLineDrag(from, to);
    // Points that mapped onto from now map onto to.
    double x0, y0, x1, y1;
    start.UnmapPoint(from.x1(), from.y1(), &x0, &y0);
    start.UnmapPoint(from.x2(), from.y2(), &x1, &y1);
    expect_near(map(t, {x0, y0}), to.p1(), 1e-3);
    expect_near(map(t, {x1, y1}), to.p2(), 1e-3);
}

TEST(AffineTransformTest, ExactEquality)
{
    EXPECT_EQ(AffineTransform(0, 1, 1, 1, 1, 0.0, 0), AffineTransform(0, 1, 1, 1, 1, -0.0, 0));
    EXPECT_NE(AffineTransform(0, 1, 1, 1, 1, 1.0, 0), AffineTransform(0, 1, 1, 1, 1, 1.0 + 1e-12, 0));
}
