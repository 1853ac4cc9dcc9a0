/*
 * Edits one stroke, or just its strings, through a box frame that works on a local copy. Pointer
 * input, nudges, flips and typed values change the frame and its object, then SendStroke queues
 * the copy for the painter thread through PendingStrokes. An ActionManipulateBoundingBox in
 * mPending holds the state before the change; RecordPending adds the state after it and queues it
 * behind the last stroke. Undo and redo come back through OnFrameRestored. The copy, the frame
 * state and mPending belong together, so typed values must be closed with KeepFields before
 * another gesture or binding replaces them.
 */
#include "qt/canvas/stroke_box_editor.h"

#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

void PendingStrokes::Replace(Painter* painter, int id, int index, const EditorPath& stroke, const char* name,
                             std::function<void(LayerEditable*)> after)
{
    // The job holds the state by its own shared pointer, so it can still count itself off after
    // this PendingStrokes is gone.
    const std::shared_ptr<State> state = mState;
    {
        QMutexLocker lock(&state->mutex.mutex);
        // Counted before the job is queued: a job that ran first would find no entry to count
        // down, and the entry made afterwards would stay and hide the layer's stroke from readers.
        Sent& sent = state->sent[{id, index}];
        ++sent.count;
        sent.last = stroke;
    }
    painter->ExecuteInPainterThread(
        [painter, state, id, index, stroke, after] {
            // Looked up by id only when the job runs, so a layer removed in the meantime gives
            // null and the step is dropped.
            auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetLayerById(id));
            const bool replaced = layer && layer->ReplaceStroke(index, stroke);
            {
                // The layer holds it now: readers go back to the layer once nothing else is on its way.
                QMutexLocker lock(&state->mutex.mutex);
                auto it = state->sent.find({id, index});
                // Counted down even when the replacement failed, or the entry would stay pending.
                // With three steps queued the count goes 3, 2, 1, 0, and readers get the third
                // stroke until the entry is erased.
                if (it != state->sent.end() && --it->second.count <= 0)
                    state->sent.erase(it);
            }
            // Runs after the lock is released, so the callback may itself ask for pending strokes.
            if (replaced && after)
                after(layer);
        },
        name);
}

bool PendingStrokes::GetStroke(Painter* painter, int id, int index, EditorPath* out) const
{
    {
        QMutexLocker lock(&mState->mutex.mutex);
        auto it = mState->sent.find({id, index});
        if (it != mState->sent.end()) {
            *out = it->second.last;
            return true;
        }
    }
    // Nothing is on its way, so the layer's own stroke is current. A null painter, an unknown id
    // or a layer that is not a LayerEditable gives false.
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    auto* layer = layers ? dynamic_cast<LayerEditable*>(layers->GetLayerById(id)) : nullptr;
    return layer && layer->GetStroke(index, out);
}

bool PendingStrokes::IsPending(int id, int index) const
{
    QMutexLocker lock(&mState->mutex.mutex);
    // Entries are erased when their count reaches zero, so being in the map is the same as being
    // pending.
    return mState->sent.count({id, index}) > 0;
}

StrokeBoxEditor::StrokeBoxEditor(Painter* painter, Viewport* viewport, Side side,
                                 std::shared_ptr<PendingStrokes> pending, QObject* parent)
    : QObject(parent), mpPainter(painter), mpViewport(viewport), mSide(side),
      mpSent(pending ? std::move(pending) : std::make_shared<PendingStrokes>()), mFrame(&mMouse, viewport)
{
    // On the path side the frame's object edits mCopy in place through its pointer. On the strings
    // side it edits mStrings, which has to be carried to and from mCopy by hand.
    if (mSide == STRINGS)
        mFrame.mObject = &mStrings;
    else
        mFrame.mObject = &mObject;
    // Moved, edge-dragged or given a new pivot, the frame meets the canvas edges and the safe-boundary
    // lines as every other frame on the canvas does.
    mFrame.SetSnapHandler(std::make_shared<BboxEditorSnapHandler>(viewport, &mFrame));
}

void StrokeBoxEditor::TakeStrings()
{
    if (mSide == STRINGS)
        mCopy.SetStrings(mStrings);
}

StrokeBoxEditor::~StrokeBoxEditor()
{
    // Undo steps may outlive the editor and still hold its restore callback. Their weak pointer
    // expires here, which stops them from calling into a deleted object.
    mAlive.reset();
}

