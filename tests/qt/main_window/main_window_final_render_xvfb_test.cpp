// The animation as a new user meets it, in the real window on a real display: keyframes set from the
// timeline dock, the ruler scrubbed, the animation played, the Final Render dialog opened from the File
// menu, and 24 frames rendered as PNG pictures and then as a video, which ffprobe checks and whose first
// and last frames are compared with the pictures. What the fields would draw belongs to the corona layers;
// here a small field set stands in for them, animated through the same timeline, and each rendered frame is
// the canvas. Screenshots go to test-output/.
#include "main_window_painter_support.h"
#include "main_window_x_input.h"
#include "question_test_support.h"

#include "core/online_service_settings.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/animation/animated_field_set.h"
#include "model/animation/animation_manager.h"
#include "model/animation/video_encoder.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/keyframe_field_editor.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/online/dialog_publish.h"
#include "qt/online/gallery_account.h"
#include "qt/online/online_test_support.h"
#include "qt/panels/final_render_run.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "support/animation_store_reset.h"
#include "support/local_service_server.h"
#include "support/message_recorder.h"
#include "support/picture_compare.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include <xcb/xcb.h>

using namespace main_window_test;

namespace {

// A field set whose frames are ready as soon as they are asked for: the render request is answered on the
// next turn of the event loop, as the painter answers when a corona pass completes.
class InstantFields : public AnimatedFieldSet {
public:
    void SetRenderRequest(bool request) override
    {
        AnimatedFieldSet::SetRenderRequest(request);
        if (!request || !dock)
            return;
        SetRenderedIterations(GetTargetIterations());
        QMetaObject::invokeMethod(
            dock, [d = dock]() { d->OnCoronaRepaintFinished(true, false, false); }, Qt::QueuedConnection);
    }
    TimelineDock* dock = nullptr;
};

QPoint ruler_point(const TimelineWidget* widget, int frame)
{
    const AnimationManager& store = AnimationManager::Instance();
    const QWidget* ruler = widget->GetRuler();
    const double p = double(ruler->width()) / double(store.max - store.min + 1);
    return QPoint(int((frame - store.min + 0.5) * p), ruler->height() / 4);
}

// A 96 x 64 canvas (24 frames stay quick) and the timeline dock shown over one field whose renders finish at
// once, frames 1 to 24.
struct KeyedFieldTimeline {
    void Open(MainWindow& window, Painter* painter)
    {
        window.ResizeArtwork(96, 64, 72, 0, 0);
        ASSERT_TRUE(test_support::wait_until("the small canvas",
                                             [&]() { return painter->GetCanvas()->GetWidth() == 96; }));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog(5000));
        dock = window.GetTimelineDock();
        fields.dock = dock;
        fields.AddField({10, 10}, 1);
        editor.SetSource(&fields);
        editor.SetActions(painter->GetActions());
        dock->SetFieldEditor(&editor);
        dock->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock, 60000));
        AnimationManager::Instance().SetRange(1, 24);
        QCoreApplication::processEvents();
        timeline = dock->GetTimelineWidget();
        ruler = timeline->GetRuler();
        pos =
            static_cast<ParameterCoord2f*>(fields.GetFieldParameter(0, AnimatedFieldParameterIds::FIELD_POS));
    }
    InstantFields fields;
    KeyframeFieldEditor editor;
    TimelineDock* dock = nullptr;
    TimelineWidget* timeline = nullptr;
    QWidget* ruler = nullptr;
    ParameterCoord2f* pos = nullptr;
};

// Runs the dialog the menu opens: sets it up with the given step, shoots it and clicks Render.
void render_from_menu(MainWindow& window, const QString& shot,
                      const std::function<void(DialogFinalRender*)>& setUp)
{
    bool handled = false;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(test_support::wait_until(
            [&]() { return window.GetFinalRenderDialog() && window.GetFinalRenderDialog()->isVisible(); }));
        DialogFinalRender* dialog = window.GetFinalRenderDialog();
        setUp(dialog);
        QCoreApplication::processEvents();
        dialog->grab().save(test_support::output_dir() + "/" + shot);
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonRender"), Qt::LeftButton);
        handled = true;
        if (dialog->isVisible())
            dialog->reject();
    });
    menu_action(window, "menuFile_final_render")->trigger();
    EXPECT_TRUE(handled);
}

double mean_difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255.0;
    double sum = 0.0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

TEST(MainWindowFinalRender, KeyframesScrubPlayAndRenderPicturesAndAVideo)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    test_support::reset_animation_store();
    Painter* painter = painter_of(window);
    KeyedFieldTimeline keyed;
    ASSERT_NO_FATAL_FAILURE(keyed.Open(window, painter));
    TimelineDock* dock = keyed.dock;
    AnimationManager& store = AnimationManager::Instance();
    TimelineWidget* timeline = keyed.timeline;
    QWidget* ruler = keyed.ruler;
    ParameterCoord2f* pos = keyed.pos;

    // Keyframes at 1 and 24: the field moves between them.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 1));
    EXPECT_EQ(store.currentFrame, 1);
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 24));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == 24; }));
    pos->SetValue({70.0f, 40.0f});
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    ASSERT_TRUE(store.GetKeyframe(pos, 1) && store.GetKeyframe(pos, 24));

    // Scrub to the middle: the field is halfway.
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 24));
    for (int f = 22; f >= 12; f -= 2) {
        const QPoint at = ruler_point(timeline, f);
        QMouseEvent move(QEvent::MouseMove, at, ruler->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(ruler, &move);
    }
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 12));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == 12; }));
    ASSERT_TRUE(
        test_support::wait_until([&]() { return pos->GetValue().x > 20.0f && pos->GetValue().x < 60.0f; }));
    dock->grab().save(test_support::output_dir() + "/final_render_timeline_scrubbed.png");

    // Play a few frames, then stop.
    auto* play = dock->findChild<QPushButton*>("buttonPlay");
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(test_support::wait_until([&]() { return store.currentFrame != 12; })) << "playback moves";
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(play->isChecked());

    // 24 frames as PNG pictures, from the File menu.
    QTemporaryDir out;
    const QString pictures = out.filePath("walk");
    render_from_menu(window, "final_render_dialog_png.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("walk");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(24);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; }));
    QStringList files = QDir(pictures).entryList({"walk.*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 24) << files.join(" ").toStdString();
    EXPECT_EQ(files.first(), "walk.00001.png");
    EXPECT_EQ(files.last(), "walk.00024.png");
    const QImage first(QDir(pictures).filePath(files.first()));
    const QImage last(QDir(pictures).filePath(files.last()));
    EXPECT_EQ(first.size(), QSize(96, 64));
    EXPECT_EQ(store.min, 1) << "the play range is back";
    EXPECT_EQ(store.max, 24);
    window.grab().save(test_support::output_dir() + "/final_render_after_png.png");

    // The same 24 frames as an H.264 video.
    if (video_encoder_program().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "no ffmpeg or ffprobe on this machine";
    QSignalSpy finished(window.GetFinalRenderRun(), &FinalRenderRun::Finished);
    test_support::MessageRecorder messages;
    const QString videoFolder = out.filePath("video");
    QDir().mkpath(videoFolder);
    render_from_menu(window, "final_render_dialog_video.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return videoFolder; });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("mkv");
        dialog->findChild<QComboBox*>("comboBoxCodec")->setCurrentText("H.264");
        dialog->findChild<QLineEdit*>("lineEditFps")->setText("24");
        dialog->findChild<QSpinBox*>("spinboxCrf")->setValue(100);
    });
    const QString video = QDir(videoFolder).filePath("walk.mkv");
    ASSERT_TRUE(test_support::wait_until([&]() { return finished.count() == 1; }))
        << messages.messages.join("|").toStdString();
    EXPECT_TRUE(finished.first().first().toBool()) << messages.messages.join("|").toStdString();
    ASSERT_TRUE(QFile::exists(video)) << QDir(videoFolder).entryList().join(" ").toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1", video});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString report = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(report.contains("codec_name=h264")) << report.toStdString();
    EXPECT_TRUE(report.contains("width=96")) << report.toStdString();
    EXPECT_TRUE(report.contains("height=64")) << report.toStdString();
    EXPECT_TRUE(report.contains("nb_read_frames=24")) << report.toStdString();
    // The first and the last frame decoded from the video look like the pictures.
    for (auto [index, picture] : {std::pair<int, const QImage*>{0, &first}, {23, &last}}) {
        const QString decoded = out.filePath(QString("decoded%1.png").arg(index));
        QProcess ffmpeg;
        ffmpeg.start(video_encoder_program(),
                     {"-nostdin", "-v", "error", "-i", video, "-vf", QString("select=eq(n\\,%1)").arg(index),
                      "-vframes", "1", decoded});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        const QImage frame(decoded);
        ASSERT_FALSE(frame.isNull()) << index;
        EXPECT_LT(mean_difference(frame, *picture), 6.0) << "frame " << index;
    }
    window.grab().save(test_support::output_dir() + "/final_render_after_video.png");
    dock->SetFieldEditor(nullptr);
}

namespace {

// The layer's own iteration target (TARGET_ITERATIONS), as a file read sets it; the preview renders to it.
void set_fields_target(MainWindow& window, int iterations)
{
    in_painter(window, [iterations](Painter* p) {
        auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        int n = iterations;
        layer->GetCoronaFields()
            ->GetParameters()
            .GetInt(CoronaFieldsParameterIds::TARGET_ITERATIONS)
            ->SetValueOutClamped(n);
    });
}

// A fresh window (the animation store emptied) on a 96 x 64 artwork with a corona layer added from the
// Layers dock and the timeline shown; pos is the layer's first field's position. The layer's fields
// render 40 iterations a frame, which keeps previews quick. realWriter: the animated values are written in
// the painter thread, as the program writes them, not at once in the GUI thread.
void small_corona_layer_and_timeline(MainWindow& window, ParameterCoord2f** pos, TimelineDock** dock,
                                     bool realWriter = false)
{
    ASSERT_TRUE(show_first_artwork(window));
    test_support::reset_animation_store(realWriter);
    Painter* painter = painter_of(window);
    window.ResizeArtwork(96, 64, 72, 0, 0);
    ASSERT_TRUE(test_support::wait_until([&]() { return painter->GetCanvas()->GetWidth() == 96; }));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog(5000));
    QTest::mouseClick(window.findChild<QAbstractButton*>("buttonNewCorona"), Qt::LeftButton);
    ASSERT_TRUE(test_support::wait_until([&]() {
        in_painter(window, [pos](Painter* p) {
            if (auto* l = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer()))
                *pos = l->GetCoronaFields()->FieldAt(0)->Pos();
        });
        return *pos != nullptr;
    }));
    ASSERT_NO_FATAL_FAILURE(set_fields_target(window, 40));
    *dock = window.GetTimelineDock();
    (*dock)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(*dock, 60000));
    // The canvas's field editor takes up the new layer's fields after the layer change.
    AnimatedFieldSource* source =
        (*dock)->GetFieldEditor() ? (*dock)->GetFieldEditor()->GetSource() : nullptr;
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(test_support::wait_until([&]() { return source->GetTargetIterations() == 40; }))
        << source->GetTargetIterations();
}

