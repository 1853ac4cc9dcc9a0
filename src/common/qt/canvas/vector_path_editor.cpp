#include "qt/canvas/vector_path_editor.h"

#include "actions/action_path_points.h"
#include "actions/actions.h"
#include "core/parameter.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/widgets/cursors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QPen path_editor_pen(int r, int g, int b, int a, int width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPen pen(QColor(r, g, b, a));
    pen.setWidth(width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    return pen;
}

// A path as the editor draws its curves and strings: a thin opaque line, then a wider faint halo over it.
void draw_path_with_halo(QPainter* painter, const QPainterPath& path, int r, int g, int b)
{
    painter->setPen(path_editor_pen(r, g, b, 255, 1, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(path);
    painter->setPen(path_editor_pen(r, g, b, 85, 2, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(path);
}

// The markers of the control points: a filled square for a node, a hollow one for a plain point; red
// while a click removes them.
QPixmap path_editor_marker(bool snap, bool remove)
{
    const int s = VectorPathEditor::kMarkerSize;
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor edge = remove ? QColor(150, 0, 0) : QColor(40, 40, 40);
    const QColor fill = remove ? QColor(235, 60, 60) : (snap ? QColor(200, 200, 0) : QColor(255, 255, 255));
    p.setPen(edge);
    p.setBrush(fill);
    if (snap)
        p.drawRect(0, 0, s - 1, s - 1);
    else
        p.drawRect(2, 2, s - 5, s - 5);
    return pixmap;
}

bool path_editor_interior(const EditorPath& stroke, int index)
{
    return index > 0 && index < stroke.GetPointCount() - 1;
}

// The nearest of the eligible items to at, strictly within r (squared float distances, the lower index on
// a tie); -1 for none.
template <typename Item, typename Eligible>
int path_editor_nearest(Coord2d<float> at, float r, const std::vector<Item>& items, Eligible eligible)
{
    float best = std::numeric_limits<float>::max();
    int result = -1;
    for (int i = 0; i < int(items.size()); ++i) {
        const float dx = at.x - items[std::size_t(i)].x, dy = at.y - items[std::size_t(i)].y;
        const float d = dx * dx + dy * dy;
        if (d < best && eligible(items[std::size_t(i)])) {
            best = d;
            result = i;
        }
    }
    return best < r * r ? result : -1;
}

} // namespace

VectorPathEditor::VectorPathEditor(Painter* painter, std::function<AffineTransformMapper()> canvasToView,
                                   QObject* parent)
    : QObject(parent), mpPainter(painter),
      mCanvasToView(std::move(canvasToView)), mMarkers{path_editor_marker(true, false),
                                                       path_editor_marker(false, false),
                                                       path_editor_marker(true, true),
                                                       path_editor_marker(false, true)},
      mpSent(std::make_shared<PendingStrokes>())
{
}

VectorPathEditor::~VectorPathEditor()
{
    mAlive.reset();
}

void VectorPathEditor::Attach()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return;
    const std::weak_ptr<int> alive = mAlive;
    layers->AddCurrentLayerChangedCallback(
        thread(),
        [this, alive, layers](int id) {
            if (alive.expired())
                return;
            SetLayerId(dynamic_cast<LayerEditable*>(layers->GetLayerById(id)) ? id : -1);
        },
        true);
    // Values typed for a frame before its layer was hidden or locked are kept as their own step: the
    // stroke shows them already, and from then on nothing changes it.
    layers->AddCurrentLayerParameterChangedCallback(
        thread(),
        [this, alive](int, Parameter* parameter) {
            if (alive.expired() || !parameter ||
                (parameter->GetId() != LayerParameterIds::LOCKED &&
                 parameter->GetId() != LayerParameterIds::VISIBLE))
                return;
            if (!IsLayerOpen())
                KeepTypedValues();
        },
        false);
    if (Actions* actions = mpPainter->GetActions()) {
        const auto follow = [this, alive]() {
            if (!alive.expired())
                FollowHistory();
        };
        actions->AddUndoCallback(thread(), follow);
        actions->AddRedoCallback(thread(), follow);
    }
}

void VectorPathEditor::FollowHistory()
{
    for (StrokeBoxEditor* frame : {mpFrame.get(), mpStringsFrame.get()})
        if (frame && frame->IsDragging())
            return;
    BindFrame();
    emit Changed();
}

void VectorPathEditor::SetLayerId(int id)
{
    if (id == mLayerId)
        return;
    EndGroupEdit();
    mLayerId = id;
    mDragIndex = -1;
    mDragStroke = -1;
    mHoverIndex = -1;
    mOverlayHidden = false;
    BindFrame();
    emit Changed();
}

void VectorPathEditor::TakeTransformTool(int mode)
{
    const int before = mMode.load();
    // The tool itself frames the stroke, unless a frame it opened (Layer > Path Editor's) is up already.
    const bool own = mode != TRANSFORM_STRINGS && mode != TRANSFORM;
    if (own)
        mode = before == TRANSFORM_STRINGS && mToolTookMode ? TRANSFORM_STRINGS : TRANSFORM;
    if (before == mode) {
        // Framed already (the tool is back from a hold key's lend, or the mode was chosen first): the
        // frame stays as the user left it, turned and sized, and so does the mode to give back.
        BindFrame();
        emit Changed();
        return;
    }
    // From one frame to the other the mode to give back stays the one before the first frame.
    const bool framed = before == TRANSFORM || before == TRANSFORM_STRINGS;
    const bool took = framed ? mToolTookMode : true;
    const int back = framed ? mModeBeforeTool : before;
    SetMode(mode);
    mToolTookMode = took;
    mModeBeforeTool = back;
}

void VectorPathEditor::LeaveTransformTool()
{
    KeepTypedValues();
    const bool took = mToolTookMode;
    mToolTookMode = false;
    // The brush draws and edits again as it did before the transform tool.
    const int mode = mMode.load();
    if (took && (mode == TRANSFORM || mode == TRANSFORM_STRINGS))
        SetMode(mModeBeforeTool);
}

void VectorPathEditor::SetMode(int mode)
{
    mToolTookMode = false;
    if (mode < IDLE || mode > TRANSFORM_STRINGS)
        mode = INITIAL;
    EndGroupEdit();
    mDragIndex = -1;
    mHoverIndex = -1;
    mOverlayHidden = false;
    mMode.store(mode);
    BindFrame();
    emit Changed();
}

void VectorPathEditor::BindFrame()
{
    LayerEditable* layer = Layer();
    const int mode = mMode.load();
    // A frame mode on a layer with strokes frames one: with none picked (a reopened artwork), the topmost,
    // which a new stroke would have left picked.
    if (layer && (mode == TRANSFORM || mode == TRANSFORM_STRINGS) && layer->GetSelectedStroke() < 0 &&
        layer->GetStrokeCount() > 0)
        layer->SetSelectedStroke(layer->GetStrokeCount() - 1);
    // One frame at a time: the other lets its stroke go.
    for (auto* frame : {&mpFrame, &mpStringsFrame}) {
        const bool wanted = layer && mode == (frame == &mpFrame ? TRANSFORM : TRANSFORM_STRINGS);
        if (!wanted) {
            if (*frame)
                (*frame)->Unbind();
            continue;
        }
        if (!*frame) {
            *frame = std::make_unique<StrokeBoxEditor>(
                mpPainter, mpPainter->GetViewport(),
                frame == &mpFrame ? StrokeBoxEditor::PATH : StrokeBoxEditor::STRINGS, mpSent);
            connect(frame->get(), &StrokeBoxEditor::Changed, this, &VectorPathEditor::Changed);
        }
        if (!(*frame)->IsDragging())
            (*frame)->Bind(mLayerId, layer->GetSelectedStroke());
    }
}

StrokeBoxEditor* VectorPathEditor::ModeFrame() const
{
    const int mode = mMode.load();
    return mode == TRANSFORM ? mpFrame.get() : mode == TRANSFORM_STRINGS ? mpStringsFrame.get() : nullptr;
}

bool VectorPathEditor::NudgeKey(int key, Qt::KeyboardModifiers modifiers)
{
    if ((mMode.load() != TRANSFORM && mMode.load() != TRANSFORM_STRINGS) || !Layer())
        return false;
    const float step = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) ? 10.0f : 1.0f;
    float dx = 0.0f, dy = 0.0f;
    switch (key) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    default:
        return false;
    }
    BindFrame();
    StrokeBoxEditor* frame = ModeFrame();
    return frame && frame->Nudge(dx, dy);
}

