// The layers model: read side, editing, threads and row updates. The stack operations are in
// layers_model_operations.cpp.
#include "painter/layers_model.h"

#include "core/exec_in_thread.h"
#include "core/parameter_types.h"
#include "core/scoped_guard.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/layer_flags.h"
#include "painter/layer_row_icons.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDataStream>
#include <QMetaType>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QPair>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>

using LayersModelLockPair = QPair<bool, bool>;
// The alias is needed because the macro would split QPair<bool, bool> at its comma and read two
// arguments.
Q_DECLARE_METATYPE(LayersModelLockPair)

namespace {

// Compares with the application's thread, not with the model's own. With no application object the
// answer is true, so callers run their work directly instead of handing it over.
bool layers_model_in_gui_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Set while this thread runs a change another thread handed over and waits for.
thread_local int tls_layers_model_hand_off = 0;

std::function<int(int)>& layers_model_scaler()
{
    // Built on first use and shared by all models in the process; an empty function stands for "no
    // scaling".
    static std::function<int(int)> scaler;
    return scaler;
}

QString layers_model_icon_path(const char* name)
{
    return QStringLiteral(":/icons/final/") + QLatin1String(name);
}

} // namespace

LayersModel::LayersModel(PainterQtInterface* painter, QObject* parent)
    : QAbstractTableModel(parent), mpPainter(painter), mAlive(std::make_shared<int>(0))
{
    // Runs once per process, however many models are made. Qt can carry an argument through a
    // queued signal only when its type is registered under the name in the signature.
    static const bool registered = [] {
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<QItemSelection>("QItemSelection");
        qRegisterMetaType<QPair<bool, bool>>("QPair<bool,bool>");
        return true;
    }();
    (void)registered;
    // The timer lives in the model's thread and has to be started there, which is why
    // QueueThumbnailRefresh posts to that thread first.
    mpThumbnailTimer = new QTimer(this);
    mpThumbnailTimer->setSingleShot(true);
    connect(mpThumbnailTimer, &QTimer::timeout, this, &LayersModel::FlushThumbnails);
    // Started here so that elapsed() is valid before the first flush has run.
    mSinceFlush.start();
}

LayersModel::~LayersModel()
{
    // Waits for a callback that is already inside the gate; one that comes later finds it closed
    // and returns. The callbacks share ownership of the gate, so its mutex outlives the model.
    std::lock_guard<std::mutex> lock(mGate->mutex);
    mGate->open = false;
}

void LayersModel::ReleasePainter()
{
    // A second call finds no painter and does nothing, so views get no further reset.
    if (!mpPainter.load())
        return;
    mpThumbnailTimer->stop();
    beginResetModel();
    // The pointer changes between begin and end of the reset: from here rowCount() is 0, and views
    // drop their old indexes before they ask again.
    mpPainter.store(nullptr);
    endResetModel();
}

void LayersModel::SetSizeScaler(const std::function<int(int)>& scaler)
{
    layers_model_scaler() = scaler;
}

int LayersModel::ScaleSize(int size96)
{
    const auto& scaler = layers_model_scaler();
    // With a scaler that multiplies by 1.5, a 28 pixel thumbnail becomes 42 pixels.
    return scaler ? scaler(size96) : size96;
}

LayerManager* LayersModel::GetLayerManager() const
{
    // Loaded once into a local: ReleasePainter may clear the member between a test and a second
    // load.
    PainterQtInterface* painter = mpPainter.load();
    return painter ? painter->GetLayerManager() : nullptr;
}

Actions* LayersModel::GetActions() const
{
    PainterQtInterface* painter = mpPainter.load();
    return painter ? painter->GetActions() : nullptr;
}

// ---------------------------------------------------------------------------------------- read side

// A flat table: cells have no children, or item views would walk into them as into a tree.
int LayersModel::rowCount(const QModelIndex& parent) const
{
    LayerManager* layers = GetLayerManager();
    return layers && !parent.isValid() ? layers->GetLayerCount() : 0;
}

int LayersModel::columnCount(const QModelIndex& parent) const
{
    // The columns are 0 visibility eye, 1 thumbnail or progress, 2 name, 3 padlock, 4 opacity.
    // data(), setData(), flags() and the column ranges in SetupLayerParameters depend on this
    // order.
    return parent.isValid() ? 0 : 5;
}

