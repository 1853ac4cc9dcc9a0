#include "painter/layer_row_icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

void row_icon_eye(QPainter& p, const QRectF& r, bool open)
{
    QPainterPath eye;
    const QPointF l(r.left(), r.center().y()), rt(r.right(), r.center().y());
    eye.moveTo(l);
    eye.quadTo(QPointF(r.center().x(), r.top() - r.height() * 0.15), rt);
    eye.quadTo(QPointF(r.center().x(), r.bottom() + r.height() * 0.15), l);
    p.drawPath(eye);
    if (open) {
        p.setBrush(p.pen().color());
        p.drawEllipse(r.center(), r.width() * 0.15, r.width() * 0.15);
    } else {
        p.drawLine(r.topLeft(), r.bottomRight());
    }
}

void row_icon_padlock(QPainter& p, const QRectF& r, bool closed, bool alpha)
{
    const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
    const QRectF shackle(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.8);
    p.drawArc(closed ? shackle : shackle.translated(r.width() * 0.25, -r.height() * 0.1), 0, 180 * 16);
    if (alpha) {
        QBrush checker(Qt::Dense4Pattern);
        checker.setColor(p.pen().color());
        p.setBrush(checker);
    } else if (closed) {
        p.setBrush(p.pen().color());
    }
    p.drawRect(body);
}

void row_icon_draw(QPainter& p, const QString& name, const QRectF& r)
{
    const QPointF c = r.center();
    if (name.contains("eye"))
        row_icon_eye(p, r.adjusted(0, r.height() * 0.2, 0, -r.height() * 0.2), !name.contains("invisible"));
    else if (name.contains("unlocked"))
        row_icon_padlock(p, r, false, false);
    else if (name.contains("locked-alpha"))
        row_icon_padlock(p, r, true, true);
    else if (name.contains("locked"))
        row_icon_padlock(p, r, true, false);
    else if (name.contains("pause")) {
        p.setBrush(p.pen().color());
        p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.2, r.height()));
        p.drawRect(QRectF(r.left() + r.width() * 0.6, r.top(), r.width() * 0.2, r.height()));
    } else if (name.contains("play")) {
        p.setBrush(p.pen().color());
        p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), c.y()), r.bottomLeft()}));
    } else if (name.contains("duplicate")) {
        p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.65, r.height() * 0.65));
        p.drawRect(QRectF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.35, r.width() * 0.65,
                          r.height() * 0.65));
    } else if (name.contains("add")) {
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    } else if (name.contains("remove")) {
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    } else if (name.contains("collapse")) {
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom() - r.height() * 0.3));
        p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.2, c.y()),
                                  QPointF(c.x(), r.bottom() - r.height() * 0.3),
                                  QPointF(r.right() - r.width() * 0.2, c.y())}));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    } else if (name.contains("clean")) {
        p.drawRect(r);
        p.drawLine(r.topLeft(), r.bottomRight());
    } else if (name.contains("fast-dry")) {
        p.drawEllipse(r.adjusted(r.width() * 0.2, 0, -r.width() * 0.2, 0));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    } else if (name.contains("dry")) {
        p.drawEllipse(r);
    } else if (name.contains("wet")) {
        QPainterPath drop;
        drop.moveTo(c.x(), r.top());
        drop.cubicTo(r.right(), c.y(), r.right(), r.bottom(), c.x(), r.bottom());
        drop.cubicTo(r.left(), r.bottom(), r.left(), c.y(), c.x(), r.top());
        if (!name.contains("show"))
            p.setBrush(p.pen().color());
        p.drawPath(drop);
    } else if (name.contains("selection")) {
        QPen dashed = p.pen();
        dashed.setStyle(Qt::DashLine);
        p.setPen(dashed);
        p.drawRect(r);
    } else {
        p.drawRect(r);
    }
}

} // namespace

QPixmap layer_row_icon(const QString& resourcePath, QSize size)
{
    static QHash<QString, QPixmap> cache;
    const QString key = resourcePath + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QPixmap result;
    if (QFile::exists(resourcePath)) {
        QPixmap loaded(resourcePath);
        if (!loaded.isNull())
            result = loaded.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (result.isNull()) {
        result = QPixmap(size);
        result.fill(Qt::transparent);
        QPainter p(&result);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = std::max(1.0, size.height() / 12.0);
        p.setPen(QPen(QColor(200, 200, 200), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const qreal m = w;
        row_icon_draw(p, resourcePath.section(QLatin1Char('/'), -1),
                      QRectF(m, m, size.width() - 2 * m, size.height() - 2 * m));
    }
    cache.insert(key, result);
    return result;
}
