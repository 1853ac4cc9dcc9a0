// A final render from the record to the files: the frame loop of the timeline dock, the frame writer with
// its copies before the first and after the last keyframe, and the encode of a video with the real ffmpeg.
#include "qt/panels/final_render_run.h"

#include "core/application_info.h"
#include "model/animation/final_render_frame_writer.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/widgets/dpi_manager.h"
#include "support/message_recorder.h"
#include "support/scoped_translation.h"
#include "support/test_support.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using timeline_test::Rig;

namespace {

// A file that cannot be opened reads as an empty array, which lets a test poll for a file that an
// encoder script has yet to write.
QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Completes every frame the dock asks for until the frame loop ends.
void render_frames(Rig& rig)
{
    rig.fields.SetRenderedIterations(5000);
    // The dock clears renderMode when the loop is over, so the flag is read again on each turn.
    // The guard stops after 1000 repaints: a render that never ends then fails the checks that
    // follow instead of hanging the test.
    for (int guard = 0; rig.store().renderMode && guard < 1000; ++guard)
        rig.dock->OnCoronaRepaintFinished(true, false, false);
}

// A play range from 1 to last with the first field keyed at two frames.
AnimationManager& key_range(Rig& rig, int last, int first_key, int last_key)
{
    // The range starts at 1 and the two keys may lie inside it. With last 10 and keys at 4 and 6,
    // frames 4 to 6 are rendered, 1 to 3 are copies of frame 4 and 7 to 10 are copies of frame 6.
    // The returned reference is the rig's own store, so it must not outlive the rig.
    AnimationManager& store = rig.store();
    store.min = 1;
    store.max = last;
    store.SetKeyframe(rig.pos(0), Keyframe(first_key, {0, 0}), false);
    store.SetKeyframe(rig.pos(0), Keyframe(last_key, {30, 0}), false);
    return store;
}

// An encoder program in `tools` that writes a partial output file and then runs `body`; the render uses it.
void fake_encoder(const QTemporaryDir& tools, const QString& body)
{
    // The loop `for last` leaves the script's last argument, the output path, in `last`.
    // Truncating lets one test call this again with another body for the same folder. The file is
    // closed before it is made executable, because a program still open for writing cannot be
    // started on Linux. The stored path stays in the settings after the test, so a later test that
    // needs the real program has to store its name again.
    QFile f(tools.filePath("ffmpeg"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(("#!/bin/bash\nfor last; do :; done; echo partial > \"$last\"\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Settings settings;
    settings.beginGroup("final_render");
    settings.setValue("ffmpeg", f.fileName());
}

// The file name keeps its default, from which the tests get their "anim" files. A test that needs
// another name or quality changes the returned record before Start.
FinalRenderSettings record(const QString& folder, const QString& type, const QString& format)
{
    FinalRenderSettings s;
    s.path = folder;
    s.type = type;
    s.format = format;
    s.codec = "libx264";
    s.fps = "24";
    s.crf = final_render_crf_from_quality(95, s.codec);
    return s;
}

} // namespace

// Three frames are rendered and seven are copied: the keys are at 4 and 6 in a range of 1 to 10.
TEST(FinalRenderRun, AnImageSequenceFillsTheFramesOutsideTheKeys)
{
    Rig rig;
    test_support::MessageRecorder messages;
    AnimationManager& store = key_range(rig, 10, 4, 6);
    QTemporaryDir root;
    // None of the three folder levels exists, so the run has to make the whole path.
    const QString folder = root.filePath("not/yet/there");
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    // The spy is connected before Start because Finished can be emitted inside Start, as it is
    // when there are no keys.
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(folder, "image", "png")));
    EXPECT_EQ(store.currentFrame, 4) << "the render starts at the first keyframe";
    render_frames(rig);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << messages.messages.join("; ").toStdString();
    QStringList expected;
    // The number is padded to five digits, so frame 4 is anim.00004.png and frame 10 is
    // anim.00010.png. entryList sorts by name, and the padding makes that the same as the frame
    // order.
    for (int i = 1; i <= 10; ++i)
        expected << QString("anim.%1.png").arg(i, 5, 10, QChar('0'));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), expected);
    // Equal bytes show that a frame outside the keys is the nearest keyframe's picture: frame 1
    // matches frame 4, and frame 10 matches frame 6.
    EXPECT_EQ(read(QDir(folder).filePath("anim.00001.png")), read(QDir(folder).filePath("anim.00004.png")));
    EXPECT_EQ(read(QDir(folder).filePath("anim.00010.png")), read(QDir(folder).filePath("anim.00006.png")));
    EXPECT_FALSE(store.finalRender);
    EXPECT_FALSE(dialog.isVisible());
}

