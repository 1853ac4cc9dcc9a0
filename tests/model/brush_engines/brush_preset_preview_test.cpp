// The preset preview: the wave it follows, its jitter and tint, and what it paints for real presets,
// the shipped ones drawn into one sheet per tool in the test output folder.
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "shipped_preset.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

QImage preview_grey(int w, int h, int level)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(QColor(level, level, level));
    return image;
}

QImage preview_disc(int side)
{
    QImage image = preview_grey(side, side, 0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    return image;
}

BrushPresetAquarelle preview_preset(const BrushPresetAquarelle::Params& params,
                                    const QImage& shape = preview_disc(64),
                                    const QImage& texture = preview_grey(64, 64, 255))
{
    BrushPresetAquarelle preset;
    preset.SetShape(shape);
    preset.SetTexture(texture);
    preset.SetParams(params);
    preset.AcceptChanges();
    return preset;
}

QImage preview_stroke(const BrushPresetAquarelle& preset, QSize size = QSize(400, 160),
                      QSize dab = QSize(24, 24), QColor colour = Qt::white)
{
    QImage target(size, QImage::Format_ARGB32);
    render_preset_stroke_in_margins(target, dab, Qt::transparent, colour, preset, QMargins(40, 40, 40, 40));
    return target;
}

// Opaque-enough pixels in a column.
int painted_in_column(const QImage& image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += qAlpha(image.pixel(x, y)) > 8;
    return count;
}

double mean_alpha(const QImage& image, const QRect& rect)
{
    double sum = 0.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum / (double(rect.width()) * rect.height() * 255.0);
}

} // namespace

TEST(PresetPreviewStroke, WaveRunsThroughTheStrokeRectangle)
{
    // The preview's own rectangle: 40 px margins on 200 x 150 leave (40, 40) to (159, 109).
    const QRect rect = QRect(0, 0, 200, 150).marginsRemoved(QMargins(40, 40, 40, 40));
    ASSERT_EQ(rect, QRect(QPoint(40, 40), QPoint(159, 109)));
    QTransform toTarget;
    toTarget.translate(rect.left(), rect.top());
    toTarget.scale(rect.width(), rect.height());
    const PreviewStrokePath stroke(toTarget, 0.0, 1.0, 50, 0.2, 0.2);
    // -0.2 to about 1.18: the vertex at 1.2 falls off by rounding.
    EXPECT_EQ(stroke.path.elementCount(), 70);
    EXPECT_NEAR(stroke.innerLength, stroke.length / 1.4, 1e-9);
    // Vertex 10 is t = 0, vertex 60 is t = 1: the middle of the rectangle's left and right edges.
    EXPECT_NEAR(stroke.path.elementAt(10).x, 40.0, 1e-6);
    EXPECT_NEAR(stroke.path.elementAt(10).y, 75.0, 1e-6);
    EXPECT_NEAR(stroke.path.elementAt(60).x, 160.0, 1e-6);
    double top = 1e9, bottom = -1e9;
    for (int i = 0; i < stroke.path.elementCount(); ++i) {
        top = std::min(top, stroke.path.elementAt(i).y);
        bottom = std::max(bottom, stroke.path.elementAt(i).y);
    }
    EXPECT_NEAR(top, 40.0, 0.1);
    EXPECT_NEAR(bottom, 110.0, 0.1);
    // Positions go by length along the wave, so they land near, not on, the parameter's points.
    struct Case {
        double position;
        QPointF expected;
    };
    const Case cases[] = {
        {0.0, QPointF(40, 75)},    {0.25, QPointF(70, 40)}, {0.5, QPointF(100, 75)},
        {0.75, QPointF(130, 110)}, {1.0, QPointF(160, 75)},
    };
    for (const Case& c : cases) {
        const QPointF p = stroke.PointAt(c.position);
        EXPECT_NEAR(p.x(), c.expected.x(), 4.0) << c.position;
        EXPECT_NEAR(p.y(), c.expected.y(), 4.0) << c.position;
    }
    // Beyond the lead-in and lead-out the positions clamp to the ends of the wave.
    EXPECT_EQ(stroke.PointAt(-5.0), stroke.PointAt(-0.2));
    EXPECT_EQ(stroke.PointAt(7.0), stroke.path.pointAtPercent(1.0));
}

