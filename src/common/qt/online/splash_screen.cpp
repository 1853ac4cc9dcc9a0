#include "qt/online/splash_screen.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/online_service_settings.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/text_config_reader.h"
#include "model/image/qimage_utils.h"
#include "qt/online/remote_data.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/resources.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

QRect to_rect(const QString& text)
{
    const BoundingBox<int> box = string_to_rect(text);
    if (box.IsEmpty())
        return QRect();
    return QRect(QPoint(box.x0, box.y0), QPoint(box.x1, box.y1));
}

// The picture cap of every other road, judged on the size the picture declares before anything is
// decoded: a hostile or broken header could otherwise claim gigabytes. Empty when the picture may be
// decoded, else the refusal's text.
QString picture_size_refusal(QImageReader& reader, const QString& name)
{
    const QString file = reader.fileName();
    if (file.isEmpty() ? !png_chunks_fit(reader.device()) : !png_file_chunks_fit(file))
        return png_chunks_refusal();
    try {
        check_picture_size(reader.size(), name);
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

float clamp_timeout(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return 1.0f;
    return std::min(seconds, SplashScreen::kMaxTimeout);
}

} // namespace

bool platform_is_legacy_windows()
{
    return false;
}

QString SplashScreen::GetContentAddress()
{
    const QString product = OnlineServiceSettings::ProductUrl();
    const QString path = OnlineServiceSettings::SplashPath();
    return product.isEmpty() || path.isEmpty() ? QString() : product + path;
}

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent)
{
    init_tavrine_resources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SplashScreen"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("SplashScreen", "Form"));

    Settings settings;
    settings.beginGroup(QStringLiteral("splash"));
    bool ok = false;
    const float timeout = settings.value(QStringLiteral("timeout")).toString().toFloat(&ok);
    mTimeout = ok ? clamp_timeout(timeout) : 1.0f;
    QString path = settings.value(QStringLiteral("path")).toString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        path = detail::ApplicationInfo::Instance().GetLogoResource();
    } else {
        mTargets =
            settings.value(QStringLiteral("targets")).toString().trimmed().split('|', Qt::SkipEmptyParts);
        for (const QString& spot :
             settings.value(QStringLiteral("spots")).toString().trimmed().split('|', Qt::SkipEmptyParts))
            mSpots.push_back(to_rect(spot));
    }
    settings.endGroup();
    QImageReader reader(path);
    const QString refusal = picture_size_refusal(reader, path);
    if (!refusal.isEmpty()) {
        print_warning(refusal);
        mTargets.clear();
        mSpots.clear();
        path = detail::ApplicationInfo::Instance().GetLogoResource();
    }
    if (!mPixmap.load(path))
        print_warning(QStringLiteral("The splash image '%1' could not be loaded").arg(path));

    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, mPixmap.hasAlphaChannel());
    setFixedSize(mPixmap.size());
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->geometry().center();
        move(centre.x() - (mPixmap.width() - 1) / 2, centre.y() - (mPixmap.height() - 1) / 2);
    }
    QTimer::singleShot(0, this, &SplashScreen::Download);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::SetTimeout(float seconds)
{
    mTimeout = clamp_timeout(seconds);
}

void SplashScreen::StartCloseTimer()
{
    QTimer::singleShot(int(mTimeout * 1000.0f), this, &SplashScreen::Close);
}

void SplashScreen::Close()
{
    hide();
    emit OnClose();
}

void SplashScreen::HideAndShow()
{
    hide();
    QTimer::singleShot(100, this, &QWidget::show);
}

int SplashScreen::SpotIndexAt(int x, int y) const
{
    const size_t count = std::min(mSpots.size(), size_t(mTargets.size()));
    for (size_t i = 0; i < count; ++i)
        if (mSpots[i].contains(x, y))
            return int(i);
    return -1;
}

bool SplashScreen::IsInsideImage(int x, int y) const
{
    return x > 0 && x < mPixmap.width() && y > 0 && y < mPixmap.height();
}

void SplashScreen::RepaintNow()
{
    // repaint() paints synchronously; the window system flushes what was painted.
    repaint();
}

