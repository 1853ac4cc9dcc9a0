/*
 * Keeps the list of stencils and the one opened for editing, and merges them with the selection
 * and the current layer's locked alpha into one mask for the fluid engine. UpdateLayer leads to
 * RebuildLayer, which composes in the manager's own thread, and on to UpdateStencilsLayer in the
 * painter thread. The alpha goes the other way: CopyLayerAlpha reads it in the painter thread,
 * then asks for a new composition. mMutex guards the shared state and is taken before mAlphaMutex
 * where both are needed. Edits become undo steps through Record.
 */
#include "painter/stencils_manager.h"

#include "actions/action_stencils.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/parameter.h"
#include "core/random_generator.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "model/stencils/stencil_files.h"
#include "model/stencils/stencil_overlay_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

// mMutex is taken again by the thread that already holds it, as when AddStencilLocked calls
// DeselectStencil, so it has to be recursive. mAlphaMutex is not: code that holds it must not lock
// it a second time.
StencilsManager::StencilsManager()
    : mMutex(QStringLiteral("StencilsManager_mutex")),
      mAlphaMutex(QStringLiteral("StencilsManager_AlphaMask_mutex"), QMutex::NonRecursive)
{
}

StencilsManager::~StencilsManager() = default;

void StencilsManager::SetPainter(PainterInterface* painter)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    bool connect = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        mpPainter = painter;
        mStencilsImage.Invalidate();
        // The callbacks are added once for a layer manager: setting the same painter again must
        // not register them twice and double each refresh. They hold the manager weakly, so it has
        // to be owned by a shared_ptr for them to do anything.
        connect = layers && layers != mpConnectedLayers;
        if (connect)
            mpConnectedLayers = layers;
    }
    if (!connect)
        return;
    // A change of the current layer or of its alpha lock refreshes the alpha mask; the copy reads the
    // layer in the painter thread.
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    layers->AddCurrentLayerIndexCallback(
        kAnyThread,
        [weak](int) {
            if (auto self = weak.lock())
                self->UpdateLayerAlphaMask();
        },
        true);
    layers->AddCurrentLayerParameterChangedCallback(
        kAnyThread,
        [weak](int, Parameter* parameter) {
            auto self = weak.lock();
            if (self && parameter && parameter->GetId() == LayerParameterIds::LOCKED_ALPHA)
                self->UpdateLayerAlphaMask();
        },
        false);
}

PainterInterface* StencilsManager::GetPainter()
{
    QMutexLocker lock(&mMutex.mutex);
    return mpPainter;
}

void StencilsManager::SetOverlayHost(StencilOverlayHost* host)
{
    QMutexLocker lock(&mMutex.mutex);
    mpHost = host;
}

void StencilsManager::SetLibraryLookup(std::function<QString(const QString&)> lookup)
{
    QMutexLocker lock(&mMutex.mutex);
    mLibraryLookup = std::move(lookup);
}

QString StencilsManager::LookUpLibraryFile(const QString& hash)
{
    // The function is copied under the lock and called after it is released, so a slow lookup
    // holds up nobody who needs the manager. Without a lookup, or with text that is no stencil
    // hash, the result is an empty string.
    std::function<QString(const QString&)> lookup;
    {
        QMutexLocker lock(&mMutex.mutex);
        lookup = mLibraryLookup;
    }
    return lookup && is_stencil_hash(hash) ? lookup(hash) : QString();
}

QColor StencilsManager::GetStencilsColor()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("stencils"));
    const QVariant value = settings.value(QStringLiteral("color"));
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    return color.isValid() ? color : QColor(245, 40, 0, 255);
}

QColor StencilsManager::GetInactiveColor()
{
    return GetStencilsColor().lighter(115);
}

float StencilsManager::GetStencilsOpacity()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("stencils"));
    bool ok = false;
    int v = settings.value(QStringLiteral("opacity"), QStringLiteral("50")).toInt(&ok);
    if (!ok)
        v = 50;
    // Beyond 1..100 the alpha would spill over a byte.
    v = std::max(1, std::min(v, 100));
    // A straight line from the percentage to the drawn opacity: 1 gives 9801 / 49005 = 0.2, 50
    // gives 29205 / 49005, about 0.6, and 100 gives exactly 49005 / 49005 = 1. Even the lowest
    // setting therefore leaves a stencil visible.
    return float(396 * v + 9405) * (1.0f / 49005.0f);
}

