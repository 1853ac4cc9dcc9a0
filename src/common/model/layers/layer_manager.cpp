/*
 * Keeps the layer stack in three containers that must agree: the layers by id, the order of ids,
 * and the position of each id derived from that order. Changes to the stack are made under one
 * recursive mutex, so the methods can call each other while holding it, and are then reported
 * through the callback lists. Two things are gathered along the way for compositing: the pending
 * redraw box and the flag that the cached composite of the layers below the current one is stale.
 * Update commits the layers' parameters, composites the pending box, and last applies a current
 * layer chosen through the parameter.
 */
#include "model/layers/layer_manager.h"

#include <ostream>

#include "core/dbg.h"
#include "core/parameter_types.h"
#include "model/animation/animation_manager.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/painter_interface.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

quint64 next_layer_manager_serial()
{
    // The first manager gets 1, which leaves 0 free for BusyScope to mean that it holds no
    // manager.
    static std::atomic<quint64> serial{0};
    return ++serial;
}

} // namespace

LayerManager::LayerManager(PainterQtInterface* painter, const LayerMaker* maker)
    : QObject(nullptr), mMutex(QStringLiteral("mutex_LayerManager"), QMutex::Recursive), mpPainter(painter),
      mpLayerMaker(maker), mSerial(next_layer_manager_serial())
{
    // Bound to mCurrentLayerId: committing the parameter writes the id there, and Update reads it
    // back to switch layers. It must exist before Clear below, which sets it.
    mpCurrentLayerIdParameter =
        std::make_unique<ParameterInt>(&mCurrentLayerId, 0, "LayerManager::CurrentLayerId", -1, INT_MAX, -1);
    mpStatistics = std::make_unique<Statistics>();

    QMutexLocker lock(&mMutex.mutex);
    mpCanvas = painter ? painter->GetCanvas() : nullptr;
    CreateTempCanvas();
    // Registered while the stack is empty, so there is nothing to replay.
    mLayersParameterChangedCallbacks.Add(kAnyThread,
                                         [this](int id, Parameter* p) { OnLayersParameterChanged(id, p); });
    // Only marks that a new id waits; the switch itself happens in Update, which lowers the flag
    // again when it is done.
    mpCurrentLayerIdParameter->AddCallback(kAnyThread,
                                           [this](Parameter*) { mCurrentLayerIdChangePending = 1; });
    // The cache image comes with the new-artwork set-up's CreateTempCanvas.
    mpTempImage.reset();
    Clear();
}

LayerManager::~LayerManager()
{
    // Expired before the layers are deleted, so a posted listener that tests the token is skipped
    // instead of reaching a manager that is going away.
    mAlive.reset();
    {
        QMutexLocker lock(&mMutex.mutex);
        for (auto& entry : mLayers)
            delete entry.second;
        mLayers.clear();
        mLayerOrder.clear();
        mLayerPositions.clear();
        mpCurrentLayer = nullptr;
        DBG_MSG("==========================================================");
        DBG_MSG("Layer Manager statistics:" << std::endl);
    }
}

// Reacts to a parameter change of any layer, also one that is not in the stack yet; the id lookups
// then find nothing and the layer is left alone. AddLayer repeats the referential check when such
// a layer joins.
void LayerManager::OnLayersParameterChanged(int id, Parameter* parameter)
{
    if (!parameter)
        return;
    const int pid = parameter->GetId();
    if (pid == LayerParameterIds::IS_REFERENTIAL) {
        if (Layer* layer = GetLayerById(id))
            EnforceSingleReferentialLayer(layer);
    } else if (pid == LayerParameterIds::VISIBLE) {
        // A layer above the current one is not part of the cache, so its visibility does not stale
        // it.
        if (HasLayerId(id) && IsBelowCurrentLayer(id)) {
            mNeedsFullComposite = true;
            SetPendingRedrawBox(WholeCanvasBox());
        }
    }
    // Any other change below the current layer stales the cache too (opacity, blend mode, ...); the
    // redraw itself follows from the layer's commit in the next Update.
    if (HasLayerId(id) && IsBelowCurrentLayer(id))
        mNeedsFullComposite = true;
    // The animation preview's frames are pictures of the layers as they were composed: a layer hidden,
    // shown, faded or blended otherwise since would still show in them (playing or stepping frames).
    if (pid == LayerParameterIds::VISIBLE || pid == LayerParameterIds::OPACITY ||
        pid == LayerParameterIds::BLENDING_MODE)
        if (Layer* layer = GetLayerById(id))
            if (layer->TakeComposedLookChange())
                AnimationManager::Instance().frameCache.Clear(true);
}

