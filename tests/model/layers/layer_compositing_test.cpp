/*
 * Checks the layer compositor byte for byte against blend formulas written out here. A stack
 * description is built into a document with patterned layers, the manager composites it, and the
 * canvas is compared with a plain bottom-up blend of the same layers. Passes come in two kinds: a
 * full one, and a cached one that reuses the layers below the current layer; the document's
 * cachedCalls counter tells them apart. Further tests cover pixel lists, the grayscale view,
 * colour lookup, draw callbacks, the reduced canvas and thread counts.
 */
#include "layer_test_support.h"

#include "core/parameter_enum_target.h"
#include "model/image/pixels_indices_iterator.h"

#include <support/test_support.h>

#include <QImage>

#include <omp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace layer_test;

namespace {

// The blend skeleton written out once more, for the modes the table uses, to check the compositor's
// bytes against the formulas rather than against the kernels it calls.
void reference_blend(ColorAPremul& dst, ColorAPremul src, float o, ColorMixMode::Enum mode)
{
    // One step of a byte as a fraction, about 1 / 255, so that c * 255 is about 1.
    const float c = 0.003921569f;
    unsigned char s[4] = {src.b, src.g, src.r, src.a};
    if (s[3] == 0)
        return;
    // Opacity scales all four channels, as the colours are premultiplied, and rounds back to bytes
    // before the blend: 255 at 0.5 is 127.5 and becomes 128. Blending with unrounded values could
    // give bytes that differ by one.
    if (1.0f > o)
        for (unsigned char& v : s)
            v = static_cast<unsigned char>(int(double(float(v) * o) + 0.5));
    unsigned char d[4] = {dst.b, dst.g, dst.r, dst.a};
    // An empty destination takes the scaled source as it is, whatever the mode, so MULTIPLY over
    // nothing does not darken.
    if (d[3] == 0) {
        dst = ColorAPremul(s[0], s[1], s[2], s[3]);
        return;
    }
    const float Sa = float(s[3]), Da = float(d[3]);
    const float as = c * Sa, ad = c * Da, k = 1.0f - as, kd = 1.0f - ad;
    // Source-over alpha: 128 over 128 gives 128 * (1 - 128 / 255) + 128 = 191.75, stored as 192.
    float A = Da * k + Sa;
    A = A < 255.0f ? A : 255.0f;
    for (int i = 2; i >= 0; --i) {
        const float sv = float(s[i]), dv = float(d[i]);
        float F = 0.0f;
        switch (mode) {
        case ColorMixMode::NORMAL:
            F = dv * k + sv;
            break;
        case ColorMixMode::ADDITIVE:
            F = dv + sv;
            break;
        case ColorMixMode::MULTIPLY:
            // With both sides opaque, k and kd are 0 and this is sv * dv / 255: 200 and 100 give
            // 78. Where the destination is partly transparent, kd lets that share of the source
            // through unmultiplied.
            F = sv * (dv * c + kd) + dv * k;
            break;
        case ColorMixMode::SCREEN:
            // For 200 and 100 this is 300 - 78.4 = 221.6, stored as 222.
            F = (dv + sv) - sv * (dv * c);
            break;
        default:
            ADD_FAILURE() << "mode not in the reference";
        }
        // A colour above its alpha is not a valid premultiplied value, so each channel is capped
        // at A. ADDITIVE needs this: 200 + 100 over an opaque pixel stops at 255. Comparing with A
        // before rounding keeps the order after rounding too.
        const float v = F < A ? F : A;
        d[i] = v > 0.0f ? static_cast<unsigned char>(int(double(v) + 0.5)) : 0;
    }
    d[3] = static_cast<unsigned char>(int(double(A) + 0.5));
    dst = ColorAPremul(d[0], d[1], d[2], d[3]);
}

struct LayerSpec {
    LayerType::Enum type;
    float opacity;
    bool visible;
    bool locked;
    ColorMixMode::Enum mode;
};

struct StackCase {
    const char* name;
    std::vector<LayerSpec> layers; // position 0 (top) first
    // The bottom layer has position layers.size() - 1; the tests compare against that to tell
    // whether anything lies below the current layer.
    int current;                   // position of the current layer
    ColorA<unsigned char> background;
};

void set_mode(Layer* layer, ColorMixMode::Enum mode)
{
    layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(mode));
}

