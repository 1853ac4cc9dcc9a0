#include "qt/online/remote_data.h"

#include "qt/online/picture_download.h"

#include <QUrl>

RemoteData::RemoteData(QObject* parent) : QObject(parent), mpDownload(new PictureDownload(this)) {}

QString RemoteData::DecodeEntities(const QString& address)
{
    QString decoded = address;
    decoded.replace(QLatin1String("&quot;"), QLatin1String("\""));
    decoded.replace(QLatin1String("&lt;"), QLatin1String("<"));
    decoded.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Last, so that "&amp;lt;" stays the text "&lt;".
    decoded.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return decoded;
}

bool RemoteData::IsAllowedAddress(const QString& address)
{
    return PictureDownload::IsAllowedAddress(QUrl(DecodeEntities(address), QUrl::TolerantMode));
}

bool RemoteData::Get(const QString& address, const std::function<void(QByteArray)>& onData,
                     const std::function<void(int, int)>& onFailure, int timeoutMs)
{
    const QUrl url(DecodeEntities(address), QUrl::TolerantMode);
    return mpDownload->GetReporting(
        url,
        [onData](const QByteArray& body) {
            if (onData)
                onData(body);
        },
        [onFailure](int networkError, int httpStatus) {
            if (onFailure)
                onFailure(networkError, httpStatus);
        },
        timeoutMs > 0 ? timeoutMs : mDefaultTimeoutMs, mMaxBytes, true);
}

int RemoteData::GetPendingCount() const
{
    return mpDownload->GetPendingCount();
}