// ------------------------------------------------------------------------------------------ lookups

Layer* LayerManager::GetLayerById(int id) const
{
    // The lock covers the lookup only. It does not keep the layer alive for the caller afterwards.
    QMutexLocker lock(&mMutex.mutex);
    auto it = mLayers.find(id);
    return it == mLayers.end() ? nullptr : it->second;
}

bool LayerManager::HasLayerId(int id) const
{
    QMutexLocker lock(&mMutex.mutex);
    return mLayers.count(id) != 0;
}

Layer* LayerManager::GetLayerByIndex(int position) const
{
    QMutexLocker lock(&mMutex.mutex);
    if (position < 0 || position >= int(mLayerOrder.size()))
        return nullptr;
    auto it = mLayers.find(mLayerOrder[std::size_t(position)]);
    return it == mLayers.end() ? nullptr : it->second;
}

int LayerManager::GetLayerIdAtIndex(int position) const
{
    QMutexLocker lock(&mMutex.mutex);
    if (position < 0 || position >= int(mLayerOrder.size()))
        return -1;
    return mLayerOrder[std::size_t(position)];
}

int LayerManager::GetLayerIndexById(int id) const
{
    QMutexLocker lock(&mMutex.mutex);
    auto it = mLayerPositions.find(id);
    return it == mLayerPositions.end() ? -1 : it->second;
}

std::ostream& operator<<(std::ostream& out, const LayerManager& manager)
{
    // The position lookup takes the same lock again: it is recursive.
    QMutexLocker lock(&manager.mMutex.mutex);
    for (const auto& [id, layer] : manager.mLayers)
        out << "total:" << manager.mLayers.size() << " id:" << id << " pos:" << manager.GetLayerIndexById(id)
            << " type:" << int(layer->GetType()) << "\n";
    return out;
}

// The result has the length and order of ids, with -1 for an id that is not in the stack, so
// callers can match the two lists by index.
std::vector<int> LayerManager::GetLayerPositionsByIds(const std::vector<int>& ids) const
{
    QMutexLocker lock(&mMutex.mutex);
    std::vector<int> positions;
    positions.reserve(ids.size());
    for (int id : ids)
        positions.push_back(GetLayerIndexById(id));
    return positions;
}

// Walks the map, so with several layers of the type the one with the lowest id is found, not the
// one nearest the top.
Layer* LayerManager::GetFirstLayerOfType(LayerType::Enum type) const
{
    QMutexLocker lock(&mMutex.mutex);
    for (auto& entry : mLayers)
        if (entry.second->GetType() == type)
            return entry.second;
    return nullptr;
}

Layer* LayerManager::GetCurrentLayer() const
{
    // Under the lock, so that a reader in another thread never races Clear.
    QMutexLocker lock(&mMutex.mutex);
    return mpCurrentLayer;
}

int LayerManager::GetLayerCount() const
{
    QMutexLocker lock(&mMutex.mutex);
    return int(mLayers.size());
}

std::vector<int> LayerManager::GetLayerOrder() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mLayerOrder;
}

int LayerManager::GetCurrentLayerId() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mpCurrentLayer ? mpCurrentLayer->GetId() : -1;
}

int LayerManager::GetCurrentLayerIndex() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mpCurrentLayer ? GetLayerIndexById(mpCurrentLayer->GetId()) : -1;
}

