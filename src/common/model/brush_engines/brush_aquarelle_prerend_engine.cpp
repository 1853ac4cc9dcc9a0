/*
 * Turns a tip image and a grain image into float planes centred on cell 256: a mask, a texture,
 * their product the dab, and a brush line built up by stamping the dab repeatedly. The base class
 * keeps the source images, the parameters last used and the bounding boxes of what was stamped,
 * and it holds the shared arithmetic. The two derived engines own the planes and the scaled images
 * and pass them into that arithmetic. Images have to be set before the dab is computed, and the
 * dab computed before it is stamped. A line begins with the dab of index 0, which also wipes the
 * line before it.
 */
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"

#include "core/dbg.h"
#include "core/random_generator.h"
#include "model/fluid/fluid_engine.h"

#include <QColor>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shapes and textures are brought to this side before any further scaling. The centre 255.5 and
// radius 256 in the generated mask belong to this value and must change with it.
constexpr int kSourceSide = 512;
using aquarelle_engine::kInv255;

void copy_whole(float* to, const float* from)
{
    // A null plane on either side makes the copy do nothing. Copying a plane onto itself is
    // skipped because memcpy does not allow overlapping ranges.
    if (to && from && to != from)
        std::memcpy(to, from, dab_plane::kAllocCount * sizeof(float));
}

// Image drawn centred: at the point (target centre - source centre), centres as QRect::center.
void draw_centred(QPainter& painter, const QImage& target, const QImage& image)
{
    // QRect::center rounds down, so a 512 side has its centre at 255 and a 300 side at 149, which
    // puts the smaller image at 106.
    const QPoint tc = target.rect().center();
    const QPoint sc = image.rect().center();
    painter.drawImage(QPointF(tc.x() - sc.x(), tc.y() - sc.y()), image);
}

int clamp_size(int size)
{
    // The planes are addressed from 256 - size, so a larger size would start before the plane.
    // Negative sizes become 0, which the callers treat as nothing to draw.
    return std::max(0, std::min(size, dab_plane::kCentre));
}

// A BoundingBox union that treats the empty box as nothing.
void unite(BoundingBox<int>& box, const BoundingBox<int>& add)
{
    // An empty box must not reach Add, where its corners could stretch the union over cells that
    // were never stamped.
    if (add.IsEmpty())
        return;
    if (box.IsEmpty())
        box = add;
    else
        box.Add(add);
}

// Zeroes the box (inclusive, clipped to the allocation's 0..512 square) in a plane.
void zero_box(float* plane, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, dab_plane::kSide);
    y1 = std::min(y1, dab_plane::kSide);
    // Boxes that lie wholly outside, or that were passed in inverted, end up here after the
    // clipping. Without the return, the width computed below could turn into a huge unsigned byte
    // count.
    if (x0 > x1 || y0 > y1)
        return;
    for (int y = y0; y <= y1; ++y)
        std::memset(plane + std::int64_t(y) * dab_plane::kStride + x0, 0,
                    std::size_t(x1 - x0 + 1) * sizeof(float));
}

} // namespace

QImage generated_brush_texture_image(int variant)
{
    // A paper-like grain: value noise at two scales from our own seeded generator, so the image is
    // the same on every run.
    QImage image(kSourceSide, kSourceSide, QImage::Format_ARGB32);
    // The image depends on the order of the draws: first the whole coarse grid, then one draw per
    // pixel in row order. Adding or moving a draw changes every pixel after it.
    RandomGenerator random(std::uint32_t(0x5eed + variant));
    const int cells = 32;
    std::vector<float> coarse(std::size_t(cells) * cells);
    for (float& v : coarse)
        v = float(random.Next()) / float(RandomGenerator::kMax);
    const int step = kSourceSide / cells;
    for (int y = 0; y < kSourceSide; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSourceSide; ++x) {
            const int cx = x / step, cy = y / step;
            const float fx = float(x % step) / float(step), fy = float(y % step) / float(step);
            // Indices wrap at the grid's edge, so cell 31 blends towards cell 0 and the coarse
            // noise tiles without a seam.
            auto at = [&](int i, int j) { return coarse[std::size_t((j % cells) * cells + (i % cells))]; };
            const float top = at(cx, cy) * (1.0f - fx) + at(cx + 1, cy) * fx;
            const float bottom = at(cx, cy + 1) * (1.0f - fx) + at(cx + 1, cy + 1) * fx;
            const float smooth = top * (1.0f - fy) + bottom * fy;
            const float fine = float(random.Next()) / float(RandomGenerator::kMax);
            // With both noise terms in 0..1 the value runs from 0.55 to 1.0, which is grey 140 to
            // 255, so the grain thins the dab but never blanks it.
            const float v = 0.55f + 0.3f * smooth + 0.15f * fine;
            const int g = std::max(0, std::min(255, int(v * 255.0f)));
            row[x] = qRgba(g, g, g, 255);
        }
    }
    return image;
}

