#pragma once

#include "core/color_a.h"
#include "model/layers/layer.h"

#include <memory>

class Image;
class QImage;

// A layer that holds pixels: a premultiplied canvas-sized image and a small thumbnail of it. The layer's
// opacity lives in the image's opacity factor, where compositing and merging read it.
class LayerBitmap : public Layer {
    Q_OBJECT

public:
    LayerBitmap(int width, int height, int id);
    explicit LayerBitmap(int id);
    ~LayerBitmap() override;

    void Update() override;
    void Resize(int width, int height, bool scale_content, int old_margin, int new_margin) override;
    void MergeLayer(Layer* other) override;
    void NotifyWholeChanged() override;
    void NotifyChanged(BoundingBox<int> box) override;
    void CopyFrom(const Layer* other) override;
    LayerType::Enum GetType() const override { return LayerType::BITMAP; }
    bool UpdateTargetVars() override;
    void Save(QDataStream& stream) const override;

    // Fills the image with transparent and reports the whole image.
    virtual void Clear();
    virtual void UpdateThumbnail();

    void Init(int width, int height);
    void CreateImages(int width, int height);
    void ResizeImages(int width, int height);
    void SetupCallbacks();

    bool GetPixel(int x, int y, ColorAPremul& out) const;
    // A smoothed, premultiplied colour around (x, y) for colour tracing.
    ColorAPremul SampleTracingColor(int x, int y) const;

    Image* GetImage() { return mpImage.get(); }
    const Image* GetImage() const { return mpImage.get(); }
    Image* GetThumbnail() { return mpThumbnail.get(); }
    const Image* GetThumbnail() const { return mpThumbnail.get(); }

    // Thumbnail side lengths for an image of width x height; never below 1.
    static void ThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight);
    // The icon drawn over a referential layer's thumbnail; shared by all bitmap layers.
    static const Image* GetReferentialIcon();

    std::unique_ptr<Image> mpImage;
    std::unique_ptr<Image> mpThumbnail;
    bool mThumbnailDirty = false;

protected:
    bool ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const override;
    void ApplyRecord(LayerRecord& record) override;

    // Expires with the layer; callbacks posted to the layer's thread test it before they run.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

// Picture exchange between layer images and QImage (32-bit formats only).
// Writes the image into a picture of its size; ARGB32 takes the colour out of premultiplication.
void copy_layer_image_to_qimage(const Image& image, QImage* picture);
// Copies the source box (empty = whole picture, clipped to it) to (dstX, dstY) of the image, converting
// to premultiplied pixels; destination pixels outside the image are skipped. Reports the change.
void qimage_to_layer_image(const QImage& picture, Image* image, BoundingBox<int> box, int dstX, int dstY);
