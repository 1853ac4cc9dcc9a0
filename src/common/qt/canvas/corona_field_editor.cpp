/*
 * Turns pointer gestures on the canvas into edits of a CoronaFields set. MousePress opens the
 * pending undo records and picks mState: 0 band or nothing, 1 one part of a field, 2 curve, 3
 * frame around several fields, 4 crop. MouseMove and MouseRelease act by that state, and
 * EndFieldsAction closes the records as one undo step. The frame is a BoundingBoxEditor with this
 * class as its mObject, so its drags arrive in Translate and ScaleRotate. Field values are canvas
 * pixels divided by SampleFactor, and are written under the set's mutex after pending animation
 * writes have been withdrawn.
 */
#include "qt/canvas/corona_field_editor.h"

#include "actions/action_change_corona_fields.h"
#include "actions/action_keyframes.h"
#include "actions/action_modify_curve.h"
#include "actions/actions.h"
#include "actions/multi_action.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"
#include "model/painter_interface.h"
#include "painter/painter.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "qt/canvas/bounding_box_editor.h"
#include "qt/canvas/curve_editor.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include "core/parameter_types.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

// The position of the single selected field snaps to the others' rows and columns and to the grid.
class CoronaFieldEditor::FieldsSnapHandler : public SnapHandlerInterface {
public:
    FieldsSnapHandler(Viewport* viewport, CoronaFieldEditor* editor)
        : SnapHandlerInterface(viewport, 10.0f), mEditor(editor)
    {
        mGrid = true;
    }
    std::vector<float> GetTargetsX() override { return mEditor->SnapTargets(true); }
    std::vector<float> GetTargetsY() override { return mEditor->SnapTargets(false); }
    SnappedObjects GetSnappedObjects() override
    {
        // Only a position drag offers something to snap; with a mass or distance handle active the
        // list is empty. The methods that empty the selection also set NONE, so POSITION comes
        // with a valid field index.
        CoronaFields* fields = mEditor->GetCoronaFields();
        if (!fields || mEditor->GetSnapType() != CoronaFieldEditor_SnapType::POSITION)
            return {};
        Canvas* canvas = mEditor->mPainter ? mEditor->mPainter->GetCanvas() : nullptr;
        return {std::make_shared<SampledParamCoord2dF>(
            fields->FieldAt(mEditor->GetFirstSelectedField())->Pos(), canvas)};
    }

private:
    CoronaFieldEditor* mEditor;
};

// A moved box of fields snaps by its centre alone; its handle drags snap as any box editor's.
class CoronaFieldEditor::BoxSnapHandler : public BboxEditorSnapHandler {
public:
    BoxSnapHandler(Viewport* viewport, BoundingBoxEditor* box, const CoronaFieldEditor* editor)
        : BboxEditorSnapHandler(viewport, box), mEditor(editor)
    {
        mGrid = true;
    }
    std::vector<float> GetTargetsX() override { return mEditor->SnapTargets(true); }
    std::vector<float> GetTargetsY() override { return mEditor->SnapTargets(false); }
    SnappedObjects GetSnappedObjects() override
    {
        // Mode 0 is the plain move. In it the centre is the only snapping point, so the corners of
        // the frame do not catch on rows and columns.
        if (GetMode() != 0 || !mpEditor)
            return BboxEditorSnapHandler::GetSnappedObjects();
        return {std::make_shared<SnappedCoord2dF>(std::make_shared<Coord2d<float>>(mpEditor->GetCenter()))};
    }

private:
    const CoronaFieldEditor* mEditor;
};

// Without a painter the viewport is null too, and the mapping methods then treat view and canvas
// coordinates as the same. mBoxMouse is a private pointer record, owned here, through which the
// frame gets its input.
CoronaFieldEditor::CoronaFieldEditor(PainterInterface* painter, KeyframeStoreInterface* store)
    : mPainter(painter), mViewport(painter ? painter->GetViewport() : nullptr), mBoxMouse(new Mouse())
{
    mCurveEditor = std::make_unique<CurveEditor>(painter, this, store);
    // A null store stands for keyframe_store(). Auto keying is possible only when the store in
    // effect is the animation's own, see IsAutoKeyframing.
    mKeysInAnimation = (store ? store : &keyframe_store()) == &AnimationKeyframeStore::Instance();
    // Changes in the curve editor are passed on to this editor's own listeners, on whichever
    // thread they happen.
    mCurveEditor->AddCallback(
        kAnyThread, [this] { mUpdateCallbacks.Process(""); }, false);
    mFieldsSnapHandler = std::make_unique<FieldsSnapHandler>(mViewport, this);
    mFieldsSnapHandler->mEnabled = false;
    const char* const names[4] = {"snap_17%1.png", "snap_13%1_c.png", "snap_13%1_b.png", "snap_13%1_a.png"};
    const char* const colours[3] = {"", "_blue", "_red"};
    // The first index is the part in DrawField's order (position, length, z distance, mass), the
    // second the state from PartStyle (plain, selected, active). For example k = 1 and c = 2 load
    // snap_13_red_c.png.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            mMarkers[k][c] = QPixmap(QStringLiteral(":/cursors/") + QString(names[k]).arg(colours[c]));
}

CoronaFieldEditor::~CoronaFieldEditor()
{
    // The frame holds the raw mBoxMouse pointer, so it has to go before the record is deleted;
    // left to the member destructors it would go afterwards.
    mBox.reset();
    delete mBoxMouse;
}