StrokeBoxEditor* VectorPathEditor::GetModeFrame() const
{
    StrokeBoxEditor* frame = Layer() ? ModeFrame() : nullptr;
    return frame && frame->IsBound() ? frame : nullptr;
}

bool VectorPathEditor::TypedValuesKey(int key)
{
    StrokeBoxEditor* frame = GetModeFrame();
    if (!frame || !frame->HasTypedStep())
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return frame->KeepFields();
    if (key == Qt::Key_Escape)
        return frame->GiveBackFields();
    return false;
}

bool VectorPathEditor::KeepTypedValues()
{
    bool kept = false;
    for (StrokeBoxEditor* frame : {mpFrame.get(), mpStringsFrame.get()})
        if (frame && frame->KeepFields())
            kept = true;
    return kept;
}

bool VectorPathEditor::HasTypedValues() const
{
    for (const StrokeBoxEditor* frame : {mpFrame.get(), mpStringsFrame.get()})
        if (frame && frame->HasTypedStep())
            return true;
    return false;
}

int VectorPathEditor::EffectiveMode(Qt::KeyboardModifiers modifiers) const
{
    const int mode = mMode.load();
    return (mode == EDIT || mode == SOFT_EDIT) && (modifiers & Qt::ControlModifier) ? ADD_REMOVE : mode;
}

