/*
 * Tests the colour pickers: which pixel is read, how neighbours are averaged, when a picked colour
 * is sent to the painter, and what the cursor shows. A stub fluid engine answers each pixel query
 * through a replaceable function, so a test decides what wet paint lies under the pointer. Presses
 * go through the mouse to the picker, each Pass runs one update, and the painter's lists
 * currentColors and clickedColors record what came out. The later tests use a variant that draws a
 * ring-shaped preview and depends on the screen resolution.
 */
#include "brush_test_support.h"

#include "model/brushes/brush_pick_color.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/brushes/tool_manager.h"
#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace brush_test;

namespace {

// The wet paint the simulation would show: a colour per canvas pixel.
class ColorEngine : public FluidEngine {
public:
    ColorEngine(int w, int h, FluidParams* params) : FluidEngine(w, h, params) {}
    std::string GetTypeName() const override { return "Test"; }
    // With no function set, the wet paint is fully transparent everywhere.
    ColorAPremul GetColorAt(int x, int y) override { return colorAt ? colorAt(x, y) : ColorAPremul(); }
    bool Allocate() override { return true; }
    bool Step(std::int64_t, Image*, int) override { return false; }
    void* GetLayer(FluidEngine_LayerType::Enum, int) override { return nullptr; }

    std::function<ColorAPremul(int, int)> colorAt;
};

// Counts the calls that mark the paint engines dirty, so a test can see the side effect of a
// release.
class CountingManager : public ToolManager {
public:
    using ToolManager::ToolManager;
    void MarkPaintEnginesDirty() override { ++dirty; }
    int dirty = 0;
};

// Declaration order matters: engine takes the parameters of fluid, while manager and picker take
// the address of painter, so fluid and painter must be built before them. The constructor body
// then connects the finished parts through the painter's pointers.
struct PickFixture {
    PickFixture(int w = 20, int h = 16)
        : painter(w, h), layerImage(w, h), engine(w, h, &fluid.GetParams()), manager(&painter),
          picker(&mouse, w, h, &painter)
    {
        painter.fluid = &fluid;
        fluid.AttachEngine(&engine);
        painter.toolManager = &manager;
        layers = std::make_unique<LayerManager>(&painter, &document_layer_maker());
        painter.layers = layers.get();
        picker.SetLayerImage(&layerImage);
    }
    // Press at (x, y) and run passes.
    void Press(float x, float y)
    {
        mouse.Press(Coord2d<float>(x, y));
        picker.StartDrawing();
        picker.MousePress(mouse);
    }
    // The scale runs from view to canvas, the inverse of the zoom: a zoom of 4 is passed as 0.25.
    void Pass(float scale = 1.0f) { picker.Update(AffineTransformMapper::ScaleShift(scale, 0, 0)); }

    Mouse mouse;
    TestPainter painter;
    Image layerImage;
    Fluid fluid;
    ColorEngine engine;
    CountingManager manager;
    std::unique_ptr<LayerManager> layers;
    BrushPickColor picker;
};

} // namespace

TEST(BrushPickColor, LayerColourIsTheWetPaintUnderThePointer)
{
    PickFixture f;
    f.picker.mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
    // Only pixel (7, 5) holds the red paint. The press at (7.9, 5.2) has to be truncated to reach
    // it; rounding would give column 8 and the grey.
    f.engine.colorAt = [](int x, int y) {
        return x == 7 && y == 5 ? ColorAPremul(0, 0, 64, 128) : ColorAPremul(10, 10, 10, 255);
    };
    f.Press(7.9f, 5.2f);
    f.Pass();
    ASSERT_EQ(f.painter.currentColors.size(), 1u);
    EXPECT_EQ(f.painter.currentColors[0], QColor(127, 0, 0, 255)); // 64 * 255 / 128, truncated
    // Held still: the same colour on every pass.
    f.Pass();
    f.Pass();
    ASSERT_EQ(f.painter.currentColors.size(), 3u);
    EXPECT_EQ(f.painter.currentColors[2], QColor(127, 0, 0, 255));
    // Released: nothing more.
    f.picker.MouseRelease();
    f.Pass();
    EXPECT_EQ(f.painter.currentColors.size(), 3u);
}

