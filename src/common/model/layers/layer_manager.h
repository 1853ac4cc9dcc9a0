#pragma once

#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/named_mutex.h"
#include "model/image/color_mix_mode.h"
#include "model/layers/layer.h"
#include "model/layers/layer_maker.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

class Canvas;
class Image;
class ImageOneFrame_PixelsIndicesIterator;
class LayerBitmap;
class LayerFluid;
class Parameter;
class ParameterInt;
class PainterQtInterface;
struct Statistics;

// One step of a compositing pass as a whole-pass compositor takes it: the layer image to blend (null
// when the step blends nothing), its blend mode and the layer's position.
struct LayerCompositeStep {
    const Image* image;
    ColorMixMode::Enum mode;
    int position;
};

// The layers of the open document: the stack ordered by position, the current layer (also published as
// the CurrentLayerId parameter), the compositing of the visible layers into the canvas image once per
// main-loop pass, and the callback lists that report every change of the stack.
//
// Positions index the stack; with the reverse order the painter switches on, position 0 is the top and
// the highest position is the bottom, composited first. Ids name layers; -1 stands for none in both.
class LayerManager : public QObject {
    Q_OBJECT

public:
    using DrawLayerCallbacks = Callbacks_Impl<CALLBACKS_DIRECT, Image*, int, const BoundingBox<int>&,
                                              const ImageOneFrame_PixelsIndicesIterator*>;
    using DrawLayerFunction = DrawLayerCallbacks::Function;
    // Does a whole pass over the box of the working image in one go (what the draw callback does at
    // each call and the blends of the steps) and answers true, or answers false having changed nothing,
    // and the pass runs step by step. The box starts from the base image (the cache) when one is given,
    // else from what the draw callback paints first.
    using WholePassFunction = std::function<bool(Image* working, const Image* base, const BoundingBox<int>&,
                                                 const std::vector<LayerCompositeStep>&)>;

    // Without a maker the manager makes bitmap layers only; the painter gives it the document's maker.
    explicit LayerManager(PainterQtInterface* painter, const LayerMaker* maker = nullptr);
    ~LayerManager() override;

    // ---------------------------------------------------------------------------------- lookups
    Layer* GetLayerById(int id) const;
    bool HasLayerId(int id) const;
    Layer* GetLayerByIndex(int position) const;
    // -1 for a position outside the stack.
    int GetLayerIdAtIndex(int position) const;
    int GetLayerIndexById(int id) const;
    int IndexOfLayerId(int id) const { return GetLayerIndexById(id); }
    std::vector<int> GetLayerPositionsByIds(const std::vector<int>& ids) const;
    Layer* GetFirstLayerOfType(LayerType::Enum type) const;
    Layer* GetCurrentLayer() const;
    int GetLayerCount() const;
    // Answers from the current layer itself: -1 without one, also while the parameter names a foreign id.
    int GetCurrentLayerId() const;
    int GetCurrentLayerIndex() const;
    bool IsCurrentLayerLocked() const;
    bool IsCurrentLayerVisible() const;
    bool IsCurrentLayerIdChangePending() const { return mCurrentLayerIdChangePending.load() != 0; }
    bool IsGrayscaleView() const { return mIsGrayscaleView; }
    std::vector<int> GetLayerOrder() const;

    // ---------------------------------------------------------------------------------- the stack
    // Puts an existing layer into the stack; -1 appends it at the bottom. A null layer, an id already in
    // the stack or a position outside 0..count is refused.
    void AddLayer(Layer* layer, int position);
    // Qt's row-move convention: `to` is the position, counted before the move, in front of which the layer
    // goes. False (and nothing changes) for positions outside the stack.
    bool MoveLayer(int from, int to);
    // Takes the layer out without deleting it; the caller owns it afterwards. Nothing happens when the id
    // is not at that position.
    void RemoveLayer(int id, int position);
    void RemoveLayerAtIndex(int position);
    void RemoveLayerById(int id);
    void RemoveLayersAtPositions(std::vector<int> positions);
    void ChangeLayerOrder(const std::vector<int>& positions);
    void Clear();
    void RebuildLayerPositions();
    void EnforceSingleReferentialLayer(Layer* layer);

    // ---------------------------------------------------------------------------------- current layer
    void SetCurrentLayer(int position, int id, bool updateParameter);
    void SetCurrentLayerById(int id, bool updateParameter) { SetCurrentLayer(-1, id, updateParameter); }
    void SetCurrentLayerByIndex(int position, bool updateParameter)
    {
        SetCurrentLayer(position, -1, updateParameter);
    }
    void NotifyCurrentLayerChanged(int id);
    void NotifyCurrentLayerIndex(int position);
    ParameterInt* GetCurrentLayerIdParameter() const { return mpCurrentLayerIdParameter.get(); }

