#pragma once

#include "core/bounding_box_editable.h"
#include "core/callbacks.h"
#include "core/coord2d.h"
#include "model/corona/corona_field.h"
#include "model/corona/corona_field_editor_interface.h"

#include <QColor>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class Action;
class ActionAddKeyframes;
class ActionChangeCoronaFields;
class BboxEditorSnapHandler;
class BoundingBoxEditor;
class SnapHandlerInterface;
class CurveEditor;
class KeyframeStoreInterface;
class Mouse;
class PainterInterface;
class Parameter;
class QPainter;
class Viewport;

// What is selected in the corona field editor.
struct CoronaFieldEditor_SnapType {
    enum Enum { POSITION = 0, DIST_LENGTH = 1, DIST_Z = 2, MASS = 3, BOX = 4, NONE = 5 };
};

// The on-canvas editor of the current corona layer's fields: their selection, their markers and the
// keyframe curve of the first selected field, whose drags it hands to its curve editor and records as
// undo steps. A field is named by its position in the set's order (0 .. COUNT-1). It keeps no field set
// of its own: the canvas widget hands it the current corona layer's set, or none, whenever the layer or
// the artwork changes. GUI thread only.
class CoronaFieldEditor : public CoronaFieldEditorInterface, public BoundingBoxEditableObject {
public:
    explicit CoronaFieldEditor(PainterInterface* painter, KeyframeStoreInterface* store = nullptr);
    ~CoronaFieldEditor() override;
    CoronaFieldEditor(const CoronaFieldEditor&) = delete;
    CoronaFieldEditor& operator=(const CoronaFieldEditor&) = delete;

    // CoronaFieldEditorInterface.
    void SetDragging(bool on) override;
    CoronaFields* GetCoronaFields() const override { return mFields; }
    void SetCoronaFields(CoronaFields* fields) override;
    CoronaFieldEditorState GetEditState() const override;
    void RestoreEditState(const CoronaFieldEditorState& state) override;
    bool IsDragging() const { return mDragging; }

    // Whether a press belongs to the editor rather than to the corona brush: one on a field part, any
    // press while fields are selected (a press beside them clears the selection or goes to the curve)
    // or while the curve is edited, and Shift presses (they add fields to the selection); while the
    // timeline plays or renders, every press.
    bool WantsPress(const Mouse& mouse) const;
    void MousePress(const Mouse& mouse);
    void MouseMove(const Mouse& mouse);
    void MouseRelease(const Mouse& mouse);
    int GetCursorShape(const Mouse& mouse);
    // The overlay: the fields (unselected first), the curve under them or, in edit mode, over them,
    // the guides, the frame and the rubber band.
    void Draw(QPainter* painter);
    void DrawField(QPainter* painter, int index);
    void DrawRubberBand(QPainter* painter);
    // The colour and marker (0 plain, 1 blue, 2 red, -1 none) of a field part.
    void PartStyle(int index, int kind, QColor* colour, int* marker) const;

    const std::unordered_set<int>& GetSelectedFields() const { return mSelection; }
    bool IsFieldSelected(int index) const { return mSelection.count(index) != 0; }
    // The smallest selected index, so that the field shown does not depend on the hash order; -1 when
    // nothing is selected.
    int GetFirstSelectedField() const;
    CoronaFieldEditor_SnapType::Enum GetSnapType() const { return mSnapType; }
    bool HasEditableSelection() const;
    // Replaces the selection, dropping indices that are not active fields, and tells the listeners.
    void SetSelection(const std::unordered_set<int>& selection);
    void SetSelectedFields(const std::unordered_set<int>& selection) { SetSelection(selection); }
    void ClearSelection();

    // Commands, each one undo step; false where nothing was done. The clipboard is the editor's own.
    bool Copy();
    bool CopySingleField();
    bool CopySelectedFields();
    bool Cut();
    bool Duplicate(const Mouse& mouse);
    // The clipboard as new active fields, offset by 20 more field units for each paste after a copy
    // (the first paste after a cut lands in place); refused with a message beyond twelve fields.
    bool PasteFields(const Mouse& mouse);
    // The selected fields, or the last active one when none is selected.
    void DeleteFields();
    void AddField();
    void SetFieldCount(int n);
    bool SelectAll(const Mouse& mouse);
    // Mass and distances of the one copied field onto the one selected field.
    bool PasteFieldSettings();
    // A new random layout for the canvas (an undo step too: it replaces the whole layout).
    void RandomizeFields(std::uint32_t seed = 0);
    std::size_t GetClipboardSize() const { return mClipboard.size(); }

    // An undo step gathers what one gesture changed: the curve editor's record (and the field change,
    // once recorded by its own action).
    void BeginFieldsAction();
    void EndFieldsAction();
    // Keys of the covered fields (every active field with the animation's all-fields switch, else the
    // selected ones), their four animated parameters each, at the animation's current frame. While the
    // auto-keyframe switch is on, field gestures key what they move, in the gesture's undo step. Only an
    // editor whose curves show the animation store keys anything.
    bool IsAutoKeyframing() const;
    void AddKeyframes();

