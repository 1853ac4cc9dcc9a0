// The online dialogs against a real local service: publishing, the account, feedback, the update check
// and notice, the translation download, and silence while no site is configured.
#include "core/delayed_event.h"
#include "core/exec_in_thread.h"
#include "core/online_service_settings.h"
#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "online_test_support.h"
#include "qt/online/dialog_feedback.h"
#include "qt/online/dialog_publish.h"
#include "qt/online/dialog_publish_preferences.h"
#include "qt/online/dialog_update_checker.h"
#include "qt/online/gallery_account.h"
#include "qt/online/gallery_config.h"
#include "qt/online/language_update_checker.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_cipher.h"
#include "qt/online/service_reply.h"
#include "qt/online/update_notice_menu.h"
#include "qt/startup/application.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/language_manager.h"
#include "qt/startup/program_report.h"
#include "qt/widgets/dpi_manager.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

using test_support::LocalServiceServer;
using test_support::ServiceRequest;
using test_support::wait_until;

namespace {

// A painter whose main loop is a thread of its own, over a real canvas of one colour.
class CanvasPainter : public PainterQtInterface {
public:
    CanvasPainter(int width, int height) : mCanvas(float(width), float(height), "OnlineTest")
    {
        // The canvas is filled before its thread starts, so the two cannot meet. The colour's
        // arguments run blue, green, red, alpha: the published picture is expected to show red
        // 200, green 90 and blue 40.
        mCanvas.GetImage()->Fill(ColorAPremul(40, 90, 200, 255));
        mThread.start();
    }
    // The thread must have stopped before it is destroyed, and wait() lets a function it is still
    // running finish. Members go in reverse order of declaration, so mCanvas outlives mThread and
    // such a function still finds its canvas.
    ~CanvasPainter() override
    {
        mThread.quit();
        mThread.wait();
    }
    Canvas* GetCanvas() override { return &mCanvas; }
    Canvas& canvas() { return mCanvas; }
    // The function is copied into the lambda, since it runs later in the other thread. The flag
    // records the thread it really ran in and is atomic because the test reads it from its own
    // thread. It stays false while nothing is queued, which the cached frame tests rely on.
    void QueueBeforeMainLoop(const std::function<void()>& function, bool) override
    {
        exec_in_thread(
            &mThread,
            [this, function]() {
                ranInPainterThread = QThread::currentThread() == &mThread;
                function();
            },
            false, "OnlineTest");
    }
    std::atomic<bool> ranInPainterThread{false};

private:
    Canvas mCanvas;
    QThread mThread;
};

// Compares the path without its query, so a request for "list?v=2.0.1" counts as one for "list",
// while the returned copy keeps the full path. As copies, the results stay valid when the server
// records further requests.
QList<ServiceRequest> requests_to(const LocalServiceServer& server, const QString& path)
{
    QList<ServiceRequest> found;
    for (const ServiceRequest& request : server.requests)
        if (request.path.section('?', 0, 0) == path)
            found.append(request);
    return found;
}

// An account lives in three places: the settings group "gallery", the credential store for the
// password, and OnlineServiceSettings for the address. The account test checks the same three
// after the dialog has stored them, so a change in the layout has to be made in both.
void set_account(const QString& author, const QString& email, const QString& password)
{
    Settings settings;
    settings.beginGroup("gallery");
    settings.setValue("author", author);
    settings.setValue("email", email);
    settings.setValue("website", "https://anna.example.org");
    settings.endGroup();
    credential_store().Write(password);
    OnlineServiceSettings::SetUserEmail(email);
}

void save_screenshot(QWidget* widget, const QString& name)
{
    // The result of save() is not looked at: a picture that cannot be written does not fail a
    // test.
    widget->grab().save(test_support::output_dir() + "/" + name);
}

// Counts every undo step the out-of-memory guard would free.
struct UndoWatch {
    // The callback holds this object's address and is registered through a static function, so the
    // destructor has to clear it before the counter goes away.
    UndoWatch()
    {
        ActionsHolder::Set([this]() {
            ++freed;
            return false;
        });
    }
    ~UndoWatch() { ActionsHolder::Clear(); }
    int freed = 0;
};

// The tests compare whole messages, so this text must follow the program's wording to the letter.
QString no_site_text()
{
    return "Nothing was sent: no online site is configured. The site of the gallery, the account and the "
           "feedback is named in the group \"online\" of the settings file.";
}

// A time-out adds a second paragraph to the general text; the other connection failures give the
// first sentence alone, which is how the tables below tell them apart.
QString gallery_failure(bool timedOut)
{
    return QString("Unable to connect to the Tavrine 2 Gallery.") +
           (timedOut ? "\n\nConnection timed out." : "");
}

// A port of this machine where nobody listens.
quint16 closed_port()
{
    // Port 0 lets the system pick a free port. The probe closes its socket when the function
    // returns, so the number belongs to nobody afterwards and a connection to it is refused,
    // unless another program takes the port meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// An error status that still carries a body a careless client would take.
QByteArray status_with_body(const QByteArray& status, const QByteArray& body)
{
    // The length fits the body, so the reply is complete and only its status line marks it as
    // failed. A check for missing bytes cannot be what rejects it.
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The reply is captured by value, so the handler does not depend on the table row it came from. An
// empty reply makes the server stay silent, which the tables use for time-outs.
LocalServiceServer::Handler answer(const QByteArray& reply)
{
    return [reply](const ServiceRequest&) { return reply; };
}

} // namespace

// Settings, credential store and extra certificates belong to the whole process, so what one test
// leaves would reach the next. The store and the certificates are reset before and after a test,
// the settings before it. The desktop opener and the frame source are not covered here: a test
// that replaces one puts the previous one back itself.
class OnlineDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        set_credential_store(nullptr);
        RemoteData::SetExtraCaCertificates({});
    }
    void TearDown() override
    {
        set_credential_store(nullptr);
        RemoteData::SetExtraCaCertificates({});
    }
};

// Drives the dialog as a user would and then reads what the server received. A click starts the
// work, the painter thread copies the canvas, and the upload runs in the event loop that
// wait_until keeps turning.
TEST_F(OnlineDialogs, PublishingSendsThePictureTitleAndTagsWhole)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    set_account("Anna", "anna@example.org", "s3cret");
    // An empty body is the gallery's word for success; text after two stars is a message to show,
    // as the failure table below uses it.
    server.ServeText("/gallery/xx_publish.php", "");
    CanvasPainter painter(300, 200);
    test_support::MessageRecorder recorder;
    DialogPublish dialog(&painter, nullptr);
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>("editName");
    auto* publish = dialog.findChild<QPushButton*>("buttonPublish");
    auto* accept = dialog.findChild<QCheckBox*>("checkboxAccept");
    ASSERT_TRUE(name && publish && accept);
    EXPECT_TRUE(dialog.findChild<QLabel*>("labelArtworkName")->text().endsWith(" *"));
    EXPECT_TRUE(dialog.findChild<QLabel*>("labelInstructions")->text().contains("1600x1600"));
    // The button follows the check box alone. A missing name does not disable it but is reported
    // when Publish runs, which a later test checks.
    EXPECT_FALSE(publish->isEnabled()) << "the terms come first";
    accept->setChecked(true);
    EXPECT_TRUE(publish->isEnabled());
    // The outer spaces are deliberate: they must survive into the file name, directly before
    // ".jpg", and into the hash. The account dialog, by contrast, trims its entries.
    name->setText(QString::fromUtf8(" Večer nad řekou "));
    dialog.findChild<QPlainTextEdit*>("editDescription")->setPlainText("Wet on wet,\nthen glazes.");
    dialog.findChild<QLineEdit*>("editTags")->setText("river, evening, blue");
    save_screenshot(&dialog, "online_publish_dialog.png");
    publish->click();
    // The dialog has to be busy from the click on, also while the canvas is still being copied;
    // otherwise this wait would end before the upload began.
    ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); }));
    EXPECT_TRUE(painter.ranInPainterThread) << "the canvas is copied in the painter thread";
    const QList<ServiceRequest> sent = requests_to(server, "/gallery/xx_publish.php");
    ASSERT_EQ(sent.size(), 1);
    const ServiceRequest& request = sent[0];
    // The whole list is compared, so a field that is added, dropped or moved fails here.
    EXPECT_EQ(request.fieldOrder,
              (QStringList{"app", "fileName", "width", "height", "userName", "web", "description", "keyWords",
                           "hash", "email", "vcversion", "store", "image"}));
    EXPECT_EQ(QString::fromUtf8(request.fields.value("fileName")),
              QString::fromUtf8(" Večer nad řekou .jpg"));
    EXPECT_EQ(request.fields.value("description"), "Wet on wet,\nthen glazes.");
    EXPECT_EQ(request.fields.value("keyWords"), "river, evening, blue");
    EXPECT_EQ(request.fields.value("userName"), "Anna");
    EXPECT_EQ(request.fields.value("email"), "anna@example.org");
    EXPECT_EQ(request.fields.value("width"), "300");
    EXPECT_EQ(request.fields.value("height"), "200");
    // The hash covers the address followed directly by the name as typed, without a separator and
    // without the ".jpg" that the file name field carries.
    EXPECT_EQ(QString::fromLatin1(request.fields.value("hash")),
              DialogPublish::RequestHash(test_support::kOnlineKey, test_support::kOnlineMark,
                                         "anna@example.org" + QString::fromUtf8(" Večer nad řekou ")));
    EXPECT_FALSE(request.fields.contains("heslo")) << "the upload carries no password";
    EXPECT_EQ(request.fieldHeaders.value("image").value("content-type"), "image/jpeg");
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(request.fields.value("image"), "JPG"));
    EXPECT_EQ(picture.size(), QSize(300, 200));
    // JPEG is lossy, so a pixel from the middle is compared with a tolerance of 6 per channel
    // instead of exactly.
    const QColor middle = picture.pixelColor(150, 100);
    EXPECT_NEAR(middle.red(), 200, 6);
    EXPECT_NEAR(middle.green(), 90, 6);
    EXPECT_NEAR(middle.blue(), 40, 6);
    EXPECT_EQ(recorder.messages, QStringList{"Your artwork was successfully published."});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A canvas held at a reduced size (a corona archive saved at a sample factor opens so) is published at