// Keys at the frames first and last, set from the timeline dock's ruler and key button; the first field
// moves by (30, 20) between them.
void key_the_field_at(MainWindow& window, TimelineDock* dock, ParameterCoord2f* pos, int first, int last)
{
    AnimationManager& store = AnimationManager::Instance();
    TimelineWidget* timeline = dock->GetTimelineWidget();
    QWidget* ruler = timeline->GetRuler();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, first));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == first; }));
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, last));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == last; }));
    in_painter(window, [&](Painter*) {
        const Coord2d<float> start = pos->GetValue();
        pos->SetValue({start.x + 30.0f, start.y + 20.0f});
    });
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    ASSERT_TRUE(store.GetKeyframe(pos, first) && store.GetKeyframe(pos, last));
}

// Keys at frame 1 and at the last frame.
void key_the_field_at_both_ends(MainWindow& window, TimelineDock* dock, ParameterCoord2f* pos, int last)
{
    key_the_field_at(window, dock, pos, 1, last);
}

} // namespace

// A corona field animated from the timeline renders to pictures through File > Final Render: the real
// corona layer renders each frame to its target iterations and the frames show the field moving.
TEST(MainWindowCorona, RendersThreeFramesOfAnAnimatedFieldThroughFinalRender)
{
    MainWindow window;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock));
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, 3);
    QCoreApplication::processEvents();
    TimelineWidget* timeline = dock->GetTimelineWidget();
    QWidget* ruler = timeline->GetRuler();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 1));
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 3));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == 3; }));
    Coord2d<float> start;
    in_painter(window, [&](Painter*) {
        start = pos->GetValue();
        pos->SetValue({start.x + 30.0f, start.y + 20.0f});
    });
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    ASSERT_TRUE(store.GetKeyframe(pos, 1) && store.GetKeyframe(pos, 3));

    QTemporaryDir out;
    const QString pictures = out.filePath("corona");
    render_from_menu(window, "corona_final_render_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("corona");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(3);
        // A few corona updates a frame keep the render quick.
        auto* iterations = dialog->findChild<QAbstractSpinBox*>("spinBoxIterations");
        ASSERT_NE(iterations, nullptr);
        iterations->setProperty("value", 3);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; }, 120000));
    const QStringList files = QDir(pictures).entryList({"corona.*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(" ").toStdString();
    QImage frames[3];
    for (int i = 0; i < 3; ++i) {
        frames[i] = QImage(QDir(pictures).filePath(files[i]));
        frames[i].save(test_support::output_dir() + QString("/corona_final_render_frame_%1.png").arg(i + 1));
    }
    EXPECT_GT(mean_difference(frames[0], frames[1]), 0.0);
    EXPECT_GT(mean_difference(frames[1], frames[2]), 0.0);
    EXPECT_GT(mean_difference(frames[0], frames[2]), 0.0);
    window.grab().save(test_support::output_dir() + "/corona_final_render_after.png");
}

// A final render of 24 corona frames: its progress window's clocks run (the total time and, once a
// frame is done, the time left), and afterwards a preview renders at the preview's own iteration count
// again, not at the render's.
TEST(MainWindowCorona, TheFinalRenderClocksRunAndThePreviewKeepsItsOwnIterations)
{
    MainWindow window;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock));
    AnimatedFieldSource* source = dock->GetFieldEditor()->GetSource();
    ASSERT_NE(source, nullptr);
    const int previewIterations = source->GetTargetIterations();
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, 24);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(key_the_field_at_both_ends(window, dock, pos, 24));

    QTemporaryDir out;
    const QString pictures = out.filePath("clocks");
    const int renderIterations = 150;
    render_from_menu(window, "corona_final_render_clocks_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("clocks");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(24);
        dialog->findChild<QAbstractSpinBox*>("spinBoxIterations")->setProperty("value", renderIterations);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    DialogRendering* progress = window.findChild<DialogRendering*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->IsClockRunning());
    EXPECT_EQ(source->GetTargetIterations(), renderIterations);
    const QString zeroTotal = DialogRendering::tr("Total: %1").arg("00:00:00");
    // Once a frame is done and others remain, the time left is the mean frame time for each of them.
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return QDir(pictures).entryList({"clocks.*.png"}, QDir::Files).size() >= 1; }, 120000));
    if (window.GetFinalRenderRun()->IsRunning() && store.currentFrame < store.max) {
        ASSERT_TRUE(progress->mEstimateProvider);
        EXPECT_GT(progress->mEstimateProvider(), 0.0f);
    }
    // Once a second has passed, the total shows it.
    ASSERT_TRUE(
        test_support::wait_until([&]() { return progress->GetTotalLabel()->text() != zeroTotal; }, 60000))
        << progress->GetTotalLabel()->text().toStdString();
    const QString total1 = progress->GetTotalLabel()->text();
    progress->grab().save(test_support::output_dir() + "/corona_final_render_clocks_1.png");
    // A second later the total has moved on.
    ASSERT_TRUE(test_support::wait_until([&]() { return progress->GetTotalLabel()->text() != total1; }));
    progress->grab().save(test_support::output_dir() + "/corona_final_render_clocks_2.png");
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; }, 300000));
    EXPECT_EQ(QDir(pictures).entryList({"clocks.*.png"}, QDir::Files).size(), 24);
    EXPECT_FALSE(progress->IsClockRunning());

    // The preview after it: the preview's own iterations, each keyed frame into the cache.
    EXPECT_EQ(source->GetTargetIterations(), previewIterations);
    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test_support::wait_until([&]() { return window.isActiveWindow(); }));
    QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test_support::wait_until([&]() { return modes.count() >= 2 && !store.renderMode; }, 300000));
    EXPECT_EQ(store.frameCache.Frames().size(), 24);
    EXPECT_TRUE(store.IsFrameCached(12));
}