// Here mDragging means that the handles are shown, not that a drag is running; mBox->mDragging is
// the one for a running drag.
void CoronaFieldEditor::SetDragging(bool on)
{
    mDragging = on;
    mDraggingCallbacks.Process("", on);
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::SetCoronaFields(CoronaFields* fields)
{
    // Always read afresh: a new layer's set may sit where a deleted one was.
    // A gesture on the old set ends here: its pending record is dropped with the set.
    mCurveEditor->TakeAction();
    mCurveEditor->MouseRelease(Mouse());
    mState = 0;
    mPendingFieldAction.reset();
    mPendingKeyframeAction.reset();
    // Swapped before ClearSelection, so listeners told of the emptied selection already find the
    // new set.
    mFields = fields;
    ClearSelection();
    mUpdateCallbacks.Process("");
}

int CoronaFieldEditor::GetFirstSelectedField() const
{
    // The selection is unordered; taking the smallest index gives the same answer on every call.
    // -1 stands for no selection.
    return mSelection.empty() ? -1 : *std::min_element(mSelection.begin(), mSelection.end());
}

bool CoronaFieldEditor::HasEditableSelection() const
{
    return mFields && !mSelection.empty() && mSnapType != CoronaFieldEditor_SnapType::NONE;
}

// Derives the type from the number of selected fields alone. A single field therefore comes back
// as POSITION even if its mass handle was active, and callers that want another part set mSnapType
// afterwards.
void CoronaFieldEditor::UpdateSnapType()
{
    mSnapType = mSelection.empty()       ? CoronaFieldEditor_SnapType::NONE
                : mSelection.size() == 1 ? CoronaFieldEditor_SnapType::POSITION
                                         : CoronaFieldEditor_SnapType::BOX;
    SyncBox();
}

// Keeps the rule that the frame exists only while the type is BOX and there is a set. Call it
// after any change of mSnapType.
void CoronaFieldEditor::SyncBox()
{
    if (!mFields || mSnapType != CoronaFieldEditor_SnapType::BOX) {
        mBox.reset();
        return;
    }
    if (!mBox) {
        mBox = std::make_unique<BoundingBoxEditor>(mBoxMouse, mViewport);
        mBox->mObject = this;
        mBox->mHandleMargin = 20.0f;
        mBox->SetSnapHandler(MakeBoxSnapHandler(mBox.get()));
    } else if (mBox->mDragging) {
        // Laying the frame out again would reset its angle and handles under the running drag.
        // Whoever ends a drag must clear mBox->mDragging, or the frame stays as it was.
        return;
    }
    mBox->mAngle = 0.0f;
    mBox->Update();
}

// Feeds one pointer event to the frame and returns its handle, or -1 without a frame. With held
// false the frame only hit tests; with held true it carries out a drag step.
int CoronaFieldEditor::BoxStep(const Mouse& mouse, bool held)
{
    if (!mBox)
        return -1;
    // The old position must be saved before the new one is stored, since the frame moves by the
    // difference. Going from x = 100 to 103 gives a step of 3; passing mBoxMouse itself gives a
    // step of 0.
    mBoxMouse->pos_prev = mBoxMouse->pos;
    mBoxMouse->pos = mouse.pos;
    mBoxMouse->button_pressed = held ? Mouse::BUTTON_LEFT : Mouse::BUTTON_NONE;
    return mBox->MousePress(12);
}

void CoronaFieldEditor::SetSelection(const std::unordered_set<int>& selection)
{
    const int count = mFields ? mFields->ActiveCount() : 0;
    std::unordered_set<int> kept;
    // Indices outside the active fields are dropped, so a selection saved when more fields were
    // active can be passed in.
    for (int i : selection)
        if (i >= 0 && i < count)
            kept.insert(i);
    mSelection = kept;
    UpdateSnapType();
    mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
}

// Also ends crop mode and any gesture through mState. Listeners are told only if something had
// been selected.
void CoronaFieldEditor::ClearSelection()
{
    const bool had = !mSelection.empty();
    mSelection.clear();
    mSnapType = CoronaFieldEditor_SnapType::NONE;
    mBox.reset();
    mState = 0;
    if (had)
        mSelectionCallbacks.Process("", mSelection);
}

void CoronaFieldEditor::BeginFieldsAction()
{
    // A record already pending stays: its before state is the start of the gesture, and storing
    // again would lose what has changed since.
    if (!mFields || mPendingFieldAction)
        return;
    mPendingFieldAction = std::make_unique<ActionChangeCoronaFields>(mPainter);
    mPendingFieldAction->StoreBefore();
    if (IsAutoKeyframing() && !mPendingKeyframeAction) {
        mPendingKeyframeAction = std::make_unique<ActionAddKeyframes>();
        // Every active field: the press may still change which ones the gesture keys.
        const int frame = AnimationManager::Instance().currentFrame;
        for (Parameter* p : KeyedParameters(true))
            mPendingKeyframeAction->StoreKeyframeBefore(p, frame);
    }
}

// Needs a field set, the animation's own key store and the auto key switch, all three.
bool CoronaFieldEditor::IsAutoKeyframing() const
{
    return mFields && mKeysInAnimation && AnimationManager::Instance().autoKeyFrame;
}

// Lists the four parameters of each covered field: the selected ones, or all active ones if the
// caller or the animation settings ask for that. Sorting makes the order independent of the set's
// hashing, so a selection of 4 and 1 gives eight entries, field 1 first.
std::vector<Parameter*> CoronaFieldEditor::KeyedParameters(bool allFields) const
{
    std::vector<Parameter*> list;
    if (!mFields)
        return list;
    std::vector<int> covered;
    if (allFields || AnimationManager::Instance().allFields) {
        for (int i = 0; i < mFields->ActiveCount(); ++i)
            covered.push_back(i);
    } else {
        covered.assign(mSelection.begin(), mSelection.end());
        std::sort(covered.begin(), covered.end());
    }
    for (int i : covered) {
        CoronaField* f = mFields->FieldAt(i);
        if (!f)
            continue;
        for (Parameter* p : {static_cast<Parameter*>(f->Pos()), static_cast<Parameter*>(f->DistLength()),
                             static_cast<Parameter*>(f->DistZ()), static_cast<Parameter*>(f->Mass())})
            list.push_back(p);
    }
    return list;
}

// Takes back values the animation manager still has queued for these fields, which could otherwise
// land on top of the edit. The edit methods call it before they lock the fields' mutex. Null
// entries are skipped.
void CoronaFieldEditor::WithdrawAnimationWrites(const std::vector<CoronaField*>& fields)
{
    std::vector<Parameter*> list;
    for (CoronaField* f : fields)
        if (f)
            for (Parameter* p :
                 std::initializer_list<Parameter*>{f->Pos(), f->DistLength(), f->DistZ(), f->Mass()})
                list.push_back(p);
    AnimationManager::Instance().WithdrawPendingWrites(list);
}

// Without a field set the entries are null, which WithdrawAnimationWrites passes over.
std::vector<CoronaField*> CoronaFieldEditor::SelectedFields() const
{
    std::vector<CoronaField*> list;
    for (int i : mSelection)
        list.push_back(mFields ? mFields->FieldAt(i) : nullptr);
    return list;
}

// Goes up to kFieldCount, not ActiveCount: crop and step scaling move the inactive fields too, so
// their queued writes must go as well.
std::vector<CoronaField*> CoronaFieldEditor::AllFields() const
{
    std::vector<CoronaField*> list;
    for (int i = 0; mFields && i < CoronaFields::kFieldCount; ++i)
        list.push_back(mFields->FieldAt(i));
    return list;
}

void CoronaFieldEditor::AddKeyframes()
{
    for (Parameter* p : KeyedParameters())
        AnimationManager::Instance().AddKeyframe(p);
}

// Closes the gesture as at most one undo step: a curve edit, else new keys, each grouped with the
// field change if there is one, else the field change alone. A second call finds no field or key
// record left and adds nothing for them.
void CoronaFieldEditor::EndFieldsAction()
{
    if (!mFields)
        return;
    Actions* actions = mPainter ? mPainter->GetActions() : nullptr;
    // All three records are taken out before any return below, so none of them leaks into the next
    // gesture, even when there is no undo list.
    std::unique_ptr<ActionModifyCurve> curve = mCurveEditor->TakeAction();
    std::unique_ptr<ActionChangeCoronaFields> field = std::move(mPendingFieldAction);
    std::unique_ptr<ActionAddKeyframes> keys = std::move(mPendingKeyframeAction);
    if (field)
        field->StoreAfter();
    if (!actions)
        return;
    // One step: the field change first, then what came with it.
    auto withField = [&](std::unique_ptr<Action> second) {
        // The field record joins only if something changed, so a pure curve edit does not carry an
        // empty partner.
        auto group = std::make_unique<MultiAction>();
        if (field && field->HasChanges())
            group->AddAction(std::move(field));
        group->AddAction(std::move(second));
        actions->Add(std::move(group));
    };
    if (curve && curve->HasChanges()) {
        // A curve edit keys nothing more.
        withField(std::move(curve));
        return;
    }
    if (keys) {
        const int frame = AnimationManager::Instance().currentFrame;
        // The before state covered every active field; only the parameters the gesture really keys
        // get an after state.
        for (Parameter* p : KeyedParameters())
            keys->StoreKeyframeAfter(p, frame);
        // The keys the gesture set undo with it.
        if (keys->HasChanges()) {
            withField(std::move(keys));
            return;
        }
    }
    if (field)
        actions->Add(std::move(field));
}

// Switches the snapping of curve, single field and frame together. A frame created later picks the
// setting up in MakeBoxSnapHandler.
void CoronaFieldEditor::SetLockOnGuides(bool on)
{
    mLockOnGuides = on;
    mCurveEditor->GetSnapHandler()->mEnabled = on;
    mFieldsSnapHandler->mEnabled = on;
    if (mBox && mBox->GetSnapHandler())
        mBox->GetSnapHandler()->mEnabled = on;
}

void CoronaFieldEditor::SetEnabled(bool on)
{
    if (mEnabled == on)
        return;
    mEnabled = on;
    if (!on) {
        // A gesture cut off by playback or a render ends here, as a release would end it.
        if (mState == 2)
            mCurveEditor->MouseRelease(Mouse());
        // Without this SyncBox would take the frame for one still being dragged and refuse to lay
        // it out.
        if (mBox)
            mBox->mDragging = false;
        mHasRubberBand = false;
        // Crop mode outlasts the interruption; only its band is gone.
        if (mState != 4)
            mState = HasEditableSelection() && mSnapType == CoronaFieldEditor_SnapType::BOX ? 3 : 0;
        // MouseRelease does nothing while the editor is disabled, so the records opened by the
        // press have to be closed here.
        EndFieldsAction();
    }
    mUpdateCallbacks.Process("");
}

// True as well when there is no layer manager or no layer holds the set, since then nothing can be
// locked or hidden. With say set, a refusal is also passed to refuses_edits.
bool CoronaFieldEditor::FieldsTakeEdits(bool say) const
{
    LayerManager* layers = mPainter && mFields ? mPainter->GetLayerManager() : nullptr;
    if (!layers)
        return true;
    // The fields are the current layer's; another layer holding them is looked for only to be sure.
    Layer* owner = nullptr;
    auto* current = dynamic_cast<LayerCorona*>(layers->GetCurrentLayer());
    if (current && current->GetCoronaFields() == mFields)
        owner = current;
    for (int i = 0; !owner && i < layers->GetLayerCount(); ++i) {
        auto* corona = dynamic_cast<LayerCorona*>(layers->GetLayerByIndex(i));
        if (corona && corona->GetCoronaFields() == mFields)
            owner = corona;
    }
    if (!owner || (owner->IsVisible() && !owner->IsLocked()))
        return true;
    if (say)
        if (auto* painter = dynamic_cast<PainterQtInterface*>(mPainter))
            refuses_edits(painter, owner);
    return false;
}

void CoronaFieldEditor::SetCropMode(bool on)
{
    // A band left from an earlier gesture must not be taken for the crop rectangle.
    mHasRubberBand = false;
    mState = on ? 4 : 0;
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::SetShiftPressed(bool on)
{
    mShift = on;
    if (mBox) {
        mBox->mCursorRefresh = true;
        // Repeats the last event at the same place, so the frame reacts to the key without a
        // pointer move. A held drag sees a step of zero.
        BoxStep(*mBoxMouse, mBoxMouse->button_pressed == Mouse::BUTTON_LEFT);
    }
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::SetModifierKey(int code)
{
    if (!mBox)
        return;
    mBox->mCursorRefresh = true;
    // Control turns the frame's corners only, Shift scales them only, neither does both.
    mBox->mCornerMode = code == 1 ? 1 : code == 2 ? 2 : 0;
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::AddUpdateCallback(QThread* thread, const std::function<void()>& fn, bool callNow)
{
    mUpdateCallbacks.AddAndExecute("", thread, fn, callNow);
}

// Answers without changing anything whether the press belongs to this editor or to the brush. The
// order matters: a disabled editor claims the press before the layer is asked, and the part lookup
// comes last, when nothing simpler has decided.
bool CoronaFieldEditor::WantsPress(const Mouse& mouse) const
{
    if (!mFields)
        return false;
    // While the timeline plays or renders every press only shows or hides the handles: nothing paints
    // over the frames being shown.
    if (!mEnabled)
        return true;
    // A locked or hidden layer's fields take no press: it goes to the corona brush, which the layer
    // refuses as every tool's.
    if (!FieldsTakeEdits(false))
        return false;
    const bool shift = mShift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    if (IsCropMode() || shift)
        return true;
    // Hidden handles are nothing to press on: the press paints (and its release shows them again).
    if (!mDragging)
        return false;
    // With a selection even a press on empty canvas is taken, because it may clear the selection
    // or start a band.
    if (!mSelection.empty() || mCurveEditor->IsEditMode())
        return true;
    return GetFieldPartAt(mouse).index >= 0;
}

void CoronaFieldEditor::MousePress(const Mouse& mouse)
{
    if (!mFields)
        return;
    // These flags and positions describe one gesture. MouseRelease compares against them to tell a
    // click from a drag, so they are set before any early return.
    mChangedSincePress = false;
    mMoved = false;
    mPressPos = mouse.pos;
    // Has to be read before the selecting calls below change the selection.
    mHadEmptySelectionAtPress = mSelection.empty();
    if (!mEnabled) {
        // No undo record is opened on this path, as the release will not come through to close it.
        SetDragging(!mDragging);
        return;
    }
    // One press to its release is one undo step.
    BeginFieldsAction();
    if (IsCropMode()) {
        SetRubberBand(int(mouse.pos.x), int(mouse.pos.y), int(mouse.pos.x), int(mouse.pos.y));
        return;
    }
    // With the handles hidden a press selects and drags nothing; its release shows them.
    if (!mDragging) {
        mState = 0;
        return;
    }
    if (mCurveEditor->IsEditMode() && mCurveEditor->MousePress(mouse)) {
        mState = 2;
        return;
    }
    // A handle of the frame around several fields takes the press, also over a field part, and so does
    // its inside: a drag from one of the framed fields moves them all. With Shift a field part is
    // toggled and the inside draws a band, while the other handles scale the corners only.
    const bool shift = mShift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    const int handle = mBox ? BoxStep(mouse, false) : -1;
    if (handle >= 0 && BoxTakesPress(mouse, handle, shift)) {
        // The first call, with the button up, found the handle; this one, with it held, starts the
        // drag on that handle.
        BoxStep(mouse, true);
        mState = 3;
        return;
    }
    // In curve edit mode Shift does not toggle fields, so the plain selection is used whatever the
    // key state.
    if (mCurveEditor->IsEditMode())
        SelectFieldPartAt(mouse);
    else
        SelectOnPress(mouse);
    if (mCurvePress) {
        mState = 2;
        return;
    }
    // The types up to MASS are the single parts of one field; BOX and NONE lie above and lead to a
    // rubber band instead.
    mState = (mSnapType <= CoronaFieldEditor_SnapType::MASS) ? 1 : 0;
    if (mState == 1) {
        const Coord2d<float> p = ViewToFields(mouse.pos);
        const Coord2d<float> f = mFields->FieldAt(GetFirstSelectedField())->Pos()->GetValue();
        // Keeps the field from jumping to the pointer. Pressed at (105, 50) on a field at (100,
        // 48) the offset is (5, 2), and a drag to (115, 50) puts the field at (110, 48).
        mGrabOffset = Coord2d<float>(p.x - f.x, p.y - f.y);
    } else {
        SetRubberBand(int(mouse.pos.x), int(mouse.pos.y), int(mouse.pos.x), int(mouse.pos.y));
        mBandStart.clear();
        // The fields selected when the band starts; UpdateRubberBandSelection works from them on
        // each move.
        for (int i : mSelection)
            mBandStart.insert(mFields->FieldAt(i));
    }
}

void CoronaFieldEditor::MouseMove(const Mouse& mouse)
{
    if (!mEnabled || !mFields)
        return;
    const int x = int(mouse.pos.x), y = int(mouse.pos.y);
    // In crop mode only the free corner of the band follows the pointer. With hidden handles a
    // move does nothing.
    if (mState == 4 || !mDragging) {
        if (mState == 4 && mHasRubberBand)
            SetRubberBand(mBand[0], mBand[1], x, y);
        return;
    }
    const bool away = mouse.pos.x != mPressPos.x || mouse.pos.y != mPressPos.y;
    switch (mState) {
    case 0:
        if (mHasRubberBand) {
            SetRubberBand(mBand[0], mBand[1], x, y);
            UpdateRubberBandSelection();
        }
        break;
    case 1:
        if (mouse.button_pressed != Mouse::BUTTON_LEFT)
            return;
        DragHandle(mouse);
        if (away) {
            mChangedSincePress = true;
            RequestPreviewRender();
        }
        // Keys only once the drag has moved something: a click keys nothing.
        if (mChangedSincePress && IsAutoKeyframing())
            AddKeyframes();
        break;
    case 2:
        if (away)
            mChangedSincePress = true;
        if (mouse.button_pressed != 0)
            mCurveEditor->MouseMove(mouse);
        break;
    case 3:
        BoxStep(mouse, mouse.button_pressed == Mouse::BUTTON_LEFT);
        // BoxStep reaches the fields through Translate or ScaleRotate, which set the flag when
        // they really change something, so it is tested after the step.
        if (mChangedSincePress)
            RequestPreviewRender();
        if (mChangedSincePress && IsAutoKeyframing() && mouse.button_pressed == Mouse::BUTTON_LEFT)
            AddKeyframes();
        break;
    default:
        break;
    }
    mUpdateCallbacks.Process("");
}

// Goes from view to canvas through the inverse mapping, then to field units. With an unchanged
// view and a sample factor of 2, view x = 200 becomes 100.
Coord2d<float> CoronaFieldEditor::ViewToFields(Coord2d<float> view) const
{
    double cx = view.x, cy = view.y;
    if (mViewport)
        mViewport->GetMapper().inverse.Map(double(view.x), double(view.y), &cx, &cy);
    const float s = SampleFactor();
    return Coord2d<float>(float(cx) / s, float(cy) / s);
}

void CoronaFieldEditor::DragHandle(const Mouse& mouse)
{
    if (!mFields)
        return;
    // With one part or none under the press the drag starts at once. Where parts overlap the
    // pointer must first travel more than 3 pixels (at 96 dpi), so that a shaky click still steps
    // to the next part in FinishFieldDrag.
    if (mParts.size() < 2) {
        mMoved = true;
    } else if (!mMoved) {
        if (std::hypot(mouse.pos.x - mPressPos.x, mouse.pos.y - mPressPos.y) <= DpiManager::ScaleFrom(3, 96))
            return;
        mMoved = true;
    }
    // From here on it is a drag: with the list emptied the release will not step to another part.
    mParts.clear();
    mLastPick = Pick();
    if (!mouse.moved || mSelection.empty())
        return;
    mChangedSincePress = true;
    const Coord2d<float> p = ViewToFields(mouse.pos);
    CoronaField* field = mFields->FieldAt(GetFirstSelectedField());
    // Done before the mutex is taken, as in the other edit methods.
    WithdrawAnimationWrites({field});
    const Coord2d<float> pos = field->Pos()->GetValue();
    QMutexLocker lock(&mFields->GetMutex().mutex);
    switch (mSnapType) {
    case CoronaFieldEditor_SnapType::MASS:
        // Mass is the signed horizontal distance from the centre: with the field at x = 100, a
        // pointer at 130 gives 30 and one at 70 gives -30.
        field->Mass()->SetValueOut(p.x - pos.x);
        break;
    case CoronaFieldEditor_SnapType::DIST_Z:
        // The z handle lies above the centre and y grows downward, so the difference is taken the
        // other way round for a positive value upward.
        field->DistZ()->SetValueOut(pos.y - p.y);
        break;
    case CoronaFieldEditor_SnapType::DIST_LENGTH:
        // The length handle lies below the centre; dragged above it the length stays at 0.
        field->DistLength()->SetValueOut(std::max(0.0f, p.y - pos.y));
        break;
    case CoronaFieldEditor_SnapType::POSITION:
        field->Pos()->SetValue(Coord2d<float>(p.x - mGrabOffset.x, p.y - mGrabOffset.y));
        // Runs after the value is set, since snapping corrects the position just written.
        mFieldsSnapHandler->SnapInPlace();
        break;
    default:
        return;
    }
    mGeometryEdited = true;
    // The frame shown from the animation cache no longer matches the fields.
    AnimationManager::Instance().InvalidateCurrentFrame();
}

bool CoronaFieldEditor::RubberBandContains(float x, float y) const
{
    if (!mHasRubberBand)
        return false;
    // The band may be drawn in any direction, so its corners are ordered here; points on the edge
    // count as inside.
    return x >= float(std::min(mBand[0], mBand[2])) && x <= float(std::max(mBand[0], mBand[2])) &&
           y >= float(std::min(mBand[1], mBand[3])) && y <= float(std::max(mBand[1], mBand[3]));
}

// Each call works out the selection anew as the start selection with the fields in the band
// toggled. A field selected at the press is dropped while the band covers it and comes back when
// the band leaves it; an unselected one behaves the other way round.
void CoronaFieldEditor::UpdateRubberBandSelection()
{
    if (!mFields || !IsRubberBandActive())
        return;
    bool changed = false;
    const float s = SampleFactor();
    const int count = mFields->ActiveCount();
    for (int i = 0; i < count; ++i) {
        const CoronaField* field = mFields->FieldAt(i);
        const Coord2d<float> p = field->Pos()->GetValue();
        double vx = double(p.x * s), vy = double(p.y * s);
        if (mViewport)
            mViewport->GetMapper().forward.Map(double(p.x * s), double(p.y * s), &vx, &vy);
        const bool inside = RubberBandContains(float(vx), float(vy));
        // Inside and remembered being equal means deselected, being different means selected.
        const bool remembered = mBandStart.count(field) != 0;
        if (inside == remembered) {
            if (remembered || mSelection.count(i)) {
                mSelection.erase(i);
                changed = true;
            }
        } else if (remembered || !mSelection.count(i)) {
            mSelection.insert(i);
            changed = true;
        }
    }
    UpdateSnapType();
    if (changed)
        mSelectionCallbacks.Process("", mSelection);
}

CoronaFieldEditorState CoronaFieldEditor::GetEditState() const
{
    CoronaFieldEditorState state;
    state.selection = mSelection;
    state.snapType = int(mSnapType);
    return state;
}

void CoronaFieldEditor::RestoreEditState(const CoronaFieldEditorState& state)
{
    // SetSelection drops indices that are no longer active and picks the type by count, so the
    // saved type has to be put back after it.
    SetSelection(state.selection);
    // Brings back the active handle: a saved MASS on a single field would otherwise return as
    // POSITION. Values outside the enum and an emptied selection are ignored.
    if (state.snapType >= 0 && state.snapType <= CoronaFieldEditor_SnapType::NONE && !mSelection.empty())
        mSnapType = CoronaFieldEditor_SnapType::Enum(state.snapType);
    SyncBox();
    // A curve gesture or a drag that has already changed something goes on across the restore;
    // other states fall back to idle.
    if (mState != 2 && !mChangedSincePress)
        mState = 0;
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::MouseRelease(const Mouse& mouse)
{
    if (!mFields || !mEnabled)
        return;
    if (mState == 2)
        mCurveEditor->MouseRelease(mouse);
    else if (mState == 1)
        FinishFieldDrag(mouse);
    else if (mState == 4) {
        CropToRubberBand();
        mChangedSincePress = true;
        // Keys are set before EndFieldsAction below, so that they belong to the same undo step as
        // the crop.
        if (IsAutoKeyframing())
            AddKeyframes();
    }
    if (mBox) {
        // The frame sees the button go up before its drag flag is cleared, and SyncBox may lay it
        // out again from then on.
        BoxStep(mouse, false);
        mBox->mDragging = false;
    }
    if (mChangedSincePress)
        RequestFinalRender();
    // A click on empty canvas with nothing selected hides the handles; the next one shows them.
    const bool hide = mState == 0 && mDragging && mSelection.empty() && !mChangedSincePress &&
                      mouse.pos.x == mPressPos.x && mouse.pos.y == mPressPos.y && mHadEmptySelectionAtPress;
    EndFieldsAction();
    mHasRubberBand = false;
    mBandStart.clear();
    mCurvePress = false;
    // One crop per Crop Fields: the release ends crop mode, and the frame around several fields takes
    // the next press.
    if (mState == 4)
        mState = HasEditableSelection() && mSnapType == CoronaFieldEditor_SnapType::BOX ? 3 : 0;
    else
        mState = 0;
    // The gesture is over: moves of the pointer from now on change nothing until the next press.
    mChangedSincePress = false;
    if (hide)
        SetDragging(false);
    else if (!mDragging)
        SetDragging(true);
    mEditFinishedCallbacks.Process("");
    mUpdateCallbacks.Process("");
}

// Returns a cursor id and remembers it in mLastCursor, which a part drag keeps showing. Crop comes
// first, then the curve editor, and only then the frame or the fields.
int CoronaFieldEditor::GetCursorShape(const Mouse& mouse)
{
    if (!mFields || !mEnabled)
        return 3;
    if (IsCropMode())
        return mLastCursor = 31;
    if (mState == 2 || mCurveEditor->IsEditMode())
        return mLastCursor = mCurveEditor->GetCursorShape(mouse);
    switch (mState) {
    case 1:
        // A part drag shows the cursor it started with.
        return mLastCursor;
    case 3:
        return mBox ? (mLastCursor = BoxCursor(mouse)) : mLastCursor;
    default:
        if (IsRubberBandActive())
            return mLastCursor = 3;
        return mLastCursor = mBox ? BoxCursor(mouse) : HoverCursor(mouse);
    }
}

int CoronaFieldEditor::BoxCursor(const Mouse& mouse)
{
    // Hovering (also over a frame that Select All or a paste left ready for the next press): the frame
    // looks for its handle under the pointer; a drag keeps the handle it holds.
    const bool held = mouse.button_pressed != Mouse::BUTTON_NONE || mBox->mDragging;
    if (!held)
        BoxStep(mouse, false);
    const int id = mBox->GetCursorShape();
    // Where a press would pass the frame by, the cursor does too.
    const bool shift = mShift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    const bool frameDrag = mState == 3 && held;
    if (id == 3 ||
        (!frameDrag && mBox->mHandleIndex >= 0 && !BoxTakesPress(mouse, mBox->mHandleIndex, shift)))
        return HoverCursor(mouse);
    return id;
}

// Without Shift the frame takes every handle it reports. With Shift it leaves 10, its inside, to
// the rubber band, and leaves any place over a field part to toggling.
bool CoronaFieldEditor::BoxTakesPress(const Mouse& mouse, int handle, bool shift) const
{
    if (!shift)
        return true;
    return handle <= 9 && GetFieldPartAt(mouse).index < 0;
}

int CoronaFieldEditor::HoverCursor(const Mouse& mouse) const
{
    // Field parts come before the curve, the same order in which SelectFieldPartAt tries them.
    if (GetFieldPartAt(mouse).index >= 0)
        return 11;
    if (mShift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return 3;
    return mCurveEditor->GetCursorShape(mouse);
}

int CoronaFieldEditor::HandlePickRadius()
{
    // 8 pixels at 96 dpi and 12 at 144, never below 1.
    return std::max(1, int(std::lround(DpiManager::Instance().GetDpi() / 12.0)));
}

int CoronaFieldEditor::PositionPickRadius()
{
    // The same size as the disc DrawField paints, so the visible disc is the area to press.
    return DpiManager::ScaleFrom(25, 96);
}

// Selected fields first, so that of overlapping fields the selected one is hit first. With field 3
// selected out of five the order is 3, 0, 1, 2, 4.
std::vector<int> CoronaFieldEditor::PickOrder() const
{
    std::vector<int> order(mSelection.begin(), mSelection.end());
    std::sort(order.begin(), order.end());
    const int count = mFields ? mFields->ActiveCount() : 0;
    for (int i = 0; i < count; ++i)
        if (!IsFieldSelected(i))
            order.push_back(i);
    return order;
}

// Tests the parts of one field against the pointer in view pixels. The first hit goes to first,
// and every hit to all if a list is given. Both are left alone on a miss.
bool CoronaFieldEditor::HitField(int index, const Mouse& mouse, std::vector<Pick>* all, Pick* first) const
{
    if (!mFields || index < 0 || index >= mFields->ActiveCount())
        return false;
    const CoronaField* field = mFields->FieldAt(index);
    const Coord2d<float> p = field->Pos()->GetValue();
    const float mass = field->Mass()->GetSteppedValueOut();
    const float distZ = field->DistZ()->GetSteppedValueOut();
    const float distLength = field->DistLength()->GetSteppedValueOut();
    const float s = SampleFactor();
    // Aims at the middle of the pointer's pixel rather than its corner.
    const double px = double(mouse.pos.x) + 0.5, py = double(mouse.pos.y) + 0.5;
    auto hit = [&](float x, float y, int radius) {
        double vx = double(x * s), vy = double(y * s);
        if (mViewport)
            mViewport->GetMapper().forward.Map(double(x * s), double(y * s), &vx, &vy);
        return std::hypot(vx - px, vy - py) < double(radius);
    };
    struct Candidate {
        CoronaFieldEditor_SnapType::Enum part;
        float x, y;
        int radius;
    };
    const int hr = HandlePickRadius(), pr = PositionPickRadius();
    // The order decides overlaps: the small handles come before the large position disc. A mass
    // handle 10 pixels from the centre lies inside the disc at 96 dpi and could not be grabbed if
    // the position came first.
    const Candidate handles[] = {{CoronaFieldEditor_SnapType::MASS, p.x + mass, p.y, hr},
                                 {CoronaFieldEditor_SnapType::DIST_Z, p.x, p.y - distZ, hr},
                                 {CoronaFieldEditor_SnapType::DIST_LENGTH, p.x, p.y + distLength, hr},
                                 {CoronaFieldEditor_SnapType::POSITION, p.x, p.y, pr}};
    bool any = false;
    for (const Candidate& c : handles) {
        // While the curve is edited only the positions of the fields can be picked.
        if (mCurveEditor->IsEditMode() && c.part != CoronaFieldEditor_SnapType::POSITION)
            continue;
        if (!hit(c.x, c.y, c.radius))
            continue;
        if (!any && first)
            *first = Pick{c.part, index};
        any = true;
        // Without a list one hit is enough for the answer.
        if (!all)
            break;
        all->push_back(Pick{c.part, index});
    }
    return any;
}

CoronaFieldEditor::Pick CoronaFieldEditor::GetFieldPartAt(const Mouse& mouse) const
{
    Pick pick;
    if (!mFields)
        return pick;
    // HitField writes the pick only on a hit, so the first hit in pick order is the result.
    // Callers recognise a miss by a negative index.
    for (int i : PickOrder())
        if (HitField(i, mouse, nullptr, &pick))
            return pick;
    return Pick();
}

void CoronaFieldEditor::CollectFieldPartsAt(const Mouse& mouse)
{
    std::vector<Pick> found;
    if (mFields)
        for (int i : PickOrder())
            HitField(i, mouse, &found, nullptr);
    if (found.empty()) {
        mParts.clear();
        return;
    }
    // The old order is kept if the same parts are found, because PickOrder changes with the
    // selection. With positions of fields 1, 2 and 3 stacked, selecting 2 would reorder them to 2,
    // 1, 3, and repeated clicks would swing between 1 and 2 without reaching 3.
    const bool same =
        found.size() == mParts.size() && std::all_of(found.begin(), found.end(), [&](const Pick& p) {
            return std::find(mParts.begin(), mParts.end(), p) != mParts.end();
        });
    if (!same)
        mParts = found;
}

void CoronaFieldEditor::SelectOne(const Pick& pick, bool notify)
{
    mSelection = {pick.index};
    // Set directly instead of through UpdateSnapType, which would turn every single field into
    // POSITION.
    mSnapType = pick.part;
    SyncBox();
    if (notify)
        mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
}

bool CoronaFieldEditor::SelectOnPress(const Mouse& mouse)
{
    if (!mFields)
        return false;
    if (mShift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        ToggleFieldAt(mouse);
    else
        SelectFieldPartAt(mouse);
    return !mSelection.empty();
}

// Picks what a plain press selects. With one field selected, the active part is kept if it lies
// under the pointer, so that a drag moves it; stepping on to an overlapping part waits for the
// release in FinishFieldDrag.
void CoronaFieldEditor::SelectFieldPartAt(const Mouse& mouse)
{
    mCurvePress = false;
    Pick candidate;
    const bool single = mFields && mSnapType <= CoronaFieldEditor_SnapType::MASS && mSelection.size() == 1;
    const int selectedBefore = single ? *mSelection.begin() : -1;
    if (single) {
        CollectFieldPartsAt(mouse);
        if (mParts.empty()) {
            mLastPick = Pick();
        } else {
            const Pick current{mSnapType, selectedBefore};
            // The part active before the press, from which FinishFieldDrag looks for the next one.
            mLastPick = current;
            const Pick& front = mParts.front();
            if (front.index == selectedBefore && mSnapType == CoronaFieldEditor_SnapType::POSITION &&
                front.part != CoronaFieldEditor_SnapType::POSITION)
                candidate = front; // a handle of the selected field wins over its own position
            else if (std::find(mParts.begin(), mParts.end(), current) != mParts.end())
                candidate = current;
            else
                candidate = front;
        }
    } else {
        candidate = GetFieldPartAt(mouse);
        // With an empty list the release does not step on: the click that first selects a field
        // only selects it.
        mParts.clear();
        mLastPick = Pick();
    }
    if (candidate.index < 0) {
        // No field part was hit, so the curve gets its chance. If it takes the press, the field
        // selection stays and MousePress goes to state 2.
        if (mCurveEditor->MousePress(mouse)) {
            mCurvePress = true;
            return;
        }
        const bool had = !mSelection.empty();
        mSelection.clear();
        mSnapType = CoronaFieldEditor_SnapType::NONE;
        mBox.reset();
        if (had)
            mSelectionCallbacks.Process("", mSelection);
        mUpdateCallbacks.Process("");
        return;
    }
    // A change of part on the same field is no change of selection, so selection listeners are
    // spared.
    SelectOne(candidate, !single || candidate.index != selectedBefore);
}

void CoronaFieldEditor::ToggleFieldAt(const Mouse& mouse)
{
    mCurvePress = false;
    const Pick pick = GetFieldPartAt(mouse);
    if (pick.index < 0)
        return;
    // erase returns 0 when the field was not selected; only then is it added.
    if (!mSelection.erase(pick.index))
        mSelection.insert(pick.index);
    UpdateSnapType();
    mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
}

// Ends a part drag. After a click without movement it selects the part following mLastPick in the
// list under the pointer, going back to the front after the last, so repeated clicks walk through
// overlapping parts.
bool CoronaFieldEditor::FinishFieldDrag(const Mouse& /*mouse*/)
{
    if (!mFields)
        return false;
    mFieldsSnapHandler->ClearSnapped();
    if (mMoved || mParts.empty())
        return false;
    auto at = std::find(mParts.begin(), mParts.end(), mLastPick);
    if (at == mParts.end()) {
        SelectOne(mParts.front(), true);
        return false;
    }
    ++at;
    const Pick next = at == mParts.end() ? mParts.front() : *at;
    // With a single part in the list the next one is the same again, and nothing is reported.
    if (!(next == Pick{mSnapType, GetFirstSelectedField()}))
        SelectOne(next, true);
    return false;
}

namespace {

int line_width()
{
    // 1 pixel at 96 dpi and 2 at 144.
    return std::max(1, int(std::lround(DpiManager::Instance().GetDpi() / 96.0)));
}

void draw_marker(QPainter* painter, QPointF at, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    // The pictures are stored at four times their size on a 96-dpi screen: one 128 pixels wide is
    // drawn 32 wide there.
    const int tw = DpiManager::ScaleFrom(pixmap.width() / 4, 96),
              th = DpiManager::ScaleFrom(pixmap.height() / 4, 96);
    painter->drawPixmap(QRectF(at.x() - tw * 0.5, at.y() - th * 0.5, tw, th), pixmap,
                        QRectF(0, 0, pixmap.width(), pixmap.height()));
}

} // namespace

// Chooses colour and marker for one part; kind is 0 position, 1 length, 2 z distance, 3 mass, the
// values mSnapType has for them. The marker is the second index of mMarkers, or -1 for none. Under
// a frame only the centres of the selected fields look active, as the frame moves the fields and
// no single handle.
void CoronaFieldEditor::PartStyle(int index, int kind, QColor* colour, int* marker) const
{
    const bool selected = IsFieldSelected(index);
    if (mCurveEditor->IsEditMode()) {
        *marker = kind == 0 ? 0 : -1;
        *colour = (kind == 0 && selected) ? QColor(100, 160, 240, 255) : QColor(170, 170, 170, 80);
    } else if (mEnabled && selected &&
               (int(mSnapType) == kind || (mSnapType == CoronaFieldEditor_SnapType::BOX && kind == 0))) {
        *marker = 2;
        *colour = QColor(255, 200, 60, 255);
    } else if (mEnabled && selected) {
        *marker = 1;
        *colour = QColor(100, 160, 240, 255);
    } else {
        *marker = 0;
        *colour = QColor(170, 170, 170, 255);
    }
}

void CoronaFieldEditor::Draw(QPainter* painter)
{
    if (!mFields || !painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (mDragging) {
        // The curve lies below the fields, except in edit mode, where it is drawn after them to
        // stay visible.
        if (!mCurveEditor->IsEditMode())
            mCurveEditor->Draw(painter);
        const int count = mFields->ActiveCount();
        // Unselected fields go first, so the selected ones end up on top, in keeping with their
        // priority when picking.
        for (int i = 0; i < count; ++i)
            if (!IsFieldSelected(i))
                DrawField(painter, i);
        for (int i : PickOrder())
            if (IsFieldSelected(i))
                DrawField(painter, i);
        if (mCurveEditor->IsEditMode())
            mCurveEditor->Draw(painter);
        mFieldsSnapHandler->DrawSnapLines(painter);
        if (mEnabled && mBox) {
            painter->setPen(
                QPen(QBrush(QColor("#c8c8c8")), line_width(), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            mBox->Draw(painter);
        }
    }
    // The crop band shows even with hidden handles, since crop mode works without them.
    if (mDragging || IsCropMode())
        DrawRubberBand(painter);
    painter->restore();
}

void CoronaFieldEditor::DrawRubberBand(QPainter* painter)
{
    if (!mHasRubberBand)
        return;
    QColor c("#c8c8c8");
    c.setAlpha(125);
    painter->setPen(QPen(c, line_width(), IsCropMode() ? Qt::DashLine : Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    // QRect needs the top left corner first; a band drawn up or to the left would otherwise give a
    // negative size.
    const QRect r(QPoint(std::min(mBand[0], mBand[2]), std::min(mBand[1], mBand[3])),
                  QPoint(std::max(mBand[0], mBand[2]), std::max(mBand[1], mBand[3])));
    painter->drawRects(&r, 1);
}

void CoronaFieldEditor::DrawField(QPainter* painter, int i)
{
    const CoronaField* field = mFields->FieldAt(i);
    const float s = SampleFactor();
    const Coord2d<float> p = field->Pos()->GetValue();
    double X = double(p.x * s), Y = double(p.y * s);
    if (mViewport)
        mViewport->GetMapper().forward.Map(double(p.x * s), double(p.y * s), &X, &Y);
    // Factor from field units to view pixels: at a view scale of 0.5 and a sample factor of 2 a
    // mass of 40 is 40 pixels long.
    const double z = double(mViewport ? mViewport->GetScale() : 1.0f) * s;
    const double m = field->Mass()->GetSteppedValueOut(), Zd = field->DistZ()->GetSteppedValueOut();
    const double L = field->DistLength()->GetSteppedValueOut();
    const double mz = m * z;
    // Pulls the mass handle half a pixel towards the centre on either side, so 40 becomes 39.5 and
    // -40 becomes -39.5. A zero mass stays on the centre.
    const double mx = mz > 0 ? mz - 0.5 : (mz < 0 ? mz + 0.5 : 0.0);
    const bool curve = mCurveEditor->IsEditMode();
    const QPointF points[4] = {{X, Y}, {X, Y + L * z}, {X, Y - Zd * z}, {X + mx, Y}};
    QColor colour[4];
    int marker[4];
    for (int k = 0; k < 4; ++k)
        PartStyle(i, k, &colour[k], &marker[k]);
    auto pixmap = [&](int k) {
        if (marker[k] >= 0)
            draw_marker(painter, points[k], mMarkers[k][marker[k]]);
    };
    auto pen = [&](int k) { painter->setPen(QPen(colour[k], line_width())); };
    const bool selected = IsFieldSelected(i);
    // The part to be emphasised, also an index into points; -1 for unselected fields and under a
    // frame.
    const int active = (selected && mSnapType <= CoronaFieldEditor_SnapType::MASS) ? int(mSnapType) : -1;

    painter->setBrush(Qt::NoBrush);
    QColor ring = (curve && selected) ? QColor(170, 170, 170, 255) : colour[0];
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ring, DpiManager::ScaleFrom(2, 96)));
    // Mass may be negative, a radius may not.
    const double r = std::fabs(mz);
    painter->drawEllipse(QRectF(X - r, Y - r, 2 * r, 2 * r));
    painter->setRenderHint(QPainter::Antialiasing, false);
    pixmap(0);
    for (int k = 1; k <= 3; ++k) {
        pen(k);
        // In curve edit mode only the mass line is left.
        if (!curve || k == 3)
            painter->drawLine(QLineF(points[0], points[k]));
    }
    // Drawn once more so that the other lines do not cover it. Position is 0 and has no line.
    if (active > 0 && (!curve || active == 3)) {
        pen(active);
        painter->drawLine(QLineF(points[0], points[active]));
    }
    QColor disc = colour[0];
    disc.setAlpha(125);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(disc);
    const double dr = DpiManager::ScaleFrom(25, 96);
    painter->drawEllipse(QPointF(X, Y), dr, dr);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Painted after the translucent disc, which would otherwise tint the markers; the active one
    // goes last, on top of the rest.
    for (int k = 0; k < 4; ++k)
        pixmap(k);
    if (active > 0)
        pixmap(active);
}

float CoronaFieldEditor::SampleFactor() const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    const float s = canvas ? canvas->GetSampleFactor() : 1.0f;
    // Callers divide by this, so a missing canvas and a zero, negative or non-finite factor all
    // give 1.
    return (std::isfinite(s) && s > 0.0f) ? s : 1.0f;
}

// Multiplies mass and both distances by factor, clamped as they are set. Callers pass the square
// of the scale they apply to positions: fields moved twice as far apart get a mass of 40 instead
// of 10. The caller holds the fields' mutex.
void CoronaFieldEditor::ScaleLengths(CoronaField* field, double factor)
{
    for (ParameterFloat* p : {field->Mass(), field->DistZ(), field->DistLength()}) {
        float v = float(double(p->GetValue()) * factor);
        p->SetValueOutClamped(v);
    }
}

// Covers the centres of the selected fields in canvas pixels, not their mass rings. With nothing
// selected the box comes back inverted, x0 above x1.
BoundingBox<float> CoronaFieldEditor::GetBoundingBox() const
{
    const float big = std::numeric_limits<float>::max();
    BoundingBox<float> b(big, big, -big, -big);
    if (!mFields)
        return b;
    const float s = SampleFactor();
    for (int i : mSelection) {
        const Coord2d<float> p = mFields->FieldAt(i)->Pos()->GetValue();
        b = BoundingBox<float>(std::min(b.x0, p.x * s), std::min(b.y0, p.y * s), std::max(p.x * s, b.x1),
                               std::max(p.y * s, b.y1));
    }
    return b;
}

// The box of the selected centres after a turn by angle about centre, with coordinates relative to
// that centre.
BoundingBox<float> CoronaFieldEditor::GetRotatedBoundingBox(float angle, Coord2d<int> centre,
                                                            bool centred) const
{
    const float big = std::numeric_limits<float>::max();
    BoundingBox<float> b(big, big, -big, -big);
    if (!mFields)
        return b;
    const float s = SampleFactor();
    const double c = std::cos(double(angle)), sn = std::sin(double(angle));
    for (int i : mSelection) {
        const Coord2d<float> p = mFields->FieldAt(i)->Pos()->GetValue();
        const float dx = p.x * s - float(centre.x), dy = p.y * s - float(centre.y);
        const float rx = float(c * dx - sn * dy), ry = float(sn * dx + c * dy);
        b = BoundingBox<float>(std::min(b.x0, rx), std::min(b.y0, ry), std::max(rx, b.x1),
                               std::max(ry, b.y1));
    }
    // Shifts the box so that its middle is at zero, 10 to 30 becoming -10 to 10. An inverted box
    // from an empty selection is left alone.
    if (centred && b.x0 <= b.x1) {
        const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
        b = BoundingBox<float>(b.x0 - cx, b.y0 - cy, b.x1 - cx, b.y1 - cy);
    }
    return b;
}

void CoronaFieldEditor::Translate(float dx, float dy)
{
    // Tested before the change flag is set: an empty step must not count as an edit, and a
    // non-finite one would ruin the positions for good.
    if (!mFields || dx * dx + dy * dy == 0.0f || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    mChangedSincePress = true;
    const float s = SampleFactor();
    // The frame works in canvas pixels; at a sample factor of 2 a step of 10 moves the fields by
    // 5.
    const float fx = dx / s, fy = dy / s;
    WithdrawAnimationWrites(SelectedFields());
    QMutexLocker lock(&mFields->GetMutex().mutex);
    for (int i : mSelection) {
        ParameterCoord2f* pos = mFields->FieldAt(i)->Pos();
        const Coord2d<float> p = pos->GetValue();
        pos->SetValue(Coord2d<float>(p.x + fx, p.y + fy));
    }
    mGeometryEdited = true;
    // The frame shown from the animation cache no longer matches the fields.
    AnimationManager::Instance().InvalidateCurrentFrame();
}

// Scales, then turns the selected fields about (px, py), given in canvas pixels. k works
// inversely: with 0.5 a field 10 from the pivot goes to 20 and its mass of 10 becomes 40. A k of
// -1 mirrors the positions through the pivot and leaves the lengths, which go by the square.
void CoronaFieldEditor::ScaleRotate(float k, float angle, float px, float py)
{
    if (!mFields || (k == 1.0f && angle == 0.0f) || !std::isfinite(k) || k == 0.0f || !std::isfinite(angle))
        return;
    mChangedSincePress = true;
    const float s = SampleFactor();
    const Coord2d<float> pivot(px / s, py / s);
    WithdrawAnimationWrites(SelectedFields());
    QMutexLocker lock(&mFields->GetMutex().mutex);
    if (k != 1.0f)
        for (int i : mSelection) {
            CoronaField* field = mFields->FieldAt(i);
            const Coord2d<float> p = field->Pos()->GetValue();
            const float inv = 1.0f / k;
            field->Pos()->SetValue(
                Coord2d<float>((p.x - pivot.x) * inv + pivot.x, (p.y - pivot.y) * inv + pivot.y));
            ScaleLengths(field, 1.0 / (double(k) * double(k)));
        }
    if (angle != 0.0f) {
        // In canvas coordinates a positive angle turns x towards y: by 90 degrees a field at (10,
        // 0) from the pivot goes to (0, 10).
        const double c = std::cos(double(angle)), sn = std::sin(double(angle));
        for (int i : mSelection) {
            ParameterCoord2f* pos = mFields->FieldAt(i)->Pos();
            const Coord2d<float> p = pos->GetValue();
            const double dx = double(p.x) - pivot.x, dy = double(p.y) - pivot.y;
            pos->SetValue(
                Coord2d<float>(float(pivot.x + c * dx - sn * dy), float(pivot.y + sn * dx + c * dy)));
        }
    }
    mGeometryEdited = true;
    // The frame shown from the animation cache no longer matches the fields.
    AnimationManager::Instance().InvalidateCurrentFrame();
}

void CoronaFieldEditor::SetRubberBand(int x1, int y1, int x2, int y2)
{
    mHasRubberBand = true;
    mBand[0] = x1;
    mBand[1] = y1;
    mBand[2] = x2;
    mBand[3] = y2;
}

bool CoronaFieldEditor::IsRubberBandActive() const
{
    if (!mHasRubberBand)
        return false;
    const int threshold = mState == 4 ? 5 : 0;
    return std::abs(mBand[2] - mBand[0] + 1) > threshold && std::abs(mBand[3] - mBand[1] + 1) > threshold;
}

// Moves and scales the whole set so that the band's area fills the canvas. The band is first
// widened to the canvas's aspect ratio, then mapped to field units, and its left top corner
// becomes the new origin.
void CoronaFieldEditor::CropToRubberBand()
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    if (!mFields || !canvas || !mHasRubberBand)
        return;
    const int x1 = mBand[0], y1 = mBand[1], x2 = mBand[2], y2 = mBand[3];
    const float w = float(std::abs(x2 - x1 + 1)), h = float(std::abs(y2 - y1 + 1));
    // A click or a tiny band crops nothing, and an empty canvas has no aspect ratio.
    if (w <= 5.0f || h <= 5.0f || canvas->GetWidth() < 1 || canvas->GetHeight() < 1)
        return;
    const float aspect = float(canvas->GetWidth()) / float(canvas->GetHeight());
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    int left = std::min(x1, x2), top = std::min(y1, y2), right = std::max(x1, x2), bottom = std::max(y1, y2);
    if (w / h != aspect) {
        // Only the side that is too short grows, so the whole band stays in the crop. On a 2000 by
        // 1000 canvas a band from 100 to 199 both ways becomes 200 by 100, with x running from 50
        // to 249 and y unchanged.
        const float W = w / h < aspect ? aspect * h : w;
        const float H = w / h < aspect ? h : w / aspect;
        left = int(float(cx) + 1.0f - W * 0.5f);
        top = int(float(cy) + 1.0f - H * 0.5f);
        right = left + int(W) - 1;
        bottom = top + int(H) - 1;
    }
    const float s = SampleFactor();
    double ax = left, ay = top, bx = right, by = bottom;
    if (mViewport) {
        const AffineTransformMapper m = mViewport->GetMapper();
        m.inverse.Map(double(left), double(top), &ax, &ay);
        m.inverse.Map(double(right), double(bottom), &bx, &by);
    }
    const Coord2d<float> c0(float(ax) / s, float(ay) / s), c1(float(bx) / s, float(by) / s);
    const float span = c1.x - c0.x;
    // With a sample factor of 1, a span of 500 on a 2000 wide canvas gives 4: a field on the left
    // edge goes to x = 0, one 100 further right to 400, and the lengths grow 16 times.
    const float f = float(canvas->GetWidth()) / span;
    // A view turned so far that the crop has no width gives no finite scale: the fields stay.
    if (std::fabs(span) < 1e-6f || !std::isfinite(f))
        return;
    WithdrawAnimationWrites(AllFields());
    QMutexLocker lock(&mFields->GetMutex().mutex);
    // Every field is moved, not only the active ones, so one activated later fits the cropped
    // picture too.
    for (int i = 0; i < CoronaFields::kFieldCount; ++i) {
        CoronaField* field = mFields->FieldAt(i);
        const Coord2d<float> p = field->Pos()->GetValue();
        field->Pos()->SetValue(Coord2d<float>((p.x - c0.x) * f, (p.y - c0.y) * f));
        ScaleLengths(field, double(f) * double(f));
    }
}

void CoronaFieldEditor::StepScaleFields(int steps)
{
    if (!mFields || steps == 0 || !mEnabled)
        return;
    // Taken once before the loop, so that all steps scale about the same point.
    const Coord2d<float> c = mFields->GetCentroid();
    // Positive steps contract and negative ones spread, by 5 percent a step: two positive steps
    // bring a field 100 from the centroid to 95 and then 90.25. The second factor is the square of
    // the first, for the lengths.
    const double k = steps > 0 ? 0.95 : 1.05;
    const double k2 = steps > 0 ? 0.9025 : 1.1025;
    WithdrawAnimationWrites(AllFields());
    QMutexLocker lock(&mFields->GetMutex().mutex);
    for (int n = 0; n < std::abs(steps); ++n)
        for (int i = 0; i < CoronaFields::kFieldCount; ++i) {
            CoronaField* field = mFields->FieldAt(i);
            const Coord2d<float> p = field->Pos()->GetValue();
            field->Pos()->SetValue(
                Coord2d<float>(float((p.x - c.x) * k + c.x), float((p.y - c.y) * k + c.y)));
            ScaleLengths(field, k2);
        }
    mGeometryEdited = true;
    // The frame shown from the animation cache no longer matches the fields.
    AnimationManager::Instance().InvalidateCurrentFrame();
}

std::vector<float> CoronaFieldEditor::SnapTargets(bool xAxis) const
{
    std::vector<float> out;
    if (!mFields)
        return out;
    const float s = SampleFactor();
    const int count = mFields->ActiveCount();
    for (int i = 0; i < count; ++i) {
        // The selected fields are the ones being moved; as targets they would hold themselves in
        // place.
        if (IsFieldSelected(i))
            continue;
        const Coord2d<float> p = mFields->FieldAt(i)->Pos()->GetValue();
        // Whole canvas pixels, toward zero, as the guides and the canvas edges are.
        out.push_back(std::trunc((xAxis ? p.x : p.y) * s));
    }
    return out;
}

SnapHandlerInterface* CoronaFieldEditor::GetFieldsSnapHandler() const
{
    return mFieldsSnapHandler.get();
}

std::shared_ptr<BboxEditorSnapHandler> CoronaFieldEditor::MakeBoxSnapHandler(BoundingBoxEditor* box) const
{
    auto handler = std::make_shared<BoxSnapHandler>(mViewport, box, this);
    // The frame is rebuilt whenever several fields get selected, so the setting has to be carried
    // over to each new handler.
    handler->mEnabled = mLockOnGuides;
    return handler;
}

// A quick render while dragging, with the bilinear deposit switched off until RequestFinalRender
// puts it back. Does nothing if the painter is not a Painter.
void CoronaFieldEditor::RequestPreviewRender()
{
    auto* painter = dynamic_cast<Painter*>(mPainter);
    if (BrushCorona* brush = painter ? painter->GetBrushCorona() : nullptr) {
        brush->SetBilinearDeposit(false);
        brush->SetBilinearDepositAllowed(false);
        brush->RequestRender();
    }
}

void CoronaFieldEditor::RequestFinalRender()
{
    auto* painter = dynamic_cast<Painter*>(mPainter);
    if (!painter || !mFields)
        return;
    if (BrushCorona* brush = painter->GetBrushCorona()) {
        brush->SetBilinearDeposit(true);
        // The deposit is allowed only when the canvas is not resampled, that is at a factor of
        // exactly 1.
        brush->SetBilinearDepositAllowed(SampleFactor() == 1.0f);
        // Bounded: the drag's open-ended preview render ends with this one.
        brush->RequestRender(BrushCorona::kRequestedRenderUpdates);
    }
    // The layer whose fields were edited, found by its field set in the painter thread (with two
    // corona layers, the first one need not be it); a layer removed meanwhile is simply not found.
    const CoronaFields* edited = mFields;
    // The captured field set is only compared by address and not read, so the task can run even
    // after the set has gone.
    painter->ExecuteInPainterThread(
        [painter, edited] {
            LayerManager* layers = painter->GetLayerManager();
            for (int i = 0; layers && i < layers->GetLayerCount(); ++i)
                if (auto* corona = dynamic_cast<LayerCorona*>(layers->GetLayerByIndex(i)))
                    if (corona->GetCoronaFields() == edited)
                        corona->render_requested.store(true);
        },
        "");
}
