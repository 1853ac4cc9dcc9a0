#include "gl/shader_loader.h"

#include <QFile>
#include <QMutexLocker>

#include <stdexcept>

// The resource file lives in the engine library, which is static: its initialiser is linked only when
// something names it.
static void init_shader_resources()
{
    Q_INIT_RESOURCE(shaders);
}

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
    // A value outside the enumeration gets the not-found name, which no resource has.
    QFile file(QStringLiteral(":/shaders/") + ShaderName::EnumStrings::ToQString(int(id)) +
               QStringLiteral(".frag"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("ERROR: shader not found.");
    QByteArray bytes = file.readAll();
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
}