    void SetLockOnGuides(bool on);
    bool IsLockOnGuides() const { return mLockOnGuides; }
    // Off while the timeline plays or renders: presses only toggle the handles, the fields stay put.
    void SetEnabled(bool on);
    bool IsEnabled() const { return mEnabled; }
    // The gate of the user's edits of the fields (the canvas, the Corona Fields menu, the timeline's
    // keys): false while their layer is locked or hidden; `say` puts the reason in the status line (the
    // layers' refuses_edits). Undo and redo do not ask.
    bool FieldsTakeEdits(bool say) const;
    void SetCropMode(bool on);
    bool IsCropMode() const { return mState == 4; }

    CurveEditor* GetCurveEditor() const { return mCurveEditor.get(); }
    // While fields are dragged the corona brush renders quick previews (one-cell deposits); after the
    // release it renders the edited layer in full. Without a corona brush only the layer is marked.
    void RequestPreviewRender();
    void RequestFinalRender();
    Viewport* GetViewport() const { return mViewport; }
    PainterInterface* GetPainter() const { return mPainter; }
    // The selection as a box-editable object, in canvas units (field units times the sample factor).
    BoundingBox<float> GetBoundingBox() const override;
    BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> centre, bool centred) const override;
    void Translate(float dx, float dy) override;
    void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) override;
    // The fields keep their lengths round: one-axis scaling does nothing.
    void ScaleAxis(float, int, float, float, float) override {}

    // The crop rectangle (view pixels, corners as drawn) of crop mode.
    void SetRubberBand(int x1, int y1, int x2, int y2);
    void ClearRubberBand() { mHasRubberBand = false; }
    bool IsRubberBandActive() const;
    // Maps the crop rectangle, widened to the canvas's aspect about its centre, onto the whole canvas:
    // all twelve fields move and scale with it. Nothing for a rectangle of no usable width.
    void CropToRubberBand();
    // All twelve fields about the centroid of the active ones: each positive step shrinks by 0.95, each
    // negative one enlarges by 1.05 (lengths by the squares).
    void StepScaleFields(int steps);
    bool IsChangedSincePress() const { return mChangedSincePress; }
    bool IsGeometryEdited() const { return mGeometryEdited; }
    void ClearGeometryEdited() { mGeometryEdited = false; }

    // Snap targets of dragged fields: the x (or y) canvas coordinates of the active fields that are not
    // selected, truncated toward zero to whole pixels. Empty without a field set.
    std::vector<float> SnapTargets(bool xAxis) const;
    // Snaps a dragged single field's position (lock on guides switches it on).
    SnapHandlerInterface* GetFieldsSnapHandler() const;
    // A snap handler for a box editor framing several fields: the moved box snaps by its centre.
    std::shared_ptr<BboxEditorSnapHandler> MakeBoxSnapHandler(BoundingBoxEditor* box) const;
    // The frame around several selected fields (null otherwise): its handles move, scale and turn them.
    BoundingBoxEditor* GetBoundingBoxEditor() const { return mBox.get(); }

    // A field part under the pointer: (part 0..3, field index), or (NONE, -1).
    struct Pick {
        CoronaFieldEditor_SnapType::Enum part = CoronaFieldEditor_SnapType::NONE;
        int index = -1;
        bool operator==(const Pick& o) const { return part == o.part && index == o.index; }
    };
    // The first part under the pointer, selected fields first (handles before positions; only positions
    // while the curve editor is in edit mode).
    Pick GetFieldPartAt(const Mouse& mouse) const;
    // Every part under the pointer, in the same order; an unchanged set keeps its old order, so that
    // repeated clicks on one spot step through it.
    void CollectFieldPartsAt(const Mouse& mouse);
    const std::vector<Pick>& GetPartsUnderPointer() const { return mParts; }
    // The press's selection: Shift toggles a field, a plain click selects a part (or hands the press to
    // the curve editor when nothing is hit). True when something is selected afterwards.
    bool SelectOnPress(const Mouse& mouse);
    void SelectFieldPartAt(const Mouse& mouse);
    void ToggleFieldAt(const Mouse& mouse);
    // Moves the selected part of the first selected field to the pointer (after a small threshold when
    // several parts lay under the press): a position with its grab offset and snapping, a length as the
    // pointer's distance from the position along its axis.
    void DragHandle(const Mouse& mouse);
    // The selection from the rubber band: fields inside it toggle their state at the band's start.
    void UpdateRubberBandSelection();
    bool RubberBandContains(float x, float y) const;
    bool HasRubberBand() const { return mHasRubberBand; }
    // The release of a press on a part that moved nothing: the next part under the pointer.
    bool FinishFieldDrag(const Mouse& mouse);
    // Shift and Control as the canvas forwards them while the handles are shown: the frame around
    // several fields looks again at its handle under the pointer. Code 0 none, 1 Control, 2 Shift.
    void SetShiftPressed(bool on);
    void SetModifierKey(int code);
    static int HandlePickRadius();
    static int PositionPickRadius();

    using SelectionCallbacks = Callbacks_Impl<CALLBACKS_THREADED, const std::unordered_set<int>&>;
    using DraggingCallbacks = Callbacks_Impl<CALLBACKS_THREADED, bool>;
    using UpdateCallbacks = Callbacks_Impl<CALLBACKS_THREADED>;
    using EditFinishedCallbacks = Callbacks_Impl<CALLBACKS_THREADED>;
    SelectionCallbacks& GetSelectionCallbacks() { return mSelectionCallbacks; }
    DraggingCallbacks& GetDraggingCallbacks() { return mDraggingCallbacks; }
    // Fired at every pointer release the editor handles.
    EditFinishedCallbacks& GetEditFinishedCallbacks() { return mEditFinishedCallbacks; }
    void AddUpdateCallback(QThread* thread, const std::function<void()>& fn, bool callNow);

