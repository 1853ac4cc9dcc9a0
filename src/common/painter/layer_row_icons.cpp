#include "painter/layer_row_icons.h"

#include <QHash>

QPixmap layer_row_icon(const QString& resourcePath, QSize size)
{
    // The rows ask for their eye and padlock at every repaint.
    static QHash<QString, QPixmap> cache;
    const QString key = resourcePath + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QPixmap loaded(resourcePath);
    QPixmap result;
    if (!loaded.isNull()) {
        result = loaded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        // A picture missing from the build shows as an empty cell rather than a wrong one.
        result = QPixmap(size);
        result.fill(Qt::transparent);
    }
    cache.insert(key, result);
    return result;
}