// The composite the formulas give: background, then every shown layer from the bottom up.
std::vector<ColorAPremul> expected_composite(LayerManager& manager, int width, int height)
{
    std::vector<ColorAPremul> out(std::size_t(width) * height, premultiplied(manager.GetBackgroundColor()));
    for (int position = manager.GetLayerCount() - 1; position >= 0; --position) {
        auto* layer = dynamic_cast<LayerBitmap*>(manager.GetLayerByIndex(position));
        // The negated comparison skips an opacity of zero and would skip a NaN as well. The lock
        // is not looked at, so a locked layer still has to show.
        if (!layer->IsVisible() || !(layer->GetOpacity() > 0.0f))
            continue;
        const ColorAPremul* px = layer->GetImage()->GetColors();
        for (std::size_t i = 0; i < out.size(); ++i)
            reference_blend(out[i], px[i], layer->GetOpacity(), layer->GetBlendingMode());
    }
    return out;
}

// Compares by linear index, so the canvas must have the same size as the layers; a reduced canvas
// needs its own check. Reporting stops after five wrong pixels to keep a failure readable.
void expect_canvas(Document& doc, const char* when)
{
    const Image& image = doc.CanvasImage();
    const auto expected = expected_composite(doc.manager, image.GetWidth(), image.GetHeight());
    const ColorAPremul* px = image.GetColors();
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size() && wrong < 5; ++i) {
        if (px[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << when << ": pixel " << i << " is (" << int(px[i].b) << "," << int(px[i].g) << ","
                          << int(px[i].r) << "," << int(px[i].a) << "), the formulas give ("
                          << int(expected[i].b) << "," << int(expected[i].g) << "," << int(expected[i].r)
                          << "," << int(expected[i].a) << ")";
        }
    }
}

const ColorA<unsigned char> kClear(0, 0, 0, 0);
const ColorA<unsigned char> kPaper(230, 240, 250, 255);

// Several later tests pick entry 2 by its index, so insert new stacks after it and keep its
// current layer in the middle. A new stack may use just the modes that reference_blend handles.
const std::vector<StackCase> kStacks = {
    {"two normal, current bottom",
     {{LayerType::BITMAP, 1.0f, true, false, ColorMixMode::NORMAL},
      {LayerType::FLUID, 1.0f, true, false, ColorMixMode::NORMAL}},
     1,
     kClear},
    {"two normal, current top",
     {{LayerType::FLUID, 0.5f, true, false, ColorMixMode::NORMAL},
      {LayerType::BITMAP, 1.0f, true, false, ColorMixMode::NORMAL}},
     0,
     kPaper},
    {"multiply over screen, current middle",
     {{LayerType::BITMAP, 0.8f, true, true, ColorMixMode::NORMAL},
      {LayerType::FLUID, 0.6f, true, false, ColorMixMode::MULTIPLY},
      {LayerType::BITMAP, 1.0f, true, false, ColorMixMode::SCREEN}},
     1,
     kPaper},
    {"hidden middle, additive top, current top",
     {{LayerType::FLUID, 0.7f, true, false, ColorMixMode::ADDITIVE},
      {LayerType::BITMAP, 1.0f, false, false, ColorMixMode::NORMAL},
      {LayerType::FLUID, 0.9f, true, true, ColorMixMode::MULTIPLY}},
     0,
     kClear},
    {"zero opacity bottom, current middle",
     {{LayerType::BITMAP, 1.0f, true, false, ColorMixMode::SCREEN},
      {LayerType::FLUID, 0.35f, true, false, ColorMixMode::NORMAL},
      {LayerType::BITMAP, 0.0f, true, false, ColorMixMode::MULTIPLY}},
     1,
     kPaper},
};

