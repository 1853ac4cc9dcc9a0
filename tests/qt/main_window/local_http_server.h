/*
 * Listens on a free local port and answers requests from within the test's own event loop, without
 * a thread. A test registers replies with Serve() and asks for addresses with Url(); Answer()
 * gathers the bytes of a socket until the headers are complete, logs them, looks up the path and
 * sends the reply. The event loop must run for anything to be answered.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the tests of downloads: it answers each path as its table says
// and records the request lines it received.
#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace test_support {

class LocalHttpServer : public QObject {
public:
    // What one path answers; an empty reply keeps the connection open without a word.
    using Reply = std::function<QByteArray()>;

    LocalHttpServer()
    {
        // Port 0 lets the system pick a free port, which Url() reads back.
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, this, [this]() {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket]() { Answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool IsListening() const { return mServer.isListening(); }
    QUrl Url(const QString& path) const
    {
        // The path follows the port directly and must start with a slash.
        return QUrl(QString("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
    }
    // The function runs anew for each request, so answers can vary; serving a path again replaces
    // its reply.
    void Serve(const QString& path, Reply reply) { mReplies.insert(path, std::move(reply)); }

    static QByteArray Ok(const QByteArray& body, const QByteArray& type = "image/png")
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    }
    // Each extra header must end with its own line break.
    static QByteArray Status(const QByteArray& status, const QByteArray& extraHeaders = QByteArray())
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n" + extraHeaders +
               "Connection: close\r\n\r\n";
    }
    static QByteArray Png()
    {
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Method and path of each request, such as "GET /a.png"; the header lines of all requests
    // share the second list.
    QStringList requests;
    QStringList requestHeaders;

private:
    void Answer(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so they are joined per socket until the blank line.
        QByteArray& pending = mPending[socket];
        pending += socket->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = pending.left(end);
        // This ends the life of the reference above; head is a copy.
        mPending.remove(socket);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(first.value(1));
        requests.append(QString::fromLatin1(first.value(0)) + " " + path);
        for (int i = 1; i < lines.size(); ++i)
            requestHeaders.append(QString::fromLatin1(lines[i].trimmed()));
        // The lookup takes the path exactly as sent, query included.
        const QByteArray reply = mReplies.contains(path) ? mReplies.value(path)() : Status("404 Not Found");
        if (reply.isEmpty())
            return;
        socket->write(reply);
        socket->flush();
        // Closes after the written bytes have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer mServer;
    QHash<QString, Reply> mReplies;
    QHash<QTcpSocket*, QByteArray> mPending;
};

} // namespace test_support
