#include "qt/widgets/label_dial.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kPi = 3.1415927f;

QColor button_colour(const QPalette& palette)
{
    QColor c = palette.color(QPalette::Button);
    c.setHsv(c.hue(), std::min(c.saturation(), 140), std::max(c.value(), 180), 255);
    return c;
}

void append_hex(QString& key, std::uint64_t value, int bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < bytes; ++i) {
        const unsigned b = unsigned(value >> (8 * i)) & 0xFF;
        key += QLatin1Char(digits[b & 15]);
        key += QLatin1Char(digits[b >> 4]);
    }
}

void draw_body(QPainter* p, const QStyleOptionSlider* option, const QColor& button, qreal x0, qreal y0)
{
    const int w = option->rect.width();
    const int h = option->rect.height();
    const int R = std::min(w, h) / 2;
    const qreal r = R * 0.98;
    const qreal penSize = r * 0.05;
    p->setRenderHint(QPainter::Antialiasing);
    const qreal d = r / 6;
    const qreal dx = x0 + d + (w - 2 * r) / 2 + 1;
    const qreal dy = y0 + d + (h - 2 * r) / 2 + 1;
    const int s = int(2 * (r - d - 1));
    const QRectF knob(dx + 0.5, dy + 0.5, s, s);
    if (option->state & QStyle::State_Enabled) {
        const qreal t = std::max(penSize / 2, 1.0);
        const QRectF shadow = knob.adjusted(-2 * t, -2 * t, 2 * t, 2 * t);
        QRadialGradient shadowGradient(shadow.center(), shadow.width() / 2, shadow.center());
        shadowGradient.setColorAt(0.91, QColor(0, 0, 0, 40));
        shadowGradient.setColorAt(1.0, Qt::transparent);
        p->setBrush(shadowGradient);
        p->setPen(Qt::NoPen);
        p->translate(t, t);
        p->drawEllipse(shadow);
        p->translate(-t, -t);
        QRadialGradient gradient(QPointF(knob.center().x() - knob.width() / 3, dy), knob.width() * 1.3,
                                 QPointF(knob.center().x(), knob.top()));
        gradient.setColorAt(0, button.lighter(110));
        gradient.setColorAt(0.5, button);
        gradient.setColorAt(0.501, button.darker(102));
        gradient.setColorAt(1.0, button.darker(115));
        p->setBrush(gradient);
    } else {
        p->setBrush(Qt::NoBrush);
    }
    p->setPen(QPen(button.darker(280)));
    p->drawEllipse(knob);
    p->setBrush(Qt::NoBrush);
    p->setPen(button.lighter(110));
    p->drawEllipse(knob.adjusted(1, 1, -1, -1));
    if (option->state & QStyle::State_HasFocus) {
        QColor highlight = option->palette.highlight().color();
        highlight.setHsv(highlight.hue(), std::min(highlight.saturation(), 160),
                         std::max(highlight.value(), 230));
        highlight.setAlpha(127);
        p->setPen(QPen(highlight, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(knob.adjusted(-1, -1, 1, 1));
    }
}

} // namespace

QString dial_cache_key(const QStyleOptionSlider* option)
{
    QString key = QStringLiteral("qdial");
    append_hex(key, std::uint32_t(option->state), 4);
    append_hex(key, std::uint32_t(option->direction), 4);
    append_hex(key, std::uint32_t(option->activeSubControls), 4);
    append_hex(key, std::uint64_t(option->palette.cacheKey()), 8);
    append_hex(key, std::uint32_t(option->rect.width()), 4);
    append_hex(key, std::uint32_t(option->rect.height()), 4);
    return key;
}

void draw_dial(const QStyleOptionSlider* option, QPainter* painter)
{
    const int w = option->rect.width();
    const int h = option->rect.height();
    const int R = std::min(w, h) / 2;
    const qreal r = R * 0.98;
    const qreal penSize = r * 0.05;
    const int bigNotch = std::min(std::max(R / 6, 4), R / 2);
    const int smallNotch = bigNotch / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (option->subControls & QStyle::SC_DialTickmarks) {
        painter->setPen(option->palette.dark().color().darker(120));
        // 64 bits: a wide range would overflow the sum.
        const qint64 range = qint64(option->maximum) - option->minimum;
        qint64 ns = 0;
        if (option->tickInterval > 0) {
            ns = (option->tickInterval - 1 + range) / option->tickInterval;
            if (ns >= 1 && range > 1000)
                ns = (option->tickInterval + 999) / option->tickInterval;
        }
        if (ns >= 1) {
            const qreal xc = w / 2 + 0.5;
            const qreal yc = h / 2 + 0.5;
            QVector<QLineF> lines;
            lines.reserve(int(ns + 1));
            for (qint64 i = 0; i <= ns; ++i) {
                const float a = option->dialWrapping ? 3 * kPi / 2 - float(i) * 2 * (kPi / float(ns))
                                                     : (8 * kPi - float(i) * 10 * (kPi / float(ns))) / 6;
                const qreal c = std::cos(a), s = std::sin(a);
                const bool big = option->pageStep == 0 || (i * option->tickInterval) % option->pageStep == 0;
                const qreal from = big ? R - bigNotch : R - smallNotch - 1;
                const qreal to = big ? R : R - 1;
                lines.append(QLineF(option->rect.x() + xc + from * c, option->rect.y() + yc - from * s,
                                    option->rect.x() + xc + to * c, option->rect.y() + yc - to * s));
            }
            painter->drawLines(lines);
        }
    }

    const QColor button = button_colour(option->palette);
    const int transformType = int(painter->deviceTransform().type()) | int(painter->worldTransform().type());
    if (transformType <= QTransform::TxTranslate) {
        const QString key = dial_cache_key(option);
        QPixmap body;
        if (!QPixmapCache::find(key, &body)) {
            QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
            image.fill(0);
            {
                QPainter p(&image);
                draw_body(&p, option, button, 0, 0);
            }
            body = QPixmap::fromImage(image);
            QPixmapCache::insert(key, body);
        }
        painter->drawPixmap(option->rect.topLeft(), body);
    } else {
        QPainter* p = painter;
        p->save();
        draw_body(p, option, button, option->rect.x(), option->rect.y());
        p->restore();
    }

    const int p = option->upsideDown ? option->sliderPosition : option->maximum - option->sliderPosition;
    float a = kPi / 2;
    if (option->maximum != option->minimum) {
        const float span = float(qint64(option->maximum) - option->minimum);
        const float t = float(qint64(p) - option->minimum);
        a = option->dialWrapping ? 3 * kPi / 2 - t * 2 * kPi / span : (8 * kPi - t * 10 * kPi / span) / 6;
    }
    const int L = R - bigNotch - 3;
    const QPointF centre(w * 0.5 + 0.7 * L * std::cos(a), h * 0.5 - 0.7 * L * std::sin(a));
    QColor indicator = button.lighter(104);
    indicator.setAlphaF(0.8);
    const qreal ds = r / 7;
    const QRectF dot(centre.x() - ds, centre.y() - ds, 2 * ds, 2 * ds);
    QRadialGradient gradient(QPointF(dot.center().x() + dot.width() / 2, dot.center().y() + dot.width()),
                             dot.width() * 2, dot.center());
    gradient.setColorAt(1, indicator.darker(140));
    gradient.setColorAt(0.4, indicator.darker(120));
    gradient.setColorAt(0, indicator.darker(110));
    painter->translate(option->rect.topLeft());
    if (penSize > 3.0) {
        painter->setPen(QPen(QColor(0, 0, 0, 25), penSize, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(w * 0.5 + 0.90 * L * std::cos(a), h * 0.5 - 0.90 * L * std::sin(a)),
                          QPointF(w * 0.5 + 0.96 * L * std::cos(a), h * 0.5 - 0.96 * L * std::sin(a)));
    }
    painter->setBrush(gradient);
    painter->setPen(QColor(255, 255, 255, 150));
    painter->drawEllipse(dot.adjusted(-1, -1, 1, 1));
    painter->setPen(QColor(0, 0, 0, 80));
    painter->drawEllipse(dot);
    painter->restore();
}

LabelDialStyle::LabelDialStyle(QStyle* base) : mBase(base) {}

LabelDialStyle::~LabelDialStyle() = default;

void LabelDialStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const
{
    if (control == CC_Dial) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option))
            draw_dial(slider, painter);
        return;
    }
    if (mBase)
        mBase->drawComplexControl(control, option, painter, widget);
    else
        QCommonStyle::drawComplexControl(control, option, painter, widget);
}

LabelDial::LabelDial(QWidget* parent) : QDial(parent), mStyle(std::make_unique<LabelDialStyle>(style()))
{
    setStyle(mStyle.get());
}

LabelDial::~LabelDial()
{
    // The widget must not be left with a style that is about to go.
    setStyle(nullptr);
}

void LabelDial::SetLabel(const QString& label)
{
    mLabel = label;
    update();
}

void LabelDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.palette.setBrush(QPalette::Button, QBrush(QColor(187, 187, 187)));
    style()->drawComplexControl(QStyle::CC_Dial, &option, &painter, this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignCenter, option.palette, true, mLabel,
                          QPalette::Window);
}

void LabelDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit MousePressed();
    QDial::mousePressEvent(event);
}

void LabelDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit MouseReleased();
    QDial::mouseReleaseEvent(event);
}