// GoogleTest finds this function through the namespace of StackCase, so the two have to stay
// together. It puts the stack's name into the test output.
void PrintTo(const StackCase& stack, std::ostream* os)
{
    *os << stack.name;
}

class LayerCompositingTest : public ::testing::TestWithParam<StackCase> {};

std::unique_ptr<Document> build(const StackCase& stack, int width, int height)
{
    auto doc = std::make_unique<Document>(width, height);
    LayerManager& m = doc->manager;
    m.SetBackgroundColor(stack.background);
    // Appending puts each new layer at the bottom, so build from the top down.
    int seed = 1;
    // The seed goes up with each layer, which gives neighbouring layers different pixels; equal
    // ones could hide a wrong order.
    for (const LayerSpec& spec : stack.layers) {
        Layer* layer = spec.type == LayerType::FLUID ? static_cast<Layer*>(m.CreateNewLayerFluid(kClear))
                                                     : static_cast<Layer*>(m.CreateNewLayerBitmap(kClear));
        auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
        fill_pattern(*bitmap->GetImage(), seed++);
        bitmap->NotifyWholeChanged();
        layer->SetOpacity(spec.opacity);
        layer->SetVisible(spec.visible);
        layer->SetLocked(spec.locked);
        set_mode(layer, spec.mode);
    }
    // Chosen after the loop, since stack.current can name a layer that does not exist until the
    // last one is appended. The update then leaves a composited canvas for the caller to check.
    m.SetCurrentLayerByIndex(stack.current, true);
    m.Update(true);
    return doc;
}

} // namespace

TEST_P(LayerCompositingTest, CompositesToTheFormulasOnTheFullAndTheCachedPath)
{
    const StackCase& stack = GetParam();
    auto doc = build(stack, 9, 7);
    LayerManager& m = doc->manager;
    ASSERT_EQ(m.GetLayerCount(), int(stack.layers.size()));
    expect_canvas(*doc, "first pass");

    // New pixels on the current layer: layers below come from the cache when there are any.
    auto* current = dynamic_cast<LayerBitmap*>(m.GetCurrentLayer());
    fill_pattern(*current->GetImage(), 17, BoundingBox<int>(2, 1, 6, 5));
    current->NotifyChanged(BoundingBox<int>(2, 1, 6, 5));
    // Reset here so that the count covers the second pass alone, not the passes made while
    // building.
    doc->cachedCalls = 0;
    m.Update(true);
    expect_canvas(*doc, "pass after painting on the current layer");
    const bool currentAtBottom = stack.current == int(stack.layers.size()) - 1;
    if (currentAtBottom)
        EXPECT_EQ(doc->cachedCalls, 0) << "the bottom layer always takes the full path";
    else
        EXPECT_GT(doc->cachedCalls, 0) << "the layers below the current one should come from the cache";
}

