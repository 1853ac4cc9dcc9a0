/*
 * Tests the brush-icon capture twice over: against a stub painter that only passes jobs to a
 * worker thread, then with a real threaded painter. The fixture tests switch the capture in the
 * worker thread, while its controls are widgets of the GUI thread, so visibility is waited for
 * rather than read at once. Pixels come from the capture's own canvas, after the worker has run
 * its queued jobs. The last test sends strokes and a clear through the painter during a capture
 * and compares the document's picture before and after.
 */
#include "qt/canvas/gui_new_brush_icon.h"

#include "painter/painter_test_support.h"

#include "core/exec_in_thread.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "support/message_recorder.h"
#include "support/thread_test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

// The painter as the capture sees it: jobs run in a worker thread of their own.
class CapturePainter : public PainterQtInterface {
public:
    explicit CapturePainter(QThread* painterThread) : thread(painterThread) {}
    Canvas* GetCanvas() override { return nullptr; }
    void ExecuteInPainterThread(const std::function<void()>& function, const char*) override
    {
        // Counted in the calling thread before the job is handed over, so a test can compare the
        // count right after a press without waiting for the worker.
        ++jobs;
        exec_in_thread(thread, function, true, "");
    }
    // Only records the request. The capture stays as it is until a test calls
    // SwitchInPainterThread.
    void SetIsDrawingBrushIcon(bool enabled) override { switches.push_back(enabled); }
    QThread* thread;
    std::atomic<int> jobs{0};
    std::vector<bool> switches;
};

// Reads the canvas in the calling thread, so jobs that write to it must have finished. The default
// pixel (10, 10) lies inside the 0 to 20 box the refill test paints, so a left-over drawing would
// show there.
QRgb capture_pixel(GuiNewBrushIcon& icon, int x = 10, int y = 10)
{
    return image_to_qimage(*icon.GetCanvas()->GetImage(), BoundingBox<int>(0, 0, -1, -1)).pixel(x, y);
}

struct CaptureFixture : ::testing::Test {
    // Declared first because the painter takes the address of its thread; members die in reverse
    // order, so the thread also goes last.
    test_support::Worker painterThread;
    CapturePainter painter{&painterThread.thread};
    QWidget view;
    // A child of the view, yet a member: declared after the view, it is destroyed first and leaves
    // its parent's child list, so the view does not delete it a second time.
    GuiNewBrushIcon icon{&view, &painter};

    // Returns once SetActive has run in the worker. The controls may follow later, so callers
    // still wait for their visibility.
    void SwitchInPainterThread(bool on)
    {
        std::atomic<bool> done{false};
        exec_in_thread(
            &painterThread.thread,
            [&] {
                icon.SetActive(on);
                done = true;
            },
            false, "");
        ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }));
    }
    // The jobs a test left queued (a save's fit of the view) run while the painter they name still lives:
    // the worker thread outlasts the painter in this fixture.
    void TearDown() override
    {
        std::atomic<bool> drained{false};
        exec_in_thread(
            &painterThread.thread, [&] { drained = true; }, false, "");
        ASSERT_TRUE(test_support::wait_until([&] { return drained.load(); }));
    }
};

} // namespace

TEST_F(CaptureFixture, ANewCaptureIsOffBlackAndAtTheCorner)
{
    EXPECT_FALSE(icon.IsActive());
    EXPECT_EQ(icon.GetControls()->objectName(), QStringLiteral("mpNewBrushControls"));
    EXPECT_TRUE(icon.GetControls()->isHidden());
    EXPECT_EQ(icon.GetNameEdit()->text(), QStringLiteral("brush name"));
    EXPECT_EQ(icon.GetCanvas()->GetImage()->GetWidth(), 256);
    EXPECT_EQ(capture_pixel(icon), qRgba(0, 0, 0, 255));
    EXPECT_EQ(icon.GetOffset(), QPointF(0, 0));
    EXPECT_EQ(icon.parent(), &view);
}

TEST_F(CaptureFixture, TheOffsetCentresTheCaptureInTheView)
{
    struct Case {
        int w, h;
        QPointF offset;
    };
    // The offset is (view size - 256) / 2 on each axis: 1000 x 700 gives 744 / 2 = 372 and 444 / 2
    // = 222. An odd difference keeps its half (257 gives 0.5), and a view smaller than the capture
    // gives a negative offset (100 gives -78).
    const Case cases[] = {
        {256, 256, {0, 0}}, {257, 300, {0.5, 22}}, {1000, 700, {372, 222}}, {100, 50, {-78, -103}}};
    for (const Case& c : cases) {
        icon.SetViewSize(c.w, c.h);
        EXPECT_EQ(icon.GetOffset(), c.offset) << c.w << "x" << c.h;
        // View to capture subtracts the offset: in the 1000 x 700 view, (400, 300) becomes (28,
        // 78).
        EXPECT_EQ(icon.MapFromView(QPointF(400, 300)), QPointF(400, 300) - c.offset);
    }
}

