// Recorded pointer input replayed into a real painter thread, and recordings that cannot be replayed.

#include "painter_test_support.h"

#include "actions/actions.h"
#include "actions/fluid_undo_layout.h"
#include "view/mouse_recorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>

using namespace painter_test;

namespace {

// 5 records without a button, 30 with the left button along a line, 5 without.
void write_recording(const QString& path, int width, int height)
{
    // The canvas size goes into the recording and decides whether a replay needs a new artwork.
    // The button changes twice, from none to left and back to none, which makes one press and one
    // release out of 40 records.
    MouseRecorder r;
    r.mCanvasWidth = width;
    r.mCanvasHeight = height;
    auto add = [&](float x, float y, Mouse::EButton b) {
        Mouse m;
        m.pos = Coord2d<float>(x, y);
        m.pos_prev = m.pos;
        m.pos_press = Coord2d<float>(500, 500);
        m.moved = true;
        m.button_pressed = b;
        r.mRecords.push_back(m);
    };
    // The lead-in runs from x = 480 to 496, just short of the press at (500, 500), the point that
    // pos_press holds in every record.
    for (int i = 0; i < 5; ++i)
        add(480.0f + 4 * i, 500.0f, Mouse::BUTTON_NONE);
    // The last point is i = 29, at (790, 595.7), so the line fits the 1000 by 800 recordings as
    // well as the 2000 by 1500 one.
    for (int i = 0; i < 30; ++i)
        add(500.0f + 10.0f * i, 500.0f + 3.3f * i, Mouse::BUTTON_LEFT);
    for (int i = 0; i < 5; ++i)
        add(800.0f, 600.0f, Mouse::BUTTON_NONE);
    r.Save(path.toStdString());
}

} // namespace

TEST(PainterReplay, RecordedStrokeReplayedPaintsAndBecomesOneUndoStep)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("mouse_recorder.dat");
    write_recording(path, 2000, 1500);

    ThreadedPainter rig;
    ASSERT_TRUE(rig.Initialize());
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    const QImage blank = rig.Picture();

    // The counters are connected before the replay is asked for. It runs with a real painter
    // thread, and a signal sent before the connection would be missed.
    SignalCount finished(rig.painter, &PainterQtInterface::ReplayMouseFinished);
    SignalCount started(rig.painter, &PainterQtInterface::DrawingStarted);
    SignalCount clicked(rig.painter, &PainterQtInterface::MouseClicked);
    SignalCount artwork(rig.painter, &PainterQtInterface::PainterArtworkInitialized);
    rig.painter->ReplayMouse(path);
    ASSERT_TRUE(test_support::wait_until([&] { return finished.count() == 1; }, 60000));
    // The 30 left-button records are one press held down, so both the stroke and the click are
    // counted once.
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(artwork.count(), 0) << "same size: the document stays";
    EXPECT_TRUE(rig.painter->IsUpdateTimerActive()) << "the periodic timer runs again after the replay";

    // The finish signal does not promise that the undo step is already there, so the count is
    // polled. It is read in the painter thread through Run.
    auto recorded = [&] {
        int count = 0;
        rig.Run([&] { count = rig.painter->GetActions()->GetCount(); });
        return count == 1;
    };
    ASSERT_TRUE(test_support::wait_until(recorded, 60000));
    const QImage painted = rig.Picture();
    painted.save(test_support::output_dir() + "/painter_replay_cpp.png");
    EXPECT_GT(differing_pixels(blank, painted), 2000);
    // The point lies on the recorded line: at i = 15 the stroke is at x = 650 and y = 549.5.
    EXPECT_NE(painted.pixel(650, 550), blank.pixel(650, 550));
}

