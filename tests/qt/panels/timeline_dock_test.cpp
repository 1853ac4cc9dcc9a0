// The timeline widget and dock offscreen: playback times, the play range, frame steps, keyframe jumps and
// the preview render into the frame cache under the memory budget.
#include "timeline_test_support.h"

#include "model/animation/final_render_settings.h"
#include "model/animation/video_encoder.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/panels/final_render_run.h"

#include "support/message_recorder.h"
#include "support/test_support.h"

#include "core/exec_in_thread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeLine>

#include <atomic>

using timeline_test::Rig;

namespace {

QSpinBox* box(const Rig& rig, const char* name)
{
    return rig.widget()->findChild<QSpinBox*>(name);
}

} // namespace

TEST(TimelineWidget, PlaybackTimesFollowTheFrameRateAndRange)
{
    struct Case {
        float fps;
        int first, last, frame;
        int interval, duration, time;
    };
    const Case cases[] = {
        {25, 1, 100, 50, 40, 4000, 2000}, {25, 10, 19, 10, 40, 400, 40}, {24, 1, 100, 1, 42, 4200, 42},
        {30, 1, 10, 10, 33, 330, 330},    {0, 1, 10, 1, 40, 400, 40}, // an unusable rate plays at 25
    };
    for (const Case& c : cases) {
        Rig rig;
        {
            Settings settings;
            settings.setValue("animation/fps", c.fps);
        }
        rig.store().SetRange(c.first, c.last);
        rig.widget()->UpdateFps();
        rig.widget()->SetCurrentFrame(c.frame);
        QTimeLine* line = rig.widget()->GetTimeLine();
        EXPECT_EQ(line->updateInterval(), c.interval) << c.fps;
        EXPECT_EQ(line->duration(), c.duration) << c.fps;
        EXPECT_EQ(line->currentTime(), c.time) << c.fps;
        EXPECT_EQ(line->currentFrame(), c.frame) << c.fps;
    }
}

TEST(TimelineWidget, ThePlayRangeAndTheCurrentFrameBox)
{
    Rig rig;
    AnimationManager& store = rig.store();
    EXPECT_EQ(store.min, 1) << "building the widget changes no frame field";
    EXPECT_EQ(store.max, 100);
    rig.widget()->SetCurrentFrame(500);
    EXPECT_EQ(rig.widget()->GetTimeLine()->currentFrame(), 100);

    std::vector<int> told;
    auto weak = store.currentFrameCallbacks.Add(kAnyThread, [&](int f) { told.push_back(f); });
    store.SetCurrentFrame(40);
    rig.widget()->on_slider_lowerValueChanged(50);
    EXPECT_EQ(store.min, 50);
    EXPECT_EQ(store.currentFrame, 50) << "a start above the current frame moves it";
    rig.widget()->on_slider_lowerValueChanged(20);
    EXPECT_EQ(store.currentFrame, 50);

    rig.widget()->on_slider_lowerValueChanged(1);
    store.SetCurrentFrame(40);
    box(rig, "spinboxCurrentFrame")->setValue(150);
    EXPECT_EQ(store.min, 101);
    EXPECT_EQ(store.max, 200) << "the span moved and kept its width, stopped at the upper bound";
    EXPECT_EQ(rig.widget()->GetTimeLine()->currentFrame(), 150);

    rig.widget()->SetTotalMax(150);
    EXPECT_EQ(box(rig, "spinboxMinFrames")->maximum(), 149);
    EXPECT_EQ(box(rig, "spinboxMinTotal")->maximum(), 149);
    EXPECT_EQ(box(rig, "spinboxCurrentFrame")->maximum(), 150);
    EXPECT_EQ(store.totalMax, 150);
    store.currentFrameCallbacks.Remove(weak.lock());
}

