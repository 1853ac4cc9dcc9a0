// The Layers panel's Lock Layer button on the window as it first starts, then a stroke on the canvas and
// Delete, as a user tries them: nothing changes, the status line shows why in words that read on its
// ground and keeps them once the painter has taken the whole stroke, and the Tools dock's Undo arrow stays
// off, also while the refused stroke is held.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_look_support.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using main_window_test::CanvasWindow;
using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_caught_up;
using main_window_test::ProgramLook;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

const char* const kRefused = "The current layer is locked and cannot be changed.";

enum class Road { STROKE, DELETE_KEY };

std::string road_name(const ::testing::TestParamInfo<Road>& info)
{
    return info.param == Road::STROKE ? "AStroke" : "Delete";
}

class LockButton : public ::testing::TestWithParam<Road> {
public:
    void SetUp() override
    {
        w.Open();
        ASSERT_TRUE(w.ready);
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
        auto* brushes = w.window.findChild<PanelBrushes*>();
        ASSERT_NE(brushes, nullptr);
        undo = brushes->findChild<QPushButton*>(QStringLiteral("buttonUndo"));
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->isVisible());
        PanelLayers* layers = w.window.GetLayersPanel();
        ASSERT_NE(layers, nullptr);
        lock = layers->findChild<QPushButton*>(QStringLiteral("buttonLock"));
        ASSERT_NE(lock, nullptr);
        ASSERT_TRUE(lock->isVisible());
    }
    bool Locked()
    {
        bool locked = false;
        in_painter(w.window, [&](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetCurrentLayer())
                locked = l->IsLocked();
        });
        return locked;
    }
    int Steps()
    {
        int n = 0;
        in_painter(w.window, [&n](Painter* p) { n = p->GetActions()->GetCount(); });
        return n;
    }

    ProgramLook look;
    CanvasWindow w;
    QPushButton* undo = nullptr;
    QPushButton* lock = nullptr;
};

// A fresh artwork: no step to undo before the lock, so any light on the Undo arrow is the refused road's.
TEST_P(LockButton, TheRefusalShowsInTheStatusLineAndUndoStaysOff)
{
    KeyRouter router{w.window};
    ASSERT_FALSE(undo->isEnabled());
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the Lock button to lock the layer", [&] { return Locked(); }));
    ASSERT_TRUE(painter_caught_up(w.painter));
    QStatusBar* status = w.window.statusBar();
    status->clearMessage();
    const int steps = Steps();

    bool undoLitWhileHeld = false;
    if (GetParam() == Road::STROKE) {
        const QPointF from(600, 600), to(1400, 700);
        QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(from.x(), from.y()));
        w.MoveHeld(from, to);
        // The held stroke's press has reached the painter and the arrow has heard of every step change.
        ASSERT_TRUE(painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 2));
        QApplication::processEvents();
        undoLitWhileHeld = undo->isEnabled();
        QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.At(to.x(), to.y()));
    } else {
        w.window.FocusCanvas();
        QTest::keyClick(w.canvas, Qt::Key_Delete);
    }
    EXPECT_TRUE(wait_until(
        "the status line's reason", [&] { return status->currentMessage() == kRefused; }, 60000,
        [&] { return "'" + status->currentMessage().toStdString() + "'"; }));
    // Everything the road set off has run: the release, the painter's passes, the step state it tells.
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_passes(w.painter, 4));
    QApplication::processEvents();
    QTest::qWait(100);
    const std::string name = GetParam() == Road::STROKE ? "stroke" : "delete";
    w.Shot("lock_button_refused_" + QString::fromStdString(name));

    EXPECT_EQ(status->currentMessage().toStdString(), kRefused) << "the reason went from the status line";
    EXPECT_TRUE(status->isVisible());
    EXPECT_GT(status->height(), status->fontMetrics().height()) << "the status line is too low to show text";
    const QRect place(status->mapTo(&w.window, QPoint(0, 0)), status->size());
    EXPECT_TRUE(w.window.rect().contains(place)) << "the status line lies outside the window";
    const QImage bar = w.window.grab(place).toImage();
    const QRect words(0, 0, std::min(bar.width(), 400), bar.height());
    EXPECT_GE(main_window_test::rendered_text_ratio(bar, words), 4.5)
        << "the reason stands at " << main_window_test::rendered_text_ratio(bar, words)
        << " to 1 on its ground";
    EXPECT_FALSE(undoLitWhileHeld) << "Undo lit while the refused stroke was held";
    EXPECT_FALSE(undo->isEnabled()) << "Undo lit after the refused " << name;
    EXPECT_EQ(Steps(), steps) << "a step was recorded";
    EXPECT_TRUE(Locked());
}

INSTANTIATE_TEST_SUITE_P(OnTheFirstArtwork, LockButton, ::testing::Values(Road::STROKE, Road::DELETE_KEY),
                         road_name);

} // namespace