QImage generated_brush_mask_image()
{
    // A round dab that fades over its outer third.
    QImage image(kSourceSide, kSourceSide, QImage::Format_ARGB32);
    // The centre lies between pixels 255 and 256, which keeps the dab symmetric on an even side.
    const float c = 255.5f;
    for (int y = 0; y < kSourceSide; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSourceSide; ++x) {
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / 256.0f;
            // The fade starts from 1 at d = 0.66, since 0.34 / 0.34 = 1, and reaches 0 at d = 1,
            // so there is no step at either end. At d = 0.83 it is about 0.5.
            const float v = d >= 1.0f ? 0.0f : (d <= 0.66f ? 1.0f : (1.0f - d) / 0.34f);
            const int g = int(v * 255.0f + 0.5f);
            row[x] = qRgba(g, g, g, 255);
        }
    }
    return image;
}

// Tries to load the named image first and falls back on a generated one for the three names below.
// Any other name gives a warning and a null image, which callers have to handle.
QImage brush_engine_resource_image(const QString& name)
{
    QImage image(name);
    if (!image.isNull())
        return image;
    if (name == QLatin1String(":/images/tavrine/brush_texture_05.png"))
        return generated_brush_texture_image(5);
    if (name == QLatin1String(":/images/tavrine/brush_texture_01.png"))
        return generated_brush_texture_image(1);
    if (name == QLatin1String(":/images/tavrine/brush_mask_01.png"))
        return generated_brush_mask_image();
    print_warning("Unable to load the brush image '" + name.toStdString() + "'");
    return QImage();
}

// ---------------------------------------------------------------------------------------------------
// Base

BrushAquarellePrerendEngine::BrushAquarellePrerendEngine()
{
    mMaskParams.extent = 0.0f;
}

BrushAquarellePrerendEngine::~BrushAquarellePrerendEngine() = default;

bool BrushAquarellePrerendEngine::Init()
{
    mGrainOffsetX = 0;
    mGrainOffsetY = 0;
    return true;
}

// Only the parts that are recomputed have their parameters stored, so the stored values describe
// what the planes hold. ComputeBrushOneIfChanged compares against them.
void BrushAquarellePrerendEngine::ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask,
                                                  ComputeLook_Parameters look,
                                                  const BrushPresetAquarelle::Params&)
{
    if (doMask)
        mMaskParams = mask;
    if (doLook)
        mLookParams = look;
}