// With "looping" off in the settings a playback stops at the end of the play range. Play pressed again
// plays the range once more from its start, rather than ending at once where the last one stopped.
TEST(TimelineDock, PlayAfterAFinishedPlaybackPlaysTheRangeAgain)
{
    Rig rig;
    AnimationManager& store = rig.store();
    {
        Settings settings;
        settings.setValue("animation/looping", false);
    }
    store.SetRange(1, 5);
    // A dock built on these settings, as at the program's start.
    rig.dock = std::make_unique<TimelineDock>();
    rig.dock->SetFieldEditor(&rig.editor);
    rig.dock->SetPainter(&rig.painter);
    rig.dock->PainterInitializationFinished();
    rig.dock->show();
    auto* play = rig.dock->findChild<QPushButton*>("buttonPlay");
    ASSERT_NE(play, nullptr);
    QSignalSpy frames(rig.widget(), &TimelineWidget::FrameChanged);
    // The frames one press of Play shows, until the button pops up again.
    auto playback = [&]() {
        frames.clear();
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_TRUE(play->isChecked());
        EXPECT_TRUE(test_support::wait_until([&] { return !play->isChecked(); }))
            << "the playback never finished";
        std::vector<int> shown;
        for (const QList<QVariant>& args : frames)
            shown.push_back(args.at(0).toInt());
        return shown;
    };
    const std::vector<int> first = playback();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), 5);
    EXPECT_EQ(store.currentFrame, 5);
    const std::vector<int> again = playback();
    ASSERT_FALSE(again.empty()) << "the second playback showed nothing";
    EXPECT_EQ(again.front(), 1) << "it did not start from the range's start";
    EXPECT_EQ(again.back(), 5);
    EXPECT_EQ(store.currentFrame, 5);
}

TEST(TimelineDock, FrameStepsWrapInsideThePlayRange)
{
    Rig rig;
    AnimationManager& store = rig.store();
    auto* next = rig.dock->findChild<QPushButton*>("buttonNext");
    auto* prev = rig.dock->findChild<QPushButton*>("buttonPrev");
    store.SetCurrentFrame(100);
    emit next->pressed();
    EXPECT_EQ(store.currentFrame, 1);
    emit prev->pressed();
    EXPECT_EQ(store.currentFrame, 100);
    int told = 0;
    auto weak = store.currentFrameCallbacks.Add(kAnyThread, [&](int) { ++told; });
    emit rig.dock->findChild<QPushButton*>("buttonEndPos")->pressed();
    EXPECT_EQ(told, 0) << "the last-frame command at the last frame tells nobody";
    emit rig.dock->findChild<QPushButton*>("buttonStartPos")->pressed();
    EXPECT_EQ(store.currentFrame, 1);
    EXPECT_EQ(told, 1);
    store.currentFrameCallbacks.Remove(weak.lock());
}

TEST(TimelineDock, KeyframeJumpsUsePositionKeysOfTheTakingPartFields)
{
    Rig rig;
    AnimationManager& store = rig.store();
    for (auto [field, frame] : {std::pair{0, 10}, {0, 30}, {1, 20}, {1, 40}})
        store.SetKeyframe(rig.pos(field), Keyframe(frame, {float(frame), 0.0f}), false);
    // A mass key alone does not stop a jump.
    store.SetKeyframe(rig.fields.GetFieldParameter(1, AnimatedFieldParameterIds::FIELD_MASS),
                      Keyframe(26, {3}), false);
    struct Case {
        int current;
        bool next;
        int expected;
    };
    for (const Case& c : {Case{25, true, 30}, Case{45, true, 10}, Case{5, false, 40}, Case{30, false, 20}}) {
        store.SetCurrentFrame(c.current);
        emit rig.dock->findChild<QPushButton*>(c.next ? "buttonNextKf" : "buttonPrevKf")->pressed();
        EXPECT_EQ(store.currentFrame, c.expected) << c.current << (c.next ? " next" : " previous");
    }
    EXPECT_FLOAT_EQ(static_cast<ParameterCoord2f*>(rig.pos(0))->GetValue().x, 20.0f) << "the jump applies";

    store.allFields = false;
    rig.editor.SetSelectedFields({});
    store.SetCurrentFrame(25);
    emit rig.dock->findChild<QPushButton*>("buttonNextKf")->pressed();
    EXPECT_EQ(store.currentFrame, 25) << "no field takes part";
}

TEST(TimelineDock, AddingKeysNeedsThePainterAndIsOneStep)
{
    Rig rig;
    rig.store().renderMode = true;
    rig.AddKeysAt(5);
    EXPECT_TRUE(rig.store().AnimatedParameters().isEmpty()) << "nothing while rendering";
    rig.store().renderMode = false;
    rig.AddKeysAt(5);
    EXPECT_EQ(rig.store().AnimatedParameters().size(), 8) << "four per field of both fields";
    rig.painter.actions.Undo();
    EXPECT_TRUE(rig.store().AnimatedParameters().isEmpty());
    EXPECT_FALSE(rig.painter.actions.CanUndo());
}

