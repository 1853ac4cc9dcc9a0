// Pictures fetched for drops from web pages, against a real server on 127.0.0.1.
#include "qt/online/picture_download.h"
#include "qt/online/remote_data.h"

#include "local_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using test_support::LocalHttpServer;
using test_support::wait_until;

namespace {

// What fetch's two callbacks leave behind. Both set done, so a test waits on that alone and then
// reads failed to tell which one ran; data is filled only on success. The callbacks keep a bare
// pointer to it, so it has to stay alive until one of them has run.
struct Outcome {
    bool done = false;
    bool failed = false;
    QByteArray data;
};

// Returns whatever Get returns, which tells only whether the request was taken on; how it ended
// arrives later in outcome. A maxBytes of 0 selects PictureDownload::kMaxBytes, while timeoutMs is
// handed on unchanged, 0 included.
bool fetch(PictureDownload& download, const QUrl& url, Outcome* outcome, int timeoutMs = 0,
           qint64 maxBytes = 0)
{
    return download.Get(
        url,
        [outcome](const QByteArray& data) {
            outcome->done = true;
            outcome->data = data;
        },
        [outcome]() {
            outcome->done = true;
            outcome->failed = true;
        },
        timeoutMs, maxBytes > 0 ? maxBytes : PictureDownload::kMaxBytes);
}

} // namespace

TEST(PictureDownload, OnlyWebAddressesAreAsked)
{
    PictureDownload download;
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "data:image/png;base64,AAAA",
                                "qrc:/images/tavrine_logo.png", "http://", "not an address"}) {
        SCOPED_TRACE(address);
        Outcome outcome;
        EXPECT_FALSE(fetch(download, QUrl(address), &outcome));
        EXPECT_EQ(download.GetPendingCount(), 0);
    }
}

TEST(PictureDownload, BodiesComeWholeAndFailuresAreReported)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QByteArray png = LocalHttpServer::Png();
    server.Serve("/a.png", [png]() { return LocalHttpServer::Ok(png); });
    server.Serve("/big.png", []() { return LocalHttpServer::Ok(QByteArray(64 * 1024, 'x')); });
    // Leads to /a.png on the same server, so this case must end with the same bytes as asking for
    // /a.png directly.
    server.Serve("/moved.png", [&server]() {
        return LocalHttpServer::Status("302 Found", "Location: " + server.Url("/a.png").toEncoded() + "\r\n");
    });
    server.Serve("/to-file.png",
                 []() { return LocalHttpServer::Status("302 Found", "Location: file:///etc/passwd\r\n"); });
    server.Serve("/silent.png", []() { return QByteArray(); });
    PictureDownload download;

    // For timeoutMs and maxBytes, 0 leaves fetch's defaults. /big.png fails on size, its 65536
    // bytes against a limit of 4096, and /silent.png on its wait of 300 ms. No handler is
    // registered for /missing.png.
    struct Case {
        const char* path;
        bool fails;
        int timeoutMs;
        qint64 maxBytes;
    } cases[] = {
        {"/a.png", false, 0, 0},      {"/moved.png", false, 0, 0}, {"/missing.png", true, 0, 0},
        {"/to-file.png", true, 0, 0}, {"/big.png", true, 0, 4096}, {"/silent.png", true, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        // Cases that are to fail are accepted here too: their address is a good one, and the
        // failure comes through the callback.
        ASSERT_TRUE(fetch(download, server.Url(c.path), &outcome, c.timeoutMs, c.maxBytes));
        ASSERT_TRUE(wait_until([&]() { return outcome.done; }, 60000));
        EXPECT_EQ(outcome.failed, c.fails);
        if (!c.fails) {
            EXPECT_EQ(outcome.data, png);
        }
        // One PictureDownload serves all the cases, so each must leave its pending count at 0
        // before the next begins.
        EXPECT_TRUE(wait_until([&]() { return download.GetPendingCount() == 0; }));
    }
    EXPECT_TRUE(server.requests.contains("GET /a.png"));
    EXPECT_FALSE(server.requestHeaders.filter("Cookie", Qt::CaseInsensitive).size() > 0);
}