int LayersModel::GetProgressStep() const
{
    // Percent done, then tenths of it: 45 of 200 gives 22.5, scaled 2.25, step 2. A maximum of 0,
    // as before the first CreateProgressBar, gives infinity or NaN and so -1.
    const double quotient = double(mProgressValue) / (double(mProgressMaximum) * 0.01);
    const float q = float(quotient);
    if (!std::isfinite(q))
        return -1;
    const float scaled = q * 0.1f;
    // Checked before the cast, since converting a float outside the range of int is undefined. The
    // negated form also turns away NaN.
    if (!(scaled > -1.0f && scaled < 11.0f))
        return -1;
    const int step = int(scaled);
    return step >= 0 && step <= 10 ? step : -1;
}

QPixmap LayersModel::ThumbnailPixmap(Layer* layer) const
{
    // Runs in the GUI thread and works from the copies in mThumbnails, never from the layer's own
    // image. A layer that is not a bitmap has no picture.
    const int s = ScaleSize(28);
    auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
    if (!bitmap)
        return QPixmap();
    unsigned version = 0;
    QImage image;
    {
        // Only the version and a shared QImage handle are taken under the lock; the slow scaling
        // happens after it, so the painting thread is not held up.
        std::lock_guard<std::mutex> lock(mThumbnailMutex);
        auto found = mThumbnails.find(layer->GetId());
        if (found != mThumbnails.end()) {
            version = found->second.version;
            image = found->second.image;
        }
    }
    if (version == 0) {
        // Not subscribed yet. A painter in this thread subscribes it at once; then its copy is there.
        RequestSubscription(layer->GetId());
        std::lock_guard<std::mutex> lock(mThumbnailMutex);
        auto found = mThumbnails.find(layer->GetId());
        if (found == mThumbnails.end() || found->second.version == 0)
            return QPixmap();
        version = found->second.version;
        image = found->second.image;
    }
    // A cached pixmap counts only if it has the same version and still fits the present scale:
    // within s by s with one side equal to s. At s = 28 a 400x200 image is kept as 28x14; when s
    // becomes 42 neither side matches and it is made again.
    auto cached = mPixmapCache.constFind(layer->GetId());
    if (cached != mPixmapCache.constEnd() && cached->first == version && cached->second.width() <= s &&
        cached->second.height() <= s && (cached->second.width() == s || cached->second.height() == s))
        return cached->second;
    QPixmap pixmap;
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image.scaled(s, s, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    mPixmapCache.insert(layer->GetId(), qMakePair(version, pixmap));
    return pixmap;
}

void LayersModel::RequestSubscription(int layerId) const
{
    PainterQtInterface* const painter = mpPainter.load();
    if (!painter)
        return;
    {
        // The lock ends before the hand-over below: a painter in this thread runs the function at
        // once, and that function locks this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mSubscribedMutex);
        if (mSubscribedIds.count(layerId) || !mRequestedIds.insert(layerId).second)
            return;
    }
    // The painter thread runs it after the row was read; the gate keeps it out of a model that went.
    auto* self = const_cast<LayersModel*>(this);
    const std::shared_ptr<CallbackGate> gate = mGate;
    painter->ExecuteInPainterThread(
        [self, gate, layerId] {
            // Held for the whole subscription, so the model cannot be destroyed halfway through
            // it.
            std::lock_guard<std::mutex> open(gate->mutex);
            if (!gate->open)
                return;
            {
                // Withdrawn before the layer is looked up, so a request that found no layer does
                // not block a later one for the same id.
                std::lock_guard<std::mutex> lock(self->mSubscribedMutex);
                self->mRequestedIds.erase(layerId);
            }
            LayerManager* layers = self->GetLayerManager();
            if (Layer* layer = layers ? layers->GetLayerById(layerId) : nullptr)
                self->SetupLayerParameters(layer);
        },
        "");
}

QVariant LayersModel::data(const QModelIndex& index, int role) const
{
    LayerManager* layers = GetLayerManager();
    if (!layers || !index.isValid() || index.row() < 0 || index.column() < 0)
        return QVariant();
    Layer* layer = layers->GetLayerByIndex(index.row());
    if (!layer)
        return QVariant();
    // A locked row stands out by its dark ground; its text is light on it, in every column. An open row
    // keeps the list's own ground and text, and a selected one the selection's.
    const bool darkGround = layer->IsLocked() || layer->IsLockedAlpha();
    // Both colour roles are answered before the column is looked at, so they hold for the whole
    // row. That is why a lock change has to refresh columns 0 to 4.
    if (role == Qt::BackgroundRole)
        return darkGround ? QVariant(QBrush(QColor(25, 25, 25, 255))) : QVariant();
    if (role == Qt::ForegroundRole)
        return darkGround ? QVariant(QBrush(QColor(224, 224, 224, 255))) : QVariant();
    const QString name = QString::fromStdString(layer->GetName());
    switch (index.column()) {
    case 0: {
        if (role != Qt::DisplayRole)
            return QVariant();
        const bool visible = layer->IsVisible();
        const bool vector = layer->GetType() == LayerType::EDITABLE;
        const char* file = vector ? (visible ? "eye-visible-vector.png" : "eye-invisible-vector.png")
                                  : (visible ? "hires/tav-eye-visible.png" : "hires/tav-eye-invisible.png");
        const int s = ScaleSize(18);
        return layer_row_icon(layers_model_icon_path(file), QSize(s, s));
    }
    case 1: {
        if (role == Qt::EditRole)
            return name;
        if (role != Qt::DisplayRole)
            return QVariant();
        const int step = GetProgressStep();
        // The bar takes the thumbnail's place only in the row of the layer in progress. A running
        // job that reaches step 10 shows the thumbnail again.
        if (step >= 0 && layer->GetId() == mProgressLayerId && !(mProgressRunning && step == 10)) {
            static QPixmap progress;
            if (progress.isNull())
                progress = QPixmap(ScaleSize(28), int(ScaleSize(28) * 0.75));
            progress.fill(QColor(80, 80, 80, 255));
            QPainter p(&progress);
            p.setPen(
                QPen(QBrush(QColor(164, 164, 164, 255)), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const int h = progress.height();
            // Step 4 draws lines at x = 0, 3, 6 and 9. Steps 0 and 1, and any step of a job that
            // is not running, draw a single line at the left edge.
            if (!mProgressRunning || step <= 1)
                p.drawLine(0, 0, 0, h);
            else
                for (int i = 0; i < step; ++i)
                    p.drawLine(3 * i, 0, 3 * i, h);
            p.end();
            // The static pixmap is painted over on the next call, so the view gets a copy of its
            // own.
            return progress.copy();
        }
        return ThumbnailPixmap(layer);
    }
    case 2:
        // The name column is narrow and elides long names: the tooltip shows the whole name.
        return role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole ? QVariant(name)
                                                                                          : QVariant();
    case 3: {
        if (role != Qt::DisplayRole)
            return QVariant();
        const char* file = layer->IsLocked()        ? "hires/layer-locked-small.png"
                           : layer->IsLockedAlpha() ? "hires/layer-locked-alpha.png"
                                                    : "hires/layer-unlocked-small.png";
        return layer_row_icon(layers_model_icon_path(file), QSize(ScaleSize(8), ScaleSize(12)));
    }
    case 4: {
        if (role != Qt::DisplayRole)
            return QVariant();
        ParameterFloat* opacity = layer->mParameters.GetFloat(LayerParameterIds::OPACITY);
        // Format 'g' with 6 significant digits drops trailing zeros: 50.0 shows as "50", 33.25 as
        // "33.25".
        return QString::number(opacity->GetSteppedValueOut(), 'g', 6);
    }
    default:
        return QVariant();
    }
}

QVariant LayersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Visibility");
    if (section == 1)
        return QStringLiteral("Name");
    return QVariant();
}

QStringList LayersModel::mimeTypes() const
{
    QStringList types = QAbstractTableModel::mimeTypes();
    // Added to Qt's own type rather than replacing it; mimeData() fills both.
    types << QString::fromLatin1(kRowListMimeType);
    return types;
}

QMimeData* LayersModel::mimeData(const QModelIndexList& indexes) const
{
    // The base class returns null for an empty index list, and that null is passed on. Otherwise
    // the caller owns the returned object.
    QMimeData* data = QAbstractTableModel::mimeData(indexes);
    if (!data)
        return nullptr;
    QByteArray rows;
    QDataStream stream(&rows, QIODevice::WriteOnly);
    QVector<int> written;
    for (const QModelIndex& index : indexes) {
        // A selected row arrives as one index per column, so repeats are left out. Indexes from
        // row 2 and then row 0 are written as the two numbers 2, 0: in the order met, not sorted,
        // and without a count in front.
        if (!index.isValid() || index.row() < 0 || index.column() < 0 || written.contains(index.row()))
            continue;
        written.append(index.row());
        stream << qint32(index.row());
    }
    data->setData(QString::fromLatin1(kRowListMimeType), rows);
    return data;
}

Qt::DropActions LayersModel::supportedDropActions() const
{
    // With move as the sole action, a drag within the list reorders rows and does not offer a
    // copy.
    return Qt::MoveAction;
}

Qt::ItemFlags LayersModel::flags(const QModelIndex& index) const
{
    // The root takes drops on the empty area below the rows; Qt's model contract allows nothing else there.
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    // Only the name opens an editor in the view. setData() still takes columns 0 and 3 for callers
    // that set the flags in code.
    if (index.column() == 2)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------------------- editing

bool LayersModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    LayerManager* layers = GetLayerManager();
    if (role != Qt::EditRole || !layers || !index.isValid())
        return false;
    Layer* layer = layers->GetLayerByIndex(index.row());
    if (!layer)
        return false;
    // The flag changes below carry the id and look the layer up again when they run, so a layer
    // that has gone by then means no change. setData() has returned true all the same.
    const int id = layer->GetId();
    switch (index.column()) {
    case 0: {
        const bool visible = value.toBool();
        // No dataChanged is emitted here; the callback on the VISIBLE parameter, added in
        // SetupLayerParameters, refreshes the eye.
        change_layer_flags(mpPainter, [id, visible](LayerManager& all) {
            if (Layer* l = all.GetLayerById(id))
                l->SetVisible(visible);
        });
        return true;
    }
    case 2:
        layer->SetName(value.toString().toStdString());
        // An empty role list tells views that every role may have changed, so text and tooltip are
        // both read again.
        emit dataChanged(index, index, {});
        return true;
    case 3: {
        // The alpha lock is the padlock's second state: it does not change under a full lock.
        bool alpha = false, state = value.toBool();
        // A pair means (alpha, state): (true, true) asks for the alpha lock, (false, true) for the
        // full lock. A plain bool acts like a pair whose first half is false.
        if (value.canConvert<QPair<bool, bool>>() && value.userType() == qMetaTypeId<QPair<bool, bool>>()) {
            const auto pair = value.value<QPair<bool, bool>>();
            alpha = pair.first;
            state = pair.second;
        }
        change_layer_flags(mpPainter, [id, alpha, state](LayerManager& all) {
            Layer* l = all.GetLayerById(id);
            if (l && !alpha)
                l->SetLocked(state);
            else if (l && !l->IsLocked())
                l->SetLockedAlpha(state);
        });
        return true;
    }
    default:
        return false;
    }
}

void LayersModel::CreateProgressBar(int value, int maximum, int layerId, bool running)
{
    // Just stores the state. Nothing is emitted, so the bar appears when a view next reads column
    // 1 of that layer's row.
    mProgressValue = value;
    mProgressMaximum = maximum;
    mProgressLayerId = layerId;
    mProgressRunning = running;
}

QItemSelection LayersModel::GetCurrentLayerSelection() const
{
    LayerManager* layers = GetLayerManager();
    const int current = layers ? layers->GetCurrentLayerIndex() : -1;
    // Spans the whole current row. Without a manager, current is -1, index() gives invalid indexes
    // and the selection is empty.
    return QItemSelection(index(current, 0), index(current, columnCount() - 1));
}

std::vector<int> LayersModel::FilterValidPositions(std::vector<int> positions) const
{
    LayerManager* layers = GetLayerManager();
    std::vector<int> valid;
    // Repeats are kept: with five layers, {3, 99, 3} becomes {3, 3}. Callers that need each row
    // once must see to that themselves. Without a manager the result is empty.
    for (int p : positions)
        if (layers && layers->GetLayerByIndex(p))
            valid.push_back(p);
    return valid;
}

// ---------------------------------------------------------------------------------------- threads

void LayersModel::ExecuteChange(const std::function<void()>& change)
{
    // Already in the right thread: pausing the GUI from here would mean waiting for itself.
    if (layers_model_in_gui_thread()) {
        change();
        return;
    }
    PainterQtInterface* const painter = mpPainter.load();
    GUI_PauseResume_ScopedGuard pause(painter);
    const std::function<void()> handedOver = [&change] {
        // The counter is thread-local and this body runs in the GUI thread, so it marks that
        // thread for as long as the change lasts. InPainterThread reads it to avoid posting work
        // to a painter thread that is waiting for this change.
        ++tls_layers_model_hand_off;
        // Undone by a guard, so a change that throws does not leave the thread marked. A counter,
        // not a flag, lets changes nest.
        ScopedGuard done([] { --tls_layers_model_hand_off; });
        change();
    };
    if (painter)
        painter->RunInParkedGui(handedOver);
    else
        handedOver();
}

void LayersModel::InPainterThread(const std::function<void()>& function)
{
    PainterQtInterface* const painter = mpPainter.load();
    // Inside a handed-over change the function runs here and now, so its effect is complete before
    // the change ends. Otherwise the caller must not count on its having run when this returns.
    if (!painter || tls_layers_model_hand_off > 0)
        function();
    else
        painter->ExecuteInPainterThread(function, "");
}

void LayersModel::ResetWrapper(const std::function<void()>& change)
{
    if (layers_model_in_gui_thread()) {
        // Raised before the reset begins, so InsideReset() is already true for everything the
        // change does. Clear() then leaves out its row notifications, which Qt does not allow
        // within a reset.
        mResetDepth.fetch_add(1);
        beginResetModel();
        // The guard ends the reset even when the change throws; otherwise the views would stay in
        // a reset that never finishes. It fires after SubscribeAllLayers(), so views meet rows
        // that are subscribed.
        ScopedGuard end([this] {
            endResetModel();
            mResetDepth.fetch_sub(1);
        });
        change();
        SubscribeAllLayers();
        return;
    }
    // The GUI thread stays parked from the begin to the end of the reset, so no view reads the stack while
    // it is rebuilt here; only the two notifications run in the GUI thread.
    PainterQtInterface* const painter = mpPainter.load();
    // Declared before the ending guard and therefore destroyed after it: the GUI thread is let go
    // only when endResetModel() has run.
    GUI_PauseResume_ScopedGuard pause(painter);
    mResetDepth.fetch_add(1);
    const std::function<void()> begin = [this] { beginResetModel(); };
    const std::function<void()> end = [this] { endResetModel(); };
    if (painter)
        painter->RunInParkedGui(begin);
    else
        begin();
    // Takes end by reference, so end has to be declared above this guard. The depth drops only
    // after the views have been told.
    ScopedGuard ending([this, painter, &end] {
        if (painter)
            painter->RunInParkedGui(end);
        else
            end();
        mResetDepth.fetch_sub(1);
    });
    // If this throws, no layer is subscribed, but the guard still ends the reset. Rows left
    // without a subscription ask for one through ThumbnailPixmap().
    change();
    // Before the views read the new rows: each row's picture is then the copy taken here, in the thread
    // that repaints the layers.
    SubscribeAllLayers();
}

void LayersModel::Clear()
{
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return;
    ExecuteChange([this, layers] {
        // Counted inside the change, where the stack can no longer shift before the notification.
        const int rows = rowCount();
        // With no rows the range would be 0 to -1, which beginRemoveRows() does not accept; within
        // a reset the views reread everything anyway.
        if (rows <= 0 || InsideReset()) {
            layers->Clear();
            return;
        }
        // Announced while the rows still exist: three layers give the range 0 to 2. The guard
        // below closes the removal after the layers have gone, also on an exception.
        beginRemoveRows(QModelIndex(), 0, rows - 1);
        ScopedGuard end([this] { endRemoveRows(); });
        layers->Clear();
    });
}

// ---------------------------------------------------------------------------------------- row updates

void LayersModel::NotifyRow(int layerId, int firstColumn, int lastColumn)
{
    // Tested in the model's own thread, where the model is also destroyed, so it cannot go between
    // the test and the use.
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive, layerId, firstColumn, lastColumn] {
            if (alive.expired())
                return;
            LayerManager* layers = GetLayerManager();
            if (!layers || !layers->HasLayerId(layerId))
                return;
            // The row is worked out on arrival, not when the change happened. A layer that moved
            // from row 2 to row 4 meanwhile refreshes row 4, and one that was removed refreshes
            // nothing.
            const int row = layers->IndexOfLayerId(layerId);
            if (row < 0 || row >= rowCount())
                return;
            emit dataChanged(index(row, firstColumn), index(row, lastColumn), {});
        },
        true, "");
}

