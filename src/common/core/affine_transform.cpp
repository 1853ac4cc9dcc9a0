/*
 * Keeps a placement as separate rotation, scale, flip and shift values and computes on them, using
 * a QTransform where a matrix is handier. Most edits around a fixed point change a copy and let
 * KeepPointInPlace find the matching shift, while drags and fits compute the shift themselves.
 * Some steps take sine and cosine in single precision and others in double, so swapping the two
 * helpers changes results.
 */
#include "core/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace {

// Cosine and sine as single-precision values widened to double, the precision these operations
// have always had (stored transforms depend on it).
void cos_sin_float(double degrees, double* c, double* s)
{
    const float radians = float(degrees * AffineTransform::kDegToRad);
    *c = double(std::cos(radians));
    *s = double(std::sin(radians));
}

void cos_sin_double(double degrees, double* c, double* s)
{
    // The factor is itself rounded to float, so the cosine of 90 degrees comes out near 1.2e-8
    // even in double.
    const double radians = degrees * AffineTransform::kDegToRad;
    *c = std::cos(radians);
    *s = std::sin(radians);
}

QTransform around_point(double px, double py, double rotation, double scale_x, double scale_y)
{
    QTransform t;
    // QTransform applies the latest call to a point first: move to the origin, scale, turn, move
    // back. The resulting dx and dy are (px, py) minus its scaled and turned image.
    t.translate(px, py);
    t.rotate(rotation);
    t.scale(scale_x, scale_y);
    t.translate(-px, -py);
    return t;
}

} // namespace

AffineTransform::AffineTransform(double rotation, double scale_x, double scale_y, double flip_x,
                                 double flip_y, double translation_x, double translation_y)
    : mRotation(rotation), mScaleX(scale_x), mScaleY(scale_y), mFlipX(flip_x), mFlipY(flip_y),
      mTranslationX(translation_x), mTranslationY(translation_y)
{
}

QTransform AffineTransform::ToQTransform(int skip) const
{
    QTransform t;
    if (!(skip & SkipFlags::TRANSLATION))
        t.translate(mTranslationX, mTranslationY);
    if (!(skip & SkipFlags::ROTATION))
        t.rotate(mRotation);
    const bool noScale = skip & SkipFlags::SCALE;
    const bool noFlip = skip & SkipFlags::FLIP;
    // Scale and flip share one diagonal step; skip = 12 (SCALE and FLIP) adds none.
    if (!noScale && !noFlip)
        t.scale(mScaleX * mFlipX, mScaleY * mFlipY);
    else if (!noScale)
        t.scale(mScaleX, mScaleY);
    else if (!noFlip)
        t.scale(mFlipX, mFlipY);
    return t;
}

QTransform AffineTransform::ToQTransformInverted(int skip) const
{
    // QTransform::inverted gives the identity for a singular matrix.
    return ToQTransform(skip).inverted();
}

void AffineTransform::MapVector(double x, double y, double* out_x, double* out_y) const
{
    double c, s;
    cos_sin_double(mRotation, &c, &s);
    const double sx = x * mScaleX * mFlipX;
    const double sy = y * mScaleY * mFlipY;
    *out_x = sx * c - sy * s;
    *out_y = sx * s + sy * c;
}

void AffineTransform::MapPoint(double x, double y, double* out_x, double* out_y) const
{
    MapVector(x, y, out_x, out_y);
    *out_x += mTranslationX;
    *out_y += mTranslationY;
}

void AffineTransform::UnmapVector(double x, double y, double* out_x, double* out_y) const
{
    // Works backwards through MapVector: turn by the negative angle, then divide by scale and
    // flip, which must not be zero. MapVector uses the double cosine, so a round trip agrees only
    // to about float accuracy.
    double c, s;
    cos_sin_float(mRotation, &c, &s);
    *out_x = (x * c + y * s) / (mScaleX * mFlipX);
    *out_y = (-x * s + y * c) / (mScaleY * mFlipY);
}

void AffineTransform::UnmapPoint(double x, double y, double* out_x, double* out_y) const
{
    UnmapVector(x - mTranslationX, y - mTranslationY, out_x, out_y);
}

void AffineTransform::KeepPointInPlace(const AffineTransform& next, double px, double py)
{
    // Going from scale 1 to 2 around px = 10 with no shift or rotation, a.dx() is 0 and b.dx() is
    // 10 - 20 = -10, so tx is -10 and 10 still maps to 2 * 10 - 10 = 10.
    const QTransform a = around_point(px, py, mRotation, mScaleX * mFlipX, mScaleY * mFlipY);
    const QTransform b =
        around_point(px, py, next.mRotation, next.mScaleX * next.mFlipX, next.mScaleY * next.mFlipY);
    const double tx = mTranslationX - (a.dx() - b.dx());
    const double ty = mTranslationY - (a.dy() - b.dy());
    *this = next;
    // next's own shift is discarded; tx and ty had to be worked out before the assignment replaced
    // the old fields.
    mTranslationX = tx;
    mTranslationY = ty;
}

