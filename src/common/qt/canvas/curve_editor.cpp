/*
 * Draws a field's motion path and turns pointer drags into keyframe edits. A press hit-tests the
 * keys, remembers the parameter, frame and part that were hit and opens an undo record. Each move
 * then reads the keys again from the store, changes a copy, writes it back and applies the current
 * frame. A release closes the record, which stays pending until the owner takes it. Positions are
 * kept in field units and pass through the sample factor and the view mapper both for drawing and
 * for hit tests.
 */
#include "qt/canvas/curve_editor.h"

#include "actions/action_modify_curve.h"
#include "core/parameter_types.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/corona_fields.h"
#include "model/layers/canvas.h"
#include "model/mouse.h"
#include "model/painter_interface.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Key points snap to the other active fields' positions (canvas units) and to the grid.
class CurveEditor::SnapHandler : public SnapHandlerInterface {
public:
    SnapHandler(Viewport* viewport, CurveEditor* owner) : SnapHandlerInterface(viewport, 10.0f), mOwner(owner)
    {
        mGrid = true;
    }
    std::vector<float> GetTargetsX() override { return Targets(true); }
    std::vector<float> GetTargetsY() override { return Targets(false); }
    std::vector<float> Targets(bool x) const
    {
        // Without a field editor there are no field positions to snap to, which leaves the grid.
        return mOwner->mFieldEditor ? mOwner->mFieldEditor->SnapTargets(x) : std::vector<float>();
    }
    SnappedObjects GetSnappedObjects() override
    {
        Canvas* canvas = mOwner->mPainter ? mOwner->mPainter->GetCanvas() : nullptr;
        // Hands out the shared drag point itself, not a copy: MouseMove snaps in place and then
        // reads the snapped position back from the same point.
        return {std::make_shared<SampledCoord2dF>(mOwner->mDragPoint, canvas)};
    }

private:
    CurveEditor* mOwner;
};

namespace {

float distance(Coord2d<float> a, Coord2d<float> b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return float(std::sqrt(dx * dx + dy * dy));
}

// A short vector gives the origin instead of reading past its end, so a missing handle would look
// like a point at (0, 0); path_keys filters such keys out first.
Coord2d<float> xy(const std::vector<float>& v)
{
    return v.size() >= 2 ? Coord2d<float>(v[0], v[1]) : Coord2d<float>(0.0f, 0.0f);
}

// Keys with fewer than two values cannot be a point of a position path; they are left alone.
std::vector<CurveKeyframe> path_keys(const KeyframeStoreInterface& store, const Parameter* parameter)
{
    // Indices into this list can differ from the store's own, since short keys are dropped.
    // Callers therefore identify a key by its frame and use the index just for its neighbours on
    // the path.
    std::vector<CurveKeyframe> keys;
    for (CurveKeyframe& k : store.GetKeyframes(parameter))
        if (k.values.size() >= 2 && k.in_handles.size() >= 2 && k.out_handles.size() >= 2)
            keys.push_back(std::move(k));
    return keys;
}

} // namespace

// A null store selects the program-wide one. The viewport is fetched once here, while the canvas
// is looked up again at each use.
CurveEditor::CurveEditor(PainterInterface* painter, CoronaFieldEditor* fieldEditor,
                         KeyframeStoreInterface* store)
    : mPainter(painter), mFieldEditor(fieldEditor), mStore(store ? store : &keyframe_store()),
      mViewport(painter ? painter->GetViewport() : nullptr),
      mDragPoint(std::make_shared<Coord2d<float>>(0.0f, 0.0f)),
      mKeyMarker(QStringLiteral(":/cursors/hires/snap_9_selection.png")),
      mKeyMarkerActive(QStringLiteral(":/cursors/hires/snap_9_key.png")),
      mHandleMarker(QStringLiteral(":/cursors/hires/snap_selection.png")),
      mHandleMarkerActive(QStringLiteral(":/cursors/hires/snap_key.png"))
{
    // Built in the body, once the viewport and drag point exist. The handler keeps a plain pointer
    // to this editor, which owns it, and starts switched off.
    mSnapHandler = std::make_unique<SnapHandler>(mViewport, this);
    mSnapHandler->mEnabled = false;
}

// Defined here because the header only forward-declares the snap handler and the undo record, and
// their unique_ptr members need the complete types to be destroyed.
CurveEditor::~CurveEditor() = default;