bool StrokeBoxEditor::Bind(int layerId, int stroke)
{
    // Typed values are recorded first, while mCopy and the frame still describe the old stroke.
    KeepFields();
    EditorPath copy;
    if (!mpSent->GetStroke(mpPainter, layerId, stroke, &copy) || copy.GetPointCount() == 0 ||
        (mSide == STRINGS && !copy.HasStrings())) {
        Unbind();
        return false;
    }
    const bool same = layerId == mLayerId && stroke == mStroke;
    // The frame as the user sees it stays while its stroke is as it left it: a refit would move the
    // handles away from under the pointer.
    const bool unchanged = same && copy == mCopy && mFrame.mHandles.size() >= 5;
    mCopy = copy;
    // Only now, since the comparisons above need the previous ids and copy.
    mLayerId = layerId;
    mStroke = stroke;
    mDragging = false;
    mPending.reset();
    if (mSide == STRINGS) {
        mStrings = copy.GetStrings();
        // The frame's margin is in canvas units: the same room on the screen at any zoom.
        const float zoom = mpViewport ? mpViewport->GetScale() : 1.0f;
        // At a scale of 2 the margin is 8 canvas units, at 0.5 it is 32; a scale of zero or less
        // counts as 1.
        mFrame.mHandleMargin = kStringsMargin / (zoom > 0.0f ? zoom : 1.0f);
    }
    if (!same) {
        mFrame.mAngle = 0.0f;
        mFrame.mMirrorSign = 1;
        mFrame.mScaleX = mFrame.mScaleY = mFrame.mSurfaceScale = 1.0f;
    }
    // The same stroke changed from elsewhere is refitted here too, but with the turn and scales it
    // had.
    if (!unchanged)
        mFrame.Update();
    emit Changed();
    return true;
}

void StrokeBoxEditor::Unbind()
{
    // Must come before the copy and handles are cleared, because the typed step stores them as its
    // end state.
    KeepFields();
    const bool was = IsBound();
    mLayerId = mStroke = -1;
    mDragging = false;
    mPending.reset();
    mCopy = EditorPath();
    mFrame.mHandles.clear();
    mFrame.mHandleIndex = -1;
    if (was)
        emit Changed();
}

// Feeds one pointer position to the frame. Hover, press, drag and release all go through the same
// MousePress call; only the button state tells them apart.
void StrokeBoxEditor::Point(QPointF view, bool held)
{
    // The previous position has to be saved before the new one overwrites it.
    mMouse.pos_prev = mMouse.pos;
    mMouse.pos = Coord2d<float>(float(view.x()), float(view.y()));
    mMouse.button_pressed = held ? Mouse::BUTTON_LEFT : Mouse::BUTTON_NONE;
    mFrame.MousePress(kHandleSize);
}

BoxFrameState StrokeBoxEditor::GetFrameState() const
{
    BoxFrameState s;
    s.handles = mFrame.mHandles;
    s.angle = mFrame.mAngle;
    s.mirrorSign = mFrame.mMirrorSign;
    s.scaleX = mFrame.mScaleX;
    s.scaleY = mFrame.mScaleY;
    s.surfaceScale = mFrame.mSurfaceScale;
    return s;
}

// Sets the frame's fields only. The stroke is neither changed nor sent and Changed is not emitted,
// so the caller must bring mCopy to the matching stroke itself.
void StrokeBoxEditor::SetFrameState(const BoxFrameState& frame)
{
    mFrame.mHandles = frame.handles;
    mFrame.mAngle = frame.angle;
    mFrame.mMirrorSign = frame.mirrorSign;
    mFrame.mScaleX = frame.scaleX;
    mFrame.mScaleY = frame.scaleY;
    mFrame.mSurfaceScale = frame.surfaceScale;
}

// Has a side effect, the refusal message, so callers test it last: a call that would do nothing
// anyway shows no message. A missing layer is refused like a hidden or locked one.
bool StrokeBoxEditor::LayerOpen() const
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    Layer* layer = layers ? layers->GetLayerById(mLayerId) : nullptr;
    if (layer && layer->IsVisible() && !layer->IsLocked())
        return true;
    // The words the transform tool says on such a layer.
    if (mpPainter)
        emit mpPainter->PressRefused(refused_transform_text(layer));
    return false;
}

bool StrokeBoxEditor::MousePress(QPointF view)
{
    if (!IsBound() || mDragging)
        return false;
    // Closes a typed step before mPending is reused, which would otherwise throw that step away.
    KeepFields();
    // The handle under the pointer first, as a hover would find it.
    Point(view, false);
    if (mFrame.mHandleIndex < 0 || !LayerOpen())
        return false;
    mPending = std::make_unique<ActionManipulateBoundingBox>(mLayerId, mStroke, mpPainter->GetLayerManager());
    // Stored before the held press below reaches the frame, so the undo step starts from the
    // untouched state.
    mPending->StoreBefore(mCopy, GetFrameState());
    mDragging = true;
    Point(view, true);
    return true;
}