    // ---------------------------------------------------------------------------------- main loop
    void Update(bool recomposite);
    void OnArtworkResized() {}
    // Durations of the compositing passes ("timer_compositing", ms), for the statistics report.
    Statistics GetStatistics() const;

    // ---------------------------------------------------------------------------------- callbacks
    void AddBackgroundColorCallback(QThread* thread, const std::function<void(ColorA<unsigned char>)>& f,
                                    bool callNow);
    void AddCurrentLayerChangedCallback(QThread* thread, const std::function<void(int)>& f, bool callNow);
    void AddCurrentLayerIndexCallback(QThread* thread, const std::function<void(int)>& f, bool callNow);
    void AddLayersParameterChangedCallback(QThread* thread, const std::function<void(int, Parameter*)>& f,
                                           bool callNow);
    void AddLayersChangedCallback(QThread* thread, const std::function<void()>& f, bool callNow);
    void AddLayersAboutToChangeCallback(QThread* thread, const std::function<void()>& f, bool callNow);
    void AddCurrentLayerParameterChangedCallback(QThread* thread,
                                                 const std::function<void(int, Parameter*)>& f, bool callNow);
    void AddCurrentLayerChangedSyncCallback(const std::function<void(int)>& f, bool callNow);
    // wholePass, when given with the first draw callback, may do a full pass in its place while that
    // callback is the only one.
    void AddDrawLayerCallback(const DrawLayerFunction& f, const WholePassFunction& wholePass = {});
    void NotifyLayerParameterChanged(int id, Parameter* parameter);

    // ---------------------------------------------------------------------------------- compositing
    void DrawLayersOnCanvas(const BoundingBox<int>& box, const ImageOneFrame_PixelsIndicesIterator* pixels);
    void RedrawBox(const BoundingBox<int>& box, const ImageOneFrame_PixelsIndicesIterator* pixels);
    void RedrawCurrentLayer();
    void RedrawWholeLayer(Layer* layer);
    void RedrawLayerBox(Layer* layer, const BoundingBox<int>& box,
                        const ImageOneFrame_PixelsIndicesIterator* pixels);
    void RedrawLayerAtIndex(int position);
    void RedrawLayerBoxAtIndex(int position, const BoundingBox<int>& box,
                               const ImageOneFrame_PixelsIndicesIterator* pixels);
    void RedrawWholeCanvas();

    void SetUpdateBox(const BoundingBox<int>& box);
    void ExtendUpdateBox(const BoundingBox<int>& box);
    void SetUpdateBoxToCanvas();
    void ResetUpdateBox();
    BoundingBox<int> GetUpdateBox() const;
    void InvalidateWholeCanvas();
    void InvalidateWholeCanvasForLayer(Layer* layer);
    BoundingBox<int> GetPendingRedrawBox() const;
    // Asks the next pass for a full recomposite (the cache below the current layer may be stale).
    // Long document work (a save, an open) holds the manager busy; meanwhile the canvas shows the wait
    // cursor. Hold it through BusyScope when the work may replace the manager.
    void BeginBusy() { mBusy.fetch_add(1); }
    void EndBusy() { mBusy.fetch_sub(1); }
    bool IsBusy() const { return mBusy.load() > 0; }
    // Tells managers apart where one may have replaced another at the same address.
    quint64 GetSerial() const { return mSerial; }
    void SetNeedsFullComposite() { mNeedsFullComposite.store(true); }
    bool NeedsFullComposite() const { return mNeedsFullComposite.load(); }

    void SetBackgroundColor(ColorA<unsigned char> color);
    ColorA<unsigned char> GetBackgroundColor() const;
    void SetIsGrayscaleView(bool on);
    void SetReverseOrder(bool reverse);
    bool IsReverseOrder() const;
    void SetSampleFactor(float factor);
    void CreateTempCanvas();
    Canvas* GetTempCanvas() const { return mpTempCanvas.get(); }
    const Image* GetTempImage() const { return mpTempImage.get(); }
    Canvas* GetCanvas() const { return mpCanvas; }

    ColorAPremul GetColorAt(int x, int y, int layerId, const ColorAPremul& replacement) const;
    ColorAPremul GetColorAtNoBackground(int x, int y, int layerId, const ColorAPremul& replacement) const;
    ColorAPremul ComposeColorAt(int x, int y, ColorAPremul start, int layerId,
                                const ColorAPremul& replacement) const;

