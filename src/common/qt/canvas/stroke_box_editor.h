#pragma once

#include "actions/action_manipulate_bounding_box.h"
#include "input/mouse.h"
#include "painter/vector/editor_path.h"
#include "painter/vector/editor_path_box_object.h"
#include "qt/overlays/bounding_box_editor.h"

#include <QObject>
#include <QPointF>

#include <memory>

class Painter;
class QPainter;
class Viewport;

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

    StrokeBoxEditor(Painter* painter, Viewport* viewport, Side side = PATH, QObject* parent = nullptr);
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
    Mouse mMouse;
    EditorPath mCopy;
    EditorPathBoxObject mObject{&mCopy};
    StringVec mStrings;
    BoundingBoxEditor mFrame;
    int mLayerId = -1;
    int mStroke = -1;
    bool mDragging = false;
    std::unique_ptr<ActionManipulateBoundingBox> mPending;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
