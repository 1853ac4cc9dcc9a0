/*
 * Draws a preset's icon: the tip on its own and a test stroke along a sine wave.
 * render_preset_icon paints the stroke into an image of its own, and compose_preset_icon puts it
 * and the tip on the background. The stroke is a row of stamps; PreviewStrokePath gives their
 * places, PreviewJitterNoise varies them and PresetStampTint colours them through shape and grain.
 * Jitter depends on the stamp's index and not on a random generator, so drawing a preset again
 * repeats the same stroke.
 */
#include "model/brush_engines/brush_preset_preview.h"

#include "core/simplex_noise.h"
#include "model/brush_engines/brush_preset_aquarelle.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPreviewPi = 3.14159265358979323846;
// A stamp side beyond this comes only from absurd jitter values in a file: it would draw nothing useful.
constexpr double kPreviewMaxStampSide = 16384.0;

// One wave in the unit square with y pointing down: t = 0 gives y 0.5, 0.25 gives 0 at the top,
// 0.75 gives 1 at the bottom. Values of t outside 0 to 1 continue the wave for the lead-in and
// lead-out.
QPointF preview_wave_point(double t)
{
    return QPointF(t, 0.5 * (1.0 - std::sin(2.0 * kPreviewPi * t)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Test stroke

PreviewStrokePath::PreviewStrokePath(const QTransform& toTarget, double start_, double end_, int steps,
                                     double leadIn_, double leadOut_)
    : leadIn(leadIn_), leadOut(leadOut_), start(start_), end(end_)
{
    path = BuildPath(toTarget, start, end, steps, leadIn, leadOut);
    length = path.length();
    // The part of the length between start and end, taken in proportion to t. From 0 to 1 with 0.2
    // on each side it is length / 1.4. It needs length, so it comes after it.
    innerLength = length * (end - start) / (end + leadOut + leadIn - start);
}

QPainterPath PreviewStrokePath::BuildPath(const QTransform& toTarget, double start_, double end_, int steps,
                                          double leadIn_, double leadOut_) const
{
    QPainterPath wave;
    double t = start_ - leadIn_;
    const double last = end_ + leadOut_;
    // The steps count only the span from start to end; lead-in and lead-out add segments of the
    // same size. 50 steps give 0.02 each, so about 70 segments run from -0.2 to 1.2.
    const double step = (end_ - start_) / steps;
    wave.moveTo(toTarget.map(preview_wave_point(t)));
    // A zero, negative or NaN step would keep the loop below from reaching its end. The path is
    // then a single point of length 0, which makes render_preset_stroke stop early.
    if (!(step > 0.0))
        return wave;
    for (;;) {
        t += step;
        if (t > last)
            break;
        wave.lineTo(toTarget.map(preview_wave_point(t)));
    }
    return wave;
}

QPointF PreviewStrokePath::PointAt(double position) const
{
    const float first = float(start - leadIn);
    const float last = float(end + leadOut);
    float percent = (float(position) - first) / (last - first);
    percent = std::min(1.0f, std::max(0.0f, percent));
    return path.pointAtPercent(double(percent));
}

// ---------------------------------------------------------------------------------------------------------
// Jitter

PreviewJitterNoise::PreviewJitterNoise() : minimum(-0.633), maximum(0.595), frequency(9.74578) {}

// Stretches the noise range from minimum to maximum onto -amplitude to amplitude, and clamps what
// falls outside. The middle of the range, -0.019, gives 0.
double PreviewJitterNoise::BipolarAt(double argument, double amplitude) const
{
    const float n = simplex_noise1(float(argument));
    const float lo = float(minimum), hi = float(maximum);
    float v = float(2.0f * (n - lo) / (hi - lo) - 1.0f);
    v = std::min(1.0f, std::max(-1.0f, v));
    return double(v) * amplitude;
}

double PreviewJitterNoise::RectifiedAt(double argument, double amplitude) const
{
    const float n = simplex_noise1(float(argument));
    const float lo = float(minimum), hi = float(maximum);
    if (n < 0.0f) {
        float v = (n - lo) / (-lo) - 1.0f;
        v = std::min(0.0f, std::max(-1.0f, v));
        return double(v) * -amplitude;
    }
    float v = n / hi;
    v = std::min(1.0f, std::max(0.0f, v));
    return double(v) * amplitude;
}

double PreviewJitterNoise::Bipolar(double t, double offset, double amplitude) const
{
    return BipolarAt(t * frequency + offset, amplitude);
}

double PreviewJitterNoise::Rectified(double t, double offset, double amplitude) const
{
    return RectifiedAt(t * frequency + offset, amplitude);
}

// t is the stamp's index. This and the four methods below each have their own factor and offset,
// so they sample different stretches of the noise and do not vary in step. Index 0 reads the noise
// at 17.6, index 1 at about 35.6.
double PreviewJitterNoise::SpacingJitter(double t, double amplitude) const
{
    return BipolarAt(1.847 * frequency * t + 17.6, amplitude);
}

double PreviewJitterNoise::ScatteringJitter(double t, double amplitude) const
{
    return BipolarAt(1.319 * frequency * t + 50.9, amplitude);
}

double PreviewJitterNoise::OpacityJitter(double t, double amplitude) const
{
    return RectifiedAt(0.763 * frequency * t + 98.4, amplitude);
}

double PreviewJitterNoise::RotationJitter(double t, double amplitude) const
{
    return BipolarAt(2.461 * frequency * t - 236.2, amplitude);
}

double PreviewJitterNoise::SizeJitter(double t, double amplitude) const
{
    return RectifiedAt(1.634 * frequency * t + 149.4, amplitude);
}

// ---------------------------------------------------------------------------------------------------------
// Stamp tint

PresetStampTint::PresetStampTint(const QImage* texture_, int red_, int green_, int blue_)
    : texture(texture_), red(red_), green(green_), blue(blue_)
{
    // Converted once here, not for each stamp. Without a texture mGrey stays null, which Apply
    // treats as full grain.
    if (texture && !texture->isNull())
        mGrey = texture->format() == QImage::Format_Grayscale8
                    ? *texture
                    : texture->convertToFormat(QImage::Format_Grayscale8);
}

void PresetStampTint::Apply(QImage& out, const QImage& shapeStamp, double opacity) const
{
    const int w = std::min(out.width(), shapeStamp.width());
    const int h = std::min(out.height(), shapeStamp.height());
    // Rows are read as 32-bit pixels below, so images in another format are left alone.
    if (w <= 0 || h <= 0 || out.format() != QImage::Format_ARGB32 ||
        shapeStamp.format() != QImage::Format_ARGB32)
        return;
    const bool grained = !mGrey.isNull();
    const int tw = grained ? mGrey.width() : 1, th = grained ? mGrey.height() : 1;
    // Centres the stamp on a larger texture: 256 wide under a stamp of 34 starts at column 111. A
    // smaller texture starts at 0 and repeats through the modulo, so column 20 reads column 4 of a
    // 16-pixel one.
    const int offX = std::max(0, (tw - out.width()) / 2);
    const int offY = std::max(0, (th - out.height()) / 2);
    const double f = opacity * (1.0 / 255.0);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(shapeStamp.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* grain = grained ? mGrey.constScanLine((y + offY) % th) : nullptr;
        for (int x = 0; x < w; ++x) {
            // The stamp comes from a grey shape, so its colour channels are equal and one is
            // enough.
            const int c = qBlue(in[x]);
            const int g = grained ? grain[(x + offX) % tw] : 255;
            // Shape and grain multiply, both as 0 to 255: shape 200, grain 128 and opacity 0.5
            // give 200 * 0.5 / 255 * 128 = 50.2, cut to 50.
            const int alpha = int((double(c) * f) * double(g));
            o[x] = qRgba(red, green, blue, std::min(255, std::max(0, alpha)));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Renderer

void preset_preview_prepare() {}

// Walks from position 0 to 1 along the wave, drawing one stamp per round. pos is the last accepted
// position, and the distance to the next depends on the sizes of the stamps before it.
void render_preset_stroke(QImage& target, const QSize& dabSize, const QColor& background,
                          const QColor& colour, const BrushPresetAquarelle& preset, const QRect& strokeRect)
{
    const QImage& shape = preset.GetShape();
    QImage scaledShape;
    if (!shape.isNull() && dabSize.width() > 0 && dabSize.height() > 0)
        scaledShape = shape.scaled(dabSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Filled before the early return below, so a preset without a shape still yields a clean
    // background.
    target.fill(background);
    const PresetStampTint tint(&preset.GetTexture(), colour.red(), colour.green(), colour.blue());
    const double width = strokeRect.right() - strokeRect.left() + 1;
    const double height = strokeRect.bottom() - strokeRect.top() + 1;
    QTransform toTarget;
    toTarget.translate(strokeRect.left(), strokeRect.top());
    toTarget.scale(width, height);
    const PreviewStrokePath stroke(toTarget, 0.0, 1.0, 50, 0.2, 0.2);
    // Without a shape there is nothing to stamp; without a length the positions would never advance.
    if (scaledShape.isNull() || !(stroke.innerLength > 0.0) || !std::isfinite(stroke.innerLength))
        return;
    // The diagonal over the root of 2, which for a square dab is its side: 32 x 32 gives 32.
    const double D =
        std::sqrt(double(dabSize.width()) * dabSize.width() + double(dabSize.height()) * dabSize.height()) *
        0.7071067811865475;
    // Dab size and one pixel as fractions of the stroke. With an inner length of 320 and a
    // 32-pixel dab, k is 0.1 and px 0.003125.
    const double k = D / stroke.innerLength;
    const double px = 1.0 / stroke.innerLength;
    const BrushPresetAquarelle::Params& params = preset.GetParams();
    const PreviewJitterNoise noise;
    QPainter painter(&target);
    // A zero avg makes the first step 0, so the first stamp sits at position 0.
    double pos = 0.0, prevS = 0.0, avg = 0.0;
    // Every stamp advances by at least a pixel, so this bound is never reached by a sound preset; a
    // value that is not a number would otherwise keep the loop going.
    const long long maxStamps = (long long)(stroke.innerLength) + 16;
    for (long long i = 0; i < maxStamps;) {
        const double step = k * params.splat_spacing * avg;
        double p = pos + step;
        // Simulated pressure rises from 0 at the start to 1 in the middle and falls back to 0 at
        // the end.
        const double pressure = (std::sin((2.0 * p - 0.5) * kPreviewPi) + 1.0) / 2.0;
        // A positive influence shrinks the stamp at low pressure, a negative one at high pressure:
        // 0.5 gives sizes from 0.5 to 1, and -0.5 from 1 down to 0.5.
        const double s =
            (1.0 - std::max(0.0, params.pressure_size_influence)) + params.pressure_size_influence * pressure;
        // Only the drawn size uses sc. Spacing and scattering keep using s, so size jitter does
        // not move the stamps.
        const double sc = s - s * noise.SizeJitter(double(i), params.splat_size_jitter);
        const double sw = dabSize.width() * sc, sh = dabSize.height() * sc;
        if (std::isfinite(sw) && std::isfinite(sh) && std::abs(sw) < kPreviewMaxStampSide &&
            std::abs(sh) < kPreviewMaxStampSide) {
            const int stampW = qRound(sw) + 2, stampH = qRound(sh) + 2;
            // Spacing jitter shifts only where this stamp is drawn; p stays as it is, so the
            // shifts do not add up along the stroke.
            const double q = p + noise.SpacingJitter(double(i), params.splat_spacing_jitter * step);
            // The second point, a little further on, gives the direction of travel.
            const QPointF P1 = stroke.PointAt(q), P2 = stroke.PointAt(q + 0.01);
            const float dx = float(P2.x() - P1.x()), dy = float(P2.y() - P1.y());
            QPointF normal(dy, -dx);
            const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
            // If both points coincide the normal stays zero, and the stamp sits on the path
            // without scattering.
            if (len > 0.0)
                normal /= len;
            // QLineF measures angles counter-clockwise on screen, while the painter rotates
            // clockwise; negating dy reconciles them. A stroke heading straight down gives 90.
            const double direction = QLineF(0.0, 0.0, dx, -dy).angle();
            const float offset =
                float(noise.ScatteringJitter(double(i), params.splat_scattering_jitter * D * s));
            const QPointF C = P1 + normal * double(offset);
            const double op =
                params.splat_opacity * ((1.0 - std::max(0.0, params.pressure_opacity_influence)) +
                                        params.pressure_opacity_influence * pressure);
            double opacity = op - op * noise.OpacityJitter(double(i), params.splat_opacity_jitter);
            opacity = std::isfinite(opacity) ? std::min(1.0, std::max(0.0, opacity)) : 0.0;
            if (stampW > 0 && stampH > 0) {
                // Scaled from the dab-sized copy, not from the full shape, and converted because
                // Apply accepts only ARGB32.
                const QImage shapeStamp =
                    scaledShape.scaled(stampW, stampH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
                QImage stamp(stampW, stampH, QImage::Format_ARGB32);
                tint.Apply(stamp, shapeStamp, opacity);
                double angle = params.splat_rotation;
                if (params.brush_rotation_follow)
                    angle += direction;
                angle += noise.RotationJitter(double(i), params.splat_rotation_jitter);
                QTransform place;
                place.translate(C.x(), C.y());
                if (std::isfinite(angle))
                    place.rotate(angle);
                // Replaces the previous stamp's transform instead of adding to it. Drawing from
                // minus half the size puts the stamp's centre on the origin, so it turns about its
                // centre.
                painter.setTransform(place);
                painter.drawImage(QPointF(-stampW / 2.0, -stampH / 2.0), stamp);
            }
        }
        // Runs after the drawing and sets only where the next step starts. On the first round step
        // is 0, so pos becomes one pixel; with the numbers above, spacing 0.25 and size 1, the
        // second stamp lies at 0.003125 + 0.025 = 0.028125.
        if (px > step || !std::isfinite(p))
            p = pos + px;
        ++i;
        // Tested after drawing, so the last stamp may lie slightly past the end, on the lead-out.
        if (p > 1.0)
            break;
        // The next distance follows the mean of the last two sizes, 0.4 and 0.6 giving 0.5; after
        // the first stamp there is only one. prevS may be replaced only after this.
        avg = i == 1 ? s : (prevS + s) / 2.0;
        prevS = s;
        pos = p;
    }
}

void render_preset_stroke_in_margins(QImage& target, const QSize& dabSize, const QColor& background,
                                     const QColor& colour, const BrushPresetAquarelle& preset,
                                     const QMargins& margins)
{
    render_preset_stroke(target, dabSize, background, colour, preset, target.rect().marginsRemoved(margins));
}

// Draws the stroke after the tip, so it covers the tip where the rectangles overlap. The stroke
// image is stretched to strokeRect if their sizes differ.
void compose_preset_icon(QImage& out, const QColor& background, const QColor& colour,
                         const BrushPresetAquarelle& preset, const QRect& strokeRect, const QRect& tipRect,
                         const QImage& strokeImage)
{
    out.fill(background);
    QPainter painter(&out);
    if (!preset.GetShape().isNull() && tipRect.width() > 0 && tipRect.height() > 0) {
        const QImage tipShape = preset.GetShape()
                                    .scaled(tipRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
        QImage tip(tipShape.size(), QImage::Format_ARGB32);
        // The tip gets the grain at full opacity; the preset's opacity, jitter and rotation do not
        // affect it.
        PresetStampTint(&preset.GetTexture(), colour.red(), colour.green(), colour.blue())
            .Apply(tip, tipShape, 1.0);
        painter.drawImage(tipRect, tip);
    }
    if (!strokeImage.isNull() && strokeRect.width() > 0 && strokeRect.height() > 0)
        painter.drawImage(strokeRect, strokeImage);
}

void render_preset_icon(QImage& out, const QColor& background, const QColor& colour,
                        const BrushPresetAquarelle& preset, const QRect& strokeRect, const QRect& tipRect,
                        const QSize& strokeSize, const QMargins& strokeMargins, const QSize& dabSize)
{
    // Left null when there is no band to fill, which compose_preset_icon takes as no stroke to
    // draw.
    QImage strokeImage;
    // A band of no height (a square icon) shows the tip alone.
    if (strokeSize.width() > 0 && strokeSize.height() > 0 && strokeRect.height() > 0) {
        strokeImage = QImage(strokeSize, QImage::Format_ARGB32);
        // The dab size and margins are in pixels of this image, not of the icon. With 256 x 102
        // and margins of 32, the wave gets 192 x 38.
        render_preset_stroke(strokeImage, dabSize, background, colour, preset,
                             strokeImage.rect().marginsRemoved(strokeMargins));
    }
    compose_preset_icon(out, background, colour, preset, strokeRect, tipRect, strokeImage);
}