QImage BrushAquarellePrerendEngine::SetShape(int size)
{
    // The size is kept as it was passed, before clamping, so that CopyStateFrom can repeat the
    // call on another engine.
    mShapeSize = size;
    size = clamp_size(size);
    if (mShape.isNull() || size == 0)
        return QImage();
    return mShape.scaled(2 * size, 2 * size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Crops the middle of the grain image, scales it to the dab's square or to the full 512, and
// writes it into the texture plane as grey times alpha. The plane is left alone when the texture
// follows a shape of size 0.
QImage BrushAquarellePrerendEngine::SetTexture(int size, float grainScale, bool followShapeSize)
{
    mTextureSize = size;
    mTextureGrainScale = grainScale;
    mTextureFollowsShape = followShapeSize;
    size = clamp_size(size);
    int d = 2 * size;
    // A grain that does not follow the shape covers the whole plane, whatever the brush size is.
    if (!followShapeSize) {
        size = 256;
        d = 512;
    }
    // A grain scale at or below 0 (or NaN) has no crop, and a tiny one would cut out an image of
    // gigabytes: keep it where the crop stays at most four times the source side.
    if (!(grainScale >= 0.25f))
        grainScale = 0.25f;
    grainScale = std::min(grainScale, 100.0f);
    const int width = mTexture.width();
    // The scale is applied by cropping: a scale of 2 on a 512 image takes 256 pixels from 128 on
    // and enlarges them. Below 1 the crop reaches past the image: 0.25 takes 2048 pixels from -767
    // on, and QImage::copy fills the outside with transparent pixels, which become 0 in the plane.
    const float s = float(width) / grainScale;
    const int left = int((float(width) + 1.0f - s) * 0.5f);
    const int n = int(s + 0.5f);
    QImage r;
    if (!mTexture.isNull() && d > 0)
        r = mTexture.copy(left, left, n, n).scaled(d, d, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    float* buffer = GetTextureBuffer();
    if (buffer && size > 0) {
        for (int j = 0; j < 2 * size; ++j) {
            const QRgb* line = j < r.height() ? reinterpret_cast<const QRgb*>(r.constScanLine(j)) : nullptr;
            const bool rgb32 = r.format() == QImage::Format_ARGB32 || r.format() == QImage::Format_RGB32 ||
                               r.format() == QImage::Format_ARGB32_Premultiplied;
            for (int i = 0; i < 2 * size; ++i) {
                // Cells the scaled image does not reach, or all of them when there is no image,
                // take opaque black and so become 0 instead of keeping old grain.
                QRgb p = qRgba(0, 0, 0, 255);
                if (line && i < r.width())
                    p = rgb32 ? line[i] : r.pixel(i, j);
                // The weights add up to 32, so white stays 255. Multiplied by an alpha of 255 and
                // divided by 65025 it gives exactly the top of the 0..1 range.
                const int grey = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
                buffer[std::int64_t(256 - size + j) * dab_plane::kStride + (256 - size + i)] =
                    float(qAlpha(p)) * (1.0f / 65025.0f) * float(grey);
            }
        }
    }
    SetTextureBuffer(buffer);
    return r;
}

// Does only the bookkeeping of a line: it records the parameters and the boxes, and the derived
// engines do the stamping. They must call it before ClearPrevLine, which reads the box moved here.
void BrushAquarellePrerendEngine::BrushLine(BrushLine_Parameters params)
{
    mLineParams = params;
    // The half cell makes the box at least as large as the stamp, since StampLine truncates the
    // extent without it. An extent of 10.6 gives a box radius of 11 and a stamp radius of 10. A
    // NaN extent fails the test below and gives 0.
    const float e = 0.5f + params.extent;
    const int r = e > 0.0f ? int(std::min(e, 1024.0f)) : 0;
    const int cx = 256 - params.offsetX;
    const int cy = 256 - params.offsetY;
    const BoundingBox<int> window(std::max(cx - r, 0), std::max(cy - r, 0), std::min(cx + r, 511),
                                  std::min(cy + r, 511));
    mPrevDabBox = mDabBox;
    // The first dab of a line has no predecessor, and the box of the finished line is handed over
    // for clearing. It has to be saved before mLineBox is reset, or the old line's cells would
    // stay in the plane.
    if (params.index == 0) {
        mPrevDabBox = BoundingBox<int>();
        mPrevLineBox = mLineBox;
        mLineBox = BoundingBox<int>();
    }
    mDabBox = window;
    unite(mLineBox, window);
}

// Fits the image into a black square without distorting it: a 300 x 150 image becomes 512 x 256
// with black above and below. A null image leaves a black shape, whose mask is 0.
void BrushAquarellePrerendEngine::SetShapeImage(const QImage& shape, int size)
{
    QImage scaled = shape.convertToFormat(QImage::Format_ARGB32)
                        .scaled(kSourceSide, kSourceSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mShape = QImage(kSourceSide, kSourceSide, QImage::Format_ARGB32);
    mShape.fill(QColor(0, 0, 0, 255));
    if (!scaled.isNull()) {
        QPainter painter(&mShape);
        draw_centred(painter, mShape, scaled);
    }
    // The outermost pixels become almost transparent black. Drawn over the black background they
    // give a mask of about 0, so a tip that fills its image still ends in a dark edge.
    const QRgb ring = QColor(0, 0, 0, 1).rgba();
    for (int y = 0; y < mShape.height(); ++y) {
        mShape.setPixel(0, y, ring);
        mShape.setPixel(mShape.width() - 1, y, ring);
    }
    for (int x = 0; x < mShape.width(); ++x) {
        mShape.setPixel(x, 0, ring);
        mShape.setPixel(x, mShape.height() - 1, ring);
    }
    // The call is virtual, so a derived engine refreshes the scaled image it keeps for ComputeDab.
    SetShape(size);
}

void BrushAquarellePrerendEngine::SetTextureImage(const QImage& texture, int size, float grainScale,
                                                  bool followShapeSize)
{
    // Only images larger than the square are resized. A smaller one keeps its own pixel scale and
    // sits centred on black, so a 256 texture fills just the middle quarter of the area.
    QImage image = texture;
    if (image.width() > kSourceSide || image.height() > kSourceSide)
        image = image.convertToFormat(QImage::Format_ARGB32)
                    .scaled(kSourceSide, kSourceSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mTexture = QImage(kSourceSide, kSourceSide, QImage::Format_ARGB32);
    mTexture.fill(QColor(0, 0, 0, 255));
    if (!image.isNull()) {
        QPainter painter(&mTexture);
        draw_centred(painter, mTexture, image);
    }
    SetTexture(size, grainScale, followShapeSize);
}

// Recomputes the dab only when the change would show. Comparison is against the parameters last
// stored, not those of the previous call, so slow drift adds up until it passes a tolerance.
void BrushAquarellePrerendEngine::ComputeBrushOneIfChanged(ComputeMask_Parameters mask,
                                                           ComputeLook_Parameters look,
                                                           const BrushPresetAquarelle::Params& params,
                                                           bool force)
{
    if (force) {
        ComputeBrushOne(true, true, mask, look, params);
        return;
    }
    const float r = mask.size, rOld = mMaskParams.size;
    // The size tolerance grows linearly from 0.1 at size 1 to 10 at size 200; at size 100 it is
    // about 5.0. Taking the smaller of the two sizes picks the stricter tolerance.
    float tolR = float(0.1 + (double(std::min(rOld, r)) - 1.0) * (10.0 - 0.1) / 199.0);
    tolR = std::max(0.1f, std::min(tolR, 10.0f));
    if (std::fabs(r - rOld) > tolR) {
        ComputeBrushOne(true, true, mask, look, params);
        return;
    }
    // Rotation works the other way round, from 10 degrees at size 1 down to 0.5 at size 200,
    // because a turn moves the edge of a large dab further. Here the larger size is the stricter
    // choice.
    float tolRot = float(10.0 + (double(std::max(rOld, r)) - 1.0) * (0.5 - 10.0) / 199.0);
    tolRot = std::max(0.5f, std::min(tolRot, 10.0f));
    if (std::fabs(mask.rotation - mMaskParams.rotation) > tolRot) {
        ComputeBrushOne(true, true, mask, look, params);
        return;
    }
    // A random grain splat needs a new product for every dab even when nothing else has changed.
    // The mask is kept, so its stored parameters stay as they were.
    const bool doLook = params.grain_random_splat || std::fabs(look.opacity - mLookParams.opacity) > 0.01f;
    ComputeBrushOne(false, doLook, mask, look, params);
}

bool BrushAquarellePrerendEngine::CopyStateFrom(BrushAquarellePrerendEngine* source)
{
    // Block origins are the reserved values, 0 in every engine.
    if (GetReserved1() != 0 || GetReserved2() != 0 || source->GetReserved1() != 0 ||
        source->GetReserved2() != 0)
        print_warning(std::string("Prerender buffers with an origin other than 0 are copied from 0"));
    // The brush's tip and grain go along: a set made at the switch has never seen a preset, and the
    // brush only recomputes its dab from the images its prerender engine holds.
    mShape = source->mShape;
    mTexture = source->mTexture;
    // The calls rebuild the scaled images from the images just taken over. They must come before
    // the plane copies below: SetTexture writes unrotated grain into the texture plane, and the
    // copy then replaces it with what the source really holds.
    SetShape(source->mShapeSize);
    SetTexture(source->mTextureSize, source->mTextureGrainScale, source->mTextureFollowsShape);
    mGrainOffsetX = source->mGrainOffsetX;
    mGrainOffsetY = source->mGrainOffsetY;
    mLineParams = source->mLineParams;
    mMaskParams = source->mMaskParams;
    mLookParams = source->mLookParams;
    // The boxes say what the copied line holds, so that the next line clears it.
    mDabBox = source->mDabBox;
    mPrevDabBox = source->mPrevDabBox;
    mLineBox = source->mLineBox;
    mPrevLineBox = source->mPrevLineBox;
    float* to = GetBrushOneBuffer();
    float* from = source->GetBrushOneBuffer();
    copy_whole(to, from);
    SetBrushOneBuffer(to);
    source->SetBrushOneBuffer(from);
    to = GetLineBuffer();
    from = source->GetLineBuffer();
    copy_whole(to, from);
    SetLineBuffer(to);
    source->SetLineBuffer(from);
    to = GetTextureBuffer();
    from = source->GetTextureBuffer();
    copy_whole(to, from);
    SetTextureBuffer(to);
    source->SetTextureBuffer(from);
    to = GetMaskBuffer();
    from = source->GetMaskBuffer();
    // The mask plane and the second spare plane are optional and are copied only when both engines
    // provide them.
    if (to && from) {
        copy_whole(to, from);
        SetMaskBuffer(to);
        source->SetMaskBuffer(from);
    }
    to = GetSpareBufferB();
    from = source->GetSpareBufferB();
    if (to && from) {
        copy_whole(to, from);
        SetSpareBufferB(to);
        source->SetSpareBufferB(from);
    }
    return true;
}

namespace {

// Renders the image with the transform (translate half, rotate, scale, translate back) into a
// Grayscale8 image of side x side filled with opaque black.
QImage render_grey(const QImage& image, int side, int half, bool rotate, float rotation, bool scale, float k)
{
    QImage grey(side, side, QImage::Format_Grayscale8);
    // Whatever the transformed image does not cover stays black and is read as 0. A null image
    // therefore gives an all-zero result.
    grey.fill(QColor(0, 0, 0, 255));
    if (image.isNull() || side <= 0)
        return grey;
    // QTransform applies the last call to a point first: the point moves to the origin, is scaled
    // and rotated there, and moves back, so the centre stays fixed.
    QTransform t;
    t.translate(half, half);
    if (rotate)
        t.rotate(rotation, Qt::ZAxis);
    if (scale)
        t.scale(k, k);
    t.translate(-half, -half);
    QPainter painter(&grey);
    painter.setTransform(t, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    draw_centred(painter, grey, image);
    return grey;
}

} // namespace

// Renders the mask, then the grain, and multiplies them into the dab. The scaled images are always
// the source of the rendering, never the planes, so repeated rotations do not blur the result.
void BrushAquarellePrerendEngine::ComputeDab(bool doMask, bool doLook, const ComputeMask_Parameters& mask,
                                             const ComputeLook_Parameters& look,
                                             const BrushPresetAquarelle::Params& params, float prevExtent,
                                             const QImage& shapeScaled, const QImage& textureScaled,
                                             float* maskBuffer, float* textureBuffer, float* dabBuffer,
                                             int& previousHalfSize)
{
    const int w = shapeScaled.width();
    int half = std::min(int(double(w) * 0.5), dab_plane::kCentre);
    if (doMask && maskBuffer) {
        // The scaled shape has radius half while mask.size is the wanted one: with half 50 and
        // size 40 the shape is drawn at 0.8.
        const float k = half > 0 ? mask.size / float(half) : 1.0f;
        // One cell more than the image's width gives the dab a middle cell. A width of 100 fills
        // the 101 rows 206 to 306 around 256.
        const QImage grey = render_grey(shapeScaled, w + 1, half, true, mask.rotation, true, k);
        for (int row = 0; row <= 2 * half; ++row) {
            const uchar* line = grey.constScanLine(row);
            float* out = maskBuffer + std::int64_t(256 - half + row) * dab_plane::kStride + (256 - half);
            for (int col = 0; col <= 2 * half; ++col)
                out[col] = float(line[col]) * kInv255;
        }
    }
    if (doLook) {
        const float e = look.extent + 0.5f;
        // The larger of the new and the previous extent is covered, so a shrinking dab overwrites
        // its old rim. With a new extent of 20 and an old one of 30, r is 31.
        const float m = e > prevExtent ? e : prevExtent;
        int r = m >= 0.0f ? int(std::min(m + 1.0f, 1024.0f)) : 0;
        // The limit is the shape's half size, the area the mask was rendered for. It has to be
        // applied before the texture branch, which can set half to 256.
        r = std::min(r, half);
        const bool followRotation = params.grain_follow_shape_rotation;
        const bool followSize = params.grain_follow_shape_size;
        // When the grain follows neither rotation nor size, the plane keeps what SetTexture wrote
        // and this rendering is skipped.
        if ((followRotation || followSize) && textureBuffer) {
            int tw = w;
            if (!followSize) {
                half = 256;
                tw = 512;
            }
            const float k = half > 0 ? mask.size / float(half) : 1.0f;
            const QImage grey =
                render_grey(textureScaled, tw, half, followRotation, mask.rotation, followSize, k);
            for (int row = 0; row < 2 * half && row < grey.height(); ++row) {
                const uchar* line = grey.constScanLine(row);
                float* out =
                    textureBuffer + std::int64_t(256 - half + row) * dab_plane::kStride + (256 - half);
                for (int col = 0; col < 2 * half && col < grey.width(); ++col)
                    out[col] = float(line[col]) * kInv255;
            }
        }
        if (dabBuffer && maskBuffer && textureBuffer) {
            // Grain offsets beyond the texture plane would read outside it.
            const int reach = dab_plane::kCentre - std::max(r, 0);
            // With r = 40 the offset may reach 216 either way, which keeps the grain's rows and
            // columns within 0..512. At r = 256 no shift is left.
            const int gox = std::max(-reach, std::min(mGrainOffsetX, reach));
            const int goy = std::max(-reach, std::min(mGrainOffsetY, reach));
            const float opacity = look.opacity;
            for (int dy = -r; dy <= r; ++dy) {
                const std::int64_t row = std::int64_t(256 + dy) * dab_plane::kStride;
                const std::int64_t trow = std::int64_t(256 + dy + goy) * dab_plane::kStride;
                for (int dx = -r; dx <= r; ++dx)
                    dabBuffer[row + 256 + dx] =
                        maskBuffer[row + 256 + dx] * opacity * textureBuffer[trow + 256 + dx + gox];
            }
        }
        if (half < previousHalfSize && dabBuffer) {
            // The four bands surround the new square without overlapping. With half 100 the cells
            // 156 to 356 are kept in both directions and everything outside them is zeroed.
            const int a = 256 - half, b = 256 + half;
            zero_box(dabBuffer, 0, 0, 512, a - 1);   // top
            zero_box(dabBuffer, 0, a, a - 1, b);     // left
            zero_box(dabBuffer, b + 1, a, 512, b);   // right
            zero_box(dabBuffer, 0, b + 1, 512, 512); // bottom
        }
    }
    previousHalfSize = half;
}

// Wipes only the box of the previous line instead of the whole plane, and only on a line's first
// dab. It has to run after the base BrushLine and before StampLine, or it would erase fresh paint.
void BrushAquarellePrerendEngine::ClearPrevLine(const BrushLine_Parameters& params, float* lineBuffer)
{
    if (params.index == 0 && !mPrevLineBox.IsEmpty() && lineBuffer)
        zero_box(lineBuffer, mPrevLineBox.x0, mPrevLineBox.y0, mPrevLineBox.x1, mPrevLineBox.y1);
}

// Adds one dab to the line, optionally weakened by the paper under it. Modes other than 0 and 2
// stamp nothing.
void BrushAquarellePrerendEngine::StampLine(const BrushLine_Parameters& params, const float* dabBuffer,
                                            float* lineBuffer, FluidEngine* fluidEngine)
{
    if (!dabBuffer || !lineBuffer)
        return;
    const int r =
        params.extent > 0.0f ? std::min(int(std::min(params.extent, 1024.0f)), dab_plane::kCentre) : 0;
    const float fx = params.x, fy = params.y;
    // Converting a float that does not fit into an int is undefined, so the position is limited
    // first. The limit also leaves room for adding dx and dy without overflow.
    const int px = std::isfinite(fx) ? int(std::max(std::min(fx, 1e9f), -1e9f)) : 0;
    const int py = std::isfinite(fy) ? int(std::max(std::min(fy, 1e9f), -1e9f)) : 0;
    if (params.mode != 0 && params.mode != 2)
        return;
    const int cx = 256 - params.offsetX;
    const int cy = 256 - params.offsetY;
    // Only cells inside the line buffer are stamped, whatever the offsets.
    const int dx0 = std::max(-r, -cx), dx1 = std::min(r, 511 - cx);
    const int dy0 = std::max(-r, -cy), dy1 = std::min(r, 511 - cy);
    int W = 0, H = 0;
    const float* densS = nullptr;
    const float* midS = nullptr;
    const std::int8_t* paper = nullptr;
    if (fluidEngine) {
        W = fluidEngine->mGridWidth;
        H = fluidEngine->mGridHeight;
        densS = static_cast<const float*>(fluidEngine->GetLayer(FluidEngine_LayerType::DensS, 0));
        midS = static_cast<const float*>(fluidEngine->GetLayer(FluidEngine_LayerType::MidS, 0));
        paper = static_cast<const std::int8_t*>(fluidEngine->GetLayer(FluidEngine_LayerType::Paper, 0));
    }
    // The paper term needs all three layers. Without an engine, or with a layer absent, the dab is
    // stamped as it is.
    const bool withPaper = densS && midS && paper;
    const float limit = params.paintLimit;
    const float influence = params.paperInfluence;
    // The blend's weight is the share of the paint it moves: the paper takes its share of it. Taken off
    // whole, as a paint brush's grain is, the paper's mean term left a third of the Soft Blender's dab and
    // next to nothing of the Textured Blender's, and a blend across a seam mixed nothing.
    const bool paperShare = params.toolId == int(ToolId::AQUARELLE_BLEND);
    for (int dy = dy0; dy <= dy1; ++dy) {
        const float* srow = dabBuffer + std::int64_t(256 + dy) * dab_plane::kStride + 256;
        float* drow = lineBuffer + std::int64_t(cy + dy) * dab_plane::kStride + cx;
        const int gy = py + dy;
        for (int dx = dx0; dx <= dx1; ++dx) {
            const float s = srow[dx];
            float a = s;
            if (withPaper) {
                const int gx = px + dx;
                // This middle value holds for cells outside the grid, in its first row or column,
                // and where the paint has reached the limit.
                float v = -0.5f;
                if (gx > 0 && gx < W && gy > 0 && gy < H) {
                    const std::int64_t c = std::int64_t(gy) * W + gx;
                    const float S = densS[c] + midS[c];
                    if (S < limit) {
                        // The signed paper byte -128..127 maps to 0..1.
                        const float q = float(int(paper[c]) + 128) * kInv255;
                        if (params.mode == 0) {
                            // The highest paper takes nothing off and the lowest takes off the
                            // full influence.
                            v = q - 1.0f;
                        } else {
                            // t is the share of room left below the limit. As the cell fills, the
                            // paper's effect fades towards -0.5, the value used at the limit, so
                            // there is no jump. With limit 1, S = 0.5 and q = 0.8, t is 0.5 and v
                            // is 0.4 - 1 + 0.25 = -0.35.
                            const float t = (limit - S) * (1.0f / limit);
                            v = q * t - 1.0f + 0.5f * (1.0f - t);
                        }
                    }
                }
                // With s = 0.3, v = -0.5 and influence 0.8, the share form leaves 0.3 * 0.6 =
                // 0.18, while the subtracting form gives -0.1 and so nothing after the clamp.
                a = paperShare ? s * (1.0f + v * influence) : s + v * influence;
            }
            // A negative amount would take paint off the line that earlier dabs have laid.
            a = std::max(a, 0.0f);
            float& d = drow[dx];
            // Mode 0 covers, so overlapping dabs approach 1: 0.5 over 0.5 gives 0.75. Mode 2 adds
            // without an upper limit, and the same two dabs give 1.0.
            if (params.mode == 0)
                d = a + (1.0f - a) * d;
            else
                d = d + a;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Plain

BrushAquarellePrerendEngineCPP::BrushAquarellePrerendEngineCPP(FluidEngine* fluidEngine)
    : mpFluidEngine(fluidEngine)
{
    // Inside a constructor a virtual call resolves to the class being built, so each derived
    // engine calls its own Init here; the base constructor could not allocate these planes.
    if (!Init())
        throw BrushAquarelleEngineException("Failed to create the C++ aquarelle brush prerend engine");
}

BrushAquarellePrerendEngineCPP::~BrushAquarellePrerendEngineCPP() = default;

bool BrushAquarellePrerendEngineCPP::Init()
{
    BrushAquarellePrerendEngine::Init();
    for (auto* buffer : {&mpLineBuffer, &mpSpareBufferA, &mpTextureBuffer, &mpMaskBuffer, &mpSpareBufferB,
                         &mpBrushOneBuffer})
        *buffer = std::make_unique<DabPlane>();
    return true;
}

void BrushAquarellePrerendEngineCPP::ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask,
                                                     ComputeLook_Parameters look,
                                                     const BrushPresetAquarelle::Params& params)
{
    // The old extent has to be read before the base call overwrites mLookParams. ComputeDab needs
    // it to cover the rim of a dab that shrinks.
    const float prevExtent = doLook ? mLookParams.extent : 0.0f;
    BrushAquarellePrerendEngine::ComputeBrushOne(doMask, doLook, mask, look, params);
    ComputeDab(doMask, doLook, mask, look, params, prevExtent, mShapeScaled, mTextureScaled,
               mpMaskBuffer->get(), mpTextureBuffer->get(), mpBrushOneBuffer->get(), mPreviousHalfSize);
}

void BrushAquarellePrerendEngineCPP::Clear()
{
    // The mask and texture planes keep their contents, but the dab is zeroed, so it must be
    // computed again before a stamp leaves anything.
    mpLineBuffer->Fill(0.0f);
    mpSpareBufferA->Fill(0.0f);
    mpBrushOneBuffer->Fill(0.0f);
}

QImage BrushAquarellePrerendEngineCPP::SetShape(int size)
{
    // Keeps the scaled image for ComputeDab. The dab itself does not change until ComputeBrushOne
    // runs.
    mShapeScaled = BrushAquarellePrerendEngine::SetShape(size);
    return mShapeScaled;
}

QImage BrushAquarellePrerendEngineCPP::SetTexture(int size, float grainScale, bool followShapeSize)
{
    mTextureScaled = BrushAquarellePrerendEngine::SetTexture(size, grainScale, followShapeSize);
    return mTextureScaled;
}

void BrushAquarellePrerendEngineCPP::BrushLine(BrushLine_Parameters params)
{
    BrushAquarellePrerendEngine::BrushLine(params);
    // The order matters: the base call has just moved the old line's box, the clearing uses it,
    // and the new dab then lands on clean cells.
    ClearPrevLine(params, mpLineBuffer->get());
    StampLine(params, mpBrushOneBuffer->get(), mpLineBuffer->get(), mpFluidEngine);
}

// ---------------------------------------------------------------------------------------------------
// SIMD+OpenMP

const char* const BrushAquarellePrerendEngineSimdMP::kDefaultTexture =
    ":/images/tavrine/brush_texture_05.png";
const char* const BrushAquarellePrerendEngineSimdMP::kDefaultMask = ":/images/tavrine/brush_mask_01.png";

BrushAquarellePrerendEngineSimdMP::BrushAquarellePrerendEngineSimdMP()
{
    if (!Init())
        throw BrushAquarelleEngineException(
            "Failed to create the Simd + OpenMP aquarelle brush prerend engine");
}

BrushAquarellePrerendEngineSimdMP::~BrushAquarellePrerendEngineSimdMP() = default;

// Allocates the planes and fills the texture and mask from the default images, so both hold usable
// values before a preset is set.
bool BrushAquarellePrerendEngineSimdMP::Init()
{
    for (auto* buffer : {&mpLineBuffer, &mpTextureBuffer, &mpMaskBuffer, &mpSpareBufferB, &mpDabBuffer})
        *buffer = std::make_unique<DabPlane>();
    const QImage texture = brush_engine_resource_image(QLatin1String(kDefaultTexture));
    const QImage mask = brush_engine_resource_image(QLatin1String(kDefaultMask));
    const int tw = texture.width(), th = texture.height();
    float* t = mpTextureBuffer->get();
    float* m = mpMaskBuffer->get();
    for (int y = 0; y < dab_plane::kSide; ++y) {
        for (int x = 0; x < dab_plane::kSide; ++x) {
            const std::int64_t i = std::int64_t(y) * dab_plane::kStride + x;
            // Without an image there is no size to wrap by: a neutral full texture and mask.
            if (tw <= 0 || th <= 0) {
                t[i] = 1.0f;
                m[i] = 1.0f;
                continue;
            }
            // The images are laid out from the plane's corner at one pixel per cell, and the
            // texture repeats. The mask is read at the texture's wrapped position, and cells
            // beyond the mask's own size take 1.
            const int u = x % tw, v = y % th;
            t[i] = float(qRed(texture.pixel(u, v))) * kInv255;
            m[i] = (u < mask.width() && v < mask.height()) ? float(qRed(mask.pixel(u, v))) * kInv255 : 1.0f;
        }
    }
    return true;
}

void BrushAquarellePrerendEngineSimdMP::ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask,
                                                        ComputeLook_Parameters look,
                                                        const BrushPresetAquarelle::Params& params)
{
    // Read ahead of the base call, which replaces the stored extent with the new one.
    const float prevExtent = doLook ? mLookParams.extent : 0.0f;
    BrushAquarellePrerendEngine::ComputeBrushOne(doMask, doLook, mask, look, params);
    ComputeDab(doMask, doLook, mask, look, params, prevExtent, mShapeScaled, mTextureScaled,
               mpMaskBuffer->get(), mpTextureBuffer->get(), mpDabBuffer->get(), mPreviousHalfSize);
}

void BrushAquarellePrerendEngineSimdMP::Clear()
{
    // Only the line is emptied. The dab survives, so stamping can go on without computing it
    // again.
    mpLineBuffer->Fill(0.0f);
}

QImage BrushAquarellePrerendEngineSimdMP::SetShape(int size)
{
    mShapeScaled = BrushAquarellePrerendEngine::SetShape(size);
    return mShapeScaled;
}

QImage BrushAquarellePrerendEngineSimdMP::SetTexture(int size, float grainScale, bool followShapeSize)
{
    mTextureScaled = BrushAquarellePrerendEngine::SetTexture(size, grainScale, followShapeSize);
    return mTextureScaled;
}

void BrushAquarellePrerendEngineSimdMP::BrushLine(BrushLine_Parameters params)
{
    BrushAquarellePrerendEngine::BrushLine(params);
    ClearPrevLine(params, mpLineBuffer->get());
    // No fluid engine is passed, so the line holds the plain dab with no paper term, and the paint
    // limit and paper influence have no effect here.
    StampLine(params, mpDabBuffer->get(), mpLineBuffer->get(), nullptr);
}