TEST(RemoteData, FailuresSayWhyAndTheMarkupsEntitiesAreReadBack)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QByteArray png = LocalHttpServer::Png();
    // Registered with a plain "&". The first case asks with "&amp;", so it succeeds only if the
    // entity is turned back before the request goes out.
    server.Serve("/a.png?x=1&y=2", [png]() { return LocalHttpServer::Ok(png); });
    server.Serve("/teapot", []() { return LocalHttpServer::Status("418 I'm a teapot"); });
    server.Serve("/moved",
                 []() { return LocalHttpServer::Status("302 Found", "Location: file:///etc/passwd\r\n"); });
    server.Serve("/silent", []() { return QByteArray(); });
    server.Serve("/big", []() { return LocalHttpServer::Ok(QByteArray(8192, 'x')); });
    RemoteData remote;
    remote.SetDefaultTimeout(300);
    remote.SetMaxBytes(4096);
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "not an address", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(remote.Get(
            QString::fromLatin1(address), [](QByteArray) {}, [](int, int) {}, 0));
    }
    // error and status are what the failure callback must receive. An HTTP answer that counts as a
    // failure gives error 0 and its status, such as 418; a request cut off by the wait or by the
    // size limit (8192 bytes against 4096) gives a network error and status 0.
    struct Case {
        QString address;
        bool ok;
        int error;
        int status;
    } cases[] = {
        {server.Url("/a.png").toString() + "?x=1&amp;y=2", true, 0, 0},
        {server.Url("/teapot").toString(), false, 0, 418},
        // Refused before the redirect is followed: the status says why.
        {server.Url("/moved").toString(), false, 0, 302},
        {server.Url("/silent").toString(), false, QNetworkReply::TimeoutError, 0},
        {server.Url("/big").toString(), false, QNetworkReply::OperationCanceledError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        int calls = 0;
        bool ok = false;
        // Starts at -1, as status does, because 0 is an expected value: a callback that never ran
        // can't pass for one that reported 0.
        int error = -1;
        int status = -1;
        QByteArray body;
        ASSERT_TRUE(remote.Get(
            c.address,
            [&](QByteArray data) {
                ++calls;
                ok = true;
                body = data;
            },
            [&](int e, int s) {
                ++calls;
                error = e;
                status = s;
            },
            0));
        ASSERT_TRUE(wait_until([&]() { return calls > 0 && remote.GetPendingCount() == 0; }, 60000));
        // Leaves time for a second callback to show up, so that the count below proves exactly one
        // call per request.
        QTest::qWait(50);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(body, png);
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(status, c.status);
        }
    }
}

// Destroying the client must silence both callbacks. They write to calls, which is declared before
// remote and so outlives it.
TEST(RemoteData, RequestsUnderWayEndWithTheClient)
{
    LocalHttpServer server;
    server.Serve("/silent", []() { return QByteArray(); });
    int calls = 0;
    auto remote = std::make_unique<RemoteData>();
    remote->SetDefaultTimeout(200);
    ASSERT_TRUE(remote->Get(
        server.Url("/silent").toString(), [&](QByteArray) { ++calls; }, [&](int, int) { ++calls; }, 0));
    // The request has reached the server before the client goes, so it really is under way and not
    // merely queued.
    ASSERT_TRUE(wait_until([&]() { return server.requests.contains("GET /silent"); }, 60000));
    remote.reset();
    // Longer than the 200 ms wait, so a timeout that survived the client would have been counted
    // by now.
    QTest::qWait(500);
    EXPECT_EQ(calls, 0);
}

namespace {

// Answers every request with a body that trickles in: one piece every intervalMs, then the end.
class TricklingServer : public QObject {
public:
    TricklingServer(int pieces, int intervalMs)
    {
        // Port 0 lets the system pick a free one, which Url() then reads back.
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this, pieces, intervalMs]() {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket, pieces, intervalMs]() {
                    socket->readAll();
                    // With no Content-Length, the body ends where the connection closes, so
                    // disconnectFromHost below is what completes the reply.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                    // Owned by the socket, so a client that leaves early takes the timer with it.
                    auto* timer = new QTimer(socket);
                    auto sent = std::make_shared<int>(0);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, pieces]() {
                        // With 8 pieces, ticks one to eight each write one and the ninth closes:
                        // at 150 ms a tick, the reply takes about 1350 ms.
                        if (*sent == pieces) {
                            timer->stop();
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write("piece;");
                        // Pushes the piece out now, so that the client sees separate arrivals.
                        socket->flush();
                        ++*sent;
                    });
                    timer->start(intervalMs);
                });
            }
        });
    }
    QUrl Url() const { return QUrl(QString("http://127.0.0.1:%1/slow.png").arg(mServer.serverPort())); }

private:
    QTcpServer mServer;
};

} // namespace

TEST(RemoteData, TheWaitStartsAgainWhileDataKeepsComing)
{
    // Eight pieces 150 ms apart: twice the 600 ms wait in all, never near it between two.
    TricklingServer server(8, 150);
    RemoteData remote;
    remote.SetDefaultTimeout(600);
    bool done = false;
    QByteArray body;
    // Only the failure callback changes this, so -1 at the end means it never ran.
    int error = -1;
    ASSERT_TRUE(remote.Get(
        server.Url().toString(),
        [&](QByteArray data) {
            done = true;
            body = data;
        },
        [&](int e, int) {
            done = true;
            error = e;
        },
        0));
    ASSERT_TRUE(wait_until([&]() { return done; }, 60000));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(body, QByteArray("piece;").repeated(8));

    // The window's picture fetch keeps one wait for the whole reply.
    PictureDownload download;
    Outcome outcome;
    // The same 600 ms as above, but counted once from the start: the reply needs about 1350 ms, so
    // it fails although pieces keep arriving.
    ASSERT_TRUE(fetch(download, server.Url(), &outcome, 600));
    ASSERT_TRUE(wait_until([&]() { return outcome.done; }, 60000));
    EXPECT_TRUE(outcome.failed);
}
