#pragma once

#include "actions/action_manipulate_bounding_box.h"
#include "core/named_mutex.h"
#include "model/mouse.h"
#include "model/vector/editor_path.h"
#include "model/vector/editor_path_box_object.h"
#include "qt/canvas/bounding_box_editor.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class LayerEditable;
class Painter;
class QPainter;
class Viewport;

// The strokes the GUI's editors have handed to the painter thread that the layer does not hold yet.
// The editors read a stroke through it: while steps are on their way the layer still holds an older
// copy, and a press bound to that copy would start its gesture from it, and record it as the start of
// the gesture's undo step. Reading the copy last sent is what the layer will hold once the painter has
// caught up, and nothing waits for the painter. Shared by the path editor and its frames.
class PendingStrokes {
public:
    // Replaces stroke index of layer id in the painter thread, then runs after (when given) with the
    // layer there, once the stroke is replaced.
    void Replace(Painter* painter, int id, int index, const EditorPath& stroke, const char* name,
                 std::function<void(LayerEditable*)> after = nullptr);
    // The stroke as the layer will hold it when the steps on their way have run; false when there is
    // no such stroke.
    bool GetStroke(Painter* painter, int id, int index, EditorPath* out) const;
    // Whether a replacement of this stroke is on its way.
    bool IsPending(int id, int index) const;

private:
    struct Sent {
        int count = 0;
        EditorPath last;
    };
    struct State {
        NamedMutex mutex{QStringLiteral("PendingStrokes_mutex")};
        std::map<std::pair<int, int>, Sent> sent;
    };
    std::shared_ptr<State> mState = std::make_shared<State>();
};

// The box frame of one stroke of a vector layer: its handles move, turn, mirror and scale the whole
// stroke, or (the strings side) only the particle strings the stroke starts from, which changes how its
// bundle sets off and so its look. The frame works in the GUI thread on a copy of the stroke; every drag
// step hands the copy to the layer in the painter thread, which renders it there, and a finished drag
// is one undo step. An undo or redo of that step puts the frame back as it was (turn, mirror and scales
// included).
class StrokeBoxEditor : public QObject {
    Q_OBJECT

public:
    // Handle hit size, in view pixels.
    static constexpr int kHandleSize = 12;
    // Room around the strings on the strings side, in 96-dpi view pixels: a bundle that starts gathered in
    // one point still gets a frame to take hold of.
    static constexpr float kStringsMargin = 16.0f;

    enum Side { PATH, STRINGS };

    // Without pending, the frame keeps the record of its own steps.
    StrokeBoxEditor(Painter* painter, Viewport* viewport, Side side = PATH,
                    std::shared_ptr<PendingStrokes> pending = nullptr, QObject* parent = nullptr);
    ~StrokeBoxEditor() override;

    // Frames the stroke of the vector layer; false (and unbound) when there is no such stroke, or on
    // the strings side when the stroke keeps no strings. A new binding starts an unturned frame;
    // binding the same stroke again keeps the frame's turn and scales.
    bool Bind(int layerId, int stroke);
    void Unbind();
    bool IsBound() const { return mLayerId >= 0; }
    int GetLayerId() const { return mLayerId; }
    int GetStroke() const { return mStroke; }
    bool IsDragging() const { return mDragging; }

    // Pointer input in view pixels; true when the frame took the event (the painter must not). A press
    // takes the event only on a handle or inside the frame.
    bool MousePress(QPointF view);
    bool MouseMove(QPointF view);
    bool MouseRelease(QPointF view);
    // Moves the frame and its stroke by (dx, dy) canvas pixels as one undo step; false when unbound or
    // during a drag.
    bool Nudge(float dx, float dy);
    // Mirrors the frame and its stroke about the frame's centre along the frame's own axis 0 (left to
    // right) or 1 (top to bottom), as one undo step; false when unbound or during a drag.
    bool Flip(int axis);
    // The tool options' values: the top left of the frame's box, its own width and height (canvas
    // pixels) and its turn (degrees).
    enum Field { FIELD_X, FIELD_Y, FIELD_WIDTH, FIELD_HEIGHT, FIELD_ANGLE };
    double GetField(Field field) const;
    // A typed value moves, scales or turns the frame and its stroke. The values typed one after another
    // are one undo step, kept by KeepFields (Enter, a drag, a nudge, another stroke) or given back by
    // GiveBackFields (Esc); false when unbound, during a drag, or for a size the frame cannot take.
    // Every change of the stroke (a press, a nudge, a flip, a typed value) is refused on a hidden or
    // locked layer, and the status line says why.
    bool SetField(Field field, double value);
    bool HasTypedStep() const { return mTyping; }
    bool KeepFields();
    bool GiveBackFields();
    // The cursor id of the handle under the pointer (3 for none).
    int GetCursorShape();

    void Paint(QPainter* painter);

    BoxFrameState GetFrameState() const;
    void SetFrameState(const BoxFrameState& frame);
    const BoundingBoxEditor& GetFrame() const { return mFrame; }
    // The stroke as the frame holds it.
    const EditorPath& GetStrokeCopy() const { return mCopy; }

signals:
    void Changed();

private:
    // The bound stroke's layer is shown and not locked; otherwise the refusal is told.
    bool LayerOpen() const;
    void Point(QPointF view, bool held);
    void SendStroke();
    // Hands the finished step to the undo history, after the stroke it ends with.
    void RecordPending();
    // Takes up a frame an undo or redo restored, with the stroke the layer now holds.
    void OnFrameRestored(int layerId, int stroke, const BoxFrameState& frame);

    // The strings side's object into the stroke copy.
    void TakeStrings();

    Painter* mpPainter;
    Viewport* mpViewport;
    Side mSide;
    std::shared_ptr<PendingStrokes> mpSent;
    Mouse mMouse;
    EditorPath mCopy;
    EditorPathBoxObject mObject{&mCopy};
    StringVec mStrings;
    BoundingBoxEditor mFrame;
    int mLayerId = -1;
    int mStroke = -1;
    bool mDragging = false;
    // Typed values are on the stroke since mTypedFrom was taken; mPending holds their step.
    bool mTyping = false;
    EditorPath mTypedFrom;
    BoxFrameState mTypedFrame;
    std::unique_ptr<ActionManipulateBoundingBox> mPending;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