// The keys at 1 and 10 span the whole range, so frame 3 is a rendered frame and not a copy. The
// failure therefore comes in the middle of the frame loop.
TEST(FinalRenderRun, AFailingFrameIsToldOnceAndEndsTheRender)
{
    Rig rig;
    test_support::MessageRecorder messages;
    AnimationManager& store = key_range(rig, 10, 1, 10);
    QTemporaryDir root;
    // A folder where frame 3 belongs: its file cannot be made, whoever runs the test.
    ASSERT_TRUE(QDir(root.path()).mkdir("anim.00003.png"));
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(root.path(), "image", "png")));
    render_frames(rig);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // render_frames goes on completing frames as long as renderMode is set, so a failure that did
    // not stop the loop could report again for a later frame. One message means the loop ended at
    // the first.
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join("; ").toStdString();
    EXPECT_TRUE(messages.messages[0].contains(QDir(root.path()).filePath("anim.00003.png")))
        << messages.messages[0].toStdString();
    // The run and both store flags have to be back at rest, or the timeline would still count as
    // rendering.
    EXPECT_FALSE(run.IsRunning());
    EXPECT_FALSE(store.renderMode);
    EXPECT_FALSE(store.finalRender);
}

// Both cases run without a rendering dialog: the run accepts a null one. A refusal makes Start
// return false, while a render with no frames starts and then finishes as failed.
TEST(FinalRenderRun, RefusalsAndNothingToRender)
{
    Rig rig;
    test_support::MessageRecorder messages;
    QTemporaryDir root;
    FinalRenderRun run(rig.dock.get(), nullptr);
    FinalRenderSettings s = record(root.path(), "image", "png");
    // A name that leads out of the chosen folder is refused before anything starts.
    s.filename = "../escape";
    EXPECT_FALSE(run.Start(s));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains("single name"));

    // Made after the refusal, so the count below belongs to the second Start only. That Start
    // returns true although Finished(false) has already been emitted by then.
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    EXPECT_TRUE(run.Start(record(root.path(), "image", "png")));
    ASSERT_EQ(finished.count(), 1) << "no keys: the dock renders nothing";
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(messages.messages.last().contains("Nothing was rendered"));
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
}

TEST(FinalRenderRun, AVideoReplacesTheOldOneOnlyWhenComplete)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    Rig rig;
    test_support::MessageRecorder messages;
    // Keys at 2 and 4 in a range of 1 to 6 give three rendered frames, one copy before them and
    // two after: six in the video.
    key_range(rig, 6, 2, 4);
    QTemporaryDir root;
    QFile old(root.filePath("anim.mkv"));
    old.open(QIODevice::WriteOnly);
    old.write("the user's earlier video");
    old.close();
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    // Nothing since the last frame has waited for the encoder, so the old video must still be
    // there untouched.
    EXPECT_EQ(read(root.filePath("anim.mkv")), QByteArray("the user's earlier video")) << "still encoding";
    // The count is looked at first because wait() waits for a new emission: if the signal had
    // already come, it would sit out the whole minute and fail.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << messages.messages.join("; ").toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames,width",
                            "-of", "csv=p=0", root.filePath("anim.mkv")});
    probe.waitForFinished(20000);
    // ffprobe prints the fields in its own order, not in that of the request, so the width comes
    // first: 8 pixels wide, then 6 decoded frames, one for each frame of the play range.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "8,6");
    // Hidden files are listed too, so a partial video left under a dotted name would show up here.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"anim.mkv"});
}