// The preview renders each frame to the fields' own iteration target, and a final render at the dialog's
// steps leaves the frames the preview cached outside its range counted as cached: the ruler keeps their
// marks and playback shows them without rendering them again.
TEST(MainWindowCorona, ThePreviewRendersToTheFieldsTargetAndItsFramesOutlastAFinalRender)
{
    MainWindow window;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock));
    const int fieldsTarget = 30;
    ASSERT_NO_FATAL_FAILURE(set_fields_target(window, fieldsTarget));
    AnimatedFieldSource* source = dock->GetFieldEditor()->GetSource();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(test_support::wait_until([&]() { return source->GetTargetIterations() == fieldsTarget; }))
        << source->GetTargetIterations();
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, 4);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(key_the_field_at_both_ends(window, dock, pos, 4));

    // Layer > Corona Fields > Render Animation Preview by its key.
    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    auto preview = [&]() {
        modes.clear();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(test_support::wait_until([&]() { return window.isActiveWindow(); }));
        QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(
            test_support::wait_until([&]() { return modes.count() >= 2 && !store.renderMode; }, 120000));
    };
    preview();
    EXPECT_EQ(store.frameCache.GetTargetIterations(), fieldsTarget);
    EXPECT_EQ(store.frameCache.Frames().size(), 4);
    for (int f = 1; f <= 4; ++f)
        EXPECT_TRUE(store.IsFrameCached(f)) << "frame " << f << " after the preview";

    QTemporaryDir out;
    const QString pictures = out.filePath("outlast");
    render_from_menu(window, "corona_final_render_outlast_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("outlast");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(2);
        dialog->findChild<QAbstractSpinBox*>("spinBoxIterations")->setProperty("value", 3);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; }, 120000));
    EXPECT_EQ(QDir(pictures).entryList({"outlast.*.png"}, QDir::Files).size(), 2);
    EXPECT_EQ(source->GetTargetIterations(), fieldsTarget);
    EXPECT_EQ(store.frameCache.GetTargetIterations(), fieldsTarget);
    for (int f = 3; f <= 4; ++f)
        EXPECT_TRUE(store.IsFrameCached(f)) << "frame " << f << " after the final render";
    window.grab().save(test_support::output_dir() + "/corona_final_render_outlast_ruler.png");

    // A second preview renders only the frames the final render went over.
    QSignalSpy renders(painter_of(window), &PainterQtInterface::CoronaRenderStarted);
    preview();
    EXPECT_LE(renders.count(), 2);
    EXPECT_EQ(store.frameCache.Frames().size(), 4);
}

// A final render after a preview, at the preview's own steps: the layer then shows the last frame rendered
// to the very count the render asks for, and still the first frame is rendered from its own fields, not
// taken from what the layer shows. The progress window names the frame being rendered, and closes before a
// render that found nothing to render says so.
TEST(MainWindowCorona, AFinalRenderAfterAPreviewRendersEveryFrameFromItsOwnFields)
{
    MainWindow window;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock));
    const int fieldsTarget = 30;
    ASSERT_NO_FATAL_FAILURE(set_fields_target(window, fieldsTarget));
    AnimatedFieldSource* source = dock->GetFieldEditor()->GetSource();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(test_support::wait_until([&]() { return source->GetTargetIterations() == fieldsTarget; }));
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, 4);
    QCoreApplication::processEvents();
    // Before any key there is nothing to render: the message comes with the progress window gone.
    QStringList told;
    bool progressShown = false;
    const UserMessagePresenter previous =
        set_user_message_presenter([&](UserMessageKind::Enum, const QString& text) {
            told << text;
            auto* progress = window.findChild<DialogRendering*>();
            progressShown = progressShown || (progress && progress->isVisible());
        });
    QTemporaryDir none;
    render_from_menu(window, "corona_final_render_nothing_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return none.filePath("none"); });
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
    });
    EXPECT_TRUE(test_support::wait_until([&]() { return !told.isEmpty(); }));
    set_user_message_presenter(previous);
    ASSERT_EQ(told.size(), 1) << told.join("|").toStdString();
    EXPECT_TRUE(told.first().startsWith("Nothing was rendered")) << told.first().toStdString();
    EXPECT_FALSE(progressShown);
    ASSERT_NE(window.GetFinalRenderRun(), nullptr);
    QSignalSpy ended(window.GetFinalRenderRun(), &FinalRenderRun::Finished);

    ASSERT_NO_FATAL_FAILURE(key_the_field_at_both_ends(window, dock, pos, 4));

    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test_support::wait_until([&]() { return window.isActiveWindow(); }));
    QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test_support::wait_until([&]() { return modes.count() >= 2 && !store.renderMode; }, 120000));
    ASSERT_TRUE(store.IsFrameCached(1) && store.IsFrameCached(4));
    const QImage preview1 = store.frameCache.GetFrame(1).toImage();
    const QImage preview4 = store.frameCache.GetFrame(4).toImage();
    ASSERT_GT(mean_difference(preview1, preview4), 0.5) << "the field does not move between the keys";
    preview1.save(test_support::output_dir() + "/corona_final_render_fresh_preview_1.png");
    preview4.save(test_support::output_dir() + "/corona_final_render_fresh_preview_4.png");

    // Each start of a frame's render, as the progress window shows it then.
    QStringList shown;
    QObject::connect(painter_of(window), &PainterQtInterface::CoronaRenderStarted, &window, [&]() {
        auto* progress = window.findChild<DialogRendering*>();
        if (store.finalRender && progress && progress->isVisible())
            shown << QString("%1 %2").arg(store.currentFrame).arg(progress->GetTopLabel()->text());
    });
    QTemporaryDir out;
    const QString pictures = out.filePath("fresh");
    render_from_menu(window, "corona_final_render_fresh_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("fresh");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(4);
        dialog->findChild<QAbstractSpinBox*>("spinBoxIterations")->setProperty("value", fieldsTarget);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return ended.count() == 1 && !store.renderMode; }, 120000));
    const QStringList files = QDir(pictures).entryList({"fresh.*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 4) << files.join(" ").toStdString();
    const QImage first(QDir(pictures).filePath(files.first()));
    const QImage last(QDir(pictures).filePath(files.last()));
    first.save(test_support::output_dir() + "/corona_final_render_fresh_frame_1.png");
    last.save(test_support::output_dir() + "/corona_final_render_fresh_frame_4.png");
    // Frame 1 shows frame 1's fields, frame 4 frame 4's.
    EXPECT_LT(mean_difference(first, preview1), mean_difference(first, preview4));
    EXPECT_LT(mean_difference(last, preview4), mean_difference(last, preview1));
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& line : shown) {
        const int frame = line.section(' ', 0, 0).toInt();
        EXPECT_EQ(line.section(' ', 1).toStdString(),
                  QString("%1/4 (frame #%2)").arg(frame).arg(frame).toStdString());
    }
}