TEST(PresetPreviewStroke, JitterChannelsStayInTheirRangesAndVaryApart)
{
    const PreviewJitterNoise noise;
    bool spacingDiffersFromSize = false;
    double bipolarLow = 0.0, bipolarHigh = 0.0, rectifiedHigh = 0.0;
    for (int i = 0; i < 600; ++i) {
        const double t = i;
        for (double v :
             {noise.SpacingJitter(t, 3.0), noise.ScatteringJitter(t, 3.0), noise.RotationJitter(t, 3.0)}) {
            ASSERT_GE(v, -3.0);
            ASSERT_LE(v, 3.0);
            bipolarLow = std::min(bipolarLow, v);
            bipolarHigh = std::max(bipolarHigh, v);
        }
        for (double v : {noise.OpacityJitter(t, 0.5), noise.SizeJitter(t, 0.5)}) {
            ASSERT_GE(v, 0.0);
            ASSERT_LE(v, 0.5);
            rectifiedHigh = std::max(rectifiedHigh, v);
        }
        spacingDiffersFromSize =
            spacingDiffersFromSize ||
            std::abs(noise.SpacingJitter(t, 1.0) - (2.0 * noise.SizeJitter(t, 1.0) - 1.0)) > 0.1;
        // A pure function of its arguments.
        ASSERT_EQ(noise.ScatteringJitter(t, 1.0), PreviewJitterNoise().ScatteringJitter(t, 1.0));
    }
    // The channels use most of their range and do not follow one another.
    EXPECT_LT(bipolarLow, -2.0);
    EXPECT_GT(bipolarHigh, 2.0);
    EXPECT_GT(rectifiedHigh, 0.35);
    EXPECT_TRUE(spacingDiffersFromSize);
    EXPECT_EQ(noise.Bipolar(3.0, 1.0, 0.0), 0.0);
}

TEST(PresetPreviewStroke, TintGrainsTheShapeAndIgnoresAlpha)
{
    // Shape coverage 255 everywhere: the stamp's alpha is the texture's byte times the opacity.
    QImage shape(4, 4, QImage::Format_ARGB32);
    shape.fill(qRgba(255, 255, 255, 0)); // its own alpha plays no part
    struct Case {
        const char* what;
        QImage texture;
        double opacity;
        int x, y, alpha;
    };
    QImage ramp(2, 1, QImage::Format_Grayscale8);
    ramp.scanLine(0)[0] = 100;
    ramp.scanLine(0)[1] = 200;
    QImage big = preview_grey(8, 8, 0);
    big.scanLine(2)[2] = 77; // the centre offset of an 8 x 8 texture on a 4 x 4 stamp is (2, 2)
    const Case cases[] = {
        {"full", preview_grey(4, 4, 255), 1.0, 1, 1, 255},
        {"half opacity", preview_grey(4, 4, 255), 0.5, 1, 1, 127},
        {"small texture repeats from its corner", ramp, 1.0, 2, 3, 100},
        {"small texture repeats, odd column", ramp, 1.0, 3, 0, 200},
        {"large texture is centred", big, 1.0, 0, 0, 77},
        {"no texture is full grain", QImage(), 1.0, 2, 2, 255},
    };
    for (const Case& c : cases) {
        const PresetStampTint tint(&c.texture, 10, 20, 30);
        QImage out(4, 4, QImage::Format_ARGB32);
        tint.Apply(out, shape, c.opacity);
        const QRgb p = out.pixel(c.x, c.y);
        EXPECT_EQ(qAlpha(p), c.alpha) << c.what;
        EXPECT_EQ(qRed(p), 10) << c.what;
        EXPECT_EQ(qBlue(p), 30) << c.what;
    }
}

TEST(PresetPreviewStroke, SamePresetGivesTheSamePicture)
{
    BrushPresetAquarelle::Params params;
    params.splat_scattering_jitter = 0.6;
    params.splat_size_jitter = 0.4;
    params.splat_opacity_jitter = 0.5;
    params.splat_rotation_jitter = 90;
    params.brush_rotation_follow = true;
    params.pressure_size_influence = 0.7;
    const BrushPresetAquarelle preset = preview_preset(params, preview_disc(64), preview_grey(50, 30, 180));
    const QImage first = preview_stroke(preset);
    EXPECT_EQ(first, preview_stroke(preset));
    EXPECT_GT(mean_alpha(first, first.rect()), 0.01);
}

TEST(PresetPreviewStroke, BackgroundFillsEverythingAndColourAlphaIsIgnored)
{
    const BrushPresetAquarelle preset = preview_preset(BrushPresetAquarelle::Params());
    QImage target(300, 120, QImage::Format_ARGB32);
    render_preset_stroke(target, QSize(20, 20), QColor(1, 2, 3), QColor(0, 0, 0, 0), preset,
                         QRect(60, 40, 180, 40));
    EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(299, 119), qRgb(1, 2, 3));
    // A transparent colour still paints: black stamps on the stroke's start at the left middle.
    EXPECT_EQ(target.pixel(60, 60), qRgb(0, 0, 0));
}