QSize StencilsManager::CanvasSize()
{
    // The engine's size wins once UpdateStencilsLayer has stored it, since the mask must match the
    // engine. Until then both values are not positive and the canvas decides; without a canvas the
    // size is empty. The members are atomic because the painter thread writes them without mMutex.
    const int w = mEngineWidth.load(), h = mEngineHeight.load();
    if (w > 0 && h > 0)
        return QSize(w, h);
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    return canvas ? QSize(canvas->GetWidth(), canvas->GetHeight()) : QSize();
}

void StencilsManager::Changed()
{
    if (mpHost)
        mpHost->RepaintStencils();
    emit StencilsChanged();
}

std::shared_ptr<StencilsManager::Stencil> StencilsManager::FindById(int id) const
{
    for (const auto& s : mStencils)
        if (s->id == id)
            return s;
    return nullptr;
}

void StencilsManager::Insert(const std::shared_ptr<Stencil>& stencil)
{
    // Taking the stencil out first makes this a move to the front when it is already listed, so
    // the list holds it once. Index 0 is the stencil inserted last.
    Remove(stencil);
    mStencils.push_front(stencil);
}

void StencilsManager::Remove(const std::shared_ptr<Stencil>& stencil)
{
    mStencils.erase(std::remove(mStencils.begin(), mStencils.end(), stencil), mStencils.end());
}

void StencilsManager::Record(std::unique_ptr<Action> action)
{
    // Without a painter or a history the action is simply destroyed with its unique_ptr, and the
    // edit stands without an undo step.
    Actions* actions = mpPainter ? mpPainter->GetActions() : nullptr;
    if (actions)
        actions->Add(std::move(action));
}

AffineTransform StencilsManager::DefaultPlacement(int imageWidth, int imageHeight, const QPointF* centre,
                                                  bool offset)
{
    const QSize canvas = CanvasSize();
    const double cw = canvas.width(), ch = canvas.height();
    double s = 1.0;
    // Up to 140 pixels beyond the canvas the image keeps its size; a larger one is scaled so that
    // its longer side is half the canvas's shorter side. On a 1000 x 800 canvas a 2000 x 1000
    // image gets 0.5 * 800 / 2000 = 0.2 and shows as 400 x 200.
    if (imageWidth > cw + 140 || imageHeight > ch + 140)
        s = std::min(1.0, 0.5 * std::min(cw, ch) / std::max(imageWidth, imageHeight));
    double tx, ty;
    if (centre) {
        tx = centre->x() - imageWidth * 0.5 * s;
        ty = centre->y() - imageHeight * 0.5 * s;
    } else {
        // Centred by its scaled size: the 400 x 200 picture on a 1000 x 800 canvas goes to (300,
        // 300).
        tx = (cw - imageWidth * s) / 2.0;
        ty = (ch - imageHeight * s) / 2.0;
        if (offset) {
            RandomGenerator& random = thread_random_generator();
            const int r1 = random.Next();
            const int r2 = random.Next();
            // Shifts the picture so that stencils added in a row do not cover each other exactly.
            // On a canvas 1000 wide a random value of 0 moves it 250 to the left, 16384 leaves it
            // in place and 24576 moves it 125 to the right.
            tx += double(float(r1) * (1.0f / 16384.0f) - 1.0f) * cw * 0.25;
            ty += double(float(r2) * (1.0f / 16384.0f) - 1.0f) * ch * 0.25;
        }
    }
    return AffineTransform(0.0, s, s, 1.0, 1.0, tx, ty);
}

std::shared_ptr<StencilInfo> StencilsManager::MakeInfoOf(const Stencil& stencil) const
{
    const StencilContent& c = *stencil.content;
    auto info = std::make_shared<StencilInfo>(c.GetSourcePath(), c.GetOriginHash(), stencil.id);
    info->transform = stencil.transform;
    info->inverted = c.IsInverted();
    info->flippedHorizontally = c.IsFlippedHorizontally();
    info->flippedVertically = c.IsFlippedVertically();
    info->locked = c.IsLocked();
    // With the mask in the info, ContentFromInfo can bring the stencil back without reading its
    // file again.
    info->mask = c.GetMask();
    return info;
}

