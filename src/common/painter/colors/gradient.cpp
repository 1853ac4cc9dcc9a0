/*
 * Keeps nine colour stops with switches, tells listeners of changes through two callback lists,
 * and draws the enabled stops as a strip. The setters store first and notify afterwards, so a
 * callback can read the new value. A disabled stop keeps its colour but has no place in the
 * preview.
 */
#include "painter/colors/gradient.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

Gradient::Gradient(const QColor& color)
{
    const bool transparent = color.alpha() == 0;
    for (int i = 0; i < kStopCount; ++i) {
        // Grey steps from 0 to 255 in integer arithmetic: stop 4 gets 4 * 255 / 8 = 127.
        const int v = i * 255 / (kStopCount - 1);
        mStops[i].color = transparent ? QColor(v, v, v) : color;
        mStops[i].enabled = true;
    }
}

QColor Gradient::GetStopColor(int index) const
{
    return (index >= 0 && index < kStopCount) ? mStops[index].color : QColor();
}

bool Gradient::IsStopEnabled(int index) const
{
    return index >= 0 && index < kStopCount && mStops[index].enabled;
}

void Gradient::SetStopColor(int index, const QColor& color)
{
    if (index < 0 || index >= kStopCount || mStops[index].color == color)
        return;
    mStops[index].color = color;
    // A callback must not register another one here: growing the vector would invalidate this
    // loop.
    for (const auto& callback : mStopColorCallbacks)
        callback(index);
}

void Gradient::SetStopEnabled(int index, bool enabled)
{
    if (index < 0 || index >= kStopCount || mStops[index].enabled == enabled)
        return;
    mStops[index].enabled = enabled;
    for (const auto& callback : mStopEnabledCallbacks)
        callback(index);
}

void Gradient::AddStopColorCallback(std::function<void(int)> callback)
{
    mStopColorCallbacks.push_back(std::move(callback));
}

void Gradient::AddStopEnabledCallback(std::function<void(int)> callback)
{
    mStopEnabledCallbacks.push_back(std::move(callback));
}

void Gradient::RenderPreview(const Gradient& gradient, QImage* image, bool adjust)
{
    (void)adjust;
    if (!image || image->isNull())
        return;
    std::vector<QColor> stops;
    for (const Stop& stop : gradient.mStops)
        if (stop.enabled)
            stops.push_back(stop.color);
    if (stops.empty()) {
        image->fill(Qt::transparent);
        return;
    }
    // One stop would make the position below 0 / 0.
    if (stops.size() == 1) {
        image->fill(stops.front());
        return;
    }
    QLinearGradient linear(0.0, 0.0, double(image->width()), 0.0);
    for (std::size_t i = 0; i < stops.size(); ++i)
        linear.setColorAt(double(i) / double(stops.size() - 1), stops[i]);
    QPainter painter(image);
    // Source mode replaces the old pixels; the default would blend translucent stops over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image->rect(), QBrush(linear));
}
