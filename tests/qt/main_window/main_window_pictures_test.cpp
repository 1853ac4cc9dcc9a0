// Pictures saved flattened and opened as one fluid layer, with the real painter thread.
#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "support/test_support.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

struct MessageRecorder {
    MessageRecorder()
    {
        previous = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.append(text); });
    }
    ~MessageRecorder() { set_user_message_presenter(previous); }
    QStringList messages;
    UserMessagePresenter previous;
};

} // namespace

TEST(MainWindowPictures, SavedPicturesReadBackAndABrokenOneLeavesTheArtwork)
{
    {
        Settings settings;
        settings.clear();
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
        ASSERT_TRUE(wait_until([&]() { return QFile::exists(path) && !window.IsProcessing(); }, 30000));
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
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename() == picture && !window.IsProcessing(); }, 30000));
    EXPECT_TRUE(window.windowTitle().contains("flat.png"));

    // A file that calls itself a picture but is not one: a message, and the open artwork stays.
    const QString broken = folder.path() + "/broken.png";
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture at all");
    }
    // A picture opened as a fluid layer is not stored whole in a picture file: replacing it asks first.
    bool asked = false;
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                timer->stop();
                asked = box->text().contains("Note: You should save it in .tav format");
                box->button(QMessageBox::No)->click();
            }
        }
    });
    timer->start(30);
    window.OpenArtwork(broken, true);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 30000));
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to open the file")) << messages.messages.first().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(window.GetCurrentFilename(), picture);

    // An unknown format is refused with the save message and nothing is written.
    messages.messages.clear();
    const QString unknown = folder.path() + "/forest.xyz";
    window.SaveFile(unknown, {}, false);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 30000));
    EXPECT_TRUE(messages.messages.first().startsWith("Unable to save the file into")) << messages.messages.first().toStdString();
    EXPECT_FALSE(QFile::exists(unknown));
    asked = false;
    timer->start(30);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 30000));
    EXPECT_TRUE(asked);
}
