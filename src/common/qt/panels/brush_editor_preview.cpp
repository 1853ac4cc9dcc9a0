/*
 * Paints a sample brush stroke in three stages: the preset's shape becomes a tinted tip, the tip
 * is stamped along one sine wave on a transparent layer, and grain and paper then thin that layer
 * before it goes over the background. Working on a separate layer keeps the texture from darkening
 * the background. The random generator is local to each call and starts from a fixed seed, so the
 * order of its draws is part of the picture.
 */
#include "qt/panels/brush_editor_preview.h"

#include "painter/brushes/brush_preset_aquarelle.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A small seeded generator of our own: the preview must not depend on the C library's.
struct BrushEditorPreviewRandom {
    uint32_t state = 12345u;
    double Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on; the middle bits then
        // give a value from 0 to 1, both included.
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xFFFFu) / 65535.0;
    }
};

// A fixed fibre-like paper pattern, 0 (valley) to 1 (ridge).
double brush_editor_preview_paper(int x, int y)
{
    // Halving the coordinates gives each 2 x 2 block of pixels one value.
    uint32_t h = uint32_t(x / 2) * 374761393u + uint32_t(y / 2) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFu) / 255.0;
}

QImage brush_editor_preview_grey(const QImage& image)
{
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

void render_brush_editor_stroke(QImage* target, const QSize& stampSize, const QColor& background,
                                const QColor& stroke, const BrushPresetAquarelle* preset, const QRect& area)
{
    if (!target || target->isNull())
        return;
    target->fill(background);
    // The background is already filled, so a missing preset or shape gives a plain picture.
    if (!preset || preset->GetShape().isNull() || area.isEmpty() || stampSize.isEmpty())
        return;
    const BrushPresetAquarelle::Params p = preset->GetParams().Clamped();

    // The tinted tip, once.
    QImage tip;
    convert_gray_to_alpha_image(tip, brush_editor_preview_grey(preset->GetShape()));
    {
        QPainter tint(&tip);
        // SourceIn keeps the tip's alpha and replaces its colour with the stroke colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tip.rect(), stroke);
    }
    const QImage tipScaled = tip.scaled(stampSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage layer(target->size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    BrushEditorPreviewRandom random;
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double base = 0.5 * (stampSize.width() + stampSize.height()) * 0.5;
        const double x0 = area.left();
        const double width = area.width();
        const double cy = area.center().y() + 0.5;
        const double amplitude = 0.3 * area.height();
        auto pathY = [&](double t) { return cy + amplitude * std::sin(t * 6.283185307179586); };
        double t = 0.0;
        int guard = 0;
        while (t <= 1.0 && guard++ < 4000) {
            const double pressure = std::sin(t * 3.141592653589793);
            // An influence of 0.6 gives a factor of 0.4 at the ends and 1 in the middle; -0.6
            // gives 1 at the ends and 0.4 in the middle.
            const double sizeInfluence = p.pressure_size_influence;
            double sizeFactor =
                sizeInfluence >= 0 ? 1.0 - sizeInfluence * (1.0 - pressure) : 1.0 + sizeInfluence * pressure;
            // Each dab draws five numbers, even for a jitter of 0, so switching one jitter on does
            // not shift the draws of the others.
            sizeFactor *= 1.0 - p.splat_size_jitter * random.Next();
            const double radius = std::max(1.0, base * sizeFactor);
            const double opInfluence = p.pressure_opacity_influence;
            double opacity =
                opInfluence >= 0 ? 1.0 - opInfluence * (1.0 - pressure) : 1.0 + opInfluence * pressure;
            opacity *= p.splat_opacity * (1.0 - p.splat_opacity_jitter * random.Next());

            const double x = x0 + t * width;
            const double y = pathY(t);
            // The path's slope in pixels: the derivative by t, divided by the width that t spans.
            const double dy = amplitude * 6.283185307179586 * std::cos(t * 6.283185307179586) / width;
            double angle = p.splat_rotation + p.splat_rotation_jitter * (2.0 * random.Next() - 1.0);
            if (p.brush_rotation_follow)
                angle += std::atan(dy) * 57.29577951308232;
            const double scatter = p.splat_scattering_jitter * radius * 2.0 * (2.0 * random.Next() - 1.0);
            // The unit normal of the path; scatter moves dabs across the stroke, not along it.
            const double nx = -dy / std::sqrt(1.0 + dy * dy);
            const double ny = 1.0 / std::sqrt(1.0 + dy * dy);

            painter.save();
            painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
            painter.translate(x + nx * scatter, y + ny * scatter);
            painter.rotate(angle);
            const double side = 2.0 * radius;
            painter.drawImage(QRectF(-radius, -radius, side, side), tipScaled);
            painter.restore();

            // Spacing is a share of the dab's size; the jitter stretches single steps.
            double step = p.splat_spacing * side * (1.0 + p.splat_spacing_jitter * random.Next());
            // At least one pixel, so a spacing of 0 still advances. A step of 3 in an area 300
            // wide adds 0.01 to t.
            step = std::max(step, 1.0);
            t += step / width;
        }
    }

    // Grain and paper take paint away where the texture is dark or the paper low.
    const QImage grain = brush_editor_preview_grey(preset->GetTexture());
    // The lower bound keeps the divisions below finite. At scale 2, column 130 of a 64 pixel wide
    // grain reads (130 / 2) % 64 = 1.
    const double grainScale = std::max(0.01, p.grain_scale);
    const double paperStrength = std::clamp(p.paper_structure_influence, 0.0, 1.0);
    for (int y = 0; y < layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            double keep = 1.0;
            if (!grain.isNull()) {
                const int gx = int(x / grainScale) % grain.width();
                const int gy = int(y / grainScale) % grain.height();
                keep *= 0.35 + 0.65 * grain.constScanLine(gy)[gx] / 255.0;
            }
            keep *= 1.0 - paperStrength * 0.7 * (1.0 - brush_editor_preview_paper(x, y));
            // Fixed point with 256 as one: a keep of 0.5 gives 128 and turns 200 into 100. Colours
            // are scaled with alpha because the layer is premultiplied.
            const int k = int(keep * 256.0 + 0.5);
            row[x] = qRgba(qRed(row[x]) * k >> 8, qGreen(row[x]) * k >> 8, qBlue(row[x]) * k >> 8,
                           qAlpha(row[x]) * k >> 8);
        }
    }
    QPainter out(target);
    out.drawImage(0, 0, layer);
}
