/*
 * Carries out the editor's commands that copy, paste, add, remove, select and randomise whole
 * fields. A command checks its conditions before an undo step is opened, so a refused one leaves
 * no step behind. One that goes on changes the fields or the selection between BeginFieldsAction
 * and EndFieldsAction, then tells the listeners. Copying fills mClipboard with field values and
 * resets mPasteCounter and mCutMark, which later decide how far a paste is shifted.
 */
#include "qt/canvas/corona_field_editor.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "core/user_messages.h"
#include "model/animation/animation_manager.h"
#include "model/corona/corona_fields.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/canvas/bounding_box_editor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <iterator>

namespace {

// The hash set has no fixed order; ascending indices make the clipboard, and so the pasted fields,
// keep the order of the originals.
std::vector<int> sorted(const std::unordered_set<int>& set)
{
    std::vector<int> v(set.begin(), set.end());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

bool CoronaFieldEditor::Copy()
{
    return mFields && !mSelection.empty() && CopySelectedFields();
}

bool CoronaFieldEditor::CopySingleField()
{
    // Snap types up to MASS (0..3) name a part of one field; BOX and NONE are refused.
    return mFields && mSnapType <= CoronaFieldEditor_SnapType::MASS && !mSelection.empty() &&
           CopySelectedFields();
}

// Expects a selection: with an empty one it would empty the clipboard and still return true, so
// the callers here test for that first.
bool CoronaFieldEditor::CopySelectedFields()
{
    if (!mFields)
        return false;
    mClipboard.clear();
    for (int i : sorted(mSelection))
        mClipboard.push_back(*mFields->FieldAt(i));
    mPasteCounter = 0;
    mCutMark = false;
    return true;
}

bool CoronaFieldEditor::Cut()
{
    if (!mFields || mSelection.empty() || !CopySelectedFields())
        return false;
    // Set after the copy, which clears the mark, and only then are the originals deleted; the undo
    // step is the one DeleteFields opens.
    mCutMark = true;
    DeleteFields();
    return true;
}

// Goes through the clipboard and replaces what was in it. As the copy resets the counter and the
// cut mark, the duplicate lands one step (20 units) from the original.
bool CoronaFieldEditor::Duplicate(const Mouse& mouse)
{
    if (!mFields || mSelection.empty() || !CopySelectedFields())
        return false;
    return PasteFields(mouse);
}

bool CoronaFieldEditor::PasteFields(const Mouse& /*mouse*/)
{
    if (!mFields || mClipboard.empty())
        return false;
    const int n = int(mClipboard.size());
    const int count = mFields->ActiveCount();
    // All or nothing: with 10 active fields and 3 copied ones, 13 exceeds the limit of twelve and
    // none is pasted. The counter is not raised, so the next paste keeps its offset.
    if (count + n > CoronaFields::kFieldCount) {
        const QString text = QObject::tr("Maximum number of fields is %1.").arg(CoronaFields::kFieldCount);
        // Posted, so that the command returns before the box is shown.
        if (QCoreApplication* app = QCoreApplication::instance())
            exec_in_thread(app->thread(), std::function<void()>([text] { show_info(text); }), false, "");
        else
            show_info(text);
        return false;
    }
    // After a copy the steps run 1, 2, 3 (offsets 20, 40, 60); after a cut they run 0, 1, 2
    // (offsets 0, 20, 40).
    const int step = mCutMark ? mPasteCounter : mPasteCounter + 1;
    ++mPasteCounter;
    const float offset = 20.0f * float(step);
    BeginFieldsAction();
    mSelection.clear();
    {
        // The slots right behind the active fields take the copies. Animation values still waiting
        // for these slots are withdrawn first, or they could overwrite what is pasted.
        std::vector<CoronaField*> targets;
        for (int i = 0; i < n; ++i)
            targets.push_back(mFields->FieldAt(count + i));
        WithdrawAnimationWrites(targets);
        QMutexLocker lock(&mFields->GetMutex().mutex);
        for (int i = 0; i < n; ++i) {
            const int t = count + i;
            CoronaField* target = mFields->FieldAt(t);
            *target = mClipboard[std::size_t(i)];
            const Coord2d<float> p = target->Pos()->GetValue();
            // The offset adds to x and is taken from y: the first paste of a copied field at (100,
            // 100) lands at (120, 80).
            target->Pos()->SetValue(Coord2d<float>(p.x + offset, p.y - offset));
            mSelection.insert(t);
        }
        // The count grows last, under the same lock, so the slots hold their new values by the
        // time they become active.
        mFields->SetCount(count + n);
    }
    // Several pasted fields come framed, as after Select All: the frame takes the next press (the press
    // finds its handle; no state is kept for it).
    UpdateSnapType();
    EndFieldsAction();
    AnimationManager::Instance().InvalidateCurrentFrame();
    mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
    return true;
}

void CoronaFieldEditor::DeleteFields()
{
    if (!mFields)
        return;
    if (!mSelection.empty()) {
        BeginFieldsAction();
        // The removal needs the selected indices, so the selection is cleared only afterwards; the
        // old indices would otherwise name other fields or inactive slots.
        mFields->RemoveFields(mSelection);
        ClearSelection();
        EndFieldsAction();
    } else if (mFields->ActiveCount() > 0) {
        BeginFieldsAction();
        mFields->SetCount(mFields->ActiveCount() - 1);
        EndFieldsAction();
    }
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::AddField()
{
    if (!mFields)
        return;
    int n = mFields->ActiveCount() + 1;
    if (n > CoronaFields::kFieldCount)
        return;
    BeginFieldsAction();
    mFields->SetCount(n);
    mState = 0;
    // The new field is the last active one: going from 5 to 6 fields selects index 5. It is
    // selected by its position, replacing any earlier selection.
    mSelection = {mFields->ActiveCount() - 1};
    mSnapType = CoronaFieldEditor_SnapType::POSITION;
    SyncBox();
    mSelectionCallbacks.Process("", mSelection);
    EndFieldsAction();
    mUpdateCallbacks.Process("");
}

void CoronaFieldEditor::SetFieldCount(int n)
{
    if (!mFields || n == mFields->ActiveCount())
        return;
    BeginFieldsAction();
    mFields->SetCount(n);
    // Indices selected before may lie beyond the new count, so the whole selection goes, within
    // the same undo step.
    ClearSelection();
    EndFieldsAction();
    mUpdateCallbacks.Process("");
}

bool CoronaFieldEditor::SelectAll(const Mouse& /*mouse*/)
{
    const int count = mFields ? mFields->ActiveCount() : 0;
    // The selection holds active indices only, so equal sizes mean that every active field is
    // selected already.
    if (count == 0 || int(mSelection.size()) == count)
        return false;
    BeginFieldsAction();
    mSelection.clear();
    for (int i = 0; i < count; ++i)
        mSelection.insert(i);
    UpdateSnapType();
    EndFieldsAction();
    mSelectionCallbacks.Process("", mSelection);
    mUpdateCallbacks.Process("");
    return true;
}

bool CoronaFieldEditor::PasteFieldSettings()
{
    if (!mFields || mSnapType > CoronaFieldEditor_SnapType::MASS || mSelection.size() != 1 ||
        mClipboard.size() != 1)
        return false;
    CoronaField* field = mFields->FieldAt(GetFirstSelectedField());
    const CoronaField& source = mClipboard.front();
    // Mass, then the two distances; the position stays.
    const int ids[] = {CoronaFieldsParameterIds::FIELD_MASS, CoronaFieldsParameterIds::FIELD_DIST_Z,
                       CoronaFieldsParameterIds::FIELD_DIST_LENGTH};
    // Equal values end the command here, so pasting the same settings twice does not add an empty
    // undo step.
    if (std::all_of(std::begin(ids), std::end(ids),
                    [&](int id) { return field->HasSameParameterValue(&source, id); }))
        return false;
    BeginFieldsAction();
    WithdrawAnimationWrites({field});
    for (int id : ids)
        field->CopyParameterValue(&source, id);
    // Keyed after the values are copied, since the keys take the fields' current values, and
    // before the step ends, so that one undo reverts both.
    if (IsAutoKeyframing())
        AddKeyframes();
    EndFieldsAction();
    mUpdateCallbacks.Process("");
    return true;
}

void CoronaFieldEditor::RandomizeFields(std::uint32_t seed)
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    if (!mFields || !canvas)
        return;
    BeginFieldsAction();
    // Seed 0 stands for "no seed given" and leaves the choice to Randomize; any other value is
    // passed on.
    if (seed == 0)
        mFields->Randomize(canvas->GetWidth(), canvas->GetHeight());
    else
        mFields->Randomize(canvas->GetWidth(), canvas->GetHeight(), seed);
    // The selection survives while its fields move, so a frame around several of them has to be
    // refitted.
    SyncBox();
    EndFieldsAction();
    mUpdateCallbacks.Process("");
}
