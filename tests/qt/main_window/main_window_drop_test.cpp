#include "qt/main_window/main_window.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Records the messages the window shows instead of opening boxes.
using test_support::MessageRecorder;

// As the toolkit delivers a drop: to the widget that accepted the drag's entry.
bool drop(MainWindow& window, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

} // namespace

TEST(MainWindowDrop, BadDropsSayWhatIsWrongAndChangeNothing)
{
    {
        Settings settings;
        settings.clear();
    }
    QTemporaryDir dir;
    const QString empty = dir.path() + "/empty.png";
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("folder.tav");
    MainWindow window;
    MessageRecorder recorder;
    struct Case {
        QString name;
        QUrl url;
        QString message;
    } cases[] = {
        {"folder", QUrl::fromLocalFile(dir.path() + "/folder.tav"), "Unable to open the file"},
        {"0-byte file", QUrl::fromLocalFile(empty), "Unable to open the file"},
        {"missing file", QUrl::fromLocalFile(dir.path() + "/gone.tav"), "Unable to open the file"},
        {"ftp address", QUrl("ftp://example.org/picture.png"), "Only pictures from files or from web addresses"},
        {"data address", QUrl("data:image/png;base64,AAAA"), "Only pictures from files or from web addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        recorder.messages.clear();
        auto* data = new QMimeData;
        data->setUrls({c.url});
        drop(window, data);
        delete data;
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_TRUE(recorder.messages.first().startsWith(c.message)) << recorder.messages.first().toStdString();
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());
    }
}

TEST(MainWindowDrop, DragsFromOutsideWithFilesOrPicturesAreAccepted)
{
    MainWindow window;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());

    QMimeData text;
    text.setText("just words");
    QDragEnterEvent other(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_FALSE(other.isAccepted());
}
