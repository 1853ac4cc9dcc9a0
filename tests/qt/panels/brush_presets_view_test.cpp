// The older presets list: clicks, and presets dropped as files, web pictures and links, fetched from a
// real server on 127.0.0.1.
#include "qt/panels/brush_presets_view.h"

#include "qt/main_window/local_http_server.h"
#include "qt/online/remote_data.h"
#include "qt/presets/brush_presets_model.h"
#include "qt/startup/application.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using test_support::LocalHttpServer;
using test_support::MessageRecorder;
using test_support::wait_until;

namespace {

const QString kNotValid = QStringLiteral("The brush is not valid.");
const QString kNoDownload = QStringLiteral("Unable to download the brush.");

// The bytes of an older preset file: a picture whose "Comment" text holds the preset.
QByteArray preset_png(const QString& text, QColor color)
{
    QTemporaryDir dir;
    BrushPreset preset;
    preset.text = text;
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(color);
    preset.thumbnail = QPixmap::fromImage(picture);
    const QString path = dir.filePath(QStringLiteral("p.png"));
    if (!preset.Save(path))
        return QByteArray();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a drag from a web page carries: its html, its addresses (either may be missing).
std::unique_ptr<QMimeData> drag_data(const QString& html, const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    if (!html.isEmpty())
        data->setHtml(html);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Points the temporary folder at a private one for the test, so that planted files are the test's own.
struct PrivateTempFolder {
    PrivateTempFolder() : previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~PrivateTempFolder() { qputenv("TMPDIR", previous); }
    QStringList Files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir;
    QByteArray previous;
};

struct PresetsViewFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(server.IsListening());
        ASSERT_EQ(Application::GetTempPath(), temp.dir.path());
        model = std::make_unique<BrushPresetsModel>(QDir(brushes.path()));
        view = std::make_unique<BrushPresetsView>();
        view->SetModel(model.get());
        view->resize(300, 300);
        server.Serve("/wet_edge.png", [this]() { return LocalHttpServer::Ok(wetEdge); });
        server.Serve("/wet_edge.png?size=2&kind=soft", [this]() { return LocalHttpServer::Ok(wetEdge); });
        server.Serve("/download", [this]() { return LocalHttpServer::Ok(wetEdge); });
        server.Serve("/picture.png", []() { return LocalHttpServer::Ok(LocalHttpServer::Png()); });
        server.Serve("/page.png", []() { return LocalHttpServer::Ok("<html>sorry</html>", "text/html"); });
        server.Serve("/huge.png", []() {
            return QByteArray(
                "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\nConnection: close\r\n\r\nxxxx");
        });
        // No length given: only the bytes counted on arrival can stop it.
        server.Serve("/stream.png", [this]() {
            return QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + wetEdge +
                   QByteArray(RemoteData::kDefaultMaxBytes, 'x');
        });
        server.Serve("/silent.png", []() { return QByteArray(); });
    }

    // As the toolkit delivers a drop: to the widget that accepted the drag's entry.
    bool Drop(QMimeData* data)
    {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        // The list's own move handling refuses drags from outside; this list must take them.
        QDragMoveEvent move(QPoint(22, 22), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
        return event.isAccepted();
    }

    QString Url(const char* path) const { return server.Url(QString::fromLatin1(path)).toString(); }

    PrivateTempFolder temp;
    QTemporaryDir brushes;
    QTemporaryDir others;
    LocalHttpServer server;
    const QByteArray wetEdge = preset_png(QStringLiteral("V|150|C|10|20|30|END"), QColor(30, 90, 160));
    std::unique_ptr<BrushPresetsModel> model;
    std::unique_ptr<BrushPresetsView> view;
};

} // namespace

TEST_F(PresetsViewFixture, DroppedPresetsLandInTheListAndOnDisk)
{
    const QString planted = temp.dir.filePath(QStringLiteral("vorle_tmp_brush.png"));
    const QByteArray plantedBytes = preset_png(QStringLiteral("V|150|C|1|1|1|END"), Qt::red);
    write_file(planted, plantedBytes);
    const QString localPreset = others.filePath(QStringLiteral("dropped_soft_round.png"));
    write_file(localPreset, wetEdge);
    struct Case {
        const char* name;
        QString html;
        QList<QUrl> urls;
        QString request; // empty: nothing is fetched
        QString preset;
    } cases[] = {
        // Capitals and two blanks after the tag name; the page's other address is not used.
        {"web picture",
         "<p><IMG  class=x SRC=\"" + Url("/wet_edge.png") + "\"></p>",
         {QUrl("http://127.0.0.1:1/other.png")},
         "GET /wet_edge.png",
         "Wet Edge"},
        // The markup's entities are read back into the address.
        {"entities",
         "<img src='" + Url("/wet_edge.png") + "?size=2&amp;kind=soft'>",
         {QUrl(Url("/other.png"))},
         "GET /wet_edge.png?size=2&kind=soft",
         "Wet Edge 02"},
        {"link", QString(), {QUrl(Url("/wet_edge.png"))}, "GET /wet_edge.png", "Wet Edge 03"},
        // No ".png" in the address: the list's own fallback name.
        {"unnamed", QString(), {QUrl(Url("/download"))}, "GET /download", "Brush"},
        // A relative source falls back to the drag's own file, which is read directly.
        {"own file",
         "<img src='b.png'>",
         {QUrl::fromLocalFile(localPreset)},
         QString(),
         "Dropped Soft Round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        server.requests.clear();
        QSignalSpy selected(view.get(), &BrushPresetsView::SelectionChanged);
        const std::unique_ptr<QMimeData> data = drag_data(c.html, c.urls);
        const int before = model->rowCount();
        EXPECT_TRUE(Drop(data.get()));
        ASSERT_TRUE(wait_until([&]() {
            return model->rowCount() == before + 1 || !recorder.messages.isEmpty();
        })) << server.requests.join(", ").toStdString();
        EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
        EXPECT_EQ(server.requests, c.request.isEmpty() ? QStringList() : QStringList{c.request});
        const int row = model->IndexOfName(c.preset);
        ASSERT_GE(row, 0) << c.preset.toStdString();
        // The new preset is current and reported, so that the panel applies it at once.
        EXPECT_EQ(view->currentIndex().row(), row);
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(selected.first().first().toInt(), row);
        const QString file = model->GetFilePath(row);
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(brushes.path()).absoluteFilePath());
        BrushPreset stored;
        ASSERT_TRUE(stored.Load(file));
        EXPECT_EQ(stored.text, QStringLiteral("V|150|C|10|20|30|END"));
    }
    // The old fixed name was neither written nor read, and nothing else stays behind.
    EXPECT_EQ(read_file(planted), plantedBytes);
    EXPECT_EQ(temp.Files(), QStringList{QStringLiteral("vorle_tmp_brush.png")});
    EXPECT_EQ(model->IndexOfName(QStringLiteral("Vorle Tmp Brush")), -1);
}

TEST_F(PresetsViewFixture, HostileAndBrokenDropsAddNothing)
{
    // A file of the user's that a page's markup names, and one planted at the old fixed name, which a
    // body that is no preset would have left to be loaded.
    const QString secret = others.filePath(QStringLiteral("secret_brush.png"));
    write_file(secret, wetEdge);
    const QString planted = temp.dir.filePath(QStringLiteral("vorle_tmp_brush.png"));
    const QByteArray plantedBytes = preset_png(QStringLiteral("V|150|C|1|1|1|END"), Qt::red);
    write_file(planted, plantedBytes);
    view->GetRemoteData()->SetDefaultTimeout(400);
    struct Case {
        const char* name;
        QString html;
        QList<QUrl> urls;
        QString request; // empty: nothing is fetched
        QString message;
    } cases[] = {
        // The page's markup names the file; its link list is what is fetched.
        {"file in markup",
         "<img src=\"" + QUrl::fromLocalFile(secret).toString() + "\">",
         {QUrl(Url("/picture.png"))},
         "GET /picture.png",
         kNotValid},
        {"file in markup, image link",
         "<img src='" + QUrl::fromLocalFile(secret).toString() + "'>",
         {QUrl("ftp://127.0.0.1/a.png")},
         QString(),
         kNoDownload},
        {"other scheme", QString(), {QUrl("ftp://127.0.0.1/wet_edge.png")}, QString(), kNoDownload},
        {"picture, no preset", QString(), {QUrl(Url("/picture.png"))}, "GET /picture.png", kNotValid},
        {"no picture at all", QString(), {QUrl(Url("/page.png"))}, "GET /page.png", kNotValid},
        {"not found", QString(), {QUrl(Url("/gone.png"))}, "GET /gone.png", kNoDownload},
        {"length over the limit", QString(), {QUrl(Url("/huge.png"))}, "GET /huge.png", kNoDownload},
        {"body over the limit", QString(), {QUrl(Url("/stream.png"))}, "GET /stream.png", kNoDownload},
        {"no answer", QString(), {QUrl(Url("/silent.png"))}, "GET /silent.png", kNoDownload},
        {"missing own file",
         QString(),
         {QUrl::fromLocalFile(temp.dir.filePath("gone.png"))},
         QString(),
         kNoDownload},
        {"own file, no preset",
         QString(),
         {QUrl::fromLocalFile(others.filePath("words.png"))},
         QString(),
         kNotValid},
    };
    write_file(others.filePath("words.png"), "plain words");
    const QStringList cutShort{"GET /huge.png"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        server.requests.clear();
        QSignalSpy selected(view.get(), &BrushPresetsView::SelectionChanged);
        const std::unique_ptr<QMimeData> data = drag_data(c.html, c.urls);
        Drop(data.get());
        ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }));
        QTest::qWait(50);
        EXPECT_EQ(recorder.messages, QStringList{c.message});
        // The network layer itself may send a request once more when the server closes the connection
        // before the length it declared (Qt's retry on a closed connection): the drop asked once.
        QStringList asked = server.requests;
        if (cutShort.contains(c.request) && asked.size() == 2 && asked[1] == c.request)
            asked.removeLast();
        EXPECT_EQ(asked, c.request.isEmpty() ? QStringList() : QStringList{c.request});
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(selected.count(), 0);
    }
    EXPECT_EQ(read_file(planted), plantedBytes);
    EXPECT_TRUE(QDir(brushes.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(view->GetRemoteData()->GetPendingCount(), 0);
}

TEST_F(PresetsViewFixture, DragsWithoutAnAddressAreRefused)
{
    MessageRecorder recorder;
    QMimeData text;
    text.setText(Url("/wet_edge.png"));
    EXPECT_FALSE(Drop(&text));
    QMimeData html;
    html.setHtml("<img src='" + Url("/wet_edge.png") + "'>");
    EXPECT_FALSE(Drop(&html));
    EXPECT_TRUE(recorder.messages.isEmpty());

    QMimeData image;
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    image.setImageData(picture);
    EXPECT_FALSE(Drop(&image));
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages.first().startsWith("Your browser does not support Drag & Drop metadata."));
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(PresetsViewFixture, DataThatIsNoPresetNeverReachesTheDisk)
{
    // The window offers every download; pictures and pages are refused without any file.
    EXPECT_FALSE(view->AddPresetFromData(Url("/a.png"), LocalHttpServer::Png()));
    EXPECT_FALSE(view->AddPresetFromData(Url("/a.png"), "<html></html>"));
    EXPECT_FALSE(view->AddPresetFromData(Url("/a.png"), QByteArray()));
    EXPECT_TRUE(temp.Files().isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(
        view->ImportDownloadedBrush(QStringLiteral("https://example.org/brushes/dry_bristle.png"), wetEdge));
    EXPECT_GE(model->IndexOfName(QStringLiteral("Dry Bristle")), 0);
    EXPECT_TRUE(temp.Files().isEmpty());
}

TEST_F(PresetsViewFixture, APresetThatCannotBeSavedIsReportedOnceAndLeavesNoRow)
{
    // A folder below a regular file can never be written, whoever runs the test.
    write_file(brushes.filePath("file"), "x");
    model = std::make_unique<BrushPresetsModel>(QDir(brushes.filePath("file/Brushes")));
    view->SetModel(model.get());
    MessageRecorder recorder;
    QSignalSpy selected(view.get(), &BrushPresetsView::SelectionChanged);
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl(Url("/wet_edge.png"))});
    EXPECT_TRUE(Drop(data.get()));
    ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages.first().startsWith("Failed to save brush to the file '"))
        << recorder.messages.first().toStdString();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(temp.Files().isEmpty());
}

