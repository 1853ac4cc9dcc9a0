#pragma once

#include "core/affine_transform.h"
#include "core/affine_transform_mapper.h"
#include "core/bounding_box.h"

#include <QImage>
#include <QTransform>

class Image;
class QPainter;

// The mapper of a transform: its matrix, its inverse and its own values.
AffineTransformMapper mapper_of(const AffineTransform& t);
// first, then second (content to canvas followed by canvas to view).
AffineTransformMapper compose_mappers(const AffineTransformMapper& first,
                                      const AffineTransformMapper& second);
QTransform to_qtransform(const AffineTransformMapper& m);
// False when the matrix is singular or not finite: no content can be placed through it.
bool is_usable_mapper(const AffineTransformMapper& m);

// What a transform overlay edits: how it is drawn, its box in content pixels and what confirming or
// giving it up does. Confirm and Cancel post their work where it belongs and return at once.
class TransformBehaviour {
public:
    virtual ~TransformBehaviour();
    virtual void Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
                       const AffineTransformMapper& canvasToView) = 0;
    // 1: a layer's own pixels; 2: a picture, a stencil or a selection shape.
    virtual int GetType() const = 0;
    virtual BoundingBox<int> GetBoundingBox() const = 0;
    virtual void Cancel() = 0;
    virtual void Confirm(const AffineTransformMapper& contentToCanvas) = 0;
    virtual bool HasContent() const = 0;
    // The history step that confirming makes (a StepName or an ActionType): what an undo asked while the
    // frame is open gives up.
    virtual int KeptStepKind() const;

    // A locked content is shown but cannot be transformed.
    bool mLocked = false;
    // Corner drags always keep the proportions.
    bool mKeepProportions = false;
};

// Content that is a picture: drawn through the transform, smoothed when shown reduced.
class Painter;

class BitmapBehaviour : public TransformBehaviour {
public:
    void Paint(QPainter& painter, const AffineTransformMapper& contentToCanvas,
               const AffineTransformMapper& canvasToView) override;
    // The content box when valid, otherwise the whole picture.
    BoundingBox<int> GetBoundingBox() const override;
    bool HasContent() const override { return !mImage.isNull(); }

    // Draws the picture into the target through the mapper (content to target pixels), replacing what
    // lies under it; outside it the target keeps its pixels.
    static void DrawTransformed(Image* target, const QImage& picture, const AffineTransformMapper& mapper,
                                bool smooth);

    // While placed, nothing shows beyond the document: what lies there is cut off when confirmed.
    bool mClipToDocument = false;
    // The document's box in canvas pixels, read from the painter's canvas.
    void ClipToDocumentOf(Painter* painter);

protected:
    QImage mImage;
    BoundingBox<int> mContentBox;
    BoundingBox<int> mDocumentBox;
};