// Keys at frames 2 and 4 of the range 1 .. 5: the render starts at frame 2, and the progress window names
// the frame that renders from the first frame on, "2/5 (frame #2)", not the range's start.
TEST(MainWindowCorona, TheProgressWindowNamesTheFirstKeyedFrameWhenTheRenderStartsThere)
{
    MainWindow window;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock));
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, 5);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(key_the_field_at(window, dock, pos, 2, 4));
    ASSERT_NE(dock->GetFieldEditor(), nullptr);

    // Each start of a frame's render, as the progress window shows it then.
    QStringList shown;
    QObject::connect(painter_of(window), &PainterQtInterface::CoronaRenderStarted, &window, [&]() {
        auto* progress = window.findChild<DialogRendering*>();
        if (store.finalRender && progress && progress->isVisible())
            shown << QString("%1 %2").arg(store.currentFrame).arg(progress->GetTopLabel()->text());
    });
    QTemporaryDir out;
    const QString pictures = out.filePath("keys");
    render_from_menu(window, "corona_final_render_later_key_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return pictures; });
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("keys");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QSpinBox*>("spinboxSeqStart")->setValue(1);
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(5);
        // A few corona updates a frame keep the render quick.
        auto* iterations = dialog->findChild<QAbstractSpinBox*>("spinBoxIterations");
        ASSERT_NE(iterations, nullptr);
        iterations->setProperty("value", 3);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return !window.GetFinalRenderRun()->IsRunning() && !store.renderMode; }, 120000));
    const QStringList files = QDir(pictures).entryList({"keys.*.png"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 5) << files.join(" ").toStdString();
    ASSERT_FALSE(shown.isEmpty()) << "no frame's render was seen starting";
    EXPECT_EQ(shown.first().section(' ', 0, 0), "2") << shown.join(" | ").toStdString();
    for (const QString& line : shown) {
        const int frame = line.section(' ', 0, 0).toInt();
        EXPECT_EQ(line.section(' ', 1).toStdString(), QString("%1/5 (frame #%1)").arg(frame).toStdString());
    }
}

// The Path field's folder dialog takes the folder a user types into its Directory box, not the one it
// was browsing when the typed name was confirmed.
TEST(MainWindowFinalRender, TheFolderTypedIntoThePathDialogIsTheRenderPath)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    QTemporaryDir out;
    const QString typed = QDir(out.path()).filePath("typed here");
    ASSERT_TRUE(QDir().mkpath(typed));
    QString shownPath, chooserState;
    bool handled = false;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(test_support::wait_until(
            [&]() { return window.GetFinalRenderDialog() && window.GetFinalRenderDialog()->isVisible(); }));
        DialogFinalRender* dialog = window.GetFinalRenderDialog();
        const QString before = dialog->RenderPath();
        ASSERT_NE(before, typed);
        // The folder dialog runs its own loop: it is answered from a timer, as a user types into it.
        QTimer::singleShot(0, [&]() {
            QFileDialog* chooser = nullptr;
            const bool up = test_support::wait_until([&]() {
                chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return chooser && chooser->isVisible();
            });
            QLineEdit* name = chooser ? chooser->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!up || !name) {
                chooserState = up ? "the folder dialog has no Directory box" : "no folder dialog came";
                if (chooser)
                    chooser->reject();
                return;
            }
            // Pasted: typed key by key, the box's completer takes the keys.
            QTest::mouseClick(name, Qt::LeftButton);
            name->setText(typed);
            chooser->grab().save(test_support::output_dir() + "/final_render_path_typed.png");
            QTest::keyClick(name, Qt::Key_Return);
            if (!test_support::wait_until([&]() { return !chooser->isVisible(); }, 10000)) {
                chooserState = "the folder dialog stayed open";
                chooser->reject();
            }
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        shownPath = dialog->RenderPath();
        dialog->grab().save(test_support::output_dir() + "/final_render_path_taken.png");
        handled = true;
        dialog->reject();
    });
    menu_action(window, "menuFile_final_render")->trigger();
    ASSERT_TRUE(handled);
    ASSERT_TRUE(chooserState.isEmpty()) << chooserState.toStdString();
    EXPECT_EQ(shownPath.toStdString(), typed.toStdString());
}

using main_window_test::x_keys;
using main_window_test::x_type;

// The road of a user who first mistypes the folder: the Directory box takes a folder that does not exist
// key by key ("Directory not found"), the message's OK, Ctrl+A and the folder that does exist, typed key by
// key, then Return. The Path is the folder typed last, not the root the box's completer passed on the way.
TEST(MainWindowFinalRender, AFolderTypedAfterAMistypedOneIsThePathNotTheRoot)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    QTemporaryDir out;
    const QString typed = QDir(out.path()).filePath("frames");
    const QString missing = QDir(out.path()).filePath("framez/none");
    ASSERT_TRUE(QDir().mkpath(typed));
    QString shownPath, chooserState, warning, boxText;
    bool handled = false;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(test_support::wait_until("the Final Render dialog", [&]() {
            return window.GetFinalRenderDialog() && window.GetFinalRenderDialog()->isVisible();
        }));
        DialogFinalRender* dialog = window.GetFinalRenderDialog();
        // The folder dialog and its message run loops of their own: each is answered from a timer.
        QTimer::singleShot(0, [&]() {
            QFileDialog* chooser = nullptr;
            const bool up = test_support::wait_until("the folder dialog", [&]() {
                chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return chooser && chooser->isVisible();
            });
            QLineEdit* name = chooser ? chooser->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!up || !name) {
                chooserState = up ? "the folder dialog has no Directory box" : "no folder dialog came";
                if (chooser)
                    chooser->reject();
                return;
            }
            // A click into the box through the X server, and the pointer let rest a little below it, where
            // the completer's list opens as the user types.
            const QPoint box = name->mapToGlobal(name->rect().center());
            const QPoint below = box + QPoint(0, name->height() * 2);
            if (!x_keys({"mousemove", "--sync", QString::number(box.x()), QString::number(box.y()), "click",
                         "1", "mousemove", "--sync", QString::number(below.x()),
                         QString::number(below.y())}) ||
                !x_type(missing)) {
                chooserState = "xdotool did not type";
                chooser->reject();
                return;
            }
            // The message runs its own loop, which the timer's looks reach.
            QTimer answer;
            answer.setInterval(50);
            QObject::connect(&answer, &QTimer::timeout, [&]() {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                answer.stop();
                warning = box->text();
                box->grab().save(test_support::output_dir() + "/final_render_path_not_found.png");
                QAbstractButton* ok = question_test::button_of(box, "OK");
                if (ok)
                    QTest::mouseClick(ok, Qt::LeftButton);
                else
                    box->reject();
            });
            answer.start();
            x_keys({"key", "Return"});
            if (!test_support::wait_until("the message to come and close", [&]() {
                    return !warning.isEmpty() && QApplication::activeModalWidget() == chooser;
                })) {
                chooserState = "the message stayed open";
                chooser->reject();
                return;
            }
            x_keys({"key", "ctrl+a"});
            x_type(typed);
            chooser->grab().save(test_support::output_dir() + "/final_render_path_retyped.png");
            // The box holds what the user typed, nothing the dialog wrote into it meanwhile.
            boxText = name->text();
            x_keys({"key", "Return"});
            if (!test_support::wait_until(
                    "the folder dialog to close", [&]() { return !chooser->isVisible(); }, 10000)) {
                chooserState = "the folder dialog stayed open: " + name->text();
                chooser->reject();
            }
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        shownPath = dialog->RenderPath();
        dialog->grab().save(test_support::output_dir() + "/final_render_path_retyped_taken.png");
        handled = true;
        dialog->reject();
    });
    menu_action(window, "menuFile_final_render")->trigger();
    ASSERT_TRUE(handled);
    ASSERT_TRUE(chooserState.isEmpty()) << chooserState.toStdString();
    EXPECT_TRUE(warning.contains("Directory not found")) << warning.toStdString();
    EXPECT_EQ(boxText.toStdString(), typed.toStdString());
    EXPECT_EQ(shownPath.toStdString(), typed.toStdString());
}