std::shared_ptr<StencilContent> StencilsManager::ContentFromInfo(const StencilInfo& info)
{
    std::shared_ptr<StencilContent> content;
    if (info.mask && !info.mask->isNull()) {
        // The mask as it showed: the inversion is in it already.
        content = std::make_shared<StencilContent>(info.mask, info.fileName, info.originHash);
        content->SetInvertedFlag(info.inverted);
    } else {
        QString path = info.fileName;
        // The file may be gone from where it was recorded; the cache folder is then asked for a
        // copy with the same hash. If that finds nothing either, or the file cannot be read, the
        // caller gets null.
        if (!QFileInfo(path).isFile())
            path = StencilCacheFolder::FileForHash(info.originHash);
        if (path.isEmpty())
            return nullptr;
        try {
            content = StencilContent::FromFile(path, info.originHash);
        } catch (const std::runtime_error&) {
            return nullptr;
        }
        // The picture was read afresh and is not inverted yet, so its pixels are turned here. In
        // the branch above this would turn an inverted mask back, which is why only the flag is
        // set there.
        if (info.inverted)
            content->Invert();
    }
    content->SetFlippedHorizontally(info.flippedHorizontally);
    content->SetFlippedVertically(info.flippedVertically);
    content->SetLocked(info.locked);
    return content;
}

void StencilsManager::OpenOverlayFor(const std::shared_ptr<Stencil>& stencil)
{
    mOpened = stencil;
    // The placement at opening is the base that RecordPendingTransform compares with. Left at the
    // value of the stencil opened before, it would produce a step for a move that did not happen.
    mRecordedTransform = stencil->transform;
    if (mpHost)
        mpHost->OpenStencilOverlay(stencil->content, stencil->transform);
}

// Tells only the host; mOpened stays as it is, so callers deselect or reset the opened stencil
// themselves.
void StencilsManager::CloseOverlay()
{
    if (mpHost)
        mpHost->CloseStencilOverlay();
}

// The messages of the adding roads are collected under the lock and shown once it is free: a box's event
// loop would keep saves, the autosave and a set-up waiting on the lock until it closes.
bool StencilsManager::AddStencil(const QString& fileName, const QString& originHash,
                                 const AffineTransform* initial)
{
    QString failure;
    bool added = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        added = AddStencilLocked(fileName, originHash, initial, failure);
    }
    // False with an empty failure text means that there is no painter; nothing is shown then.
    if (!failure.isEmpty())
        show_error(failure);
    return added;
}

// The caller holds mMutex and shows the failure text after releasing it.
bool StencilsManager::AddStencilLocked(const QString& fileName, const QString& originHash,
                                       const AffineTransform* initial, QString& failure)
{
    if (!mpPainter)
        return false;
    std::shared_ptr<StencilContent> content;
    try {
        // The picture is read before anything changes, so a bad hash or an unreadable file leaves
        // the list, the overlay and the history untouched.
        content = StencilContent::FromFile(fileName, checked_stencil_hash(originHash));
    } catch (const std::exception& e) {
        failure = QCoreApplication::translate("QObject", "%1\n\nError: %2")
                      .arg(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Unable to create stencil.")),
                           exception_message(e));
        return false;
    }
    // Comes first so that an unrecorded move of the stencil opened so far becomes its own step
    // before the step that adds the new one; undo then takes them back in the right order.
    DeselectStencil();
    CloseOverlay();
    auto stencil = std::make_shared<Stencil>();
    stencil->content = content;
    stencil->id = ++mLastId;
    stencil->transform =
        initial ? *initial
                : DefaultPlacement(content->GetWidth(), content->GetHeight(), nullptr, !mStencils.empty());
    Insert(stencil);
    OpenOverlayFor(stencil);
    UpdateLayer();
    Changed();
    Record(std::make_unique<ActionAddStencil>(shared_from_this(), MakeInfoOf(*stencil)));
    return true;
}

