#include "qt/online/gallery_config.h"

#include "core/core_utils.h"
#include "core/dbg.h"
#include "core/online_service_settings.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_cipher.h"
#include "qt/startup/application.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace {

int gallery_config_size(const TextConfigReader& reader, const char* key)
{
    const int value = reader.GetInt(key, GalleryConfig::kDefaultMaxSize);
    return value >= 1 && value <= GalleryConfig::kLargestSize ? value : GalleryConfig::kDefaultMaxSize;
}

} // namespace

GalleryConfig& GalleryConfig::Instance()
{
    static GalleryConfig config;
    return config;
}

QString GalleryConfig::StoredPath()
{
    return Application::GetUserDataPath() + "/" + GalleryConfigFilePath;
}

GalleryConfig::GalleryConfig()
    : mpRemoteData(std::make_unique<RemoteData>()), mpReader(std::make_unique<TextConfigReader>())
{
    // A file of earlier versions, never read.
    QFile::remove(Application::GetUserDataPath() + "/GalleryDefault.config");
    Load();
    const QString path = OnlineServiceSettings::GalleryConfigPath();
    const QString product = OnlineServiceSettings::ProductUrl();
    if (product.isEmpty() || path.isEmpty() || !service_cipher_available())
        return;
    mpRemoteData->Get(
        product + path, [this](const QByteArray& body) { OnDownloaded(body); }, [](int, int) {}, 0,
        kMaxBytes);
}

GalleryConfig::~GalleryConfig()
{
    mpReader.reset();
    mpRemoteData.reset();
}

void GalleryConfig::Load()
{
    const QString stored = StoredPath();
    const QString source = QFile::exists(stored) ? stored : QStringLiteral(":/configs/GalleryDefault.dat");
    try {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QCoreApplication::translate("GalleryConfig", "Can not open file '%1'")
                                         .arg(source)
                                         .toStdString());
        const QByteArray bytes = file.read(kMaxBytes + 1);
        if (bytes.size() > kMaxBytes)
            throw std::runtime_error("The stored gallery configuration is too large.");
        // The empty built-in default needs no key.
        mpReader->SetText(bytes.isEmpty() ? QString() : decipher_service_data(bytes));
    } catch (const std::runtime_error& error) {
        // The defaults stay in force; the user has nothing to act on.
        print_warning(std::string("The gallery configuration was not loaded: ") + error.what());
        mpReader->SetText(QString());
    }
}

QString GalleryConfig::CheckText(const QString& text)
{
    const TextConfigReader reader(text);
    for (const char* key : {"picMaxWidth", "picMaxHeight"}) {
        const int value = reader.GetInt(key, kDefaultMaxSize);
        if (value < 1 || value > kLargestSize)
            return QCoreApplication::translate(
                       "GalleryConfig", "The gallery configuration was refused: its %1 of %2 pixels is not "
                                        "between 1 and %3.")
                .arg(QString::fromLatin1(key))
                .arg(value)
                .arg(kLargestSize);
    }
    return QString();
}

void GalleryConfig::OnDownloaded(const QByteArray& body)
{
    QString text;
    try {
        text = decipher_service_data(body);
    } catch (const std::runtime_error& error) {
        print_warning(std::string("The gallery configuration was not read: ") + error.what());
        return;
    }
    const QString refusal = CheckText(text);
    if (!refusal.isEmpty()) {
        // What is in force stays; a damaged or foreign configuration is not stored either.
        print_warning(refusal);
        return;
    }
    mpReader->SetText(text);
    const QString path = StoredPath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        print_warning(
            QCoreApplication::translate("GalleryConfig", "Can not open file '%1' for writing").arg(path));
}

int GalleryConfig::GetPicMaxWidth() const
{
    return gallery_config_size(*mpReader, "picMaxWidth");
}
int GalleryConfig::GetPicMaxHeight() const
{
    return gallery_config_size(*mpReader, "picMaxHeight");
}

int GalleryConfig::GetPicCompression() const
{
    const int value = mpReader->GetInt("picCompression", kDefaultCompression);
    return value >= 0 && value <= 100 ? value : kDefaultCompression;
}

QString GalleryConfig::GetListUrl() const
{
    return OnlineServiceSettings::OnSite("/gallery/list.php");
}
QString GalleryConfig::GetPublishUrl() const
{
    return OnlineServiceSettings::OnSite("/gallery/xx_publish.php");
}