bool VectorPathEditor::IsLayerOpen() const
{
    LayerEditable* layer = Layer();
    return layer && layer->IsVisible() && !layer->IsLocked();
}

bool VectorPathEditor::HasStrokes() const
{
    LayerEditable* layer = Layer();
    return layer && layer->GetStrokeCount() > 0;
}

LayerEditable* VectorPathEditor::Layer() const
{
    LayerManager* layers = mpPainter && mLayerId >= 0 ? mpPainter->GetLayerManager() : nullptr;
    return layers ? dynamic_cast<LayerEditable*>(layers->GetLayerById(mLayerId)) : nullptr;
}

bool VectorPathEditor::SelectedStroke(EditorPath* out, int* index) const
{
    LayerEditable* layer = Layer();
    if (!layer)
        return false;
    const int selected = layer->GetSelectedStroke();
    if (index)
        *index = selected;
    return selected >= 0 && mpSent->GetStroke(mpPainter, mLayerId, selected, out);
}

QPointF VectorPathEditor::ToView(float x, float y) const
{
    double vx = x, vy = y;
    if (mCanvasToView)
        mCanvasToView().forward.Map(x, y, &vx, &vy);
    return QPointF(vx, vy);
}

Coord2d<float> VectorPathEditor::ToCanvas(QPointF view) const
{
    double x = view.x(), y = view.y();
    if (mCanvasToView)
        mCanvasToView().inverse.Map(view.x(), view.y(), &x, &y);
    return Coord2d<float>(float(x), float(y));
}

float VectorPathEditor::ViewScale() const
{
    const double s = mCanvasToView ? mCanvasToView().scale_x : 1.0;
    return s > 0.0 && std::isfinite(s) ? float(s) : 1.0f;
}

// ---- hit tests ---------------------------------------------------------------------------------------

int VectorPathEditor::FindNearestControlPoint(QPointF view, int radius, bool snapOnly,
                                              const std::vector<PathPoint>& points) const
{
    return path_editor_nearest(ToCanvas(view), float(radius) / ViewScale(), points,
                               [snapOnly](const PathPoint& p) { return !snapOnly || p.isSnap; });
}

int VectorPathEditor::FindNearestCurveSample(QPointF view, int radius,
                                             const std::vector<Coord2d<float>>& samples) const
{
    return path_editor_nearest(ToCanvas(view), float(radius) / ViewScale(), samples,
                               [](const Coord2d<float>&) { return true; });
}

