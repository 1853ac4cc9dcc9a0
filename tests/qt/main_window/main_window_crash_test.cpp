// A crash for real: this test starts its own binary as a second program that paints without end, makes
// the autosave run in the middle of a stroke and is then killed with SIGKILL. The next start, in this
// process and on the same data folder, must offer the copy back, open it untitled but named after the file it
// was taken of, showing the paint of the moment of the copy, and leave the user's own file alone.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/platform_paths.h"
#include "files/file_format_common.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QStatusBar>

#include "question_test_support.h"
#include <QMouseEvent>
#include <QProcess>
#include <QRectF>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// Set in the second program: the folder of the user's own file.
constexpr const char* kChildVariable = "TAVRINE_CRASH_TEST_USER_FOLDER";
constexpr const char* kReadyLine = "crash-test: autosaved";
constexpr const char* kPaintingOnLine = "crash-test: painting elsewhere";
constexpr int kWaitMs = 60000;

constexpr float kWidth = 320.0f;
constexpr float kHeight = 240.0f;
// Where the pen goes before the copy and after it, in canvas pixels, and the rectangles that show
// each region's paint (the brush is 40 pixels wide, so the paint reaches 20 pixels past the path).
const QRectF kBeforePath(40, 70, 60, 100);
const QRectF kBeforePaint(50, 90, 40, 60);
const QRectF kAfterPath(220, 70, 60, 100);
const QRectF kAfterPaint(180, 40, 140, 160);

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels of the current layer inside the rectangle whose alpha is not zero, with the wet paint stored
// into the layer first, as a save stores it.
int painted_pixels(MainWindow& window, const QRectF& area)
{
    int painted = -1;
    in_painter(window, [&](Painter* p) {
        p->DryFluidToActiveLayer(false);
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        const Image* image = layer->GetImage();
        const QRect box = area.toRect().intersected(QRect(0, 0, image->GetWidth(), image->GetHeight()));
        painted = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                painted += image->GetPixels()[(std::size_t(y) * image->GetWidth() + x) * 4 + 3] != 0;
    });
    return painted;
}

// A pen on the canvas widget that is pressed once and never lifted; each move waits for a painter pass.
class Pen {
public:
    Pen(QWidget* canvas, Painter* painter) : mCanvas(canvas), mPainter(painter) {}

    void Press(QPointF at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton); }

    // The next point of a looping path inside the area.
    bool MoveWithin(const QRectF& area)
    {
        const double t = 0.35 * mStep++;
        const QPointF at(area.center().x() + 0.5 * area.width() * std::sin(t),
                         area.center().y() + 0.5 * area.height() * std::sin(1.7 * t));
        Send(QEvent::MouseMove, at, Qt::NoButton);
        return wait_passes(mPainter, 1);
    }

private:
    void Send(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button)
    {
        const AffineTransformMapper mapper = mPainter->GetViewport()->GetMapper();
        double x = 0.0, y = 0.0;
        mapper.forward.Map(canvasPoint.x(), canvasPoint.y(), &x, &y);
        const QPointF p(x, y);
        QMouseEvent e(type, p, QPointF(mCanvas->mapToGlobal(p.toPoint())), button, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(mCanvas, &e);
    }

    QWidget* mCanvas;
    Painter* mPainter;
    int mStep = 0;
};

void say(const char* line)
{
    std::cout << "\n" << line << std::endl;
}

