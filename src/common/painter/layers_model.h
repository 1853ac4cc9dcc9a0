#pragma once

#include "actions/layer_list_target.h"
#include "model/layers/layer.h"
#include "painter/layer_list_model_interface.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QItemSelection>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class Actions;
class LayerBitmap;
class LayerManager;
class PainterQtInterface;
class QTimer;

// The layer stack as a table model: row r is position r of the painter's LayerManager. Every structural
// change of the stack made by the user interface or by the undo history goes through the operations
// below, which change the layer manager, emit the row notifications and record the undo action in one
// step. The model owns no layer and keeps no copy of the stack.
//
// Threads: the model belongs to the GUI thread, where the views read it. A change asked for in another
// thread (undo, redo, posted commands in the painter thread) runs in the GUI thread while the asking
// thread waits: it holds a GUI pause and hands the change to the parked GUI thread (RunInParkedGui). Qt
// delivers the views' slots at emit time only in their own thread, so a change emitted elsewhere would
// reach them queued, after the stack had already changed. Never ask for a change while holding the
// layer manager's lock: the GUI thread may be waiting for that lock.
//
// Operations marked "painter thread" hand their work to the painter thread; called from the GUI thread
// they return before the change is made.
class LayersModel : public QAbstractTableModel, public LayerListModelInterface, public LayerListTarget {
    Q_OBJECT

public:
    struct RemoveLayerReason {
        // COLLAPSE: part of a merge, locks do not count. USER_DELETE: refused when a listed layer is locked.
        enum Enum { COLLAPSE = 0, USER_DELETE = 1 };
    };
    static constexpr const char* kRowListMimeType = "application/vnd.layersmodelrowlist";

    LayersModel(PainterQtInterface* painter, QObject* parent = nullptr);
    ~LayersModel() override;

    // ------------------------------------------------------------------------------ read side
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // 0..10 for the stored progress, -1 when none is shown.
    int GetProgressStep() const;
    // Sizes of the row pictures are given for 96 dpi; the user interface installs the screen's scaling
    // (process-wide, GUI thread). Without one the sizes stay as given.
    static void SetSizeScaler(const std::function<int(int)>& scaler);
    static int ScaleSize(int size96);

    PainterQtInterface* GetPainter() const { return mpPainter.load(); }
    // Before the painter goes: the views see an empty stack and nothing reaches the painter any more.
    void ReleasePainter();
    // Read from the painter on every call: the painter's core may be set up after the model is made.
    LayerManager* GetLayerManager() const;
    Actions* GetActions() const override;

    // ------------------------------------------------------------------------------ threads
    // Runs one change with its notifications in the GUI thread (see the class comment).
    void ExecuteChange(const std::function<void()>& change);
    // Runs the change as one model reset; row notifications inside it are left out.
    void ResetWrapper(const std::function<void()>& change) override;
    // Removes and deletes every layer.
    void Clear();
    // The positions, in their order, that hold a layer.
    std::vector<int> FilterValidPositions(std::vector<int> positions) const;
    QItemSelection GetCurrentLayerSelection() const;

    // ------------------------------------------------------------------------------ row updates
    // Subscribes the layer's row to its parameters and thumbnail, then recomposites (painter thread).
    void SetupNewLayer(Layer* layer);
    void SetupLayerParameters(Layer* layer);
    // Subscribes every row of a new or opened artwork (painter thread).
    void ArtworkInitializationFinished();
    // Thumbnail changes are gathered per layer and reach the view at most once per this interval.
    static constexpr int kThumbnailRefreshMs = 40;
    // How many thumbnail refreshes the view got (for measurements).
    int GetThumbnailRefreshCount() const { return mThumbnailRefreshes.load(); }