// its document's full size and proportions, with and without a safe boundary around it, which is left out.
TEST_F(OnlineDialogs, ACanvasHeldAtASampleFactorIsPublishedAtItsFullSizeUnstretched)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    set_account("Anna", "anna@example.org", "s3cret");
    server.ServeText("/gallery/xx_publish.php", "");
    // The margin is counted in held pixels, the sent size in document pixels. With 10 on each
    // side, 150 - 20 = 130 and 100 - 20 = 80 held pixels remain, which at factor 2 give 260 x 160.
    struct Case {
        int margin;
        QSize sent;
    };
    // 300 x 200 held at half its size: 150 x 100 held pixels, a margin of m of them on each side.
    for (const Case& c : {Case{0, QSize(300, 200)}, Case{10, QSize(260, 160)}}) {
        CanvasPainter painter(300, 200);
        Canvas& canvas = painter.canvas();
        // The factor of 2 brings the 300 x 200 canvas down to a held image of 150 x 100. The image
        // is fetched after this call, so the reference and the width check below concern the
        // reduced one.
        canvas.SetSampleFactor(2.0f);
        canvas.mSafeBoundary = c.margin;
        Image& image = *canvas.GetImage();
        ASSERT_EQ(image.GetWidth(), 150);
        // Green margin; inside it red on the left half and blue on the right.
        const int m = c.margin;
        // Pixels lie row by row, 150 to a row. With a margin of 10 the inside runs from column 10
        // to 139: 65 red columns up to 74 and 65 blue ones from 75. The colour border therefore
        // falls in the exact middle once the margin is cut off. The test writes here directly
        // because nothing is queued for the painter thread before the click.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x) {
                const bool inside = x >= m && x < 150 - m && y >= m && y < 100 - m;
                const bool left = x < 75;
                image.GetColors()[y * 150 + x] = !inside ? ColorAPremul(0, 200, 0, 255)
                                                 : left  ? ColorAPremul(0, 0, 220, 255)
                                                         : ColorAPremul(220, 0, 0, 255);
            }
        test_support::MessageRecorder recorder;
        DialogPublish dialog(&painter, nullptr);
        dialog.show();
        dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
        dialog.findChild<QLineEdit*>("editName")->setText("Held");
        dialog.findChild<QPushButton*>("buttonPublish")->click();
        ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); })) << c.margin;
        const QList<ServiceRequest> sent = requests_to(server, "/gallery/xx_publish.php");
        ASSERT_FALSE(sent.isEmpty()) << c.margin;
        // One server serves both cases, so the second finds two uploads in the list; the last is
        // its own.
        const ServiceRequest& request = sent.last();
        EXPECT_EQ(request.fields.value("width"), QByteArray::number(c.sent.width())) << c.margin;
        EXPECT_EQ(request.fields.value("height"), QByteArray::number(c.sent.height())) << c.margin;
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(request.fields.value("image"), "JPG"));
        picture.save(test_support::output_dir() + QString("/online_publish_sampled_%1.png").arg(m));
        ASSERT_EQ(picture.size(), c.sent) << c.margin;
        // No margin in it, and the halves meet in the middle: nothing stretched.
        const int w = picture.width(), h = picture.height();
        // Two points lie close to the corners, where leftover margin would show green, and one
        // lies 4 pixels left of the middle. For a width of 260 that is column 126, with 134 as its
        // partner in the next loop. A stretched or shifted picture would move the border past one
        // of them. The wide limits allow for JPEG blur.
        for (const QPoint p : {QPoint(2, 2), QPoint(2, h - 3), QPoint(w / 2 - 4, h / 2)}) {
            const QColor left = picture.pixelColor(p);
            EXPECT_GT(left.red(), 180) << c.margin << " at " << p.x() << "," << p.y();
            EXPECT_LT(left.green(), 60) << c.margin << " at " << p.x() << "," << p.y();
        }
        for (const QPoint p : {QPoint(w - 3, 2), QPoint(w - 3, h - 3), QPoint(w / 2 + 4, h / 2)}) {
            const QColor right = picture.pixelColor(p);
            EXPECT_GT(right.blue(), 180) << c.margin << " at " << p.x() << "," << p.y();
            EXPECT_LT(right.green(), 60) << c.margin << " at " << p.x() << "," << p.y();
        }
        EXPECT_EQ(recorder.messages, QStringList{"Your artwork was successfully published."});
    }
}

// A cached animation frame is held at the canvas image's size as well: it goes out at the document's
// full size, whether it was kept when the command was chosen or is taken when Publish is pressed.
TEST_F(OnlineDialogs, ACachedFrameOfACanvasHeldAtASampleFactorIsPublishedAtItsFullSize)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    set_account("Anna", "anna@example.org", "s3cret");
    server.ServeText("/gallery/xx_publish.php", "");
    // A 300 x 200 canvas held at half its size: its cached frame is 150 x 100, red left and blue right.
    QImage frame(150, 100, QImage::Format_ARGB32);
    // qRgb takes red first, unlike the canvas colours above, so the left half is red here.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            frame.setPixel(x, y, x < 75 ? qRgb(220, 0, 0) : qRgb(0, 0, 220));
    // SetFrameSource hands back the source it replaces. Holding that in an object restores it on
    // each way out, including an ASSERT that returns from the middle of the loop.
    struct SourceKept {
        DialogPublish::FrameSource previous;
        ~SourceKept() { DialogPublish::SetFrameSource(std::move(previous)); }
    } source{DialogPublish::SetFrameSource(nullptr)};
    for (const bool keptAtTheCommand : {false, true}) {
        const std::string at = keptAtTheCommand ? "kept when chosen" : "taken at Publish";
        CanvasPainter painter(300, 200);
        painter.canvas().SetSampleFactor(2.0f);
        DialogPublish::SetFrameSource([frame]() { return frame; });
        test_support::MessageRecorder recorder;
        DialogPublish dialog(&painter, nullptr);
        if (keptAtTheCommand) {
            // The source is taken away right after the frame was kept, so a dialog that asked for
            // it again at Publish would get none and fall back on the canvas, which the checks
            // below would notice.
            dialog.KeepShownFrame();
            DialogPublish::SetFrameSource(nullptr);
        }
        dialog.show();
        dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
        dialog.findChild<QLineEdit*>("editName")->setText("Cached");
        dialog.findChild<QPushButton*>("buttonPublish")->click();
        ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); })) << at;
        // Cleared before the next round, so that each round starts without a source and sets its
        // own.
        DialogPublish::SetFrameSource(nullptr);
        const QList<ServiceRequest> sent = requests_to(server, "/gallery/xx_publish.php");
        ASSERT_FALSE(sent.isEmpty()) << at;
        const ServiceRequest& request = sent.last();
        EXPECT_EQ(request.fields.value("width"), "300") << at;
        EXPECT_EQ(request.fields.value("height"), "200") << at;
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(request.fields.value("image"), "JPG")) << at;
        ASSERT_EQ(picture.size(), QSize(300, 200)) << at;
        EXPECT_FALSE(painter.ranInPainterThread) << at << ": the frame, not the canvas, was sent";
        // The halves meet in the middle: the frame grew evenly.
        const QColor left = picture.pixelColor(146, 100), right = picture.pixelColor(154, 100);
        EXPECT_GT(left.red(), 180) << at;
        EXPECT_LT(left.blue(), 60) << at;
        EXPECT_GT(right.blue(), 180) << at;
        EXPECT_LT(right.red(), 60) << at;
        EXPECT_EQ(recorder.messages, QStringList{"Your artwork was successfully published."}) << at;
    }
}

// Runs the same publishing steps against one kind of failure after another. Each row must end with
// its single message, an unchanged settings snapshot, an untouched undo history and a dialog that
// is ready for another try.
TEST_F(OnlineDialogs, EveryPublishingFailureIsToldAndLeavesTheArtworkAndSettings)
{
    LocalServiceServer server;
    const QString route = "/gallery/xx_publish.php";
    set_account("Anna", "anna@example.org", "s3cret");
    quint16 closedPort = 0;
    {
        // The inner block ends the probe's life, which closes its socket. The port number then
        // leads to a refused connection.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // Rows without a handler never reach the server. The oversized body consists of stars, so
    // without the cap of 64 KiB it would be taken for a message of the service; the truncated one
    // begins with two stars for the same reason. In both cases the general failure text must
    // appear instead.
    const struct {
        const char* label;
        QString site;
        LocalServiceServer::Handler handler;
        QString message;
    } cases[] = {
        {"refused", QString("http://127.0.0.1:%1").arg(closedPort), nullptr, gallery_failure(false)},
        {"time-out", server.Base(), [](const ServiceRequest&) { return QByteArray(); },
         gallery_failure(true)},
        {"500", server.Base(),
         [](const ServiceRequest&) { return LocalServiceServer::Status("500 Internal Server Error"); },
         gallery_failure(false)},
        {"truncated", server.Base(),
         [](const ServiceRequest&) { return LocalServiceServer::Truncated("**Half"); },
         gallery_failure(false)},
        {"oversized", server.Base(),
         [](const ServiceRequest&) { return LocalServiceServer::Ok(QByteArray(100 * 1024, '*')); },
         gallery_failure(false)},
        {"refused by the service", server.Base(),
         [](const ServiceRequest&) {
             // The two stars mark a message and are cut off before the rest is shown. The expected
             // text goes through service_plain_text as well, so this row checks that the dialog
             // uses that function, not how it treats markup.
             return LocalServiceServer::Ok("**Name taken <a href='file:///etc/passwd'>why</a>");
         },
         service_plain_text("Name taken <a href='file:///etc/passwd'>why</a>")},
        {"no site", QString(), nullptr, no_site_text()},
    };
    CanvasPainter painter(64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::configure_online(c.site);
        if (c.handler)
            server.Serve(route, c.handler);
        // Taken after configure_online, so the row's own set-up does not count as a change made by
        // the dialog.
        const QMap<QString, QVariant> before = test_support::settings_snapshot();
        UndoWatch undo;
        test_support::MessageRecorder recorder;
        DialogPublish dialog(&painter, nullptr);
        // Keeps the silent row short; the other rows are answered or refused long before 400 ms on
        // the local machine.
        dialog.GetRemoteData()->SetDefaultTimeout(400);
        dialog.show();
        dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
        dialog.findChild<QLineEdit*>("editName")->setText("Study");
        dialog.findChild<QPushButton*>("buttonPublish")->click();
        ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); }));
        EXPECT_EQ(recorder.messages, QStringList{c.message});
        EXPECT_EQ(test_support::settings_snapshot(), before);
        EXPECT_EQ(undo.freed, 0) << "the undo history stays whole";
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open with the entries";
        EXPECT_EQ(dialog.findChild<QLineEdit*>("editName")->text(), "Study");
        EXPECT_TRUE(dialog.findChild<QPushButton*>("buttonPublish")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QLabel*>("labelMovieProcessing")->isVisible());
    }
    // An empty name is asked for before anything is sent.
    test_support::configure_online(server.Base());
    const int sent = requests_to(server, route).size();
    test_support::MessageRecorder recorder;
    DialogPublish dialog(&painter, nullptr);
    dialog.show();
    dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
    // Called directly instead of through the button. The count from before and the wait of 100 ms
    // would reveal an upload sent in spite of the message.
    dialog.Publish();
    EXPECT_EQ(recorder.messages, QStringList{"Please fill out the artwork name."});
    QTest::qWait(100);
    EXPECT_EQ(requests_to(server, route).size(), sent);
}

