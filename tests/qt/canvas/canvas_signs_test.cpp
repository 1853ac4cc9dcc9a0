/*
 * Drives one CanvasSigns over a shown widget through flashes, the water sign and a DPI change, in
 * one sequence where later checks build on the state left by earlier ones.
 */
#include "qt/canvas/canvas_signs.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

using test_support::wait_until;

TEST(CanvasSigns, AFlashShowsItsSignThenHidesAndTheWaterSignTakesTheCorner)
{
    QWidget canvas;
    canvas.resize(400, 300);
    // Qt reports a child of a hidden parent as not visible, so the isVisible checks need the
    // canvas shown.
    canvas.show();
    CanvasSigns signs(&canvas);
    QLabel* action = signs.GetActionLabel();
    EXPECT_FALSE(action->isVisible());
    EXPECT_EQ(signs.GetPixmap(CanvasSigns::Sign::UNDO).height(), 80);

    signs.FlashFluidAction(0); // nothing recorded: nothing shown
    EXPECT_FALSE(action->isVisible());
    signs.FlashFluidAction(2);
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(signs.GetShownAction(), CanvasSigns::Sign::DRY_CANVAS);
    // Equal cache keys mean both pixmaps share the same contents, without comparing pixels.
    EXPECT_EQ(action->pixmap(Qt::ReturnByValue).cacheKey(),
              signs.GetPixmap(CanvasSigns::Sign::DRY_CANVAS).cacheKey());
    signs.Flash(CanvasSigns::Sign::REDO); // a new trigger starts over
    EXPECT_EQ(signs.GetShownAction(), CanvasSigns::Sign::REDO);
    EXPECT_TRUE(wait_until([&] { return !action->isVisible(); }, 60000));

    signs.SetWaterShown(true);
    EXPECT_TRUE(signs.GetWaterLabel()->isVisible());
    // The action label gives up x = 0 and sits one label width to the right.
    EXPECT_EQ(action->x(), action->width());
    signs.SetWaterShown(false);
    // The label is back at once, while the water sign's hiding is waited for.
    EXPECT_EQ(action->x(), 0);
    EXPECT_TRUE(wait_until([&] { return !signs.GetWaterLabel()->isVisible(); }, 60000));

    signs.SetDpi(192);
    // Doubled from the 80 checked at the start.
    EXPECT_EQ(signs.GetPixmap(CanvasSigns::Sign::UNDO).height(), 160);
    EXPECT_EQ(action->width(), 164);
}
