// The particle strings of the Vorle brush and the string states they keep: defaults, masses, the spring,
// attraction and follow rules of one step, the history and the transforms of a state.

#include "model/vector/strings.h"

#include "support/test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using Ids = StringsParameterIds;

// A string lying on the x axis at x = 0, spacing, 2 spacing, ... with no velocity and unit masses.
StringVec straight_string(float spacing)
{
    StringVec s;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        s.mX[i] = spacing * float(i);
        s.mMass[i] = 1.0f;
    }
    return s;
}

// The newest state after one update of a string lying straight along x with the given spacing, the
// pointer far below so that it pulls every particle alike.
StringVec step_straight_string(float normLen, float spacing, int pointerX)
{
    Mouse mouse;
    mouse.pos = Coord2d<float>(float(pointerX), 5000.0f);
    Strings strings(&mouse);
    strings.GetParameters().GetFloat(Ids::NORM_LEN)->SetValue(normLen);
    strings.ApplyParameters();
    strings.SetString(1, straight_string(spacing));
    strings.SetString(2, straight_string(spacing));
    strings.Update(pointerX, 5000, 0, 0);
    return strings.GetString(2);
}

int non_zero_points(const StringPoints& points)
{
    int n = 0;
    for (const auto& p : points)
        n += p.x != 0.0f || p.y != 0.0f;
    return n;
}

} // namespace

TEST(Strings, ResetPutsEveryParticleOnThePointerWithTheDefaultMasses)
{
    Mouse mouse;
    mouse.pos = Coord2d<float>(10.7f, -3.6f);
    Strings strings(&mouse);
    strings.Reset();
    for (int which = 1; which <= 4; ++which) {
        const StringVec& s = strings.GetString(which);
        EXPECT_EQ(s.mCount, 100);
        for (int i = 0; i < StringVec::kCapacity; ++i) {
            ASSERT_EQ(s.mX[i], 10.0f);
            ASSERT_EQ(s.mY[i], -3.0f);
        }
    }
    const StringVec& newest = strings.GetString(2);
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        ASSERT_EQ(newest.mMass[i], 51.0f + float(i)) << i;
        ASSERT_EQ(newest.mVx[i], 0.0f);
    }
}