namespace {

// The part of a window manager that minimises windows, which the test display has none for, played
// through the X server as a window manager plays it: a window it minimises is marked iconic (WM_STATE)
// and unmapped, and the program's requests to minimise one of its windows (WM_CHANGE_STATE sent to the
// root window) are served the same way.
class MinimisingWindowManager {
public:
    MinimisingWindowManager() : mConnection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(mConnection))
            return;
        mRoot = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        mWmState = Atom("WM_STATE");
        mChangeState = Atom("WM_CHANGE_STATE");
        // Messages sent to the root window for its window manager reach those who listen there for one
        // of the kinds of event they are sent as.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            mConnection, xcb_change_window_attributes_checked(mConnection, mRoot, XCB_CW_EVENT_MASK, &mask));
        mReady = !error && mWmState != XCB_ATOM_NONE && mChangeState != XCB_ATOM_NONE;
        std::free(error);
    }
    ~MinimisingWindowManager() { xcb_disconnect(mConnection); }
    MinimisingWindowManager(const MinimisingWindowManager&) = delete;
    MinimisingWindowManager& operator=(const MinimisingWindowManager&) = delete;

    bool IsReady() const { return mReady; }
    // What the window manager does when the user minimises the window.
    void Minimise(WId window)
    {
        const std::uint32_t iconic[2] = {kIconic, XCB_WINDOW_NONE};
        xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), mWmState, mWmState, 32,
                            2, iconic);
        xcb_unmap_window(mConnection, xcb_window_t(window));
        xcb_flush(mConnection);
        mMinimised.insert(window);
    }
    // Serves the requests to minimise that have reached the root window.
    void Serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == mChangeState && message->format == 32 &&
                    message->data.data32[0] == kIconic)
                    Minimise(WId(message->window));
            }
            std::free(event);
        }
    }
    bool HasMinimised(WId window) const { return mMinimised.count(window) != 0; }

private:
    static constexpr std::uint32_t kIconic = 3; // the ICCCM's IconicState

    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            mConnection, xcb_intern_atom(mConnection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* mConnection;
    xcb_window_t mRoot = 0;
    xcb_atom_t mWmState = XCB_ATOM_NONE, mChangeState = XCB_ATOM_NONE;
    bool mReady = false;
    std::set<WId> mMinimised;
};

// Keys at the first and the last frame of the range 1 .. last, the layer's first field moved between them,
// set from the timeline's ruler and its Add Key button.
void key_first_and_last_frame(TimelineDock* dock, ParameterCoord2f* pos, MainWindow& window, int last)
{
    AnimationManager& store = AnimationManager::Instance();
    store.SetRange(1, last);
    QCoreApplication::processEvents();
    TimelineWidget* timeline = dock->GetTimelineWidget();
    QWidget* ruler = timeline->GetRuler();
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 1));
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, last));
    ASSERT_TRUE(test_support::wait_until([&]() { return store.currentFrame == last; }));
    in_painter(window, [&](Painter*) {
        const Coord2d<float> start = pos->GetValue();
        pos->SetValue({start.x + 30.0f, start.y + 20.0f});
    });
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    ASSERT_TRUE(store.GetKeyframe(pos, 1) && store.GetKeyframe(pos, last));
}

} // namespace

// Minimising the progress window of a final render puts the whole program aside: the main window goes
// down with it (the program asks the window manager for it), and the render goes on while both are away,
// to its last frame and the video of them all.
TEST(MainWindowCorona, MinimisingTheRenderingWindowTakesTheMainWindowAlongAndTheRenderGoesOn)
{
    ASSERT_FALSE(video_encoder_program().isEmpty()) << "ffmpeg is a dependency of the program";
    MinimisingWindowManager manager;
    ASSERT_TRUE(manager.IsReady());
    MainWindow window;
    test_support::MessageRecorder messages;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock, true));
    const int frames = 24;
    ASSERT_NO_FATAL_FAILURE(key_first_and_last_frame(dock, pos, window, frames));
    AnimationManager& store = AnimationManager::Instance();

    QTemporaryDir out;
    render_from_menu(window, "corona_final_render_minimise_dialog.png", [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return out.path(); });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        dialog->findChild<QLineEdit*>("lineEditFilename")->setText("away");
        dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("mkv");
        dialog->findChild<QComboBox*>("comboBoxCodec")->setCurrentText("H.264");
        dialog->findChild<QLineEdit*>("lineEditFps")->setText("24");
        dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(frames);
        dialog->findChild<QAbstractSpinBox*>("spinBoxIterations")->setProperty("value", 3);
    });
    ASSERT_TRUE(test_support::wait_until([&]() { return window.GetFinalRenderRun() != nullptr; }));
    FinalRenderRun* run = window.GetFinalRenderRun();
    QSignalSpy finished(run, &FinalRenderRun::Finished);
    DialogRendering* progress = window.findChild<DialogRendering*>();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, 60000));
    ASSERT_TRUE(run->IsRunning());
    ASSERT_EQ(finished.count(), 0);
    const int frameAtMinimise = store.currentFrame;
    progress->grab().save(test_support::output_dir() + "/corona_final_render_minimise_progress.png");

    // The user minimises the progress window.
    manager.Minimise(progress->winId());
    ASSERT_TRUE(test_support::wait_until([&]() {
        manager.Serve();
        return progress->isMinimized() && window.isMinimized() && manager.HasMinimised(window.winId());
    })) << "progress "
        << progress->isMinimized() << ", main window " << window.isMinimized() << ", asked "
        << manager.HasMinimised(window.winId());
    // Frames were left to render once both were away.
    EXPECT_TRUE(run->IsRunning());
    EXPECT_LT(store.currentFrame, frames);

    // Both away, the render goes on to its end.
    ASSERT_TRUE(test_support::wait_until([&]() { return finished.count() == 1; }, 300000))
        << "frame " << store.currentFrame << " of " << frames << " (at the minimise " << frameAtMinimise
        << ")";
    EXPECT_TRUE(finished.first().first().toBool()) << messages.messages.join("|").toStdString();
    const QString video = out.filePath("away.mkv");
    ASSERT_TRUE(QFile::exists(video)) << QDir(out.path()).entryList().join(" ").toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                            "stream=nb_read_frames", "-of", "default=nw=1", video});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString report = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(report.contains(QString("nb_read_frames=%1").arg(frames))) << report.toStdString();
    EXPECT_TRUE(window.isMinimized()) << "restoring is the user's";
}

namespace {

// The canvas the painter holds, all its layers composited.
QImage canvas_copy(MainWindow& window)
{
    QImage copy;
    in_painter(window, [&](Painter* p) {
        const Image* image = p->GetCanvas()->GetImage();
        copy = QImage(image->GetPixels(), image->GetWidth(), image->GetHeight(), image->GetWidth() * 4,
                      QImage::Format_ARGB32_Premultiplied)
                   .copy();
    });
    return copy;
}

} // namespace

