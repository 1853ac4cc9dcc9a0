#pragma once

#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/named_mutex.h"
#include "model/stencils/stencil_content.h"
#include "model/stencils/stencil_info.h"
#include "model/stencils/stencils_layer.h"
#include "model/stencils/stencils_manager_interface.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class Action;
class FluidEngine;
class LayerManager;
class PainterInterface;
class StencilOverlayHost;

// The stencils of the open artwork: masking pictures placed on the canvas, each by its own transform,
// multiplied with the selection and the alpha of an alpha-locked layer into the one mask through which
// the fluid engine keeps paint out. At most one stencil is opened (under the on-canvas overlay).
//
// The manager lives in the GUI thread; every change runs there and records its undo step. The painter
// thread enters it to save, load and clear the artwork's stencils and to copy the alpha of an
// alpha-locked layer. Always made by std::make_shared: undo steps hold it weakly.
//
// Collection order: a stencil inserted (added, re-created, or put back when deselected) becomes the
// first; picking tests the first first and the view draws it on top.
class StencilsManager : public QObject,
                        public StencilsManagerInterface,
                        public std::enable_shared_from_this<StencilsManager> {
    Q_OBJECT

public:
    struct Stencil {
        std::shared_ptr<StencilContent> content;
        int id = -1;
        AffineTransform transform; // the current placement, also while opened
        // A point of the stencil's picture that holds paint back.
        bool ContainsPoint(const QPoint& p) const { return content && content->ContainsPoint(p); }
    };

    StencilsManager();
    ~StencilsManager() override;

    // The painter whose history, canvas and fluid engine the stencils work with (null detaches).
    void SetPainter(PainterInterface* painter);
    PainterInterface* GetPainter();
    // The canvas widget's overlay (null: the manager keeps the opened stencil's placement alone).
    void SetOverlayHost(StencilOverlayHost* host);
    // The library's file for a hash (empty when the library has none); set by the stencils panel.
    void SetLibraryLookup(std::function<QString(const QString& hash)> lookup);
    QString LookUpLibraryFile(const QString& hash) override;

    // Adding. False (nothing added, nothing recorded) without a painter or when the picture cannot be
    // read; the error is shown as "Unable to create stencil.".
    bool AddStencil(const QString& fileName, const QString& originHash,
                    const AffineTransform* initial = nullptr);
    bool AddStencilFromFile(const QString& fileName, const QString& originHash, const QPointF& canvasPoint);
    // Shows hidden stencils and adds, as one undo step.
    bool AddStencilShowingHidden(const QString& fileName, const QString& originHash,
                                 const AffineTransform* initial = nullptr);
    // Re-creates one stencil from its record and opens it; records nothing.
    bool AddStencilImpl(const std::shared_ptr<const StencilInfo>& info) override;
    // Replaces every stencil by the records (inserted in list order) and puts the id counter back.
    bool RestoreStencils(const std::list<std::shared_ptr<const StencilInfo>>& infos, int lastId,
                         bool openFirst) override;

    // Opening and deselecting.
    bool OpenStencil(int id);
    void OpenStencilAt(int index);
    void DeselectStencil();

    // Reports of the overlay.
    void OnOverlayTransformChanged(const AffineTransform& placement);
    void OnTransformationFinished(const AffineTransform& placement);
    void OnOverlayClosed();

    // Editing; the first of each pair records its undo step, the by-id form carries out undo and redo
    // and does nothing (false) when no stencil has that id.
    void RemoveOpenedStencil();
    bool RemoveStencil(int id) override;
    void RemoveAllStencils();
    void Clear() override;
    void HideStencils(bool hide);
    void SwitchHideStencils();
    void SetHiddenImpl(bool hide) override;
    void SetKeepActiveWhenHidden(bool keep);
    void InvertOpenedStencil();
    bool InvertStencil(int id) override;
    void FlipOpenedStencil(bool horizontal);
    bool FlipStencil(int id, bool horizontal) override;
    bool TransformStencil(int id, const AffineTransform& placement) override;
    void NotifyInverted() override { emit Inverted(); }
    void NotifyFlipped(bool horizontal) override
    {
        if (horizontal)
            emit FlippedHorizontally();
        else
            emit FlippedVertically();
    }

    // State.
    int GetCount();
    bool HasStencils() { return GetCount() > 0; }
    int GetOpenedId();
    // Shorthands over GetOpenedId and GetCount, kept callable; the program reads the collection itself
    // (HasStencilsBesideOpened) and only the tests call these.
    bool HasOpenedStencil() { return GetOpenedId() >= 0; }
    bool IsOpenedStencil(int id) { return id >= 0 && GetOpenedId() == id; }
    // Two or more stencils, or one that is not opened.
    bool HasStencilsBesideOpened();
    int GetLastId();
    bool IsHidden();
    // Whether hidden stencils still restrict painting ("Keep Stencils Active When Hidden"); any thread.
    bool GetKeepHiddenStencilsActive();
    // Copies of the stencils in collection order.
    std::vector<Stencil> GetStencils();

    // The mask. UpdateLayer composes it in the GUI thread (posted there from other threads) and hands
    // the copy into the engine to the painter thread.
    void UpdateLayer();
    void RebuildLayer();
    std::shared_ptr<const QImage> GetComposedMask() { return mStencilsImage.GetImage(); }
    // Painter thread: writes the composed mask into the engine; after a canvas resize it asks for a
    // composition of the new size instead. Also the painter's step after an engine (re)allocation.
    void UpdateStencilsLayer(FluidEngine* engine);
    void InvalidateEngineLayer() { mStencilsImage.Invalidate(); }
    // While the current layer has its alpha locked its transparent pixels block paint too. Painter
    // thread: reads the current layer's lock and copies its alpha; then a new composition. The manager
    // runs it whenever the current layer or its lock changes.
    void CopyLayerAlpha();
    // Runs CopyLayerAlpha in the painter thread.
    void UpdateLayerAlphaMask();

    // The artwork archive: the stencils in the order they are written (the opened one last) and whether
    // one is opened; and the replacement by those an artwork holds, the last one opened when opened.
    std::vector<ArchiveStencil> GetArchiveStencils(bool* opened) override;
    void ReplaceFromArchive(const std::vector<ArchiveStencil>& stencils, bool opened) override;

    // The look of the stencils, read from the settings group "stencils" on every call: the opened
    // stencil's colour ("color"; a value that is no colour gives the default (245, 40, 0)), the
    // lighter colour of the others, and the opacity ("opacity" 1 to 100, clamped, mapped linearly to
    // 0.2 to 1.0).
    static QColor GetStencilsColor();
    static QColor GetInactiveColor();
    static float GetStencilsOpacity();

signals:
    void Inverted();
    void FlippedHorizontally();
    void FlippedVertically();
    void StencilsShown(bool shown);
    void StencilsChanged();

private:
    // AddStencil with the lock held; a failure's text goes to failure, for the caller to show unlocked.
    bool AddStencilLocked(const QString& fileName, const QString& originHash, const AffineTransform* initial,
                          QString& failure);
    std::shared_ptr<Stencil> FindById(int id) const;
    void Insert(const std::shared_ptr<Stencil>& stencil);
    void Remove(const std::shared_ptr<Stencil>& stencil);
    void OpenOverlayFor(const std::shared_ptr<Stencil>& stencil);
    void CloseOverlay();
    void RecordPendingTransform();
    void Record(std::unique_ptr<Action> action);
    std::shared_ptr<StencilInfo> MakeInfoOf(const Stencil& stencil) const;
    std::shared_ptr<StencilContent> ContentFromInfo(const StencilInfo& info);
    AffineTransform DefaultPlacement(int imageWidth, int imageHeight, const QPointF* centre, bool offset);
    QSize CanvasSize();
    void Changed();

    NamedMutex mMutex;
    NamedMutex mAlphaMutex;
    PainterInterface* mpPainter = nullptr;
    LayerManager* mpConnectedLayers = nullptr;
    StencilOverlayHost* mpHost = nullptr;
    std::function<QString(const QString&)> mLibraryLookup;
    std::deque<std::shared_ptr<Stencil>> mStencils;
    std::shared_ptr<Stencil> mOpened;
    std::shared_ptr<Stencil> mPicked;
    // The opened stencil's placement when its last undo step was recorded (or when it was opened).
    AffineTransform mRecordedTransform;
    int mLastId = -1;
    bool mHidden = false;
    bool mKeepActiveWhenHidden = false;
    bool mAlphaLocked = false;
    QImage mAlphaMask;
    StencilsImage mStencilsImage;
    // The canvas size the engine reported when a composition did not fit it (0 x 0: none).
    std::atomic<int> mEngineWidth{0};
    std::atomic<int> mEngineHeight{0};
};
