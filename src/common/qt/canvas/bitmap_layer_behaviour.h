#pragma once

#include "core/named_mutex.h"
#include "qt/canvas/transform_behaviour.h"

#include <QImage>
#include <QString>

#include <memory>

class LayerBitmap;
class Painter;

// A picture (handed in, or read from a file) or the pixels of a layer placed under the transform and
// written into a fluid layer on confirmation: a fluid layer's own pixels and maps in place, anything
// else into a new fluid layer at the top of the stack, named after the picture. While it is placed the
// tools are off and a taken layer is left out of the composition; Confirm or Cancel gives both back.
class BitmapLayerBehaviour : public BitmapBehaviour,
                             public std::enable_shared_from_this<BitmapLayerBehaviour> {
public:
    // Takes the layer's pixels (the preparation runs in the painter thread); null: a picture follows.
    BitmapLayerBehaviour(LayerBitmap* layer, Painter* painter);

    int GetType() const override { return 1; }
    // As a bitmap behaviour, cut to the canvas.
    void Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
               const AffineTransformMapper& canvasToView) override;
    BoundingBox<int> GetBoundingBox() const override;
    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;

    // A picture (null: the name is a file to read) or, with neither, the layer; posts the preparation.
    void InitImage(const QImage& picture, const QString& name, LayerBitmap* layer);
    // These throw with a user text when there is no picture to take.
    void SetImage(const QImage& picture, const QString& name);
    void LoadImage(const QString& path);
    void SetLayer(LayerBitmap* layer);
    void SetImageName(const QImage& picture, const QString& name);
    // The file name up to its first dot.
    QString GetName() const;

    // The jobs (painter thread).
    void PrepareInPainterThread(const QImage& picture, const QString& name, LayerBitmap* layer);
    void ConfirmInPainterThread(const AffineTransformMapper& contentToCanvas);
    void CancelInPainterThread();

private:
    NamedMutex mMutex{"BitmapLayerBehaviour_mutex", QMutex::Recursive};
    LayerBitmap* mpLayer = nullptr;
    Painter* mpPainter;
    QString mName;
};