// Without a current layer both this and IsCurrentLayerVisible answer false, so false here does not
// prove that there is a layer to edit.
bool LayerManager::IsCurrentLayerLocked() const
{
    Layer* layer = GetCurrentLayer();
    return layer && layer->IsLocked();
}

bool LayerManager::IsCurrentLayerVisible() const
{
    Layer* layer = GetCurrentLayer();
    return layer && layer->IsVisible();
}

// In reverse order the highest position is composited first: with 5 layers, position 4 is step 0
// and position 1 is step 3.
int LayerManager::StepOfPosition(int position) const
{
    QMutexLocker lock(&mMutex.mutex);
    return mReverseOrder ? int(mLayerOrder.size()) - 1 - position : position;
}

bool LayerManager::IsBelowCurrentLayer(int id) const
{
    QMutexLocker lock(&mMutex.mutex);
    const int current = GetCurrentLayerIndex();
    const int position = GetLayerIndexById(id);
    if (current < 0 || position < 0)
        return false;
    // Strict, so the current layer is not below itself. In reverse order with 5 layers and
    // position 1 current, position 4 is below (0 < 3) and position 0 is not (4 < 3 fails).
    return StepOfPosition(position) < StepOfPosition(current);
}

// ---------------------------------------------------------------------------------------- the stack

void LayerManager::AddLayer(Layer* layer, int position)
{
    if (!layer)
        return;
    // Its look as it joins the stack (a file's hidden layer, set before): a later change is told from it.
    layer->TakeComposedLookChange();
    {
        QMutexLocker lock(&mMutex.mutex);
        const int n = int(mLayers.size());
        const int id = layer->GetId();
        if (mLayers.count(id) || position < -1 || position > n) {
            DBG_WARNING("AddLayer: layer " << id << " refused (already in the stack or position " << position
                                           << " outside 0.." << n << ")");
            return;
        }
        // Runs before the containers are touched, so a listener called directly still finds the
        // old stack. A refused layer has returned by now and causes no callback.
        mLayersAboutToChangeCallbacks.Process("");
        // The layer is first appended, which leaves all three containers consistent, and then
        // moved. With 3 layers and position 1 it enters at 3 and MoveLayer(3, 1) brings it to 1;
        // -1 and 3 both leave it at the end.
        mLayers[id] = layer;
        mLayerOrder.push_back(id);
        mLayerPositions[id] = n;
        if (position >= 0 && position != n)
            MoveLayer(n, position);
        // The first layer of an empty stack becomes current, so a filled stack has a current
        // layer.
        if (!mpCurrentLayer)
            SetCurrentLayer(-1, id, true);
        // The cache holds the composite of the layers below the current one: a layer put among them
        // (an undo putting back a removed layer, a layer added at the bottom) stales it.
        if (IsBelowCurrentLayer(id))
            mNeedsFullComposite = true;
    }
    // Needs the layer to be in the stack already, since the check ignores layers that are not.
    EnforceSingleReferentialLayer(layer);
    mLayersChangedCallbacks.Process("");
}

bool LayerManager::MoveLayer(int from, int to)
{
    if (from == to)
        return true;
    int newPosition;
    {
        QMutexLocker lock(&mMutex.mutex);
        const int n = int(mLayerOrder.size());
        if (from < 0 || from >= n || to < 0 || to > n)
            return false;
        const int id = mLayerOrder[std::size_t(from)];
        mLayerOrder.erase(mLayerOrder.begin() + from);
        // Taking the layer out shifts the ones behind it down by one. In A B C D, moving from 0 to
        // 3 leaves B C D and inserts at 2, giving B C A D: A stands in front of D, as asked.
        // Moving from 0 to 1 therefore changes nothing.
        newPosition = to > from ? to - 1 : to;
        mLayerOrder.insert(mLayerOrder.begin() + newPosition, id);
        RebuildLayerPositions();
    }
    // The positions are rebuilt by now, so equality means that the moved layer is the current one.
    // Its notification also marks the cache stale.
    if (newPosition == GetCurrentLayerIndex())
        NotifyCurrentLayerIndex(newPosition);
    else if (from != newPosition)
        // The layers between moved past the current one or among themselves: the cache may be stale.
        mNeedsFullComposite = true;
    SetPendingRedrawBox(WholeCanvasBox());
    return true;
}