void AffineTransform::SetRotationAround(double angle, double px, double py)
{
    AffineTransform next = *this;
    next.mRotation = angle;
    KeepPointInPlace(next, px, py);
}

void AffineTransform::ResetRotationAround(double px, double py)
{
    double c, s;
    cos_sin_float(mRotation, &c, &s);
    const double u = mScaleX * mFlipX * px;
    const double v = mScaleY * mFlipY * py;
    // (u, v) is the scaled point before turning. Adding its turned place and taking (u, v) away
    // keeps the point still once the angle is 0.
    mTranslationX = mTranslationX + u * c - v * s - u;
    mTranslationY = mTranslationY + u * s + v * c - v;
    mRotation = 0.0;
}

void AffineTransform::FlipAround(double px, double py, int flags)
{
    AffineTransform next = *this;
    if (flags & 1)
        next.mFlipX = -next.mFlipX;
    if (flags & 2)
        next.mFlipY = -next.mFlipY;
    KeepPointInPlace(next, px, py);
}

void AffineTransform::SetScale(double s)
{
    mScaleX = std::fabs(s);
    mScaleY = std::fabs(s);
}

void AffineTransform::SetScaleAround(double sx, double sy, double px, double py)
{
    AffineTransform next = *this;
    // The sign is dropped because mirroring is held in the flip fields.
    next.mScaleX = std::fabs(sx);
    next.mScaleY = std::fabs(sy);
    KeepPointInPlace(next, px, py);
}

void AffineTransform::ResetScaleAround(double px, double py)
{
    SetScaleAround(1.0, 1.0, px, py);
}

void AffineTransform::CenterContent(double area_width, double area_height, double content_width,
                                    double content_height)
{
    QTransform r;
    r.rotate(mRotation);
    r.scale(mScaleX * mFlipX, mScaleY * mFlipY);
    const QPointF mapped = r.map(QPointF(content_width, content_height));
    // The content's centre lands on half of mapped, also when a flip makes it negative: width 40
    // at scale -2 in an area of 100 gives 0.5 * (100 + 80) = 90, so the content spans 90 down to
    // 10.
    mTranslationX = 0.5 * (area_width - mapped.x());
    mTranslationY = 0.5 * (area_height - mapped.y());
}

void AffineTransform::FitToRect(double width, double height, double content_width, double content_height,
                                double margin_x, double margin_y)
{
    const double aw = (1.0 - 0.01 * margin_x) * width;
    const double ah = (1.0 - 0.01 * margin_y) * height;
    // The smaller ratio lets both sides fit. A margin covers both edges together: width 200 at 10
    // percent leaves 180, and content 90 wide at s = 1 starts at 0.5 * 90 + 10 = 55.
    const double s = ah / content_height < aw / content_width ? ah / content_height : aw / content_width;
    mRotation = 0.0;
    mScaleX = s;
    mScaleY = s;
    mTranslationX = 0.5 * (aw - content_width * mFlipX * s) + 0.01 * margin_x * 0.5 * width;
    mTranslationY = 0.5 * (ah - content_height * mFlipY * s) + 0.01 * margin_y * 0.5 * height;
}

void AffineTransform::ApplyLineDrag(const QLineF& from, const QLineF& to)
{
    // A line without length has no direction, and from's length is a divisor below.
    if (from.isNull() || to.isNull())
        return;
    const double d = from.angleTo(to);
    const double r = to.length() / from.length();
    const QPointF cFrom = from.center();
    const QPointF cTo = to.center();
    QTransform q;
    q.translate(cTo.x(), cTo.y());
    // angleTo counts counter-clockwise from 0 up to 360, the opposite sense to QTransform, hence
    // the minus. A clockwise turn of 1 degree lowers mRotation by 359, which places the same.
    q.rotate(-d);
    q.scale(r, r);
    q.translate(-cFrom.x(), -cFrom.y());

    double c, s;
    cos_sin_float(d, &c, &s);
    const double tx = mTranslationX;
    const double ty = mTranslationY;
    mRotation -= d;
    mScaleX *= r;
    mScaleY *= r;
    mTranslationX = r * (tx * c + ty * s) + q.dx();
    mTranslationY = r * (-tx * s + ty * c) + q.dy();
}

