// The pointer handling of the timeline's ruler and its keyframe operations: selecting, dragging, copying,
// cutting, pasting and deleting the keyframes of the animated fields, each edit one undo step.
#include "qt/panels/timeline_widget.h"

#include "actions/action_keyframes.h"
#include "actions/actions.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimeLine>

#include <algorithm>

namespace {

// One shared store holds the keys, the bounds and the modes used below. What the widget keeps
// beside it (clipboard, moving keys, other keys) are Keyframe values paired with raw Parameter
// pointers, so they follow no later change in the store and have to be gathered again.
AnimationManager& edit_store()
{
    return AnimationManager::Instance();
}

} // namespace

// The operations that reach through mpEditor->GetSource() ask this first, since both the editor
// and its source can be null.
bool TimelineWidget::Ready() const
{
    return mPainterInitialized && mpEditor && mpEditor->GetSource();
}

// The editor has to be set before this runs: without one the widget counts as initialized but no
// selection callback is registered.
void TimelineWidget::PainterInitializationFinished()
{
    mPainterInitialized = true;
    if (!mpEditor)
        return;
    // The guarded pointer turns null with the widget, so a callback arriving afterwards does
    // nothing.
    QPointer<TimelineWidget> self = this;
    auto weak = mpEditor->selectionChangedCallbacks.AddAndExecute(
        "", thread(),
        [self](const std::unordered_set<int>&) {
            if (!self)
                return;
            self->mSelectedFrames.clear();
            self->mMovingKeyframes.clear();
            self->mpRuler->update();
        },
        !mpEditor->selectionChangedCallbacks.IsBlocked(), mpEditor->GetSelectedFields());
    KeyframeFieldEditor* editor = mpEditor;
    // The editor is captured as a plain pointer, so it must still exist when the registrations are
    // taken back.
    mUnsubscribe.push_back([editor, weak]() { editor->selectionChangedCallbacks.Remove(weak.lock()); });
}

// The gathered keys point at parameters of the set that was replaced. With mSelectedFrames empty
// DragStep returns at once, so a drag under way cannot write to them.
void TimelineWidget::FieldsReplaced()
{
    mSelectedFrames.clear();
    mMovingKeyframes.clear();
    mpRuler->update();
}

void TimelineWidget::OpenMenu(QMenu* menu, const QPoint& globalPos)
{
    QMenu* other = menu == &mKeyframeMenu ? &mPasteMenu : &mKeyframeMenu;
    other->close();
    // Copy only reads the keys: it stays enabled on a closed layer. Chosen frames that hold no key give
    // Copy, Cut and Delete nothing to work on.
    const bool edits = KeysWouldTakeEdits();
    const bool keys = SelectionHoldsKeys();
    // Both conditions mirror the refusal in PasteKeyframes, which measures its shift from the
    // first copied frame and so needs that set filled too.
    const bool pastable = !GetPastableKeyframes().empty() && !mCopiedFrames.empty();
    mpCopyEntry->setEnabled(keys);
    mpCutEntry->setEnabled(edits && keys);
    mpPasteEntry->setEnabled(edits && pastable);
    // RemoveSelectedKeyframes returns without a word in render mode, so its entry is disabled
    // then.
    mpDeleteEntry->setEnabled(edits && keys && !edit_store().renderMode);
    mpPasteMenuEntry->setEnabled(edits && pastable);
    // A modal menu takes the pointer: the ruler never sees this gesture's release.
    mDragging = mRubberBand = mMoved = false;
    mMenuOpener(menu, globalPos);
}

// Only the position parameter is asked, as in CollectKeyframes: a frame with, say, a mass key but
// no position key counts as empty in both.
bool TimelineWidget::SelectionHoldsKeys() const
{
    if (!Ready())
        return false;
    const AnimationManager& store = edit_store();
    AnimatedFieldSource* source = mpEditor->GetSource();
    for (int field : Fields(false)) {
        Parameter* pos = source->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
        for (int frame : mSelectedFrames)
            if (store.GetKeyframe(pos, frame))
                return true;
    }
    return false;
}

// This also throws away the pending undo step. An edit that removed keys must therefore call
// CommitRemoveAction first, as the cut and the delete do.
void TimelineWidget::ClearSelection()
{
    mSelectedFrames.clear();
    // The drag state belongs to the selection; a stale one would drag nothing from an empty set.
    mMovingKeyframes.clear();
    mpPendingRemoveAction.reset();
}

