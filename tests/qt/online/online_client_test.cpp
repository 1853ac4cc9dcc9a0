// The service client against a real local server: which addresses it asks, what it sends, and how
// every reply is bounded.
#include "online_test_support.h"
#include "qt/online/remote_data.h"
#include "support/test_settings.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

using test_support::LocalServiceServer;
using test_support::ServiceCertificate;
using test_support::wait_until;

namespace {

// Filled by the two callbacks that online_get passes on. Both raise calls, so calls == 1 means
// exactly one answer came, whether success or failure. The -1 start values stay apart from 0,
// which the failure callback really delivers: an HTTP 500 arrives as error 0 with status 500.
struct Outcome {
    int calls = 0;
    bool ok = false;
    QByteArray body;
    int error = -1;
    int status = -1;
};

// A true result means the request was started and one callback will follow; false means it was
// refused and neither runs. The lambdas keep the bare pointer, so the Outcome has to live until
// the request has ended. With maxBytes at 0 the client's own cap holds, as the "/big" route shows
// below.
bool online_get(RemoteData& client, const QString& address, Outcome* outcome, qint64 maxBytes = 0)
{
    return client.Get(
        address,
        [outcome](QByteArray body) {
            ++outcome->calls;
            outcome->ok = true;
            outcome->body = body;
        },
        [outcome](int error, int status) {
            ++outcome->calls;
            outcome->error = error;
            outcome->status = status;
        },
        0, maxBytes);
}

// An https service whose certificate the client trusts only through the test's own authority.
struct TrustedCertificate {
    // The certificate list is static in RemoteData, so it applies beyond one client. The
    // destructor puts an empty list back, also when an ASSERT leaves the test early.
    TrustedCertificate() { RemoteData::SetExtraCaCertificates({ServiceCertificate::Get().certificate}); }
    ~TrustedCertificate() { RemoteData::SetExtraCaCertificates({}); }
};

} // namespace

TEST(OnlineClient, ServicesAreAskedOverHttpsOnlyExceptOnTheLoopback)
{
    const struct {
        const char* address;
        bool service;
    } cases[] = {
        {"https://gallery.example.org/list.php", true},
        {"http://gallery.example.org/list.php", false},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]/x", true},
        {"http://10.0.0.1/x", false},
        {"file:///etc/hostname", false},
        {"data:text/plain,hello", false},
        {"ftp://127.0.0.1/x", false},
        {"https:///nohost", false},
        {"not an address", false},
        {"", false},
    };
    RemoteData client;
    // The count is static and may already hold requests of other tests in this process, so it is
    // compared with its earlier value and not with 0.
    const int before = RemoteData::GetStartedCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RemoteData::IsServiceAddress(RemoteData::PrepareUrl(c.address)), c.service);
        if (!c.service) {
            Outcome outcome;
            EXPECT_FALSE(online_get(client, c.address, &outcome));
            auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            // A QPointer turns null when its object is destroyed, so the check touches no freed
            // memory. No event loop turn is made between Post and the check, so a form merely
            // marked with deleteLater would still count as alive.
            QPointer<QHttpMultiPart> watched(form);
            EXPECT_FALSE(client.Post(
                c.address, form, [](QByteArray) {}, [](int, int) {}, 0));
            // The refused form is disposed of.
            EXPECT_TRUE(watched.isNull());
            // A refused address is reported by the return value alone; a caller must not wait for
            // its failure callback.
            EXPECT_EQ(outcome.calls, 0);
        }
    }
    EXPECT_EQ(RemoteData::GetStartedCount(), before);
    // A dropped picture's address is outside input: any web host, never another scheme.
    RemoteData outside(nullptr, RemoteData::Addresses::Outside);
    Outcome outcome;
    EXPECT_FALSE(online_get(outside, "file:///etc/hostname", &outcome));
    // The same plain http form on a remote host is refused by IsServiceAddress in the table above;
    // the wider rule belongs to outside addresses.
    EXPECT_TRUE(RemoteData::IsAllowedAddress("http://pictures.example.org/a.png"));
}