// One run object goes through three encodes: canceled, failed and timed out. The spy is never
// cleared, so its count goes 1, 2, 3, and the old video has to outlive them all.
TEST(FinalRenderRun, CancelAndFailureOfTheEncode)
{
    Rig rig;
    test_support::MessageRecorder messages;
    AnimationManager& store = key_range(rig, 3, 1, 3);
    QTemporaryDir root, tools;
    auto fake = [&](const QString& body) { fake_encoder(tools, body); };
    QFile old(root.filePath("anim.mkv"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    QString shownDetails;
    // The presenter receives the encoder's log in place of the message box, which would otherwise
    // wait for someone to close it.
    run.SetFailurePresenter([&](const QString&, const QString& details) { shownDetails = details; });
    QSignalSpy finished(&run, &FinalRenderRun::Finished);

    // The progress line goes to the error stream and ends in a carriage return, as ffmpeg's own
    // does. The sleep keeps the encoder alive until the cancel below.
    fake("printf 'frame=    1 fps=1\\r' >&2; sleep 30");
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    ASSERT_TRUE(run.IsRunning()) << "encoding";
    // The run has to stop the encoder, remove the partial file and emit Finished before this emit
    // returns, since the checks that follow do not wait.
    emit dialog.Canceled();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"anim.mkv"})
        << "the partial video is gone";
    EXPECT_EQ(read(root.filePath("anim.mkv")), QByteArray("old"));

    // The script has already written its partial output when it exits with 1, so this covers an
    // encoder that fails after it began to write.
    fake("echo 'Unknown encoder' >&2; exit 1");
    store.SetCurrentFrame(1);
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    ASSERT_TRUE(finished.count() == 2 || finished.wait(60000));
    EXPECT_FALSE(finished.at(1).at(0).toBool());
    EXPECT_TRUE(shownDetails.contains("Unknown encoder"));
    EXPECT_EQ(read(root.filePath("anim.mkv")), QByteArray("old"));

    // A time limit ends a hung encoder with a clear message.
    fake("sleep 30");
    // Set only now, so the two encodes above ran under the limit in force before. It has to run
    // out well before the script's 30 seconds of sleep do.
    run.SetPassTimeLimit(300);
    store.SetCurrentFrame(1);
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    ASSERT_TRUE(finished.count() == 3 || finished.wait(60000));
    EXPECT_TRUE(messages.messages.join("\n").contains("longer than"))
        << messages.messages.join("\n").toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"anim.mkv"});
}