int VectorPathEditor::FindCurveSampleUnder(QPointF view, const std::vector<Coord2d<float>>& samples) const
{
    const int s = FindNearestCurveSample(view, kInsertRadius, samples);
    if (s <= 0 || s + 1 >= int(samples.size()))
        return -1;
    const QPointF a = ToView(samples[s - 1].x, samples[s - 1].y);
    const QPointF b = ToView(samples[s + 1].x, samples[s + 1].y);
    auto length = [](QPointF v) { return float(std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y())); };
    // On the curve when the detour through the pointer is below half a pixel.
    return length(view - a) + length(view - b) - length(b - a) < 0.4f ? s : -1;
}

int VectorPathEditor::GetCursorShape(QPointF view, Qt::KeyboardModifiers modifiers)
{
    const int mode = EffectiveMode(modifiers);
    if (mode < EDIT || !Layer())
        return -1;
    if (mode == TRANSFORM || mode == TRANSFORM_STRINGS) {
        StrokeBoxEditor* box = ModeFrame();
        const int frame = box && box->IsBound() ? box->GetCursorShape() : CursorId::BASIC;
        if (frame != CursorId::BASIC)
            return frame;
        return mode == TRANSFORM ? CursorId::BASIC_TRANS_CURVE : CursorId::BASIC_TRANS_STRING;
    }
    EditorPath stroke;
    const bool picked = SelectedStroke(&stroke);
    if (mode == ADD_REMOVE) {
        if (!picked)
            return CursorId::BASIC_ADD_REMOVE;
        if (FindNearestControlPoint(view, kPointRadius, false, stroke.GetPoints()) >= 0)
            return CursorId::BASIC_MINUS;
        return FindCurveSampleUnder(view, stroke.GetCurve()) >= 0 ? CursorId::BASIC_PLUS
                                                                  : CursorId::BASIC_ADD_REMOVE;
    }
    if (!IsDragging())
        mHoverIndex = picked ? FindNearestControlPoint(view, kPointRadius, false, stroke.GetPoints()) : -1;
    if (mHoverIndex >= 0 && mHoverIndex < stroke.GetPointCount())
        return stroke.GetPoints()[std::size_t(mHoverIndex)].isSnap ? CursorId::BASIC_EDIT2
                                                                   : CursorId::BASIC_EDIT1;
    return mode == EDIT ? CursorId::BASIC_EDIT : CursorId::BASIC_EDIT_SOFT;
}

// ---- presses -----------------------------------------------------------------------------------------

bool VectorPathEditor::MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF view)
{
    LayerEditable* layer = Layer();
    if (!layer || button != Qt::LeftButton || IsDragging())
        return false;
    mPointer = view;
    mPressView = view;
    mPressMode = EffectiveMode(modifiers);
    if (mPressMode < EDIT)
        return PressDrawing(modifiers, view);
    // Nothing left to edit (the last stroke undone or cleared): the brush draws again.
    if (layer->GetStrokeCount() == 0) {
        SetMode(IDLE);
        return false;
    }
    // Ctrl held on a running grab: the grab ends before the points are added or removed.
    EndGroupEdit();
    mPressed = true;
    const bool wasHidden = mOverlayHidden;
    if (mPressMode == TRANSFORM || mPressMode == TRANSFORM_STRINGS) {
        // The frame's own drag; elsewhere a press picks another stroke and frames it.
        BindFrame();
        StrokeBoxEditor* frame = ModeFrame();
        if (frame && frame->MousePress(view)) {
            emit Changed();
            return true;
        }
        PressElsewhere(view);
        BindFrame();
    } else if (mPressMode == EDIT)
        PressEdit(view);
    else if (mPressMode == SOFT_EDIT)
        PressSoftEdit(view);
    else
        PressAddRemove(view);
    // A press on empty canvas hides the picked stroke's outline, the next press shows it again.
    if (wasHidden)
        mOverlayHidden = false;
    emit Changed();
    return true;
}