void AffineTransform::ApplyTwoPointDrag(const QLineF& from, const QLineF& to, double base_scale_x,
                                        double base_scale_y, double base_angle, double snap_degrees,
                                        double scale_min, double scale_max)
{
    if (from.isNull() || to.isNull())
        return;
    const double d = from.angleTo(to);
    double total = base_angle - d;
    const double lower = std::floor(total / 90.0) * 90.0;
    const double upper = std::ceil(total / 90.0) * 90.0;
    // Snapping works on the absolute angle: base 80 and d = 352 give -272, the nearest multiple is
    // -270, and with a snap of 5 mRotation becomes -350, which turns like +10.
    const double nearest = (total - lower < upper - total) ? lower : upper;
    if (std::fabs(nearest - total) < snap_degrees)
        total = nearest;
    mRotation = total - base_angle;

    const double r = to.length() / from.length();
    // std::clamp needs its limits in order.
    const double lo = std::min(scale_min, scale_max);
    const double hi = std::max(scale_min, scale_max);
    // The limits apply to base times this scale, so the base, which must not be zero, is divided
    // out again: base 2, r = 4 and an upper limit of 5 give 2.5.
    mScaleX = std::clamp(std::fabs(base_scale_x * r), lo, hi) / base_scale_x;
    mScaleY = std::clamp(std::fabs(base_scale_y * r), lo, hi) / base_scale_y;

    const QPointF cFrom = from.center();
    const QPointF cTo = to.center();
    // Built from the snapped and clamped values, so from's centre still lands on to's centre.
    QTransform q;
    q.translate(cTo.x(), cTo.y());
    q.rotate(mRotation);
    q.scale(mScaleX * mFlipX, mScaleY * mFlipY);
    q.translate(-cFrom.x(), -cFrom.y());
    mTranslationX = q.dx();
    mTranslationY = q.dy();
}

void AffineTransform::Combine(const AffineTransform& other)
{
    double c, s;
    cos_sin_float(other.mRotation, &c, &s);
    const double tx1 = mTranslationX;
    const double ty1 = mTranslationY;
    mRotation += other.mRotation;
    mScaleX *= other.mScaleX;
    mScaleY *= other.mScaleY;
    mFlipX *= other.mFlipX;
    mFlipY *= other.mFlipY;
    const double ax = other.mScaleX * other.mFlipX * tx1;
    const double ay = other.mScaleY * other.mFlipY * ty1;
    // other's mapping applied to this shift: a shift of 10 followed by scale 2 and shift 3 gives
    // 23.
    mTranslationX = other.mTranslationX + c * ax - s * ay;
    mTranslationY = other.mTranslationY + s * ax + c * ay;
}

AffineTransform AffineTransform::Combined(const AffineTransform& other) const
{
    AffineTransform result = *this;
    result.Combine(other);
    return result;
}

AffineTransform AffineTransform::Inverted() const
{
    double c, s;
    cos_sin_float(mRotation, &c, &s);
    AffineTransform r;
    r.mRotation = -mRotation;
    r.mScaleX = 1.0 / mScaleX;
    r.mScaleY = 1.0 / mScaleY;
    r.mFlipX = mFlipX;
    r.mFlipY = mFlipY;
    // The place UnmapPoint gives for (0, 0); the scales must not be zero.
    r.mTranslationX = -(mTranslationX * c + mTranslationY * s) / (mScaleX * mFlipX);
    r.mTranslationY = -(-mTranslationX * s + mTranslationY * c) / (mScaleY * mFlipY);
    return r;
}

// Compares fields exactly, not placements: rotations 0 and 360 are unequal.
bool AffineTransform::operator==(const AffineTransform& o) const
{
    return mRotation == o.mRotation && mScaleX == o.mScaleX && mScaleY == o.mScaleY && mFlipX == o.mFlipX &&
           mFlipY == o.mFlipY && mTranslationX == o.mTranslationX && mTranslationY == o.mTranslationY;
}

std::ostream& AffineTransform::Write(std::ostream& os) const
{
    return os << "0"
              << " " << mRotation << " " << mScaleX << " " << mScaleY << " " << mFlipX << " " << mFlipY << " "
              << mTranslationX << " " << mTranslationY;
}

std::istream& AffineTransform::Read(std::istream& is)
{
    // The mark is consumed but not compared with the "0" that Write puts first.
    char mark = 0;
    if (!(is >> mark))
        return is;
    // The order must match Write.
    double* fields[] = {&mRotation, &mScaleX, &mScaleY, &mFlipX, &mFlipY, &mTranslationX, &mTranslationY};
    for (double* field : fields) {
        // A failed extraction would store 0; only a value read in full is kept.
        double value = 0.0;
        if (!(is >> value))
            return is;
        *field = value;
    }
    return is;
}

std::ostream& operator<<(std::ostream& os, const AffineTransform& t)
{
    return t.Write(os);
}