// Preview render, keys at 30 and 60: frames 30 to 60 are rendered one after the other into the cache and
// the render ends at 60.
TEST(TimelineDock, APreviewRenderFillsTheCacheOverTheKeyedFrames)
{
    Rig rig;
    AnimationManager& store = rig.store();
    store.SetKeyframe(rig.pos(0), Keyframe(30, {0, 0}), false);
    store.SetKeyframe(rig.pos(0), Keyframe(60, {30, 0}), false);
    store.SetCurrentFrame(1);
    QSignalSpy mode(rig.dock.get(), &TimelineDock::RenderModeChanged);
    rig.dock->StartRender(true);
    ASSERT_TRUE(store.renderMode);
    EXPECT_EQ(store.currentFrame, 30);
    EXPECT_TRUE(rig.fields.GetRenderRequest());
    EXPECT_FALSE(rig.dock->findChild<QPushButton*>("buttonNext")->isEnabled());
    EXPECT_TRUE(rig.dock->findChild<QPushButton*>("buttonAllFields")->isEnabled());

    rig.fields.SetRenderedIterations(4999);
    rig.dock->OnCoronaRepaintFinished(true, false, false);
    EXPECT_EQ(store.frameCache.FrameCount(), 0) << "one iteration short of the target";
    rig.fields.SetRenderedIterations(5000);
    rig.dock->OnCoronaRepaintFinished(false, false, false);
    EXPECT_EQ(store.frameCache.FrameCount(), 0) << "an incomplete report";
    for (int guard = 0; store.renderMode && guard < 100; ++guard)
        rig.dock->OnCoronaRepaintFinished(true, false, false);
    EXPECT_FALSE(store.renderMode);
    EXPECT_EQ(store.currentFrame, 60);
    EXPECT_EQ(store.frameCache.FrameCount(), 31);
    EXPECT_TRUE(store.IsFrameCached(45));
    EXPECT_EQ(mode.count(), 2);
    EXPECT_TRUE(rig.dock->findChild<QPushButton*>("buttonNext")->isEnabled());

    // Frames already cached are passed over: a preview over them renders none and ends at once.
    store.SetCurrentFrame(30);
    rig.fields.SetRenderedIterations(0);
    mode.clear();
    rig.dock->StartRender(true);
    EXPECT_FALSE(store.renderMode);
    EXPECT_EQ(mode.count(), 2);
    // With frame 45 stale, a preview from the start goes straight to it.
    store.frameCache.Invalidate(45, 1);
    store.SetCurrentFrame(30);
    rig.dock->StartRender(true);
    EXPECT_TRUE(store.renderMode);
    EXPECT_EQ(store.currentFrame, 45);
    EXPECT_TRUE(rig.fields.GetRenderRequest());
    rig.dock->StartRender(false);
}

TEST(TimelineDock, APreviewRenderStopsWhenTheBudgetHoldsNoFrame)
{
    Rig rig;
    test_support::MessageRecorder messages;
    AnimationManager& store = rig.store();
    {
        Settings settings;
        // Less than one 8 x 6 frame (192 bytes) plus the cache's own 40.
        settings.setValue("animation/memory", 200);
    }
    store.SetKeyframe(rig.pos(0), Keyframe(1, {0, 0}), false);
    store.SetKeyframe(rig.pos(0), Keyframe(5, {30, 0}), false);
    rig.fields.SetRenderedIterations(5000);
    rig.dock->StartRender(true);
    EXPECT_FALSE(store.renderMode);
    EXPECT_EQ(store.frameCache.FrameCount(), 0);
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back(), "Not enough memory for animation.");
}

// The painter thread reads the fields while it renders, so the animated values are written there.
TEST(TimelineDock, AnimatedValuesAreWrittenInThePainterThread)
{
    struct ThreadedPainter : timeline_test::CanvasPainter {
        void ExecuteInPainterThread(const std::function<void()>& function, const char* name) override
        {
            exec_in_thread(&worker, function, false, name);
        }
        QThread worker;
    };
    Rig rig;
    ThreadedPainter painter;
    painter.worker.start();
    rig.dock->SetPainter(&painter);
    AnimationManager& store = rig.store();
    store.SetKeyframe(rig.pos(0), Keyframe(1, {0, 0}), false);
    store.SetKeyframe(rig.pos(0), Keyframe(11, {10, 0}), false);
    std::atomic<QThread*> writer{nullptr};
    rig.pos(0)->AddCallback(kAnyThread, [&](Parameter*) { writer = QThread::currentThread(); });
    rig.dock->OnFrameChanged(6);
    ASSERT_TRUE(test_support::wait_until([&]() { return writer.load() != nullptr; }));
    EXPECT_EQ(writer.load(), &painter.worker);
    EXPECT_FLOAT_EQ(static_cast<ParameterCoord2f*>(rig.pos(0))->GetValue().x, 5.0f);
    painter.worker.quit();
    painter.worker.wait();
    store.SetParameterWriter({});
}