    // ---------------------------------------------------------------------------------- creation
    // A new layer of the kind at the canvas size, filled with the colour, wired to the manager, not yet in
    // the stack. Throws std::runtime_error "Invalid layer type." for a kind the manager cannot make.
    Layer* CreateNewLayer(LayerType::Enum type, ColorA<unsigned char> color);
    LayerFluid* CreateNewLayerFluid(ColorA<unsigned char> color);
    LayerBitmap* CreateNewLayerBitmap(ColorA<unsigned char> color);
    LayerFluid* CreateLayerFluid();
    LayerBitmap* CreateLayerBitmap(ColorA<unsigned char> color);
    Layer* DuplicateLayerAtIndex(int position);
    // Merges the visible layers at the positions (sorted in place) into target, bottom first; the target
    // itself is skipped.
    void MergeLayers(std::vector<int>& positions, Layer* target);
    Layer* GetReferentialLayer() const;
    QString MakeUniqueLayerName(const QString& name) const;

    // The manager's lock; recursive.
    NamedMutex& GetMutex() const { return mMutex; }
    // A debugging aid: one line per layer in id order, "total:N id:I pos:P type:T".
    friend std::ostream& operator<<(std::ostream& out, const LayerManager& manager);

signals:
    void Select_signal(QVector<int> positions);

private:
    // CreateNewLayer's work; the fluid shortcuts take the typed layer from it.
    LayerMaker::Made CreateMadeLayer(LayerType::Enum type, ColorA<unsigned char> color);
    BoundingBox<int> WholeCanvasBox() const;
    void SetPendingRedrawBox(const BoundingBox<int>& box);
    void ExtendPendingRedrawBox(const BoundingBox<int>& box);
    BoundingBox<int> TakePendingRedrawBox();
    // The composite step of a position (0 = composited first).
    int StepOfPosition(int position) const;
    // Whether the layer with this id is composited before the current layer (lies below it).
    bool IsBelowCurrentLayer(int id) const;
    void OnLayersParameterChanged(int id, Parameter* parameter);
    // Copies into the working image what it lags behind the document image; working canvas locked.
    void CatchUpWorkingImage();

    mutable NamedMutex mMutex;
    std::unique_ptr<Canvas> mpTempCanvas;
    PainterQtInterface* mpPainter;
    Canvas* mpCanvas = nullptr;
    std::map<int, Layer*> mLayers;
    std::vector<int> mLayerOrder;
    std::map<int, int> mLayerPositions;
    int mLastLayerId = -1;
    const LayerMaker* mpLayerMaker = nullptr;
    Layer* mpCurrentLayer = nullptr;
    int mCurrentLayerId = -1;
    std::unique_ptr<ParameterInt> mpCurrentLayerIdParameter;
    BoundingBox<int> mUpdateBox;
    BoundingBox<int> mPendingRedrawBox;
    bool mReverseOrder = false;

    Callbacks<int, Parameter*> mCurrentLayerParameterChangedCallbacks;
    Callbacks<int, Parameter*> mLayersParameterChangedCallbacks;
    Callbacks<int> mCurrentLayerIndexCallbacks;
    Callbacks<int> mCurrentLayerChangedCallbacks;
    Callbacks_Impl<CALLBACKS_DIRECT, int> mCurrentLayerChangedSyncCallbacks;
    Callbacks<ColorA<unsigned char>> mBackgroundColorCallbacks;
    Callbacks<> mLayersChangedCallbacks;
    Callbacks<> mLayersAboutToChangeCallbacks;
    DrawLayerCallbacks mDrawLayerCallbacks;
    WholePassFunction mWholePass;
    // Where the working image still holds the composite before the last pass (the document image holds
    // the newer one): copied back when a pass needs it, not when the next pass rewrites it anyway.
    BoundingBox<int> mWorkingBehind;

    std::atomic<bool> mNeedsFullComposite{true};
    std::atomic<int> mBusy{0};
    const quint64 mSerial;
    std::unique_ptr<Image> mpTempImage;
    ColorA<unsigned char> mBackgroundColor;
    std::unique_ptr<Statistics> mpStatistics;
    std::atomic<int> mCurrentLayerIdChangePending{0};
    bool mIsGrayscaleView = false;
    // Guards mPendingRedrawBox, which listeners in other threads widen.
    mutable QMutex mPendingMutex;
    // Expires with the manager; posted image listeners test it before they run.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

class PainterInterface;

// Holds the painter's layer manager busy for a scope of document work in the painter thread. An open may
// replace the manager meanwhile: the end then goes nowhere rather than to a freed or a new manager.
class BusyScope {
public:
    explicit BusyScope(PainterInterface* painter);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    PainterInterface* mpPainter;
    quint64 mSerial = 0;
};