// While the canvas shows a cached animation frame instead of the layers, File > Publish sends that frame,
// as the user sees it, and not the layers' own state behind it: the program's frame source, through the
// real dialog, to a gallery on this machine.
TEST(MainWindowCorona, PublishingWhileACachedFrameIsShownSendsThatFrame)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock, true));
    ASSERT_NO_FATAL_FAILURE(key_first_and_last_frame(dock, pos, window, 3));
    AnimationManager& store = AnimationManager::Instance();

    // Layer > Corona Fields > Render Animation Preview by its key: the three frames into the cache.
    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test_support::wait_until([&]() { return window.isActiveWindow(); }));
    QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test_support::wait_until([&]() { return modes.count() >= 2 && !store.renderMode; }, 300000));
    ASSERT_EQ(store.frameCache.Frames().size(), 3);
    // Back at the first frame, its cached picture stands for the layers, which hold another frame.
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonStartPos"), Qt::LeftButton);
    ASSERT_TRUE(
        test_support::wait_until([&]() { return store.currentFrame == 1 && store.showCachedFrame.load(); }));
    const QImage shown = test_support::over_white(store.GetCachedCurrentFrame().toImage());
    ASSERT_FALSE(shown.isNull());
    const QImage layers = test_support::over_white(canvas_copy(window));
    ASSERT_EQ(layers.size(), shown.size());
    const double apart = mean_difference(shown, layers);
    shown.save(test_support::output_dir() + "/corona_publish_cached_frame.png");
    layers.save(test_support::output_dir() + "/corona_publish_layers.png");

    // A gallery account and a gallery that takes the picture.
    test_support::LocalServiceServer server;
    ASSERT_TRUE(server.isListening());
    server.ServeText("/gallery/xx_publish.php", "");
    test_support::configure_online(server.Base());
    set_credential_store(nullptr);
    {
        Settings settings;
        settings.beginGroup("gallery");
        settings.setValue("author", "Anna");
        settings.setValue("email", "anna@example.org");
        settings.endGroup();
    }
    credential_store().Write("s3cret");
    OnlineServiceSettings::SetUserEmail("anna@example.org");

    bool published = false;
    question_test::when_shown<DialogPublish>([&](DialogPublish* dialog) {
        dialog->findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
        dialog->findChild<QLineEdit*>("editName")->setText("Frame one");
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonPublish"), Qt::LeftButton);
        published = test_support::wait_until([&]() { return !dialog->IsBusy(); }, 60000);
        dialog->reject();
    });
    menu_action(window, "menuFile_publish")->trigger();
    ASSERT_TRUE(published);
    QList<test_support::ServiceRequest> sent;
    for (const test_support::ServiceRequest& request : server.requests)
        if (request.path.section('?', 0, 0) == "/gallery/xx_publish.php")
            sent.append(request);
    ASSERT_EQ(sent.size(), 1) << messages.messages.join("|").toStdString();
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(sent[0].fields.value("image"), "JPG"));
    picture.save(test_support::output_dir() + "/corona_publish_sent.png");
    ASSERT_EQ(picture.size(), shown.size());
    const double fromShown = mean_difference(picture, shown);
    EXPECT_LT(fromShown, 4.0);
    EXPECT_GT(apart, 4.0 * fromShown + 1.0)
        << "the layers hold another frame: " << apart << " vs " << fromShown;
    EXPECT_TRUE(messages.messages.contains("Your artwork was successfully published."))
        << messages.messages.join("|").toStdString();
    set_credential_store(nullptr);
}

namespace {

// Opens File with a click on its title and clicks the entry `id`, as the pointer does; what the entry
// opens modally runs inside this call.
void choose_file_entry(MainWindow& window, const char* id)
{
    QMenuBar* bar = window.menuBar();
    QMenu* file = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == "&File")
            file = top->menu();
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(test_support::wait_until([&]() { return file->isVisible(); }, 60000));
    QAction* entry = nullptr;
    for (QAction* a : file->actions())
        if (a->property("id").toString() == QLatin1String(id))
            entry = a;
    ASSERT_NE(entry, nullptr) << id;
    const QPoint at = file->actionGeometry(entry).center();
    QTest::mouseMove(file, at);
    QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// File > Publish chosen while the timeline plays its rendered frames sends the frame the canvas showed
// at that moment, though stopping the playback has the layers render that frame anew from nothing and
// the user presses Publish while they do.
TEST(MainWindowCorona, PublishingDuringPlaybackSendsTheFrameShownWhenChosen)
{
    MainWindow window;
    test_support::MessageRecorder messages;
    ParameterCoord2f* pos = nullptr;
    TimelineDock* dock = nullptr;
    ASSERT_NO_FATAL_FAILURE(small_corona_layer_and_timeline(window, &pos, &dock, true));
    ASSERT_NO_FATAL_FAILURE(key_first_and_last_frame(dock, pos, window, 3));
    AnimationManager& store = AnimationManager::Instance();

    // Layer > Corona Fields > Render Animation Preview by its key: the three frames into the cache.
    QSignalSpy modes(dock, &TimelineDock::RenderModeChanged);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test_support::wait_until([&]() { return window.isActiveWindow(); }, 60000));
    QTest::keyClick(window.windowHandle(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(test_support::wait_until([&]() { return modes.count() >= 2 && !store.renderMode; }, 300000));
    ASSERT_EQ(store.frameCache.Frames().size(), 3);

    // A gallery account and a gallery that takes the picture.
    test_support::LocalServiceServer server;
    ASSERT_TRUE(server.isListening());
    server.ServeText("/gallery/xx_publish.php", "");
    test_support::configure_online(server.Base());
    set_credential_store(nullptr);
    {
        Settings settings;
        settings.beginGroup("gallery");
        settings.setValue("author", "Anna");
        settings.setValue("email", "anna@example.org");
        settings.endGroup();
    }
    credential_store().Write("s3cret");
    OnlineServiceSettings::SetUserEmail("anna@example.org");

    // Play: the canvas shows the cached frames one after another.
    auto* play = dock->findChild<QAbstractButton*>("buttonPlay");
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(play->isChecked());
    const int from = store.currentFrame;
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return store.currentFrame != from && store.showCachedFrame.load(); }, 60000))
        << "nothing plays";

    QImage shown, layers;
    int frameChosen = -1;
    bool published = false;
    question_test::when_shown<DialogPublish>([&](DialogPublish* dialog) {
        // The playback stopped at the frame shown when the entry was chosen; its picture is the cached one.
        frameChosen = store.currentFrame;
        shown = test_support::over_white(store.frameCache.GetFrame(frameChosen).toImage());
        // Stopping had the layers render that frame anew: the canvas shows their render from now on.
        const bool rendering =
            test_support::wait_until([&]() { return !store.showCachedFrame.load(); }, 60000);
        layers = test_support::over_white(canvas_copy(window));
        dialog->findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
        dialog->findChild<QLineEdit*>("editName")->setText("Played");
        if (rendering) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("buttonPublish"), Qt::LeftButton);
            published = test_support::wait_until([&]() { return !dialog->IsBusy(); }, 60000);
        }
        dialog->reject();
    });
    ASSERT_NO_FATAL_FAILURE(choose_file_entry(window, "menuFile_publish"));
    ASSERT_TRUE(test_support::wait_until(
        [&]() { return frameChosen >= 0 && !QApplication::activeModalWidget(); }, 120000));
    EXPECT_FALSE(play->isChecked());
    ASSERT_TRUE(published) << "the layers never rendered the stopped frame anew";
    ASSERT_FALSE(shown.isNull()) << frameChosen;
    QList<test_support::ServiceRequest> sent;
    for (const test_support::ServiceRequest& request : server.requests)
        if (request.path.section('?', 0, 0) == "/gallery/xx_publish.php")
            sent.append(request);
    ASSERT_EQ(sent.size(), 1) << messages.messages.join("|").toStdString();
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(sent[0].fields.value("image"), "JPG"));
    shown.save(test_support::output_dir() + "/corona_publish_played_shown.png");
    layers.save(test_support::output_dir() + "/corona_publish_played_layers.png");
    picture.save(test_support::output_dir() + "/corona_publish_played_sent.png");
    ASSERT_EQ(picture.size(), shown.size());
    const double fromShown = mean_difference(picture, shown);
    EXPECT_LT(fromShown, 4.0) << "frame " << frameChosen << "; the layers' render differs from the shown by "
                              << mean_difference(layers, shown);
    EXPECT_TRUE(messages.messages.contains("Your artwork was successfully published."))
        << messages.messages.join("|").toStdString();
    set_credential_store(nullptr);
}