TEST(BrushPickColor, CompositeColourReplacesTheCurrentLayerByTheWetPaint)
{
    PickFixture f;
    auto* bottom = new LayerBitmap(20, 16, 1);
    auto* top = new LayerBitmap(20, 16, 2);
    fill_image(*bottom->GetImage(), ColorAPremul(0, 0, 200, 255));
    fill_image(*top->GetImage(), ColorAPremul(0, 180, 0, 255));
    // The layers carry the ids 1 and 2 from their constructors, and id 2 is made current, so the
    // wet paint has to replace top and leave bottom as stored.
    f.layers->AddLayer(bottom, -1);
    f.layers->AddLayer(top, 0);
    f.layers->SetCurrentLayerById(2, true);
    f.layers->SetBackgroundColor(ColorA<unsigned char>(255, 255, 255, 255));
    const ColorAPremul wet(60, 0, 0, 120);
    f.engine.colorAt = [wet](int, int) { return wet; };

    for (int source :
         {BrushPickColor::PickSource::ALL_LAYERS, BrushPickColor::PickSource::ALL_LAYERS_AND_CANVAS}) {
        f.picker.mPickSource = source;
        ColorAPremul picked;
        ASSERT_TRUE(f.picker.GetPixelColor(3, 4, picked));
        // The expected colour comes from the layer manager itself, given the wet paint as a
        // substitute for layer 2. The two sources differ in whether the white background is
        // included.
        const ColorAPremul expected = source == BrushPickColor::PickSource::ALL_LAYERS
                                          ? f.layers->GetColorAtNoBackground(3, 4, 2, wet)
                                          : f.layers->GetColorAt(3, 4, 2, wet);
        EXPECT_EQ(picked, expected) << source;
        // The stored green of the current layer does not show: the wet paint stands in for it.
        EXPECT_LT(picked.g, 100) << source;
        // The wet paint has no red of its own. It covers 120 / 255 of the pixel, so a bit over
        // half of the bottom layer's red 200 shows through.
        EXPECT_GT(picked.r, 0) << source;
    }
    // A source number outside the known ones must return false and leave the output argument as it
    // was.
    f.picker.mPickSource = 7;
    ColorAPremul untouched(1, 2, 3, 4);
    EXPECT_FALSE(f.picker.GetPixelColor(3, 4, untouched));
    EXPECT_EQ(untouched, ColorAPremul(1, 2, 3, 4));
}

// A vector or corona layer is painted by its own brush, never by the fluid: its stored pixels are what a
// pick takes, from the layer alone and from the layers together; a fluid layer still shows its wet paint.
TEST(BrushPickColor, AVectorOrCoronaLayerGivesItsOwnPixelsNotTheWetPaint)
{
    const ColorAPremul stored(0, 180, 0, 255), wet(60, 0, 0, 120);
    const struct {
        LayerType::Enum kind;
        bool wetShows;
    } rows[] = {{LayerType::EDITABLE, false}, {LayerType::CORONA, false}, {LayerType::FLUID, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.kind));
        PickFixture f;
        Layer* made = f.layers->CreateNewLayer(r.kind, ColorA<unsigned char>(0, 0, 0, 0));
        // The cast also gives null when no layer was created, so the check below covers both a
        // missing layer and one of the wrong class.
        auto* layer = dynamic_cast<LayerBitmap*>(made);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetType(), r.kind);
        fill_image(*layer->GetImage(), stored);
        f.layers->AddLayer(layer, 0);
        f.layers->SetCurrentLayerById(layer->GetId(), true);
        f.engine.colorAt = [wet](int, int) { return wet; };
        for (int source :
             {BrushPickColor::PickSource::CURRENT_LAYER, BrushPickColor::PickSource::ALL_LAYERS}) {
            SCOPED_TRACE(source);
            f.picker.mPickSource = source;
            ColorAPremul picked;
            ASSERT_TRUE(f.picker.GetPixelColor(3, 4, picked));
            // The wet colour has no green and the stored one has 180, so a low green shows that
            // the wet paint was used. For the other kinds the single opaque layer must come
            // through unchanged, even when composed.
            if (r.wetShows)
                EXPECT_LT(picked.g, 100);
            else
                EXPECT_EQ(picked, stored);
        }
    }
}