// mLayerOrder is the source and the position map is derived from it, so this has to follow each
// insertion or removal that shifts layers.
void LayerManager::RebuildLayerPositions()
{
    QMutexLocker lock(&mMutex.mutex);
    mLayerPositions.clear();
    for (std::size_t i = 0; i < mLayerOrder.size(); ++i)
        mLayerPositions[mLayerOrder[i]] = int(i);
}

void LayerManager::RemoveLayer(int id, int position)
{
    int before, after;
    {
        QMutexLocker lock(&mMutex.mutex);
        const int n = int(mLayerOrder.size());
        if (position < 0 || position >= n || mLayerOrder[std::size_t(position)] != id || !mLayers.count(id)) {
            DBG_WARNING("RemoveLayer: no layer " << id << " at position " << position);
            return;
        }
        mLayersAboutToChangeCallbacks.Process("");
        // A layer leaving from below the current one takes its paint out of the cached composite of those
        // layers, which a pass made since (a redraw between the steps of a merge's redo) still holds.
        if (IsBelowCurrentLayer(id))
            mNeedsFullComposite = true;
        // A new current layer is chosen while the old one is still in the stack: the neighbour at
        // the next position, or the previous one when the last position is removed. With 3 layers,
        // removing current 1 selects 2, and removing current 2 selects 1.
        if (mpCurrentLayer && mpCurrentLayer->GetId() == id) {
            if (position + 1 < n)
                SetCurrentLayer(position + 1, -1, true);
            else if (position - 1 >= 0)
                SetCurrentLayer(position - 1, -1, true);
        }
        // Taken after the switch to a neighbour and before the erase, so a difference from after
        // means that the current layer's position shifted. Removing position 0 while 2 is current
        // gives 2 and then 1, and 1 is reported below.
        before = GetCurrentLayerIndex();
        mLayers.erase(id);
        mLayerOrder.erase(mLayerOrder.begin() + position);
        mLayerPositions.erase(id);
        RebuildLayerPositions();
        if (mpCurrentLayer && mpCurrentLayer->GetId() == id) {
            // The only layer left the stack: nothing stays current.
            mpCurrentLayer = nullptr;
            mCurrentLayerId = -1;
            mpCurrentLayerIdParameter->SetValueOutClamped(-1);
            // Committed at once, so that the parameter and mCurrentLayerId agree on -1 here and
            // not only after the next Update.
            mpCurrentLayerIdParameter->UpdateTargetVar();
            mNeedsFullComposite = true;
        }
        after = GetCurrentLayerIndex();
    }
    mLayersChangedCallbacks.Process("");
    SetPendingRedrawBox(WholeCanvasBox());
    // An emptied stack gives after = -1 and gets no index callback; listeners learn of it from the
    // stack callback above.
    if (before != after && after >= 0 && GetLayerByIndex(after)) {
        mNeedsFullComposite = true;
        mCurrentLayerIndexCallbacks.Process("", after);
    }
}

void LayerManager::RemoveLayerAtIndex(int position)
{
    const int id = GetLayerIdAtIndex(position);
    if (id >= 0)
        RemoveLayer(id, position);
}

void LayerManager::RemoveLayerById(int id)
{
    // Held across both steps so that the position found is still the layer's position when it is
    // removed.
    QMutexLocker lock(&mMutex.mutex);
    const int position = GetLayerIndexById(id);
    if (position >= 0)
        RemoveLayer(id, position);
}