namespace {

// Opens File > Final Render and runs step in the dialog once it is the active window; a dialog still shown
// afterwards is cancelled.
void in_final_render_dialog(MainWindow& window, const std::function<void(DialogFinalRender*)>& step)
{
    bool ran = false;
    QTimer::singleShot(0, [&]() {
        DialogFinalRender* dialog = nullptr;
        const bool shown = test_support::wait_until(
            [&]() {
                dialog = window.GetFinalRenderDialog();
                return dialog && dialog->isVisible();
            },
            60000);
        // There is no window manager on the test display to activate it.
        if (shown) {
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
        }
        const bool active =
            shown && test_support::wait_until([&]() { return QApplication::activeWindow() == dialog; });
        if (active) {
            step(dialog);
            ran = true;
        }
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    menu_action(window, "menuFile_final_render")->trigger();
    EXPECT_TRUE(ran) << "the Final Render dialog did not come up as the active window";
}

// Clicks in the middle of the dialog's Steps field as the pointer gives them (the second of a quick pair
// is a double click).
void click_steps(DialogFinalRender* dialog, int clicks)
{
    auto* steps = dialog->findChild<QSpinBox*>("spinBoxIterations");
    const QPoint at = steps->mapTo(dialog, steps->rect().center());
    if (clicks == 3)
        QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// The Steps field as a user types into it, in the dialog shown again after it was left with Escape while
// Steps was being edited: a click or three, Ctrl+A, the number, Return (Render) or Tab and Return. The field
// shows the number and the render is given it; below the least number of steps, 1, the field shows 1.
TEST(MainWindowFinalRender, TheStepsTypedIntoTheDialogAreTheStepsOfTheRender)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    test_support::MessageRecorder messages;
    QTemporaryDir out;
    const QString folder = out.filePath("steps");
    int given = -1;
    // The folder chosen and applied, so that Render writes into the temporary folder.
    in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return folder; });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Apply),
                          Qt::LeftButton);
        QObject::connect(dialog, &DialogFinalRender::Accepted, dialog,
                         [&given](RenderParameters& p) { given = p.iterations; });
    });
    struct Case {
        const char* name;
        int clicks;     // 1, or 3 as one selects a field's text
        bool selectAll; // Ctrl+A before the number
        const char* typed;
        Qt::Key end; // Return presses Render; Tab goes to Render, and Return then presses it
        const char* shown;
        int steps;
    };
    const Case cases[] = {
        {"one click, Return", 1, false, "100", Qt::Key_Return, "100", 100},
        {"three clicks, Return", 3, false, "120", Qt::Key_Return, "120", 120},
        {"one click, Ctrl+A, Tab", 1, true, "140", Qt::Key_Tab, "140", 140},
        {"below the least, Ctrl+A, Return", 1, true, "0", Qt::Key_Return, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left while Steps is being edited.
        in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
            click_steps(dialog, 1);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClicks(QApplication::focusWidget(), "250");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible()) << "Escape did not close the dialog";
        });
        given = -1;
        const int told = messages.messages.size();
        QString whileTyped, after;
        in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
            auto* steps = dialog->findChild<QSpinBox*>("spinBoxIterations");
            const QString before = steps->cleanText();
            EXPECT_NE(before.toStdString(), c.shown);
            click_steps(dialog, c.clicks);
            // The keys go where the keyboard sends them: to the widget with the focus.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, steps) << "the click left the focus on "
                                    << (focus ? focus->objectName().toStdString() : "nothing");
            if (c.selectAll)
                QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, c.typed);
            whileTyped = steps->cleanText();
            dialog->grab().save(test_support::output_dir() + "/final_render_steps_typed.png");
            QTest::keyClick(focus, c.end);
            if (c.end == Qt::Key_Tab) {
                ASSERT_EQ(QApplication::focusWidget(), dialog->findChild<QPushButton*>("buttonRender"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            after = steps->cleanText();
            EXPECT_FALSE(dialog->isVisible()) << "Render did not close the dialog";
        });
        EXPECT_EQ(whileTyped.toStdString(), c.typed);
        EXPECT_EQ(after.toStdString(), c.shown);
        // The render starts once the dialog has returned; with no animated fields it says so and ends.
        ASSERT_TRUE(test_support::wait_until([&]() { return messages.messages.size() > told; }))
            << "the render said nothing";
        EXPECT_TRUE(messages.messages.last().startsWith("Nothing was rendered"))
            << messages.messages.last().toStdString();
        EXPECT_EQ(given, c.steps) << "the steps the render was given";
        ASSERT_TRUE(test_support::wait_until([&]() {
            return window.GetFinalRenderRun() && !window.GetFinalRenderRun()->IsRunning();
        })) << "the render did not end";
    }
}

// File > Final Render left with Escape or with Cancel leaves the window as it was: the timeline stays
// closed. The timeline comes up with a render, which it shows.
TEST(MainWindowFinalRender, CancelOrEscapeLeavesTheTimelineClosedAndRenderOpensIt)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    test_support::MessageRecorder messages;
    TimelineDock* timeline = window.GetTimelineDock();
    ASSERT_NE(timeline, nullptr);
    ASSERT_FALSE(timeline->isVisible()) << "a new window starts with the timeline closed";
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
            if (escape)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                                Qt::Key_Escape);
            else
                QTest::mouseClick(
                    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                    Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible()) << "the dialog stayed open";
        });
        // A timeline shown for the dialog would be up by now: it came up as the dialog opened.
        QApplication::processEvents();
        EXPECT_FALSE(timeline->isVisible()) << "the timeline came up";
    }
    window.grab().save(test_support::output_dir() + "/final_render_cancelled_window.png");

    QTemporaryDir out;
    const int told = messages.messages.size();
    in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
        dialog->SetFolderChooser([&](QWidget*, const QString&) { return out.path(); });
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonRender"), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible()) << "Render did not close the dialog";
    });
    EXPECT_TRUE(
        test_support::wait_until("the timeline shown for the render", [&] { return timeline->isVisible(); }));
    // With no animated fields the render says so and ends.
    ASSERT_TRUE(
        test_support::wait_until("the render's word", [&]() { return messages.messages.size() > told; }));
    ASSERT_TRUE(test_support::wait_until("the render ended", [&]() {
        return window.GetFinalRenderRun() && !window.GetFinalRenderRun()->IsRunning();
    }));
}