// The second program: saves the user's file, paints, autosaves in the middle of the stroke and paints on
// elsewhere until it is killed.
void run_painting_program(const QString& userFolder)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, kWaitMs));
    window.SetupNewArtwork(kWidth, kHeight, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, kWaitMs));
    ASSERT_TRUE(ready_to_paint(window, kWidth, kHeight));
    Painter* painter = painter_of(window);

    const QString mine = userFolder + "/mine.tav";
    std::atomic<bool> saved{false};
    window.SaveFile(
        mine, [&saved]() { saved = true; }, false);
    ASSERT_TRUE(wait_until(
        [&]() { return saved.load() && !window.IsProcessing() && window.windowTitle().contains("mine.tav"); },
        kWaitMs));
    ASSERT_FALSE(AutoSaver::Instance().Exists()) << "the native save keeps no older copy";

    Pen pen(window.GetCanvasWidget(), painter);
    pen.Press(kBeforePath.center());
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(pen.MoveWithin(kBeforePath));
    ASSERT_GT(painted_pixels(window, kBeforePaint), 0);

    // The copy is taken while the pen is down and still moving.
    int outcome = -1;
    QObject context;
    QObject::connect(painter, &PainterQtInterface::AutoSaveFinished, &context,
                     [&outcome](bool ok) { outcome = ok; });
    QElapsedTimer saving;
    saving.start();
    AutoSaver::Instance().Save();
    while (outcome < 0 && saving.elapsed() < kWaitMs)
        ASSERT_TRUE(pen.MoveWithin(kBeforePath));
    ASSERT_EQ(outcome, 1);
    ASSERT_TRUE(AutoSaver::Instance().Exists());
    say(kReadyLine);

    bool told = false;
    QElapsedTimer painting;
    painting.start();
    while (painting.elapsed() < kWaitMs) {
        ASSERT_TRUE(pen.MoveWithin(kAfterPath));
        // Told once a good share of the region is painted, which the copy must not show.
        if (!told && painted_pixels(window, kAfterPath) > int(kAfterPath.width() * kAfterPath.height() / 4)) {
            told = true;
            // What the killed program showed last, beside the recovered window's picture.
            window.grab().save(test_support::output_dir() + "/main_window_crash_killed_program.png");
            say(kPaintingOnLine);
        }
    }
    FAIL() << "the painting program was never killed";
}

// Clicks the button of that text on the next visible message box of that name.
void answer_next_box(const QString& name, const QString& button, bool* asked)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, button, asked]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || !box->isVisible() || box->objectName() != name)
                continue;
            if (QAbstractButton* b = question_test::button_of(box, button)) {
                timer->stop();
                timer->deleteLater();
                *asked = true;
                b->click();
                return;
            }
        }
    });
    timer->start();
}

// The process id written in the lock file, 0 without one.
qint64 lock_holder(const QString& path)
{
    qint64 pid = 0;
    QString host, application;
    return QLockFile(path).getLockInfo(&pid, &host, &application) ? pid : 0;
}

// Kills the second program on every way out of the test, so that no painter is left running.
struct KillOnExit {
    QProcess& process;
    ~KillOnExit()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(kWaitMs);
        }
    }
};

} // namespace