private:
    class FieldsSnapHandler;
    class BoxSnapHandler;
    void UpdateSnapType();
    // Makes, refits or removes the frame to match the selection.
    void SyncBox();
    // The box editor's pointer step on the editor's own record of the pointer.
    int BoxStep(const Mouse& mouse, bool held);
    // The cursors of GetCursorShape: over the frame around several fields its handle's, elsewhere what
    // a press would pick.
    int BoxCursor(const Mouse& mouse);
    int HoverCursor(const Mouse& mouse) const;
    // Whether a press on the frame's handle goes to the frame, not to the field part under it: always
    // without Shift; with Shift only on a handle (not the inside) where no field part lies.
    bool BoxTakesPress(const Mouse& mouse, int handle, bool shift) const;
    float SampleFactor() const;
    Coord2d<float> ViewToFields(Coord2d<float> view) const;
    // Scales the three stored lengths (signed squares) of a field by factor.
    static void ScaleLengths(CoronaField* field, double factor);
    // Whether a part of the field lies under the pointer, and which.
    bool HitField(int index, const Mouse& mouse, std::vector<Pick>* all, Pick* first) const;
    // Selected fields in ascending order, then the other active ones.
    std::vector<int> PickOrder() const;
    void SelectOne(const Pick& pick, bool notify);
    // The covered fields' animated parameters: position, length distance, z distance, mass each.
    std::vector<Parameter*> KeyedParameters(bool allFields = false) const;
    // Before the editor sets the fields' values by hand: the animation's values handed over for them and
    // not written yet must land neither over the edit nor under the key auto-keying reads back.
    static void WithdrawAnimationWrites(const std::vector<CoronaField*>& fields);
    // The fields at the positions of the selection, or every field of the pool.
    std::vector<CoronaField*> SelectedFields() const;
    std::vector<CoronaField*> AllFields() const;

    PainterInterface* mPainter;
    Viewport* mViewport;
    CoronaFields* mFields = nullptr;
    std::unordered_set<int> mSelection;
    CoronaFieldEditor_SnapType::Enum mSnapType = CoronaFieldEditor_SnapType::NONE;
    bool mDragging = false;
    bool mEnabled = true;
    bool mLockOnGuides = false;
    // 0 select, 1 a field part was pressed, 2 the curve editor owns the press, 3 the box, 4 crop.
    int mState = 0;
    // The cursor last answered; a drag keeps it to its end.
    int mLastCursor = 3;
    std::unique_ptr<ActionChangeCoronaFields> mPendingFieldAction;
    std::unique_ptr<ActionAddKeyframes> mPendingKeyframeAction;
    bool mKeysInAnimation = false;
    bool mChangedSincePress = false;
    bool mGeometryEdited = false;
    bool mHasRubberBand = false;
    bool mShift = false;
    bool mHadEmptySelectionAtPress = false;
    bool mCurvePress = false;
    bool mMoved = false;
    std::vector<Pick> mParts;
    Pick mLastPick;
    Coord2d<float> mGrabOffset{0.0f, 0.0f};
    Coord2d<float> mPressPos{0.0f, 0.0f};
    std::unordered_set<const CoronaField*> mBandStart;
    int mBand[4] = {0, 0, 0, 0};
    std::unique_ptr<CurveEditor> mCurveEditor;
    std::unique_ptr<FieldsSnapHandler> mFieldsSnapHandler;
    Mouse* mBoxMouse;
    // Markers by part (snap types 0..3) and colour (plain, blue, red).
    QPixmap mMarkers[4][3];
    std::vector<CoronaField> mClipboard;
    int mPasteCounter = 0;
    bool mCutMark = false;
    std::unique_ptr<BoundingBoxEditor> mBox;
    SelectionCallbacks mSelectionCallbacks;
    DraggingCallbacks mDraggingCallbacks;
    UpdateCallbacks mUpdateCallbacks;
    EditFinishedCallbacks mEditFinishedCallbacks;
};