    // ------------------------------------------------------------------------------ operations
    // A new layer of the kind at pos (clamped to 0..rowCount), made current; recorded when asked. Throws
    // what LayerManager::CreateNewLayer throws.
    LayerBitmap* CreateNewLayer(LayerType::Enum type, int pos, bool recordUndo);
    // Inserts a layer made elsewhere at pos (-1: after the last row; clamped); not recorded, the current
    // layer stays. False, with nothing inserted, for a null layer or one already in the stack.
    bool AddLayer(Layer* layer, int pos);
    // Puts back a layer an undo step kept, makes it current and redraws it (painter thread).
    void CopyLayerToLayersModel(Layer* layer, int pos) override;
    // A copy of the layer at pos, never locked nor the tracing layer, named "<name> copy (n)"; inserted at
    // pos when asked (the source moves one row down). Null, with a message, when it cannot be made.
    Layer* DuplicateLayer(int pos, bool insert);
    // Duplicates each listed layer (sorted, each once) as one undo step (painter thread).
    void DuplicateLayersAtPos(std::vector<int> positions);
    // Merges the listed layers into a new layer at the lowest listed row, as one undo step; null when
    // fewer than two rows hold a layer or a listed layer is hidden.
    LayerBitmap* CollapseLayers(std::vector<int> positions);
    // Replaces the layer at pos by a bitmap layer with a copy of its pixels and name; records nothing.
    LayerBitmap* ConvertLayersToBitmapLayers(int pos) override;
    // Called with the row before each conversion makes its new layer; tests make it throw std::bad_alloc.
    static void SetConversionHookForTest(std::function<void(int pos)> hook);
    // Takes the layer at pos out of the document without destroying it; nothing while one layer is left
    // (painter thread).
    void RemoveLayerAtPos(int pos) override;
    // Removes the listed layers (each once, ascending) as one undo step, always keeping one layer; returns
    // the rows the layers had when each was removed, empty when a locked layer refused a user delete.
    std::vector<int> RemoveLayersAtPos(std::vector<int> positions, RemoveLayerReason::Enum reason);
    // Moves the rows before the destination row (numbered before the move), in ascending order, as Qt's
    // row moves do; recorded when asked.
    void MoveRow(const std::vector<int>& rows, int destination, bool recordUndo) override;

    // "<name> copy (n)" with the lowest n that no layer has yet (case-insensitive); a copy suffix of
    // name itself is replaced.
    QString MakeDuplicateName(const QString& name) const;

public slots:
    void CreateProgressBar(int value, int maximum, int layerId, bool running);

private:
    // The direct forms of the hand-offs, for use inside a change.
    void InsertRowNow(Layer* layer, int pos, bool blockRecording, const std::function<void()>& inside);
    void RemoveRowNow(int pos);
    void SetupNewLayerNow(Layer* layer);
    void NotifyCurrentIndexMoved(int before);
    // Runs the function in the painter thread; at once inside a change handed to the GUI thread (the
    // painter thread waits for it then) and without a painter.
    void InPainterThread(const std::function<void()>& function);
    bool InsideReset() const { return mResetDepth.load() > 0; }
    // Emits dataChanged for the layer's row, in the GUI thread.
    void NotifyRow(int layerId, int firstColumn, int lastColumn);
    void QueueThumbnailRefresh(int layerId, const QImage& thumbnail);
    void FlushThumbnails();
    // No picture for a row that is not subscribed yet: its layer's own thumbnail may be repainted in the
    // painter thread meanwhile. The row is subscribed there instead, and its picture follows.
    QPixmap ThumbnailPixmap(Layer* layer) const;
    // Subscribes every layer of the stack, in the thread that changes the stack.
    void SubscribeAllLayers();
    // Asks the painter thread to subscribe the layer, once while the request is outstanding.
    void RequestSubscription(int layerId) const;

    // Cleared by ReleasePainter in the GUI thread while the painter's thread may still read it.
    std::atomic<PainterQtInterface*> mpPainter;
    int mProgressValue = 0;
    int mProgressMaximum = 0;
    int mProgressLayerId = -1;
    bool mProgressRunning = false;

    // GUI thread: how deep the running change handed over by another thread is nested.
    int mHandOffDepth = 0;
    std::atomic<int> mResetDepth{0};
    std::set<int> mSubscribedIds;
    // Layers a view met unsubscribed, whose subscription the painter thread has not run yet.
    mutable std::set<int> mRequestedIds;
    mutable std::mutex mSubscribedMutex;

    // Thumbnails copied in the painter thread when they change, waiting to reach the view.
    struct ThumbnailEntry {
        QImage image;
        unsigned version = 0;
    };
    mutable std::mutex mThumbnailMutex;
    std::map<int, ThumbnailEntry> mThumbnails;
    unsigned mThumbnailVersion = 0;
    std::set<int> mDirtyThumbnails;
    bool mThumbnailFlushPosted = false;
    QTimer* mpThumbnailTimer = nullptr;
    QElapsedTimer mSinceFlush;
    std::atomic<int> mThumbnailRefreshes{0};
    // GUI thread: scaled pixmaps by layer id and the version they were made from; a version is never
    // given twice, also across layers of one id.
    mutable QHash<int, QPair<unsigned, QPixmap>> mPixmapCache;
    std::shared_ptr<int> mAlive;
    // The callbacks that run in the painting thread pass this gate, and the destructor closes it: an
    // alive check alone could pass just before the model goes and then run inside a freed model.
    struct CallbackGate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<CallbackGate> mGate = std::make_shared<CallbackGate>();
};
