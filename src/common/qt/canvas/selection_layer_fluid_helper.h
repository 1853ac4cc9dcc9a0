#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class GLWidget;
class Layer;
class LayerBehaviour;
class LayerBitmap;
class Painter;
class SelectionOverlay;

// Cut, copy and paste of the selected part of the current fluid or bitmap layer through the system
// clipboard, and the selection arithmetic on layer data behind them. The clipboard carries the whole
// layer record (canvas-sized, reduced to the selection) under the program's own format and a PNG of the
// painted part for other programs; only the program's own format is pasted back. The commands run in
// the GUI thread and hand the layer work to the painter thread; each document change is one undo step.
class SelectionLayerFluidHelper {
public:
    static const char* const kFluidFormat;
    static const char* const kBitmapFormat;

    // Until connected every command does nothing.
    void Connect(GLWidget* canvas, Painter* painter, SelectionOverlay* selection);

    // GUI thread. A command that cannot act says why in a message.
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    static bool HasClipboardData();
    // Clears the selected part of the current layer (all of it without a selection), a shape waiting in
    // its overlay taken into the selection first. Cut, copy and clear do nothing while a shape is still
    // being drawn.
    void ClearCurrentLayer();

    // Clears the selected part of a document layer as one undo step named `stepName` (painter thread).
    static bool ClearSelected(Painter* painter, LayerBitmap* layer, const QImage& mask, int stepName);
    // Both clipboard entries for a layer (GUI thread); `record` is the layer's saved record when the
    // caller has it already.
    static void WriteToClipboard(const std::shared_ptr<LayerBitmap>& layer, QByteArray record = QByteArray());
    // Reads a clipboard record into a new layer not in the document; null with the reason in *error.
    static std::unique_ptr<LayerBitmap> ReadLayerRecord(Painter* painter, const QByteArray& bytes, bool fluid,
                                                        QString* error);

    // The selected part of a document layer as a new layer that is not in the document yet, cleared from
    // the layer as one undo step (painter thread), named as the move it begins. Null, the layer
    // unchanged, when it cannot be copied.
    static std::unique_ptr<LayerBitmap> CutSelectionToNewLayer(Painter* painter, LayerBitmap* layer,
                                                               const QImage& mask);
    // The behaviour that moves the selected part of the current layer (painter thread): the part cut into
    // a new layer when there is paint outside the selection, else the layer itself. The cut, the move
    // and the selection following it are one undo step. Null, with a message, when nothing painted is
    // selected.
    static std::shared_ptr<LayerBehaviour> StartMovingSelection(Painter* painter, LayerBitmap* layer,
                                                                const QImage& mask, const QRect& box,
                                                                QPointer<SelectionOverlay> selection);

    // A paste reads the system clipboard when its key is handled, but a copy or cut asked for just before
    // it runs later, in the painter thread, and its record reaches the clipboard later still. The paste
    // job, queued behind that copy, takes the record the copy left here when the clipboard it read did
    // not hold it yet. Each count is kept by one thread only.
    struct CopyOrder {
        // GUI thread: copies and cuts handed to the painter, and the newest of them on the clipboard.
        std::uint64_t asked = 0;
        std::uint64_t written = 0;
        // Painter thread: the newest copy that made a record, and that record until it is on the clipboard.
        std::uint64_t made = 0;
        QByteArray record;
        bool fluid = false;
    };

    // The jobs (painter thread).
    static void CopyInPainterThread(Painter* painter, QPointer<GLWidget> canvas, const QImage& mask, bool cut,
                                    const std::shared_ptr<CopyOrder>& order, std::uint64_t serial);
    static void PasteInPainterThread(Painter* painter, QPointer<GLWidget> canvas, const QByteArray& bytes,
                                     bool fluid);

private:
    void DoCopyToClipboard(bool cut);
    // Whether a command may read the selection now; a shape waiting to be confirmed is joined first.
    bool TakeShapeInHand();
    QImage CurrentMask() const;

    QPointer<GLWidget> mpCanvas;
    Painter* mpPainter = nullptr;
    QPointer<SelectionOverlay> mpSelection;
    std::shared_ptr<CopyOrder> mpCopyOrder = std::make_shared<CopyOrder>();
};
