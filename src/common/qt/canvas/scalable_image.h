#pragma once

#include "core/bounding_box.h"
#include "core/bounding_box_editable.h"
#include "core/coord2d.h"
#include "core/named_mutex.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class BoundingBoxEditor;
class LayerBitmap;
class Painter;
class QPainter;
class QPushButton;
class QWidget;

// A picture placed on the canvas inside a rectangle before it becomes part of the document: drawn over
// the canvas (from a copy reduced by halves when it holds more than 4095 x 4095 pixels), moved, scaled
// and mirrored through the five box operations, and placed with "Ok" as a new fluid layer from the
// full-size picture, mirrored as shown. The bar with "Ok" and "Cancel" is a child of the canvas widget.
// Its bounding-box editor (corners scale only, no rotation ring, the pivot at the opposite handle) drags
// the box; a drag through the opposite side mirrors the picture.
// It also moves and scales a whole layer: the layer is hidden while its pixels are shown in the box, and
// "Ok" resamples its pixels and maps into the box as one undo step.
// Nothing in the program opens one today: imports go through the transform overlay.
class ScalableImage : public QObject, public BoundingBoxEditableObject {
    Q_OBJECT
public:
    ScalableImage(Painter* painter, QWidget* parent);
    ~ScalableImage() override;

    // Starts placing: a non-null image with its name, otherwise the given layer, otherwise the picture
    // file at name. The picture is prepared in the painter thread, which switches the tools off; one that
    // cannot be taken is reported, and the object stays active without a picture until it is cancelled.
    void InitImage(const QImage& image, const QString& name, LayerBitmap* layer = nullptr);
    // The preparations InitImage chooses from; each throws a std::exception when it cannot take the
    // picture. The layer is hidden until Reset, or until another layer or picture is taken.
    void SetLayer(LayerBitmap* layer);
    void LoadImage(const QString& path);
    void SetImage(const QImage& image, const QString& name);
    // The working picture, its name and its box fitted into and centred on a canvas of that size.
    // Throws std::runtime_error for a null image, std::bad_alloc when a copy cannot be made.
    void PrepareImage(const QImage& image, const QString& name, QSize canvas);
    // Posts the placement to the painter thread: the picture into a new fluid layer (one undo step that
    // removes the layer), or the taken fluid layer resampled into the box (one fluid undo step), then Reset.
    void Ok();
    void Reset();
    void SetIsActive(bool active);
    bool IsActive() const { return mActive; }
    bool HasImage() const { return mHasImage; }
    // The stored name without folder and suffix.
    QString GetName() const;
    void Draw(QPainter* painter);
    void Resize(int ignored);
    // The working picture scaled smoothly to the box's size (each side truncated).
    QImage GetScaledImage() const;

    BoundingBox<float> GetBoundingBox() const override { return mBox; }
    BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> centre, bool centred) const override;
    void Translate(float dx, float dy) override;
    void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) override;
    void ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY) override;

    float GetReduction() const { return mReduction; }
    bool IsMirroredX() const { return mMirroredX; }
    bool IsMirroredY() const { return mMirroredY; }
    bool HasFullPicture() const { return mpFullImage != nullptr; }
    const QImage* GetWorkingImage() const { return mpImage.get(); }
    LayerBitmap* GetLayer() const { return mpLayer; }
    QWidget* GetControls() const { return mpControls; }
    QPushButton* GetOkButton() const { return mpOk; }
    QPushButton* GetCancelButton() const { return mpCancel; }

    static constexpr int kPixelLimit = 4096;

public slots:
    void PlaceImage();
    void CancelImage();
    // Builds the editor on the painter's pointer state and viewport.
    void OnPainterCoreInitialized();

signals:
    void ImagePlaced();
    void ImageCanceled();

private:
    void UpdateControlsGeometry();
    void DrawImage(QPainter& painter);
    // Makes this the editor's object and frames its box.
    void AttachEditor();
    // Gives a taken layer back: it renders again and the canvas is redrawn.
    void ReleaseLayer();
    // Painter thread: the jobs behind InitImage, Ok, PlaceImage and CancelImage.
    void PrepareJob(const QImage& image, const QString& name, LayerBitmap* layer);
    void OkJob();
    void PlaceJob();
    void CancelJob();
    void SetToolsEnabled(bool on);
    // Runs f in the GUI thread: at once when already there.
    void InGuiThread(std::function<void()> f);

    QWidget* mpParent;
    Painter* mpPainter;
    std::unique_ptr<QImage> mpImage;
    std::unique_ptr<QImage> mpFullImage;
    BoundingBox<float> mBox;
    std::unique_ptr<BoundingBoxEditor> mpEditor;
    bool mMirroredX = false;
    bool mMirroredY = false;
    QString mName;
    // Written in the painter thread, read by the canvas widget.
    std::atomic<bool> mActive{false};
    std::atomic<bool> mHasImage{false};
    float mReduction = 1.0f;
    mutable NamedMutex mMutex{"ScalableImage_mutex", QMutex::Recursive};
    // The layer being moved (not owned), null for a picture.
    LayerBitmap* mpLayer = nullptr;
    QPointer<QWidget> mpControls;
    QPushButton* mpOk = nullptr;
    QPushButton* mpCancel = nullptr;
};
