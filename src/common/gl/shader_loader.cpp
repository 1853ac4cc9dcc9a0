#include "gl/shader_loader.h"

#include "core/settings.h"
#include "files/zip_entries.h"
#include "gl/shader_cipher.h"

#include <QMutexLocker>

#include <stdexcept>

// The resource file lives in the engine library, which is static: its initialiser is linked only when
// something names it.
static void init_shader_resources()
{
    Q_INIT_RESOURCE(shader_archive);
}

namespace {

QByteArray setting_or(const char* key, const char* fallback)
{
    Settings settings;
    settings.beginGroup(shader_cipher::kGroup);
    const QByteArray value = settings.value(key, QString()).toString().toUtf8();
    return value.isEmpty() ? QByteArray(fallback) : value;
}

} // namespace

ShaderLoader& ShaderLoader::Instance()
{
    static ShaderLoader loader;
    return loader;
}

ShaderLoader::ShaderLoader() : mMutex(QStringLiteral("mutex_ShaderLoader"), QMutex::Recursive)
{
    init_shader_resources();
}

QString ShaderLoader::Load(ShaderName::Enum id) const
{
    {
        QMutexLocker lock(&mMutex.mutex);
        const auto it = mOverrides.find(int(id));
        if (it != mOverrides.end())
            return it->second;
    }
    QString archive;
    {
        QMutexLocker lock(&mMutex.mutex);
        archive = mArchive;
    }
    // A value outside the enumeration gets the not-found name, which no entry has.
    QByteArray bytes;
    if (!read_zip_entry(archive, ShaderName::EnumStrings::ToQString(int(id)) + QStringLiteral(".frag"),
                        bytes))
        throw std::runtime_error("ERROR: shader not found.");
    // CFB checks nothing: a damaged entry deciphers into text that does not compile.
    bytes = shader_cipher::apply(bytes, setting_or("archive_key", shader_cipher::kDefaultKey),
                                 setting_or("archive_iv", shader_cipher::kDefaultIv).left(16), false);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

void ShaderLoader::SetOverride(ShaderName::Enum id, const QString& source)
{
    QMutexLocker lock(&mMutex.mutex);
    mOverrides[int(id)] = source;
}

void ShaderLoader::ClearOverrides()
{
    QMutexLocker lock(&mMutex.mutex);
    mOverrides.clear();
    mArchive = QString::fromLatin1(kArchive);
}

void ShaderLoader::SetArchive(const QString& path)
{
    QMutexLocker lock(&mMutex.mutex);
    mArchive = path;
}