void LayersModel::SetupNewLayer(Layer* layer)
{
    InPainterThread([this, layer] { SetupNewLayerNow(layer); });
}

void LayersModel::SetupNewLayerNow(Layer* layer)
{
    // Subscribed before the canvas is invalidated, so a thumbnail change that follows from the
    // redraw finds its callback in place.
    SetupLayerParameters(layer);
    if (LayerManager* layers = GetLayerManager())
        layers->InvalidateWholeCanvasForLayer(layer);
}

void LayersModel::SetupLayerParameters(Layer* layer)
{
    // Other kinds of layer get no callbacks at all, neither for the thumbnail nor for their
    // parameters.
    auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
    if (!bitmap)
        return;
    {
        // Subscriptions last as long as the layer: a layer put back by undo keeps its own.
        std::lock_guard<std::mutex> lock(mSubscribedMutex);
        // Test and insert in one step under the lock: a repeated or simultaneous call for the same
        // layer ends here, and no callback is added twice.
        if (!mSubscribedIds.insert(layer->GetId()).second)
            return;
    }
    // Captured by value because destroyed is emitted from the QObject base destructor, when the
    // layer's own id can no longer be read.
    const int id = layer->GetId();
    std::weak_ptr<int> alive = mAlive;
    // Two guards for two cases: alive serves callbacks that run in the model's thread, the gate
    // those that may run in another. The gate is the outermost lock; do not take it while holding
    // mSubscribedMutex or mThumbnailMutex.
    const std::shared_ptr<CallbackGate> gate = mGate;
    // Ids start again at 0 in every new or opened artwork: what is kept for a layer goes with it, or the
    // next artwork's layer of that id would show this one's thumbnail.
    connect(
        layer, &QObject::destroyed, this,
        [this, gate, alive, id] {
            QThread* owner = nullptr;
            {
                std::lock_guard<std::mutex> open(gate->mutex);
                if (!gate->open)
                    return;
                // Read while the gate is held. Once it is released the model may go, so the
                // hand-over below uses this local and does not call thread() again.
                owner = thread();
                {
                    std::lock_guard<std::mutex> lock(mSubscribedMutex);
                    mSubscribedIds.erase(id);
                }
                std::lock_guard<std::mutex> lock(mThumbnailMutex);
                mThumbnails.erase(id);
                mDirtyThumbnails.erase(id);
            }
            // The pixmaps are the GUI thread's; versions are never given twice, so until this runs no
            // later thumbnail of the id can match the pixmap kept here.
            exec_in_thread(
                owner,
                [this, alive, id] {
                    if (!alive.expired())
                        mPixmapCache.remove(id);
                },
                true, "");
        },
        Qt::DirectConnection);
    struct Row {
        LayerParameterIds::Enum id;
        bool isFloat;
        int first, last;
    };
    // Column ranges to refresh: opacity touches its own text, visibility its eye, while either
    // lock changes the ground and text colour of the whole row.
    const Row rows[] = {{LayerParameterIds::OPACITY, true, 4, 4},
                        {LayerParameterIds::LOCKED, false, 0, 4},
                        {LayerParameterIds::LOCKED_ALPHA, false, 0, 4},
                        {LayerParameterIds::VISIBLE, false, 0, 0}};
    for (const Row& row : rows) {
        Parameter* parameter = row.isFloat ? static_cast<Parameter*>(layer->mParameters.GetFloat(row.id))
                                           : static_cast<Parameter*>(layer->mParameters.GetBool(row.id));
        // Copied out of the loop variable, because the callback outlives the rows array.
        const int first = row.first, last = row.last;
        parameter->AddCallback(
            thread(),
            [this, alive, id, first, last](Parameter*) {
                if (!alive.expired())
                    NotifyRow(id, first, last);
            },
            true);
    }
    // The thumbnail changes at most once per main-loop pass; it is copied here, in the painting thread,
    // so the view never reads pixels that are being written.
    if (Image* thumbnail = bitmap->GetThumbnail()) {
        thumbnail->AddChangedCallback(
            kAnyThread,
            [this, gate, id, thumbnail](const BoundingBox<int>&) {
                // Held while the pixels are copied and queued, so the destructor waits for a copy
                // in progress.
                std::lock_guard<std::mutex> open(gate->mutex);
                if (gate->open)
                    QueueThumbnailRefresh(id, to_qimage_const(*thumbnail).copy());
            },
            false);
        // Queues the present picture too. It gives the entry its first non-zero version, which
        // ThumbnailPixmap() takes as the sign of a subscribed row; without it the row would stay
        // blank until the next repaint.
        QueueThumbnailRefresh(id, to_qimage_const(*thumbnail).copy());
    }
}

