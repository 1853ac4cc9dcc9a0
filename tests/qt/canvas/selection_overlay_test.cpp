#include "qt/canvas/selection_overlay.h"

#include "actions/action_selection.h"
#include "actions/actions.h"
#include "support/actions_memory_fakes.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QSignalSpy>

#include <atomic>
#include <thread>

namespace {

QPainterPath rect_path(const QRectF& r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

// A selection overlay over no canvas, for a 200 x 100 artwork.
struct Selection {
    Selection() { overlay.Reset(200, 100); }
    int MaskAt(int x, int y) const { return overlay.GetSelectionMask().pixelColor(x, y).red(); }
    SelectionOverlay overlay{nullptr};
};

// A step as the painter thread records it at a stroke's end; it holds nothing shared.
class StrokeStep : public Action {
public:
    StrokeStep() : Action(ActionType::ACTION_BRUSH_STROKE_BITMAP) {}
    void Undo() override {}
    void Redo() override {}
    TAVRINE_ACTION_FIXED_SLOTS(ActionType::ACTION_BRUSH_STROKE_BITMAP)
};

} // namespace

// The overlay records its selections in the GUI thread while the painter thread records over the memory
// budget, whose trim deletes the entries before the newest, the overlay's own among them. With the other
// thread quiet, a selection after one that an undo or redo closed folds into that step again.
TEST(SelectionOverlay, ItsSelectionStepsAreRecordedWhileAnotherThreadTrimsTheHistory)
{
    Actions actions;
    actions.SetMemoryStatus(test_support::always_over_budget());
    SelectionOverlay overlay(nullptr, {}, [&actions] { return &actions; });
    overlay.Reset(200, 100);
    std::atomic<bool> done{false};
    std::thread painter([&] {
        for (int round = 0; round < 5000; ++round)
            actions.Add(new StrokeStep());
        done.store(true);
    });
    int recorded = 0;
    while (!done.load()) {
        overlay.SetSelection(rect_path(QRectF(recorded % 100, 10, 30, 20)), true, true);
        ++recorded;
    }
    painter.join();
    EXPECT_GT(recorded, 0);

    actions.Clear();
    overlay.SetSelection(QPainterPath(), false, false);
    overlay.SetSelection(rect_path(QRectF(10, 10, 30, 20)), true, true);
    actions.CloseCurrentAction();
    overlay.SetSelection(rect_path(QRectF(20, 10, 30, 20)), true, true);
    ASSERT_EQ(actions.GetCount(), 1);
    auto* step = dynamic_cast<ActionSelection*>(actions.GetAction(0));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetPathBefore(), QPainterPath());
    EXPECT_EQ(step->GetPathAfter(), rect_path(QRectF(20, 10, 30, 20)));
}

TEST(SelectionOverlay, SelectionRectIsTheRoundedBoxGrownByTwoAndCutToTheCanvas)
{
    struct Case {
        const char* name;
        QPainterPath path;
        QRect expected;
    };
    QPainterPath line;
    line.moveTo(10, 10);
    line.lineTo(50, 10);
    const Case cases[] = {
        {"halves round away from zero", rect_path(QRectF(QPointF(10.4, 20.5), QPointF(30.5, 40.4))),
         QRect(QPoint(8, 19), QPoint(33, 42))},
        {"cut at the top-left corner", rect_path(QRectF(0.2, 0.3, 5, 5)), QRect(QPoint(0, 0), QPoint(7, 7))},
        {"cut at the bottom-right corner", rect_path(QRectF(190, 90, 30, 30)),
         QRect(QPoint(188, 88), QPoint(199, 99))},
        {"no area", line, QRect()},
        {"nothing selected", QPainterPath(), QRect()},
    };
    for (const Case& c : cases) {
        Selection s;
        s.overlay.SetSelection(c.path, false, false);
        EXPECT_EQ(s.overlay.GetSelectionRect(), c.expected) << c.name;
    }
}