bool StencilsManager::AddStencilFromFile(const QString& fileName, const QString& originHash,
                                         const QPointF& canvasPoint)
{
    QString failure;
    bool added = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!mpPainter)
            return false;
        // The size alone here; AddStencilLocked reads the picture and reports a failure.
        const QSize size = png_file_chunks_fit(fileName) ? QImageReader(fileName).size() : QSize();
        // The point becomes the middle of the picture, with no random shift: a 200 x 100 image put
        // at (500, 400) on a 1000 x 800 canvas gets its corner at (400, 350).
        const AffineTransform placement = DefaultPlacement(size.width(), size.height(), &canvasPoint, false);
        added = AddStencilLocked(fileName, originHash, &placement, failure);
    }
    if (!failure.isEmpty())
        show_error(failure);
    return added;
}

bool StencilsManager::AddStencilShowingHidden(const QString& fileName, const QString& originHash,
                                              const AffineTransform* initial)
{
    QString failure;
    bool added = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!mpPainter)
            return false;
        Actions* actions = mpPainter->GetActions();
        // Showing the hidden stencils and adding the new one form one group in the history, so a
        // single undo takes back both. The group is closed below also when the picture could not
        // be read.
        if (actions)
            actions->BeginMultiAction();
        if (mHidden) {
            SetHiddenImpl(false);
            // With an empty list there was nothing to show again, so no step is recorded for it.
            if (!mStencils.empty())
                Record(std::make_unique<ActionHideStencils>(shared_from_this(), false));
        }
        added = AddStencilLocked(fileName, originHash, initial, failure);
        if (actions)
            actions->EndMultiAction();
    }
    if (!failure.isEmpty())
        show_error(failure);
    return added;
}

// Puts back a stencil from its info under its old id, so that other steps in the history that name
// this id still find it. Unlike AddStencilLocked it records no adding step and leaves mLastId
// alone. An id that is already listed is refused without a message.
bool StencilsManager::AddStencilImpl(const std::shared_ptr<const StencilInfo>& info)
{
    bool restored = true;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!mpPainter || !info || FindById(info->id))
            return false;
        const auto content = ContentFromInfo(*info);
        if (content) {
            DeselectStencil();
            CloseOverlay();
            auto stencil = std::make_shared<Stencil>();
            stencil->content = content;
            stencil->id = info->id;
            stencil->transform = info->transform;
            Insert(stencil);
            OpenOverlayFor(stencil);
            UpdateLayer();
            Changed();
        } else {
            restored = false;
        }
    }
    if (!restored)
        show_error(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The stencil could not be restored.")));
    return restored;
}

bool StencilsManager::RestoreStencils(const std::list<std::shared_ptr<const StencilInfo>>& infos, int lastId,
                                      bool openFirst)
{
    int failed = 0;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!mpPainter)
            return false;
        CloseOverlay();
        mStencils.clear();
        // The opened stencil is dropped without DeselectStencil, which would insert it into the
        // cleared list again.
        mOpened.reset();
        mPicked.reset();
        // Each Insert goes to the front, so the order is reversed: infos A, B, C end as C, B, A,
        // and OpenStencilAt(0) opens C. An info without usable content is skipped and counted; the
        // others are still restored, one message covers all failures and the result stays true.
        for (const auto& info : infos) {
            const auto content = info ? ContentFromInfo(*info) : nullptr;
            if (!content) {
                ++failed;
                continue;
            }
            auto stencil = std::make_shared<Stencil>();
            stencil->content = content;
            stencil->id = info->id;
            stencil->transform = info->transform;
            Insert(stencil);
        }
        // The next new stencil gets lastId + 1, so lastId must not be below an id in the list, or
        // FindById would meet two stencils with the same id.
        mLastId = lastId;
        if (openFirst && !mHidden)
            OpenStencilAt(0);
        UpdateLayer();
        Changed();
    }
    if (failed)
        show_error(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The stencil could not be restored.")));
    return true;
}

bool StencilsManager::OpenStencil(int id)
{
    QMutexLocker lock(&mMutex.mutex);
    if (mOpened && mOpened->id == id)
        return false;
    const auto stencil = FindById(id);
    if (!stencil)
        return false;
    // The id is looked up before this, so an unknown one leaves the opened stencil open.
    // Deselecting also moves the former stencil to the front of the list.
    DeselectStencil();
    OpenOverlayFor(stencil);
    return true;
}