TEST(Strings, MassesComeFromTheSeededGeneratorAndRepeat)
{
    Mouse mouse;
    Strings a(&mouse), b(&mouse);
    for (Strings* s : {&a, &b}) {
        s->GetParameters().GetFloat(Ids::RANDD)->SetValue(100.0f);
        s->ApplyParameters();
    }
    // Seed 123 draws 440, 19053, 23075 first.
    const float expected[3] = {440.0f, 19053.0f, 23075.0f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(a.GetString(2).mMass[i], 50.0f + float(i + 1) + 100.0f * expected[i] / 32768.0f);
    EXPECT_TRUE(a.GetString(2) == b.GetString(2));
    a.SetSeed(7);
    a.InitMasses();
    EXPECT_FALSE(a.GetString(2) == b.GetString(2));
}

TEST(Strings, PartNumSetsAllCountsAndWhatIsHandedOut)
{
    struct Case {
        int mode, partNum, handedOut;
    } cases[] = {{0, 37, 37}, {2, 37, 38}, {1, 37, 37}, {0, 300, 300}, {2, 300, 301}, {0, 1, 1}};
    for (const Case& c : cases) {
        Mouse mouse;
        mouse.pos = Coord2d<float>(5.0f, 6.0f);
        Strings strings(&mouse);
        strings.GetParameters().GetInt(Ids::PART_NUM)->SetValue(c.partNum);
        strings.GetParameters().GetEnum(Ids::MOUSE_FOLLOW_MODE)->SetValue(c.mode);
        strings.Reset();
        strings.ApplyParameters();
        for (int which = 1; which <= 4; ++which)
            EXPECT_EQ(strings.GetString(which).mCount, c.partNum);
        EXPECT_EQ(non_zero_points(strings.GetPoints(2)), c.handedOut) << c.mode << " " << c.partNum;
        EXPECT_EQ(non_zero_points(strings.GetPoints(0)), 0);
        EXPECT_EQ(non_zero_points(strings.GetPoints(5)), 0);
    }
}

TEST(Strings, StringNumbersFollowTheHistoryInTimeOrder)
{
    Mouse mouse;
    mouse.pos = Coord2d<float>(0.0f, 0.0f);
    Strings strings(&mouse);
    strings.Reset();
    // Reset computes the masses of the newest state only.
    const StringVec initial = strings.GetString(3);
    std::vector<StringVec> states;
    for (int step = 1; step <= 3; ++step) {
        mouse.pos = Coord2d<float>(40.0f * float(step), 10.0f);
        strings.Update(40 * step, 10, 0, 0);
        states.push_back(strings.GetString(2));
        if (step < 3)
            strings.ShiftHistory();
    }
    // Oldest to newest: 3, 4, 1, 2.
    EXPECT_TRUE(strings.GetString(3) == initial);
    EXPECT_TRUE(strings.GetString(4) == states[0]);
    EXPECT_TRUE(strings.GetString(1) == states[1]);
    EXPECT_TRUE(strings.GetString(2) == states[2]);
    EXPECT_FALSE(states[1] == states[2]);
    EXPECT_EQ(strings.GetMouseState(2).pos.x, 120.0f);
    EXPECT_EQ(strings.GetMouseState(1).pos.x, 80.0f);
}

TEST(Strings, OneStepPullsTowardsThePointerDampedAndFollowsByMode)
{
    // All particles on one spot: the springs add nothing; the pointer 100 px to the right pulls each
    // particle by 100 m / (100 + DIST_Z) VEL_INF, damped by SLOW_1, and the step moves twice that.
    struct Case {
        int mode;
    } cases[] = {{0}, {1}, {2}};
    for (const Case& c : cases) {
        Mouse mouse;
        Strings strings(&mouse);
        strings.GetParameters().GetEnum(Ids::MOUSE_FOLLOW_MODE)->SetValue(c.mode);
        strings.Reset();
        strings.Update(100, 0, 0, 0);
        const StringVec& s = strings.GetString(2);
        auto pulled = [](int i) { return 2.0f * 0.9f * (100.0f * (51.0f + float(i)) / 190.0f * 0.2f); };
        double mean = 0.0;
        for (int i = 0; i < StringVec::kCapacity; ++i)
            mean += s.mX[i];
        mean /= StringVec::kCapacity;
        switch (c.mode) {
        case 0:
            EXPECT_NEAR(s.mX[0], pulled(0), 1e-3);
            EXPECT_NEAR(s.mX[300], pulled(300), 1e-3);
            EXPECT_EQ(s.mY[10], 0.0f);
            break;
        case 1:
            // The mean of all 301 positions lands on the pointer.
            EXPECT_NEAR(mean, 100.0, 1e-2);
            EXPECT_NEAR(s.mX[300] - s.mX[0], pulled(300) - pulled(0), 1e-3);
            break;
        case 2:
            // The head sits on the pointer, the rest where the step put it; the velocities are smoothed
            // from the tail towards the head.
            EXPECT_EQ(s.mX[0], 100.0f);
            EXPECT_NEAR(s.mX[1], pulled(1), 1e-3);
            EXPECT_GT(s.mVx[0], 0.9f * 100.0f * 51.0f / 190.0f * 0.2f);
            break;
        }
    }
}

TEST(Strings, SpringsRestAtTheirLengthAndTheEndsPullHarder)
{
    // A straight string of spacing 1: with NORM_LEN 1 every spring is at rest; with NORM_LEN 0 each
    // neighbour pulls by its whole distance, which cancels inside the string but not at the ends, where
    // missing neighbours count the end particle again.
    const StringVec rest = step_straight_string(1.0f, 1.0f, 150),
                    pulled = step_straight_string(0.0f, 1.0f, 150);
    struct Case {
        int index;
        float springSum; // sum of the neighbour distances along x under NORM_LEN 0
    } cases[] = {{0, 15.0f}, {1, 10.0f}, {150, 0.0f}, {299, -10.0f}, {300, -15.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(pulled.mVx[c.index] - rest.mVx[c.index], c.springSum * 0.01f * 0.9f, 1e-4) << c.index;
}

TEST(Strings, RestLengthsAreWholeMultiplesOfTheUnit)
{
    // With NORM_LEN 0.5 the rests for distances 1..5 are 0, 0.5, 0.5, 1, 1: a straight string spaced
    // 0.5 feels the springs of distances 1, 3 and 5 at particle 0 (stretched by 0.5 each).
    auto run = [](float normLen) { return step_straight_string(normLen, 0.5f, 75).mVx[0]; };
    // Against NORM_LEN 0 (rest 0 everywhere), 0.5 takes off f = rest / D of each spring's pull.
    const float rests[5] = {0.0f, 0.5f, 0.5f, 1.0f, 1.0f};
    float relief = 0.0f;
    for (int k = 0; k < 5; ++k)
        relief += rests[k];
    EXPECT_NEAR(run(0.0f) - run(0.5f), relief * 0.01f * 0.9f, 1e-4);
}

TEST(Strings, DumpsListTheParticlesInUse)
{
    Mouse mouse;
    Strings strings(&mouse);
    strings.GetParameters().GetInt(Ids::PART_NUM)->SetValue(3);
    strings.Reset();
    strings.ApplyParameters();
    std::ostringstream out;
    out << strings;
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("mPartNum=3, mMass1=50", 0), 0u) << text;
    EXPECT_NE(text.find(", mSeed=123, mStringsScaleRatio=1\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 12);
    std::ostringstream first;
    strings.PrintFirstParticles(first);
    const std::string lines = first.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 10);
}

TEST(StringVec, BoxesLookAtTheParticlesInUse)
{
    StringVec s;
    EXPECT_EQ(s.GetBoundingBox().x0, 0.0f);
    EXPECT_EQ(s.GetBoundingBox().x1, 0.0f);
    s.mCount = 2;
    s.mX[0] = 10.0f;
    s.mX[1] = -10.0f;
    s.mX[2] = 500.0f;
    const BoundingBox<float> turned = s.GetRotatedBoundingBox(float(M_PI / 2), Coord2d<int>(0, 0), false);
    EXPECT_NEAR(turned.x0, 0.0f, 1e-5);
    EXPECT_NEAR(turned.y0, -10.0f, 1e-5);
    EXPECT_NEAR(turned.y1, 10.0f, 1e-5);
    const BoundingBox<float> centred = s.GetRotatedBoundingBox(0.0f, Coord2d<int>(5, 0), true);
    EXPECT_NEAR(centred.x0 + centred.x1, 0.0f, 1e-5);
    EXPECT_NEAR(centred.x1 - centred.x0, 20.0f, 1e-5);

    StringVec none, other;
    none.mCount = other.mCount = 0;
    other.mX[0] = 3.0f;
    EXPECT_TRUE(none == other);
    EXPECT_TRUE(none.GetBoundingBox().IsEmpty());
    EXPECT_TRUE(none.GetRotatedBoundingBox(1.0f, Coord2d<int>(0, 0), true).IsEmpty());
}

TEST(StringVec, TransformsMoveAllEntriesAndKeepMasses)
{
    struct Case {
        const char* name;
        std::function<void(StringVec&)> apply;
        float x, y, vx, vy; // particle 200 (beyond the count) after the transform, from (12, 4) v (2, 0)
    } cases[] = {
        {"translate", [](StringVec& s) { s.Translate(3, -1); }, 15, 3, 2, 0},
        {"rotate scale identity", [](StringVec& s) { s.ScaleRotate(1, 0, 2, 2); }, 12, 4, 2, 0},
        {"rotate scale halves", [](StringVec& s) { s.ScaleRotate(2, 0, 2, 2); }, 7, 3, 1, 0},
        {"quarter turn", [](StringVec& s) { s.ScaleRotate(1, float(M_PI / 2), 0, 0); }, -4, 12, 0, 2},
        {"scale ratio zero", [](StringVec& s) { s.ScaleRotate(0, 1, 0, 0); }, 12, 4, 2, 0},
        {"axis x", [](StringVec& s) { s.ScaleAxis(2, 0, 0, 2, 2); }, 7, 4, 1, 0},
        {"axis x turned frame", [](StringVec& s) { s.ScaleAxis(2, 0, float(M_PI / 2), 2, 2); }, 12, 3, 2, 0},
        {"both axes", [](StringVec& s) { s.ScaleAxis(2, -1, 0, 2, 2); }, 7, 3, 1, 0},
        {"unknown axis", [](StringVec& s) { s.ScaleAxis(2, 5, 0, 2, 2); }, 12, 4, 2, 0},
    };
    for (const Case& c : cases) {
        StringVec s;
        s.mCount = 5;
        s.mX[200] = 12.0f;
        s.mY[200] = 4.0f;
        s.mVx[200] = 2.0f;
        s.mMass[200] = 9.0f;
        c.apply(s);
        EXPECT_NEAR(s.mX[200], c.x, 1e-4) << c.name;
        EXPECT_NEAR(s.mY[200], c.y, 1e-4) << c.name;
        EXPECT_NEAR(s.mVx[200], c.vx, 1e-4) << c.name;
        EXPECT_NEAR(s.mVy[200], c.vy, 1e-4) << c.name;
        EXPECT_EQ(s.mMass[200], 9.0f) << c.name;
    }
}

TEST(StringVec, MappedCopyAndPointListAndDump)
{
    StringVec s;
    s.mCount = 2;
    s.mX[0] = 1.0f;
    s.mY[0] = 2.0f;
    s.mVx[0] = 3.0f;
    s.mMass[0] = 4.0f;
    const StringVec moved(s, AffineTransformMapper::ScaleShift(1.0, 10.0, 20.0));
    EXPECT_EQ(moved.mX[0], 11.0f);
    EXPECT_EQ(moved.mY[0], 22.0f);
    EXPECT_EQ(moved.mX[5], 10.0f);
    EXPECT_EQ(moved.mVx[0], 3.0f);
    EXPECT_EQ(moved.mMass[0], 4.0f);
    const StringVec scaled(s, AffineTransformMapper::ScaleShift(2.0, 0.0, 0.0));
    EXPECT_EQ(scaled.mVx[0], 6.0f);

    AffineTransformMapper::Matrix m;
    m.dx = 5.0;
    const StringPoints points = s.GetTransformedPoints(m);
    EXPECT_EQ(points[0].x, 6.0f);
    EXPECT_EQ(points[1].x, 5.0f);
    EXPECT_EQ(points[2].x, 0.0f);

    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), "[0]\t1\t2\t3\t0\t4\n[1]\t0\t0\t0\t0\t0\n");
}

TEST(Strings, PartNumSetInAnotherThreadReachesTheCountsInTheSimulationsThread)
{
    // The simulation steps in the thread that made it; a count set elsewhere waits for that thread
    // rather than changing the states under a running step.
    Mouse mouse;
    Strings strings(&mouse);
    std::unique_ptr<QThread> other(
        QThread::create([&strings] { strings.GetParameters().GetInt(Ids::PART_NUM)->SetValue(12); }));
    other->start();
    ASSERT_TRUE(other->wait(20000));
    EXPECT_EQ(strings.GetString(2).mCount, 100);
    EXPECT_TRUE(test_support::wait_until([&] { return strings.GetString(2).mCount == 12; }, 60000));
    for (int which = 1; which <= 4; ++which)
        EXPECT_EQ(strings.GetString(which).mCount, 12);
}
