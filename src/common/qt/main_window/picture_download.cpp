/*
 * Fetches one picture over HTTP or HTTPS and hands its bytes to a callback. Get() starts the
 * request and returns at once; a timer, the redirect check and the size check can each abort it,
 * and all of these paths end in the reply's finished handler, which picks the callback. A shared
 * flag carries the verdict from the checks to that handler.
 */
#include "qt/main_window/picture_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

PictureDownload::PictureDownload(QObject* parent) : QObject(parent), mpNetwork(new QNetworkAccessManager(this)) {}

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
    // A refused address returns false with neither callback called, so the caller handles that
    // case itself.
    if (!IsAllowedAddress(url))
        return false;
    QNetworkRequest request(url);
    // With this policy a redirect waits until redirectAllowed() is emitted, so the target is
    // checked before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = mpNetwork->get(request);
    ++mPending;

    // Whichever comes first of the reply's end, the limit and the time-out decides; the rest is ignored.
    auto failed = std::make_shared<bool>(false);
    // Owned by the reply and started once, so the limit covers the whole transfer, redirects
    // included, rather than a pause between packets.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, failed]() {
        *failed = true;
        reply->abort();
    });
    timer->start(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);

    connect(reply, &QNetworkReply::redirected, reply, [reply, failed](const QUrl& target) {
        if (IsAllowedAddress(target)) {
            emit reply->redirectAllowed();
        } else {
            *failed = true;
            reply->abort();
        }
    });
    // The limit itself is allowed: with maxBytes 1000, 1000 bytes pass and 1001 abort. Progress
    // reports a total of -1 when the length is unknown, so the received count is tested too.
    auto tooLarge = [reply, failed, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            *failed = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, tooLarge);
    // A declared length over the limit ends the transfer without waiting for the body to arrive.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge]() {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            tooLarge(0, length);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, failed, onData = std::move(onData), onFailure = std::move(onFailure)]() {
                --mPending;
                // The reply is still emitting its signal here, so deletion has to wait for the
                // event loop.
                reply->deleteLater();
                if (*failed || reply->error() != QNetworkReply::NoError) {
                    if (onFailure)
                        onFailure();
                    return;
                }
                if (onData)
                    onData(reply->readAll());
            });
    return true;
}