TEST(PresetPreviewStroke, PressureShapesSizeAndOpacity)
{
    const int startX = 40 + 8, middleX = 200;
    BrushPresetAquarelle::Params even;
    even.splat_spacing = 0.1;
    BrushPresetAquarelle::Params sized = even;
    sized.pressure_size_influence = 1.0;
    BrushPresetAquarelle::Params inverse = even;
    inverse.pressure_size_influence = -0.5;
    const QImage evenImage = preview_stroke(preview_preset(even));
    const QImage sizedImage = preview_stroke(preview_preset(sized));
    const QImage inverseImage = preview_stroke(preview_preset(inverse));
    // Even pressure: one width all along.
    EXPECT_NEAR(painted_in_column(evenImage, startX), painted_in_column(evenImage, middleX), 3);
    // Size follows the pressure: thin at the ends, full in the middle; the negative influence the other way.
    EXPECT_LT(painted_in_column(sizedImage, startX) * 2, painted_in_column(sizedImage, middleX));
    EXPECT_GT(painted_in_column(inverseImage, startX), painted_in_column(inverseImage, middleX) + 4);

    BrushPresetAquarelle::Params faded = even;
    faded.pressure_opacity_influence = 1.0;
    const QImage fadedImage = preview_stroke(preview_preset(faded));
    const QRect startBox(40, 70, 6, 20), middleBox(196, 70, 8, 20);
    EXPECT_LT(mean_alpha(fadedImage, startBox), 0.5 * mean_alpha(fadedImage, middleBox));
    // Opacity above 1 is drawn at 1.
    BrushPresetAquarelle::Params over = even;
    over.splat_opacity = 2.0;
    EXPECT_EQ(preview_stroke(preview_preset(over)), evenImage);
}

TEST(PresetPreviewStroke, SpacingDecidesHowManyStampsLand)
{
    // One pixel of grain and a tiny dab: each stamp leaves its own mark, so wide spacing shows gaps.
    BrushPresetAquarelle::Params wide;
    wide.splat_spacing = 3.0;
    BrushPresetAquarelle::Params dense;
    dense.splat_spacing = 0.0; // one pixel of stroke apart
    const QImage wideImage = preview_stroke(preview_preset(wide), QSize(400, 160), QSize(6, 6));
    const QImage denseImage = preview_stroke(preview_preset(dense), QSize(400, 160), QSize(6, 6));
    int wideEmpty = 0, denseEmpty = 0;
    for (int x = 44; x < 356; ++x) {
        wideEmpty += painted_in_column(wideImage, x) == 0;
        denseEmpty += painted_in_column(denseImage, x) == 0;
    }
    EXPECT_GT(wideEmpty, 60);
    EXPECT_EQ(denseEmpty, 0);
}

TEST(PresetPreviewStroke, DegenerateInputDrawsBackgroundOnly)
{
    BrushPresetAquarelle::Params nan;
    nan.splat_spacing = std::numeric_limits<double>::quiet_NaN();
    nan.splat_size_jitter = 1e300;
    BrushPresetAquarelle::Params plain;
    struct Case {
        const char* what;
        BrushPresetAquarelle preset;
        QRect rect;
        QSize dab;
    };
    const Case cases[] = {
        {"empty stroke rectangle", preview_preset(plain), QRect(50, 50, 0, 0), QSize(20, 20)},
        {"no shape", preview_preset(plain, QImage()), QRect(40, 40, 300, 80), QSize(20, 20)},
        {"dab of no size", preview_preset(plain), QRect(40, 40, 300, 80), QSize(0, 20)},
        {"values that are not numbers", preview_preset(nan), QRect(40, 40, 300, 80), QSize(20, 20)},
    };
    for (const Case& c : cases) {
        QImage target(400, 160, QImage::Format_ARGB32);
        render_preset_stroke(target, c.dab, QColor(9, 9, 9), Qt::white, c.preset, c.rect);
        QImage background(400, 160, QImage::Format_ARGB32);
        background.fill(QColor(9, 9, 9));
        // Returns, and paints nothing but the background (the huge jitter stamps are skipped).
        EXPECT_EQ(target, background) << c.what;
    }
}