bool VectorPathEditor::PressDrawing(Qt::KeyboardModifiers modifiers, QPointF view)
{
    LayerEditable* layer = Layer();
    const Coord2d<float> at = ToCanvas(view);
    if (modifiers & Qt::ControlModifier) {
        // Ctrl+click picks the stroke under the pointer (or none).
        mDrawingPick = layer->FindStrokeAt(at.x, at.y, kNodeRadius / ViewScale());
        mDrawingPickLayer = mLayerId;
        mDrawingPickCount = layer->GetStrokeCount();
        layer->SetSelectedStroke(mDrawingPick);
        emit Changed();
        return true;
    }
    EditorPath stroke;
    int selected = -1;
    if (!SelectedStroke(&stroke, &selected))
        return false;
    // A node of a stroke picked with Ctrl+click is dragged; anywhere else the brush draws. The stroke just
    // drawn is picked too, but a line is often begun where the last one ended: that press paints.
    if (selected != mDrawingPick || mLayerId != mDrawingPickLayer ||
        layer->GetStrokeCount() != mDrawingPickCount)
        return false;
    const int node = FindNearestControlPoint(view, int(kNodeRadius), true, stroke.GetPoints());
    if (node < 0)
        return false;
    mPressed = true;
    StartPointDrag(stroke, selected, node, view);
    return true;
}

void VectorPathEditor::PressEdit(QPointF view)
{
    EditorPath stroke;
    int selected = -1;
    if (!PressedStroke(view, &stroke, &selected))
        return;
    const int point = FindNearestControlPoint(view, kPointRadius, false, stroke.GetPoints());
    mHoverIndex = point;
    if (point < 0) {
        PressBeside(view, stroke);
        return;
    }
    StartPointDrag(stroke, selected, point, view);
}

void VectorPathEditor::StartPointDrag(const EditorPath& stroke, int selected, int point, QPointF view)
{
    mDragStroke = selected;
    mDragIndex = point;
    // A plain point turns into a node when it starts moving; the ends never change kind.
    mSnapTaken = stroke.GetPoints()[std::size_t(point)].isSnap || !path_editor_interior(stroke, point);
    mDragStart = mDragNow = mBeforeDrag = stroke;
    mDragOrigin = ToCanvas(view);
    // The falloff reaches to the nodes around the point as they are now.
    mDragStart.ComputeFalloff(point, mFalloff, ViewScale());
}

bool VectorPathEditor::PressedStroke(QPointF view, EditorPath* stroke, int* selected)
{
    if (SelectedStroke(stroke, selected))
        return true;
    PressElsewhere(view);
    return false;
}

void VectorPathEditor::PressBeside(QPointF view, const EditorPath& stroke)
{
    // On the picked stroke's curve but on no point: nothing happens.
    if (FindNearestCurveSample(view, kCurveRadius, stroke.GetCurve()) < 0)
        PressElsewhere(view);
}

void VectorPathEditor::PressSoftEdit(QPointF view)
{
    EditorPath stroke;
    int selected = -1;
    if (!PressedStroke(view, &stroke, &selected))
        return;
    const Coord2d<float> at = ToCanvas(view);
    mHoverIndex = FindNearestControlPoint(view, kPointRadius, false, stroke.GetPoints());
    std::vector<int> near;
    EditorPath::FindPointsInRadius(float(kGrabRadius) / ViewScale(), at.x, at.y, false, stroke.GetPoints(),
                                   near);
    if (near.empty()) {
        PressBeside(view, stroke);
        return;
    }
    mBeforeDrag = stroke;
    // For the drag the grabbed points are nodes, so each one's falloff ends at its grabbed neighbours:
    // they move together, and the plain points beyond bend up to the next nodes.
    for (int i : near) {
        mSavedSnaps.push_back(stroke.GetPoints()[std::size_t(i)].isSnap);
        stroke.SetPointSnap(i, true);
    }
    mGrabbed = near;
    mDragStroke = selected;
    mDragStart = mDragNow = stroke;
    mDragOrigin = at;
    mGroupFalloffs.clear();
    for (int i : mGrabbed) {
        mGroupFalloffs.emplace_back();
        mDragStart.ComputeFalloff(i, mGroupFalloffs.back(), ViewScale());
    }
}

