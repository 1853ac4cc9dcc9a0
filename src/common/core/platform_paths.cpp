/*
 * Looks up per-user folders through QStandardPaths.
 */
#include "core/platform_paths.h"

#include <QStandardPaths>

QString user_data_path()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    // The size test keeps a lone "/" intact, while "/data//" becomes "/data".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QString platform_pictures_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}