// Settings that name a site but not all the service needs: Publish and Send Feedback name the missing
// entries of the group "online" and send nothing (they said "Unable to connect" without trying).
TEST_F(OnlineDialogs, ASiteWithoutTheServicesEntriesNamesWhatIsMissing)
{
    LocalServiceServer server;
    set_account("Anna", "anna@example.org", "s3cret");
    {
        Settings settings;
        // The feedback dialog keeps its address under this key at the top level, apart from the
        // "email" of the group "gallery". With it filled in, the dialog gets past its own entry
        // checks and on to the missing service entries.
        settings.setValue("email", "anna@example.org");
    }
    auto missing = [](const char* keys) {
        return QString("Nothing was sent: the group \"online\" of the settings file names a site but no %1.")
            .arg(keys);
    };
    // The message lists just the missing entries that the command needs: without service_key and
    // version_mark, Publish names both but feedback only service_key. An empty text means that
    // dialog is not tried in the row, since a command that lacks nothing could send and upset the
    // zero counts at the end.
    const struct {
        QStringList cleared;
        QString publish, feedback;
    } cases[] = {
        {{"service_key", "version_mark"}, missing("service_key, version_mark"), missing("service_key")},
        {{"version_mark"}, missing("version_mark"), QString()},
        {{"feedback_path", "service_iv"}, QString(), missing("feedback_path, service_iv")},
    };
    CanvasPainter painter(64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cleared.join(' ').toStdString());
        test_support::configure_online(server.Base());
        {
            // configure_online writes the service entries afresh for each row, and only then are
            // the row's keys removed, so rows do not add up. The block ends the Settings object
            // before a dialog reads them.
            Settings settings;
            settings.beginGroup("online");
            for (const QString& key : c.cleared)
                settings.remove(key);
        }
        server.Serve("/gallery/xx_publish.php",
                     [](const ServiceRequest&) { return LocalServiceServer::Ok("**true"); });
        server.Serve("/products/tavrine/feedback", answer(""));
        if (!c.publish.isEmpty()) {
            test_support::MessageRecorder recorder;
            DialogPublish dialog(&painter, nullptr);
            dialog.show();
            dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
            dialog.findChild<QLineEdit*>("editName")->setText("Study");
            dialog.findChild<QPushButton*>("buttonPublish")->click();
            // Not being busy is not enough here: a command refused before it starts may never
            // become busy, so the message is waited for too.
            ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy() && !recorder.messages.isEmpty(); }));
            EXPECT_EQ(recorder.messages, QStringList{c.publish});
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open with the entries";
        }
        if (!c.feedback.isEmpty()) {
            test_support::MessageRecorder recorder;
            DialogFeedback dialog(nullptr);
            dialog.show();
            dialog.findChild<QPlainTextEdit*>("editMessage")->setPlainText("The smudge tool lags.");
            dialog.findChild<QPushButton*>("buttonTypeBug")->click();
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }));
            EXPECT_EQ(recorder.messages, QStringList{c.feedback});
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        }
    }
    // Gives a request sent by mistake time to arrive before the server's counts are taken as zero.
    QTest::qWait(100);
    EXPECT_EQ(requests_to(server, "/gallery/xx_publish.php").size(), 0) << "a picture was sent";
    EXPECT_EQ(requests_to(server, "/products/tavrine/feedback").size(), 0) << "a message was sent";
}

