#pragma once

#include "core/affine_transform_mapper.h"
#include "model/vector/editor_path.h"

#include <QObject>
#include <QPixmap>
#include <QPointF>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Action;
class LayerManager;
class Painter;
class LayerEditable;
class QPainter;
class QPainterPath;
class PendingStrokes;
class StrokeBoxEditor;

// The path editor of vector layers, on the canvas widget. It shows the selected stroke's curve and
// control points and edits them in the mode the user chose:
// - drawing (IDLE, INITIAL): the Vorle brush draws; Ctrl+click picks a stroke, and a node of the stroke
//   so picked can be dragged (the stroke just drawn is selected too, but a press on it paints);
// - EDIT: drag one point, its neighbours follow with a raised-cosine falloff up to the next nodes; a
//   click switches a point between node and plain point;
// - SOFT_EDIT: drag every point within 25 pixels together;
// - ADD_REMOVE (also EDIT or SOFT_EDIT with Ctrl held): a click on a point removes it, on the curve
//   inserts one;
// - TRANSFORM: the stroke's box frame moves, turns, mirrors and scales the whole stroke;
// - TRANSFORM_STRINGS: a box frame does the same to the particle strings the stroke starts from, and
//   the stroke is painted again from them.
// In the edit modes a press on another stroke picks it, and the brush never paints. Changes run in the
// painter thread and each is one undo step. The canvas widget binds the editor to the current layer
// through the layer manager's current-layer callback.
class VectorPathEditor : public QObject {
    Q_OBJECT

public:
    enum Mode {
        IDLE = 0,
        INITIAL = 1,
        EDIT = 2,
        SOFT_EDIT = 3,
        ADD_REMOVE = 4,
        TRANSFORM = 5,
        TRANSFORM_STRINGS = 6
    };

    // Radii in view pixels.
    static constexpr int kPointRadius = 12;
    static constexpr int kCurveRadius = 10;
    static constexpr int kGrabRadius = 25;
    static constexpr int kInsertRadius = 100;
    static constexpr int kMarkerSize = 8;
    // Node hit radius of the drawing modes.
    static constexpr float kNodeRadius = 8.0f;

    VectorPathEditor(Painter* painter, std::function<AffineTransformMapper()> canvasToView,
                     QObject* parent = nullptr);
    ~VectorPathEditor() override;

    // Follows the current layer from now on (the canvas widget calls it once the painter is up).
    void Attach();
    // The layer the editor works on: -1 when the current layer is no vector layer.
    int GetLayerId() const { return mLayerId; }
    void SetLayerId(int id);
    // The layer is shown and not locked: edits may change it.
    bool IsLayerOpen() const;
    // The layer holds a stroke to pick or edit.
    bool HasStrokes() const;

    int GetMode() const { return mMode.load(); }
    // Ends a running grab; values outside the modes are taken as INITIAL. The mode is the user's own
    // choice from then on: leaving the transform tool keeps it.
    void SetMode(int mode);
    // The transform tool chosen on a vector layer: the TRANSFORM mode (TRANSFORM_STRINGS when asked, or
    // when Layer > Path Editor opened it for the tool), and the mode in use before it is given back when
    // the tool is left (LeaveTransformTool), unless the user chose another mode meanwhile.
    void TakeTransformTool(int mode = INITIAL);
    // Keeps the values typed for a frame and gives back the mode the transform tool took over.
    void LeaveTransformTool();
    // The mode a press with these keys works in: Ctrl turns the point-dragging modes into ADD_REMOVE.
    int EffectiveMode(Qt::KeyboardModifiers modifiers) const;

    // Pointer input in view coordinates; true when the editor took the event (the painter must not).
    bool MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF view);
    // With no button held it only follows the pointer (hover, the cursor, the grab circle).
    bool MouseMove(QPointF view);
    bool MouseRelease(QPointF view);
    bool IsDragging() const { return mDragIndex >= 0 || !mGrabbed.empty(); }
    // In the transform modes the arrow keys move the picked stroke's frame (or its strings' frame) by a
    // canvas pixel, ten with Shift, Control or Alt; true when the key was taken.
    bool NudgeKey(int key, Qt::KeyboardModifiers modifiers);
    // The bound frame of the transform mode in use, whose values the tool options show; null otherwise.
    StrokeBoxEditor* GetModeFrame() const;
    // Return or Enter keeps the values typed into the tool options, Esc gives them back; true when the
    // key was taken.
    bool TypedValuesKey(int key);
    // Records the values typed for a frame as their own step; true when there were any (the step is then
    // on its way to the painter thread).
    bool KeepTypedValues();
    // Whether values typed for a frame wait to be kept or given back (the step Undo then takes).
    bool HasTypedValues() const;
    // Puts the grabbed points' node flags back and forgets the grab.
    void EndGroupEdit();

    // The cursor (a CursorId) for the pointer at view in an edit mode; -1 when the editor has no say
    // (a drawing mode, no stroke picked). Refreshes the hovered point.
    int GetCursorShape(QPointF view, Qt::KeyboardModifiers modifiers);

    void Paint(QPainter* painter) const;

    // Hit tests at a view position. The nearest control point within radius view pixels (snap points
    // only with snapOnly), the lower index on a tie; -1 for none.
    int FindNearestControlPoint(QPointF view, int radius, bool snapOnly,
                                const std::vector<PathPoint>& points) const;
    int FindNearestCurveSample(QPointF view, int radius, const std::vector<Coord2d<float>>& samples) const;
    // The curve sample s (within 100 pixels, not an end) whose neighbours the pointer lies between to
    // within a fraction of a pixel; -1 when the pointer is not on the curve.
    int FindCurveSampleUnder(QPointF view, const std::vector<Coord2d<float>>& samples) const;

    int GetHoverIndex() const { return mHoverIndex; }
    bool IsOverlayHidden() const { return mOverlayHidden; }
    const std::vector<int>& GetGrabbed() const { return mGrabbed; }
    // The frame of the TRANSFORM mode; null before that mode was first chosen.
    StrokeBoxEditor* GetFrame() const { return mpFrame.get(); }
    // The strings' frame of the TRANSFORM_STRINGS mode; null before that mode was first chosen.
    StrokeBoxEditor* GetStringsFrame() const { return mpStringsFrame.get(); }

