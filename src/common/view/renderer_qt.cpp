/*
 * Passes rectangles, points and polylines on to a borrowed QPainter and answers size questions
 * from the primary screen. Rectangles and polylines use the pen the painter already holds, so
 * SetPenColor comes before them, and again after DrawPoints, which replaces that pen.
 */
#include "view/renderer_qt.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <climits>

void RendererQt::Begin() {}

void RendererQt::DrawRects(float x, float y, float w, float h)
{
    if (!painter)
        return;
    painter->drawRect(QRect(int(x), int(y), int(w), int(h)));
}

void RendererQt::DrawPoints(const ColoredPoints& points)
{
    if (!painter)
        return;
    // The shortest of the three lengths wins, so a count larger than either array can't read past
    // its end; a negative count draws nothing.
    const int n = std::min<int>(points.count, int(std::min(points.points.size(), points.colors.size())));
    for (int i = 0; i < n; ++i) {
        const ColorA<unsigned char>& c = points.colors[std::size_t(i)];
        QPen pen(QBrush(QColor(c.r, c.g, c.b, c.a)), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        const Coord2d<float>& p = points.points[std::size_t(i)];
        painter->drawPoint(QPoint(int(p.x), int(p.y)));
    }
}

void RendererQt::SetPenColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    if (!painter)
        return;
    painter->setPen(QPen(QColor(r, g, b, a), 1));
}

int RendererQt::GetDesktopWidth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans the whole virtual desktop, not just the primary screen.
    return screen ? screen->virtualGeometry().width() : 0;
}

int RendererQt::GetDesktopHeight()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() : 0;
}

int RendererQt::GetDevicePixelRatio()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Truncated, so a ratio of 1.5 is reported as 1.
    return screen ? int(screen->devicePixelRatio()) : 1;
}

int RendererQt::GetMaxSize()
{
    return INT_MAX;
}

void RendererQt::DrawPolyline(const std::vector<Coord2d<int>>& points)
{
    if (!painter || !path || points.empty())
        return;
    // moveTo opens a new subpath, so no line joins the earlier contents to these points.
    path->moveTo(QPointF(points[0].x, points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i)
        path->lineTo(QPointF(points[i].x, points[i].y));
    painter->drawPath(*path);
}