bool SplashScreen::IsAllowedLink(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

void SplashScreen::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->localPos().toPoint();
    if (!IsInsideImage(point.x(), point.y())) {
        close();
        return;
    }
    const int spot = SpotIndexAt(point.x(), point.y());
    if (spot >= 0) {
        // Links come from the network: only web pages are opened, never local files or programs.
        const QUrl target(mTargets[spot], QUrl::TolerantMode);
        if (IsAllowedLink(target))
            open_in_desktop(target);
        else
            print_warning(QStringLiteral("The splash link '%1' is not a web address and is not opened")
                              .arg(mTargets[spot]));
        return;
    }
    close();
}

void SplashScreen::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->localPos().toPoint();
    const bool onSpot =
        std::any_of(mSpots.begin(), mSpots.end(), [&](const QRect& r) { return r.contains(point); });
    setCursor(onSpot ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, mPixmap);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    emit OnClose();
    QWidget::closeEvent(event);
}

void SplashScreen::Download()
{
    const QString address = GetContentAddress();
    if (address.isEmpty())
        return;
    // The service client: https only (or the loopback), a byte cap and a time-out.
    if (!mpRemoteData)
        mpRemoteData = new RemoteData(this);
    if (!mpRemoteData->Get(
            address, [this](const QByteArray& reply) { OnContentReply(reply); }, [](int, int) {}, 0,
            RemoteData::kServiceMaxBytes))
        print_warning(
            QStringLiteral("The splash content address '%1' is not a service address").arg(address));
}

void SplashScreen::OnContentReply(const QByteArray& reply)
{
    const int end = reply.indexOf('\0');
    const TextConfigReader reader(QString::fromLatin1(end < 0 ? reply : reply.left(end)));
    const QString version = reader.GetString(QStringLiteral("version"), QStringLiteral("0"));
    SetTimeout(reader.GetFloat(QStringLiteral("timeout"), 3.0f));
    const QString imageAddress = reader.GetString(QStringLiteral("url"), QStringLiteral("no_url"));
    const QStringList spots = reader.GetStringList(QStringLiteral("spot"));
    const QStringList targets = reader.GetStringList(QStringLiteral("spot_target"));

    Settings settings;
    settings.beginGroup(QStringLiteral("splash"));
    const QString stored = settings.value(QStringLiteral("version"), QStringLiteral("0")).toString();
    settings.endGroup();
    if (stored == version)
        return;
    if (!mpRemoteData)
        mpRemoteData = new RemoteData(this);
    const float timeout = mTimeout;
    const QUrl imageUrl(imageAddress);
    if (!mpRemoteData->Get(
            imageAddress,
            [=](const QByteArray& data) { StoreImage(data, imageUrl, version, timeout, spots, targets); },
            [](int, int) {}, 0))
        print_warning(
            QStringLiteral("The splash image address '%1' is not a service address").arg(imageAddress));
}

bool SplashScreen::StoreImage(const QByteArray& data, const QUrl& imageAddress, const QString& version,
                              float timeout, const QStringList& spots, const QStringList& targets)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QString refusal = picture_size_refusal(reader, imageAddress.toString());
    if (!refusal.isEmpty()) {
        print_warning(refusal);
        return false;
    }
    const QString folder = user_data_path() + "/Data/Splash";
    if (!QDir().mkpath(folder))
        return false;
    const QString name = QFileInfo(imageAddress.path(QUrl::FullyDecoded)).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString path = folder + "/" + name;
    if (!write_whole_file(path, data))
        return false;
    Settings settings;
    settings.beginGroup(QStringLiteral("splash"));
    settings.setValue(QStringLiteral("version"), version);
    settings.setValue(QStringLiteral("path"), path);
    settings.setValue(QStringLiteral("timeout"), QString::number(double(timeout), 'g', 6));
    settings.setValue(QStringLiteral("spots"), spots.join('|'));
    settings.setValue(QStringLiteral("targets"), targets.join('|'));
    settings.endGroup();
    return true;
}
