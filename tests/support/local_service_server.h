/*
 * Listens on a loopback port and carries each connection from a raw descriptor to a recorded,
 * answered request. An accepted connection becomes a plain or TLS socket whose arriving bytes
 * gather per socket until the headers and the declared body are complete. The request is then
 * parsed, appended to the public list and passed to the handler registered for its path, whose
 * return value is sent as the reply. All of this runs from Qt signals, so nothing is accepted or
 * answered unless the event loop of the server's thread runs.
 */
#pragma once
// A web service on 127.0.0.1 for the online tests, over HTTP or HTTPS (a certificate made per run with
// the openssl command). It reads whole requests (headers and Content-Length body), splits multipart
// forms into their fields, counts connections, and answers each path as its handler says: a whole
// reply, or nothing (the connection stays silent).
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace test_support {

struct ServiceRequest {
    QByteArray method;
    QString path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    // Multipart fields by name: body and the part's own headers.
    QMap<QString, QByteArray> fields;
    QMap<QString, QMap<QByteArray, QByteArray>> fieldHeaders;
    // Keeps one entry per part in order of arrival, repeats included, whereas the two maps hold
    // only the last part of a given name.
    QStringList fieldOrder;
};

// A certificate and key for 127.0.0.1, made once per test program.
struct ServiceCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool ok = false;

    static const ServiceCertificate& Get()
    {
        // Initialised on the first call only, so a failed attempt is kept as well and openssl is
        // not run again.
        static ServiceCertificate made = Make();
        return made;
    }

private:
    static ServiceCertificate Make()
    {
        ServiceCertificate result;
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("key.pem");
        const QString certPath = dir.filePath("cert.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  keyPath, "-out", certPath});
        // Also taken when openssl cannot be started: the result goes back with ok still false.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return result;
        QFile keyFile(keyPath);
        QFile certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return result;
        // Both files are read into memory here because the temporary folder is deleted when this
        // function returns.
        result.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        result.certificate = QSslCertificate(certFile.readAll());
        result.ok = !result.key.isNull() && !result.certificate.isNull();
        return result;
    }
};

class LocalServiceServer : public QTcpServer {
public:
    using Handler = std::function<QByteArray(const ServiceRequest&)>;

    // Port 0 lets the system choose a free port, so clients must take the address from Base().
    explicit LocalServiceServer(bool https = false) : mHttps(https) { listen(QHostAddress::LocalHost, 0); }

    QString Base() const
    {
        return QString("%1://127.0.0.1:%2").arg(mHttps ? "https" : "http").arg(serverPort());
    }
    // The path is matched without its query, and a second call for the same path replaces the
    // first handler.
    void Serve(const QString& path, Handler handler) { mHandlers.insert(path, std::move(handler)); }
    void ServeText(const QString& path, const QByteArray& body)
    {
        Serve(path, [body](const ServiceRequest&) { return Ok(body); });
    }

    static QByteArray Ok(const QByteArray& body, const QByteArray& extraHeaders = QByteArray())
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    }
    static QByteArray Status(const QByteArray& status)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // Promises more than it sends, then closes.
    static QByteArray Truncated(const QByteArray& body)
    {
        // For a body of 3 bytes the header announces 103, so the client sees the connection end
        // 100 bytes early.
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() + 100) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    QList<ServiceRequest> requests;
    // Counted on accept, before any TLS handshake, so connections that never deliver a request are
    // included.
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        if (mHttps) {
            auto* socket = new QSslSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            const ServiceCertificate& made = ServiceCertificate::Get();
            socket->setLocalCertificate(made.certificate);
            socket->setPrivateKey(made.key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            // A QSslSocket signals readyRead for decrypted data, so Read() serves both kinds of
            // socket unchanged.
            Watch(socket);
            socket->startServerEncryption();
        } else {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            Watch(socket);
        }
    }

private:
    void Watch(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void ParseMultipart(ServiceRequest& request)
    {
        const QByteArray type = request.headers.value("content-type");
        const int at = type.indexOf("boundary=");
        if (at < 0)
            return;
        QByteArray boundary = type.mid(at + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray separator = "--" + boundary;
        int pos = request.body.indexOf(separator);
        // At each turn pos is at a separator; two dashes right after it mark the closing one. With
        // boundary "X" and pos 0, start is 3 and the part begins at 5, past the line break. If
        // next is 50, the part is 45 bytes long, without the line break before the next separator,
        // and pos moves to 52.
        while (pos >= 0) {
            const int start = pos + separator.size();
            if (request.body.mid(start, 2) == "--")
                break;
            const int next = request.body.indexOf("\r\n" + separator, start);
            if (next < 0)
                break;
            const QByteArray part = request.body.mid(start + 2, next - start - 2);
            const int headEnd = part.indexOf("\r\n\r\n");
            QMap<QByteArray, QByteArray> headers;
            for (const QByteArray& line : part.left(headEnd).split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0)
                    headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const QByteArray disposition = headers.value("content-disposition");
            const int nameAt = disposition.indexOf("name=\"");
            // In `form-data; name="a"` nameAt is 11, the value starts at 17 and its closing quote
            // is at 18, which gives a length of 1.
            const QString name = QString::fromUtf8(
                disposition.mid(nameAt + 6, disposition.indexOf('"', nameAt + 6) - nameAt - 6));
            request.fields.insert(name, part.mid(headEnd + 4));
            request.fieldHeaders.insert(name, headers);
            request.fieldOrder.append(name);
            pos = next + 2;
        }
    }

    void Read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces; nothing is taken out until it is whole, so the
        // headers are parsed afresh on each arrival.
        QByteArray& pending = mPending[socket];
        pending += socket->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        ServiceRequest request;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = QString::fromLatin1(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // With end at 100 and a length of 20, at least 124 bytes are needed. Without a
        // Content-Length the request is complete at the blank line.
        if (pending.size() < end + 4 + length)
            return;
        request.body = pending.mid(end + 4, length);
        // This ends the life of what pending refers to, so the body has to be copied out first.
        mPending.remove(socket);
        ParseMultipart(request);
        requests.append(request);
        // "/a?x=1" is routed as "/a", while the recorded request keeps the query.
        const QString route = request.path.section('?', 0, 0);
        const QByteArray reply =
            mHandlers.contains(route) ? mHandlers.value(route)(request) : Status("404 Not Found");
        // The socket stays open with nothing written, which lets a test exercise a client's
        // timeout.
        if (reply.isEmpty())
            return;
        socket->write(reply);
        socket->flush();
        // Closes only once the remaining bytes are written; the disconnected signal then deletes
        // the socket.
        socket->disconnectFromHost();
    }

    bool mHttps;
    QHash<QString, Handler> mHandlers;
    QHash<QTcpSocket*, QByteArray> mPending;
};

} // namespace test_support