SnapHandlerInterface* CurveEditor::GetSnapHandler() const
{
    return mSnapHandler.get();
}

float CurveEditor::SampleFactor() const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    const float s = canvas ? canvas->GetSampleFactor() : 1.0f;
    // The result is finite and above zero whatever the canvas reports, which lets ViewToFields
    // divide by it without a check.
    return (std::isfinite(s) && s > 0.0f) ? s : 1.0f;
}

// Field units are scaled to canvas units before the view mapping: with a factor of 0.5, a field x
// of 100 is canvas x 50, and the mapper turns that into a view pixel.
Coord2d<float> CurveEditor::ToView(float x, float y) const
{
    const float s = SampleFactor();
    if (!mViewport)
        return Coord2d<float>(x * s, y * s);
    double ox = 0.0, oy = 0.0;
    mViewport->GetMapper().forward.Map(double(x * s), double(y * s), &ox, &oy);
    return Coord2d<float>(float(ox), float(oy));
}

// The inverse of ToView, so the steps run backwards: first the view mapping is undone, then the
// sample factor is divided out.
Coord2d<float> CurveEditor::ViewToFields(float x, float y) const
{
    double ox = x, oy = y;
    if (mViewport)
        mViewport->GetMapper().inverse.Map(double(x), double(y), &ox, &oy);
    const float s = SampleFactor();
    return Coord2d<float>(float(ox) / s, float(oy) / s);
}

ParameterCoord2f* CurveEditor::ShownParameter() const
{
    CoronaFields* fields = mFieldEditor ? mFieldEditor->GetCoronaFields() : nullptr;
    if (!fields)
        return nullptr;
    const int index = mFieldEditor->GetFirstSelectedField();
    // The selection index may be negative or lie beyond the active fields; both count as nothing
    // shown, and callers must handle null.
    if (index < 0 || index >= fields->ActiveCount())
        return nullptr;
    return fields->FieldAt(index)->Pos();
}

float CurveEditor::HitRadius()
{
    return float(DpiManager::Scale(8));
}

// Keys are tried in path order and the first hit wins. A miss clears the grabbed parameter but
// leaves the grabbed part as it was, which GetCursorShape has to allow for.
int CurveEditor::HitTest(const Mouse& mouse)
{
    ParameterCoord2f* parameter = ShownParameter();
    mGrabbedParam = nullptr;
    if (!parameter)
        return -1;
    const std::vector<CurveKeyframe> keys = path_keys(*mStore, parameter);
    // Measures from the middle of the pointer's pixel: position 10 is tested as 10.5.
    const Coord2d<float> q(mouse.pos.x + 0.5f, mouse.pos.y + 0.5f);
    const float r = HitRadius();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const CurveKeyframe& key = keys[k];
        int part = -1;
        if (mEditMode) {
            const Coord2d<float> in = xy(key.in_handles), out = xy(key.out_handles);
            // Handles are tested before their key point, so one lying close to its key can still
            // be picked up. The first key's in-handle and the last key's out-handle shape no
            // segment and are skipped.
            if (k > 0 && distance(ToView(in.x, in.y), q) < r)
                part = IN_HANDLE;
            else if (k + 1 < keys.size() && distance(ToView(out.x, out.y), q) < r)
                part = OUT_HANDLE;
        }
        const Coord2d<float> v = xy(key.values);
        if (part < 0 && distance(ToView(v.x, v.y), q) < r)
            part = KEY_POINT;
        if (part >= 0) {
            mGrabbedPart = part;
            mGrabbedParam = parameter;
            return key.frame;
        }
    }
    return -1;
}

bool CurveEditor::MousePress(const Mouse& mouse)
{
    const int frame = HitTest(mouse);
    if (frame == -1)
        return false;
    mDragFrame = frame;
    // The record must take its before-state here, ahead of the first move. HitTest has just set
    // the grabbed parameter it is given.
    BeginAction(mGrabbedParam, frame);
    if (mGrabbedPart == KEY_POINT) {
        if (std::optional<CurveKeyframe> key = mStore->GetKeyframe(mGrabbedParam, frame)) {
            *mDragPoint = ViewToFields(mouse.pos.x + 0.5f, mouse.pos.y + 0.5f);
            // The offset is passed in canvas units: a key at 100 with the pointer at 103 and a
            // factor of 0.5 gives -1.5.
            const float s = SampleFactor();
            const Coord2d<float> v = xy(key->values);
            // Only finds the guides of the key's present place; the offset is not used.
            mSnapHandler->SnapOffset(Coord2d<float>((v.x - mDragPoint->x) * s, (v.y - mDragPoint->y) * s));
        }
    }
    return true;
}