// A left press is sorted in this order: Shift starts a band, the upper half of the ruler scrubs, a
// selected frame is dragged, and any other frame is selected alone. If that last one turns out to
// hold no keys, the press becomes a band.
void TimelineWidget::MousePress(QMouseEvent* event)
{
    const int F = FrameAt(event->pos());
    if (event->button() == Qt::RightButton) {
        // Pasting works from the current frame, so the frame under the pointer is made current
        // before the menu opens.
        SetCurrentFrame(F);
        if (mSelectedFrames.count(F))
            OpenMenu(&mKeyframeMenu, event->globalPos());
        else if (!GetPastableKeyframes().empty())
            OpenMenu(&mPasteMenu, event->globalPos());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Playback only pauses for the gesture: mPaused is left alone, and MouseRelease uses it to
    // decide whether to resume.
    if (mpTimeLine->state() == QTimeLine::Running)
        mpTimeLine->setPaused(true);
    mpTimeLine->setLoopCount(1);
    mDragging = mRubberBand = mMoved = false;
    // mPressFrame stays fixed for the whole gesture, while mDragFrame follows each accepted drag
    // step. A band never takes drag steps, so for it mDragFrame remains the anchor.
    mDragFrame = mPressFrame = F;
    mPressPos = event->globalPos();
    mLongPress.start();
    if (event->modifiers() & Qt::ShiftModifier) {
        mRubberBand = true;
        // mSelectedFrames is kept here, so the release adds the band to the frames already chosen.
        mRubberBandFrames.insert(F);
        mpRuler->update();
        return;
    }
    // The middle itself belongs to the time half: on a ruler 40 pixels high, y = 20 scrubs and y =
    // 21 reaches the keys. The max keeps a ruler of no height from dividing by zero.
    if (float(event->pos().y()) / float(std::max(1, mpRuler->height())) <= 0.5f) {
        mSelectedFrames.clear();
        mRubberBandFrames.clear();
        if (mpTimeLine->currentFrame() != F)
            SetCurrentFrame(F);
        mpRuler->update();
        return;
    }
    // The keys of a standing selection were already gathered when it was made. A selection without
    // keys still drags, but moves only the chosen frames.
    if (mSelectedFrames.count(F)) {
        mDragging = true;
        if (!mMovingKeyframes.empty())
            StartKeyDrag();
        return;
    }
    mSelectedFrames = {F};
    mDragging = true;
    UpdateSelectedKeyframes();
    // Nothing to drag on this frame, so the press turns into a band that starts here.
    if (mMovingKeyframes.empty()) {
        mSelectedFrames.clear();
        mRubberBandFrames.insert(F);
        mRubberBand = true;
        mDragging = false;
    }
    mpRuler->update();
    if (!mMovingKeyframes.empty() && mDragging)
        StartKeyDrag();
}

// Without an editor or a source there is no layer to refuse the edit, so the answer is yes.
bool TimelineWidget::KeysTakeEdits() const
{
    return !mpEditor || !mpEditor->GetSource() || mpEditor->TakesEdits();
}

bool TimelineWidget::KeysWouldTakeEdits() const
{
    return !mpEditor || !mpEditor->GetSource() || mpEditor->TakesEdits(false);
}

void TimelineWidget::StartKeyDrag()
{
    // A press that only selects changes nothing: a locked or hidden layer is asked (and says why) only
    // when the keys would move, at the first drag step.
    if (!KeysWouldTakeEdits())
        return;
    // The undo snapshot has to be taken while the keys still stand at their old frames, before the
    // first DragStep.
    BeginRemoveAction();
}

bool TimelineWidget::KeysMayMove()
{
    // A pending step means the gate was already passed in this drag, so the layer is not asked
    // again at each frame.
    if (mpPendingRemoveAction)
        return true;
    if (!KeysTakeEdits()) {
        // Refused, the press only selected: the pointer moved on scrubs the frames.
        mDragging = false;
        return false;
    }
    BeginRemoveAction();
    return true;
}

// mMoved stays false while a band is drawn, so the band needs its own test. Pressed on empty frame
// 12, the band {12} still counts as a long press; once it has grown to {12, 13} it does not.
// Pasting comes before the key menu whenever something can be pasted.
void TimelineWidget::LongPress()
{
    if (mMoved || QApplication::mouseButtons() == Qt::NoButton)
        return;
    // A press in the keys' half where no key stands begins a band; held on its own frame, it is no band
    // yet, and there as in the time half the long press pastes.
    const bool band = mRubberBand && ((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ||
                                      mRubberBandFrames != std::set<int>{mPressFrame});
    if (band)
        return;
    if (!GetPastableKeyframes().empty()) {
        // The menu swallows the release that would otherwise have emptied the band.
        mRubberBandFrames.clear();
        SetCurrentFrame(mPressFrame);
        OpenMenu(&mPasteMenu, mPressPos);
    } else if (mDragging) {
        OpenMenu(&mKeyframeMenu, mPressPos);
    }
}

void TimelineWidget::MouseMove(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (mpTimeLine->state() == QTimeLine::Running)
        mpTimeLine->setPaused(true);
    mpTimeLine->setLoopCount(1);
    const int F = FrameAt(event->pos());
    // Worked out anew at each move: a drag brought back to the press frame counts as not moved,
    // and its release leaves no undo step.
    mMoved = F != mPressFrame && !mRubberBand;
    if ((event->modifiers() & Qt::ShiftModifier) || mRubberBand) {
        // Shift pressed in the middle of a key drag does not turn it into a band.
        if (mDragging) {
            DragStep(F);
            return;
        }
        // Rebuilt from the anchor each time so that the band can shrink: anchored at 10, moving to
        // 14 and back to 12 leaves 10 to 12.
        mRubberBandFrames.clear();
        for (int f = std::min(mDragFrame, F); f <= std::max(mDragFrame, F); ++f)
            mRubberBandFrames.insert(f);
        mpRuler->update();
        return;
    }
    if (mDragging) {
        DragStep(F);
        // A refused step has cleared mDragging; the move then falls through and scrubs.
        if (mDragging)
            return;
    }
    mSelectedFrames.clear();
    mRubberBandFrames.clear();
    if (mpTimeLine->currentFrame() != F) {
        AnimatedFieldSource* source = mpEditor ? mpEditor->GetSource() : nullptr;
        // The preview is switched on only where the frame would look different; MouseRelease
        // switches it off.
        if (source && edit_store().DiffersFromFrame(F))
            source->SetPreviewRendering(true);
        SetCurrentFrame(F);
    }
}

// Each step rebuilds the keys from the lists gathered at selection instead of shifting what the
// store holds. A key dragged from 10 to 20 covers one standing at 15 on the way, and the next step
// brings that one back from mOtherKeyframes.
void TimelineWidget::DragStep(int F)
{
    if (F == mDragFrame || mSelectedFrames.empty())
        return;
    if (!mMovingKeyframes.empty() && !KeysMayMove())
        return;
    const AnimationManager& store = edit_store();
    const int d = F - mDragFrame;
    std::set<int> S;
    for (int f : mSelectedFrames)
        S.insert(f + d);
    int first = 0;
    if (!mMovingKeyframes.empty()) {
        // mMovingKeyframes keeps the frames where the keys were gathered; only the target of the
        // first key is computed. With frames 10 to 14 chosen and the first key at 12, the offset
        // is 2, so a selection now starting at 15 puts that key at 17.
        first = mMovingOffset + *S.begin();
        const int span = mMovingKeyframes.back().second.frame - mMovingKeyframes.front().second.frame;
        // The block moves whole or not at all: with keys at 90 and 95 and an upper bound of 100, a
        // start at 96 is refused. mDragFrame is left as it was, so the next step measures from the
        // last accepted one.
        if (first < store.totalMin || qint64(first) + span > store.totalMax)
            return;
    }
    if (Ready())
        RemoveKeyframesInRange(store.totalMin, store.totalMax, false);
    // Passing the list's own first frame as base gives a shift of zero. The moving keys are placed
    // after these, so they win where both want the same frame.
    if (!mOtherKeyframes.empty())
        PlaceKeyframes(mOtherKeyframes, mOtherKeyframes.front().second.frame, false);
    if (!mMovingKeyframes.empty())
        PlaceKeyframes(mMovingKeyframes, first, true);
    mSelectedFrames = S;
    mDragFrame = F;
    mpRuler->update();
}

void TimelineWidget::MouseRelease(QMouseEvent* event)
{
    mLongPress.stop();
    if (!mPaused) {
        // For QTimeLine a loop count of 0 means looping without end.
        mpTimeLine->setLoopCount(edit_store().looping ? 0 : 1);
        if (mpTimeLine->state() == QTimeLine::Paused)
            mpTimeLine->setPaused(false);
    }
    const int F = FrameAt(event->pos());
    // Shift held at the end of a key drag does not make a band of it, because mMoved is set.
    if (((event->modifiers() & Qt::ShiftModifier) || mRubberBand) && !mMoved) {
        mRubberBandFrames.insert(F);
        mSelectedFrames.insert(mRubberBandFrames.begin(), mRubberBandFrames.end());
        mRubberBandFrames.clear();
        // The keys are gathered now so that the next press on one of these frames can drag them.
        UpdateSelectedKeyframes();
    }
    if (!mMoved)
        mpPendingRemoveAction.reset(); // nothing moved: no undo step
    else if (!mMovingKeyframes.empty() && mDragging && mpPendingRemoveAction)
        CommitKeyframeMove();
    AnimatedFieldSource* source = mpEditor ? mpEditor->GetSource() : nullptr;
    if (source && mpPainter) {
        // The preview ends in the painter thread, where the render state is read; the source may go
        // before the call runs there.
        mpPainter->ExecuteInPainterThread(
            source->GuardedCall([](AnimatedFieldSource& s) { s.SetPreviewRendering(false); }), "");
    }
    mDragging = mRubberBand = mMoved = false;
    mpRuler->update();
}

// ------------------------------------------------------------------------------------- operations

std::vector<int> TimelineWidget::Fields(bool forceAll) const
{
    // Without an editor the list is empty, so loops over the fields simply do nothing.
    return mpEditor ? mpEditor->TakingPartFields(forceAll) : std::vector<int>{};
}

std::vector<Parameter*> TimelineWidget::FieldParameters(int field) const
{
    return mpEditor ? mpEditor->FieldParameters(field) : std::vector<Parameter*>{};
}

// Gathers the four parameters' keys at each frame whose position is keyed. When it returns early,
// out keeps its former content. With take the keys also leave the store, and the caller must
// either put them back or record their removal.
void TimelineWidget::CollectKeyframes(const std::set<int>& frames, Entries& out, bool forceAll, bool take,
                                      bool invalidate)
{
    if (!Ready() || frames.empty())
        return;
    AnimationManager& store = edit_store();
    AnimatedFieldSource* source = mpEditor->GetSource();
    out.clear();
    for (int field : Fields(forceAll)) {
        Parameter* pos = source->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
        for (int frame : frames) {
            // Tested once per frame, before the inner loop: with take the position key is the
            // first to go, and the other three must still be gathered.
            if (!store.GetKeyframe(pos, frame))
                continue;
            for (auto id :
                 {AnimatedFieldParameterIds::FIELD_POS, AnimatedFieldParameterIds::FIELD_MASS,
                  AnimatedFieldParameterIds::FIELD_DIST_Z, AnimatedFieldParameterIds::FIELD_DIST_LENGTH}) {
                Parameter* p = source->GetFieldParameter(field, id);
                const auto key = store.GetKeyframe(p, frame);
                if (!key)
                    continue;
                // The key is stored in out before RemoveKeyframe takes it from the store.
                out.emplace_back(p, *key);
                if (take) {
                    const FrameRun run = store.RemoveKeyframe(p, frame);
                    if (invalidate)
                        store.frameCache.Invalidate(run.first, run.count);
                }
            }
        }
    }
}

// Every key of the fields' four parameters within the bounds, whatever the position holds: everything a
// drag step takes out must come back.
void TimelineWidget::CollectAllKeyframes(Entries& out)
{
    out.clear();
    if (!Ready())
        return;
    const AnimationManager& store = edit_store();
    for (int field : Fields(true))
        for (Parameter* p : FieldParameters(field)) {
            const AnimationManager::Keys keys = store.GetKeys(p);
            for (auto it = keys.lowerBound(store.totalMin); it != keys.end() && it.key() <= store.totalMax;
                 ++it)
                out.emplace_back(p, *it.value());
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.second.frame < b.second.frame; });
}

// Shifts all entries by the same distance, the one that brings the first entry to base: keys at 10
// and 13 with base 20 land on 20 and 23. The first entry need not be the earliest.
void TimelineWidget::PlaceKeyframes(const Entries& entries, int base, bool invalidate)
{
    if (entries.empty())
        return;
    AnimationManager& store = edit_store();
    const int origin = entries.front().second.frame;
    for (const Entry& e : entries) {
        const qint64 frame = qint64(base) + e.second.frame - origin;
        // A key falling outside the bounds is left out, not moved to the edge, and the rest are
        // still placed.
        if (frame < store.totalMin || frame > store.totalMax)
            continue;
        Keyframe key = e.second;
        key.frame = int(frame);
        // Placed afresh, so a key standing there does not lend it its handles.
        store.RemoveKeyframe(e.first, key.frame);
        store.SetKeyframe(e.first, key, invalidate);
    }
    mpRuler->update();
}

// Lifts the selected keys out, snapshots all that remain, then puts the selected ones back. The
// snapshot must be taken in between, or it would hold the moving keys too and leave copies at
// their old frames during a drag. The store ends as it began, so no cached frame is invalidated.
void TimelineWidget::UpdateSelectedKeyframes()
{
    mMovingKeyframes.clear();
    if (Ready()) {
        CollectKeyframes(mSelectedFrames, mMovingKeyframes, false, true, false);
        CollectAllKeyframes(mOtherKeyframes);
    }
    // Sorted so that the first and last entries give the lowest and highest frame, from which
    // DragStep takes the span.
    std::stable_sort(mMovingKeyframes.begin(), mMovingKeyframes.end(),
                     [](const Entry& a, const Entry& b) { return a.second.frame < b.second.frame; });
    mMovingAtPress = mMovingKeyframes;
    if (!mMovingKeyframes.empty()) {
        PlaceKeyframes(mMovingKeyframes, mMovingKeyframes.front().second.frame, false);
        mMovingOffset = mMovingKeyframes.front().second.frame - *mSelectedFrames.begin();
    }
}

// Both ends are included. DragStep passes false for invalidate, as it puts the other keys straight
// back and placing the moving ones invalidates.
void TimelineWidget::RemoveKeyframesInRange(int first, int last, bool invalidate)
{
    if (!Ready())
        return;
    // Only the frames that hold a key, not every frame of a range that may span a million.
    AnimationManager& store = edit_store();
    for (int field : Fields(false))
        for (Parameter* p : FieldParameters(field)) {
            const AnimationManager::Keys keys = store.GetKeys(p);
            for (auto it = keys.lowerBound(first); it != keys.end() && it.key() <= last; ++it) {
                const FrameRun run = store.RemoveKeyframe(p, it.key());
                if (invalidate)
                    store.frameCache.Invalidate(run.first, run.count);
            }
        }
    mpRuler->update();
}

// Must run before the store is changed. A second call keeps the first snapshot, so the state
// before the edit is not overwritten by a later one.
void TimelineWidget::BeginRemoveAction()
{
    if (mpPendingRemoveAction || !Ready())
        return;
    mpPendingRemoveAction = std::make_unique<ActionRemoveKeyframes>();
    for (int frame : mSelectedFrames)
        for (int field : Fields(false))
            for (Parameter* p : FieldParameters(field))
                mpPendingRemoveAction->StoreKeyframe(p, frame);
}

void TimelineWidget::CommitRemoveAction()
{
    if (!mpPendingRemoveAction)
        return;
    Actions* actions = mpEditor ? mpEditor->GetActions() : nullptr;
    std::unique_ptr<ActionRemoveKeyframes> action = std::move(mpPendingRemoveAction);
    action->SetAppliedHandler(DropSelectionWhenApplied());
    // Without an action list the step is dropped, though the removal itself stands.
    if (actions)
        actions->Add(std::move(action));
}

std::function<void()> TimelineWidget::DropSelectionWhenApplied()
{
    // The undo step can outlive the widget, so the handler checks that it is still there.
    QPointer<TimelineWidget> self = this;
    return [self]() {
        if (self) {
            self->ClearSelection();
            self->mpRuler->update();
        }
    };
}

void TimelineWidget::CommitKeyframeMove()
{
    if (!Ready())
        return;
    AnimationManager& store = edit_store();
    auto move = std::make_unique<ActionMoveKeyframes>();
    // Before, at the old frames: the keys as the press found them; at the new frames: what the snapshot
    // of the other keys held there (or nothing). After: whatever the store holds now at all of them.
    if (mpPendingRemoveAction)
        move->SetRemoveAction(*mpPendingRemoveAction);
    mpPendingRemoveAction.reset();
    // DragStep has moved mSelectedFrames along, so these are the frames where the keys landed.
    for (int frame : mSelectedFrames)
        for (int field : Fields(true))
            for (Parameter* p : FieldParameters(field)) {
                // Null records that no key stood there. If a key was dropped on another one at 15,
                // that one is recorded, so undo can restore it. The pointer leads into
                // mOtherKeyframes, which must not change during this loop.
                const Keyframe* before = nullptr;
                for (const Entry& e : mOtherKeyframes)
                    if (e.first == p && e.second.frame == frame)
                        before = &e.second;
                move->SetKeyframeBefore(p, frame, before);
            }
    move->RefreshAfter();
    // Frames around the places the keys left keep images of the old curve otherwise.
    for (const Entry& e : mMovingAtPress) {
        // The range reaches from the neighbouring key before the old place to the one after it, or
        // to the bounds where there is none. A key that left 10 between keys at 4 and 16
        // invalidates from 4, 13 frames long.
        const AnimationManager::Keys keys = store.GetKeys(e.first);
        auto next = keys.upperBound(e.second.frame);
        const int hi = next == keys.end() ? store.totalMax : next.key();
        const int lo = next == keys.begin() ? store.totalMin : std::prev(next).key();
        store.frameCache.Invalidate(std::min(lo, e.second.frame),
                                    std::max(hi, e.second.frame) - std::min(lo, e.second.frame) + 1);
    }
    move->SetAppliedHandler(DropSelectionWhenApplied());
    if (Actions* actions = mpEditor->GetActions())
        actions->Add(std::move(move));
    mMovingAtPress = mMovingKeyframes;
}

void TimelineWidget::CopyKeyframes(bool cut)
{
    if (cut && !KeysTakeEdits())
        return;
    if (cut) {
        BeginRemoveAction();
        CollectKeyframes(mSelectedFrames, mClipboard, false, true, true);
        CommitRemoveAction();
    } else {
        CollectKeyframes(mSelectedFrames, mClipboard, false, false, false);
    }
    // Chosen frames without keys are kept as well, since they set the distance for pasting. With
    // 10 to 12 chosen and a key only at 12, pasting at frame 30 puts the key at 32.
    mCopiedFrames = mSelectedFrames;
    ClearSelection();
    mpRuler->update();
}

// With allFields set the whole clipboard counts. Otherwise entries are matched by Parameter
// pointer against the fields now taking part, so keys copied from a field no longer among them are
// not offered.
TimelineWidget::Entries TimelineWidget::GetPastableKeyframes() const
{
    if (mClipboard.empty())
        return {};
    if (edit_store().allFields)
        return mClipboard;
    Entries pastable;
    if (!mpEditor || !mpEditor->GetSource())
        return pastable;
    for (int field : mpEditor->TakingPartFields()) {
        Parameter* pos =
            mpEditor->GetSource()->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
        for (const Entry& e : mClipboard)
            if (e.first == pos)
                pastable.push_back(e);
    }
    return pastable;
}

void TimelineWidget::PasteKeyframes()
{
    const Entries P = GetPastableKeyframes();
    // Ctrl+V and Edit > Paste reach here whatever was copied: with nothing to paste, the user is told.
    if (P.empty() || mCopiedFrames.empty()) {
        show_info(
            tr("No keyframes that can be pasted here were cut or copied, so there is nothing to paste."));
        return;
    }
    if (!mpEditor || !KeysTakeEdits())
        return;
    const int shift = mpTimeLine->currentFrame() - *mCopiedFrames.begin();
    mSelectedFrames.clear();
    for (int f : mCopiedFrames)
        mSelectedFrames.insert(f + shift);
    // The target frames are passed before anything is placed, so that what stands there now can be
    // recorded for undo.
    mpEditor->BeginKeyframeAction(&mSelectedFrames);
    PlaceKeyframes(P, P.front().second.frame + shift, true);
    // A paste uses up the clipboard; P is a list of its own and is not affected.
    mClipboard.clear();
    mpEditor->EndKeyframeAction(&mSelectedFrames, DropSelectionWhenApplied());
    // Gathers the pasted keys as the moving ones, so they can be dragged at once.
    UpdateSelectedKeyframes();
}

void TimelineWidget::RemoveSelectedKeyframes()
{
    if (edit_store().renderMode || !mPainterInitialized)
        return;
    // On a layer without keys the question is not which keys: say which layers hold them.
    if (Ready() && !mpEditor->GetSource()->HoldsKeys(true))
        return;
    const QString nothing = tr("Please select keyframes to remove.");
    if (mSelectedFrames.empty() || !Ready()) {
        show_info(nothing);
        ClearSelection();
        mpRuler->update();
        return;
    }
    if (!KeysTakeEdits())
        return;
    BeginRemoveAction();
    bool removed = false;
    // The call stands left of the ||, so it still runs for the remaining frames once one removal
    // has succeeded.
    for (int frame : mSelectedFrames)
        removed = mpEditor->RemoveKeyframes(frame, true) || removed;
    CommitRemoveAction();
    if (!removed)
        show_info(nothing);
    ClearSelection();
    mpRuler->update();
}
