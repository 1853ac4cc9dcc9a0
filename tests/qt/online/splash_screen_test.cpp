// The splash screen: its settings, spots and links, the close timer, and the content update fetched from a
// real HTTP server on 127.0.0.1.
#include "qt/online/splash_screen.h"

#include "qt/online/remote_data.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/startup_test_support.h"
#include "support/local_service_server.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Answers GET requests with the body stored for the path; 404 for others. Counts the requests.
class TinyHttpServer {
public:
    // The server works through signals on the test's own thread. Answers go out only while the
    // event loop runs, as it does in QTest::qWait, so a test that blocks gets none.
    TinyHttpServer()
    {
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it and the
                // lambda cannot run on a deleted socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and Url() reads it back. Runs side by
        // side do not compete for a fixed port.
        mServer.listen(QHostAddress::LocalHost);
    }
    QString Url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
    }
    // Looked up when a request is answered, so a test can fill it after building the server, once
    // the port is known and can be written into a body.
    std::map<QString, QByteArray> bodies;
    QStringList requests;

private:
    void Answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // The request line reads like "GET /content HTTP/1.1", so part 1 between the spaces is the
        // path. value() gives an empty array when there is no such part.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        // Noted before the lookup, so requests answered with 404 are counted as well.
        requests << path;
        auto it = bodies.find(path);
        const QByteArray body = it == bodies.end() ? QByteArray("missing") : it->second;
        const QByteArray status = it == bodies.end() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Bytes still waiting are written before the socket closes. Each request has a connection
        // of its own, as the "Connection: close" header announces.
        socket->disconnectFromHost();
    }
    QTcpServer mServer;
};

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup_test::clear_data_folder();
        // Links the splash opens are collected here and no browser starts; true reports success.
        // The lambda holds the fixture's pointer, so TearDown must put the earlier opener back
        // before the fixture is gone.
        previousOpener = set_desktop_opener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        set_desktop_opener(previousOpener);
        // A site left behind would let a splash screen in a later test ask for content.
        Settings().remove("online");
        startup_test::clear_data_folder();
    }

    static void setSplash(const QString& key, const QString& value)
    {
        Settings settings;
        settings.beginGroup("splash");
        settings.setValue(key, value);
        settings.endGroup();
    }
    // The service site and the content's path after the product page, as the program is configured.
    static void setOnline(const QString& site, const QString& splashPath)
    {
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", site);
        settings.setValue("splash_path", splashPath);
        settings.endGroup();
    }
    // A missing key gives an empty string, which the tests take as "nothing was stored".
    static QString splashSetting(const QString& key)
    {
        Settings settings;
        settings.beginGroup("splash");
        return settings.value(key).toString();
    }
    static QByteArray png(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // A PNG whose header declares w x h; its data holds one pixel. The header's checksum is made
    // again, so a reader takes the declared size as it stands.
    static QByteArray png_declaring(int w, int h)
    {
        // The start is a real 1 x 1 picture, so everything but the size and its checksum stays
        // valid.
        QByteArray bytes = png(1, 1);
        // PNG numbers are big-endian: 20000 is 0x4e20 and becomes the bytes 00 00 4e 20.
        auto put32 = [&bytes](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        };
        // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, its CRC at 29.
        put32(16, quint32(w));
        put32(20, quint32(h));
        // This must follow the two size writes, as the checksum covers them. It runs over the
        // chunk's type and data, bytes 12 to 28 (4 + 13 = 17), and leaves out the length field.
        quint32 crc = 0xffffffffu;
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(bytes[i]);
            // One bit per round: 0u - (crc & 1u) is all ones when the low bit is set and 0
            // otherwise, so the polynomial is applied only then.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        put32(29, ~crc);
        return bytes;
    }

    QList<QUrl> opened;
    DesktopOpener previousOpener;
};

} // namespace

TEST_F(SplashTest, WithoutContentTheLogoShowsForOneSecond)
{
    SplashScreen splash;
    EXPECT_EQ(splash.size(), QSize(480, 300));
    EXPECT_FLOAT_EQ(splash.GetTimeout(), 1.0f);
    EXPECT_TRUE(splash.GetSpots().empty());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    // The left and top edges are outside: 0 fails and 1 passes. On the right, 480 is already
    // outside a picture 480 wide.
    EXPECT_FALSE(splash.IsInsideImage(0, 10));
    EXPECT_FALSE(splash.IsInsideImage(10, 0));
    EXPECT_TRUE(splash.IsInsideImage(1, 1));
    EXPECT_FALSE(splash.IsInsideImage(480, 10));
}