// A release on the ruler ends the scrub preview in the painter thread. The call reaches the source
// while it lives, and a source that went before the painter thread came to the call is not reached:
// the painter thread is held until the source is gone.
TEST(TimelineDock, TheScrubEndReachesOnlyASourceThatStillLives)
{
    struct ThreadedPainter : timeline_test::CanvasPainter {
        void ExecuteInPainterThread(const std::function<void()>& function, const char* name) override
        {
            exec_in_thread(&worker, function, false, name);
        }
        QThread worker;
    };
    // Counts the ends of the preview in a counter that outlives it.
    struct Source : AnimatedFieldSet {
        explicit Source(std::atomic<int>& ends) : ends(ends) {}
        void SetPreviewRendering(bool preview) override { ends += preview ? 0 : 1; }
        std::atomic<int>& ends;
    };
    Rig rig;
    ThreadedPainter painter;
    painter.worker.start();
    rig.dock->SetPainter(&painter);
    rig.dock->resize(900, 120);
    rig.dock->show();
    QWidget* ruler = rig.widget()->GetRuler();
    const QPoint at(ruler->width() / 3, ruler->height() / 4);
    auto drain = [&] {
        std::atomic<bool> done{false};
        painter.ExecuteInPainterThread([&] { done = true; }, "drain");
        return test_support::wait_until([&] { return done.load(); });
    };
    std::atomic<int> ends{0};
    for (const bool goesFirst : {false, true}) {
        SCOPED_TRACE(goesFirst ? "source gone first" : "source alive");
        auto source = std::make_unique<Source>(ends);
        rig.editor.SetSource(source.get());
        std::atomic<bool> hold{true};
        painter.ExecuteInPainterThread(
            [&] {
                for (int i = 0; i < 20000 && hold.load(); ++i)
                    QThread::msleep(1);
            },
            "hold");
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, at);
        if (goesFirst) {
            rig.editor.SetSource(&rig.fields);
            source.reset();
        }
        hold = false;
        ASSERT_TRUE(drain());
        EXPECT_EQ(ends.load(), 1) << "one release, reached only while the source lived";
        rig.editor.SetSource(&rig.fields);
    }
    painter.worker.quit();
    painter.worker.wait();
    rig.store().SetParameterWriter({});
}

namespace {

// The system's temporary folder pointed at a folder of the test's own, where a render makes its private
// folders.
struct RenderTempFolder {
    RenderTempFolder() : previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~RenderTempFolder() { qputenv("TMPDIR", previous); }
    QStringList Entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir;
    QByteArray previous;
};

} // namespace

// A final render of a video writes its frames into a private folder of its own while it runs. However the
// render ends, cancelled from its progress window after a frame or encoded by ffmpeg to the end, the
// frames and the folder go with it, and so does the encoder's work folder.
TEST(TimelineDock, AFinalRenderRemovesItsVideoFramesWhenItEnds)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled after a frame" : "encoded to the end");
        Rig rig;
        test_support::MessageRecorder messages;
        if (!cancel && video_encoder_program().isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        AnimationManager& store = rig.store();
        // The cancelled render has frames enough to be stopped while some are written and some are not.
        const int last = cancel ? 24 : 3;
        store.min = 1;
        store.max = last;
        store.SetKeyframe(rig.pos(0), Keyframe(1, {0, 0}), false);
        store.SetKeyframe(rig.pos(0), Keyframe(last, {30, 0}), false);
        QTemporaryDir out;
        const RenderTempFolder temp;
        DialogRendering dialog(nullptr);
        FinalRenderRun run(rig.dock.get(), &dialog);
        QSignalSpy finished(&run, &FinalRenderRun::Finished);
        FinalRenderSettings settings;
        settings.path = out.path();
        settings.type = "video";
        settings.format = "mkv";
        settings.codec = "libx264";
        settings.fps = "24";
        settings.crf = final_render_crf_from_quality(95, settings.codec);
        // Each frame is complete as soon as it is asked for.
        rig.fields.SetRenderedIterations(5000);
        ASSERT_TRUE(run.Start(settings));

        // The folder the render writes its frames to.
        const QStringList made = QDir(temp.dir.path()).entryList({"tavrine-frames-*"}, QDir::Dirs);
        ASSERT_EQ(made.size(), 1) << temp.Entries().join(" ").toStdString();
        const QString folder = QDir(temp.dir.path()).filePath(made[0]);
        const auto written = [&folder] { return QDir(folder).entryList({"*.png"}, QDir::Files); };
        QStringList frames;
        if (cancel) {
            // Frames are written as the next ones come.
            for (int guard = 0; store.renderMode && written().isEmpty() && guard < 1000; ++guard)
                rig.dock->OnCoronaRepaintFinished(true, false, false);
            ASSERT_TRUE(store.renderMode) << "still rendering";
            frames = written();
            auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            ASSERT_EQ(finished.count(), 1);
            EXPECT_FALSE(finished.at(0).at(0).toBool());
        } else {
            for (int guard = 0; store.renderMode && guard < 1000; ++guard)
                rig.dock->OnCoronaRepaintFinished(true, false, false);
            ASSERT_TRUE(run.IsRunning()) << "encoding " << messages.messages.join("; ").toStdString();
            frames = written();
            EXPECT_EQ(frames.size(), 3) << "every frame is there for the encoder";
            ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
            EXPECT_TRUE(finished.at(0).at(0).toBool()) << messages.messages.join("; ").toStdString();
            EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath("anim.mkv")));
        }
        ASSERT_FALSE(frames.isEmpty());
        for (const QString& frame : frames)
            EXPECT_FALSE(QFile::exists(QDir(folder).filePath(frame))) << frame.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(temp.Entries().isEmpty()) << temp.Entries().join(" ").toStdString();
        EXPECT_FALSE(store.finalRender);
    }
}

