#include "qt/widgets/cursors.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace {

struct CursorPicture {
    int id;
    const char* path;
    int size;
    int hotX; // -1: the centre
    int hotY;
};

const CursorPicture kPictures[] = {
    {CursorId::TRANSPARENT, ":/cursors/transparent.png", 1, 0, 0},
    {CursorId::BRUSH, ":/cursors/brush.png", 32, 5, 5},
    {CursorId::BASIC, ":/cursors/basic.png", 32, 1, 1},
    {CursorId::BASIC_DISABLED, ":/cursors/basic_disabled.png", 32, 1, 1},
    {CursorId::BASIC_EDIT, ":/cursors/basic_edit.png", 32, 1, 1},
    {CursorId::BASIC_EDIT_SOFT, ":/cursors/basic_edit_soft.png", 32, 1, 1},
    {CursorId::BASIC_ADD_REMOVE, ":/cursors/basic_add_remove.png", 32, 1, 1},
    {CursorId::BASIC_TRANS_CURVE, ":/cursors/basic_trans_curve.png", 32, 1, 1},
    {CursorId::BASIC_TRANS_STRING, ":/cursors/basic_trans_string.png", 32, 1, 1},
    {CursorId::BASIC_EDIT1, ":/cursors/basic_edit1.png", 32, 1, 1},
    {CursorId::BASIC_EDIT2, ":/cursors/basic_edit2.png", 32, 1, 1},
    {CursorId::MOVE, ":/cursors/move1.png", 32, -1, -1},
    {CursorId::ROTATE, ":/cursors/rotate1.png", 32, -1, -1},
    {CursorId::SCALE_VERT, ":/cursors/scale_vert.png", 32, -1, -1},
    {CursorId::SCALE_HORIZ, ":/cursors/scale_horiz.png", 32, -1, -1},
    {CursorId::SCALE_CROSS1, ":/cursors/scale_cross1.png", 32, -1, -1},
    {CursorId::SCALE_CROSS2, ":/cursors/scale_cross2.png", 32, -1, -1},
    {CursorId::SCALE_CROSS3, ":/cursors/scale_cross3.png", 32, -1, -1},
    {CursorId::ROTATE_ALT, ":/cursors/rotate1.png", 32, -1, -1},
    {CursorId::ROTATE2, ":/cursors/rotate2.png", 32, -1, -1},
    {CursorId::BASIC_PLUS, ":/cursors/basic_plus.png", 32, 1, 1},
    {CursorId::BASIC_MINUS, ":/cursors/basic_minus.png", 32, 1, 1},
    {CursorId::EYE_INVISIBLE, ":/icons/final/hires/tav-eye-invisible-shadow.png", 32, -1, -1},
    {CursorId::EYE_INVISIBLE_ALT, ":/icons/final/hires/tav-eye-invisible-shadow.png", 32, -1, -1},
    {CursorId::LAYER_LOCKED, ":/icons/final/hires/layer-locked-shadow.png", 24, -1, -1},
    {CursorId::LAYER_LOCKED_ALT, ":/icons/final/hires/layer-locked-shadow.png", 24, -1, -1},
    {CursorId::BUCKET, ":/cursors/bucket.png", 24, -1, -1},
    {CursorId::DROPPER, ":/cursors/dropper.png", 32, 1, 31},
    {CursorId::COLOR_PICKER, ":/cursors/color_picker.png", 32, 1, 31},
    {CursorId::COLOR_PICKER_MIX, ":/cursors/color_picker_mix.png", 32, 1, 31},
    {CursorId::CROSS, ":/cursors/cross.png", 32, 15, 15},
};

// A double arrow through the centre of a 32 x 32 picture, at the angle in degrees (0: horizontal).
void draw_double_arrow(QPainter& p, double degrees)
{
    p.save();
    p.translate(16, 16);
    p.rotate(degrees);
    QPainterPath path;
    path.moveTo(-13, 0);
    path.lineTo(-7, -5);
    path.lineTo(-7, -2);
    path.lineTo(7, -2);
    path.lineTo(7, -5);
    path.lineTo(13, 0);
    path.lineTo(7, 5);
    path.lineTo(7, 2);
    path.lineTo(-7, 2);
    path.lineTo(-7, 5);
    path.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.restore();
}

void draw_arrow(QPainter& p)
{
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(1, 20);
    path.lineTo(6, 15);
    path.lineTo(10, 23);
    path.lineTo(13, 22);
    path.lineTo(9, 14);
    path.lineTo(15, 14);
    path.closeSubpath();
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(Qt::black);
    p.drawPath(path);
}