TEST_F(CaptureFixture, SwitchingOnInThePainterThreadRefillsAndShowsTheControlsThroughTheGuiThread)
{
    // A white drawing left from before: the next capture starts even, in the colour of the last fill.
    icon.GetCanvas()->GetImage()->Fill(ColorAPremul(255, 255, 255, 255));
    // The channels run blue, green, red, so this box is red. FillBox leaves the last fill colour
    // white, which is why the refill below gives white and not red.
    icon.GetCanvas()->GetImage()->FillBox(BoundingBox<int>(0, 0, 20, 20), ColorAPremul(0, 0, 200, 255));
    SwitchInPainterThread(true);
    EXPECT_TRUE(icon.IsActive());
    EXPECT_EQ(capture_pixel(icon), qRgba(255, 255, 255, 255));
    ASSERT_TRUE(test_support::wait_until([&] { return !icon.GetControls()->isHidden(); }));
    // Switching on while already on refills again and keeps the same fill colour.
    SwitchInPainterThread(true);
    EXPECT_EQ(capture_pixel(icon), qRgba(255, 255, 255, 255));
    SwitchInPainterThread(false);
    EXPECT_FALSE(icon.IsActive());
    ASSERT_TRUE(test_support::wait_until([&] { return icon.GetControls()->isHidden(); }));
}

TEST_F(CaptureFixture, SaveSendsTheNameOncePerCaptureAndCancelAsksThePainterToStop)
{
    test_support::MessageRecorder messages;
    QSignalSpy saved(&icon, &GuiNewBrushIcon::SaveRequested);
    // Off: nothing goes out, whatever the field holds.
    icon.Save();
    EXPECT_EQ(saved.count(), 0);

    SwitchInPainterThread(true);
    // Lets the GUI thread's share of the switch run now, not between the edits of the name below.
    QCoreApplication::processEvents();
    // An empty name is refused with a message, and the refusal does not use up the capture's one
    // save: the next call goes through.
    icon.GetNameEdit()->clear();
    icon.Save();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Please fill out the brush name.")});

    // Only an empty name is refused; a single space is sent as it stands, untrimmed.
    icon.GetNameEdit()->setText(QStringLiteral(" "));
    icon.Save();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), QStringLiteral(" "));
    // A second press before the painter switched off would save the document's canvas: refused.
    icon.GetSaveButton()->click();
    EXPECT_EQ(saved.count(), 1);
    // A failed save lets the same drawing be saved again.
    icon.AllowSaveAgain();
    icon.GetNameEdit()->setText(QStringLiteral("brush name"));
    QTest::mouseClick(icon.GetSaveButton(), Qt::LeftButton);
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved[1][0].toString(), QStringLiteral("brush name"));
    // The next capture takes a save again.
    SwitchInPainterThread(true);
    QCoreApplication::processEvents();
    icon.Save();
    EXPECT_EQ(saved.count(), 3);

    icon.Cancel();
    // A list with one element, false: Cancel asked once, and none of the saves before it asked the
    // painter to switch.
    EXPECT_EQ(painter.switches, std::vector<bool>{false});
}

TEST_F(CaptureFixture, TheViewShowsACopyTakenInThePainterThread)
{
    SwitchInPainterThread(true);
    EXPECT_TRUE(icon.GetShownPicture().isNull());
    // Not waited for: the refresh below queues its copy behind this fill, so the copy must already
    // contain the green box. Draining the thread then makes the copy ready to read.
    exec_in_thread(
        &painterThread.thread,
        [&] {
            icon.GetCanvas()->GetImage()->FillBox(BoundingBox<int>(0, 0, 9, 9), ColorAPremul(0, 255, 0, 255));
        },
        false, "");
    icon.RefreshShownPicture();
    test_support::drain(&painterThread.thread);
    const QImage shown = icon.GetShownPicture();
    ASSERT_EQ(shown.size(), QSize(256, 256));
    EXPECT_EQ(shown.pixel(5, 5), qRgba(0, 255, 0, 255));
    EXPECT_EQ(shown.pixel(50, 50), qRgba(0, 0, 0, 255));
}

