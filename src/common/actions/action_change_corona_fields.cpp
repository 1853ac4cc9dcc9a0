#include "actions/action_change_corona_fields.h"

#include "actions/action_brush_stroke_corona.h"

#include "core/exec_in_thread.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <QCoreApplication>
#include <QMutexLocker>

// The picture the edit replaces. The user is to get back the finished picture of the old fields: when a
// render of them was still running or asked for as the edit began, that is what a render of them from the
// start gives (a render asked for starts from nothing), and nothing is kept. Which it is, the painter
// thread tells in order: `ordered` once it has run what was sent to it before the edit began; a render that
// starts before that was asked for before the edit.
struct ActionChangeCoronaFields::Before {
    QMutex mutex;
    CoronaPicture picture;
    bool kept = false;
    // The first render since the edit began has come, or the undo came first.
    bool seen = false;
    bool ordered = false;
    // The old fields are to render again from the start.
    bool fresh = false;
};

namespace {

// A render runs, is asked for, or was cut short on the layer: its picture is none to keep.
bool picture_unsettled(const LayerCorona& layer)
{
    return layer.render_requested.load() || layer.picture_unfinished.load();
}

} // namespace

ActionChangeCoronaFields::ActionChangeCoronaFields(PainterInterface* painter)
    : Action(ActionType::ACTION_CHANGE_CORONA_FIELDS), mPainter(painter)
{
}

ActionChangeCoronaFields::~ActionChangeCoronaFields() = default;

namespace {

int corona_layer_of(LayerManager* layers, const CoronaFields* fields)
{
    for (int i = 0; layers && fields && i < layers->GetLayerCount(); ++i)
        if (auto* corona = dynamic_cast<LayerCorona*>(layers->GetLayerByIndex(i)))
            if (corona->GetCoronaFields() == fields)
                return corona->GetId();
    return -1;
}

// The edited set: the layer's when the painter has layers, else the editor's (a painter without
// layers has only that one).
CoronaFields* edited_fields(PainterInterface* painter, int layerId)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (layers) {
        auto* corona = dynamic_cast<LayerCorona*>(layers->GetLayerById(layerId));
        return corona ? corona->GetCoronaFields() : nullptr;
    }
    CoronaFieldEditorInterface* editor = painter ? painter->GetCoronaFieldEditor() : nullptr;
    return editor ? editor->GetCoronaFields() : nullptr;
}

int live_count(const CoronaFields* fields)
{
    if (!fields)
        return -1;
    QMutexLocker lock(&fields->GetMutex().mutex);
    return fields->GetCountValue();
}

} // namespace