// Uses one dialog for the entry checks, a new account, later logins and a plain http site. The TLS
// server is needed because the password is sent over https alone.
TEST_F(OnlineDialogs, TheAccountIsCreatedAndCheckedOverHttpsOnly)
{
    if (!QSslSocket::supportsSsl() || !test_support::ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    LocalServiceServer server(true);
    test_support::configure_online(server.Base());
    RemoteData::SetExtraCaCertificates({test_support::ServiceCertificate::Get().certificate});
    // The handler captures this variable by reference, so assigning it later changes the server's
    // answer without registering a new route. This value reports a new account and brings the
    // "created" message; "true" reports a login that was accepted.
    QByteArray reply = "msgNewUser";
    server.Serve("/gallery/list.php",
                 [&reply](const ServiceRequest&) { return LocalServiceServer::Ok(reply); });
    test_support::MessageRecorder recorder;
    DialogPublishPreferences dialog(nullptr);
    dialog.show();
    auto field = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    EXPECT_EQ(field("editPassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
    auto ok = dialog.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Ok);
    // Checked in this order, nothing sent.
    ok->click();
    EXPECT_EQ(recorder.messages.value(0), "Please enter Author's name.");
    field("editAuthor")->setText(" Anna ");
    ok->click();
    EXPECT_EQ(recorder.messages.value(1), "Please enter your Email (Your ID).");
    field("editEmail")->setText(" anna@example.org ");
    field("editPassword")->setText("   ");
    ok->click();
    EXPECT_EQ(recorder.messages.value(2), "Please enter your Password.");
    EXPECT_TRUE(server.requests.isEmpty());
    recorder.messages.clear();

    // The outer spaces are trimmed before sending and storing, as with the author and the address:
    // " s3cret " arrives as "s3cret".
    field("editPassword")->setText(" s3cret ");
    save_screenshot(&dialog, "online_account_dialog.png");
    ok->click();
    // Both conditions are needed: the recorded request shows that one was made, and the ended
    // pending state shows that its reply was dealt with.
    ASSERT_TRUE(wait_until([&]() { return !dialog.IsRequestPending() && !server.requests.isEmpty(); }));
    ASSERT_EQ(server.requests.size(), 1);
    const ServiceRequest& request = server.requests[0];
    EXPECT_EQ(request.fieldOrder, (QStringList{"email", "heslo", "vcversion", "store", "platform"}));
    EXPECT_EQ(request.fields.value("email"), "anna@example.org");
    EXPECT_EQ(request.fields.value("heslo"), "s3cret");
    EXPECT_EQ(request.fields.value("vcversion"), "201");
    EXPECT_EQ(request.fields.value("platform"), "win");
    EXPECT_EQ(recorder.messages.value(0), "Your account has been successfully created.");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    {
        Settings settings;
        settings.beginGroup("gallery");
        EXPECT_EQ(settings.value("author").toString(), "Anna");
        EXPECT_EQ(settings.value("email").toString(), "anna@example.org");
        EXPECT_FALSE(settings.contains("password"));
    }
    EXPECT_EQ(OnlineServiceSettings::UserEmail(), "anna@example.org");
    EXPECT_EQ(credential_store().Read(), "s3cret");
    EXPECT_TRUE(GalleryAccount::IsComplete());
    // sync() writes out what Settings still holds in memory. The raw file is then searched, so the
    // password would be found under whatever key it was stored.
    Settings().sync();
    QFile file(Settings::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret")) << "the password never reaches the settings file";

    // A later login; a reply that is not exactly "true" stores nothing.
    const struct {
        QByteArray reply;
        bool stored;
    } logins[] = {{"True", false}, {"true\n", false}, {"**Wrong password", false}, {"true", true}};
    for (const auto& login : logins) {
        SCOPED_TRACE(login.reply.toStdString());
        reply = login.reply;
        recorder.messages.clear();
        // The dialog closed itself when the account was accepted, so it is shown again for each
        // login.
        dialog.show();
        field("editAuthor")->setText("Bob");
        const int before = server.requests.size();
        ok->click();
        ASSERT_TRUE(
            wait_until([&]() { return !dialog.IsRequestPending() && server.requests.size() > before; }));
        Settings settings;
        settings.beginGroup("gallery");
        EXPECT_EQ(settings.value("author").toString(), login.stored ? "Bob" : "Anna");
        EXPECT_EQ(recorder.messages.filter("successfully created").size(), 0);
    }

    // The password never travels over plain http, even to this machine.
    LocalServiceServer plain;
    test_support::configure_online(plain.Base());
    recorder.messages.clear();
    dialog.show();
    field("editPassword")->setText("s3cret");
    ok->click();
    QTest::qWait(100);
    EXPECT_EQ(plain.connections, 0);
    EXPECT_EQ(recorder.messages, QStringList{gallery_failure(false)});
}

// File > Publish... with no account yet: the account dialog comes first and says so; its OK, once the
// gallery has checked the account, goes on to the publishing dialog. Cancelled, nothing follows.
TEST_F(OnlineDialogs, TheAccountComesFirstAndPublishingFollowsItsOk)
{
    if (!QSslSocket::supportsSsl() || !test_support::ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    LocalServiceServer server(true);
    test_support::configure_online(server.Base());
    RemoteData::SetExtraCaCertificates({test_support::ServiceCertificate::Get().certificate});
    server.Serve("/gallery/list.php", [](const ServiceRequest&) { return LocalServiceServer::Ok("true"); });
    // The whole sequence depends on an incomplete account, which the cleared settings and the
    // emptied credential store of SetUp provide.
    ASSERT_FALSE(GalleryAccount::IsComplete());
    test_support::MessageRecorder recorder;
    CanvasPainter painter(32, 32);
    DialogPublish publish(&painter, nullptr);

    // Cancel has to come first: the OK round stores an account, after which the account dialog
    // would have no reason to appear.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QStringList seen;
        QString note;
        // exec() does not return while a dialog is open, so the user's part is played by a
        // repeating timer that fires inside the dialogs' own event loops.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Each dialog is handled once, on the first tick that finds it. Without the check on
            // the last name, later ticks would press OK again while the gallery's answer is still
            // on its way.
            if (!modal || (!seen.isEmpty() && seen.last() == modal->objectName()))
                return;
            seen << modal->objectName();
            if (auto* account = qobject_cast<DialogPublishPreferences*>(modal)) {
                auto* label = account->findChild<QLabel*>("labelBeforePublishing");
                note = label && label->isVisible() ? label->text() : QString();
                save_screenshot(account, "online_account_before_publishing.png");
                auto* buttons = account->findChild<QDialogButtonBox*>("buttonbox");
                if (!ok) {
                    buttons->button(QDialogButtonBox::Cancel)->click();
                    return;
                }
                account->findChild<QLineEdit*>("editAuthor")->setText("Anna");
                account->findChild<QLineEdit*>("editEmail")->setText("anna@example.org");
                account->findChild<QLineEdit*>("editPassword")->setText("s3cret");
                buttons->button(QDialogButtonBox::Ok)->click();
            } else if (modal == &publish) {
                // Rejecting the publishing dialog ends exec() without sending anything; that it
                // appeared is all this round wants to know.
                publish.reject();
            }
        });
        answer.start(30);
        publish.exec();
        EXPECT_EQ(note.toStdString(), "Publishing needs your gallery account first. Once OK has checked it, "
                                      "the publishing dialog follows.");
        if (ok) {
            EXPECT_EQ(seen, (QStringList{"DialogPublishPreferences", "DialogPublish"}));
            EXPECT_TRUE(GalleryAccount::IsComplete());
        } else {
            EXPECT_EQ(seen, QStringList{"DialogPublishPreferences"}) << "something followed a Cancel";
        }
    }
    // Counted over both rounds: the cancelled one sent nothing and the other checked the account
    // once.
    EXPECT_EQ(requests_to(server, "/gallery/list.php").size(), 1);
    // At most the note that the password is kept for this run (no keyring in the test).
    EXPECT_TRUE(recorder.messages.filter("Unable").isEmpty()) << recorder.messages.join("\n").toStdString();
    EXPECT_TRUE(recorder.messages.filter("Nothing was sent").isEmpty());
}

// Starts from settings with the password in the old "gallery/password" key. Reading must find it
// there and leave it in place, while storing an account moves it to the credential store.
TEST_F(OnlineDialogs, APasswordOfEarlierVersionsCountsUntilTheAccountIsStoredAgain)
{
    {
        Settings settings;
        settings.beginGroup("gallery");
        settings.setValue("author", "Anna");
        settings.setValue("email", "anna@example.org");
        settings.setValue("password", "legacy");
        settings.endGroup();
    }
    // Opens the settings anew at each call, so it reports the state at that moment.
    auto holdsLegacyKey = []() {
        Settings settings;
        settings.beginGroup("gallery");
        return settings.contains("password");
    };
    EXPECT_TRUE(GalleryAccount::IsComplete());
    EXPECT_EQ(GalleryAccount::ReadPassword(), "legacy");
    // With no persistent store, moving the old key would lose the password at the next start.
    EXPECT_TRUE(holdsLegacyKey());
    EXPECT_EQ(credential_store().Read(), "");

    // An accepted account stores its password and takes the old key away.
    GalleryAccount::StorePassword("legacy");
    EXPECT_FALSE(holdsLegacyKey());
    EXPECT_EQ(credential_store().Read(), "legacy");
    EXPECT_TRUE(GalleryAccount::IsComplete());
}

TEST_F(OnlineDialogs, WithoutASessionBusThePasswordIsKeptForThisRunOnly)
{
    // The test programs point the session bus at a socket that does not exist.
    EXPECT_EQ(open_secret_service_store(), nullptr);
    // With no secret service to open, the platform's store falls back to one that reports itself
    // as not persistent. Writing still succeeds, so a caller has to ask IsPersistent() to learn
    // that the password ends with the run.
    std::unique_ptr<CredentialStore> store = open_platform_credential_store();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(store->Write("s3cret"));
    EXPECT_EQ(store->Read(), "s3cret");
}

// Sends with one dialog several times over. After a success it keeps the message and enables Send
// again, which the loop over the kinds relies on.
TEST_F(OnlineDialogs, FeedbackOfEveryKindIsSentWithTheEncipheredReport)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    const QString route = "/products/tavrine/feedback";
    server.ServeText(route, "");
    test_support::MessageRecorder recorder;
    DialogFeedback dialog(nullptr);
    dialog.show();
    auto* email = dialog.findChild<QLineEdit*>("editEmail");
    auto* message = dialog.findChild<QPlainTextEdit*>("editMessage");
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(email && message && box);
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), "&Send");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("buttonTypeBravo")->isChecked());

    // The checks, e-mail first; the address is kept even when refused.
    email->setText(" anna@example ");
    box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(recorder.messages, QStringList{"Please fill out your email address."});
    EXPECT_EQ(Settings().value("email").toString(), "anna@example");
    email->setText(" anna@example.org ");
    message->setPlainText(" \n ");
    box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(recorder.messages.value(1), "Please fill out your message.");
    EXPECT_TRUE(server.requests.isEmpty());
    recorder.messages.clear();

    // Blank text was refused above, but a real message is sent as typed: the leading spaces and
    // the final line end must arrive.
    message->setPlainText("  The wet edge is lovely.\n");
    save_screenshot(&dialog, "online_feedback_dialog.png");
    const struct {
        const char* button;
        const char* type;
    } kinds[] = {{"buttonTypeBravo", "bravo"}, {"buttonTypeIdea", "idea"}, {"buttonTypeBug", "bug"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        dialog.findChild<QPushButton*>(kind.button)->click();
        EXPECT_EQ(dialog.FeedbackKind(), kind.type);
        const int before = server.requests.size();
        box->button(QDialogButtonBox::Ok)->click();
        // The request reaches the server before its reply is handled. Send is enabled again only
        // after the reply, and a click on the disabled button in the next round would do nothing.
        ASSERT_TRUE(wait_until([&]() {
            return server.requests.size() > before && box->button(QDialogButtonBox::Ok)->isEnabled();
        }));
        const ServiceRequest& request = server.requests.last();
        EXPECT_EQ(request.fieldOrder, (QStringList{"id", "type", "email", "message"}));
        EXPECT_EQ(request.fields.value("type"), kind.type);
        EXPECT_EQ(request.fields.value("email"), "anna@example.org");
        EXPECT_EQ(request.fields.value("message"), "  The wet edge is lovely.\n");
        // The report is enciphered, written as Base64 and then percent-encoded, so the three
        // Base64 characters with a meaning in forms cannot occur. The steps are undone in reverse:
        // percent signs, Base64, then the cipher with its last argument false.
        const QByteArray id = request.fields.value("id");
        EXPECT_FALSE(id.contains('+') || id.contains('/') || id.contains('='));
        const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromPercentEncoding(id));
        // The report is built a second time for the comparison, so it must not contain anything
        // that changes between sending and checking, such as a time.
        EXPECT_EQ(QString::fromUtf8(
                      service_cipher_apply(cipher, test_support::kOnlineKey, test_support::kOnlineIv, false)),
                  build_program_report());
        EXPECT_EQ(recorder.messages.last(), "Thank you, your feedback was successfully sent.");
    }

    // A message of the service keeps the dialog open; a time-out says so.
    server.ServeText(route, "***Please wait a minute");
    recorder.messages.clear();
    box->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }));
    EXPECT_EQ(recorder.messages, QStringList{service_plain_text("Please wait a minute")});
    server.Serve(route, [](const ServiceRequest&) { return QByteArray(); });
    dialog.GetRemoteData()->SetDefaultTimeout(300);
    recorder.messages.clear();
    box->button(QDialogButtonBox::Ok)->click();
    // Checked straight after the click, before the event loop turns again: Send must be disabled
    // by the click itself and not later.
    EXPECT_FALSE(box->button(QDialogButtonBox::Ok)->isEnabled()) << "busy while sending";
    ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }));
    EXPECT_EQ(recorder.messages,
              QStringList{"Unable to connect to the Tavrine 2 server.\n\nConnection timed out."});
    EXPECT_TRUE(box->button(QDialogButtonBox::Ok)->isEnabled());
}