TEST(TimelineDock, CutAndDeleteAreOneStepEach)
{
    Rig rig;
    test_support::MessageRecorder messages;
    AnimationManager& store = rig.store();
    rig.AddKeysAt(10);
    rig.AddKeysAt(14);
    rig.store().frameCache.SetFrame(12, QPixmap(2, 2), 5000);
    rig.dock->resize(900, 120);
    rig.dock->show();
    TimelineWidget* widget = rig.widget();
    widget->RemoveSelectedKeyframes();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0], "Please select keyframes to remove.");

    // Select 10 through the public path a user takes: a press on its keyframe cell.
    QTest::mouseClick(
        widget->GetRuler(), Qt::LeftButton, Qt::ShiftModifier,
        QPoint(int((10 - 0.5) * widget->GetRuler()->width() / 100.0), widget->GetRuler()->height() - 2));
    ASSERT_EQ(widget->GetSelectedFrames(), std::set<int>{10});
    widget->CopyKeyframes(true);
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), QList<int>{14});
    EXPECT_FALSE(store.frameCache.Frames().contains(12)) << "the cut invalidates the frames its keys shaped";
    EXPECT_EQ(widget->GetClipboard().size(), 8u);
    rig.painter.actions.Undo();
    EXPECT_EQ(store.GetKeys(rig.pos(0)).keys(), (QList<int>{10, 14}));
    rig.painter.actions.Undo(); // the key added at 14
    rig.painter.actions.Undo(); // the key added at 10
    EXPECT_FALSE(rig.painter.actions.CanUndo());
}

TEST(TimelineWidget, RightClicksOfferTheKeyframeAndPasteMenus)
{
    Rig rig;
    rig.dock->resize(900, 120);
    rig.dock->show();
    rig.AddKeysAt(10);
    TimelineWidget* widget = rig.widget();
    QWidget* ruler = widget->GetRuler();
    auto cell = [&](int frame) {
        return QPoint(int((frame - 0.5) * ruler->width() / 100.0), ruler->height() - 2);
    };
    QTest::mouseClick(ruler, Qt::RightButton, Qt::NoModifier, cell(30));
    EXPECT_TRUE(rig.opened.empty()) << "nothing selected and nothing to paste";
    EXPECT_EQ(rig.store().currentFrame, 30);

    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, cell(10));
    QTest::mouseClick(ruler, Qt::RightButton, Qt::NoModifier, cell(10));
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened.back(), widget->GetKeyframeMenu());

    widget->CopyKeyframes(false);
    QTest::mouseClick(ruler, Qt::RightButton, Qt::NoModifier, cell(50));
    ASSERT_EQ(rig.opened.size(), 2u);
    EXPECT_EQ(rig.opened.back(), widget->GetPasteMenu());
    // "Cancel" empties the clipboard, and then no menu offers a paste.
    widget->GetPasteMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(widget->GetClipboard().empty());
    QTest::mouseClick(ruler, Qt::RightButton, Qt::NoModifier, cell(50));
    EXPECT_EQ(rig.opened.size(), 2u);
}