void LayersModel::QueueThumbnailRefresh(int layerId, const QImage& image)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mThumbnailMutex);
        // Makes the entry on first use. A newer image replaces one not yet shown, so the view gets
        // the latest state and may skip those between.
        ThumbnailEntry& entry = mThumbnails[layerId];
        entry.image = image;
        // Model-wide, so that a pixmap made for an entry that has gone never passes for a new one.
        if (++mThumbnailVersion == 0)
            ++mThumbnailVersion;
        entry.version = mThumbnailVersion;
        mDirtyThumbnails.insert(layerId);
        // One post covers all layers that change before the next flush; FlushThumbnails() clears
        // the flag.
        if (!mThumbnailFlushPosted) {
            mThumbnailFlushPosted = true;
            post = true;
        }
    }
    if (!post)
        return;
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive] {
            if (alive.expired())
                return;
            // One refresh per row at most every kThumbnailRefreshMs, however often the thumbnail changes.
            const qint64 since = mSinceFlush.elapsed();
            // If the last flush was 15 ms ago the timer waits 25 ms; after 100 ms it waits 0 and
            // fires on the next pass of the event loop. The subtraction is done in 64 bits and
            // clamped, so the cast to int gets 0 to 40.
            mpThumbnailTimer->start(int(std::max<qint64>(0, kThumbnailRefreshMs - since)));
        },
        true, "");
}