// One dialog goes through all the failures in turn, so each row also shows that the failure before
// it left the dialog ready to send again.
TEST_F(OnlineDialogs, EveryFeedbackFailureIsToldAndLeavesTheMessageAndSettings)
{
    LocalServiceServer server;
    const QString route = "/products/tavrine/feedback";
    const QString failure = "Unable to connect to the Tavrine 2 server.";
    const QByteArray page =
        "<html><body><h1>Bad Gateway</h1><a href='file:///etc/passwd'>x</a></body></html>";
    // An empty body means success to this dialog, so an error status or a cut-off empty reply must
    // not be mistaken for one. The last row is a complete reply with status 200: its page is not
    // empty, so it is shown as a message, with the markup taken out.
    const struct {
        const char* label;
        QString site;
        QByteArray reply; // empty: the server stays silent
        QString message;
    } cases[] = {
        {"refused", QString("http://127.0.0.1:%1").arg(closed_port()), "", failure},
        {"time-out", server.Base(), "", failure + "\n\nConnection timed out."},
        // An empty body would mean "sent".
        {"500", server.Base(), LocalServiceServer::Status("500 Internal Server Error"), failure},
        {"truncated", server.Base(), LocalServiceServer::Truncated(""), failure},
        {"oversized", server.Base(), LocalServiceServer::Ok("**" + QByteArray(100 * 1024, 'x')), failure},
        {"wrong content", server.Base(), LocalServiceServer::Ok(page), service_plain_text(QString(page))},
    };
    {
        Settings settings;
        settings.setValue("email", "anna@example.org");
    }
    test_support::MessageRecorder recorder;
    DialogFeedback dialog(nullptr);
    dialog.GetRemoteData()->SetDefaultTimeout(400);
    dialog.show();
    auto* send = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    auto* message = dialog.findChild<QPlainTextEdit*>("editMessage");
    message->setPlainText("The smudge tool lags.");
    dialog.findChild<QPushButton*>("buttonTypeBug")->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::configure_online(c.site);
        server.Serve(route, answer(c.reply));
        const QMap<QString, QVariant> before = test_support::settings_snapshot();
        recorder.messages.clear();
        send->click();
        // Send must be enabled again before the next row clicks it, or that click would be lost.
        ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty() && send->isEnabled(); }));
        EXPECT_EQ(recorder.messages, QStringList{c.message});
        EXPECT_EQ(test_support::settings_snapshot(), before);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(message->toPlainText(), "The smudge tool lags.");
        EXPECT_EQ(dialog.FeedbackKind(), "bug");
    }
    // The row "refused" points at a closed port, so of the six rows five arrive at the server.
    EXPECT_EQ(requests_to(server, route).size(), int(std::size(cases)) - 1) << "each one reached the server";
}

// Each row starts from a stored offer and lets either the check or the notice page behind it go
// wrong. Storing must wait until both have arrived whole, so the old offer stays as it was in each
// row.
TEST_F(OnlineDialogs, AFailedUpdateCheckKeepsTheStoredOfferAndSaysNothing)
{
    LocalServiceServer server;
    const QString check = "/products/tavrine/updates/check-update";
    const QString notice = "/products/tavrine/updates/notice.html";
    // Version 203 is above both the stored 202 and the program's own 201. Were a failing reply
    // read in spite of its failure, it would replace the stored offer and the snapshot would
    // differ.
    const QByteArray offer = "version = 203\nhtml = notice.html\nmenu_item = Update 2.0.3...";
    QByteArray picture;
    {
        // The picture is built in memory; the block closes the buffer before the bytes are used.
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const QByteArray page = "<b>Brighter</b> washes";
    const QByteArray pageOk = LocalServiceServer::Ok(page);
    // The bodies are made so that only the failure named in the label stands in the way: the
    // picture is followed by a readable offer, and the oversized page is a good page with spaces
    // added until it passes kPageMaxBytes.
    const struct {
        const char* label;
        bool refused;
        QByteArray checkReply; // empty: the server stays silent
        QByteArray pageReply;
    } cases[] = {
        // The page is there: only the failing check keeps it from being stored.
        {"refused", true, "", pageOk},
        {"check time-out", false, "", pageOk},
        {"check 500", false, status_with_body("500 Internal Server Error", offer), pageOk},
        {"check truncated", false, LocalServiceServer::Truncated(offer), pageOk},
        // Still a whole offer, were the cap not kept.
        {"check oversized", false, LocalServiceServer::Ok(offer + "\n" + QByteArray(100 * 1024, ' ')),
         pageOk},
        {"check answered with a picture", false, LocalServiceServer::Ok(picture + "\n" + offer), pageOk},
        {"page time-out", false, LocalServiceServer::Ok(offer), ""},
        {"page 500", false, LocalServiceServer::Ok(offer),
         status_with_body("500 Internal Server Error", page)},
        {"page truncated", false, LocalServiceServer::Ok(offer), LocalServiceServer::Truncated(page)},
        {"page oversized", false, LocalServiceServer::Ok(offer),
         LocalServiceServer::Ok(page + QByteArray(DialogUpdateChecker::kPageMaxBytes, ' '))},
    };
    test_support::MessageRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::clear_settings();
        test_support::configure_online(c.refused ? QString("http://127.0.0.1:%1").arg(closed_port())
                                                 : server.Base());
        {
            // An offer of an earlier run.
            Settings settings;
            settings.beginGroup("update");
            settings.setValue("version", "202");
            settings.setValue("data_version", "0");
            settings.setValue("html", "Older notice");
            settings.setValue("url_ok", "https://tavrine.example.org/get");
            settings.setValue("menu_item", "Update 2.0.2...");
            settings.setValue("seen", "1");
            settings.endGroup();
        }
        server.Serve(check, answer(c.checkReply));
        // The other mode gets an empty answer, so nothing but the "update" group is at stake.
        server.ServeText("/products/tavrine/updates/check-upgrade", "");
        server.Serve(notice, answer(c.pageReply));
        // The label decides which route has to be seen: in the "page" rows the check succeeds and
        // the failure lies in the request that follows it.
        const bool pageCase = QByteArray(c.label).startsWith("page");
        const int before = requests_to(server, pageCase ? notice : check).size();
        const QMap<QString, QVariant> stored = test_support::settings_snapshot();
        DialogUpdateChecker dialog(nullptr);
        dialog.GetRemoteData()->SetDefaultTimeout(400);
        // Connected before Check(), because the stored offer is announced from within that call.
        QSignalSpy spy(&dialog, &DialogUpdateChecker::GotUpdate);
        dialog.Check();
        // No pending request could also be the state before anything was sent, so the request that
        // is meant to fail must have arrived too. In the refused row there is none to wait for.
        ASSERT_TRUE(wait_until([&]() {
            return dialog.GetRemoteData()->GetPendingCount() == 0 &&
                   (c.refused || requests_to(server, pageCase ? notice : check).size() > before);
        }));
        EXPECT_EQ(test_support::settings_snapshot(), stored);
        EXPECT_EQ(spy.count(), 1) << "only the stored offer is announced";
        EXPECT_TRUE(recorder.messages.isEmpty()) << "a check nobody asked for fails silently";
        EXPECT_EQ(dialog.GetMenuItem(DialogUpdateCheckerMode::UPDATE), "Update 2.0.2...");
    }
}