// Opens by position and leaves the order alone. Unlike OpenStencil it does not deselect first, so
// the caller must have dealt with the stencil opened before, as RestoreStencils does. An index
// outside the list does nothing.
void StencilsManager::OpenStencilAt(int index)
{
    QMutexLocker lock(&mMutex.mutex);
    if (index < 0 || index >= int(mStencils.size()))
        return;
    OpenOverlayFor(mStencils[std::size_t(index)]);
}

void StencilsManager::DeselectStencil()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened)
        return;
    // Must run while mOpened is still set, since the step takes its id and placement from there.
    RecordPendingTransform();
    const auto stencil = mOpened;
    mOpened.reset();
    Insert(stencil);
    Changed();
}

// Turns everything since the last recorded placement into one step. A drag from x = 300 over 320
// to 350 is stored as before 300, after 350. The base then moves to 350, so a second call without
// a new change records nothing. Called with mMutex held.
void StencilsManager::RecordPendingTransform()
{
    if (!mOpened || mOpened->transform == mRecordedTransform)
        return;
    auto action = std::make_unique<ActionTransformStencil>(shared_from_this(), mOpened->id);
    action->StoreBefore(mRecordedTransform);
    action->StoreAfter(mOpened->transform);
    mRecordedTransform = mOpened->transform;
    Record(std::move(action));
}

// Follows a gesture while it goes on: the mask is renewed, but the history is left alone until
// OnTransformationFinished or DeselectStencil records the whole move. A locked stencil keeps its
// placement.
void StencilsManager::OnOverlayTransformChanged(const AffineTransform& placement)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened || mOpened->content->IsLocked())
        return;
    mOpened->transform = placement;
    UpdateLayer();
}

void StencilsManager::OnTransformationFinished(const AffineTransform& placement)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mOpened || mOpened->content->IsLocked())
        return;
    mOpened->transform = placement;
    // Every finished change is one step, also a gesture that never reported its start.
    RecordPendingTransform();
    UpdateLayer();
}

void StencilsManager::OnOverlayClosed()
{
    QMutexLocker lock(&mMutex.mutex);
    DeselectStencil();
}

int StencilsManager::GetCount()
{
    QMutexLocker lock(&mMutex.mutex);
    return int(mStencils.size());
}

int StencilsManager::GetOpenedId()
{
    QMutexLocker lock(&mMutex.mutex);
    return mOpened ? mOpened->id : -1;
}

bool StencilsManager::HasStencilsBesideOpened()
{
    QMutexLocker lock(&mMutex.mutex);
    // The opened stencil stays in the list, so it is discounted: one stencil that is open gives 1
    // > 1, false, and the same stencil closed gives 1 > 0, true.
    return mStencils.size() > (mOpened ? 1u : 0u);
}

int StencilsManager::GetLastId()
{
    QMutexLocker lock(&mMutex.mutex);
    return mLastId;
}

bool StencilsManager::IsHidden()
{
    QMutexLocker lock(&mMutex.mutex);
    return mHidden;
}

bool StencilsManager::GetKeepHiddenStencilsActive()
{
    QMutexLocker lock(&mMutex.mutex);
    return mKeepActiveWhenHidden;
}

std::vector<StencilsManager::Stencil> StencilsManager::GetStencils()
{
    QMutexLocker lock(&mMutex.mutex);
    // The entries are copied, so the caller can walk them without the lock; the content pointers
    // still lead to the same StencilContent objects.
    std::vector<Stencil> out;
    for (const auto& s : mStencils)
        out.push_back(*s);
    return out;
}

// The mask.

void StencilsManager::UpdateLayer()
{
    // Held weakly: a composition still queued when the manager goes away does nothing.
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    exec_in_thread(thread(), std::function<void()>([weak]() {
                       if (auto self = weak.lock())
                           self->RebuildLayer();
                   }),
                   true, "");
}

