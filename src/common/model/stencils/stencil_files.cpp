/*
 * Validates stencil hashes and hands out file paths in one temporary folder per process. The
 * folder and its parent override are shared state under one mutex. FileForHash checks the hash
 * before it asks Path for the folder, so a rejected hash creates nothing on disk, and failures
 * come back as an empty string.
 */
#include "model/stencils/stencil_files.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QMutex gCacheMutex;
std::unique_ptr<QTemporaryDir> gCacheDir;
QString gParentForTests;

QString cache_parent()
{
    if (!gParentForTests.isEmpty())
        return gParentForTests;
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base;
}

} // namespace

bool is_stencil_hash(const QString& hash)
{
    // The length and digit checks together rule out dots and separators, so the hash can only form
    // a single file name inside the folder.
    if (hash.size() != 32)
        return false;
    for (const QChar c : hash) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString checked_stencil_hash(const QString& hash)
{
    return is_stencil_hash(hash) ? hash : QString();
}

QString StencilCacheFolder::Path()
{
    QMutexLocker lock(&gCacheMutex);
    if (!gCacheDir) {
        const QString parent = cache_parent();
        if (parent.isEmpty() || !QDir().mkpath(parent))
            return QString();
        // QTemporaryDir makes a fresh, unpredictable name with owner-only permissions.
        auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/tavrine-stencils-XXXXXX"));
        if (!dir->isValid())
            return QString();
        QFile::setPermissions(dir->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Stored only once it has proved valid, so after a failure the pointer stays empty and the
        // next call tries again.
        gCacheDir = std::move(dir);
    }
    return gCacheDir->path();
}

QString StencilCacheFolder::FileForHash(const QString& hash)
{
    if (!is_stencil_hash(hash))
        return QString();
    // Path locks the mutex itself, and that mutex is not recursive, so it must not be held here.
    const QString folder = Path();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + hash + QStringLiteral(".png");
}

void StencilCacheFolder::Remove()
{
    QMutexLocker lock(&gCacheMutex);
    gCacheDir.reset();
}

void StencilCacheFolder::SetParentForTests(const QString& parent)
{
    QMutexLocker lock(&gCacheMutex);
    // Deleting the old folder makes the next Path call build one under the new parent; paths
    // handed out earlier stop working.
    gCacheDir.reset();
    gParentForTests = parent;
}