void LayersModel::FlushThumbnails()
{
    std::set<int> dirty;
    {
        // The set is emptied and the flag cleared under one lock. A change just before is in this
        // batch, and one just after posts a new flush, so none is lost.
        std::lock_guard<std::mutex> lock(mThumbnailMutex);
        dirty.swap(mDirtyThumbnails);
        mThumbnailFlushPosted = false;
    }
    mSinceFlush.restart();
    LayerManager* layers = GetLayerManager();
    // After ReleasePainter() there are no rows to refresh, and the gathered ids are dropped.
    if (!layers)
        return;
    for (int id : dirty) {
        const int row = layers->IndexOfLayerId(id);
        // Layers removed since their thumbnail changed have no row any more and are passed over.
        if (row < 0 || row >= rowCount())
            continue;
        mThumbnailRefreshes.fetch_add(1);
        // Makes the view read column 1 again; ThumbnailPixmap() then sees the new version and
        // scales the new image.
        emit dataChanged(index(row, 1), index(row, 1), {});
    }
}

void LayersModel::ArtworkInitializationFinished()
{
    InPainterThread([this] { SubscribeAllLayers(); });
}

void LayersModel::SubscribeAllLayers()
{
    // May be called again at any time: SetupLayerParameters() skips layers that are already
    // subscribed, so only new ones are added.
    LayerManager* layers = GetLayerManager();
    if (!layers)
        return;
    const int n = layers->GetLayerCount();
    for (int row = 0; row < n; ++row)
        if (Layer* layer = layers->GetLayerByIndex(row))
            SetupLayerParameters(layer);
}
