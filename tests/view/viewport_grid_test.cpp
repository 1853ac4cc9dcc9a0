#include "viewport_fixture.h"

#include "core/settings.h"
#include "view/view_dpi.h"

#include <cmath>

namespace {

// A 1000 x 1000 canvas at scale 0.5 with its origin at (100, 50) in an 800 x 700 view.
void place(ViewportFixture& f, float scale)
{
    f.Show(800, 700);
    f.viewport->SetScale(scale);
    f.Settle();
    const AffineTransform t = f.viewport->GetTransform();
    f.viewport->Move(int(std::lround(100 - t.GetTranslationX())), int(std::lround(50 - t.GetTranslationY())));
    f.Settle();
    QMutexLocker lock(&f.viewport->GetMutex().mutex);
    f.viewport->GetGrid()->Update();
}

} // namespace

TEST(ViewportGrid, LayoutFollowsTheCanvasAndFallsBackToFewerDivisions)
{
    ViewportFixture f(1000, 1000);
    place(f, 0.5f);
    Viewport::Grid* g = f.viewport->GetGrid();
    EXPECT_FLOAT_EQ(g->mStepX, 125.0f);
    EXPECT_FLOAT_EQ(g->mStepY, 125.0f);
    EXPECT_FLOAT_EQ(g->mFirstX, -25.0f);
    EXPECT_FLOAT_EQ(g->mLastX, 850.0f);
    EXPECT_FLOAT_EQ(g->mFirstY, 50.0f);
    EXPECT_FLOAT_EQ(g->mLastY, 675.0f);

    // 20 x 20 pixels on the screen: a quarter would be 5, below the minimum of 10.
    ViewportFixture s(1000, 1000);
    place(s, 0.02f);
    EXPECT_FLOAT_EQ(s.viewport->GetGrid()->mStepX, 10.0f);

    // A mirrored view keeps the last layout.
    f.viewport->Flip();
    f.Settle();
    QMutexLocker lock(&f.viewport->GetMutex().mutex);
    g->Update();
    EXPECT_FLOAT_EQ(g->mStepX, 125.0f);
    EXPECT_FLOAT_EQ(g->mFirstX, -25.0f);
}

TEST(ViewportGrid, SnappingPicksTheNearestGuidelineWithinTheDistance)
{
    ViewportFixture f(1000, 1000);
    place(f, 0.5f);
    Viewport::Grid* g = f.viewport->GetGrid();
    EXPECT_FLOAT_EQ(g->SnapToGridX(-100.0f), -25.0f);
    EXPECT_FLOAT_EQ(g->SnapToGridX(2000.0f), 850.0f);
    // Exactly half a step: the farther guideline.
    EXPECT_FLOAT_EQ(g->SnapToGridX(-25.0f + 62.5f), 100.0f);

    // Guidelines ..., 100, 225, 350, ...: the list (200, 223) snaps its second entry by 2.
    int index = -1;
    float value = 0, offset = 0;
    EXPECT_FALSE(g->SnapCoordsToGridX({160.0f, 290.0f}, &index, &value, &offset));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(g->SnapCoordsToGridX({95.0f, 223.0f}, &index, &value, &offset));
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(value, 225.0f);
    EXPECT_FLOAT_EQ(offset, 2.0f);

    // In canvas pixels the distance is 10 / 0.5 = 20: canvas x 250 is the guideline at view 225.
    index = -1;
    EXPECT_TRUE(g->SnapCanvasCoordsToGridX({236.0f}, &index, &value, &offset));
    EXPECT_FLOAT_EQ(value, 250.0f);
    index = -1;
    EXPECT_FALSE(g->SnapCanvasCoordsToGridX({225.0f}, &index, &value, &offset));
}

TEST(ViewportGrid, SettingsCountsAreClampedAndDpiScalesTheDistance)
{
    {
        Settings settings;
        settings.setValue("guidelines/horizontal", -1);
        settings.setValue("guidelines/vertical", 1000);
    }
    ViewportFixture f(1000, 1000);
    EXPECT_EQ(f.viewport->GetGrid()->mHorizontalCount, 0);
    EXPECT_EQ(f.viewport->GetGrid()->mVerticalCount, 99);
    {
        Settings settings;
        settings.remove("guidelines");
    }

    ViewDpi::SetEffectiveDpi(192);
    ViewportFixture d(1000, 1000);
    place(d, 0.5f);
    int index = -1;
    float value = 0, offset = 0;
    // 15 view pixels off: outside 10, inside 20.
    EXPECT_TRUE(d.viewport->GetGrid()->SnapCoordsToGridX({240.0f}, &index, &value, &offset));
    EXPECT_EQ(ViewDpi::Scale(1), 2);
    ViewDpi::SetEffectiveDpi(96);
}
