#include "qt/online/picture_download.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

PictureDownload::PictureDownload(QObject* parent)
    : QObject(parent), mpNetwork(new QNetworkAccessManager(this))
{
}

bool PictureDownload::IsAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

bool PictureDownload::Get(const QUrl& url, std::function<void(const QByteArray&)> onData,
                          std::function<void()> onFailure, int timeoutMs, qint64 maxBytes)
{
    return GetReporting(
        url, std::move(onData),
        [onFailure = std::move(onFailure)](int, int) {
            if (onFailure)
                onFailure();
        },
        timeoutMs, maxBytes, false);
}

bool PictureDownload::GetReporting(const QUrl& url, std::function<void(const QByteArray&)> onData,
                                   std::function<void(int, int)> onFailure, int timeoutMs, qint64 maxBytes,
                                   bool waitRestartsOnData)
{
    if (!IsAllowedAddress(url))
        return false;
    Transfer(QNetworkRequest(url), nullptr, std::move(onData), std::move(onFailure), timeoutMs, maxBytes,
             waitRestartsOnData, true);
    return true;
}

void PictureDownload::Transfer(const QNetworkRequest& prepared, QHttpMultiPart* multiPart,
                               std::function<void(const QByteArray&)> onData,
                               std::function<void(int, int)> onFailure, int timeoutMs, qint64 maxBytes,
                               bool waitRestartsOnData, bool followRedirects)
{
    QNetworkRequest request(prepared);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::UserVerifiedRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = multiPart ? mpNetwork->post(request, multiPart) : mpNetwork->get(request);
    if (multiPart)
        multiPart->setParent(reply);
    ++mPending;

    // Whichever comes first of the reply's end, the limit and the time-out decides; the rest is ignored.
    auto refusal = std::make_shared<int>(QNetworkReply::NoError);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, refusal]() {
        *refusal = QNetworkReply::TimeoutError;
        reply->abort();
    });
    timer->start(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
    if (waitRestartsOnData) {
        // A reply that keeps coming is slow, not stalled; the size limit still bounds it.
        connect(reply, &QNetworkReply::downloadProgress, timer, [timer]() { timer->start(); });
        connect(reply, &QNetworkReply::uploadProgress, timer, [timer]() { timer->start(); });
    }

    connect(reply, &QNetworkReply::redirected, reply, [reply, refusal](const QUrl& target) {
        if (IsAllowedAddress(target)) {
            emit reply->redirectAllowed();
        } else {
            *refusal = QNetworkReply::InsecureRedirectError;
            reply->abort();
        }
    });
    auto tooLarge = [reply, refusal, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            *refusal = QNetworkReply::OperationCanceledError;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, tooLarge);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge]() {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            tooLarge(0, length);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, refusal, onData = std::move(onData), onFailure = std::move(onFailure)]() {
                --mPending;
                reply->deleteLater();
                const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                const int status = statusValue.isValid() ? statusValue.toInt() : 0;
                const bool statusOk = !statusValue.isValid() || (status >= 200 && status <= 299);
                if (*refusal != QNetworkReply::NoError) {
                    if (onFailure)
                        onFailure(*refusal, statusOk ? 0 : status);
                    return;
                }
                if (!statusOk) {
                    if (onFailure)
                        onFailure(0, status);
                    return;
                }
                if (reply->error() != QNetworkReply::NoError) {
                    if (onFailure)
                        onFailure(reply->error(), 0);
                    return;
                }
                if (onData)
                    onData(reply->readAll());
            });
}
