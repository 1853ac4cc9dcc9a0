#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTransform>

class BrushPresetAquarelle;

// What a preset paints, without the watercolour engine: its shape, grained by its texture and tinted
// with one colour, stamped along a fixed wave while a simulated pen pressure rises from 0 to 1 and
// falls back. Spacing, scattering, opacity, rotation, size, their jitters and the two pressure
// influences shape the stamps. All variation comes from simplex noise at the stamp's index, so a
// preset gives the same picture for the same sizes on every call. No state: renders of different
// images may run side by side.

// The test stroke: a sine wave in a unit square mapped onto the stroke rectangle, with a lead-in and
// a lead-out beyond the stroke proper (positions 0 to 1).
class PreviewStrokePath {
public:
    PreviewStrokePath(const QTransform& toTarget, double start, double end, int steps, double leadIn,
                      double leadOut);

    QPainterPath BuildPath(const QTransform& toTarget, double start, double end, int steps, double leadIn,
                           double leadOut) const;
    // The point at a stroke position; positions past the lead-in or lead-out clamp to the ends.
    QPointF PointAt(double position) const;

    QPainterPath path;
    double leadIn = 0.0;
    double leadOut = 0.0;
    double start = 0.0;
    double end = 1.0;
    double length = 0.0;
    // The estimated length of the stroke proper.
    double innerLength = 0.0;
};

// Simplex noise turned into jitter values, one channel per stamp property so that they vary apart.
class PreviewJitterNoise {
public:
    PreviewJitterNoise();

    // Between -amplitude and amplitude.
    double Bipolar(double t, double offset, double amplitude) const;
    // Between 0 and amplitude.
    double Rectified(double t, double offset, double amplitude) const;

    double SpacingJitter(double t, double amplitude) const;
    double ScatteringJitter(double t, double amplitude) const;
    double OpacityJitter(double t, double amplitude) const;
    double RotationJitter(double t, double amplitude) const;
    double SizeJitter(double t, double amplitude) const;

    // The extremes of the one-dimensional noise over its period, and its rate per stamp.
    double minimum;
    double maximum;
    double frequency;

private:
    double BipolarAt(double argument, double amplitude) const;
    double RectifiedAt(double argument, double amplitude) const;
};

// Turns a scaled shape into a coloured, grained stamp.
class PresetStampTint {
public:
    // The texture is read, not owned; an empty one counts as full grain.
    PresetStampTint(const QImage* texture, int red, int green, int blue);

    // out and shapeStamp have one size; shapeStamp is 32-bit ARGB whose blue is the coverage.
    void Apply(QImage& out, const QImage& shapeStamp, double opacity) const;

    const QImage* texture;
    int red;
    int green;
    int blue;

private:
    // The texture as one byte per pixel, whatever it was stored as.
    QImage mGrey;
};

// Callers call this before they render; there is nothing to prepare.
void preset_preview_prepare();

// Fills target with background, then paints the preview stroke whose stroke proper spans strokeRect,
// with stamps of dabSize at full size. Only red, green and blue of colour count.
void render_preset_stroke(QImage& target, const QSize& dabSize, const QColor& background,
                          const QColor& colour, const BrushPresetAquarelle& preset, const QRect& strokeRect);
// render_preset_stroke over the target's rectangle less the margins.
void render_preset_stroke_in_margins(QImage& target, const QSize& dabSize, const QColor& background,
                                     const QColor& colour, const BrushPresetAquarelle& preset,
                                     const QMargins& margins);
// The picture of a preset file and of a list icon: the tip in tipRect above a stroke rendered on its
// own canvas of strokeSize (inside strokeMargins, stamps of dabSize) and drawn into strokeRect.
void render_preset_icon(QImage& out, const QColor& background, const QColor& colour,
                        const BrushPresetAquarelle& preset, const QRect& strokeRect, const QRect& tipRect,
                        const QSize& strokeSize, const QMargins& strokeMargins, const QSize& dabSize);
// Fills out with background and draws the tip into tipRect and strokeImage (may be null) into strokeRect.
void compose_preset_icon(QImage& out, const QColor& background, const QColor& colour,
                         const BrushPresetAquarelle& preset, const QRect& strokeRect, const QRect& tipRect,
                         const QImage& strokeImage);
