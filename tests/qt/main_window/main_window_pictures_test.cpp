// Pictures saved flattened and opened as one fluid layer, with the real painter thread.
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "actions/fluid_undo_layout.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

using main_window_test::answer_no_to_questions;
using test_support::wait_until;

namespace {

using test_support::MessageRecorder;

} // namespace

TEST(MainWindowPictures, SavedPicturesReadBackAndABrokenOneLeavesTheArtwork)
{
    {
        test_support::clear_settings();
    }
    MessageRecorder messages;
    QTemporaryDir folder;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));

    for (const char* suffix : {"png", "jpg", "bmp", "tif"}) {
        SCOPED_TRACE(suffix);
        const QString path = folder.path() + "/flat." + suffix;
        window.SaveFile(path, {}, false);
        ASSERT_TRUE(wait_until([&]() { return QFile::exists(path) && !window.IsProcessing(); }, 60000));
        QImageReader reader(path);
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(picture.size(), QSize(2000, 1500));
        // A flattened copy does not hold the layers: the native file stays the one the artwork needs.
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty() || window.GetCurrentFilename().endsWith(suffix));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();

    const QString picture = folder.path() + "/flat.png";
    window.OpenArtwork(picture, true);
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename() == picture && !window.IsProcessing(); },
                           60000));
    EXPECT_TRUE(window.windowTitle().contains("flat.png"));

    // A file that calls itself a picture but is not one: a message, and the open artwork stays.
    const QString broken = folder.path() + "/broken.png";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture at all");
    }
    // A picture just opened is what its file holds: replacing it asks nothing.
    bool asked = false;
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<DialogQuestion*>(w); box && box->isVisible()) {
                timer->stop();
                asked = true;
                box->GetButton(QuestionButton::NO)->click();
            }
        }
    });
    timer->start(30);
    window.OpenArtwork(broken, true);
    EXPECT_FALSE(asked);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to open the file"))
        << messages.messages.first().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(window.GetCurrentFilename(), picture);

    // An unknown format is refused with the save message and nothing is written.
    messages.messages.clear();
    const QString unknown = folder.path() + "/forest.xyz";
    window.SaveFile(unknown, {}, false);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to save the file into"))
        << messages.messages.first().toStdString();
    EXPECT_FALSE(QFile::exists(unknown));
    asked = false;
    timer->start(30);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
    // The refused save changed nothing: the picture is still what its file holds.
    EXPECT_FALSE(asked);
}

namespace {

// The composited canvas's bytes, as the user sees the artwork.
std::vector<unsigned char> canvas_bytes(MainWindow& window)
{
    std::vector<unsigned char> bytes;
    main_window_test::in_painter(window, [&bytes](Painter* p) {
        const Image* image = p->GetCanvas()->GetImage();
        bytes.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    });
    return bytes;
}

struct History {
    int steps = 0;
    bool pending = false;
    std::size_t stepBytes = 0;    // the current step's undo data
    std::size_t pictureBytes = 0; // the fluid cells of the whole picture, as a whole copy holds them
};

History history_of(MainWindow& window)
{
    History h;
    main_window_test::in_painter(window, [&h](Painter* p) {
        h.steps = p->GetActions()->GetCurrentIndex() + 1;
        h.pending = p->HasPendingFluidAction();
        p->GetActions()->UseCurrentAction([&h](Action* a) { h.stepBytes = a ? a->GetDataSize() : 0; });
        const FluidSnapshot& snapshot = FluidSnapshot::Instance();
        h.pictureBytes = std::size_t(snapshot.GetWidth()) * std::size_t(snapshot.GetHeight()) *
                         std::size_t(snapshot.GetLayout().CellBytes());
    });
    return h;
}

} // namespace