void VectorPathEditor::PressAddRemove(QPointF view)
{
    EditorPath stroke;
    int selected = -1;
    if (!PressedStroke(view, &stroke, &selected))
        return;
    const int n = stroke.GetPointCount();
    mHoverIndex = FindNearestControlPoint(view, kPointRadius, false, stroke.GetPoints());
    const int id = mLayerId;
    if (mHoverIndex >= 0) {
        // A stroke keeps two points at least.
        if (n <= 2)
            return;
        const int index = mHoverIndex;
        const PathPoint removed = stroke.GetPoints()[std::size_t(index)];
        stroke.RemovePoint(index);
        PostEdit(selected, stroke, "VectorPathEditor::RemovePoint",
                 [id, selected, index, removed](LayerManager* layers) {
                     return new ActionRemovePoint(id, selected, layers, removed, index);
                 });
        return;
    }
    const int s = FindCurveSampleUnder(view, stroke.GetCurve());
    if (s < 0) {
        PressBeside(view, stroke);
        return;
    }
    // Ten curve samples a segment: the point goes just after the segment that holds sample s.
    const int index = std::max(1, std::min(n - 1, s / 10 + 1));
    const Coord2d<float> at = ToCanvas(view);
    PathPoint point;
    point.x = at.x;
    point.y = at.y;
    // The pressure between the two points it comes between.
    point.pressure = 0.5f * (stroke.GetPoints()[std::size_t(index - 1)].pressure +
                             stroke.GetPoints()[std::size_t(index)].pressure);
    point.isSnap = true;
    point.mouseButton = 1;
    point.type = 1;
    stroke.InsertPoint(index, point);
    mHoverIndex = index;
    PostEdit(selected, stroke, "VectorPathEditor::AddPoint",
             [id, selected, index, point](LayerManager* layers) {
                 return new ActionAddPoint(id, selected, layers, point, index);
             });
}

void VectorPathEditor::PressElsewhere(QPointF view)
{
    LayerEditable* layer = Layer();
    const Coord2d<float> at = ToCanvas(view);
    const int selected = layer->GetSelectedStroke();
    const int other = layer->FindStrokeAt(at.x, at.y, float(kCurveRadius) / ViewScale());
    if (other >= 0 && other != selected) {
        layer->SetSelectedStroke(other);
        mHoverIndex = -1;
        return;
    }
    if (other < 0 && !mOverlayHidden)
        mOverlayHidden = true;
}

// ---- drags -------------------------------------------------------------------------------------------

bool VectorPathEditor::MouseMove(QPointF view)
{
    mPointer = view;
    if (StrokeBoxEditor* frame = ModeFrame())
        if (frame->IsBound())
            return frame->MouseMove(view);
    if (!mPressed) {
        // The grab circle follows the pointer.
        if (mMode.load() == SOFT_EDIT && Layer())
            emit Changed();
        return false;
    }
    if (view != mPressView)
        DragTo(view);
    return true;
}

void VectorPathEditor::DragTo(QPointF view)
{
    if (mDragStroke < 0 || (mDragIndex < 0 && mGrabbed.empty()))
        return;
    if (mDragIndex >= 0 && !mSnapTaken) {
        // Recorded on its own, before the move.
        mSnapTaken = true;
        mDragStart.SetPointSnap(mDragIndex, true);
        PostSnapToggle(mDragIndex);
    }
    const Coord2d<float> at = ToCanvas(view);
    const float dx = at.x - mDragOrigin.x, dy = at.y - mDragOrigin.y;
    mDragNow = mDragStart;
    if (mDragIndex >= 0) {
        mDragNow.MoveWithFalloff(mFalloff, dx, dy, mDragIndex);
    } else {
        for (std::size_t k = 0; k < mGrabbed.size() && k < mGroupFalloffs.size(); ++k)
            mDragNow.MoveWithFalloff(mGroupFalloffs[k], dx, dy, mGrabbed[k]);
    }
    // The strings start where the stroke does: they follow its first point.
    if (mDragNow.HasStrings() && mDragNow.GetPointCount() > 0) {
        const PathPoint &from = mDragStart.GetPoints().front(), &to = mDragNow.GetPoints().front();
        if (from.x != to.x || from.y != to.y) {
            StringVec strings = mDragStart.GetStrings();
            strings.Translate(to.x - from.x, to.y - from.y);
            mDragNow.SetStrings(strings);
            mDragNow.TranslateMouse(to.x - from.x, to.y - from.y);
        }
    }
    PostStroke(mDragNow, "VectorPathEditor::MouseMove");
    emit Changed();
}

