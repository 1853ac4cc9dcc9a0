// Pictures saved flattened and opened as one fluid layer, with the real painter thread.
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/settings.h"
#include "core/user_messages.h"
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
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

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
