/*
 * Builds a table of cursors keyed by id and hands them out or sets them on a widget. The
 * constructor fills the map from kPictures and adds two cursors that need no picture.
 * ApplyUnderMouse compares the given transform with the last one and has UpdateScaleCursors redraw
 * the scale cursors before it looks up the id. Get reads the same map, so it returns scale cursors
 * as last turned.
 */
#include "qt/widgets/cursors.h"

#include "qt/startup/resources.h"

#include <QPixmap>
#include <QWidget>

namespace {

struct CursorPicture {
    int id;
    const char* path;
    int size;
    int hotX; // -1: the centre
    int hotY;
};

// The first row must stay the transparent picture, since picture_of falls back to it. Two ids may
// name the same path, but an id needs one row only: in the map a later row would replace an
// earlier one.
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

// The picture as stored; a missing one gives the empty pixmap, whose cursor Qt still makes.
QPixmap picture(const CursorPicture& c)
{
    return QPixmap(QString::fromLatin1(c.path));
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
    // This comes before the loop because the loop loads the ":/" paths at once.
    init_tavrine_resources();
    // The hot spot is in picture pixels from the top left: (1, 31) on a 32-pixel picture is its
    // bottom left corner, where (1, 1) is the top left.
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
    // mLastTransform starts as the identity, so the pictures made by the constructor serve until
    // another transform arrives. This runs before the early returns, so the cursors are redrawn
    // even if none is set now.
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
    // An unknown id leaves the widget's cursor as it is, whereas Get answers it with the default
    // arrow.
    const auto found = mCursors.find(id);
    if (found != mCursors.end())
        target->setCursor(found->second);
}

void Cursors::UpdateScaleCursors()
{
    for (int id : {int(CursorId::SCALE_VERT), int(CursorId::SCALE_HORIZ), int(CursorId::SCALE_CROSS1),
                   int(CursorId::SCALE_CROSS2)}) {
        // Each turn starts from the stored picture, not from the cursor in the map, so turns
        // neither add up nor blur the picture further.
        const QPixmap turned = picture(picture_of(id)).transformed(mLastTransform, Qt::SmoothTransformation);
        // Turning changes the pixmap's size (32 pixels square at 45 degrees becomes about 45), so
        // the hot spot is given as the centre and not as fixed numbers.
        mCursors[id] = QCursor(turned, -1, -1);
    }
}

Cursors& CursorManager::Instance()
{
    // Made on the first call, which must come after the QGuiApplication exists because the
    // constructor creates pixmaps.
    static Cursors cursors;
    return cursors;
}
