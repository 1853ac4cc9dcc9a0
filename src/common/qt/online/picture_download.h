#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkRequest;

// Fetches one picture that a web page's drag names. The address is outside input: only http and https
// are asked (also after a redirect), as a plain GET without the identifying headers of the program's own
// online services, and a reply larger than the limit or slower than the time-out counts as failed.
class PictureDownload : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 20000;

    explicit PictureDownload(QObject* parent = nullptr);

    static bool IsAllowedAddress(const QUrl& url);

    // Starts the request. Later, in this object's thread, exactly one of the two handlers runs: onData
    // with the whole body of a successful reply, or onFailure. False, and no handler, when the address
    // is refused. A time-out of 0 or less is the default one.
    bool Get(const QUrl& url, std::function<void(const QByteArray&)> onData, std::function<void()> onFailure,
             int timeoutMs = 0, qint64 maxBytes = kMaxBytes);
    // The same, telling the failure why: a network error code (QNetworkReply::NetworkError, TimeoutError
    // for the time-out, OperationCanceledError for a body over the limit, InsecureRedirectError for a
    // refused redirect) and the HTTP status, 0 where there is none. With waitRestartsOnData the time-out
    // counts from the last data received rather than from the start.
    bool GetReporting(const QUrl& url, std::function<void(const QByteArray&)> onData,
                      std::function<void(int networkError, int httpStatus)> onFailure, int timeoutMs = 0,
                      qint64 maxBytes = kMaxBytes, bool waitRestartsOnData = false);

    // The general form under both: sends the prepared request (a POST of multiPart when it is given, the
    // reply then owning it; else a GET) with the same bounds. Redirects to http or https are followed
    // only with followRedirects; otherwise a 3xx answer is a failure with its status. The caller has
    // checked the address. Always starts.
    void Transfer(const QNetworkRequest& request, QHttpMultiPart* multiPart,
                  std::function<void(const QByteArray&)> onData,
                  std::function<void(int networkError, int httpStatus)> onFailure, int timeoutMs,
                  qint64 maxBytes, bool waitRestartsOnData, bool followRedirects);

    int GetPendingCount() const { return mPending; }

private:
    QNetworkAccessManager* mpNetwork = nullptr;
    int mPending = 0;
};
