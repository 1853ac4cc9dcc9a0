/*
 * Tests the navigator panel against a painter that has a canvas and a viewport. Changes go both
 * ways: a control changes the viewport, and the viewport's new state is mirrored into the other
 * controls without being sent back. Both steps are deferred, so the tests call Settle after a
 * change before they read the result.
 */
#include "qt/canvas/panel_navigator.h"

#include "canvas_only_painter.h"
#include "qt/canvas/navigator_widget.h"
#include "qt/widgets/spinbox.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <QSlider>
#include <cmath>

namespace {

struct PanelFixture {
    PanelFixture() : painter(2000, 1500)
    {
        // The width limits the fit: 1000 / 2000 is 0.5 against 800 / 1500, about 0.53, and a
        // margin brings it to 0.48. This settles before the panel gets the painter, so the panel
        // starts from the fitted scale.
        painter.viewport->Resize(1000, 800, 0, 0);
        painter.viewport->FitToWindow();
        painter.Settle();
        panel.resize(316, 255);
        panel.SetPainter(&painter);
        panel.PainterInitializationFinished();
        Settle();
    }
    // The view work, then the panel's posted callbacks.
    void Settle()
    {
        painter.Settle();
        QCoreApplication::processEvents();
    }
    CanvasOnlyPainter painter;
    PanelNavigator panel;
};

} // namespace

TEST(PanelNavigator, ZoomCurveCoversTheViewportsRange)
{
    ZoomSliderMapping m;
    EXPECT_EQ(m.SliderFromScale(3.0f), 3.0f); // the identity before set-up
    m.SetUp();
    EXPECT_NEAR(m.ScaleFromSlider(0), 0.01f, 1e-4);
    EXPECT_NEAR(m.ScaleFromSlider(400), 20.0f, 1e-2);
    // Half the travel gives 0.48, not the 10 of a straight line, so small scales get most of the
    // slider. Around 1, doubling the scale takes 37 steps: 202, 239, 276.
    EXPECT_NEAR(m.ScaleFromSlider(200), 0.4807f, 1e-3);
    EXPECT_EQ(std::lround(m.SliderFromScale(1.0f)), 239);
    EXPECT_EQ(std::lround(m.SliderFromScale(0.5f)), 202);
    EXPECT_EQ(std::lround(m.SliderFromScale(2.0f)), 276);
}

TEST(PanelNavigator, ControlsDriveTheViewAndMirrorItWithoutFiringAgain)
{
    PanelFixture f;
    EXPECT_EQ(f.panel.sliderZoom->maximum(), 400);
    EXPECT_EQ(f.panel.spinboxZoom->value(), 48); // the fitted scale 0.48

    f.panel.spinboxZoom->setValue(150);
    f.Settle();
    EXPECT_FLOAT_EQ(f.painter.viewport->GetScale(), 1.5f);
    // Whole slider steps cannot hold 1.5 exactly; a move sent back from 260 would shift the scale
    // slightly.
    EXPECT_EQ(f.panel.sliderZoom->value(), 260);
    // The slider's move was not sent back as a scale of its own.
    EXPECT_FLOAT_EQ(f.painter.viewport->GetScale(), 1.5f);

    // One step is 0.25, so 1.5 becomes 1.75.
    f.panel.buttonZoomIn->click();
    f.Settle();
    EXPECT_FLOAT_EQ(f.painter.viewport->GetScale(), 1.75f);
    EXPECT_EQ(f.panel.spinboxZoom->value(), 175);

    // The controls show 190 - 360 = -170, while the viewport keeps 190.
    f.painter.viewport->SetRotation(190);
    f.Settle();
    EXPECT_EQ(f.panel.sliderRotationAngle->value(), -170);
    EXPECT_EQ(f.panel.spinboxRotationAngle->value(), -170);
    EXPECT_NEAR(f.painter.viewport->GetAngle(), 190.0f, 1e-4);

    f.panel.buttonFlip->click();
    f.Settle();
    EXPECT_EQ(f.painter.viewport->GetTransform().GetFlipX(), -1.0);
    EXPECT_TRUE(f.panel.buttonFlip->isChecked());
    f.painter.viewport->Flip();
    f.Settle();
    EXPECT_FALSE(f.panel.buttonFlip->isChecked());

    // Two steps down: 1.75 - 2 * 0.25 = 1.25. The 0.7 below is less than a whole step and changes
    // nothing.
    f.panel.ScaleViewport(-2.0f);
    f.Settle();
    EXPECT_FLOAT_EQ(f.painter.viewport->GetScale(), 1.25f);
    f.panel.ScaleViewport(0.7f);
    f.Settle();
    EXPECT_FLOAT_EQ(f.painter.viewport->GetScale(), 1.25f);
}

TEST(PanelNavigator, ThumbnailDragPansTheViewAndTheLayoutFollowsTheWidth)
{
    PanelFixture f;
    const AffineTransform before = f.painter.viewport->GetTransform();
    // Dragging the thumbnail 100 canvas pixels right moves the view 48 view pixels left.
    f.panel.MoveViewport(1100, 700, 1000, 700);
    f.Settle();
    EXPECT_TRUE(f.painter.viewport->IsMoving());
    EXPECT_NEAR(f.painter.viewport->GetTransform().GetTranslationX() - before.GetTranslationX(), -48.0, 1.0);
    // Emitted by hand in place of a mouse release; until then the viewport counts as moving.
    emit f.panel.GetNavigatorWidget()->MovingFinished();
    f.Settle();
    EXPECT_FALSE(f.painter.viewport->IsMoving());

    // Shown first, since a hidden widget gets its resize event only when it is shown.
    f.panel.show();
    f.panel.resize(150, 255);
    EXPECT_EQ(f.panel.GetLayoutMode(), 1);
    EXPECT_TRUE(f.panel.spinboxZoom->IsValueBarEnabled());
    f.panel.resize(184, 255);
    EXPECT_EQ(f.panel.GetLayoutMode(), 2);
    EXPECT_FALSE(f.panel.spinboxZoom->IsValueBarEnabled());
}
