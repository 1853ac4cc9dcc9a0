#pragma once

#include <QLineF>
#include <QTransform>

#include <istream>
#include <ostream>

// Places one plane on another by seven separate values: rotation in degrees, scale x and y (kept
// positive), flip x and y (+1 or -1), translation x and y. A point p maps as: scale by
// (sx*fx, sy*fy), rotate by the angle, then shift; the same as QTransform translate, rotate, scale.
class AffineTransform {
public:
    struct SkipFlags {
        enum Enum { TRANSLATION = 1, ROTATION = 2, SCALE = 4, FLIP = 8 };
    };

    AffineTransform() = default;
    AffineTransform(double rotation, double scale_x, double scale_y, double flip_x, double flip_y,
                    double translation_x, double translation_y);

    double GetRotation() const { return mRotation; }
    double GetScaleX() const { return mScaleX; }
    double GetScaleY() const { return mScaleY; }
    double GetFlipX() const { return mFlipX; }
    double GetFlipY() const { return mFlipY; }
    double GetTranslationX() const { return mTranslationX; }
    double GetTranslationY() const { return mTranslationY; }
    void SetRotation(double degrees) { mRotation = degrees; }
    void SetFlip(double fx, double fy)
    {
        mFlipX = fx;
        mFlipY = fy;
    }
    void SetTranslation(double tx, double ty)
    {
        mTranslationX = tx;
        mTranslationY = ty;
    }

    // The matrix, leaving out the parts named by SkipFlags bits.
    QTransform ToQTransform(int skip = 0) const;
    // The inverse of ToQTransform; the identity when that matrix is singular.
    QTransform ToQTransformInverted(int skip = 0) const;

    void MapPoint(double x, double y, double* out_x, double* out_y) const;
    void UnmapPoint(double x, double y, double* out_x, double* out_y) const;
    void MapVector(double x, double y, double* out_x, double* out_y) const;
    void UnmapVector(double x, double y, double* out_x, double* out_y) const;

    // These keep the mapped place of the source point (px, py).
    void SetRotationAround(double angle, double px, double py);
    void ResetRotationAround(double px, double py);
    // Flag 1 mirrors x, flag 2 mirrors y.
    void FlipAround(double px, double py, int flags);
    void SetScaleAround(double sx, double sy, double px, double py);
    void ResetScaleAround(double px, double py);

    // Both scales become |s|.
    void SetScale(double s);

    // Shifts so that the content's centre maps to the area's centre.
    void CenterContent(double area_width, double area_height, double content_width, double content_height);
    // Fits the content into the rectangle with margins in percent of its sides; no rotation.
    void FitToRect(double width, double height, double content_width, double content_height, double margin_x,
                   double margin_y);

    // Appends the move that carries line from onto line to.
    void ApplyLineDrag(const QLineF& from, const QLineF& to);
    // Becomes the move that carries from onto to, the rotation snapped to multiples of 90 degrees
    // within snap_degrees of the base angle's result and the absolute scale held in the limits.
    void ApplyTwoPointDrag(const QLineF& from, const QLineF& to, double base_scale_x, double base_scale_y,
                           double base_angle, double snap_degrees, double scale_min, double scale_max);

    // This followed by other (exact when other's scale is uniform).
    void Combine(const AffineTransform& other);
    AffineTransform Combined(const AffineTransform& other) const;
    // The parametric inverse; exact for a uniform scale.
    AffineTransform Inverted() const;

    bool operator==(const AffineTransform& o) const;
    bool operator!=(const AffineTransform& o) const { return !(*this == o); }

    // "0 θ sx sy fx fy tx ty" with the stream's number formatting.
    std::ostream& Write(std::ostream& os) const;
    // Reads that form. On a short or malformed text the stream is left failed; the fields read before
    // the failure keep their new values, the rest keep theirs.
    std::istream& Read(std::istream& is);

    // π/180 as a float, the factor every hand-written cosine and sine has used.
    static constexpr double kDegToRad = 0.01745329238474369;

private:
    // Moves the shift so that (px, py) maps where it did before the fields became next's.
    void KeepPointInPlace(const AffineTransform& next, double px, double py);

    double mRotation = 0.0;
    double mScaleX = 1.0;
    double mScaleY = 1.0;
    double mFlipX = 1.0;
    double mFlipY = 1.0;
    double mTranslationX = 0.0;
    double mTranslationY = 0.0;
};

std::ostream& operator<<(std::ostream& os, const AffineTransform& t);