// Works on its own copy, because the positions still to come are lowered as layers leave. For 1,
// 3, 2 the rest becomes 2, 1 after the first removal, and those are the layers that stood at 3 and
// 2. The positions must be distinct: a repeated one would take the layer that moved into the gap.
void LayerManager::RemoveLayersAtPositions(std::vector<int> positions)
{
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int p = positions[i];
        const int id = GetLayerIdAtIndex(p);
        if (id < 0)
            continue;
        RemoveLayer(id, p);
        for (std::size_t j = i + 1; j < positions.size(); ++j)
            if (positions[j] > p)
                --positions[j];
    }
}

// Leaves the stack order as it is. It makes sure the current layer is among the given positions,
// switching to the first of them if not, and then emits them as the selection. An empty list keeps
// the current layer and emits an empty selection.
void LayerManager::ChangeLayerOrder(const std::vector<int>& positions)
{
    QMutexLocker lock(&mMutex.mutex);
    const int current = GetCurrentLayerIndex();
    if (!positions.empty() && std::find(positions.begin(), positions.end(), current) == positions.end())
        SetCurrentLayer(positions[0], -1, true);
    emit Select_signal(QVector<int>(positions.begin(), positions.end()));
}

// Unlike RemoveLayer, this deletes the layers, so pointers to them end here.
void LayerManager::Clear()
{
    QMutexLocker lock(&mMutex.mutex);
    mLastLayerId = -1;
    mpCurrentLayer = nullptr;
    mCurrentLayerId = -1;
    mpCurrentLayerIdParameter->SetValueOutClamped(-1);
    mpCurrentLayerIdParameter->UpdateTargetVar();
    mUpdateBox = BoundingBox<int>();
    SetPendingRedrawBox(WholeCanvasBox());
    mNeedsFullComposite = true;
    std::map<int, Layer*> layers;
    // Swapped out first, so that code run by a layer's destructor finds an empty stack and not
    // layers that are half deleted.
    layers.swap(mLayers);
    mLayerOrder.clear();
    mLayerPositions.clear();
    for (auto& entry : layers)
        delete entry.second;
    mLayersChangedCallbacks.Process("");
}

void LayerManager::EnforceSingleReferentialLayer(Layer* layer)
{
    if (!layer)
        return;
    QMutexLocker lock(&mMutex.mutex);
    // A layer that AddLayer refused, or one not added yet, must not take the referential mark from
    // the layers in the stack.
    if (!layer->IsReferential() || !mLayers.count(layer->GetId()))
        return;
    for (auto& entry : mLayers) {
        if (entry.second == layer)
            continue;
        QMutexLocker parameters(&entry.second->mParameters.GetMutex().mutex);
        ParameterBool* p = entry.second->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL);
        // The parameter lock is needed for the lookup only and is let go before the value is set.
        parameters.unlock();
        p->SetValue(false);
    }
}

// ---------------------------------------------------------------------------------- current layer

void LayerManager::SetCurrentLayer(int position, int id, bool updateParameter)
{
    Layer* target = nullptr;
    int previous;
    {
        QMutexLocker lock(&mMutex.mutex);
        // A position of 0 or more wins over the id, and there is no fallback to the id when that
        // position is outside the stack. An unknown target leaves the current layer as it is.
        if (position >= 0)
            target = GetLayerByIndex(position);
        else if (id >= 0)
            target = GetLayerById(id);
        if (!target)
            return;
        previous = GetCurrentLayerIndex();
    }
    if (target != GetCurrentLayer()) {
        const int targetId = target->GetId();
        // Update passes false, since there the change came from the parameter, which already holds
        // the id.
        if (updateParameter)
            mpCurrentLayerIdParameter->SetValueOutClamped(targetId);
        // Runs before the switch, so these listeners get the new id while GetCurrentLayer still
        // returns the old layer.
        mCurrentLayerChangedSyncCallbacks.Process("", targetId);
        {
            // Pointer and id change under one lock, so a reader holding it does not see a mixed
            // pair.
            QMutexLocker lock(&mMutex.mutex);
            mpCurrentLayer = target;
            mCurrentLayerId = targetId;
        }
        NotifyCurrentLayerChanged(GetCurrentLayerId());
        // The cache holds the layers below the current one, and with another current layer that is
        // another set.
        mNeedsFullComposite = true;
    }
    // A selection by id comes here with position -1, which NotifyCurrentLayerIndex drops.
    if (position != previous)
        NotifyCurrentLayerIndex(position);
}