TEST(BrushPickColor, NeighbourhoodAverageAtACornerCountsOnlyPixelsInside)
{
    PickFixture f;
    f.picker.mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
    // Red only at (0, 0); transparent or near-transparent samples never count.
    f.engine.colorAt = [](int x, int y) {
        if (x == 0 && y == 0)
            return ColorAPremul(0, 0, 255, 255);
        // An alpha of 5 is low enough to be skipped. Both its colour and its weight must drop out,
        // or the divisor would be 600 instead of 525.
        if (x == 1 && y == 1)
            return ColorAPremul(0, 0, 5, 5);
        return ColorAPremul(0, 0, 0, 255);
    };
    // The sample size is a reach in pixels: 2 covers offsets -2 to 2, a 5 x 5 square, of which
    // only a 3 x 3 part is inside the canvas at this corner.
    f.picker.mSampleSize = 2;
    const ColorAPremul c = f.picker.GetAverageColor(0, 0);
    // Weights inside the canvas: 100 100 50 / 100 [75 skipped] 50 / 50 50 25 = 525; red 255 * 100 / 525.
    EXPECT_EQ(c.r, int(255.0f * 100.0f / 525.0f));
    EXPECT_EQ(c.a, 255);
    f.picker.mSampleSize = 1;
    // 3 x 3: (0,0) 100, (1,0) 100, (0,1) 100, (1,1) skipped: 255 * 100 / 300.
    EXPECT_EQ(f.picker.GetAverageColor(0, 0).r, 85);
    // Size 0 reads a single pixel. Outside the canvas there is nothing to average and the result
    // is transparent.
    f.picker.mSampleSize = 0;
    EXPECT_EQ(f.picker.GetAverageColor(-1, 0), ColorAPremul());
    // A sample size out of range gives a transparent colour even though the pixel itself is valid.
    f.picker.mSampleSize = 9;
    EXPECT_EQ(f.picker.GetAverageColor(0, 0), ColorAPremul());
}

TEST(BrushPickColor, MixModeEmitsOncePerPressAndAgainAfterAMove)
{
    PickFixture f;
    f.picker.mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
    f.engine.colorAt = [](int, int) { return ColorAPremul(100, 50, 25, 255); };
    // In mix mode picks arrive in clickedColors, and currentColors has to stay empty.
    f.picker.GetMixModeActiveParameter()->SetValue(true);
    f.Press(5, 5);
    f.Pass();
    f.Pass();
    f.Pass();
    EXPECT_EQ(f.painter.clickedColors.size(), 1u);
    EXPECT_TRUE(f.painter.currentColors.empty());
    f.mouse.Move(Coord2d<float>(7.5f, 5)); // 2.5 canvas pixels: not more than 3 screen pixels at zoom 1
    f.Pass();
    EXPECT_EQ(f.painter.clickedColors.size(), 1u);
    // The distance counts from the last pick at x = 5, not from the last pass: 8.5 - 5 = 3.5 is
    // more than 3, although the pointer moved just 1 since the pass before.
    f.mouse.Move(Coord2d<float>(8.5f, 5));
    f.Pass();
    EXPECT_EQ(f.painter.clickedColors.size(), 2u);
    // At zoom 4 the threshold is 0.75 canvas pixels (the mapper holds the view-to-canvas scale).
    f.mouse.Move(Coord2d<float>(9.5f, 5));
    // The pointer is 1 canvas pixel away from the pick at 8.5, which is over 3 * 0.25 = 0.75 but
    // would not be enough at zoom 1.
    f.Pass(0.25f);
    EXPECT_EQ(f.painter.clickedColors.size(), 3u);
}