bool StrokeBoxEditor::MouseMove(QPointF view)
{
    if (!IsBound())
        return false;
    // Without a drag this only updates the hovered handle, and the event is left to the painter.
    Point(view, mDragging);
    if (!mDragging)
        return false;
    SendStroke();
    emit Changed();
    return true;
}

bool StrokeBoxEditor::MouseRelease(QPointF view)
{
    if (!mDragging)
        return false;
    // The release may be at a place no move reported, so it is applied as a last drag step before
    // the button goes up.
    Point(view, true);
    SendStroke();
    Point(view, false);
    mDragging = false;
    // After SendStroke, which on the strings side also brings mCopy up to date for the stored end
    // state.
    RecordPending();
    emit Changed();
    return true;
}

bool StrokeBoxEditor::Nudge(float dx, float dy)
{
    if (!IsBound() || mDragging || mFrame.mHandles.size() < 4 || !LayerOpen())
        return false;
    // Typed values become an undo step of their own, ahead of the nudge's.
    KeepFields();
    mPending = std::make_unique<ActionManipulateBoundingBox>(mLayerId, mStroke, mpPainter->GetLayerManager());
    mPending->StoreBefore(mCopy, GetFrameState());
    mFrame.Translate(dx, dy);
    SendStroke();
    RecordPending();
    emit Changed();
    return true;
}

bool StrokeBoxEditor::Flip(int axis)
{
    if (!IsBound() || mDragging || mFrame.mHandles.size() < 5 || (axis != 0 && axis != 1) ||
        !mFrame.mObject || !LayerOpen())
        return false;
    KeepFields();
    mPending = std::make_unique<ActionManipulateBoundingBox>(mLayerId, mStroke, mpPainter->GetLayerManager());
    mPending->StoreBefore(mCopy, GetFrameState());
    // The handles go to their mirror images across the frame's centre line, as an edge dragged across it
    // takes them; the frame keeps its place on the canvas.
    const Coord2d<float> c = mFrame.GetCenter();
    // Each handle's offset from the centre is turned into the frame's own axes, negated along one
    // of them and turned back. With centre (50, 50), axis 0 and no turn, (80, 60) goes to (20,
    // 60); with a quarter turn it goes to (80, 40).
    const double cs = std::cos(double(mFrame.mAngle)), sn = std::sin(double(mFrame.mAngle));
    for (Coord2d<float>& p : mFrame.mHandles) {
        const double dx = p.x - c.x, dy = p.y - c.y;
        double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
        if (axis == 0)
            u = -u;
        else
            v = -v;
        p = Coord2d<float>(float(c.x + u * cs - v * sn), float(c.y + u * sn + v * cs));
    }
    mFrame.mMirrorSign = -mFrame.mMirrorSign;
    // The loop moved only the handles; this mirrors the object about the same centre and angle, so
    // the two stay together.
    mFrame.mObject->ScaleAxis(-1.0f, axis, mFrame.mAngle, c.x, c.y);
    SendStroke();
    RecordPending();
    emit Changed();
    return true;
}

double StrokeBoxEditor::GetField(Field field) const
{
    const std::vector<Coord2d<float>>& h = mFrame.mHandles;
    if (!IsBound() || h.size() < 4)
        return 0.0;
    switch (field) {
    case FIELD_X:
        // The smallest of the four corners, so for a turned or mirrored frame this is the left
        // edge of its upright bounds and not one fixed corner.
        return double(std::min({h[0].x, h[1].x, h[2].x, h[3].x}));
    case FIELD_Y:
        return double(std::min({h[0].y, h[1].y, h[2].y, h[3].y}));
    case FIELD_WIDTH:
        return double(mFrame.GetFrameLength(0));
    case FIELD_HEIGHT:
        return double(mFrame.GetFrameLength(1));
    case FIELD_ANGLE:
        return double(mFrame.mAngle) * 180.0 / 3.14159265358979323846;
    }
    return 0.0;
}