TEST(SelectionOverlay, MaskIsWhiteInsideAndTheTintShadesOnlyOutside)
{
    Selection s;
    // Nothing selected: every pixel may be painted.
    EXPECT_EQ(s.MaskAt(0, 0), 255);
    EXPECT_EQ(s.MaskAt(199, 99), 255);

    s.overlay.ShowSelectionMask(true);
    s.overlay.SetSelection(rect_path(QRectF(20, 10, 60, 40)), false, false);
    const QImage before = s.overlay.GetSelectionMask();
    EXPECT_EQ(s.MaskAt(50, 30), 255);
    EXPECT_EQ(s.MaskAt(10, 30), 0);
    EXPECT_EQ(s.MaskAt(150, 80), 0);
    const QImage& tint = s.overlay.GetSelectionMaskImage();
    EXPECT_EQ(qAlpha(tint.pixel(50, 30)), 0);
    EXPECT_EQ(qAlpha(tint.pixel(150, 80)), 127);

    // A mask handed out earlier is a copy the next selection leaves alone.
    s.overlay.SetSelection(rect_path(QRectF(100, 50, 60, 40)), false, false);
    EXPECT_EQ(before.pixelColor(50, 30).red(), 255);
    EXPECT_EQ(before.pixelColor(120, 70).red(), 0);
    EXPECT_EQ(s.MaskAt(50, 30), 0);
    EXPECT_EQ(s.MaskAt(120, 70), 255);
    // The tint follows the new mask while shown.
    EXPECT_EQ(qAlpha(s.overlay.GetSelectionMaskImage().pixel(50, 30)), 127);
    EXPECT_EQ(qAlpha(s.overlay.GetSelectionMaskImage().pixel(120, 70)), 0);
}

TEST(SelectionOverlay, ShapeTypesOutsideTheFourAreIgnored)
{
    Selection s;
    s.overlay.SetSelectionType(SelectionShapeType::ELLIPSE);
    QSignalSpy changed(&s.overlay, &SelectionOverlay::SelectionTypeChanged);
    for (int bad : {0, -1, 5, 6, 100}) {
        s.overlay.SetSelectionType(SelectionShapeType::Type(bad));
        EXPECT_EQ(s.overlay.GetSelectionType(), SelectionShapeType::ELLIPSE) << bad;
    }
    EXPECT_EQ(changed.count(), 0);
    s.overlay.SetSelectionType(SelectionShapeType::POLYGON);
    EXPECT_EQ(s.overlay.GetSelectionType(), SelectionShapeType::POLYGON);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SelectionOverlay, ResetDropsTheSelectionAndTakesTheNewCanvasSize)
{
    Selection s;
    s.overlay.SetSelection(rect_path(QRectF(20, 10, 60, 40)), false, false);
    ASSERT_TRUE(s.overlay.HasSelection());
    s.overlay.Reset(50, 30);
    EXPECT_FALSE(s.overlay.HasSelection());
    EXPECT_EQ(s.overlay.GetSelectionMask().size(), QSize(50, 30));
    EXPECT_EQ(s.MaskAt(0, 0), 255);
    EXPECT_EQ(s.MaskAt(49, 29), 255);
}

TEST(SelectionOverlay, BlurSoftensTheMaskEdgeAndLeavesThePathAlone)
{
    Selection s;
    s.overlay.SetSelection(rect_path(QRectF(50, 20, 100, 60)), false, false);
    const QPainterPath path = s.overlay.GetSelectionPath();
    s.overlay.BlurMask(8.0);
    // Deep inside and far outside keep their values; across the edge the mask ramps.
    EXPECT_GT(s.MaskAt(100, 50), 240);
    EXPECT_LT(s.MaskAt(5, 5), 15);
    const int inner = s.MaskAt(52, 50), outer = s.MaskAt(47, 50);
    EXPECT_GT(inner, outer);
    EXPECT_GT(inner, 40);
    EXPECT_LT(inner, 250);
    EXPECT_GT(outer, 5);
    EXPECT_EQ(s.overlay.GetSelectionMask().size(), QSize(200, 100));
    EXPECT_EQ(s.overlay.GetSelectionPath(), path);
}
