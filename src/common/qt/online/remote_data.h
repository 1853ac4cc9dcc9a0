#pragma once

#include <QByteArray>
#include <QHttpPart>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class PictureDownload;
class QHttpMultiPart;

// The program's HTTP client, built on the one bounded downloader. Every reply has a byte cap and an
// inactivity time-out, no compressed encoding is asked for, and the address must be http or https with
// a host.
//
// For the program's own services (the default) the address must be https, verified with the normal
// certificate checks, unless its host is the loopback; the requests carry the program's identifying
// headers and follow no redirect. For outside addresses (a web page's drag) any http or https host is
// asked, without those headers, and redirects to http or https are followed.
//
// Per started request exactly one callback runs, later, in this object's thread: onData with the whole
// body of a reply with a status from 200 to 299, or onFailure with a network error code (4 for the
// time-out, 5 for a body over the cap) and the HTTP status. Deleting the client drops the requests
// still under way without running their callbacks. GUI thread only.
class RemoteData : public QObject {
    Q_OBJECT

public:
    enum class Addresses { Services, Outside };

    static constexpr qint64 kDefaultMaxBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kServiceMaxBytes = 64LL * 1024;
    static constexpr int kDefaultTimeoutMs = 20000;

    explicit RemoteData(QObject* parent = nullptr, Addresses addresses = Addresses::Services);
    ~RemoteData() override;

    // False, and no callback, for a refused address (see above). A time-out of 0 or less is the
    // default one; the wait starts again whenever data goes either way. maxBytes of 0 or less is the
    // client's cap.
    bool Get(const QString& address, const std::function<void(QByteArray)>& onData,
             const std::function<void(int, int)>& onFailure, int timeoutMs, qint64 maxBytes = 0);
    // The same as a POST of the form; the client owns multiPart in every case (deleted on refusal).
    bool Post(const QString& address, QHttpMultiPart* multiPart,
              const std::function<void(QByteArray)>& onData, const std::function<void(int, int)>& onFailure,
              int timeoutMs, qint64 maxBytes = 0);

    // One text field of a form: "text/plain; charset=UTF-8", the value as UTF-8.
    static QHttpPart CreateTextFormPart(const QString& name, const QString& value);
    // Turns the HTML entities &amp; &quot; &lt; &gt; back and reads the text (UTF-8) as an address.
    static QUrl PrepareUrl(const QString& address);
    static QString DecodeEntities(const QString& address);
    // Outside addresses: http or https with a host.
    static bool IsAllowedAddress(const QString& address);
    // Service addresses: https with a host, or http to the loopback.
    static bool IsServiceAddress(const QUrl& url);

    // Certificates trusted besides the system's (tests with their own certificate authority). The
    // normal checks stay on.
    static void SetExtraCaCertificates(const QList<QSslCertificate>& certificates);
    // Requests started by every client of the process so far.
    static int GetStartedCount();

    void SetMaxBytes(qint64 maxBytes) { mMaxBytes = maxBytes; }
    qint64 GetMaxBytes() const { return mMaxBytes; }
    // The wait used for a time-out of 0 or less.
    void SetDefaultTimeout(int timeoutMs) { mDefaultTimeoutMs = timeoutMs; }
    int GetPendingCount() const;

private:
    bool Send(const QString& address, QHttpMultiPart* multiPart,
              const std::function<void(QByteArray)>& onData, const std::function<void(int, int)>& onFailure,
              int timeoutMs, qint64 maxBytes);

    PictureDownload* mpDownload = nullptr;
    Addresses mAddresses;
    qint64 mMaxBytes;
    int mDefaultTimeoutMs = kDefaultTimeoutMs;
};