TEST_F(CaptureFixture, FillAreasFillInThePainterThreadAndOtherPressesGoOn)
{
    SwitchInPainterThread(true);
    EXPECT_FALSE(icon.PointerPress(QPoint(5, 5)));
    icon.SetFillAreas(QRect(0, 0, 10, 10), QRect(20, 0, 10, 10));
    const int before = painter.jobs.load();
    // QRect(0, 0, 10, 10) covers 0 to 9, so (9, 9) is its last pixel. The first area fills white,
    // the second black, and true means the press was used up.
    EXPECT_TRUE(icon.PointerPress(QPoint(9, 9)));
    EXPECT_EQ(painter.jobs.load(), before + 1);
    test_support::drain(&painterThread.thread);
    EXPECT_EQ(capture_pixel(icon), qRgba(255, 255, 255, 255));
    EXPECT_TRUE(icon.PointerPress(QPoint(20, 0)));
    test_support::drain(&painterThread.thread);
    EXPECT_EQ(capture_pixel(icon), qRgba(0, 0, 0, 255));
    // Column 15 lies in the gap between the areas (10 to 19), so the press is left to others.
    EXPECT_FALSE(icon.PointerPress(QPoint(15, 5)));
}

TEST_F(CaptureFixture, TheFirstReleaseAfterFocusSelectsTheWholeName)
{
    view.show();
    icon.GetControls()->show();
    QLineEdit* edit = icon.GetNameEdit();
    edit->setFocus();
    QCoreApplication::processEvents();
    // Sent by hand because setFocus delivers a focus event only when the window is active, which a
    // test run cannot count on.
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &focus);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("brush name"));
    // The selection happens once per focus; a second click only places the cursor and so clears
    // it.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(edit->selectedText().isEmpty());
}

// With the real painter: while capturing, everything the painter paints or clears lands in the capture,
// and the document's pixels stay as they were.
TEST(GuiNewBrushIconPainter, CapturingNeverTouchesTheDocument)
{
    painter_test::set_engine_setting("CPP");
    painter_test::ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall());
    rig.ApplyWatercolorPreset();
    QWidget view;
    GuiNewBrushIcon icon(&view, rig.painter);
    // The painter is given a pointer to an icon that dies before the rig, so the test takes it
    // back with nullptr at its end.
    rig.painter->SetNewBrushCapture(&icon);
    // The document as its first passes leave it (the paper comes with them; a loaded machine may run
    // them only now).
    ASSERT_TRUE(rig.WaitPasses(3));
    const QImage document = rig.Picture();
    Canvas* documentCanvas = nullptr;
    rig.Run([&] { documentCanvas = rig.painter->GetCanvas(); });

    QSignalSpy mode(rig.painter, &PainterQtInterface::DrawingBrushIconModeChanged);
    rig.painter->SetIsDrawingBrushIcon(true);
    ASSERT_TRUE(test_support::wait_until([&] { return mode.count() == 1; }));
    EXPECT_TRUE(mode[0][0].toBool());
    Canvas* current = nullptr;
    rig.Run([&] { current = rig.painter->GetCanvas(); });
    EXPECT_EQ(current, icon.GetCanvas());
    ASSERT_TRUE(test_support::wait_until([&] { return !icon.GetControls()->isHidden(); }));

    rig.Stroke(20, 20, 200, 120);
    rig.WaitPasses(5);
    // Red in blue, green, red order. It becomes the last fill colour, so the clear must give red,
    // where a plain reset would give black.
    rig.Run([&] { icon.GetCanvas()->GetImage()->Fill(ColorAPremul(0, 0, 255, 255)); });
    rig.painter->ClearCurrentLayer();
    rig.WaitPasses(3);
    QImage picture;
    // "Clear" emptied the capture to its last fill colour.
    rig.Run([&] { picture = icon.CopyCapturePicture(); });
    EXPECT_EQ(picture.size(), QSize(256, 256));
    EXPECT_EQ(picture.pixel(100, 100), qRgba(255, 0, 0, 255));
    // Unlike a clear, the reset goes back to black whatever the last fill was.
    rig.Run([&] { icon.ResetCapture(); });
    EXPECT_EQ(capture_pixel(icon), qRgba(0, 0, 0, 255));

    rig.painter->SetIsDrawingBrushIcon(false);
    ASSERT_TRUE(test_support::wait_until([&] { return mode.count() == 2; }));
    rig.Run([&] { current = rig.painter->GetCanvas(); });
    EXPECT_EQ(current, documentCanvas);
    // Further passes run first, so that a late write into the document would show in the
    // comparison.
    rig.WaitPasses(3);
    EXPECT_EQ(rig.Picture(), document);
    rig.painter->SetNewBrushCapture(nullptr);
}