void CurveEditor::MouseMove(const Mouse& mouse)
{
    if (!mGrabbedParam || mDragFrame == -1)
        return;
    *mDragPoint = ViewToFields(mouse.pos.x, mouse.pos.y);
    // Handles follow the pointer freely; snapping is for key points. It has to run before the drag
    // point is copied below.
    if (mGrabbedPart == KEY_POINT)
        mSnapHandler->SnapInPlace();
    std::vector<CurveKeyframe> keys = path_keys(*mStore, mGrabbedParam);
    // The list size stands for "not found": the key may have left the store since the press, and
    // the move is then ignored.
    std::size_t at = keys.size();
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k].frame == mDragFrame)
            at = k;
    if (at == keys.size())
        return;
    // The key is edited as a copy and stored with its handles: stored keys are never changed in place.
    CurveKeyframe K = keys[at];
    const Coord2d<float> drag = *mDragPoint;
    const Coord2d<float> v = xy(K.values);
    // Key minus pointer, so subtracting it shifts a handle by the key's own movement: for a key at
    // 100 dragged to 103 it is -3, and a handle at 90 goes to 93.
    const Coord2d<float> d(v.x - drag.x, v.y - drag.y);
    std::optional<CurveKeyframe> linked;
    if (mGrabbedPart == KEY_POINT) {
        K.in_handles[0] -= d.x;
        K.in_handles[1] -= d.y;
        K.out_handles[0] -= d.x;
        K.out_handles[1] -= d.y;
        K.values[0] = drag.x;
        K.values[1] = drag.y;
        if (mPendingAction)
            mPendingAction->SetPointDrag(true);
    } else {
        K.manual_handles = true;
        const float len = distance(v, drag);
        // Unit direction from the dragged handle through the key and out the other side. With the
        // key at (100, 100) and the handle at (97, 96), d is (3, 4), the length 5 and n (0.6,
        // 0.8); a partner 10 away lands on (106, 108). A handle dropped exactly on its key has no
        // direction, so a fixed one avoids dividing by zero.
        const Coord2d<float> n =
            len > 0.0f ? Coord2d<float>(d.x / len, d.y / len) : Coord2d<float>(1.0f, 0.0f);
        const bool closed = mStore->IsClosedLoop();
        auto mirror = [&](std::vector<float>& h) {
            const Coord2d<float> m = AlignHandle(xy(h), v, n);
            h[0] = m.x;
            h[1] = m.y;
        };
        if (mGrabbedPart == IN_HANDLE) {
            K.in_handles[0] = drag.x;
            K.in_handles[1] = drag.y;
            // In a closed loop the path runs on from the last key into the first, so the last
            // key's in-handle also turns the first key's out-handle. The mirror is anchored at the
            // dragged key, which relies on both ends lying at the same point. A lone key has no
            // other end to link.
            if (closed && at + 1 == keys.size() && at != 0) {
                linked = keys.front();
                mirror(linked->out_handles);
                if (mEditMode)
                    linked->manual_handles = true;
            }
            mirror(K.out_handles);
        } else {
            K.out_handles[0] = drag.x;
            K.out_handles[1] = drag.y;
            // The same link from the other end: the first key's out-handle turns the last key's
            // in-handle.
            if (closed && at == 0 && keys.size() > 1) {
                linked = keys.back();
                mirror(linked->in_handles);
                if (mEditMode)
                    linked->manual_handles = true;
            }
            mirror(K.in_handles);
        }
        if (mPendingAction)
            mPendingAction->SetPointDrag(false);
    }
    // Both ends are written before the current frame is applied, so it is not evaluated from a
    // half-updated loop.
    if (linked)
        mStore->SetKeyframe(mGrabbedParam, *linked, true, true);
    mStore->SetKeyframe(mGrabbedParam, K, true, true);
    // A render is requested just when applying the frame reports true; the callbacks below run
    // either way.
    if (mStore->ApplyCurrentFrame())
        RequestInteractiveRender();
    mCallbacks.Process("");
}