TEST_F(OnlineDialogs, TheUpdateCheckStoresOnlyNewerOffers)
{
    // The program's own version is 201. An offer needs a readable number above it: the same
    // version, a lower one, a word or a missing entry is dropped, and a high data_version does not
    // make up for it. A page name that leaves the updates folder spoils an otherwise good offer.
    // The odd url_ok of the first row does not prevent storing; such an address is dealt with when
    // it is opened.
    const struct {
        QByteArray reply;
        bool stored;
    } cases[] = {
        {"version = 202\ndata_version = 3\nhtml = notice.html\nmenu_item = Update 2.0.2...\nurl_ok = "
         "file:///etc/passwd",
         true},
        {"version = 201\nhtml = notice.html", false},
        {"version = 200\nhtml = notice.html", false},
        {"version = soon\nhtml = notice.html", false},
        {"data_version = 900\nhtml = notice.html", false},
        {"version = 202\nhtml = ../../secret", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        test_support::clear_settings();
        // A new server per row starts with an empty request list, so two requests mean that the
        // update and the upgrade check have both arrived.
        LocalServiceServer server;
        test_support::configure_online(server.Base());
        server.ServeText("/products/tavrine/updates/check-update", c.reply);
        server.ServeText("/products/tavrine/updates/check-upgrade", "");
        server.ServeText("/products/tavrine/updates/notice.html", "<b>Brighter</b> washes");
        DialogUpdateChecker dialog(nullptr);
        QSignalSpy spy(&dialog, &DialogUpdateChecker::GotUpdate);
        dialog.Check();
        ASSERT_TRUE(wait_until(
            [&]() { return server.requests.size() >= 2 && dialog.GetRemoteData()->GetPendingCount() == 0; }));
        // The notice page is asked for only after a check has brought an offer. The pause and the
        // second wait cover that later request before the settings are read.
        QTest::qWait(50);
        ASSERT_TRUE(wait_until([&]() { return dialog.GetRemoteData()->GetPendingCount() == 0; }));
        EXPECT_EQ(
            requests_to(server, "/products/tavrine/updates/check-update").value(0).fields.value("version"),
            "201");
        Settings settings;
        settings.beginGroup("update");
        EXPECT_EQ(spy.count(), c.stored ? 1 : 0);
        EXPECT_EQ(settings.contains("version"), c.stored);
        if (c.stored) {
            EXPECT_EQ(settings.value("version").toString(), "202");
            // A new offer starts as not seen, which is what makes the popup due below.
            EXPECT_EQ(settings.value("seen").toString(), "0");
            EXPECT_EQ(settings.value("html").toString(), "<b>Brighter</b> washes");
            EXPECT_EQ(dialog.GetMenuItem(DialogUpdateCheckerMode::UPDATE), "Update 2.0.2...");
            EXPECT_TRUE(dialog.ShouldShowPopup(DialogUpdateCheckerMode::UPDATE));
        }
        settings.endGroup();
        settings.beginGroup("upgrade");
        EXPECT_TRUE(settings.childKeys().isEmpty()) << "one mode never touches the other";
    }
}

// Checks the address rules directly first, then shows the stored notice, cancels it and opens the
// download through the recorded opener.
TEST_F(OnlineDialogs, TheNoticeOpensOnlyWebAddressesAndSendsTheReportOnlyToTheSite)
{
    test_support::configure_online("https://tavrine.example.org");
    {
        Settings settings;
        settings.beginGroup("update");
        settings.setValue("version", "202");
        settings.setValue(
            "html", "<p>New <a href='file:///etc/passwd'>brushes</a><img src='file:///etc/hostname'></p>");
        settings.setValue("button_ok", "Download");
        settings.setValue("button_cancel", "Not now");
        settings.setValue("menu_item", "Update 2.0.2...");
        settings.setValue("url_ok", "https://tavrine.example.org/get?build=7");
        settings.endGroup();
    }
    // Enciphered once and percent-encoded for the expected addresses. The same report is passed to
    // DownloadAddress, so the table tests where the report is added and not how it is made.
    const QString report = encipher_service_text(build_program_report());
    const QString data = QString::fromLatin1(QUrl::toPercentEncoding(report));
    // The report is joined with an ampersand when the address already has a query and with a
    // question mark when it has none. It goes only to the configured host over https; the fallback
    // to the product page lies on that host, so it carries the report too.
    const struct {
        QString offered;
        QString expected;
    } addresses[] = {
        {"https://tavrine.example.org/get?build=7", "https://tavrine.example.org/get?build=7&data=" + data},
        {"https://tavrine.example.org/get", "https://tavrine.example.org/get?data=" + data},
        // Another host, or plain http: the address without the report.
        {"https://elsewhere.example.com/get", "https://elsewhere.example.com/get"},
        {"http://tavrine.example.org/get", "http://tavrine.example.org/get"},
        // Not a web address: the product page instead.
        {"file:///etc/passwd", "https://tavrine.example.org/products/tavrine?data=" + data},
        {"javascript:alert(1)", "https://tavrine.example.org/products/tavrine?data=" + data},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(DialogUpdateChecker::DownloadAddress(a.offered, report), a.expected)
            << a.offered.toStdString();

    DialogUpdateChecker dialog(nullptr);
    QSignalSpy spy(&dialog, &DialogUpdateChecker::GotUpdate);
    // A stored offer above this version is announced from the settings alone.
    dialog.Check();
    // Read without waiting: the announcement of a stored offer comes during Check() and needs no
    // reply.
    EXPECT_EQ(spy.count(), 1);
    QList<QUrl> opened;
    // Takes the place of the desktop's browser and notes the addresses. The true result tells the
    // caller that the page was opened. The previous opener is put back at the end of the test.
    const DesktopOpener previous = set_desktop_opener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    test_support::MessageRecorder recorder;
    QString title;
    QString label;
    bool linksLive = true;
    Qt::TextFormat format = Qt::AutoText;
    // Exec() below blocks in its own event loop, so the dialog is inspected and cancelled from a
    // timer set beforehand. The results go into variables declared outside, to be checked after
    // Exec() has returned.
    QTimer::singleShot(100, [&]() {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        title = shown->windowTitle();
        auto* text = shown->findChild<QLabel*>("label");
        label = text->text();
        format = text->textFormat();
        // Links count as live if the label would open them itself or lets the mouse follow them;
        // either would be a way past the address check.
        linksLive = text->openExternalLinks() || (text->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        save_screenshot(shown, "online_update_dialog.png");
        shown->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    dialog.Exec(DialogUpdateCheckerMode::UPDATE);
    EXPECT_EQ(title, "Update 2.0.2");
    EXPECT_EQ(label, "New brushes");
    EXPECT_EQ(format, Qt::PlainText) << "the page's markup is never read as rich text";
    EXPECT_FALSE(linksLive);
    EXPECT_TRUE(opened.isEmpty());
    // The four dots are right: three belong to the stored menu entry and the last one ends the
    // sentence.
    EXPECT_EQ(recorder.messages,
              QStringList{"You can update later from the main menu:\nHelp -> Update 2.0.2...."});
    EXPECT_FALSE(dialog.ShouldShowPopup(DialogUpdateCheckerMode::UPDATE)) << "seen once";

    // The Help entry and OK open the web address only.
    dialog.OpenUrlUpdate();
    ASSERT_EQ(opened.size(), 1);
    // OpenUrlUpdate builds and enciphers the report itself, so equality with the value above also
    // needs the cipher to give the same text for the same report.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "https://tavrine.example.org/get?build=7&data=" + data);
    set_desktop_opener(previous);
}

TEST_F(OnlineDialogs, TheGalleryPagesAndTheReviewPageOpenOnlyWebAddresses)
{
    QList<QUrl> opened;
    const DesktopOpener previous = set_desktop_opener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Built while no site is set: the gallery configuration asks nobody.
    CanvasPainter painter(16, 16);
    DialogPublish publish(&painter, nullptr);
    const char* const buttons[] = {"buttonGallery", "buttonHowToPublish", "buttonTermsOfUse"};
    // In the order of the buttons above, since the opened addresses are compared as one list.
    const QStringList pages = {"/gallery/index.php", "/gallery/how-to-publish-link.php",
                               "/gallery/terms-of-use-link.php"};
    // The loopback row ends in a slash that must not appear twice in the result. The refused rows
    // have a scheme other than http or https, or no host at all.
    const struct {
        QString site;
        QString base; // empty: nothing is opened
    } sites[] = {
        {"https://gallery.example.org", "https://gallery.example.org"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"file:///etc", ""},
        {"javascript:alert(1)//", ""},
        {"ftp://gallery.example.org", ""},
        {"tavrine-store://gallery", ""},
        {"https:", ""},
        {"", ""},
    };
    // The dialog was built once, before a site was set. The buttons must therefore read the
    // setting at the click, not when the dialog is made.
    for (const auto& c : sites) {
        SCOPED_TRACE(c.site.toStdString());
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", c.site);
        settings.endGroup();
        opened.clear();
        for (const char* name : buttons) {
            auto* button = publish.findChild<QPushButton*>(name);
            ASSERT_TRUE(button) << name;
            button->click();
        }
        QStringList got;
        for (const QUrl& url : opened)
            got << url.toString();
        QStringList expected;
        if (!c.base.isEmpty())
            for (const QString& page : pages)
                expected << c.base + page;
        EXPECT_EQ(got, expected);
    }
    {
        // The last row already left the site empty; setting it once more keeps the review part
        // independent of the table's order.
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", QString());
        settings.endGroup();
    }

    // The store-review page: a secure web address only.
    DialogFeedback feedback(nullptr);
    // Stricter than the gallery pages: https and a host are required. In the one address that
    // opens, the placeholder for the product number must have been replaced and not be passed on
    // as it stands.
    const struct {
        QString address;
        QString opens;
    } reviews[] = {
        {"https://store.example.org/review?id=%1", "https://store.example.org/review?id="},
        {"http://store.example.org/review?id=%1", ""},
        {"ms-windows-store://review/?ProductId=%1", ""},
        {"file:///etc/passwd%1", ""},
        {"javascript:alert(1)%1", ""},
        {"https:%1", ""},
        {"", ""},
    };
    for (const auto& c : reviews) {
        SCOPED_TRACE(c.address.toStdString());
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("store_review_address", c.address);
        settings.endGroup();
        opened.clear();
        feedback.GoToReviewPage();
        if (c.opens.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].toString(), c.opens);
        }
    }
    set_desktop_opener(previous);
}

TEST_F(OnlineDialogs, TheNoticePageIsShownAsPlainText)
{
    // With markup, tags go, block ends become single line breaks, runs of blank lines shrink, and
    // the contents of title, style and script are left out. Character references are decoded; zero
    // and a lone surrogate become the replacement character. A text without tags is left alone,
    // including its blank line and a bare less-than sign.
    const struct {
        QString page;
        QString shown;
    } cases[] = {
        {"<p>New <a href='file:///etc/passwd'>brushes</a></p>", "New brushes"},
        // Pictures and style sheets are never fetched, local ones included.
        {"<img src='file:///etc/hostname'>Fresh<br>paper<link rel=stylesheet href='file:///etc/x.css'>",
         "Fresh\npaper"},
        {"<html><head><title>T</title></head><body><style>p { color: red }</style><script>run()</script>"
         "<h1>2.0.2</h1>\n  <p><b>Fish &amp; chips</b> &lt;3 "
         "&#233;&#x4e2d;</p>\n\n\n<p>Bye</p></body></html>",
         QString::fromUtf8("2.0.2\nFish & chips <3 é中\nBye")},
        {"<p>&#0; &#xD800;</p>",
         QString(QChar(QChar::ReplacementCharacter)) + " " + QChar(QChar::ReplacementCharacter)},
        // Without markup the text stays as written.
        {"Faster brushes\n\n  and a < b", "Faster brushes\n\n  and a < b"},
        {"", ""},
    };
    DialogUpdateChecker dialog(nullptr);
    auto* label = dialog.findChild<QLabel*>("label");
    ASSERT_TRUE(label);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        Settings settings;
        settings.beginGroup("update");
        settings.setValue("html", c.page);
        settings.endGroup();
        // Reads the page from the group just written, so the table needs neither a server nor an
        // open dialog.
        dialog.LoadNotice(DialogUpdateCheckerMode::UPDATE);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
}

TEST_F(OnlineDialogs, TheHelpMenuGetsOneEntryPerModeAndTheNoticeWaitsForTheSplash)
{
    {
        Settings settings;
        // Only the upgrade group has an offer, so the menu must stay without an entry for updates.
        settings.beginGroup("upgrade");
        settings.setValue("version", "300");
        settings.setValue("menu_item", "Upgrade to 3");
        settings.endGroup();
    }
    QMenu help;
    DialogUpdateChecker dialog(nullptr);
    DelayedEvent afterSplash("OnlineTestAfterSplash");
    // The callback says that the splash is still open, and it keeps saying so, which sends the
    // popup to afterSplash. The menu object is made before Check(), or it would miss the
    // announcement.
    UpdateNoticeMenu menu(
        &help, &dialog, []() { return true; }, &afterSplash, nullptr);
    // Two checks announce the same offer twice; the second has to find the existing entry instead
    // of adding another.
    dialog.Check();
    dialog.Check();
    QAction* entry = menu.GetEntry(DialogUpdateCheckerMode::UPGRADE);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "Upgrade to 3");
    EXPECT_EQ(help.actions().size(), 2) << "a separator and one entry, however often announced";
    EXPECT_FALSE(menu.GetEntry(DialogUpdateCheckerMode::UPDATE));
    QTest::qWait(50);
    // The splash is open: the notice waits, once.
    EXPECT_TRUE(afterSplash.IsPending());
    EXPECT_FALSE(dialog.isVisible());
}

namespace {

// Builds a real compiled catalogue with the three texts that describe a language: its code, its
// name (for "de" the name is "Lang de") and its file version. The result is empty when lrelease is
// missing or fails, and the callers then skip their test.
QByteArray online_catalogue(const QString& code, const QString& version)
{
    QTemporaryDir dir;
    const QString ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n<context>\n"
        "<name>QObject</name>\n<message><source>language_code</source><translation>" +
        code + "</translation></message>\n<message><source>language_native_name</source><translation>Lang " +
        code + "</translation></message>\n<message><source>language_file_version</source><translation>" +
        version + "</translation></message>\n</context>\n</TS>\n";
    QFile source(dir.filePath("l.ts"));
    source.open(QIODevice::WriteOnly);
    source.write(ts.toUtf8());
    // Closed before lrelease starts, so that the whole text is on the disk when the other process
    // reads it.
    source.close();
    QProcess lrelease;
    lrelease.start("lrelease", {"-silent", dir.filePath("l.ts"), "-qm", dir.filePath("l.qm")});
    if (!lrelease.waitForFinished(30000) || lrelease.exitCode() != 0)
        return QByteArray();
    QFile compiled(dir.filePath("l.qm"));
    compiled.open(QIODevice::ReadOnly);
    return compiled.readAll();
}

QString online_md5(const QByteArray& bytes)
{
    // Hexadecimal in capitals, the form in which the lists below carry it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

TEST_F(OnlineDialogs, NewerTranslationsAreDownloadedCheckedAndInstalled)
{
    const QByteArray german = online_catalogue("de", "2.0.1");
    const QByteArray french = online_catalogue("fr", "2.0.1");
    if (german.isEmpty())
        GTEST_SKIP() << "no lrelease to make catalogues";
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    // Four entries of which one is good. The French file is served, but its listed MD5 is not its
    // own; the third name points out of the languages folder, although it is given the German MD5;
    // the last is no object at all. A bad entry must not keep the good one from being installed.
    const QString list =
        QString(R"([{"file_name":"de.lang","version":"2.0.1","language":"de","hash_md5":"%1"},
        {"file_name":"fr.lang","version":"2.0.1","language":"fr","hash_md5":"00112233445566778899aabbccddeeff"},
        {"file_name":"../evil.lang","version":"2.0.1","language":"xx","hash_md5":"%1"},
        "not an object"])")
            .arg(online_md5(german));
    server.ServeText("/products/tavrine/languages/list", list.toUtf8());
    server.ServeText("/products/tavrine/languages/de.lang", german);
    server.ServeText("/products/tavrine/languages/fr.lang", french);
    // The news of an installed language comes in a message box, which would hold up the test if
    // nobody closed it. boxes refers to the closer's own list, so texts recorded later are seen
    // through it.
    test_support::ModalBoxCloser closer;
    const QStringList& boxes = closer.texts;
    QDir().mkpath(Application::GetUserDataPath() + "/Languages");
    LanguageUpdateChecker checker;
    checker.Check();
    ASSERT_TRUE(wait_until(
        [&]() { return !checker.IsRunning() && checker.GetRemoteData()->GetPendingCount() == 0; }));
    // requests_to ignores the query when it searches but keeps it in the result, so the program
    // version sent with the list request can be checked here.
    EXPECT_EQ(requests_to(server, "/products/tavrine/languages/list").value(0).path,
              "/products/tavrine/languages/list?v=2.0.1");
    const QString folder = Application::GetUserDataPath() + "/Languages/";
    EXPECT_TRUE(QFile::exists(folder + "de.lang"));
    EXPECT_FALSE(QFile::exists(folder + "fr.lang")) << "a wrong MD5 is never installed";
    // This is where the third entry would land if its name were simply joined to the folder: one
    // level above "Languages".
    EXPECT_FALSE(QFile::exists(Application::GetUserDataPath() + "/evil.lang"));
    EXPECT_TRUE(requests_to(server, "/products/evil.lang").isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("(de)"));
    EXPECT_FALSE(boxes[0].contains("(fr)"));
    // Removes the language from the disk and from the running program, so that later tests do not
    // find it installed.
    QFile::remove(folder + "de.lang");
    LanguageManager::Instance().Reload();
}

TEST_F(OnlineDialogs, AFailedTranslationDownloadKeepsTheInstalledFile)
{
    // The same language in two versions: 2.0.0 is installed and 2.0.1 is offered, so a download
    // that went through would replace the very file that the test compares.
    const QByteArray installed = online_catalogue("it", "2.0.0");
    const QByteArray newer = online_catalogue("it", "2.0.1");
    const QByteArray french = online_catalogue("fr", "2.0.1");
    if (installed.isEmpty())
        GTEST_SKIP() << "no lrelease to make catalogues";
    LocalServiceServer server;
    const QString listRoute = "/products/tavrine/languages/list";
    const QString fileRoute = "/products/tavrine/languages/it.lang";
    const QString folder = Application::GetUserDataPath() + "/Languages";
    QDir().mkpath(folder);
    // Lists whatever bytes it is given under their true MD5. Rows with a damaged or wrong file use
    // it so that the checksum fits and the failure named in the label has to be noticed by another
    // check.
    auto list_for = [](const QByteArray& file) {
        return QString(R"([{"file_name":"it.lang","version":"2.0.1","language":"it","hash_md5":"%1"}])")
            .arg(online_md5(file))
            .toUtf8();
    };
    const QByteArray list = list_for(newer);
    const QByteArray oversizedFile = newer + QByteArray(LanguageUpdateChecker::kFileMaxBytes, '\0');
    // The rows beginning with "list" fail at the first request, those beginning with "file" at the
    // second, after a good list. In the last two the file arrives whole and with the right MD5, so
    // only a look inside it tells that it is no catalogue or one for another language.
    const struct {
        const char* label;
        bool refused;
        QByteArray listReply; // empty: the server stays silent
        QByteArray fileReply;
    } cases[] = {
        {"refused", true, "", ""},
        {"list time-out", false, "", ""},
        {"list 500", false, status_with_body("500 Internal Server Error", list),
         LocalServiceServer::Ok(newer)},
        {"list truncated", false, LocalServiceServer::Truncated(list), LocalServiceServer::Ok(newer)},
        // Trailing spaces keep a list readable: only the cap refuses it.
        {"list oversized", false,
         LocalServiceServer::Ok(list + QByteArray(LanguageUpdateChecker::kListMaxBytes, ' ')),
         LocalServiceServer::Ok(newer)},
        {"list of wrong content", false, LocalServiceServer::Ok("<html><body>Not found</body></html>"),
         LocalServiceServer::Ok(newer)},
        {"file time-out", false, LocalServiceServer::Ok(list), ""},
        {"file 500", false, LocalServiceServer::Ok(list),
         status_with_body("500 Internal Server Error", newer)},
        // The part that arrives would match the listed MD5.
        {"file truncated", false, LocalServiceServer::Ok(list_for(newer.left(newer.size() / 2))),
         LocalServiceServer::Truncated(newer.left(newer.size() / 2))},
        {"file oversized", false, LocalServiceServer::Ok(list_for(oversizedFile)),
         LocalServiceServer::Ok(oversizedFile)},
        {"file that is no catalogue", false, LocalServiceServer::Ok(list_for("not a catalogue")),
         LocalServiceServer::Ok("not a catalogue")},
        {"file of another language", false, LocalServiceServer::Ok(list_for(french)),
         LocalServiceServer::Ok(french)},
    };
    test_support::ModalBoxCloser closer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::configure_online(c.refused ? QString("http://127.0.0.1:%1").arg(closed_port())
                                                 : server.Base());
        {
            // Written anew for each row, so that one failing row does not spoil the rest. The
            // block closes the file before Reload() reads it.
            QFile file(folder + "/it.lang");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(installed);
        }
        // Makes the program know version 2.0.0 as installed, without which 2.0.1 would not be
        // compared with it.
        LanguageManager::Instance().Reload();
        server.Serve(listRoute, answer(c.listReply));
        server.Serve(fileRoute, answer(c.fileReply));
        const bool fileCase = QByteArray(c.label).startsWith("file");
        const int reached = requests_to(server, fileCase ? fileRoute : listRoute).size();
        const QMap<QString, QVariant> before = test_support::settings_snapshot();
        // The closer is shared by all rows, so the number of boxes so far marks where this row's
        // texts begin.
        const int boxes = closer.texts.size();
        LanguageUpdateChecker checker;
        checker.GetRemoteData()->SetDefaultTimeout(400);
        checker.Check();
        ASSERT_TRUE(wait_until(
            [&]() { return !checker.IsRunning() && checker.GetRemoteData()->GetPendingCount() == 0; }));
        QTest::qWait(50);
        QFile file(folder + "/it.lang");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), installed) << "the catalogue in use stays as it was";
        // Hidden files are listed as well, since a temporary file may have a name that starts with
        // a dot.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"it.lang"})
            << "no partial file is left behind";
        EXPECT_EQ(test_support::settings_snapshot(), before);
        EXPECT_TRUE(closer.texts.mid(boxes).filter("(it)").isEmpty()) << "nothing new is announced";
        // Exactly one more request than before: none would mean that the row passed without
        // testing its failure. The refused row never reaches the server.
        EXPECT_EQ(requests_to(server, fileCase ? fileRoute : listRoute).size(), reached + (c.refused ? 0 : 1))
            << "the failing request was really made";
    }
    QFile::remove(folder + "/it.lang");
    LanguageManager::Instance().Reload();
}

