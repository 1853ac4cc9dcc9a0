// The stencils manager's editing of stencils already on the canvas: removing, hiding, inverting,
// flipping and placing, each recording its undo step, and the by-id forms that undo and redo run.

#include "actions/action_stencils.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "model/painter_interface.h"
#include "model/stencils/stencil_overlay_host.h"
#include "painter/stencils_manager.h"

#include <QMutexLocker>

void StencilsManager::RemoveOpenedStencil()
{
    // The mutex is held across the whole edit and RemoveStencil locks it again, so it has to be
    // recursive. The other recording methods here nest their locks the same way.
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened)
        return;
    RecordPendingTransform();
    // The record has to be made before RemoveStencil, which resets mOpened.
    const auto info = MakeInfoOf(*mOpened);
    RemoveStencil(mOpened->id);
    Record(std::make_unique<ActionRemoveStencil>(shared_from_this(), info));
}

bool StencilsManager::RemoveStencil(int id)
{
    QMutexLocker lock(&mMutex.mutex);
    const auto stencil = FindById(id);
    if (!stencil)
        return false;
    // mOpened is reset first, so CloseOverlay already runs with no stencil opened. The local
    // pointer keeps the object alive until Remove has used it.
    if (stencil == mOpened) {
        mOpened.reset();
        CloseOverlay();
    }
    // A pick left behind could bring the removed object back: SetHiddenImpl checks only that some
    // stencil has the picked id, and one re-created from a record may carry the same id.
    if (stencil == mPicked)
        mPicked.reset();
    Remove(stencil);
    UpdateLayer();
    Changed();
    return true;
}

void StencilsManager::RemoveAllStencils()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mStencils.empty())
        return;
    RecordPendingTransform();
    // The id counter and the records are taken before Clear, which empties the collection and sets
    // mLastId to -1.
    auto action = std::make_unique<ActionRemoveAllStencils>(shared_from_this(), mLastId);
    // The opened one goes last: restoring inserts in list order, so it comes back first and is reopened.
    for (const auto& s : mStencils)
        if (s != mOpened)
            action->AddStencil(MakeInfoOf(*s));
    if (mOpened) {
        action->AddStencil(MakeInfoOf(*mOpened));
        action->SetReopenFirst(true);
    }
    Clear();
    Record(std::move(action));
}

// Empties the collection in the calling thread at once; the overlay, the mask and the change
// notice follow in the manager's own thread. The weak pointer keeps that call from touching a
// manager destroyed in between.
void StencilsManager::Clear()
{
    QMutexLocker lock(&mMutex.mutex);
    mStencils.clear();
    const bool hadOpened = bool(mOpened);
    mOpened.reset();
    mPicked.reset();
    mLastId = -1;
    // From the painter thread (a new artwork) the overlay is closed in the GUI thread.
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    exec_in_thread(thread(), std::function<void()>([weak, hadOpened]() {
                       auto self = weak.lock();
                       if (!self)
                           return;
                       QMutexLocker lock(&self->mMutex.mutex);
                       // A stencil opened before this runs owns the overlay by then, so the
                       // overlay is left alone.
                       if (hadOpened && !self->mOpened)
                           self->CloseOverlay();
                       self->RebuildLayer();
                       self->Changed();
                   }),
                   true, "");
}

void StencilsManager::HideStencils(bool hide)
{
    QMutexLocker lock(&mMutex.mutex);
    // Compared before SetHiddenImpl overwrites mHidden. With no stencils the flag still changes,
    // but no undo step is recorded.
    const bool changed = !mStencils.empty() && mHidden != hide;
    SetHiddenImpl(hide);
    if (changed)
        Record(std::make_unique<ActionHideStencils>(shared_from_this(), hide));
}

void StencilsManager::SwitchHideStencils()
{
    QMutexLocker lock(&mMutex.mutex);
    HideStencils(!mHidden);
}

// Hiding with stencil 4 opened keeps it as the pick and deselects it; showing then opens 4 again.
// Hiding with none opened clears an earlier pick. The mask is updated and StencilsShown emitted
// even when the flag already had this value.
void StencilsManager::SetHiddenImpl(bool hide)
{
    QMutexLocker lock(&mMutex.mutex);
    // Hiding hidden stencils again keeps the stencil to reopen.
    const bool change = mHidden != hide;
    mHidden = hide;
    if (!change) {
    } else if (hide) {
        // Remember the opened stencil to open it again when the stencils are shown.
        mPicked = mOpened;
        if (mOpened) {
            DeselectStencil();
            CloseOverlay();
        }
    } else if (mPicked) {
        const auto picked = mPicked;
        mPicked.reset();
        // Skipped when another stencil is already opened or the picked one has left the
        // collection; the pick is used up either way.
        if (!mOpened && FindById(picked->id))
            OpenOverlayFor(picked);
    }
    UpdateLayer();
    Changed();
    emit StencilsShown(!hide);
}