// An encode that the real ffmpeg refuses (a stored quality out of its range) ends in the failure box: a
// critical "Encoding failed" under the program's name, fixed in size, with the encoder's log as its details
// and wide enough for the log's lines; the old video stays.
TEST(FinalRenderRun, ARefusedEncodeShowsTheEncodersLogInAWideBox)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    Rig rig;
    test_support::MessageRecorder messages;
    key_range(rig, 3, 1, 3);
    QTemporaryDir root;
    QFile old(root.filePath("anim.mkv"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    FinalRenderSettings settings = record(root.path(), "video", "mkv");
    // record() works the value out from a quality, so one out of range has to be put in
    // afterwards.
    settings.crf = -5.0;
    {
        // fake_encoder may have left the path of a script in the settings, in a temporary folder
        // that is gone by now. Storing the plain name makes the run use the installed program.
        Settings stored;
        stored.beginGroup("final_render");
        stored.setValue("ffmpeg", "ffmpeg");
    }

    // The box's values are copied while it is open, because the checks run after it has closed.
    struct Seen {
        bool shown = false;
        QString title, text, details;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::WindowFlags flags;
        int width = 0;
        int spacerWidth = 0;
        bool parentless = false;
    } seen;
    // Set up before Start, since nothing else in the test would close the box. The first function
    // finds a visible message box, or gives null while there is none; the second records what it
    // shows and closes it.
    test_support::when_shown(
        &run,
        []() -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    if (box->isVisible())
                        return box;
            return nullptr;
        },
        [&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            seen.shown = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.details = box->detailedText();
            seen.icon = box->icon();
            seen.flags = box->windowFlags();
            seen.width = box->width();
            seen.parentless = box->parentWidget() == nullptr;
            // QMessageBox sets its size from its layout, so a plain resize would not last. What
            // holds the box wide is a spacer item in its grid, and the widest one found is
            // recorded.
            if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
                for (int i = 0; i < grid->count(); ++i)
                    if (QSpacerItem* spacer = grid->itemAt(i)->spacerItem())
                        seen.spacerWidth = std::max(seen.spacerWidth, spacer->sizeHint().width());
            box->grab().save(test_support::output_dir() + "/final_render_encoding_failed.png");
            box->done(QMessageBox::Ok);
        },
        120000);
    ASSERT_TRUE(run.Start(settings)) << messages.messages.join("; ").toStdString();
    render_frames(rig);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(120000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_TRUE(seen.shown) << messages.messages.join("; ").toStdString();
    EXPECT_EQ(seen.text, "Encoding failed");
    EXPECT_EQ(seen.title, detail::ApplicationInfo::Instance().GetApplicationName());
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.parentless);
    EXPECT_TRUE(seen.flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_TRUE(seen.details.contains("crf")) << seen.details.toStdString();
    const int wide = DpiManager::ScaleFrom(400, 96);
    // The box could be wide enough just because of its text, so the spacer is checked as well as
    // the box.
    EXPECT_GE(seen.spacerWidth, wide);
    EXPECT_GE(seen.width, wide);
    EXPECT_EQ(read(root.filePath("anim.mkv")), QByteArray("old"));
}

// The encode is a phase of its own: the dialog's clocks count it from its start, not from the render's.
TEST(FinalRenderRun, TheClocksStartAgainWhenTheEncodeBegins)
{
    Rig rig;
    test_support::MessageRecorder messages;
    key_range(rig, 3, 1, 3);
    QTemporaryDir root, tools;
    // The sleep keeps the encode going while the labels are read.
    fake_encoder(tools, "sleep 30");
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    QLabel* total = dialog.GetTotalLabel();
    EXPECT_EQ(total->text(), "Total: 00:00:00");
    // The frames take a second or more.
    ASSERT_TRUE(test_support::wait_until([&] { return total->text() != "Total: 00:00:00"; }));
    render_frames(rig);
    ASSERT_TRUE(run.IsRunning()) << "encoding " << messages.messages.join("; ").toStdString();
    // The wait above made sure the label had left zero during the frames, so zero here can only
    // come from a restart.
    EXPECT_EQ(total->text(), "Total: 00:00:00");
    EXPECT_TRUE(dialog.IsClockRunning());
    EXPECT_TRUE(dialog.GetTopLabel()->text().startsWith("Encoding frame #"))
        << dialog.GetTopLabel()->text().toStdString();
    // Ends the sleeping encoder before the run and the dialog go out of scope.
    emit dialog.Canceled();
    ASSERT_EQ(finished.count(), 1);
}

// A render folder that cannot be made is one failure with one text, the render dialog's, wherever it is
// found: at the dialog's Render, at the start of the run, and at a frame when the folder went away.
TEST(FinalRenderRun, AFolderThatCannotBeMadeIsToldInTheRenderDialogsWords)
{
    Rig rig;
    test_support::MessageRecorder messages;
    key_range(rig, 3, 1, 3);
    // The translation exists only in the DialogFinalRender context. Dutch text in a message from
    // the run therefore shows that the run takes the dialog's own string and not a copy in another
    // context.
    const test_support::ScopedTranslation dutch(
        {{"DialogFinalRender", "Cannot create folder '%1'", "Kan map '%1' niet maken"}});
    ASSERT_TRUE(dutch.IsInstalled());
    QTemporaryDir root;
    // A file where a folder belongs: no folder can be made under it, whoever runs the test.
    const QString blocker = root.filePath("blocker");
    auto block = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("a file") > 0;
    };
    ASSERT_TRUE(block(blocker));
    // The dialog is expected to add "anim" to the stored path, so it and the first run below are
    // given the same impossible folder.
    const QString under = blocker + "/anim";
    {
        Settings settings;
        settings.setValue("open_save_file_path", blocker);
    }
    DialogFinalRender form;
    form.LoadFromSettings();
    ASSERT_EQ(form.RenderPath(), under);
    form.findChild<QPushButton*>("buttonRender")->click();
    EXPECT_NE(form.result(), QDialog::Accepted);

    FinalRenderRun run(rig.dock.get(), nullptr);
    EXPECT_FALSE(run.Start(record(under, "image", "png")));

    const QString folder = root.filePath("frames");
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(folder, "image", "png")));
    // Start has just made the folder. Swapping it for a file before the first frame is completed
    // means the failure is met while writing a frame, not at the start.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(block(folder));
    render_frames(rig);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());

    // The order is the dialog's Render, the refused Start, then the frame. The whole list is
    // compared, so a second message for any of the three would fail too.
    const QStringList expected = {"Kan map '" + under + "' niet maken", "Kan map '" + under + "' niet maken",
                                  "Kan map '" + folder + "' niet maken"};
    EXPECT_EQ(messages.messages, expected) << messages.messages.join("\n").toStdString();
}