bool StrokeBoxEditor::SetField(Field field, double value)
{
    if (!IsBound() || mDragging || mFrame.mHandles.size() < 4 || !std::isfinite(value))
        return false;
    const double now = GetField(field);
    // The field shows whole pixels: a value typed as it shows leaves the frame where it is.
    if (field != FIELD_ANGLE && std::lround(now) == std::lround(value))
        return false;
    if (field == FIELD_ANGLE && std::abs(now - value) < 1e-6)
        return false;
    if (!LayerOpen())
        return false;
    // Taken before the change, because only afterwards is it known whether the frame accepted the
    // value and an undo step is needed.
    const EditorPath before = mCopy;
    const BoxFrameState frameBefore = GetFrameState();
    bool changed = true;
    switch (field) {
    case FIELD_X:
        // The fields hold absolute values and the frame takes differences: from 30 to 50 it moves
        // by 20.
        mFrame.Translate(float(value - now), 0.0f);
        break;
    case FIELD_Y:
        mFrame.Translate(0.0f, float(value - now));
        break;
    case FIELD_WIDTH:
    case FIELD_HEIGHT:
        changed = mFrame.SetFrameLength(field == FIELD_WIDTH ? 0 : 1, float(value));
        break;
    case FIELD_ANGLE:
        mFrame.Turn(float((value - now) * 3.14159265358979323846 / 180.0));
        break;
    }
    if (!changed)
        return false;
    // Only the first value of a run opens the step. Typing X and then a width gives one step that
    // starts before X.
    if (!mTyping) {
        mTyping = true;
        mTypedFrom = before;
        mTypedFrame = frameBefore;
        mPending =
            std::make_unique<ActionManipulateBoundingBox>(mLayerId, mStroke, mpPainter->GetLayerManager());
        mPending->StoreBefore(before, frameBefore);
    }
    SendStroke();
    emit Changed();
    return true;
}

// Does nothing when no typed step is open, so it can be called ahead of any other change.
bool StrokeBoxEditor::KeepFields()
{
    if (!mTyping)
        return false;
    mTyping = false;
    RecordPending();
    return true;
}

bool StrokeBoxEditor::GiveBackFields()
{
    if (!mTyping)
        return false;
    mTyping = false;
    mPending.reset();
    mCopy = mTypedFrom;
    // Without this, TakeStrings in SendStroke would write the typed strings back into the restored
    // copy.
    if (mSide == STRINGS)
        mStrings = mCopy.GetStrings();
    SetFrameState(mTypedFrame);
    // The typed strokes were already sent to the layer, so the old one has to be sent after them.
    SendStroke();
    emit Changed();
    return true;
}

void StrokeBoxEditor::RecordPending()
{
    // Leaves mPending empty, ready for the next gesture.
    std::unique_ptr<ActionManipulateBoundingBox> action = std::move(mPending);
    if (!action)
        return;
    action->StoreAfter(mCopy, GetFrameState());
    QThread* gui = thread();
    // The callback hops to the editor's thread and checks this pointer there before using the
    // editor.
    const std::weak_ptr<int> alive = mAlive;
    action->SetFrameRestore([this, gui, alive](int layerId, int stroke, const BoxFrameState& frame) {
        exec_in_thread(
            gui,
            [this, alive, layerId, stroke, frame] {
                if (!alive.expired())
                    OnFrameRestored(layerId, stroke, frame);
            },
            false, "StrokeBoxEditor::OnFrameRestored");
    });
    Painter* painter = mpPainter;
    // From here the job owns the action: it goes to the undo history, or is deleted when there is
    // none.
    auto* raw = action.release();
    // After the drag's last stroke (the jobs run in order): one undo step for the whole drag.
    painter->ExecuteInPainterThread(
        [painter, raw] {
            if (painter->GetActions())
                painter->GetActions()->Add(raw);
            else
                delete raw;
        },
        "StrokeBoxEditor::RecordPending");
}

void StrokeBoxEditor::SendStroke()
{
    // Has to come first, since Replace sends mCopy.
    TakeStrings();
    mpSent->Replace(mpPainter, mLayerId, mStroke, mCopy, "StrokeBoxEditor::SendStroke");
}

void StrokeBoxEditor::OnFrameRestored(int layerId, int stroke, const BoxFrameState& frame)
{
    // A later step of this stroke on its way outdates what the undo put back.
    if (mDragging || mpSent->IsPending(layerId, stroke))
        return;
    // Values typed before the undo ran are what it undid over: the stroke is as the layer holds it now.
    mTyping = false;
    mPending.reset();
    EditorPath copy;
    if (!mpSent->GetStroke(mpPainter, layerId, stroke, &copy))
        return;
    mCopy = copy;
    if (mSide == STRINGS)
        mStrings = copy.GetStrings();
    // The restored stroke becomes the bound one, even if the frame was on another stroke or on
    // none.
    mLayerId = layerId;
    mStroke = stroke;
    // Put back as stored instead of refitted, which keeps the handles where the step had them.
    SetFrameState(frame);
    emit Changed();
}

int StrokeBoxEditor::GetCursorShape()
{
    return IsBound() ? mFrame.GetCursorShape() : 3;
}

void StrokeBoxEditor::Paint(QPainter* painter)
{
    if (!IsBound() || mFrame.mHandles.size() < 5)
        return;
    mFrame.Draw(painter);
}