// Return in the Filename field renders, as Render does. With nothing to render the render says so and
// leaves none of the folders it made for its output behind, however many it made and in how many tries of
// Render; a folder that was there before stays.
TEST(MainWindowFinalRender, ARenderThatWritesNothingLeavesNoFolderItMade)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    test_support::MessageRecorder messages;
    struct Case {
        const char* what;
        const char* before; // a folder chosen first for a video whose test encode is refused, or null
        const char* path;   // the folder of the render, under the temporary folder
        const char* made;   // the first folder of the path that was not there
    };
    const Case cases[] = {
        {"two new folders", nullptr, "renders/ret", "renders"},
        {"a refused video in two new folders, then two more below them", "nest/a", "nest/a/b/c", "nest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const QString made = out.filePath(c.path);
        QString chosen;
        const int told = messages.messages.size();
        in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
            dialog->SetFolderChooser([&](QWidget*, const QString&) { return chosen; });
            auto* format = dialog->findChild<QComboBox*>("comboBoxFormat");
            ASSERT_NE(format, nullptr);
            if (c.before) {
                // The encoder refuses the settings: the dialog stays open with the folders made.
                dialog->SetTestEncoder(
                    [](const FinalRenderSettings&, const QImage&, QString*) { return QString("refused"); });
                format->setCurrentText("mkv");
                chosen = out.filePath(c.before);
                QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
                QTest::mouseClick(dialog->findChild<QPushButton*>("buttonRender"), Qt::LeftButton);
                ASSERT_TRUE(dialog->isVisible()) << "the refused video closed the dialog";
                ASSERT_TRUE(QFileInfo::exists(chosen)) << "the folder was not made for the test encode";
                format->setCurrentText("png");
            }
            chosen = made;
            QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
            auto* name = dialog->findChild<QLineEdit*>("lineEditFilename");
            ASSERT_NE(name, nullptr);
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, "ret");
            QTest::keyClick(name, Qt::Key_Return);
            EXPECT_FALSE(dialog->isVisible()) << "Return did not render";
        });
        ASSERT_TRUE(test_support::wait_until("the render's word", [&]() {
            return messages.messages.size() > told &&
                   messages.messages.last().startsWith("Nothing was rendered");
        })) << messages.messages.join(" | ").toStdString();
        ASSERT_TRUE(test_support::wait_until("the render ended", [&]() {
            return window.GetFinalRenderRun() && !window.GetFinalRenderRun()->IsRunning();
        }));
        // Every folder from the first one made down to the render's own is gone.
        for (QString at = made; at.startsWith(out.filePath(c.made)); at = QFileInfo(at).path())
            EXPECT_FALSE(QFileInfo::exists(at)) << "the empty folder " << at.toStdString() << " was left";
        EXPECT_TRUE(QFileInfo::exists(out.path())) << "the folder that was there before went too";
    }
}

// The Path field as File > Final Render first shows it in a new account: the whole folder the frames go to
// (the artwork's folder, or the pictures folder of an unsaved artwork, with the file name), as the field
// shows it after a change of format, not a short cut of it made before the field had its width.
TEST(MainWindowFinalRender, TheFirstOpeningShowsTheWholeRenderFolder)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString saved = out.filePath("x/picture.tav");
    ASSERT_TRUE(QDir().mkpath(out.filePath("x")));
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "a saved artwork" : "an unsaved artwork");
        // Each in a window of its own: the dialog's first opening.
        MainWindow window;
        ASSERT_TRUE(show_first_artwork(window));
        if (save) {
            const std::unique_ptr<QTimer> answer(answer_file_dialog("FileDialogSaveAs", saved));
            menu_action(window, "menuFile_save_as")->trigger();
            ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
            ASSERT_TRUE(test_support::wait_until(
                "the save to end", [&]() { return !window.IsProcessing() && QFileInfo::exists(saved); },
                60000));
        }
        const QString folder = QDir(save ? out.filePath("x")
                                         : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                                   .filePath("anim");
        QString first, changed, back, whole;
        in_final_render_dialog(window, [&](DialogFinalRender* dialog) {
            auto* path = dialog->findChild<QLineEdit*>("lineEditPath");
            auto* format = dialog->findChild<QComboBox*>("comboBoxFormat");
            ASSERT_NE(path, nullptr);
            ASSERT_NE(format, nullptr);
            ASSERT_EQ(format->currentText().toStdString(), "png");
            first = path->text();
            whole = dialog->RenderPath();
            dialog->grab().save(test_support::output_dir() + "/final_render_first_path" +
                                (save ? "_saved" : "_unsaved") + ".png");
            format->setCurrentText("jpg");
            changed = path->text();
            format->setCurrentText("png");
            back = path->text();
        });
        EXPECT_EQ(whole.toStdString(), folder.toStdString());
        EXPECT_EQ(first.toStdString(), changed.toStdString());
        EXPECT_EQ(first.toStdString(), back.toStdString());
        EXPECT_EQ(first.toStdString(), folder.toStdString()) << "the field is wide enough for the folder";
    }
}

// File > Final Render of some frames while the user stands at a frame of their own: the timeline follows the
// render (its range, the frame that renders) and, once the render is over, shows again the frame, the range
// and the span the user had, pixel for pixel. (A render of frames beyond the span left the span widened to
// them: the span box and the slider showed the render's last frame, and the next save kept it.)
TEST(MainWindowFinalRender, TheTimelineShowsTheUsersFrameAndRangeAgainAfterTheRender)
{
    MainWindow window;
    ASSERT_TRUE(show_first_artwork(window));
    test_support::reset_animation_store();
    Painter* painter = painter_of(window);
    KeyedFieldTimeline keyed;
    ASSERT_NO_FATAL_FAILURE(keyed.Open(window, painter));
    TimelineDock* dock = keyed.dock;
    AnimationManager& store = AnimationManager::Instance();
    TimelineWidget* timeline = keyed.timeline;
    QWidget* ruler = keyed.ruler;
    ParameterCoord2f* pos = keyed.pos;
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 1));
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 24));
    ASSERT_TRUE(test_support::wait_until("frame 24", [&]() { return store.currentFrame == 24; }));
    pos->SetValue({70.0f, 40.0f});
    QTest::mouseClick(dock->findChild<QPushButton*>("buttonAddKeyframe"), Qt::LeftButton);
    ASSERT_TRUE(store.GetKeyframe(pos, 1) && store.GetKeyframe(pos, 24));
    // The user's frame, between the keys.
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, ruler_point(timeline, 12));
    ASSERT_TRUE(test_support::wait_until("frame 12", [&]() { return store.currentFrame == 12; }));

    const auto shown = [&]() {
        QCoreApplication::processEvents();
        return QString("frame %1, range %2-%3, span %4-%5")
            .arg(store.currentFrame)
            .arg(store.min)
            .arg(store.max)
            .arg(store.totalMin)
            .arg(store.totalMax)
            .toStdString();
    };
    const std::string before = shown();
    const QImage look = timeline->grab().toImage();

    const struct {
        const char* name;
        int first, last;
        bool cancel; // the progress window's Cancel once a few frames are written
    } cases[] = {
        {"the whole range", 1, 24, false},
        {"a part of it", 5, 10, false},
        {"beyond the timeline's span", 1, 250, false},
        {"beyond the span, cancelled", 1, 900, true},
    };
    QTemporaryDir out;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = out.filePath(QString("r%1").arg(++n));
        render_from_menu(window, "final_render_user_frame_dialog.png", [&](DialogFinalRender* dialog) {
            dialog->SetFolderChooser([&](QWidget*, const QString&) { return folder; });
            dialog->findChild<QComboBox*>("comboBoxFormat")->setCurrentText("png");
            QTest::mouseClick(dialog->findChild<QPushButton*>("buttonChangePath"), Qt::LeftButton);
            dialog->findChild<QSpinBox*>("spinboxSeqStart")->setValue(c.first);
            dialog->findChild<QSpinBox*>("spinboxSeqEnd")->setValue(c.last);
        });
        const int frames = c.last - c.first + 1;
        const auto written = [&]() { return int(QDir(folder).entryList({"*.png"}, QDir::Files).size()); };
        if (c.cancel) {
            ASSERT_TRUE(test_support::wait_until("a few frames written", [&]() { return written() >= 5; }));
            auto* progress = window.findChild<DialogRendering*>();
            ASSERT_TRUE(progress && progress->isVisible());
            QTest::mouseClick(progress->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        }
        // Over once its frames are written (or it was cancelled) and the run has ended.
        ASSERT_TRUE(test_support::wait_until("the render over", [&]() {
            return (c.cancel || written() == frames) && window.GetFinalRenderRun() &&
                   !window.GetFinalRenderRun()->IsRunning() && !store.renderMode;
        }));
        if (c.cancel) {
            EXPECT_LT(written(), frames) << "the Cancel came after the last frame";
        }
        EXPECT_EQ(shown(), before);
        EXPECT_TRUE(test_support::wait_until(
            "the timeline as before", [&]() { return timeline->grab().toImage() == look; }, 10000))
            << shown();
        timeline->grab().save(test_support::output_dir() + "/final_render_user_frame_" + QString::number(n) +
                              ".png");
    }
    look.save(test_support::output_dir() + "/final_render_user_frame_0.png");
}