// Goes through the online features three times: called directly, opened as the menus open them,
// and finally one of them with a site set, to show that the counters would have noticed traffic.
TEST_F(OnlineDialogs, WithNoSiteConfiguredNothingIsSentAnywhere)
{
    LocalServiceServer listener;
    // Everything but the site: the services' paths, key and mark.
    test_support::configure_online(QString());
    set_account("Anna", "anna@example.org", "s3cret");
    // The number of requests started in the whole process so far; it has to be the same after each
    // of the first two parts.
    const int started = RemoteData::GetStartedCount();
    test_support::MessageRecorder recorder;
    {
        // Merely creating this object asks the service when a site is set, as the end of the test
        // shows. It and the two checks after it run without a command from the user, so they must
        // stay silent.
        GalleryConfig config;
        DialogUpdateChecker notice(nullptr);
        notice.Check();
        LanguageUpdateChecker languages;
        languages.Check();
        DialogFeedback feedback(nullptr);
        feedback.findChild<QLineEdit*>("editEmail")->setText("anna@example.org");
        feedback.findChild<QPlainTextEdit*>("editMessage")->setPlainText("Hello");
        feedback.Send();
        DialogPublishPreferences account(nullptr);
        account.show();
        account.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Ok)->click();
        CanvasPainter painter(16, 16);
        DialogPublish publish(&painter, nullptr);
        publish.findChild<QLineEdit*>("editName")->setText("Study");
        publish.Publish();
        // The wait and the pause let work that was put off come forward. The block then destroys
        // the objects before the counts are compared.
        ASSERT_TRUE(wait_until([&]() { return !publish.IsBusy(); }));
        QTest::qWait(200);
    }
    EXPECT_EQ(RemoteData::GetStartedCount(), started);
    EXPECT_EQ(listener.connections, 0);
    // Each command that the user gave says why nothing happened: no site is configured.
    EXPECT_EQ(recorder.messages, (QStringList{no_site_text(), no_site_text(), no_site_text()}));

    // Opened as the menus open them (File > Publish..., File > Publish Preferences..., Help > Send
    // Feedback...), each says so at once and shows no dialog: nothing is asked that could not be sent.
    recorder.messages.clear();
    QStringList shown;
    // Should a dialog open after all, exec() would block for good. The timer notes its name and
    // closes it, so the test fails with that name instead of hanging.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->objectName();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    closer.start(30);
    {
        CanvasPainter painter(16, 16);
        DialogPublish publish(&painter, nullptr);
        EXPECT_EQ(publish.exec(), int(QDialog::Rejected));
        DialogPublishPreferences account(nullptr);
        EXPECT_EQ(account.exec(), int(QDialog::Rejected));
        DialogFeedback feedback(nullptr);
        EXPECT_EQ(feedback.exec(), int(QDialog::Rejected));
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
    EXPECT_EQ(recorder.messages, (QStringList{no_site_text(), no_site_text(), no_site_text()}));
    EXPECT_EQ(RemoteData::GetStartedCount(), started);

    // The same set-up with the site reaches the listener: the count above can see traffic.
    test_support::configure_online(listener.Base());
    // Creating the object is enough to make the request; a connection at the listener proves that
    // the zero counts above meant something.
    GalleryConfig config;
    ASSERT_TRUE(wait_until([&]() { return listener.connections > 0; }));
}