TEST(PresetPreviewIcon, TipAboveTheStroke)
{
    BrushPresetAquarelle::Params params;
    params.splat_spacing = 0.1;
    const BrushPresetAquarelle preset = preview_preset(params);
    QImage out(256, 374, QImage::Format_ARGB32);
    render_preset_icon(out, QColor(60, 60, 60), Qt::white, preset, QRect(0, 256, 256, 102),
                       QRect(16, 16, 224, 224), QSize(256, 102), QMargins(32, 32, 32, 32), QSize(32, 32));
    EXPECT_EQ(out.pixel(128, 128), qRgb(255, 255, 255)); // the tip's centre
    EXPECT_EQ(out.pixel(5, 5), qRgb(60, 60, 60));
    EXPECT_EQ(out.pixel(5, 370), qRgb(60, 60, 60));
    // The stroke starts at the band's left margin, in its vertical middle.
    EXPECT_GT(qRed(out.pixel(128, 256 + 51)), 200);
    // Without a stroke canvas only the tip is drawn.
    QImage tipOnly(40, 40, QImage::Format_ARGB32);
    render_preset_icon(tipOnly, Qt::transparent, Qt::white, preset, QRect(0, 40, 40, 0), QRect(3, 3, 34, 34),
                       QSize(80, 0), QMargins(0, 0, 0, 0), QSize(0, 0));
    EXPECT_EQ(qAlpha(tipOnly.pixel(20, 20)), 255);
    EXPECT_EQ(qAlpha(tipOnly.pixel(1, 1)), 0);
}

// Each shipped preset of a tool as its file picture and as the brush editor's stroke, side by side, in
// one sheet per tool: a person can tell the brushes apart at a glance.
TEST(PresetPreviewSheets, EveryShippedPresetPaintsARecognisableStroke)
{
    const QDir root(test_support::source_path(QStringLiteral("resources/install/Brushes")));
    const QStringList categories = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_GE(categories.size(), 12);
    for (const QString& category : categories) {
        const QDir folder(root.filePath(category));
        const QStringList files =
            folder.entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty()) << category.toStdString();
        const int rowHeight = 374 + 24;
        QImage sheet(256 + 8 + 480 + 16, int(files.size()) * rowHeight, QImage::Format_ARGB32);
        sheet.fill(QColor(40, 40, 40));
        QPainter painter(&sheet);
        painter.setPen(Qt::white);
        std::vector<QImage> strokes;
        for (int row = 0; row < files.size(); ++row) {
            const auto preset = test_support::load_shipped_preset(folder.filePath(files[row]));
            ASSERT_TRUE(preset);
            QImage icon(256, 374, QImage::Format_ARGB32);
            render_preset_icon(icon, QColor(60, 60, 60), Qt::white, *preset, QRect(0, 256, 256, 102),
                               QRect(16, 16, 224, 224), QSize(256, 102), QMargins(32, 32, 32, 32),
                               QSize(32, 32));
            QImage stroke(480, 180, QImage::Format_ARGB32);
            render_preset_stroke_in_margins(stroke, QSize(40, 40), Qt::transparent, Qt::white, *preset,
                                            QMargins(40, 40, 40, 40));
            const int top = row * rowHeight;
            painter.drawText(QPoint(8, top + 16), category + QStringLiteral(" / ") + files[row]);
            painter.drawImage(QPoint(0, top + 24), icon);
            painter.fillRect(QRect(264, top + 24, 480, 180), QColor(60, 60, 60));
            painter.drawImage(QPoint(264, top + 24), stroke);
            const std::string what = (category + QLatin1Char('/') + files[row]).toStdString();
            // The stroke shows, yet as a stroke: neither empty nor a filled block.
            const double inside = mean_alpha(stroke, QRect(40, 40, 400, 100));
            EXPECT_GT(inside, 0.02) << what;
            EXPECT_LT(inside, 0.9) << what;
            // It runs from the left margin to the right one.
            int left = 0, right = 0;
            for (int x = 40; x < 80; ++x)
                left += painted_in_column(stroke, x);
            for (int x = 400; x < 440; ++x)
                right += painted_in_column(stroke, x);
            EXPECT_GT(left, 0) << what;
            EXPECT_GT(right, 0) << what;
            strokes.push_back(stroke);
        }
        // The presets of one tool look different from one another.
        for (std::size_t a = 0; a < strokes.size(); ++a)
            for (std::size_t b = a + 1; b < strokes.size(); ++b)
                EXPECT_NE(strokes[a], strokes[b]) << category.toStdString();
        painter.end();
        const QString path =
            QDir(test_support::output_dir())
                .filePath(QStringLiteral("preset_preview_") + category + QStringLiteral(".png"));
        EXPECT_TRUE(sheet.save(path));
    }
}
