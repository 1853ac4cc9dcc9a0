// A saved artwork with an entry taken out, opened by File > Open as a new user opens it: real key events on
// the real window, the Open and Save As dialogs answered as a user answers them; screenshots go to the test
// output.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_painter_support.h"
#include "main_window_x_input.h"

#include "files/file_format_aquarelle.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "support/archive_test_support.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using main_window_test::in_painter;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// The current layer's pixels.
std::vector<unsigned char> current_pixels(MainWindow& window)
{
    std::vector<unsigned char> bytes;
    in_painter(window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerBitmap*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        const Image* image = layer->GetImage();
        bytes.assign(image->GetPixels(),
                     image->GetPixels() + std::size_t(image->GetWidth()) * image->GetHeight() * 4);
    });
    return bytes;
}

// Opens path by Ctrl+O and the Open dialog, answering No to the question about the open artwork, and waits
// until the window has said something and is idle again.
void open_by_dialog(main_window_test::CanvasWindow& w, test_support::MessageRecorder& messages,
                    const QString& path)
{
    messages.messages.clear();
    const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&w.window));
    const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogOpen", path));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QTest::keyClick(w.Handle(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(wait_until(
        [&]() {
            return !messages.messages.isEmpty() && !w.window.IsProcessing() &&
                   QApplication::activeModalWidget() == nullptr;
        },
        60000));
    ASSERT_TRUE(wait_passes(w.painter, 2));
}

} // namespace