// A picture opened from its file is dry paint everywhere: a stroke's undo step holds the stroke's part of
// it, not the whole picture (a large picture's whole copy ran the program out of memory), and its undo
// and redo still give back every pixel.
TEST(MainWindowPictures, AStrokeOnAnOpenedPictureKeepsOnlyItsAreaForTheUndo)
{
    test_support::clear_settings();
    MessageRecorder messages;
    QTemporaryDir folder;
    const QString path = folder.path() + "/gradient.png";
    {
        QImage picture(2400, 1800, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 2400, 1800);
        gradient.setColorAt(0, QColor(240, 200, 120));
        gradient.setColorAt(1, QColor(40, 90, 160));
        p.fillRect(picture.rect(), gradient);
        p.end();
        ASSERT_TRUE(picture.save(path));
    }
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.FocusCanvas();
    main_window_test::KeyRouter router(window);
    Painter* painter = main_window_test::painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();

    window.OpenArtwork(path, true);
    ASSERT_TRUE(wait_until(
        "the picture to open",
        [&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2400, 1800));
    ASSERT_TRUE(main_window_test::wait_passes(painter, 3));
    const std::vector<unsigned char> opened = canvas_bytes(window);
    ASSERT_EQ(history_of(window).steps, 0);

    main_window_test::stroke(canvas, painter, 600, 400, 900, 500);
    History h;
    ASSERT_TRUE(wait_until(
        "the stroke's step to be recorded",
        [&]() {
            h = history_of(window);
            return h.steps == 1 && !h.pending;
        },
        60000, [&]() { return std::to_string(h.steps) + " steps, pending " + std::to_string(h.pending); }));
    // The paint stops flowing, so that the pictures compared stay put.
    main_window_test::in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
    });
    ASSERT_TRUE(main_window_test::wait_passes(painter, 2));
    const std::vector<unsigned char> painted = canvas_bytes(window);
    ASSERT_NE(painted, opened) << "the stroke left no paint";
    h = history_of(window);
    ASSERT_GT(h.pictureBytes, std::size_t(2400) * 1800 * 10);
    // The stroke covers some 350 x 150 of the picture's 2400 x 1800 pixels.
    EXPECT_GT(h.stepBytes, 0u);
    EXPECT_LT(h.stepBytes, h.pictureBytes / 20)
        << "the undo step holds " << h.stepBytes << " of the picture's " << h.pictureBytes << " bytes";

    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until(
        "the undo", [&]() { return history_of(window).steps == 0; }, 60000));
    ASSERT_TRUE(main_window_test::wait_passes(painter, 2));
    EXPECT_TRUE(canvas_bytes(window) == opened) << "the undo did not give the opened picture back";

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until(
        "the redo", [&]() { return history_of(window).steps == 1; }, 60000));
    ASSERT_TRUE(main_window_test::wait_passes(painter, 2));
    EXPECT_TRUE(canvas_bytes(window) == painted) << "the redo did not give the stroke back";
    h = history_of(window);
    EXPECT_LT(h.stepBytes, h.pictureBytes / 20) << "after the undo and redo the step holds " << h.stepBytes;
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    main_window_test::answer_no_to_questions(&window);
}

namespace {

const QString kPsdScript = test_support::source_path("tests/files/psd_check.py");

QByteArray run_psd_script(const QStringList& arguments)
{
    QProcess python;
    python.start("/usr/bin/python3", QStringList{kPsdScript} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

} // namespace

// Layered PSD files from the window: one written by an independent writer opens with its layers, the
// artwork saves back as a PSD that the independent reader reads, and a damaged one leaves the artwork.
TEST(MainWindowPictures, LayeredPsdOpensWithItsLayersAndSavesBack)
{
    {
        test_support::clear_settings();
    }
    MessageRecorder messages;
    QTemporaryDir folder;
    const QString written = folder.path() + "/three.psd";
    run_psd_script({"write", written});
    ASSERT_TRUE(QFile::exists(written));

    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    answer_no_to_questions(&window);

    window.OpenArtwork(written, true);
    ASSERT_TRUE(
        wait_until([&]() { return window.GetCurrentFilename() == written && !window.IsProcessing(); }, 60000))
        << messages.messages.join("\n").toStdString();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    PainterQtInterface* painter = window.GetPainter();
    int layers = 0;
    QSize size;
    std::atomic<bool> read{false};
    painter->ExecuteInPainterThread(
        [&]() {
            layers = painter->GetLayerManager()->GetLayerCount();
            size = QSize(painter->GetCanvas()->GetWidth(), painter->GetCanvas()->GetHeight());
            read = true;
        },
        "");
    ASSERT_TRUE(wait_until([&]() { return read.load(); }));
    EXPECT_EQ(layers, 3);
    EXPECT_EQ(size, QSize(6, 4));

    const QString saved = folder.path() + "/back.psd";
    window.SaveFile(saved, {}, false);
    // The window takes the saved file's name once the save has ended: wait for that too, as the broken
    // open below must leave this name.
    ASSERT_TRUE(wait_until(
        [&]() {
            return QFile::exists(saved) && !window.IsProcessing() && window.GetCurrentFilename() == saved;
        },
        60000));
    const QJsonObject file = QJsonDocument::fromJson(run_psd_script({"read", saved})).object();
    EXPECT_EQ(file["width"].toInt(), 6);
    EXPECT_EQ(file["height"].toInt(), 4);
    // The paper goes first as a layer of its own, "Canvas", then the three layers.
    const QJsonArray savedLayers = file["layers"].toArray();
    ASSERT_EQ(savedLayers.size(), 4);
    EXPECT_EQ(savedLayers[0].toObject()["name"].toString(), "Canvas");

    // Not a PSD at all: a message, and the open artwork stays.
    messages.messages.clear();
    const QString broken = folder.path() + "/broken.PSD";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("8BPS but nothing after it");
    }
    const QString before = window.GetCurrentFilename();
    window.OpenArtwork(broken, true);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to open the file"))
        << messages.messages.first().toStdString();
    ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing(); }));
    EXPECT_EQ(window.GetCurrentFilename(), before);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