TEST(BrushPickColor, ShortClickPicksNothingButMarksEnginesAndFailuresDoNothing)
{
    PickFixture f;
    f.picker.mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
    f.engine.colorAt = [](int, int) { return ColorAPremul(100, 50, 25, 255); };
    f.Press(5, 5);
    // The release comes before any pass has run, so no colour may be picked, yet the engines are
    // still marked dirty once.
    f.picker.MouseRelease();
    f.Pass();
    EXPECT_TRUE(f.painter.currentColors.empty());
    EXPECT_EQ(f.manager.dirty, 1);

    f.engine.colorAt = [](int, int) { return ColorAPremul(0, 0, 0, 0); };
    f.Press(5, 5);
    f.Pass();
    EXPECT_TRUE(f.painter.currentColors.empty()); // transparent paint is not picked

    f.engine.colorAt = [](int, int) { return ColorAPremul(100, 50, 25, 255); };
    // Left of the canvas, right of its 20 columns, not a number, and too large for an int: none of
    // these may lead to a pick.
    for (Coord2d<float> p : {Coord2d<float>(-3, 5), Coord2d<float>(25, 5), Coord2d<float>(std::nanf(""), 1),
                             Coord2d<float>(1e30f, 1e30f)}) {
        f.Press(p.x, p.y);
        f.Pass();
    }
    EXPECT_TRUE(f.painter.currentColors.empty());
    // This comes last because the flag stays off. The position and the paint are good, so the
    // painter's state alone blocks the pick.
    f.painter.artworkReady = false;
    f.Press(5, 5);
    f.Pass();
    EXPECT_TRUE(f.painter.currentColors.empty());
}

TEST(BrushPickColor, ResetRestoresTheBasicColourAndSizeKeysDoNothing)
{
    PickFixture f;
    f.picker.mBasicColor = QColor(1, 2, 3);
    f.picker.ResetBasicColor();
    ASSERT_EQ(f.painter.currentColors.size(), 1u);
    EXPECT_EQ(f.painter.currentColors[0], QColor(1, 2, 3));
    EXPECT_EQ(f.picker.GetSizeParameter(), nullptr);
    // There is no size parameter behind these calls, so they must return without touching
    // anything.
    f.picker.IncreaseSize();
    f.picker.ChangeSize(5);
    f.Press(5, 5);
    f.picker.SetPressure(0.7f);
    f.picker.MouseRelease();
    EXPECT_FALSE(f.picker.IsDrawing());
    // The release has to clear the pressure of 0.7 set just before it.
    EXPECT_EQ(f.picker.GetPressure(), 0.0f);
}

TEST(BrushPickColor, CursorIsDrawnOnlyOverThePickArea)
{
    PickFixture f;
    QImage view(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&view);
    // Here the scale runs from canvas to view, so view x 30 is canvas x 5, view x 5 is -1.25 and
    // view x 1 is -2.25. A reach of two pixels admits -1.25 but not -2.25.
    const AffineTransformMapper zoom = AffineTransformMapper::ScaleShift(4.0, 10, 10);
    // The returned box is in view coordinates and is not clipped to the view: its top is at -36.
    EXPECT_EQ(f.picker.DrawCursor(&painter, 30, 30, zoom, {}, nullptr, {}), BoundingBox<int>(14, -36, 57, 7));
    EXPECT_TRUE(f.picker.DrawCursor(&painter, 5, 30, zoom, {}, nullptr, {}).IsEmpty());
    // With the 5 x 5 size the area reaches two canvas pixels beyond the edge.
    f.picker.mSampleSize = 2;
    EXPECT_FALSE(f.picker.DrawCursor(&painter, 5, 30, zoom, {}, nullptr, {}).IsEmpty());
    EXPECT_TRUE(f.picker.DrawCursor(&painter, 1, 30, zoom, {}, nullptr, {}).IsEmpty());
}