bool VectorPathEditor::MouseRelease(QPointF view)
{
    for (StrokeBoxEditor* frame : {mpFrame.get(), mpStringsFrame.get()})
        if (frame && frame->IsDragging()) {
            mPressed = false;
            return frame->MouseRelease(view);
        }
    if (!mPressed)
        return false;
    mPressed = false;
    mPointer = view;
    const bool moved = view != mPressView;
    if (moved)
        DragTo(view);
    const int mode = mPressMode;
    if (mDragIndex >= 0) {
        if (moved)
            PostMoveRecord(mBeforeDrag, mDragNow);
        else if (mode == EDIT && path_editor_interior(mDragStart, mDragIndex))
            // A click switches the point between node and plain point.
            PostSnapToggle(mDragIndex);
    } else if (!mGrabbed.empty()) {
        const int hover = mHoverIndex;
        const bool onGrabbed = std::find(mGrabbed.begin(), mGrabbed.end(), hover) != mGrabbed.end();
        EditorPath after = mDragNow;
        for (std::size_t k = 0; k < mGrabbed.size(); ++k)
            after.SetPointSnap(mGrabbed[k], mSavedSnaps[k]);
        mGrabbed.clear();
        mSavedSnaps.clear();
        mGroupFalloffs.clear();
        if (moved) {
            PostStroke(after, "VectorPathEditor::EndGroupEdit");
            PostMoveRecord(mBeforeDrag, after);
        } else if (onGrabbed && path_editor_interior(after, hover)) {
            PostSnapToggle(hover);
        }
    }
    mDragIndex = -1;
    mDragStroke = -1;
    emit Changed();
    return true;
}

void VectorPathEditor::EndGroupEdit()
{
    if (mGrabbed.empty())
        return;
    // Nothing of the grab reached the layer but the moves, which carry the temporary node flags.
    EditorPath after = mDragNow;
    for (std::size_t k = 0; k < mGrabbed.size() && k < mSavedSnaps.size(); ++k)
        after.SetPointSnap(mGrabbed[k], mSavedSnaps[k]);
    const bool moved = mPressed && mPointer != mPressView;
    const int stroke = mDragStroke;
    mGrabbed.clear();
    mSavedSnaps.clear();
    mGroupFalloffs.clear();
    if (stroke >= 0 && moved) {
        PostStroke(after, "VectorPathEditor::EndGroupEdit");
        PostMoveRecord(mBeforeDrag, after);
    }
    mPressed = false;
    mDragStroke = -1;
}

// ---- painter-thread steps ----------------------------------------------------------------------------

void VectorPathEditor::PostStroke(const EditorPath& stroke, const char* name)
{
    PostEdit(mDragStroke, stroke, name, nullptr);
}

void VectorPathEditor::PostEdit(int index, const EditorPath& stroke, const char* name,
                                std::function<Action*(LayerManager*)> record)
{
    Painter* painter = mpPainter;
    std::function<void(LayerEditable*)> after;
    if (record)
        after = [painter, record](LayerEditable*) {
            if (painter->GetActions())
                painter->GetActions()->Add(record(painter->GetLayerManager()));
        };
    mpSent->Replace(painter, mLayerId, index, stroke, name, after);
}

void VectorPathEditor::PostSnapToggle(int point)
{
    const int id = mLayerId,
              index = mDragStroke >= 0 ? mDragStroke : (Layer() ? Layer()->GetSelectedStroke() : -1);
    EditorPath stroke;
    // From the stroke as the steps already sent leave it, so that a quick click after a drag keeps the drag.
    if (index < 0 || !mpSent->GetStroke(mpPainter, id, index, &stroke) || point < 0 ||
        point >= stroke.GetPointCount())
        return;
    stroke.SetPointSnap(point, !stroke.GetPoints()[std::size_t(point)].isSnap);
    // Changed first, then recorded: the record's redo would make the change again.
    PostEdit(index, stroke, "VectorPathEditor::ToggleSnap", [id, index, point](LayerManager* layers) {
        return new ActionChangePointType(id, index, layers, point);
    });
}