void StencilsManager::SetKeepActiveWhenHidden(bool keep)
{
    QMutexLocker lock(&mMutex.mutex);
    mKeepActiveWhenHidden = keep;
    UpdateLayer();
}

void StencilsManager::InvertOpenedStencil()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened)
        return;
    const int id = mOpened->id;
    InvertStencil(id);
    Record(std::make_unique<ActionInvertStencil>(shared_from_this(), id));
}

bool StencilsManager::InvertStencil(int id)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!FindById(id))
        return false;
    // Opening comes first because the rest works through mOpened, which therefore has to be this
    // stencil on return.
    OpenStencil(id);
    mOpened->content->Invert();
    // The picture itself changed, so the overlay is handed the content again and not just a
    // transform.
    if (mpHost)
        mpHost->OpenStencilOverlay(mOpened->content, mOpened->transform);
    UpdateLayer();
    Changed();
    return true;
}

void StencilsManager::FlipOpenedStencil(bool horizontal)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened)
        return;
    const int id = mOpened->id;
    // A pending move has to be recorded now: FlipStencil sets mRecordedTransform to the flipped
    // placement, after which that move could no longer be told from the flip.
    RecordPendingTransform();
    FlipStencil(id, horizontal);
    Record(std::make_unique<ActionFlipStencil>(shared_from_this(), id, horizontal));
}

bool StencilsManager::FlipStencil(int id, bool horizontal)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!FindById(id))
        return false;
    OpenStencil(id);
    // A picture of 201 by 100 has its centre at (100.5, 50); the factor 0.5 keeps the half pixel
    // that integer halving would lose.
    StencilContent& content = *mOpened->content;
    // Mirrored about the picture's centre, so it stays where it was.
    mOpened->transform.FlipAround(content.GetWidth() * 0.5, content.GetHeight() * 0.5, horizontal ? 1 : 2);
    // The flags toggle, so a second flip the same way puts them back, and undo can run this same
    // method.
    if (horizontal)
        content.SetFlippedHorizontally(!content.IsFlippedHorizontally());
    else
        content.SetFlippedVertically(!content.IsFlippedVertically());
    // The flip is its own step, not a transformation to record.
    mRecordedTransform = mOpened->transform;
    if (mpHost)
        mpHost->SetStencilOverlayTransform(mOpened->transform);
    UpdateLayer();
    Changed();
    return true;
}

bool StencilsManager::TransformStencil(int id, const AffineTransform& placement)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!FindById(id))
        return false;
    OpenStencil(id);
    mOpened->transform = placement;
    // Undo and redo arrive here, so the placement counts as recorded; otherwise it would look like
    // a fresh move still waiting for its step.
    mRecordedTransform = placement;
    if (mpHost)
        mpHost->SetStencilOverlayTransform(placement);
    UpdateLayer();
    Changed();
    return true;
}

// The artwork archive.

std::vector<StencilsManager::ArchiveStencil> StencilsManager::GetArchiveStencils(bool* opened)
{
    QMutexLocker lock(&mMutex.mutex);
    std::vector<ArchiveStencil> out;
    // Written from the last to the first: the reader inserts each in front, which gives back this order.
    for (auto it = mStencils.rbegin(); it != mStencils.rend(); ++it)
        if (*it != mOpened && (*it)->content->HasContent())
            out.push_back({(*it)->content, (*it)->transform});
    // With A, B and C in the collection and B opened, the list is C, A, B; inserting each in front
    // gives B, A, C. An opened stencil without content is left out and reported as not opened.
    const bool withOpened = mOpened && mOpened->content->HasContent();
    if (withOpened)
        out.push_back({mOpened->content, mOpened->transform});
    if (opened)
        *opened = withOpened;
    return out;
}

// Ids are dealt anew from 0 in list order: three entries get 0, 1 and 2. Each goes in front, so
// the last entry ends at index 0, the one opened below.
void StencilsManager::ReplaceFromArchive(const std::vector<ArchiveStencil>& stencils, bool opened)
{
    QMutexLocker lock(&mMutex.mutex);
    mStencils.clear();
    mOpened.reset();
    mPicked.reset();
    mLastId = -1;
    for (const ArchiveStencil& a : stencils) {
        auto stencil = std::make_shared<Stencil>();
        stencil->content = a.content;
        stencil->id = ++mLastId;
        stencil->transform = a.transform;
        Insert(stencil);
    }
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    exec_in_thread(thread(), std::function<void()>([weak, opened]() {
                       auto self = weak.lock();
                       if (!self)
                           return;
                       QMutexLocker lock(&self->mMutex.mutex);
                       self->CloseOverlay();
                       if (opened && !self->mStencils.empty()) {
                           // Hidden stencils are not opened; as the pick, the front one opens when
                           // SetHiddenImpl shows them.
                           if (self->mHidden)
                               self->mPicked = self->mStencils.front();
                           else
                               self->OpenStencilAt(0);
                       }
                       self->RebuildLayer();
                       self->Changed();
                   }),
                   true, "");
}