TEST(BrushPickColorTriple, PreviewFollowsTheDpiScale)
{
    PickFixture f;
    BrushPickColorTriple triple(&f.mouse, 20, 16, &f.painter);
    EXPECT_EQ(triple.GetPreviewSide(), 153);
    EXPECT_DOUBLE_EQ(triple.mOuterDiameter, 150.0);
    EXPECT_DOUBLE_EQ(triple.mCrossInner, 5.0);
    f.painter.dpi = 144;
    // One callback is registered although two pickers exist, the fixture's plain one and the
    // triple. It is called by hand below, after the painter's own dpi has been changed to match.
    ASSERT_EQ(f.painter.dpiCallbacks.size(), 1u);
    f.painter.dpiCallbacks[0](144, 96);
    EXPECT_EQ(triple.GetPreviewSide(), 228);
    // 144 dpi is 1.5 times 96. The middle diameter keeps a fraction at this scale, so it is
    // compared after truncation.
    EXPECT_EQ(int(triple.mMiddleDiameter), 187);
    // Half of the side 228 is 114, so the box runs from 300 - 114 = 186 to 300 + 114 = 414.
    EXPECT_EQ(triple.GetBoundingBox(300, 300, AffineTransformMapper()), BoundingBox<int>(186, 186, 414, 414));
}

TEST(BrushPickColorTriple, PreviewShowsThreeColours)
{
    PickFixture f;
    BrushPickColorTriple triple(&f.mouse, 20, 16, &f.painter);
    triple.mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
    f.painter.colors.color = ColorA<unsigned char>(0, 0, 255, 255); // red now
    triple.mBasicColor = QColor(0, 0, 255);                         // blue before
    f.engine.colorAt = [](int, int) { return ColorAPremul(0, 200, 0, 255); };
    // At this zoom the canvas of 20 x 16 covers 200 x 160 view pixels. The pointer at (100, 80) is
    // over canvas pixel (10, 8), while view x 300 further down is canvas x 30 and outside.
    const AffineTransformMapper zoom = AffineTransformMapper::ScaleShift(10.0, 0, 0);
    QImage view(400, 400, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::black);
    {
        QPainter painter(&view);
        EXPECT_FALSE(triple.DrawCursor(&painter, 100, 80, zoom, {}, nullptr, {}).IsEmpty());
    }
    const QImage preview = triple.GetPreviewImage();
    const int c = 76;                                               // centre of the 153 x 153 image
    // The outer ring has a radius of 75, so a point 70 from the centre falls inside it.
    EXPECT_EQ(QColor(preview.pixel(c, c - 70)), QColor(255, 0, 0)); // upper half of the outer ring
    EXPECT_EQ(QColor(preview.pixel(c, c + 70)), QColor(0, 0, 255)); // lower half
    EXPECT_EQ(QColor(preview.pixel(c - 56, c)), QColor(0, 200, 0)); // middle ring: colour under the pointer
    EXPECT_EQ(qAlpha(preview.pixel(c + 20, c + 20)), 0);            // transparent centre
    // Over transparent paint the middle ring is white.
    f.engine.colorAt = [](int, int) { return ColorAPremul(); };
    // A null painter is allowed. The call still rebuilds the preview, which the next check relies
    // on.
    triple.DrawCursor(nullptr, 100, 80, zoom, {}, nullptr, {});
    EXPECT_EQ(QColor(triple.GetPreviewImage().pixel(c - 56, c)), QColor(255, 255, 255));
    // Outside the canvas nothing is drawn.
    EXPECT_TRUE(triple.DrawCursor(nullptr, 300, 80, zoom, {}, nullptr, {}).IsEmpty());
}
