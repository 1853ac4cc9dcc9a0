#include "actions/action_change_corona_fields.h"

#include "core/exec_in_thread.h"
#include "painter/corona/corona_fields.h"
#include "painter/painter_interface.h"

#include <QCoreApplication>
#include <QMutexLocker>

ActionChangeCoronaFields::ActionChangeCoronaFields(PainterInterface* painter)
    : Action(ActionType::ACTION_CHANGE_CORONA_FIELDS), mPainter(painter)
{
}

ActionChangeCoronaFields::~ActionChangeCoronaFields() = default;

bool ActionChangeCoronaFields::Store(Snapshot& into) const
{
    CoronaFieldEditorInterface* editor = mPainter ? mPainter->GetCoronaFieldEditor() : nullptr;
    CoronaFields* fields = editor ? editor->GetCoronaFields() : nullptr;
    if (!fields)
        return false;
    {
        QMutexLocker lock(&fields->GetMutex().mutex);
        into.fields = std::make_unique<CoronaFields>(*fields);
        into.count = fields->GetCountValue();
    }
    into.state = editor->GetEditState();
    return true;
}

void ActionChangeCoronaFields::StoreBefore()
{
    if (!Store(mOld))
        mOld = Snapshot();
    // A new before-state starts a new edit: the after side is taken again (its count is kept).
    mNew.fields.reset();
    mNew.state = CoronaFieldEditorState();
}

void ActionChangeCoronaFields::StoreAfter()
{
    if (!Store(mNew))
        mNew.fields.reset();
}

void ActionChangeCoronaFields::Undo()
{
    ResetCoronaFields(mOld.fields.get(), mOld.count, mOld.state);
}

void ActionChangeCoronaFields::Redo()
{
    ResetCoronaFields(mNew.fields.get(), mNew.count, mNew.state);
}

void ActionChangeCoronaFields::ResetCoronaFields(const CoronaFields* fields, std::optional<int> count,
                                                 const CoronaFieldEditorState& state) const
{
    CoronaFieldEditorInterface* editor = mPainter ? mPainter->GetCoronaFieldEditor() : nullptr;
    CoronaFields* live = editor ? editor->GetCoronaFields() : nullptr;
    if (!live || !fields)
        return;
    live->CopyFieldDataFrom(*fields);
    // The editor's side runs in the GUI thread with its own copies.
    auto restore = [painter = mPainter, count, state]() {
        CoronaFieldEditorInterface* e = painter ? painter->GetCoronaFieldEditor() : nullptr;
        if (!e)
            return;
        e->SetDragging(true);
        if (CoronaFields* f = e->GetCoronaFields(); f && count)
            f->CountParameter()->SetValueOutClamped(*count);
        e->RestoreEditState(state);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        restore();
        return;
    }
    exec_in_thread(app->thread(), std::function<void()>(restore), true, "");
}

bool ActionChangeCoronaFields::HasChanges() const
{
    if (!mOld.fields || !mNew.fields || !mOld.count || !mNew.count)
        return false;
    if (*mOld.fields != *mNew.fields || *mOld.count != *mNew.count)
        return true;
    const CoronaFieldEditorState& a = mOld.state;
    const CoronaFieldEditorState& b = mNew.state;
    // Sets are compared as sets: the same selection built in another order is no change.
    if (a.selection != b.selection || a.snapType != b.snapType)
        return true;
    if (bool(a.box) != bool(b.box))
        return true;
    return a.box && (a.boxAnchorX != b.boxAnchorX || a.boxAnchorY != b.boxAnchorY);
}
