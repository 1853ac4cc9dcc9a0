#pragma once

#include "core/affine_transform.h"

#include <QImage>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>

class Painter;

// Tells the user why a picture could not be taken: one handed in (fromFile false) or the file at name;
// a failing ".psd" file is pointed to File > Open instead.
void show_picture_import_failure(const QString& reason, const QString& name, bool fromFile);

// Something placed on the canvas under a transform (a picture, a layer's pixels, a stencil): its kind,
// whether it has anything to show, where it first lands, and what confirming or giving it up does.
class PlacementBehaviour : public std::enable_shared_from_this<PlacementBehaviour> {
public:
    virtual ~PlacementBehaviour() = default;
    // 1: a layer's own pixels; 2: a picture, a stencil or a selection shape.
    virtual int GetType() const = 0;
    virtual bool HasContent() const = 0;
    // Content to canvas pixels where the content first appears.
    virtual AffineTransform InitialPlacement(int canvasWidth, int canvasHeight) const;
    // Post their work to the painter thread; contentToCanvas maps content pixels to canvas pixels.
    virtual void Confirm(const QTransform& contentToCanvas) = 0;
    virtual void Cancel() = 0;
};

// A picture brought onto the canvas: from a file (the name being the path) or from memory. A picture that
// cannot be taken is reported at once and leaves the behaviour empty. While it is being placed the tools are
// off; confirming paints it into a new fluid layer at the top of the stack, named after the file, as one undo
// step (the new layer with its paint).
class PictureImport : public PlacementBehaviour {
public:
    // A picture file at path.
    PictureImport(const QString& path, Painter* painter);
    // A picture from memory (a drop, the clipboard); a null one is reported as an invalid image.
    PictureImport(const QImage& image, const QString& name, Painter* painter);

    int GetType() const override { return 2; }
    bool HasContent() const override { return !mImage.isNull(); }
    // Centred on the canvas; reduced, keeping its proportions, when larger than the canvas.
    AffineTransform InitialPlacement(int canvasWidth, int canvasHeight) const override;
    void Confirm(const QTransform& contentToCanvas) override;
    void Cancel() override;

    const QImage& GetImage() const { return mImage; }
    const QString& GetName() const { return mName; }
    // The new layer's name: the file name up to its first dot.
    static QString BaseName(const QString& name);
    // How far a confirmed import has got when the test hook is called.
    enum class ConfirmStage {
        LAYER_MADE,     // the new layer is in the stack, not recorded yet
        LAYER_RECORDED, // its record is in the history (unless recording is blocked), nothing painted yet
        PAINTED,        // the picture is painted into it and the paint recorded
    };
    // Called in the painter thread at each stage of a confirmed import; tests make it throw.
    static void SetStageHookForTest(std::function<void(ConfirmStage)> hook);

private:
    void Take(const QImage& image, const QString& name, bool fromFile);
    void ConfirmInPainterThread(const QTransform& contentToCanvas);

    Painter* mpPainter;
    QImage mImage;
    QString mName;
};