// After the new id, each parameter of the new layer is reported as if it had changed, so listeners
// can show its values without asking. Without a current layer the cast fails and only the id is
// reported.
void LayerManager::NotifyCurrentLayerChanged(int id)
{
    Layer* current = GetCurrentLayer();
    mCurrentLayerChangedCallbacks.Process("", id);
    if (!dynamic_cast<LayerBitmap*>(current))
        return;
    const int currentId = current->GetId();
    // A posted call carries a bare parameter pointer: skipped once its layer is gone.
    for (Parameter* p : current->GetParameterList())
        mCurrentLayerParameterChangedCallbacks.ProcessGuarded(p->GetAliveToken(), "", currentId, p);
}

void LayerManager::NotifyCurrentLayerIndex(int position)
{
    if (!GetLayerByIndex(position))
        return;
    mNeedsFullComposite = true;
    mCurrentLayerIndexCallbacks.Process("", position);
}

// -------------------------------------------------------------------------------------- main loop

void LayerManager::Update(bool recomposite)
{
    {
        QMutexLocker lock(&mMutex.mutex);
        for (auto& entry : mLayers) {
            // A committed change redraws the whole canvas, wherever the layer stands; its place in
            // the stack only decides whether the cache is stale as well.
            if (entry.second->UpdateTargetVars()) {
                SetPendingRedrawBox(WholeCanvasBox());
                // A committed change below the current layer stales the cache.
                if (IsBelowCurrentLayer(entry.first))
                    mNeedsFullComposite = true;
            }
            entry.second->Update();
        }
    }
    // Without recompositing the pending box is left alone, so the areas stay due for a later pass.
    if (recomposite) {
        const BoundingBox<int> box = TakePendingRedrawBox();
        if (!box.IsEmpty())
            DrawLayersOnCanvas(box, nullptr);
    }
    // Comes after the compositing, so the pass above still used the former current layer; the
    // switch marks the cache stale for the pass that follows.
    if (mpCurrentLayerIdParameter->UpdateTargetVar())
        SetCurrentLayer(-1, mCurrentLayerId, false);
    mCurrentLayerIdChangePending = 0;
}

// -------------------------------------------------------------------------------------- callbacks

void LayerManager::AddBackgroundColorCallback(QThread* thread,
                                              const std::function<void(ColorA<unsigned char>)>& f,
                                              bool callNow)
{
    // The lock spans registering and the immediate call, so the colour handed over is the one in
    // force when the callback joins the list.
    QMutexLocker lock(&mMutex.mutex);
    mBackgroundColorCallbacks.AddAndExecute("", thread, f, callNow, mBackgroundColor);
}

void LayerManager::AddCurrentLayerChangedCallback(QThread* thread, const std::function<void(int)>& f,
                                                  bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    const int id = GetCurrentLayerId();
    // Without a current layer there is no immediate call, even when callNow is set; the callback
    // is registered all the same.
    mCurrentLayerChangedCallbacks.AddAndExecute("", thread, f, callNow && id >= 0, id);
}

void LayerManager::AddCurrentLayerIndexCallback(QThread* thread, const std::function<void(int)>& f,
                                                bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    const int position = GetCurrentLayerIndex();
    mCurrentLayerIndexCallbacks.AddAndExecute("", thread, f, callNow && position >= 0, position);
}