bool ActionChangeCoronaFields::Store(Snapshot& into)
{
    CoronaFieldEditorInterface* editor = mPainter ? mPainter->GetCoronaFieldEditor() : nullptr;
    CoronaFields* fields = editor ? editor->GetCoronaFields() : nullptr;
    if (!fields)
        return false;
    if (LayerManager* layers = mPainter->GetLayerManager()) {
        const int id = corona_layer_of(layers, fields);
        // Both sides of one record belong to one layer; a set of no layer is not recorded.
        if (id < 0 || (mLayerId >= 0 && id != mLayerId && &into == &mNew))
            return false;
        mLayerId = id;
    }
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
    mPicture.reset();
    if (!Store(mOld)) {
        mOld = Snapshot();
    } else if (LayerManager* layers = mPainter->GetLayerManager()) {
        // The first render after the edit's start finds the picture the edit replaces.
        if (auto* corona = dynamic_cast<LayerCorona*>(layers->GetLayerById(mLayerId))) {
            mPicture = std::make_shared<Before>();
            const std::weak_ptr<Before> into = mPicture;
            corona->SeeBeforeNextRender([into](const LayerCorona& layer) {
                const std::shared_ptr<Before> before = into.lock();
                if (!before)
                    return;
                QMutexLocker lock(&before->mutex);
                if (before->seen)
                    return;
                before->seen = true;
                if (before->fresh || (!before->ordered && picture_unsettled(layer))) {
                    before->fresh = true;
                    return;
                }
                try {
                    before->kept = before->picture.Keep(layer);
                } catch (const std::bad_alloc&) {
                    // Without it the undo renders the old fields afresh.
                    before->picture.Release();
                    before->kept = false;
                }
            });
            // Behind the requests sent before the edit began (the field changes of the last edit among
            // them): whether the picture was still to render then.
            const int id = mLayerId;
            PainterInterface* painter = mPainter;
            mPainter->ExecuteInPainterThread(
                [into, painter, id] {
                    const std::shared_ptr<Before> before = into.lock();
                    LayerManager* layers = before ? painter->GetLayerManager() : nullptr;
                    auto* layer = layers ? dynamic_cast<LayerCorona*>(layers->GetLayerById(id)) : nullptr;
                    if (!layer)
                        return;
                    QMutexLocker lock(&before->mutex);
                    before->ordered = true;
                    if (!before->seen && picture_unsettled(*layer))
                        before->fresh = true;
                },
                "ActionChangeCoronaFields::StoreBefore");
        }
    }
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
    // Read before the GUI thread may write the old count back.
    const int countNow = live_count(edited_fields(mPainter, mLayerId));
    ResetCoronaFields(mOld.fields.get(), mOld.count, mOld.state);
    LayerManager* layers = mPainter ? mPainter->GetLayerManager() : nullptr;
    auto* corona = layers ? dynamic_cast<LayerCorona*>(layers->GetLayerById(mLayerId)) : nullptr;
    if (!corona || !mPicture || !mOld.fields)
        return;
    QMutexLocker lock(&mPicture->mutex);
    if (!mPicture->seen && !mPicture->fresh) {
        // Nothing has rendered since the edit began: the layer shows the picture before it.
        mPicture->seen = true;
        try {
            mPicture->kept = mPicture->picture.Keep(*corona);
        } catch (const std::bad_alloc&) {
            mPicture->picture.Release();
            mPicture->kept = false;
        }
    }
    if (mPicture->kept) {
        try {
            // Over the render the old fields just asked for.
            mPicture->picture.Put(*corona);
            // The count goes back after this, in the GUI thread; the picture shows it already.
            if (mOld.count && *mOld.count != countNow)
                corona->KeepPictureOverCount(*mOld.count);
            return;
        } catch (const std::exception&) {
            // A picture of another size: the old fields render afresh instead.
        }
    }
    // The old fields from the start; what was rendering over the layer stops first.
    corona->DropRendersInFlight();
    corona->render_requested = true;
}

void ActionChangeCoronaFields::Redo()
{
    ResetCoronaFields(mNew.fields.get(), mNew.count, mNew.state);
}

void ActionChangeCoronaFields::ResetCoronaFields(const CoronaFields* fields, std::optional<int> count,
                                                 const CoronaFieldEditorState& state) const
{
    CoronaFields* live = edited_fields(mPainter, mLayerId);
    if (!live || !fields)
        return;
    live->CopyFieldDataFrom(*fields);
    // The count and the editor's state go back in the GUI thread, with their own copies, to the set
    // looked up again there; the selection only while the editor still edits that set.
    auto restore = [painter = mPainter, layerId = mLayerId, count, state]() {
        CoronaFields* f = edited_fields(painter, layerId);
        if (!f)
            return;
        // As the field commands write it: the parameter and the set's count, under the set's lock.
        if (count)
            f->SetCount(*count);
        CoronaFieldEditorInterface* e = painter->GetCoronaFieldEditor();
        if (!e || e->GetCoronaFields() != f)
            return;
        e->SetDragging(true);
        e->RestoreEditState(state);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        restore();
        return;
    }
    exec_in_thread(app->thread(), std::function<void()>(restore), true, "");
}

std::size_t ActionChangeCoronaFields::GetDataSize() const
{
    if (!mPicture)
        return 0;
    QMutexLocker lock(&mPicture->mutex);
    return mPicture->picture.bytes.capacity();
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