// Video frames the render cannot remove after the encode (one of its frame files has become a folder with
// something in it) are told with the folder that holds them; the render still ends.
TEST(FinalRenderRun, FramesThatCannotBeRemovedAreToldWithTheirFolder)
{
    Rig rig;
    test_support::MessageRecorder messages;
    key_range(rig, 3, 1, 3);
    // The script takes the folder from the argument that holds "tavrine-frames-", replaces the
    // first PNG there with a folder containing "kept", which a plain file removal cannot delete,
    // and writes the folder's path to "frames" in `tools`. The test learns the folder's name only
    // from that file.
    QTemporaryDir root, tools;
    // The encoder's frame input names the frames folder.
    fake_encoder(tools,
                 "for a; do case \"$a\" in *tavrine-frames-*) d=$(dirname \"$a\");; esac; done\n"
                 "f=$(ls \"$d\"/*.png | head -n 1); rm \"$f\"; mkdir -p \"$f/kept\"; echo \"$d\" > \"" +
                     tools.filePath("frames") + "\"");
    DialogRendering dialog(nullptr);
    FinalRenderRun run(rig.dock.get(), &dialog);
    // Does nothing: this test does not check how the encode ends, and no failure box may hold it
    // up.
    run.SetFailurePresenter([](const QString&, const QString&) {});
    QSignalSpy finished(&run, &FinalRenderRun::Finished);
    ASSERT_TRUE(run.Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    // trimmed() drops the newline that echo writes after the path.
    const QString folder = QString::fromUtf8(read(tools.filePath("frames"))).trimmed();
    ASSERT_TRUE(folder.contains("tavrine-frames-")) << folder.toStdString();
    EXPECT_TRUE(messages.messages.contains(QString("Can't remove temporary directory %1").arg(folder)))
        << messages.messages.join("; ").toStdString();
    // The run had to leave the folder behind, so the test removes it.
    EXPECT_TRUE(QDir(folder).removeRecursively());
}

// The window goes while the encoder runs, and the run goes with it, with a frame it cannot remove (the
// file has become a folder with something in it): no message box opens in the window's teardown, the log
// names the folder that stays.
TEST(FinalRenderRun, ARunEndedWithTheWindowTellsTheFramesLeftInTheLogNotInABox)
{
    Rig rig;
    test_support::MessageRecorder messages;
    key_range(rig, 3, 1, 3);
    QTemporaryDir root, tools;
    // The same swap as in the test above, but the script then sleeps, so the encoder is still
    // running when the run is destroyed.
    fake_encoder(tools,
                 "for a; do case \"$a\" in *tavrine-frames-*) d=$(dirname \"$a\");; esac; done\n"
                 "f=$(ls \"$d\"/*.png | head -n 1); rm \"$f\"; mkdir -p \"$f/kept\"; echo \"$d\" > \"" +
                     tools.filePath("frames") + "\"; sleep 30");
    DialogRendering dialog(nullptr);
    // Held by pointer so that it can be destroyed at a chosen moment, while the dock and the
    // dialog are still alive.
    auto run = std::make_unique<FinalRenderRun>(rig.dock.get(), &dialog);
    ASSERT_TRUE(run->Start(record(root.path(), "video", "mkv")));
    render_frames(rig);
    ASSERT_TRUE(run->IsRunning()) << "encoding";
    QString folder;
    // The script writes the path after the swap, so once it can be read the unremovable frame is
    // in place. The file may exist for a moment with nothing in it, hence the check of its
    // content.
    ASSERT_TRUE(test_support::wait_until([&]() {
        folder = QString::fromUtf8(read(tools.filePath("frames"))).trimmed();
        return folder.contains("tavrine-frames-");
    })) << "the encoder did not start";
    // Only the destruction is captured, so the line found in the log must come from the run's
    // teardown.
    testing::internal::CaptureStderr();
    run.reset();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("; ").toStdString();
    EXPECT_NE(log.find(QString("Can't remove temporary directory %1").arg(folder).toStdString()),
              std::string::npos)
        << log;
    EXPECT_TRUE(QDir(folder).removeRecursively());
}