TEST_F(SplashTest, StoredContentGivesImageSpotsAndWebLinksOnly)
{
    QTemporaryDir dir;
    const QString image = dir.path() + "/s.png";
    // 300 x 200 differs from the logo's 480 x 300, so the window's size tells which picture was
    // loaded.
    startup_test::write_file(image, png(300, 200));
    setSplash("path", image);
    setSplash("timeout", "2.5");
    // Each spot holds two corners, both inclusive, not a corner and a size: x = 110 is inside and
    // 111 is not, whereas a width of 110 from x = 10 would reach well past 111. Spaces around the
    // numbers and the list do no harm.
    setSplash("spots", " [10, 20, 110, 60]|[150,150 , 170,170]|[0,0,5,5] ");
    // Targets belong to spots by position. Three spots with two targets leave the third without a
    // link.
    setSplash("targets", "https://example.org/news|file:///etc/passwd");

    SplashScreen splash;
    EXPECT_EQ(splash.size(), QSize(300, 200));
    EXPECT_FLOAT_EQ(splash.GetTimeout(), 2.5f);
    ASSERT_EQ(splash.GetSpots().size(), 3u);
    EXPECT_EQ(splash.SpotIndexAt(10, 20), 0);
    EXPECT_EQ(splash.SpotIndexAt(110, 60), 0);
    EXPECT_EQ(splash.SpotIndexAt(111, 60), -1);
    EXPECT_EQ(splash.SpotIndexAt(2, 2), -1) << "a spot without a link is not clickable";

    splash.show();
    QSignalSpy closed(&splash, &SplashScreen::OnClose);
    QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/news")});
    EXPECT_TRUE(splash.isVisible()) << "a link click keeps the splash open";
    // This point lies in the second spot, whose target is a file: link. The click opens nothing,
    // yet it does not count as a click beside the spots either, so the splash stays open.
    QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(160, 160));
    EXPECT_EQ(opened.size(), 1) << "a file: link from the network is never opened";
    EXPECT_EQ(closed.count(), 0);

    // A click outside the spots closes the splash and sends OnClose once.
    QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(250, 100));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(closed.count(), 1);
    // The splash is already hidden, so a second OnClose can come only from the timer, here after
    // 10 ms.
    splash.SetTimeout(0.01f);
    splash.StartCloseTimer();
    ASSERT_TRUE(test_support::wait_until([&] { return closed.count() == 2; })) << "the timer closes it again";
}

TEST_F(SplashTest, DisplayTimesAreBounded)
{
    // Text that is no number and negative values give the default of 1 second, and large values
    // are cut to 30. 0.5 is kept, so the 1 second is a default and not a minimum.
    for (const auto& [stored, expected] :
         std::vector<std::pair<QString, float>>{{"abc", 1.0f}, {"1e9", 30.0f}, {"-3", 1.0f}, {"0.5", 0.5f}}) {
        setSplash("timeout", stored);
        SplashScreen splash;
        EXPECT_FLOAT_EQ(splash.GetTimeout(), expected) << stored.toStdString();
    }
}

TEST_F(SplashTest, NewContentIsFetchedStoredAndShownAtTheNextStart)
{
    TinyHttpServer server;
    server.bodies["/img/splash.png"] = png(320, 240);
    // The reply mixes its forms on purpose: spaces around the equals sign or none, a quoted
    // address, and "spot[]" lines that add up to a list. There are two spots and one target.
    server.bodies["/products/tavrine/content"] =
        ("version = 7\ntimeout=2.5\nurl='" + server.Url("/img/splash.png") +
         "'\nspot[] = [10, 20, 110, 60]\nspot[]=[1,1,2,2]\nspot_target[] = https://example.org/a\n")
            .toLatin1();
    // An older version than the 7 on offer, so the content counts as new.
    setSplash("version", "6");
    // Without a site nothing is asked: the content address is empty.
    const int startedBefore = RemoteData::GetStartedCount();
    {
        SplashScreen quiet;
        QTest::qWait(100);
    }
    // The counter is not reset between tests, so it is compared with its value from before.
    EXPECT_EQ(RemoteData::GetStartedCount(), startedBefore);
    EXPECT_TRUE(server.requests.isEmpty());
    // Url("") gives the bare site. The program puts the product's path in between, as the recorded
    // requests show further down.
    setOnline(server.Url(""), "/content");

    const QString stored = user_data_path() + "/Data/Splash/splash.png";
    {
        SplashScreen splash;
        ASSERT_TRUE(test_support::wait_until([&] { return splashSetting("version") == "7"; }));
        EXPECT_FLOAT_EQ(splash.GetTimeout(), 2.5f) << "the reply's time applies at once";
        EXPECT_EQ(splash.size(), QSize(480, 300)) << "the running splash keeps its image";
    }
    EXPECT_EQ(startup_test::read_file(stored), server.bodies["/img/splash.png"]);
    EXPECT_EQ(splashSetting("path"), stored);
    EXPECT_EQ(splashSetting("timeout"), "2.5");
    // The spots are stored as they came, inner spaces included, and joined with the bar that the
    // stored form uses as its separator.
    EXPECT_EQ(splashSetting("spots"), "[10, 20, 110, 60]|[1,1,2,2]");
    EXPECT_EQ(splashSetting("targets"), "https://example.org/a");
    EXPECT_EQ(server.requests, (QStringList{"/products/tavrine/content", "/img/splash.png"}));

    // The next start shows the new image; the same version is not fetched again.
    SplashScreen next;
    EXPECT_EQ(next.size(), QSize(320, 240));
    EXPECT_EQ(next.SpotIndexAt(10, 20), 0);
    // The third request is the content list again, since the version can only be compared after
    // asking. The wait after it gives an unwanted image request time to arrive.
    ASSERT_TRUE(test_support::wait_until([&] { return server.requests.size() == 3; }));
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), 3) << "version 7 is stored: no image download";
}

