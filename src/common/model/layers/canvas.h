#pragma once

#include "core/bounding_box.h"
#include "core/color_a.h"
#include "core/named_mutex.h"

#include <QString>

#include <memory>

class Image;
class ImageOneFrame_PixelsIndicesIterator;

struct Units {
    enum Enum { PIXELS = 0, CENTIMETERS = 1, INCHES = 2 };
};

// The document frame: its size, resolution, safe-boundary margin, sample factor and the canvas image that
// holds the composited layers. The image is the artwork plus the margin on every side.
class Canvas {
public:
    Canvas(float width, float height, const QString& name);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Fresh transparent image at the rounded size; resolution 72, no margin, sample factor 1.
    void Resize(float width, float height, Units::Enum units);

    Image* GetImage() { return mpImage.get(); }
    const Image* GetImage() const { return mpImage.get(); }
    const Image* GetImageConst() const { return mpImage.get(); }
    int GetWidth() const;
    int GetHeight() const;

    BoundingBox<int> GetImageBox() const;
    BoundingBox<int> GetDocumentBox() const;
    BoundingBox<int> GetSafeBox() const;
    QString GetSizeString() const;

    float GetSampleFactor() const { return mSampleFactor; }
    // No lock: the getters and this setter work on plain fields.
    void SetSampleFactor(float factor);

    // The straight colour is premultiplied first; the box must lie inside the image.
    void FillBox(const BoundingBox<int>& box, ColorA<unsigned char> color);
    // Negative entries are skipped; no change is reported.
    void FillPixels(const ImageOneFrame_PixelsIndicesIterator& pixels, ColorA<unsigned char> color);

    // Exchanges images and size fields; only this canvas's lock is taken.
    void Swap(Canvas& other);

    NamedMutex& GetMutex() { return mMutex; }

    // Nearest integer, halves away from zero, computed on the float.
    static int Round(float x);

private:
    std::unique_ptr<Image> mpImage;

public:
    // Written directly by the artwork dialogs right after the canvas has its size.
    float mResolution = 72.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mDocumentWidth = 0.0f;
    float mDocumentHeight = 0.0f;
    float mSampleFactor = 1.0f;
    int mSafeBoundary = 0;
    Units::Enum mUnits = Units::PIXELS;

private:
    NamedMutex mMutex;
};

class QImage;
// A copy of the canvas picture as an ARGB image, taken under the canvas lock (the painter thread may be
// writing the next pass); a null image when the canvas has none.
QImage copy_canvas_frame(Canvas& canvas);