void CurveEditor::MouseRelease(const Mouse& /*mouse*/)
{
    mSnapHandler->ClearSnapped();
    // Closes the record without giving it up: it stays pending until TakeAction.
    StoreActionAfter();
    mGrabbedParam = nullptr;
    mDragFrame = -1;
}

int CurveEditor::GetCursorShape(const Mouse& mouse)
{
    // Returning before the hit test matters during a drag, since HitTest would overwrite the
    // grabbed parameter and part that MouseMove depends on.
    if (mDragFrame != -1)
        return 11;
    const int part = mGrabbedPart;
    Parameter* grabbed = mGrabbedParam;
    const int hit = HitTest(mouse);
    // Hovering must not change what a later press grabs beyond the hit itself.
    if (hit == -1) {
        mGrabbedPart = part;
        mGrabbedParam = grabbed;
    }
    return hit != -1 ? 11 : 3;
}

void CurveEditor::RequestInteractiveRender()
{
    if (mFieldEditor)
        mFieldEditor->RequestPreviewRender();
}

// The direction must have unit length, or the handle's distance would change with it. A handle
// lying on its anchor stays there, as its distance is zero.
Coord2d<float> CurveEditor::AlignHandle(Coord2d<float> handle, Coord2d<float> anchor,
                                        Coord2d<float> direction)
{
    const float dx = handle.x - anchor.x, dy = handle.y - anchor.y;
    const float d = float(std::sqrt(double(dx * dx + dy * dy)));
    return Coord2d<float>(anchor.x + direction.x * d, anchor.y + direction.y * d);
}

QPen CurveEditor::PointPen(bool dragged, bool selected)
{
    // Dragging takes precedence over the set-by-hand colour.
    const QColor colour =
        dragged ? QColor(255, 200, 60) : (selected ? QColor(100, 160, 240) : QColor(170, 170, 170));
    QPen pen(colour);
    // The width follows the DPI: 96 gives 1.05 pixels.
    pen.setWidthF(double(DpiManager::Instance().GetDpi()) * 0.0109375);
    return pen;
}

void CurveEditor::SetPointPen(QPainter* painter, bool dragged, bool selected, QPixmap* marker) const
{
    painter->setPen(PointPen(dragged, selected));
    // The marker depends on dragging alone. Callers that draw handle lines pass null, as they need
    // just the pen.
    if (marker)
        *marker = dragged ? mKeyMarkerActive : mKeyMarker;
}

QRectF CurveEditor::PointPixmapRect(float x, float y, const QPixmap& pixmap)
{
    // The quarter is an integer division made before DPI scaling, so a 35-pixel marker counts as
    // 8. Halving in double below keeps odd sizes centred.
    const int tw = DpiManager::Scale(pixmap.width() / 4);
    const int th = DpiManager::Scale(pixmap.height() / 4);
    return QRectF(double(x) - tw / 2.0, double(y) - th / 2.0, tw, th);
}

void CurveEditor::DrawPointPixmap(QPainter* painter, float x, float y, const QPixmap& pixmap)
{
    painter->drawPixmap(PointPixmapRect(x, y, pixmap), pixmap, QRectF(0, 0, pixmap.width(), pixmap.height()));
}