TEST(MainWindowCrash, AKilledProgramsAutosaveIsOfferedBackUntitledAndTheUserFileStaysAsItWas)
{
    const QString childFolder = qEnvironmentVariable(kChildVariable);
    if (!childFolder.isEmpty()) {
        run_painting_program(childFolder);
        return;
    }

    test_support::clear_settings();
    const QString autosave = AutoSaver::Instance().GetFilePath();
    AutoSaver::Instance().RemoveFiles();
    QTemporaryDir userFolder;
    ASSERT_TRUE(userFolder.isValid());
    const QString mine = userFolder.path() + "/mine.tav";

    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, userFolder.path());
    environment.insert("TAVRINE_TEST_REUSE_HOME", qEnvironmentVariable("HOME"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    KillOnExit killer{child};
    child.start();
    ASSERT_TRUE(child.waitForStarted(kWaitMs)) << child.errorString().toStdString();

    QByteArray output;
    auto said = [&](const char* line) {
        output += child.readAllStandardOutput();
        return output.contains(line) || child.state() == QProcess::NotRunning;
    };
    ASSERT_TRUE(wait_until([&]() { return said(kReadyLine); }, kWaitMs));
    ASSERT_TRUE(output.contains(kReadyLine)) << output.toStdString();
    const QByteArray mineBytes = read_all(mine);
    ASSERT_FALSE(mineBytes.isEmpty());
    ASSERT_TRUE(wait_until([&]() { return said(kPaintingOnLine); }, kWaitMs));
    ASSERT_TRUE(output.contains(kPaintingOnLine)) << output.toStdString();

    // No clean-up of any kind runs in the killed program.
    const qint64 killed = child.processId();
    ASSERT_EQ(::kill(pid_t(killed), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QString lockPath = user_data_path() + "/Data/instance.lock";
    EXPECT_EQ(lock_holder(lockPath), killed) << "the killed program's lock stays behind";

    // The copy is a complete artwork of the canvas that was painted.
    ASSERT_TRUE(QFile::exists(autosave));
    EXPECT_FALSE(QFile::exists(autosave + ".tmp"));
    const QByteArray autosaveBytes = read_all(autosave);
    {
        test_support::MessageRecorder messages;
        FileFormatCommon format;
        std::pair<float, float> size{0.0f, 0.0f};
        int layers = 0, margin = -1, units = -1;
        float sampling = 0.0f;
        EXPECT_TRUE(format.CheckFile(autosave, &size, &layers, &margin, &units, &sampling))
            << messages.messages.join("\n").toStdString();
        EXPECT_EQ(size.first, kWidth);
        EXPECT_EQ(size.second, kHeight);
        EXPECT_EQ(layers, 1);
        EXPECT_FALSE(FileFormatCommon::GetThumbnail(autosave).isNull());
    }
    EXPECT_EQ(read_all(mine), mineBytes);

    {
        test_support::MessageRecorder messages;
        bool offered = false;
        answer_next_box("AutosaveQuestion", "Open", &offered);
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return offered; }, kWaitMs)) << "the stale lock hid the copy";
        EXPECT_EQ(lock_holder(lockPath), QCoreApplication::applicationPid())
            << "the new start took the lock over";
        ASSERT_TRUE(wait_until(
            [&]() {
                return !window.IsProcessing() && window.windowTitle().contains("mine.tav*") &&
                       window.windowTitle().contains("320 x 240");
            },
            kWaitMs))
            << window.windowTitle().toStdString();
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());
        // The status line says what came back and from when.
        const QString said = window.statusBar()->currentMessage();
        EXPECT_TRUE(said.startsWith("Recovered 'mine.tav' as it was auto-saved at ")) << said.toStdString();
        Painter* painter = painter_of(window);
        ASSERT_TRUE(wait_passes(painter, 2));
        // The copy is of its moment: the paint before it, none of the paint after it.
        EXPECT_GT(painted_pixels(window, kBeforePaint),
                  int(kBeforePaint.width() * kBeforePaint.height() / 2));
        EXPECT_EQ(painted_pixels(window, kAfterPaint), 0);
        window.grab().save(test_support::output_dir() + "/main_window_crash_recovered.png");

        // Save asks for a name, offering the user's file, never the copy: only the user writes over it.
        QString offeredName;
        bool dialogShown = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "FileDialogSaveAs")
                return;
            dialogShown = true;
            const QStringList files = dialog->selectedFiles();
            offeredName = files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
            dialog->reject();
        });
        watch.start();
        QAction* save = menu_action(window, "menuFile_save");
        ASSERT_NE(save, nullptr);
        save->trigger();
        watch.stop();
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(offeredName, QFileInfo(mine).absoluteFilePath());
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());

        EXPECT_EQ(read_all(autosave), autosaveBytes) << "the copy was written over";

        // The user quits and declines to save the recovered painting: a normal end.
        bool discarded = false;
        answer_next_box("SaveQuestion", "&No", &discarded);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, kWaitMs));
        EXPECT_TRUE(discarded);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    }
    EXPECT_EQ(read_all(mine), mineBytes) << "the user's file was written";
    EXPECT_EQ(QDir(userFolder.path()).entryList(QDir::Files), QStringList{"mine.tav"});
    // The user has said what becomes of the copy: the next start does not report a crash.
    EXPECT_FALSE(QFile::exists(autosave));
    {
        int offers = 0;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&offers]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->objectName() == "AutosaveQuestion") {
                    ++offers;
                    static_cast<QDialog*>(w)->reject();
                }
            }
        });
        watch.start();
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(
            wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, kWaitMs));
        EXPECT_EQ(offers, 0);
        window.close();
        ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, kWaitMs));
    }
    AutoSaver::Instance().RemoveFiles();
}