void StencilsManager::RebuildLayer()
{
    PainterInterface* painter = nullptr;
    std::shared_ptr<const QImage> result;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!mpPainter)
            return;
        painter = mpPainter;
        const QSize canvas = CanvasSize();
        if (canvas.isEmpty())
            return;
        // The selection and the alpha mask are in canvas pixels already and get an identity
        // transform; the stencils bring their own placement. Hidden stencils still take part when
        // mKeepActiveWhenHidden is set.
        std::vector<StencilsMaskPart> parts;
        if (mpHost) {
            if (auto selection = mpHost->GetSelectionMask())
                parts.push_back({selection, QTransform()});
        }
        if (!mHidden || mKeepActiveWhenHidden)
            for (const auto& s : mStencils)
                parts.push_back({s->content->GetMask(), s->transform.ToQTransform()});
        // Held until the composition is done, because CopyLayerAlpha rewrites the alpha mask in
        // the painter thread.
        QMutexLocker alphaLock(&mAlphaMutex.mutex);
        if (mAlphaLocked && !mAlphaMask.isNull())
            parts.push_back({std::make_shared<const QImage>(mAlphaMask), QTransform()});
        if (!parts.empty())
            result =
                std::make_shared<const QImage>(compose_stencils_mask(canvas.width(), canvas.height(), parts));
        // Without any part the result is null, which replaces the former mask, so that removing
        // the last stencil also takes its effect away.
        mStencilsImage.SetImage(result);
    }
    // Posted without a lock held; the painter thread writes the newest mask it finds.
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    painter->ExecuteInPainterThread(
        [weak, painter]() {
            auto self = weak.lock();
            Fluid* fluid = painter->GetFluid();
            if (self && fluid)
                self->UpdateStencilsLayer(fluid->GetEngine());
        },
        "");
}

// Runs in the painter thread. When the composed mask cannot be used for this engine, the engine's
// size is stored and UpdateLayer starts another round: RebuildLayer gets the new size from
// CanvasSize and posts this method again.
void StencilsManager::UpdateStencilsLayer(FluidEngine* engine)
{
    if (!engine || !engine->IsUsable())
        return;
    if (mStencilsImage.UpdateStencilsLayer(engine))
        return;
    // The canvas changed since the composition: compose again at the engine's size.
    mEngineWidth.store(engine->mWidth);
    mEngineHeight.store(engine->mHeight);
    UpdateLayer();
}

void StencilsManager::UpdateLayerAlphaMask()
{
    // GetPainter takes mMutex and releases it again, so nothing is locked while the job is posted.
    PainterInterface* painter = GetPainter();
    if (!painter)
        return;
    std::weak_ptr<StencilsManager> weak = weak_from_this();
    painter->ExecuteInPainterThread(
        [weak]() {
            if (auto self = weak.lock())
                self->CopyLayerAlpha();
        },
        "");
}

void StencilsManager::CopyLayerAlpha()
{
    PainterInterface* painter = GetPainter();
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
    auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
    const Image* image = bitmap ? bitmap->GetImage() : nullptr;
    // Read here, in the painter thread, where the layers live.
    const bool locked = image && layer->IsLockedAlpha();
    bool wasLocked;
    {
        QMutexLocker lock(&mMutex.mutex);
        wasLocked = mAlphaLocked;
        mAlphaLocked = locked;
    }
    if (!locked) {
        // Only the step from locked to unlocked needs a new mask. The old alpha pixels may stay,
        // since RebuildLayer ignores them while mAlphaLocked is false.
        if (wasLocked)
            UpdateLayer();
        return;
    }
    {
        QMutexLocker lock(&mAlphaMutex.mutex);
        const int w = image->GetWidth(), h = image->GetHeight();
        // The buffer is reused as long as the layer keeps its size. If the allocation fails the
        // image is null: the loop below does not run and RebuildLayer leaves the alpha out.
        if (mAlphaMask.width() != w || mAlphaMask.height() != h)
            mAlphaMask = QImage(w, h, QImage::Format_Grayscale8);
        const unsigned char* pixels = image->GetPixels();
        for (int y = 0; y < h && !mAlphaMask.isNull(); ++y) {
            // Pixels take four bytes and rows follow each other without padding, so in an image
            // 1000 wide row 3 starts at byte 12000. The 64-bit product keeps large images from
            // overflowing an int.
            const unsigned char* in = pixels + std::int64_t(y) * w * 4;
            uchar* out = mAlphaMask.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = in[std::int64_t(x) * 4 + 3];
        }
    }
    // Outside the alpha lock: the composition takes the manager lock first.
    UpdateLayer();
}