void CurveEditor::Draw(QPainter* painter)
{
    ParameterCoord2f* parameter = ShownParameter();
    if (!parameter || !painter)
        return;
    const std::vector<CurveKeyframe> keys = path_keys(*mStore, parameter);
    // A single key has no segment, so nothing is drawn for it, not even its marker.
    if (keys.size() < 2)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // One drawn point in view pixels. The frame names the key it belongs to, and manual selects
    // the blue pen for a handle's line; key points leave it false.
    struct Entry {
        bool manual;
        Coord2d<float> p;
        int frame;
    };
    std::vector<Entry> entries;
    QPainterPath path;
    auto view = [&](const std::vector<float>& v) {
        const Coord2d<float> f = xy(v);
        return ToView(f.x, f.y);
    };
    const Coord2d<float> first = view(keys[0].values);
    entries.push_back({false, first, keys[0].frame});
    path.moveTo(double(first.x), double(first.y));
    // Each segment appends three entries, so key k sits at 3k, its out-handle at 3k + 1 and the
    // next key's in-handle at 3k + 2. Three keys give seven entries. The drawing loops below
    // depend on this layout.
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const Coord2d<float> c1 = view(keys[k - 1].out_handles), c2 = view(keys[k].in_handles);
        const Coord2d<float> p = view(keys[k].values);
        entries.push_back({keys[k - 1].manual_handles, c1, keys[k - 1].frame});
        entries.push_back({keys[k].manual_handles, c2, keys[k].frame});
        entries.push_back({false, p, keys[k].frame});
        path.cubicTo(double(c1.x), double(c1.y), double(c2.x), double(c2.y), double(p.x), double(p.y));
    }
    const int D = DpiManager::Instance().GetDpi();
    QPen pathPen(QColor(100, 160, 240, 255));
    pathPen.setWidthF(D / 60.0);
    painter->setPen(pathPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    auto draggedHandle = [&](std::size_t index) {
        // Valid for handle indices only, as a key point's index would be taken for an in-handle.
        // Comparing frames ends the highlight on release, when the drag frame becomes -1 though
        // the grabbed part is kept.
        const bool out = index % 3 == 1;
        return entries[index].frame == mDragFrame && mGrabbedPart == (out ? OUT_HANDLE : IN_HANDLE);
    };
    auto qp = [](Coord2d<float> p) { return QPointF(double(p.x), double(p.y)); };
    if (mEditMode)
        for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
            const std::size_t out = 3 * k + 1, in = 3 * k + 2;
            SetPointPen(painter, draggedHandle(out), entries[out].manual, nullptr);
            painter->drawLine(qp(entries[3 * k].p), qp(entries[out].p));
            SetPointPen(painter, draggedHandle(in), entries[in].manual, nullptr);
            painter->drawLine(qp(entries[in].p), qp(entries[3 * k + 3].p));
        }
    QPixmap marker;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool active = keys[k].frame == mDragFrame && mGrabbedPart == KEY_POINT;
        SetPointPen(painter, active, false, &marker);
        DrawPointPixmap(painter, entries[3 * k].p.x, entries[3 * k].p.y, marker);
    }
    // Runs as a separate pass after the key markers so that handles lie on top and stay visible
    // where they overlap a key.
    if (mEditMode)
        for (std::size_t k = 0; k + 1 < keys.size(); ++k)
            for (std::size_t e : {3 * k + 1, 3 * k + 2})
                DrawPointPixmap(painter, entries[e].p.x, entries[e].p.y,
                                draggedHandle(e) ? mHandleMarkerActive : mHandleMarker);
    mSnapHandler->DrawSnapLines(painter);
    painter->restore();
}

void CurveEditor::SetEditMode(bool on)
{
    // Drops a running drag: later moves return early because there is no drag frame.
    mDragFrame = -1;
    mEditMode = on;
    if (mFieldEditor && mFieldEditor->HasEditableSelection())
        mFieldEditor->SetSelection({mFieldEditor->GetFirstSelectedField()});
    mCallbacks.Process("");
}

void CurveEditor::ResetTangents()
{
    if (mFieldEditor && mFieldEditor->HasEditableSelection()) {
        ParameterCoord2f* parameter = ShownParameter();
        // The curve record is opened and closed inside the fields action. Its before-state must be
        // taken ahead of ResetHandles, and its after-state once the current frame has been
        // applied.
        mFieldEditor->BeginFieldsAction();
        BeginAction(parameter, -1);
        mStore->ResetHandles(parameter);
        mStore->ApplyCurrentFrame();
        StoreActionAfter();
        mFieldEditor->EndFieldsAction();
    }
    mCallbacks.Process("");
}

void CurveEditor::BeginAction(Parameter* parameter, int frame)
{
    // Keeps the first before-state when a record is already open; changes made until TakeAction
    // then share that record.
    if (mPendingAction)
        return;
    mPendingAction = std::make_unique<ActionModifyCurve>(mPainter, parameter, frame, mStore);
    mPendingAction->StoreBefore();
}

void CurveEditor::StoreActionAfter()
{
    if (mPendingAction)
        mPendingAction->StoreAfter();
}

std::unique_ptr<ActionModifyCurve> CurveEditor::TakeAction()
{
    // Moving the record out leaves the member null, which lets the next BeginAction start a new
    // one. The result is null when nothing was pending.
    return std::move(mPendingAction);
}

void CurveEditor::AddCallback(QThread* thread, const std::function<void()>& fn, bool callNow)
{
    // Registered under the empty name, the one the Process calls in this class use.
    mCallbacks.AddAndExecute("", thread, fn, callNow);
}
