/*
 * Shows a colour as a cached picture and reports changes through signals. State and picture are
 * updated before the signals go out, so a slot that asks the button sees the new state. paintEvent
 * only copies the picture, which is rebuilt when the colour, the size or the enabled state
 * changes. A dropped colour takes the same path as one set by a caller.
 */
#include "qt/widgets/color_button.h"

#include "model/image/image_qt_conversions.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <cstdlib>

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent)
{
    // Nothing can be connected during construction, so the signals of this first colour reach no
    // slot.
    ApplyColor(QColor(255, 255, 255));
    setAcceptDrops(true);
}

QSize ColorButton::sizeHint() const
{
    return QPushButton::sizeHint();
}

void ColorButton::SetColor(QColor color)
{
    if (!color.isValid())
        return;
    if (color.alpha() == 0)
        SetTransparent();
    else
        ApplyColor(color);
}

// Sends the changed channels first and ColorChanged last, unconditionally. From red (255, 0, 0) to
// white, hue goes from 0 to -1 (Qt's hue for greys), saturation from 255 to 0, and green and blue
// from 0 to 255; value and red stay at 255 and send nothing.
void ColorButton::EmitChanges(const QColor& o, const QColor& n)
{
    if (n.hsvHue() != o.hsvHue())
        emit ColorHueChanged(n.hsvHue());
    if (n.hsvSaturation() != o.hsvSaturation())
        emit ColorSatChanged(n.hsvSaturation());
    if (n.value() != o.value())
        emit ColorValChanged(n.value());
    if (n.red() != o.red())
        emit ColorRedChanged(n.red());
    if (n.green() != o.green())
        emit ColorGreenChanged(n.green());
    if (n.blue() != o.blue())
        emit ColorBlueChanged(n.blue());
    emit ColorChanged(n);
}

void ColorButton::ApplyColor(const QColor& color)
{
    const QColor old = mColor;
    const bool wasTransparent = mTransparent;
    const bool equal = mColor.isValid() && colors_equal(mColor, color);
    mTransparent = false;
    mColor = color;
    UpdatePixmap();
    // Leaving the transparent state counts as a change even if the colour is the same as before;
    // ColorChanged must then still tell listeners.
    if (equal && !wasTransparent)
        return;
    EmitChanges(old, color);
}

void ColorButton::SetTransparent()
{
    if (mTransparent) {
        UpdatePixmap();
        return;
    }
    // mColor stays untouched, so GetColor still returns the last colour while listeners receive
    // one with alpha 0.
    mTransparent = true;
    UpdatePixmap();
    EmitChanges(mColor, QColor(0, 0, 0, 0));
}

QRect ColorButton::ColorRect() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void ColorButton::UpdatePixmap()
{
    const QRect rect = ColorRect();
    QImage image(rect.width(), rect.height(), QImage::Format_RGB32);
    // An empty colour area gives a null image; the previous picture is then kept.
    if (image.isNull())
        return;
    if (mTransparent) {
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Squares of 6 pixels, shifted by one: x = 0 to 4 falls into square 0 and x = 5 to 10
            // into square 1, so the first row and column are 5 pixels wide.
            for (int x = 0; x < image.width(); ++x)
                line[x] = ((x + 1) / 6 + (y + 1) / 6) % 2 == 0 ? qRgb(102, 102, 102) : qRgb(153, 153, 153);
        }
    } else {
        QRgb rgb = mColor.rgb();
        if (!isEnabled()) {
            // Dividing the sum by 6 instead of 3 gives half the mean brightness: white becomes 765
            // / 6 = 127.
            const int grey = (qRed(rgb) + qGreen(rgb) + qBlue(rgb)) / 6;
            rgb = qRgb(grey, grey, grey);
        }
        image.fill(rgb);
    }
    mPixmap = QPixmap::fromImage(image);
    update();
}

void ColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(ColorRect().topLeft(), mPixmap);
}

void ColorButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    UpdatePixmap();
}

void ColorButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdatePixmap();
}

void ColorButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        mDragStart = event->localPos().toPoint();
}

void ColorButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->localPos().toPoint() - mDragStart).manhattanLength() >= QApplication::startDragDistance())
        StartDrag();
}

void ColorButton::mouseDoubleClickEvent(QMouseEvent*)
{
    // The base handler is left out, as it would treat the double click as another press.
    emit MouseDoubleClicked();
}

void ColorButton::StartDrag()
{
    auto* data = new QMimeData;
    data->setColorData(QVariant(mColor));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap image(QStringLiteral(":/images/drag.png"));
    if (!image.isNull())
        drag->setPixmap(image);
    // Returns only once the drag has ended, so the lines below run after the drop or its
    // cancellation.
    drag->exec(Qt::CopyAction);
    // The press that began the drag never sees its release inside the button.
    setDown(false);
    emit DragStarted();
}

void ColorButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasColor() && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColorButton::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasColor() || event->source() == this) {
        event->ignore();
        return;
    }
    const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
    // Copied before SetColor can replace mColor, because ColorDropped reports both. That signal is
    // sent even if the dropped colour is invalid and was not applied.
    const QColor old = mColor;
    if (dropped.isValid())
        SetColor(dropped);
    emit ColorDropped(old, dropped, event->source());
    event->acceptProposedAction();
}
