#pragma once

#include "painter/layers/layer.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

class Actions;
class LayerBitmap;
class LayerManager;
class PainterQtInterface;

// The layer stack as a table model: row r is position r of the painter's LayerManager. Every structural
// change of the stack made by the user interface or by the undo history goes through the operations
// below, which change the layer manager, emit the row notifications and record the undo action in one
// step. The model owns no layer and keeps no copy of the stack.
//
// The model belongs to the GUI thread. A change made from another thread (the painter thread: undo,
// redo, posted commands) runs while the GUI thread is parked by the painter's GUI pause, so a view never
// sees the stack and the notifications out of step. Operations marked "painter thread" hand their work
// to the painter thread; called from elsewhere they return before the change is made.
class LayersModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct RemoveLayerReason {
        // COLLAPSE: part of a merge, locks do not count. USER_DELETE: refused when a listed layer is locked.
        enum Enum { COLLAPSE = 0, USER_DELETE = 1 };
    };

    LayersModel(PainterQtInterface* painter, QObject* parent = nullptr);
    ~LayersModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Column 2 holds the layer's name; the pictures of the other columns belong to the layers panel.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    PainterQtInterface* GetPainter() const { return mpPainter; }
    // Read from the painter on every call: the painter's core may be set up after the model is made.
    LayerManager* GetLayerManager() const;
    Actions* GetActions() const;

    // Runs one change with its notifications: at once in the GUI thread, elsewhere under a GUI pause.
    void ExecuteChange(const std::function<void()>& change);
    // Runs the change as one model reset.
    void ResetWrapper(const std::function<void()>& change);
    // Removes and deletes every layer.
    void Clear();
    // The positions, in their order, that hold a layer.
    std::vector<int> FilterValidPositions(std::vector<int> positions) const;

    // A new layer of the kind at pos (clamped to 0..rowCount), made current; recorded when asked. Throws
    // what LayerManager::CreateNewLayer throws.
    LayerBitmap* CreateNewLayer(LayerType::Enum type, int pos, bool recordUndo);
    // Inserts a layer made elsewhere at pos; not recorded, the current layer stays.
    void AddLayer(Layer* layer, int pos);
    // Puts back a layer an undo step kept, makes it current and redraws it (painter thread).
    void CopyLayerToLayersModel(Layer* layer, int pos);
    // A copy of the layer at pos, never locked nor the tracing layer, named "<name> copy (n)"; inserted at
    // pos when asked (the source moves one row down). Null, with a message, when it cannot be made.
    Layer* DuplicateLayer(int pos, bool insert);
    // Duplicates each listed layer as one undo step (painter thread).
    void DuplicateLayersAtPos(std::vector<int> positions);
    // Merges the listed layers into a new layer at the lowest listed row, as one undo step; null when
    // fewer than two rows hold a layer or the lowest listed layer is hidden. Painter thread.
    LayerBitmap* CollapseLayers(std::vector<int> positions);
    // Replaces the layer at pos by a bitmap layer with a copy of its pixels and name; records nothing.
    // Painter thread.
    LayerBitmap* ConvertLayersToBitmapLayers(int pos);
    // Takes the layer at pos out of the document without destroying it; nothing while one layer is left
    // (painter thread).
    void RemoveLayerAtPos(int pos);
    // Removes the listed layers as one undo step, always keeping one layer; returns the rows the layers
    // had when each was removed. Call it in the painter thread: the undo step owns the layers.
    std::vector<int> RemoveLayersAtPos(std::vector<int> positions, RemoveLayerReason::Enum reason);
    // Moves the rows before the destination row (numbered before the move), in ascending order, as Qt's
    // row moves do; recorded when asked.
    void MoveRow(const std::vector<int>& rows, int destination, bool recordUndo);

    // "<name> copy (n)" with the lowest n that no layer has yet (case-insensitive); a copy suffix of
    // name itself is replaced.
    QString MakeDuplicateName(const QString& name) const;

private:
    // One inserted row: the layer goes into the stack at pos, then inside runs, all within the row
    // notifications (and with recording blocked when asked).
    void InsertRow(Layer* layer, int pos, bool blockRecording, const std::function<void()>& inside);
    void SetupNewLayer(Layer* layer);
    // Runs the function in the painter thread (at once there, and without a painter).
    void InPainterThread(const std::function<void()>& function);

    PainterQtInterface* mpPainter;
};