TEST_F(SplashTest, ImagesAreStoredOnlyUnderPlainNames)
{
    // The file name comes from the last part of the address. Here it is empty, and in the next
    // call it is "..", which would lead out of the Splash folder. Neither call may leave a version
    // behind.
    EXPECT_FALSE(SplashScreen::StoreImage("x", QUrl("http://h/"), "1", 1.0f, {}, {}));
    EXPECT_FALSE(SplashScreen::StoreImage("x", QUrl("http://h/a/.."), "1", 1.0f, {}, {}));
    EXPECT_TRUE(splashSetting("version").isEmpty());
    // "%20" is decoded, so the file is named "b c.png". The single byte "x" is no picture and is
    // stored all the same: a plain name is enough here.
    EXPECT_TRUE(SplashScreen::StoreImage("x", QUrl("http://h/a/b%20c.png"), "1", 1.0f, {}, {}));
    EXPECT_EQ(startup_test::read_file(user_data_path() + "/Data/Splash/b c.png"), "x");
}

// A picture over the cap every other road keeps (a header may claim gigabytes before one pixel is read):
// the download is refused, nothing is stored and the old content stays; one stored by an earlier version
// is not shown, and the logo shows without the spots.
TEST_F(SplashTest, APictureOverThePictureCapIsNeitherStoredNorShown)
{
    // 20000 x 20000 is 400 million pixels, about 1.6 GB at 4 bytes each, declared by a file that
    // holds one pixel.
    const QByteArray huge = png_declaring(20000, 20000);
    {
        QByteArray bytes = huge;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_EQ(QImageReader(&buffer).size(), QSize(20000, 20000)) << "the header reads as it claims";
    }
    test_support::LocalServiceServer server;
    server.ServeText("/img/huge.png", huge);
    server.ServeText("/products/tavrine/content", ("version = 8\ntimeout=2\nurl='" + server.Base() +
                                                   "/img/huge.png'\nspot[] = [0, 0, 50, 50]\n"
                                                   "spot_target[] = https://example.org/a\n")
                                                      .toLatin1());
    setSplash("version", "7");
    setOnline(server.Base(), "/content");
    {
        SplashScreen splash;
        // Two requests mean only that the image was asked for. The client must also be idle, or
        // the checks below could run before its reply was handled.
        ASSERT_TRUE(test_support::wait_until([&] {
            auto* client = splash.findChild<RemoteData*>();
            return server.requests.size() == 2 && client && client->GetPendingCount() == 0;
        }));
        EXPECT_EQ(server.requests.value(1).path, "/img/huge.png");
    }
    EXPECT_EQ(splashSetting("version"), "7") << "the refused content is asked for again next time";
    EXPECT_TRUE(splashSetting("path").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(user_data_path() + "/Data/Splash/huge.png"));
    // StoreImage refuses the picture by itself when called directly, and it does so before
    // creating the Splash folder.
    EXPECT_FALSE(SplashScreen::StoreImage(huge, QUrl("http://h/huge.png"), "9", 1.0f, {}, {}));
    EXPECT_FALSE(QFileInfo::exists(user_data_path() + "/Data/Splash"));

    QTemporaryDir dir;
    const QString stored = dir.path() + "/huge.png";
    // Written straight to disk and named in the settings, the picture gets round StoreImage, so
    // the check made while loading is what is tested.
    startup_test::write_file(stored, huge);
    setSplash("path", stored);
    setSplash("spots", "[0, 0, 50, 50]");
    setSplash("targets", "https://example.org/a");
    // With no site the next splash has only the stored settings to go by.
    Settings().remove("online");
    SplashScreen next;
    EXPECT_EQ(next.size(), QSize(480, 300)) << "the logo";
    // The point lies inside the stored spot, which has a web link, so -1 shows that the spots were
    // dropped along with the picture.
    EXPECT_EQ(next.SpotIndexAt(10, 10), -1) << "no spot of the picture not shown";
}