void VectorPathEditor::PostMoveRecord(const EditorPath& before, const EditorPath& after)
{
    const int id = mLayerId, index = mDragStroke;
    auto* action = new ActionMovePoints(id, index, mpPainter->GetLayerManager());
    action->StoreBefore(before);
    action->StoreAfter(after);
    // Deleted with the job when the job never runs; the history owns it once added.
    auto pending = std::make_shared<std::unique_ptr<ActionMovePoints>>(action);
    // After the last move (the jobs run in order): one undo step for the whole drag.
    mpPainter->ExecuteInPainterThread(
        [painter = mpPainter, pending] {
            if (painter->GetActions() && (*pending)->HasChanges())
                painter->GetActions()->Add(pending->release());
        },
        "VectorPathEditor::MouseRelease");
}

// ---- drawing -----------------------------------------------------------------------------------------

void VectorPathEditor::AddCurve(QPainterPath* out, const std::vector<Coord2d<float>>& points) const
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p = ToView(points[i].x, points[i].y);
        if (i == 0)
            out->moveTo(p);
        else
            out->lineTo(p);
    }
}

void VectorPathEditor::AddStrings(QPainterPath* out, const StringVec& strings) const
{
    const int n = std::max(0, std::min(strings.mCount, StringVec::kCapacity));
    for (int i = 0; i < n; ++i) {
        const QPointF p = ToView(strings.mX[i], strings.mY[i]);
        if (i == 0)
            out->moveTo(p);
        else
            out->lineTo(p);
    }
}

void VectorPathEditor::DrawControlPoints(QPainter* painter, const std::vector<PathPoint>& points,
                                         bool removeMode) const
{
    const int size = kMarkerSize;
    for (const PathPoint& p : points) {
        const QPixmap& pixmap = mMarkers[std::size_t((p.isSnap ? 0 : 1) + (removeMode ? 2 : 0))];
        const QPointF v = ToView(p.x, p.y);
        const int left = int(v.x() - size / 2.0) + 1;
        const int top = int(v.y() - size / 2.0) + 1;
        painter->drawPixmap(QRect(left, top, size, size), pixmap);
    }
}

void VectorPathEditor::Paint(QPainter* painter) const
{
    // A hidden layer shows nothing of its strokes, their paths neither.
    const LayerEditable* layer = Layer();
    if (!layer || !layer->IsVisible())
        return;
    const int mode = mMode.load();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    if (mode == SOFT_EDIT) {
        // The 25-pixel reach of a press.
        QPainterPath circle;
        const int d = 2 * kGrabRadius;
        circle.addEllipse(
            QRectF(std::round(mPointer.x() - d / 2.0), std::round(mPointer.y() - d / 2.0), d, d));
        draw_path_with_halo(painter, circle, 128, 128, 128);
    }
    EditorPath stroke;
    const bool dragging = mDragStroke >= 0;
    if (dragging)
        stroke = mDragNow;
    else if (ModeFrame() && ModeFrame()->IsBound())
        stroke = ModeFrame()->GetStrokeCopy();
    if ((!dragging && stroke.GetPointCount() == 0 && !SelectedStroke(&stroke)) ||
        stroke.GetPointCount() < 2 || mOverlayHidden) {
        painter->restore();
        return;
    }
    if (mode == TRANSFORM_STRINGS) {
        // The strings and their frame only: the curve would hide where the bundle starts.
        if (stroke.HasStrings()) {
            QPainterPath strings;
            AddStrings(&strings, stroke.GetStrings());
            draw_path_with_halo(painter, strings, 200, 0, 0);
        }
        if (mpStringsFrame)
            mpStringsFrame->Paint(painter);
        painter->restore();
        return;
    }
    QPainterPath curve;
    AddCurve(&curve, stroke.GetCurve());
    draw_path_with_halo(painter, curve, 128, 128, 128);
    if (mode == TRANSFORM) {
        if (mpFrame)
            mpFrame->Paint(painter);
        painter->restore();
        return;
    }
    DrawControlPoints(painter, stroke.GetPoints(),
                      EffectiveMode(QGuiApplication::keyboardModifiers()) == ADD_REMOVE);
    painter->restore();
}