TEST(OnlineClient, HttpsIsVerifiedAgainstTrustedCertificates)
{
    if (!QSslSocket::supportsSsl() || !ServiceCertificate::Get().ok)
        GTEST_SKIP() << "no TLS library or no openssl command to make a certificate";
    LocalServiceServer server(true);
    server.ServeText("/hello", "secure hello");
    RemoteData client;
    client.SetDefaultTimeout(5000);
    {
        // Self-signed and not trusted: the normal checks refuse it, and no body is handed on.
        Outcome outcome;
        // Starting succeeds, because the certificate is seen only once the connection is made. The
        // refusal comes later, through the failure callback.
        ASSERT_TRUE(online_get(client, server.Base() + "/hello", &outcome));
        ASSERT_TRUE(wait_until([&]() { return outcome.calls > 0; }));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
        // The handshake ended before any HTTP was sent, so the server recorded no request.
        EXPECT_TRUE(server.requests.isEmpty());
    }
    TrustedCertificate trusted;
    // A second client is made after the certificate list has changed, so the test does not rest on
    // a client in use noticing the change.
    RemoteData fresh;
    Outcome outcome;
    ASSERT_TRUE(online_get(fresh, server.Base() + "/hello", &outcome));
    ASSERT_TRUE(wait_until([&]() { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.body, "secure hello");
    // Time for a second callback to show itself, should the reply be reported twice.
    QTest::qWait(50);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(OnlineClient, FormsArriveWholeWithTheProgramsHeaders)
{
    LocalServiceServer server;
    server.ServeText("/form", "true");
    RemoteData client;
    QByteArray picture(300 * 1024, '\0');
    // The pattern wraps at 256: i = 36 gives 252, i = 37 gives 259 & 255 = 3. As 7 is odd, each
    // run of 256 bytes holds every byte value, zero and line ends included, so handling the
    // picture as text would change it.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7) & 0xff);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(RemoteData::CreateTextFormPart("email", "anna@example.org"));
    form->append(RemoteData::CreateTextFormPart("title", QString::fromUtf8("Žluťoučký kůň")));
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"image\"; filename=\"image.jpg\"");
    file.setBody(picture);
    form->append(file);
    Outcome outcome;
    ASSERT_TRUE(client.Post(
        server.Base() + "/form?x=1&amp;y=2", form,
        [&](QByteArray body) {
            ++outcome.calls;
            outcome.ok = true;
            outcome.body = body;
        },
        [&](int e, int s) {
            ++outcome.calls;
            outcome.error = e;
            outcome.status = s;
        },
        0));
    ASSERT_TRUE(wait_until([&]() { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.ok) << outcome.error << " " << outcome.status;
    EXPECT_EQ(outcome.body, "true");
    ASSERT_EQ(server.requests.size(), 1);
    const test_support::ServiceRequest& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    // The address was given with the HTML entity for the ampersand, as a web page would write it;
    // the server must receive the plain character.
    EXPECT_EQ(request.path, "/form?x=1&y=2");
    EXPECT_EQ(request.headers.value("user-agent"), "Tavrine 2");
    // Never a compressed reply: it would be unpacked past the byte cap.
    EXPECT_EQ(request.headers.value("accept-encoding"), "identity");
    EXPECT_EQ(request.fieldOrder, (QStringList{"email", "title", "image"}));
    EXPECT_EQ(request.fields.value("email"), "anna@example.org");
    EXPECT_EQ(QString::fromUtf8(request.fields.value("title")), QString::fromUtf8("Žluťoučký kůň"));
    EXPECT_EQ(request.fieldHeaders.value("email").value("content-type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(request.fieldHeaders.value("email").value("content-disposition"), "form-data; name=\"email\"");
    EXPECT_EQ(request.fields.value("image"), picture);
}

TEST(OnlineClient, EveryReplyIsBoundedAndEveryFailureSaysWhy)
{
    LocalServiceServer server;
    const QByteArray packed = QByteArray::fromHex("1f8b08000000000000034b4c4a0600c241243503000000");
    server.Serve("/ok", [](const test_support::ServiceRequest&) { return LocalServiceServer::Ok("fine"); });
    // 70 KiB lies between the two caps used here: 71680 bytes exceed the client's 65536 and are
    // refused, but stay below the 131072 granted to the last request.
    server.Serve("/big", [](const test_support::ServiceRequest&) {
        return LocalServiceServer::Ok(QByteArray(70 * 1024, 'x'));
    });
    server.Serve("/error", [](const test_support::ServiceRequest&) {
        return LocalServiceServer::Status("500 Internal Server Error");
    });
    server.Serve("/moved", [](const test_support::ServiceRequest&) {
        return QByteArray("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: "
                          "0\r\nConnection: close\r\n\r\n");
    });
    server.Serve("/short",
                 [](const test_support::ServiceRequest&) { return LocalServiceServer::Truncated("half"); });
    // An empty answer leaves the server silent, so this request can end only through the client's
    // time-out, shortened to 400 ms below.
    server.Serve("/silent", [](const test_support::ServiceRequest&) { return QByteArray(); });
    server.Serve("/packed", [packed](const test_support::ServiceRequest&) {
        return LocalServiceServer::Ok(packed, "Content-Encoding: gzip\r\n");
    });
    RemoteData client;
    client.SetDefaultTimeout(400);
    EXPECT_EQ(client.GetMaxBytes(), 64 * 1024);
    // A failed transfer carries a network error and status 0; a complete reply with the wrong
    // status carries error 0 and that status. For the rows with ok set, the two numbers are not
    // compared.
    const struct {
        const char* path;
        bool ok;
        int error;
        int status;
    } cases[] = {
        {"/ok", true, 0, 0},
        {"/big", false, QNetworkReply::OperationCanceledError, 0},
        {"/error", false, 0, 500},
        // No redirect is followed for a service.
        {"/moved", false, 0, 302},
        {"/short", false, QNetworkReply::RemoteHostClosedError, 0},
        {"/silent", false, QNetworkReply::TimeoutError, 0},
        // Asked for identity, a compressed body is handed on as it came, never unpacked.
        {"/packed", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        ASSERT_TRUE(online_get(client, server.Base() + c.path, &outcome));
        // Waiting for the pending count as well makes sure the client has let go of the request
        // before the next row starts; the short wait after it leaves room for an unwanted second
        // callback.
        ASSERT_TRUE(wait_until([&]() { return outcome.calls > 0 && client.GetPendingCount() == 0; }));
        QTest::qWait(30);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.status, c.status);
        }
    }
    // Asked again because the loop above checks only that a reply succeeded, not which bytes it
    // handed on.
    Outcome packedOutcome;
    ASSERT_TRUE(online_get(client, server.Base() + "/packed", &packedOutcome));
    ASSERT_TRUE(wait_until([&]() { return packedOutcome.calls > 0; }));
    EXPECT_EQ(packedOutcome.body, packed);
    // The cap of one request can be larger than the client's.
    Outcome large;
    ASSERT_TRUE(online_get(client, server.Base() + "/big", &large, 128 * 1024));
    ASSERT_TRUE(wait_until([&]() { return large.calls > 0; }));
    EXPECT_TRUE(large.ok);
    EXPECT_EQ(large.body.size(), 70 * 1024);
}