TEST_P(LayerCompositingTest, ChangesBelowTheCurrentLayerShowInTheNextPass)
{
    const StackCase& stack = GetParam();
    const int below = int(stack.layers.size()) - 1;
    if (stack.current == below)
        GTEST_SKIP() << "nothing lies below the bottom layer";
    // Layers an undo step would hold once they are out of the stack.
    std::vector<std::unique_ptr<Layer>> taken;
    struct Change {
        const char* what;
        std::function<void(LayerManager&, Layer*)> apply;
    };
    // The opacity change always alters the value: the bottom layers at 1.0 and 0.9 drop to 0.25,
    // while the one at 0 rises to 0.9 and starts to show.
    const std::vector<Change> changes = {
        {"opacity", [](LayerManager&, Layer* l) { l->SetOpacity(l->GetOpacity() > 0.5f ? 0.25f : 0.9f); }},
        {"blend mode",
         [](LayerManager&, Layer* l) {
             set_mode(l, l->GetBlendingMode() == ColorMixMode::SCREEN ? ColorMixMode::MULTIPLY
                                                                      : ColorMixMode::SCREEN);
         }},
        {"visibility", [](LayerManager&, Layer* l) { l->SetVisible(!l->IsVisible()); }},
        {"pixels",
         [](LayerManager&, Layer* l) {
             auto* b = dynamic_cast<LayerBitmap*>(l);
             fill_pattern(*b->GetImage(), 40, BoundingBox<int>(0, 0, 3, 3));
             b->NotifyChanged(BoundingBox<int>(0, 0, 3, 3));
         }},
        // As a merge's redo takes its sources out after a redraw.
        {"taken out of the stack",
         [&taken, below](LayerManager& m, Layer* l) {
             // Removal leaves the layer alive and hands it to the caller, which is why the pointer
             // can be stored in taken here and added again in the next change.
             m.RemoveLayerAtIndex(below);
             taken.emplace_back(l);
         }},
        // As an undo of a delete puts a layer back, the cache made without it.
        {"put back into the stack",
         [below](LayerManager& m, Layer* l) {
             m.RemoveLayerAtIndex(below);
             // These three calls rebuild the canvas and the cache without the layer. Adding it
             // back then shows whether a cache made in its absence is still used.
             m.SetNeedsFullComposite();
             m.InvalidateWholeCanvas();
             m.Update(true);
             m.AddLayer(l, below);
             // The layers model redraws what it puts back.
             m.InvalidateWholeCanvas();
         }},
    };
    for (const Change& change : changes) {
        // A fresh document for each change keeps the changes from adding up and hiding one
        // another.
        auto doc = build(stack, 9, 7);
        LayerManager& m = doc->manager;
        // One cached pass first, so that the cache is in use when the change comes.
        m.InvalidateWholeCanvas();
        m.Update(true);
        change.apply(m, m.GetLayerByIndex(below));
        m.Update(true);
        expect_canvas(*doc, change.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Stacks, LayerCompositingTest, ::testing::ValuesIn(kStacks),
                         [](const ::testing::TestParamInfo<StackCase>& info) {
                             // Test names may hold just letters, digits and underscores, and the
                             // stack names contain spaces and commas, so the index is used
                             // instead.
                             return "stack" + std::to_string(info.index);
                         });

TEST(LayerCompositingTest, PixelListPassBlendsOnlyTheListedPixels)
{
    auto doc = build(kStacks[2], 9, 7);
    LayerManager& m = doc->manager;
    auto* current = dynamic_cast<LayerBitmap*>(m.GetCurrentLayer());
    // Entry 0 is never a pixel; -1 is a hole.
    const int indices[] = {0, 10, -1, 20, 30};
    // On a canvas 9 wide, index 10 is column 1 of row 1, 20 is column 2 of row 2 and 30 is column
    // 3 of row 3. The box redrawn below covers all three.
    ImageOneFrame_PixelsIndicesIterator pixels(nullptr, indices, 5, 9, 7);
    for (bool full : {false, true}) {
        if (full)
            m.SetNeedsFullComposite();
        // Copied before painting, because the unlisted pixels have to keep these bytes although
        // the layer under them changes. 63 is 9 * 7.
        std::vector<ColorAPremul> old(doc->CanvasImage().GetColors(), doc->CanvasImage().GetColors() + 63);
        // New pixels everywhere on the current layer, but only the listed ones are composited again.
        fill_pattern(*current->GetImage(), full ? 29 : 23);
        doc->cachedCalls = 0;
        m.RedrawBox(BoundingBox<int>(1, 1, 3, 3), &pixels);
        // The first round must use the cache and the second, after SetNeedsFullComposite, must
        // not.
        EXPECT_EQ(doc->cachedCalls > 0, !full);
        const auto expected = expected_composite(m, 9, 7);
        const ColorAPremul* px = doc->CanvasImage().GetColors();
        for (int i = 0; i < 63; ++i) {
            const bool listed = i == 10 || i == 20 || i == 30;
            EXPECT_EQ(px[i], listed ? expected[std::size_t(i)] : old[std::size_t(i)])
                << i << (full ? " full" : " cached");
        }
    }
}

TEST(LayerCompositingTest, GrayscaleViewDoesNotDriftOverPasses)
{
    Document doc(6, 4);
    LayerManager& m = doc.manager;
    auto* layer = m.CreateNewLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
    fill_pattern(*layer->GetImage(), 3);
    layer->NotifyWholeChanged();
    m.SetIsGrayscaleView(true);
    m.Update(true);
    std::vector<ColorAPremul> first(doc.CanvasImage().GetColors(), doc.CanvasImage().GetColors() + 24);
    // Just a corner is redrawn, yet all 24 pixels are compared below. This catches a gray
    // conversion applied again to finished pixels, inside the box or outside it, where rounding
    // could shift the value a little on each pass.
    for (int i = 0; i < 5; ++i)
        m.RedrawBox(BoundingBox<int>(0, 0, 1, 1), nullptr);
    const ColorAPremul* px = doc.CanvasImage().GetColors();
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(px[i], first[std::size_t(i)]) << i;
        EXPECT_EQ(px[i].r, px[i].g);
        EXPECT_EQ(px[i].g, px[i].b);
    }
}

TEST(LayerCompositingTest, ColorAtUsesTheReplacementForTheNamedLayer)
{
    auto doc = build(kStacks[2], 9, 7);
    LayerManager& m = doc->manager;
    const auto expected = expected_composite(m, 9, 7);
    // No layer is replaced with the id -1, so the result is the plain composite, at index 2 * 9 +
    // 3 = 21.
    EXPECT_EQ(m.GetColorAt(3, 2, -1, ColorAPremul()), expected[2 * 9 + 3]);
    // Out of the canvas: transparent, nothing read.
    EXPECT_EQ(m.GetColorAt(-1, 2, -1, ColorAPremul()), ColorAPremul(0, 0, 0, 0));
    // Column 9 is the first one past a canvas 9 wide.
    EXPECT_EQ(m.GetColorAt(9, 0, -1, ColorAPremul()), ColorAPremul(0, 0, 0, 0));
    // The current layer replaced by opaque black in NORMAL-blended layers above gives a different colour.
    const ColorAPremul replaced =
        m.GetColorAtNoBackground(3, 2, m.GetCurrentLayerId(), ColorAPremul(0, 0, 0, 255));
    EXPECT_NE(replaced, m.GetColorAtNoBackground(3, 2, -1, ColorAPremul()));
}

TEST(LayerCompositingTest, WritesThePictureOfAStack)
{
    auto doc = build(kStacks[2], 96, 64);
    expect_canvas(*doc, "picture");
    const Image& image = doc->CanvasImage();
    // QImage wraps this buffer without copying it, so the document must outlive the picture. The
    // row length is 4 bytes per pixel.
    const QImage picture(image.GetPixels(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4,
                         QImage::Format_ARGB32_Premultiplied);
    const QString file = test_support::output_dir() + QStringLiteral("/layer_compositing_stack.png");
    EXPECT_TRUE(picture.scaled(384, 256).save(file)) << file.toStdString();
}

TEST(LayerCompositingTest, DrawCallbacksRunBottomUpWithTheImageOnlyWhereItIsUsed)
{
    Document doc(5, 5);
    LayerManager& m = doc.manager;
    for (int i = 0; i < 3; ++i)
        m.CreateNewLayerFluid(kClear);
    m.GetLayerByIndex(1)->SetVisible(false);
    std::vector<std::pair<int, bool>> calls;
    m.AddDrawLayerCallback(
        [&](Image* image, int position, const BoundingBox<int>&, const ImageOneFrame_PixelsIndicesIterator*) {
            calls.emplace_back(position, image != nullptr);
        });
    m.SetCurrentLayerByIndex(1, true);
    m.Update(true);
    using Calls = std::vector<std::pair<int, bool>>;
    // Position -1 stands for the background, which comes before the layers.
    EXPECT_EQ(calls, Calls({{-1, true}, {2, true}, {1, true}, {0, true}}))
        << "full path; hidden layers are called too";
    calls.clear();
    m.RedrawWholeCanvas();
    // The background and layer 2 lie below the current layer 1 and come from the cache. Their
    // callbacks still run, but with a null image, so a callback must test the pointer before
    // drawing.
    EXPECT_EQ(calls, Calls({{-1, false}, {2, false}, {1, true}, {0, true}})) << "cached path";
    // Without a cache image (before the set-up's CreateTempCanvas) every pass is a full one.
    FakePainter painter(5, 5);
    LayerManager bare(&painter);
    bare.SetReverseOrder(true);
    int withoutImage = 0;
    bare.AddDrawLayerCallback(
        [&](Image* image, int, const BoundingBox<int>&, const ImageOneFrame_PixelsIndicesIterator*) {
            withoutImage += image == nullptr;
        });
    bare.CreateNewLayerBitmap(kClear);
    bare.CreateNewLayerBitmap(kClear);
    // The top layer is current and another lies below it, so a cached pass would be possible here
    // if there were a cache image.
    bare.SetCurrentLayerByIndex(0, true);
    bare.Update(true);
    bare.RedrawWholeCanvas();
    EXPECT_EQ(withoutImage, 0);
    EXPECT_EQ(bare.GetTempImage(), nullptr);
}

TEST(LayerCompositingTest, ReducedCanvasTakesEverySecondPixelOnBothPaths)
{
    auto doc = build(kStacks[2], 10, 8);
    LayerManager& m = doc->manager;
    // Taken at the full 10 x 8 size, before the factor shrinks the canvas.
    const auto expected = expected_composite(m, 10, 8);
    m.SetSampleFactor(2.0f);
    m.Update(true);
    ASSERT_EQ(doc->CanvasImage().GetWidth(), 5);
    const auto check = [&](const char* when) {
        const ColorAPremul* px = doc->CanvasImage().GetColors();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(px[y * 5 + x], expected[std::size_t(2 * y * 10 + 2 * x)])
                    << when << " " << x << "," << y;
    };
    check("full pass");
    doc->cachedCalls = 0;
    m.RedrawBox(BoundingBox<int>(1, 1, 3, 2), nullptr);
    EXPECT_GT(doc->cachedCalls, 0);
    check("cached pass");
}

TEST(LayerCompositingTest, EmptyDocumentShowsWhatTheBackgroundCallbackPainted)
{
    Document doc(4, 3);
    doc.manager.SetBackgroundColor(ColorA<unsigned char>(10, 200, 100, 255));
    doc.manager.SetIsGrayscaleView(true);
    doc.manager.Update(true);
    const ColorAPremul* px = doc.CanvasImage().GetColors();
    // The background is given as blue 10, green 200, red 100: 29.9 + 117.4 + 1.14 = 148.44, cut to
    // 148 and not rounded.
    const unsigned char gray = static_cast<unsigned char>(int(0.299 * 100 + 0.587 * 200 + 0.114 * 10));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(px[i], ColorAPremul(gray, gray, gray, 255)) << i;
}

TEST(LayerCompositingTest, SameBytesWithOneAndSeveralThreads)
{
    const int before = omp_get_max_threads();
    std::vector<std::vector<ColorAPremul>> results;
    for (int threads : {1, 3, 5, 7, 11, 15}) {
        omp_set_num_threads(threads);
        auto doc = build(kStacks[2], 64, 48);
        doc->manager.RedrawWholeCanvas();
        const ColorAPremul* px = doc->CanvasImage().GetColors();
        // The pixels are copied because the document goes away at the end of each round.
        results.emplace_back(px, px + 64 * 48);
    }
    // The thread count is a setting that outlasts this test, so it is put back for those that
    // follow.
    omp_set_num_threads(before);
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE(results[0] == results[i]) << i;
}
