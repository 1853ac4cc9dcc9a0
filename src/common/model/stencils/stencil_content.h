#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>

// What the engine needs of one stencil: its mask and the state stored with it. The mask is an 8-bit
// grey image of the picture's size holding s = 255 - c per pixel, c the coverage: 255 lets paint pass,
// 0 blocks it. Mask images are never changed once made (inverting makes a new one), so records and undo
// steps may share them with the view.
class StencilContent {
public:
    // Largest picture side and pixel count a stencil may have: a few hundred bytes of PNG can claim
    // gigabytes once decoded.
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = qint64(1) << 28;

    // A picture becomes a mask by one rule: an 8-bit grey picture is the coverage itself; a picture
    // whose alpha is the same in every pixel is read by its brightness ((R + G + B) / 3); any other by
    // its transparency (255 - alpha). A null picture gives a null mask.
    static QImage MaskFromPicture(const QImage& picture);
    // The picture's size without decoding it; false for data that is not a picture or is too large.
    static bool CheckPictureSize(QIODevice* device, QString* error);

    // Throws std::runtime_error with a user text when the file cannot be read, is no picture or is
    // larger than the limits above.
    static std::shared_ptr<StencilContent> FromFile(const QString& path, const QString& originHash);
    // The artwork archive's form: a grey PNG of the coverage. Null (and the reason in *error) for data
    // that does not decode, is empty or exceeds the limits.
    static std::shared_ptr<StencilContent> FromCoveragePng(const QByteArray& data, const QString& originHash,
                                                           QString* error);
    // From a mask that was made before (undo steps keep the mask of a removed stencil).
    StencilContent(std::shared_ptr<const QImage> mask, const QString& sourcePath, const QString& originHash);

    std::shared_ptr<const QImage> GetMask() const { return mMask; }
    int GetWidth() const { return mMask ? mMask->width() : 0; }
    int GetHeight() const { return mMask ? mMask->height() : 0; }
    bool HasContent() const { return mMask && !mMask->isNull(); }
    // The pixel hit test: a point of the mask that is not white (white lets paint pass everywhere).
    bool ContainsPoint(const QPoint& p) const
    {
        return mMask && mMask->rect().contains(p) && mMask->constScanLine(p.y())[p.x()] != 255;
    }

    const QString& GetSourcePath() const { return mSourcePath; }
    void SetSourcePath(const QString& path) { mSourcePath = path; }
    const QString& GetOriginHash() const { return mOriginHash; }

    // Inverts the mask (255 - s) and toggles the inverted flag; twice restores the stencil.
    void Invert();
    bool IsInverted() const { return mInverted; }
    // The stored flag alone, for a mask that already shows the inversion (the archive's pictures).
    void SetInvertedFlag(bool inverted) { mInverted = inverted; }
    bool IsFlippedHorizontally() const { return mFlippedHorizontally; }
    bool IsFlippedVertically() const { return mFlippedVertically; }
    void SetFlippedHorizontally(bool f) { mFlippedHorizontally = f; }
    void SetFlippedVertically(bool f) { mFlippedVertically = f; }
    bool IsLocked() const { return mLocked; }
    void SetLocked(bool locked) { mLocked = locked; }

private:
    std::shared_ptr<const QImage> mMask;
    QString mSourcePath;
    QString mOriginHash;
    bool mInverted = false;
    bool mFlippedHorizontally = false;
    bool mFlippedVertically = false;
    bool mLocked = false;
};