namespace {

// Everything the process writes to the standard error stream while the action runs.
QByteArray online_stderr_of(const std::function<void()>& action)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("stderr.txt"));
    // Text that is still buffered belongs to the real stream and has to leave before the
    // descriptor changes. The same flush after the action puts its last words into the file before
    // the old stream returns.
    std::cerr.flush();
    fflush(stderr);
    const int saved = dup(2);
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    action();
    std::cerr.flush();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(file);
    QFile written(QString::fromLocal8Bit(path));
    written.open(QIODevice::ReadOnly);
    return written.readAll();
}

} // namespace

TEST_F(OnlineDialogs, NeitherThePasswordNorTheAddressIsEverLogged)
{
    if (!QSslSocket::supportsSsl() || !test_support::ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    LocalServiceServer server(true);
    test_support::configure_online(server.Base());
    RemoteData::SetExtraCaCertificates({test_support::ServiceCertificate::Get().certificate});
    // The silent server keeps the request open, so that it is still under way when the dialog is
    // destroyed.
    server.Serve("/gallery/list.php", [](const ServiceRequest&) { return QByteArray(); });
    test_support::MessageRecorder recorder;
    const QByteArray logged = online_stderr_of([&]() {
        // Held by a pointer so that it can be destroyed inside the recorded stretch, where the
        // client writes its line about dropped requests.
        auto dialog = std::make_unique<DialogPublishPreferences>(nullptr);
        dialog->show();
        dialog->findChild<QLineEdit*>("editAuthor")->setText("Anna");
        dialog->findChild<QLineEdit*>("editEmail")->setText("anna@example.org");
        dialog->findChild<QLineEdit*>("editPassword")->setText("s3cret-Pa55");
        dialog->findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(wait_until([&]() { return !server.requests.isEmpty(); }));
        // Closed with the request under way: the client says only how many were dropped.
        dialog.reset();
    });
    // This line also proves that the recording worked; without it, the absences checked next would
    // hold for an empty log too.
    EXPECT_TRUE(logged.contains("is not empty on RemoteData destruction, size:1")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("s3cret-Pa55"));
    EXPECT_FALSE(logged.contains("list.php"));
    EXPECT_TRUE(recorder.messages.isEmpty()) << "a dropped request calls back nobody";
}

// The manager is shared by the whole process, so the test sets 96 dpi at the start and returns to
// it at the end.
TEST_F(OnlineDialogs, TheFeedbackDialogFollowsTheScreensDpi)
{
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96.0f);
    DialogFeedback dialog(nullptr);
    const QSize designed(DpiManager::ScaleFrom(400, 96), DpiManager::ScaleFrom(478, 96));
    EXPECT_EQ(dialog.size(), designed);
    const QSize before = dialog.size();
    dpi.SetDpi(192.0f);
    // The dialog changes its size later, from the event loop, so the test waits for a change first
    // and then checks it: going from 96 to 192 dpi must double both sides.
    ASSERT_TRUE(wait_until([&]() { return dialog.size() != before; }));
    EXPECT_EQ(dialog.size(), before * 2);
    dpi.SetDpi(96.0f);
    ASSERT_TRUE(wait_until([&]() { return dialog.size() == before; }));
}

TEST_F(OnlineDialogs, WhilePublishingTheDialogShowsItIsBusy)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    set_account("Anna", "anna@example.org", "s3cret");
    // No answer is ever given, so the dialog stays busy until its own time-out ends the upload.
    server.Serve("/gallery/xx_publish.php", [](const ServiceRequest&) { return QByteArray(); });
    CanvasPainter painter(120, 80);
    test_support::MessageRecorder recorder;
    DialogPublish dialog(&painter, nullptr);
    // Long enough for the checks and the picture below, which includes a pause of 150 ms, and
    // short enough that the test soon sees the end of the upload.
    dialog.GetRemoteData()->SetDefaultTimeout(1500);
    dialog.show();
    dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
    dialog.findChild<QLineEdit*>("editName")->setText("Harbour at dusk");
    dialog.findChild<QPushButton*>("buttonPublish")->click();
    // The state is looked at once the server has the request, so it is the upload itself that is
    // shown as busy and not just the preparation before it.
    ASSERT_TRUE(wait_until([&]() { return !requests_to(server, "/gallery/xx_publish.php").isEmpty(); }));
    auto* busy = dialog.findChild<QLabel*>("labelMovieProcessing");
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_NE(busy->movie(), nullptr);
    EXPECT_TRUE(busy->movie()->isValid()) << "the loading animation is in the resources";
    EXPECT_FALSE(dialog.findChild<QPushButton*>("buttonPublish")->isEnabled()) << "one upload at a time";
    QTest::qWait(150);
    save_screenshot(&dialog, "online_publish_busy.png");
    ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); }));
    EXPECT_EQ(recorder.messages, QStringList{gallery_failure(true)});
}

TEST_F(OnlineDialogs, ACachedAnimationFrameIsPublishedInsteadOfTheCanvas)
{
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    set_account("Anna", "anna@example.org", "s3cret");
    server.ServeText("/gallery/xx_publish.php", "");
    // Wider than the limit of 1600 x 1600: the longer side sets the factor, 1600 / 3200 = 0.5, and
    // the height follows with 1000 x 0.5 = 500.
    QImage frame(3200, 1000, QImage::Format_ARGB32);
    frame.fill(QColor(20, 160, 60));
    // The lambda holds its own copy of the image. The source is static in DialogPublish, so the
    // one returned here is put back as soon as the upload has ended.
    const DialogPublish::FrameSource previous = DialogPublish::SetFrameSource([frame]() { return frame; });
    CanvasPainter painter(300, 200);
    test_support::MessageRecorder recorder;
    DialogPublish dialog(&painter, nullptr);
    dialog.show();
    dialog.findChild<QCheckBox*>("checkboxAccept")->setChecked(true);
    dialog.findChild<QLineEdit*>("editName")->setText("Frame");
    dialog.findChild<QPushButton*>("buttonPublish")->click();
    ASSERT_TRUE(wait_until([&]() { return !dialog.IsBusy(); }));
    DialogPublish::SetFrameSource(previous);
    // The flag is set only when a function is queued for the painter thread, so false shows that
    // the canvas was not copied at all.
    EXPECT_FALSE(painter.ranInPainterThread) << "the canvas was not needed";
    const QList<ServiceRequest> sent = requests_to(server, "/gallery/xx_publish.php");
    ASSERT_EQ(sent.size(), 1);
    // Within the default 1600 x 1600, proportions kept.
    EXPECT_EQ(sent[0].fields.value("width"), "1600");
    EXPECT_EQ(sent[0].fields.value("height"), "500");
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(sent[0].fields.value("image"), "JPG"));
    EXPECT_EQ(picture.size(), QSize(1600, 500));
    EXPECT_NEAR(picture.pixelColor(800, 250).green(), 160, 6);
    EXPECT_EQ(recorder.messages, QStringList{"Your artwork was successfully published."});
}