// The artwork without its layer picture is refused with a text naming the picture: the untitled artwork the
// user had stays, and Ctrl+S asks for a name, leaving the file as it was. The one without its flow map opens
// under its own name with the blue layer as saved and says the flow map was cleared.
TEST(MainWindowOpenDamaged, AnArtworkWithoutItsLayerPictureIsRefusedAndOneWithoutAMapSaysSo)
{
    main_window_test::CanvasWindow w;
    w.Open();
    ASSERT_TRUE(w.ready);
    QTemporaryDir folder;
    const QString saved = QFileInfo(folder.filePath("blue.tav")).absoluteFilePath();
    // A blue block on the first layer, saved by the program's own saver; the window stays untitled. The
    // pixels the file holds are taken in the same call as the save: a pass may still redraw the live layer.
    bool written = false;
    std::vector<unsigned char> blue;
    in_painter(w.window, [&](Painter* p) {
        auto* layer = dynamic_cast<LayerFluid*>(p->GetLayerManager()->GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        layer->GetImage()->FillBox(BoundingBox<int>(400, 300, 1199, 899), ColorAPremul(220, 60, 10, 255));
        layer->UpdateMidAFromImage();
        p->GetLayerManager()->RedrawWholeLayer(layer);
        FileFormatAquarelle(p).Save(saved, nullptr);
        const Image* image = layer->GetImage();
        blue.assign(image->GetPixels(),
                    image->GetPixels() + std::size_t(image->GetWidth()) * image->GetHeight() * 4);
        written = true;
    });
    ASSERT_TRUE(written);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    std::vector<archive_test::Entry> entries;
    ASSERT_TRUE(archive_test::read_entries(saved, &entries));
    const auto without = [&](const QString& name, const QString& path) {
        std::vector<archive_test::Entry> kept;
        for (const archive_test::Entry& e : entries)
            if (e.name != name)
                kept.push_back(e);
        EXPECT_EQ(kept.size() + 1, entries.size()) << name.toStdString();
        EXPECT_TRUE(archive_test::write_entries(path, kept));
    };
    const QString lacking = QFileInfo(folder.filePath("lacking.tav")).absoluteFilePath();
    const QString dry = QFileInfo(folder.filePath("dry.tav")).absoluteFilePath();
    without("layer0.png", lacking);
    without("layer0_flow.dat", dry);
    const QByteArray lackingBytes = archive_test::file_bytes(lacking);
    const QString untitled = w.window.windowTitle();
    ASSERT_TRUE(untitled.contains("TavrineArtwork.tav")) << untitled.toStdString();
    ASSERT_EQ(w.window.GetCurrentFilename(), QString());

    test_support::MessageRecorder messages;
    const std::vector<unsigned char> before = current_pixels(w.window);
    ASSERT_NO_FATAL_FAILURE(open_by_dialog(w, messages, lacking));
    EXPECT_EQ(
        messages.messages,
        QStringList{
            QString("Unable to open the file '%1'.\n\nMissing layer picture: layer0.png").arg(lacking)});
    EXPECT_EQ(w.window.windowTitle(), untitled);
    EXPECT_EQ(w.window.GetCurrentFilename(), QString());
    EXPECT_TRUE(current_pixels(w.window) == before) << "the artwork the user had stays as it was";
    w.Shot("open_damaged_1_refused");

    // Ctrl+S asks for a name: the file that was not read is never written.
    bool askedForAName = false;
    std::unique_ptr<QTimer> cancel(new QTimer());
    QObject::connect(cancel.get(), &QTimer::timeout, [&askedForAName] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == "FileDialogSaveAs") {
            askedForAName = true;
            dialog->reject();
        }
    });
    cancel->start(30);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QTest::keyClick(w.Handle(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(
        wait_until([&]() { return askedForAName && QApplication::activeModalWidget() == nullptr; }, 60000));
    cancel->stop();
    EXPECT_TRUE(archive_test::file_bytes(lacking) == lackingBytes) << "the file was written over";

    // The flow map is one the open can make anew: the artwork opens under its name and says so.
    ASSERT_NO_FATAL_FAILURE(open_by_dialog(w, messages, dry));
    EXPECT_EQ(messages.messages,
              QStringList{"Parts of this artwork were missing or damaged and have been reset:\n\n"
                          "layer0_flow.dat (layer '" +
                          QString::fromStdString([&] {
                              std::string name;
                              in_painter(w.window, [&](Painter* p) {
                                  if (Layer* layer = p->GetLayerManager()->GetCurrentLayer())
                                      name = layer->GetName();
                              });
                              return name;
                          }()) +
                          "') is missing; its flow map was cleared."});
    EXPECT_TRUE(w.window.windowTitle().contains("dry.tav")) << w.window.windowTitle().toStdString();
    EXPECT_EQ(w.window.GetCurrentFilename(), dry);
    EXPECT_TRUE(current_pixels(w.window) == blue) << "the layer opens as saved";
    w.Shot("open_damaged_2_reset_said");
}

// The Open dialog's File name box as a user types into it, key by key through the X server with the pointer
// resting where the completer's list opens: first a picture that is not there (the dialog says so), its OK,
// Ctrl+A, then the path of one that is, in folders below the dialog's own, and Return. The picture typed
// last opens (the title names it), not a folder the completer passed on the way.
TEST(MainWindowOpenDamaged, APathTypedAfterAMistypedOneOpensThatPicture)
{
    main_window_test::CanvasWindow w;
    w.Open();
    ASSERT_TRUE(w.ready);
    test_support::MessageRecorder messages;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sketches/harbour")));
    const QString typed = QDir(dir.path()).filePath("sketches/harbour/sky.png");
    const QString missing = QDir(dir.path()).filePath("sketches/harbor/skies.png");
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    ASSERT_TRUE(picture.save(typed));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QString state, boxText;
    // The dialog runs a loop of its own: a timer looks for it there, and takes the road once it shows.
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&]() {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || !files->isVisible())
            return;
        look.stop();
        QLineEdit* name = files->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            state = "the Open dialog has no File name box";
            files->reject();
            return;
        }
        const QPoint box = name->mapToGlobal(name->rect().center());
        const QPoint below = box + QPoint(0, name->height() * 2);
        if (!main_window_test::x_keys({"mousemove", "--sync", QString::number(box.x()),
                                       QString::number(box.y()), "click", "1", "mousemove", "--sync",
                                       QString::number(below.x()), QString::number(below.y())}) ||
            !main_window_test::x_type(missing)) {
            state = "xdotool did not type";
            files->reject();
            return;
        }
        // The dialog's message runs its own loop, which the timer's looks reach.
        QString warning;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&]() {
            auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible())
                return;
            answer.stop();
            warning = message->text();
            message->accept();
        });
        answer.start();
        main_window_test::x_keys({"key", "Return"});
        if (!wait_until("the message to come and close",
                        [&]() { return !warning.isEmpty() && QApplication::activeModalWidget() == files; })) {
            state = "no message about the missing picture, or it stayed open";
            files->reject();
            return;
        }
        // Back in the box, as the user clicks it (with no window manager the X focus does not come back to
        // the dialog by itself when its message closes).
        main_window_test::x_keys({"mousemove", "--sync", QString::number(box.x()), QString::number(box.y()),
                                  "click", "1", "mousemove", "--sync", QString::number(below.x()),
                                  QString::number(below.y())});
        if (!wait_until("the File name box to take the keys",
                        [&]() { return name->hasFocus() && files->isActiveWindow(); })) {
            state = "the File name box did not take the focus";
            files->reject();
            return;
        }
        main_window_test::x_keys({"key", "ctrl+a"});
        main_window_test::x_type(typed);
        files->grab().save(test_support::output_dir() + "/open_path_retyped.png");
        boxText = name->text();
        main_window_test::x_keys({"key", "Return"});
        if (!wait_until(
                "the Open dialog to close", [&]() { return !files->isVisible(); }, 10000)) {
            state = "the Open dialog stayed open: " + name->text();
            files->reject();
        }
    });
    look.start();
    QTest::keyClick(w.Handle(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_FALSE(look.isActive()) << "no Open dialog came";
    ASSERT_TRUE(state.isEmpty()) << state.toStdString();
    EXPECT_EQ(boxText.toStdString(), typed.toStdString()) << "the box holds more than the user typed";
    EXPECT_TRUE(wait_until(
        "the typed picture to open",
        [&]() { return w.window.windowTitle().contains("sky.png") && !w.window.IsProcessing(); }, 60000))
        << "title '" << w.window.windowTitle().toStdString()
        << "'; said: " << messages.messages.join(" | ").toStdString();
    w.window.grab().save(test_support::output_dir() + "/open_path_retyped_opened.png");
}