// Stands in for a picture that is missing from the resources, so that the cursor still shows its kind.
QPixmap drawn_picture(int id, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (id == CursorId::TRANSPARENT)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case CursorId::BRUSH:
        p.setPen(QPen(Qt::black, 1.0));
        p.drawEllipse(QPointF(5.5, 5.5), 4.5, 4.5);
        break;
    case CursorId::SCALE_VERT:
        draw_double_arrow(p, 90);
        break;
    case CursorId::SCALE_HORIZ:
        draw_double_arrow(p, 0);
        break;
    case CursorId::SCALE_CROSS1:
        draw_double_arrow(p, 45);
        break;
    case CursorId::SCALE_CROSS2:
        draw_double_arrow(p, -45);
        break;
    case CursorId::SCALE_CROSS3:
    case CursorId::MOVE:
        draw_double_arrow(p, id == CursorId::MOVE ? 0 : 45);
        draw_double_arrow(p, id == CursorId::MOVE ? 90 : -45);
        break;
    case CursorId::ROTATE:
    case CursorId::ROTATE_ALT:
    case CursorId::ROTATE2:
        p.setPen(QPen(Qt::black, 3.0));
        p.drawArc(QRectF(6, 6, 20, 20), id == CursorId::ROTATE2 ? 0 : 90 * 16, 270 * 16);
        break;
    case CursorId::CROSS:
        p.setPen(QPen(Qt::black, 1.0));
        p.drawLine(15, 2, 15, 28);
        p.drawLine(2, 15, 28, 15);
        break;
    case CursorId::DROPPER:
    case CursorId::COLOR_PICKER:
    case CursorId::COLOR_PICKER_MIX:
        p.setPen(QPen(Qt::black, 3.0));
        p.drawLine(1, 31, 22, 10);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(25, 7), 4, 4);
        break;
    case CursorId::BUCKET:
    case CursorId::EYE_INVISIBLE:
    case CursorId::EYE_INVISIBLE_ALT:
    case CursorId::LAYER_LOCKED:
    case CursorId::LAYER_LOCKED_ALT:
        p.setPen(QPen(Qt::white, 1.0));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(size * 0.25, size * 0.2, size * 0.5, size * 0.6));
        break;
    default:
        draw_arrow(p);
        break;
    }
    return pixmap;
}

QPixmap picture(const CursorPicture& c)
{
    QPixmap pixmap;
    if (QFile::exists(QString::fromLatin1(c.path)))
        pixmap.load(QString::fromLatin1(c.path));
    return pixmap.isNull() ? drawn_picture(c.id, c.size) : pixmap;
}

const CursorPicture& picture_of(int id)
{
    for (const CursorPicture& c : kPictures)
        if (c.id == id)
            return c;
    return kPictures[0];
}

} // namespace

Cursors::Cursors()
{
    for (const CursorPicture& c : kPictures)
        mCursors[c.id] = QCursor(picture(c), c.hotX, c.hotY);
    mCursors[CursorId::WAIT] = QCursor(Qt::WaitCursor);
    mCursors[CursorId::DEFAULT] = QCursor();
}

QCursor Cursors::Get(int id) const
{
    const auto found = mCursors.find(id);
    return found == mCursors.end() ? QCursor() : found->second;
}

void Cursors::ApplyUnderMouse(int id, QWidget* widget, const QTransform& transform)
{
    if (transform != mLastTransform) {
        mLastTransform = transform;
        UpdateScaleCursors();
    }
    QWidget* target = widget ? widget : mDefaultWidget;
    if (!target)
        return;
    const QPoint local = target->mapFromGlobal(QCursor::pos());
    if (!QRect(QPoint(0, 0), target->size()).contains(local))
        return;
    const auto found = mCursors.find(id);
    if (found != mCursors.end())
        target->setCursor(found->second);
}

void Cursors::UpdateScaleCursors()
{
    for (int id : {int(CursorId::SCALE_VERT), int(CursorId::SCALE_HORIZ), int(CursorId::SCALE_CROSS1),
                   int(CursorId::SCALE_CROSS2)}) {
        const QPixmap turned = picture(picture_of(id)).transformed(mLastTransform, Qt::SmoothTransformation);
        mCursors[id] = QCursor(turned, -1, -1);
    }
}

Cursors& CursorManager::Instance()
{
    static Cursors cursors;
    return cursors;
}