void LayerManager::AddLayersParameterChangedCallback(QThread* thread,
                                                     const std::function<void(int, Parameter*)>& f,
                                                     bool callNow)
{
    // Registered before the replay, so a change made during the replay is not missed, though a
    // listener may hear of a parameter twice.
    mLayersParameterChangedCallbacks.Add(thread, f);
    if (!callNow)
        return;
    std::vector<Layer*> layers;
    {
        // Only the list of layers is gathered under the lock; the callbacks below run after it is
        // released here.
        QMutexLocker lock(&mMutex.mutex);
        for (auto& entry : mLayers)
            if (dynamic_cast<LayerBitmap*>(entry.second))
                layers.push_back(entry.second);
    }
    for (Layer* layer : layers)
        for (Parameter* p : layer->GetParameterList())
            mLayersParameterChangedCallbacks.ExecuteGuarded(p->GetAliveToken(), "", thread, f, layer->GetId(),
                                                            p);
}

void LayerManager::AddLayersChangedCallback(QThread* thread, const std::function<void()>& f, bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    // The immediate call is tied to a current layer, so an empty stack is not announced to a new
    // listener.
    mLayersChangedCallbacks.AddAndExecute("", thread, f, callNow && mpCurrentLayer);
}

void LayerManager::AddLayersAboutToChangeCallback(QThread* thread, const std::function<void()>& f,
                                                  bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    mLayersAboutToChangeCallbacks.AddAndExecute("", thread, f, callNow && mpCurrentLayer);
}

void LayerManager::AddCurrentLayerParameterChangedCallback(QThread* thread,
                                                           const std::function<void(int, Parameter*)>& f,
                                                           bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    mCurrentLayerParameterChangedCallbacks.Add(thread, f);
    if (!callNow || !dynamic_cast<LayerBitmap*>(mpCurrentLayer))
        return;
    for (Parameter* p : mpCurrentLayer->GetParameterList())
        mCurrentLayerParameterChangedCallbacks.ExecuteGuarded(p->GetAliveToken(), "", thread, f,
                                                              mpCurrentLayer->GetId(), p);
}

void LayerManager::AddCurrentLayerChangedSyncCallback(const std::function<void(int)>& f, bool callNow)
{
    QMutexLocker lock(&mMutex.mutex);
    const int id = GetCurrentLayerId();
    mCurrentLayerChangedSyncCallbacks.AddAndExecute("", nullptr, f, callNow && id >= 0, id);
}

// The size is tested before the callback is added. The first callback keeps its wholePass; adding
// a second clears it, even if the second brings one of its own, and passes then run step by step.
void LayerManager::AddDrawLayerCallback(const DrawLayerFunction& f, const WholePassFunction& wholePass)
{
    // A whole-pass compositor stands for its own callback only.
    mWholePass = mDrawLayerCallbacks.Size() == 0 ? wholePass : WholePassFunction();
    mDrawLayerCallbacks.Add(nullptr, f);
}

void LayerManager::NotifyLayerParameterChanged(int id, Parameter* parameter)
{
    // Posted calls carry a bare parameter pointer: skipped once its layer is gone.
    const std::weak_ptr<void> alive = parameter ? parameter->GetAliveToken() : std::weak_ptr<void>();
    // A change of the current layer goes to both lists, first to the one for the current layer and
    // then to the one for all layers.
    if (id == GetCurrentLayerId())
        mCurrentLayerParameterChangedCallbacks.ProcessGuarded(alive, "", id, parameter);
    mLayersParameterChangedCallbacks.ProcessGuarded(alive, "", id, parameter);
}

BusyScope::BusyScope(PainterInterface* painter) : mpPainter(painter)
{
    // With no painter or no manager mSerial stays 0, and the destructor then returns before it
    // touches mpPainter.
    if (LayerManager* layers = painter ? painter->GetLayerManager() : nullptr) {
        layers->BeginBusy();
        mSerial = layers->GetSerial();
    }
}

BusyScope::~BusyScope()
{
    if (mSerial == 0)
        return;
    // Compares serials and not addresses, since a new manager may lie where the old one was. The
    // count is lowered only on the manager on which it was raised.
    if (LayerManager* layers = mpPainter->GetLayerManager(); layers && layers->GetSerial() == mSerial)
        layers->EndBusy();
}