// A recording of another size sets up a new artwork of its size first, but never over unsaved work.
TEST(PainterReplay, RecordingOfAnotherSizeSetsUpANewArtworkOnlyOverSavedWork)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("other_size.dat");
    write_recording(path, 1000, 800);
    // Both rounds replay the same file, each into a new rig, so the saved mark is the only
    // difference between them.
    for (const bool unsaved : {false, true}) {
        SCOPED_TRACE(unsaved ? "unsaved work" : "saved work");
        ThreadedPainter rig;
        ASSERT_TRUE(rig.InitializeSmall());
        SignalCount finished(rig.painter, &PainterQtInterface::ReplayMouseFinished);
        SignalCount artwork(rig.painter, &PainterQtInterface::PainterArtworkInitialized);
        // Run has finished before ReplayMouse is called, so the replay finds the work already
        // marked as unsaved.
        if (unsaved)
            rig.Run([&] { rig.painter->SetSaved(false); });
        rig.painter->ReplayMouse(path);
        ASSERT_TRUE(test_support::wait_until([&] { return finished.count() == 1; }, 60000));
        // The starting values are ones that no check below accepts, so a lambda that did not run
        // cannot pass for a result.
        int w = 0, h = 0, actions = -1;
        rig.Run([&] {
            w = rig.painter->GetCanvas()->GetWidth();
            h = rig.painter->GetCanvas()->GetHeight();
            actions = rig.painter->GetActions()->GetCount();
        });
        if (unsaved) {
            // The refused replay still signals its end, but it leaves the canvas at its 400 width
            // and paints nothing, hence no undo step.
            EXPECT_EQ(artwork.count(), 0);
            EXPECT_EQ(w, 400);
            EXPECT_EQ(actions, 0);
        } else {
            // The rig's own set-up came before the counter was connected, so this one signal
            // belongs to the replay.
            EXPECT_EQ(artwork.count(), 1);
            EXPECT_EQ(w, 1000);
            EXPECT_EQ(h, 800);
        }
    }
}

// A recording of another size whose canvas cannot be made for lack of memory: the set-up falls back to the
// small canvas, which is not the recording's, so its strokes would land in the wrong places. Nothing of it
// is replayed there; the replay still ends, as "-replay-mouse" needs.
TEST(PainterReplay, ARecordingWhoseCanvasFellBackToTheSmallOneIsNotReplayed)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("other_size.dat");
    write_recording(path, 1000, 800);
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall());
    SignalCount finished(rig.painter, &PainterQtInterface::ReplayMouseFinished);
    SignalCount started(rig.painter, &PainterQtInterface::DrawingStarted);
    SignalCount artwork(rig.painter, &PainterQtInterface::PainterArtworkInitialized);
    // The first allocation of the set-up's fluid buffers fails, as a machine short of memory makes it.
    auto failures = std::make_shared<std::atomic<int>>(1);
    // fetch_sub returns the value before the subtraction: the first call sees 1 and throws, the
    // second sees 0 and lets the allocation through, as do those after it. The hook is set after
    // InitializeSmall so that the rig's own buffers do not use up the failure. The counter is
    // atomic and shared because the hook may run in the painter thread while this thread reads it.
    FluidLayersBuffer::SetAllocationHookForTest([failures](std::size_t) {
        if (failures->fetch_sub(1) > 0)
            throw std::bad_alloc();
    });
    rig.painter->ReplayMouse(path);
    // The result is kept and asserted only after the hook is removed. A failing ASSERT returns
    // from the test at once, and the hook, which belongs to no instance, would stay set for the
    // tests that follow.
    const bool ended = test_support::wait_until([&] { return finished.count() == 1; }, 60000);
    FluidLayersBuffer::SetAllocationHookForTest({});
    ASSERT_TRUE(ended);
    // The counter starts at 1, so 0 or less proves that the hook was reached and threw; without
    // that the test would say nothing about the fallback.
    ASSERT_LE(failures->load(), 0) << "no allocation failed";
    int w = 0, h = 0, actions = -1;
    rig.Run([&] {
        w = rig.painter->GetCanvas()->GetWidth();
        h = rig.painter->GetCanvas()->GetHeight();
        actions = rig.painter->GetActions()->GetCount();
    });
    EXPECT_EQ(artwork.count(), 1) << "the small canvas was set up";
    // 800 by 600 is neither the rig's first canvas, 400 wide, nor the recording's 1000 by 800, so
    // the size alone tells that the fallback took place.
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    const QImage after = rig.Picture();
    after.save(test_support::output_dir() + "/painter_replay_fallback.png");
    // The recorded line ends at (790, 595.7), inside 800 by 600, so a replay here would have had a
    // place to paint; the count is zero because the recording was dropped.
    EXPECT_EQ(started.count(), 0) << "the recording's strokes were replayed on the small canvas";
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(rig.painter->IsUpdateTimerActive()) << "the periodic timer runs again after the replay";
}

