#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class PictureDownload;

// The program's HTTP client. Addresses it is given may come from outside (a web page's drag), so it asks
// only http and https, bounds the body and the wait, and lets a redirect go only to http or https.
// Deleting it drops the requests still under way without running their callbacks. GUI thread only.
class RemoteData : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultMaxBytes = 16LL * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 20000;

    explicit RemoteData(QObject* parent = nullptr);

    // Turns the HTML entities &amp; &quot; &lt; &gt; of the address back into their characters and
    // starts a GET. False, and no callback, for an address that is not a valid http or https address.
    // Otherwise exactly one callback follows, in this object's thread: onData with the body of a reply
    // with a status from 200 to 299, or onFailure with a network error code and the HTTP status (see
    // PictureDownload::GetReporting). A time-out of 0 or less is the default one; the wait starts
    // again whenever data arrives.
    bool Get(const QString& address, const std::function<void(QByteArray)>& onData,
             const std::function<void(int, int)>& onFailure, int timeoutMs);

    static QString DecodeEntities(const QString& address);
    static bool IsAllowedAddress(const QString& address);

    void SetMaxBytes(qint64 maxBytes) { mMaxBytes = maxBytes; }
    qint64 GetMaxBytes() const { return mMaxBytes; }
    // The wait used for a time-out of 0 or less.
    void SetDefaultTimeout(int timeoutMs) { mDefaultTimeoutMs = timeoutMs; }
    int GetPendingCount() const;

private:
    PictureDownload* mpDownload = nullptr;
    qint64 mMaxBytes = kDefaultMaxBytes;
    int mDefaultTimeoutMs = kDefaultTimeoutMs;
};