TEST_F(PresetsViewFixture, DownloadsUnderWayEndWithTheView)
{
    MessageRecorder recorder;
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl(Url("/silent.png"))});
    view->GetRemoteData()->SetDefaultTimeout(200);
    EXPECT_TRUE(Drop(data.get()));
    ASSERT_TRUE(wait_until([&]() { return server.requests.contains("GET /silent.png"); }));
    view.reset();
    QTest::qWait(500);
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
}

TEST_F(PresetsViewFixture, ClicksReportTheRowPressedAndReleasedOn)
{
    ASSERT_TRUE(view->AddPresetFromData(Url("/first.png"), wetEdge));
    ASSERT_TRUE(view->AddPresetFromData(Url("/second.png"), wetEdge));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 60000));
    view->clearSelection();
    EXPECT_EQ(view->GetSelectedRow(), -1);
    const QPoint first = view->visualRect(model->index(0, 0)).center();
    const QPoint second = view->visualRect(model->index(1, 0)).center();
    const QPoint empty(view->viewport()->width() - 3, view->viewport()->height() - 3);
    ASSERT_FALSE(view->indexAt(empty).isValid());
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPoint press;
        QPoint release;
        int signalled; // -1: no signal
    } cases[] = {
        {"click", Qt::LeftButton, second, second, 1},
        {"again on the selected one", Qt::LeftButton, second, second, 1},
        {"press on one, release on another", Qt::LeftButton, first, second, -1},
        {"empty space", Qt::LeftButton, empty, empty, -1},
        {"right button", Qt::RightButton, first, first, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy selected(view.get(), &BrushPresetsView::SelectionChanged);
        QTest::mousePress(view->viewport(), c.button, Qt::NoModifier, c.press);
        QTest::mouseRelease(view->viewport(), c.button, Qt::NoModifier, c.release);
        if (c.signalled < 0) {
            EXPECT_EQ(selected.count(), 0);
        } else {
            ASSERT_EQ(selected.count(), 1);
            EXPECT_EQ(selected.first().first().toInt(), c.signalled);
        }
    }
    EXPECT_EQ(view->GetSelectedRow(), 0);
}
