#pragma once

#include <QCursor>
#include <QTransform>

#include <unordered_map>

class QWidget;

struct CursorId {
    enum Enum {
        TRANSPARENT = 0,
        WAIT,
        BRUSH,
        BASIC,
        BASIC_DISABLED,
        BASIC_EDIT,
        BASIC_EDIT_SOFT,
        BASIC_ADD_REMOVE,
        BASIC_TRANS_CURVE,
        BASIC_TRANS_STRING,
        BASIC_EDIT1,
        BASIC_EDIT2,
        MOVE,
        ROTATE,
        SCALE_VERT,
        SCALE_HORIZ,
        SCALE_CROSS1,
        SCALE_CROSS2,
        SCALE_CROSS3,
        ROTATE_ALT,
        ROTATE2,
        BASIC_PLUS,
        BASIC_MINUS,
        EYE_INVISIBLE,
        EYE_INVISIBLE_ALT,
        LAYER_LOCKED,
        LAYER_LOCKED_ALT,
        BUCKET,
        DROPPER,
        COLOR_PICKER,
        COLOR_PICKER_MIX,
        CROSS,
        DEFAULT,
        COUNT
    };
};

// The process's one set of canvas cursors, each made once from a resource picture (drawn by
// resources/generate_cursors.py) or a standard shape. The four scale cursors follow the transform last
// given, so that their arrows point along a rotated or sheared box. GUI thread only.
class Cursors {
public:
    Cursors();

    QCursor Get(int id) const;
    // Sets the cursor on the widget (null: the default widget) while the pointer lies inside it.
    void ApplyUnderMouse(int id, QWidget* widget, const QTransform& transform);
    void UpdateScaleCursors();

    // The canvas widget stores itself here.
    QWidget* mDefaultWidget = nullptr;

private:
    std::unordered_map<int, QCursor> mCursors;
    QTransform mLastTransform;
};

struct CursorManager {
    static Cursors& Instance();
};
