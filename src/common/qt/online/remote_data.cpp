#include "qt/online/remote_data.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "qt/online/picture_download.h"

#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <string>

namespace {

QList<QSslCertificate>& remote_data_extra_certificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

int& remote_data_started()
{
    static int started = 0;
    return started;
}

bool remote_data_is_loopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

RemoteData::RemoteData(QObject* parent, Addresses addresses)
    : QObject(parent), mpDownload(new PictureDownload(this)), mAddresses(addresses),
      mMaxBytes(addresses == Addresses::Services ? kServiceMaxBytes : kDefaultMaxBytes)
{
}

RemoteData::~RemoteData()
{
    // Only the count: addresses may carry report data.
    if (GetPendingCount() > 0)
        print_warning("remote_data: mReply2Callback is not empty on RemoteData destruction, size:" +
                      std::to_string(GetPendingCount()));
}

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

QUrl RemoteData::PrepareUrl(const QString& address)
{
    // UTF-8, not Latin-1: a name from a server list outside Latin-1 keeps its characters.
    return QUrl(DecodeEntities(address), QUrl::TolerantMode);
}

bool RemoteData::IsAllowedAddress(const QString& address)
{
    return PictureDownload::IsAllowedAddress(PrepareUrl(address));
}

bool RemoteData::IsServiceAddress(const QUrl& url)
{
    if (!PictureDownload::IsAllowedAddress(url))
        return false;
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
           remote_data_is_loopback(url.host());
}

void RemoteData::SetExtraCaCertificates(const QList<QSslCertificate>& certificates)
{
    remote_data_extra_certificates() = certificates;
}

int RemoteData::GetStartedCount()
{
    return remote_data_started();
}

QHttpPart RemoteData::CreateTextFormPart(const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=UTF-8"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"" + name + "\""));
    part.setBody(value.toUtf8());
    return part;
}

bool RemoteData::Get(const QString& address, const std::function<void(QByteArray)>& onData,
                     const std::function<void(int, int)>& onFailure, int timeoutMs, qint64 maxBytes)
{
    return Send(address, nullptr, onData, onFailure, timeoutMs, maxBytes);
}

bool RemoteData::Post(const QString& address, QHttpMultiPart* multiPart,
                      const std::function<void(QByteArray)>& onData,
                      const std::function<void(int, int)>& onFailure, int timeoutMs, qint64 maxBytes)
{
    if (!multiPart)
        return false;
    return Send(address, multiPart, onData, onFailure, timeoutMs, maxBytes);
}

bool RemoteData::Send(const QString& address, QHttpMultiPart* multiPart,
                      const std::function<void(QByteArray)>& onData,
                      const std::function<void(int, int)>& onFailure, int timeoutMs, qint64 maxBytes)
{
    const QUrl url = PrepareUrl(address);
    const bool services = mAddresses == Addresses::Services;
    if (services ? !IsServiceAddress(url) : !PictureDownload::IsAllowedAddress(url)) {
        delete multiPart;
        return false;
    }
    QNetworkRequest request(url);
    // A compressed reply would be unpacked past the byte cap.
    request.setRawHeader("Accept-Encoding", "identity");
    if (services) {
        request.setRawHeader("User-Agent", detail::ApplicationInfo::Instance().GetApplicationName().toUtf8());
        request.setRawHeader("Accept", "*/*");
    }
    if (!remote_data_extra_certificates().isEmpty()) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setCaCertificates(ssl.caCertificates() + remote_data_extra_certificates());
        request.setSslConfiguration(ssl);
    }
    ++remote_data_started();
    mpDownload->Transfer(
        request, multiPart,
        [onData](const QByteArray& body) {
            if (onData)
                onData(body);
        },
        [onFailure](int networkError, int httpStatus) {
            if (onFailure)
                onFailure(networkError, httpStatus);
        },
        timeoutMs > 0 ? timeoutMs : mDefaultTimeoutMs, maxBytes > 0 ? maxBytes : mMaxBytes, true, !services);
    return true;
}

int RemoteData::GetPendingCount() const
{
    return mpDownload->GetPendingCount();
}