TEST(PainterReplay, BadRecordingsFinishAtOnceAndChangeNothing)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content; // empty name: no file at all
    };
    // The numbers that open the first line are the canvas width and height. In vast.dat neither
    // side is the problem but their product, 32768 * 32768 = 1,073,741,824.
    const std::vector<Case> cases = {
        {"missing.dat", QByteArray()},
        {"garbage.dat", "this is not a recording\n"},
        {"nan.dat", "nan nan 0 1 1 1 1 0 0\n"},
        {"negative.dat", "-5 100 0 1 1 1 1 0 0\n1 2 3 4 5 6 1 1\n"},
        {"huge.dat", "100000000 100000000 0 1 1 1 1 0 0\n1 2 3 4 5 6 1 1\n"},
        // Refused as the set-up refuses: a side past the limit, or a grid past the array limit.
        {"wide.dat", "40000 100 0 1 1 1 1 0 0\n1 2 3 4 5 6 1 1\n"},
        {"vast.dat", "32768 32768 0 1 1 1 1 0 0\n1 2 3 4 5 6 1 1\n"},
    };
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall());
    SignalCount finished(rig.painter, &PainterQtInterface::ReplayMouseFinished);
    SignalCount artwork(rig.painter, &PainterQtInterface::PainterArtworkInitialized);
    int expected = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        // Empty content writes no file, so the replay is given a path where nothing exists.
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        rig.painter->ReplayMouse(path);
        ++expected;
        // The count runs on over all the files, one signal for each. A second signal from one file
        // would push the count past the next expected value and fail that wait.
        EXPECT_TRUE(test_support::wait_until([&] { return finished.count() == expected; }, 60000)) << c.name;
    }
    // The rig's work is not marked unsaved, so a valid recording of another size would have set up
    // a new artwork here; it is the content that is refused.
    EXPECT_EQ(artwork.count(), 0);
    int w = 0;
    rig.Run([&] { w = rig.painter->GetCanvas()->GetWidth(); });
    EXPECT_EQ(w, 400);
}

TEST(PainterReplay, ReleasingAnotherButtonRunsNoReleaseHandling)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("right_button.dat");
    // The size matches the small canvas, so the replay needs no set-up. The records leave pos_prev
    // as it is by default, so the value checked at the end has to come from the replay's own
    // handling.
    MouseRecorder r;
    r.mCanvasWidth = 400;
    r.mCanvasHeight = 300;
    const struct {
        float x;
        Mouse::EButton b;
    } steps[] = {{10, Mouse::BUTTON_NONE}, {20, Mouse::BUTTON_RIGHT}, {30, Mouse::BUTTON_NONE}};
    for (const auto& s : steps) {
        Mouse m;
        m.pos = Coord2d<float>(s.x, 40.0f);
        m.button_pressed = s.b;
        r.mRecords.push_back(m);
    }
    r.Save(path.toStdString());
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall());
    SignalCount finished(rig.painter, &PainterQtInterface::ReplayMouseFinished);
    SignalCount clicked(rig.painter, &PainterQtInterface::MouseClicked);
    SignalCount started(rig.painter, &PainterQtInterface::DrawingStarted);
    rig.painter->ReplayMouse(path);
    ASSERT_TRUE(test_support::wait_until([&] { return finished.count() == 1; }, 60000));
    // Two more passes give a stroke begun by mistake the time to show in the counts.
    rig.WaitPasses(2);
    // The right press is handled as a press (no stroke); its release clears the button only.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(started.count(), 0);
    // Starts as the left button, which this recording never presses, so finding no button proves
    // that the state was read and cleared.
    Mouse::EButton button = Mouse::BUTTON_LEFT;
    Coord2d<float> previous, released;
    rig.Run([&] {
        button = rig.painter->GetMouse()->button_pressed;
        previous = rig.painter->GetMouse()->pos_prev;
        released = rig.painter->GetMouse()->pos_release;
    });
    EXPECT_EQ(button, Mouse::BUTTON_NONE);
    // As a live release: the release point is the record's position, the previous one the last move's.
    EXPECT_EQ(released, Coord2d<float>(30.0f, 40.0f));
    EXPECT_EQ(previous, Coord2d<float>(20.0f, 40.0f));
}