signals:
    void Changed();

private:
    LayerEditable* Layer() const;
    bool SelectedStroke(EditorPath* out, int* index = nullptr) const;
    QPointF ToView(float x, float y) const;
    Coord2d<float> ToCanvas(QPointF view) const;
    float ViewScale() const;

    bool PressDrawing(Qt::KeyboardModifiers modifiers, QPointF view);
    void PressEdit(QPointF view);
    void PressSoftEdit(QPointF view);
    void PressAddRemove(QPointF view);
    // A press that found nothing of the picked stroke: picks the stroke under it, or hides or shows
    // the overlay.
    void PressElsewhere(QPointF view);
    // The picked stroke, or false after PressElsewhere.
    bool PressedStroke(QPointF view, EditorPath* stroke, int* selected);
    // A press near the picked stroke that hit nothing to edit.
    void PressBeside(QPointF view, const EditorPath& stroke);
    void StartPointDrag(const EditorPath& stroke, int selected, int point, QPointF view);
    // Frames the picked stroke (TRANSFORM) or its strings (TRANSFORM_STRINGS), or lets the frames go.
    void BindFrame();
    // After an undo or redo: the frame takes up its stroke as the step left it, or lets go of one that
    // is gone.
    void FollowHistory();
    // The frame of the current mode, bound or not; null in the other modes.
    StrokeBoxEditor* ModeFrame() const;
    void AddStrings(QPainterPath* out, const StringVec& strings) const;
    void DragTo(QPointF view);

    // Painter-thread steps: the stroke replaced, and optionally an undo step recorded after it.
    void PostStroke(const EditorPath& stroke, const char* name);
    void PostEdit(int index, const EditorPath& stroke, const char* name,
                  std::function<Action*(LayerManager*)> record);
    void PostSnapToggle(int index);
    void PostMoveRecord(const EditorPath& before, const EditorPath& after);

    void AddCurve(QPainterPath* out, const std::vector<Coord2d<float>>& points) const;
    void DrawControlPoints(QPainter* painter, const std::vector<PathPoint>& points, bool removeMode) const;

    Painter* mpPainter;
    std::function<AffineTransformMapper()> mCanvasToView;
    int mLayerId = -1;
    std::atomic<int> mMode{INITIAL};
    // The transform tool set the TRANSFORM mode over mModeBeforeTool.
    bool mToolTookMode = false;
    int mModeBeforeTool = INITIAL;
    // The stroke last picked with Ctrl+click in a drawing mode, its layer and how many strokes that layer
    // held: only that stroke's nodes are dragged there, while it is the one picked.
    int mDrawingPick = -1;
    int mDrawingPickLayer = -1;
    int mDrawingPickCount = -1;
    // The mode the current press works in (Ctrl may make it ADD_REMOVE).
    int mPressMode = INITIAL;
    int mHoverIndex = -1;
    bool mOverlayHidden = false;
    QPointF mPointer;
    QPointF mPressView;
    bool mPressed = false;
    // A drag of one point (mDragIndex) or of the grabbed points, on mDragStroke, from mDragStart.
    int mDragStroke = -1;
    int mDragIndex = -1;
    bool mSnapTaken = false;
    EditorPath mDragStart;
    EditorPath mDragNow;
    EditorPath mBeforeDrag;
    EditorPath::Falloff mFalloff;
    std::vector<int> mGrabbed;
    std::vector<bool> mSavedSnaps;
    std::vector<EditorPath::Falloff> mGroupFalloffs;
    Coord2d<float> mDragOrigin;
    // Snap, plain, and both marked for removal.
    std::array<QPixmap, 4> mMarkers;
    // What the editor and its frames sent that the layer does not hold yet: they read the strokes through it.
    std::shared_ptr<PendingStrokes> mpSent;
    std::unique_ptr<StrokeBoxEditor> mpFrame;
    std::unique_ptr<StrokeBoxEditor> mpStringsFrame;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
