/*
 * Saves documents as PSD files and opens them again, checking layers, paper, blend modes,
 * opacities and pixels on the way. Most document tests follow one path: a TestPainter gets layers
 * with pixels from fill, FileFormatPsd saves it, and the result is read back through
 * psd_tools_read, a second TestPainter, or both. The two sides count layers in opposite
 * directions: the file holds the paper picture first and then the layers from the bottom up, while
 * a painter's index 0 is the top layer. Painters hold premultiplied colour and the file straight
 * colour, which is why most pixel comparisons allow a small rounding difference.
 */
#include "archive_test_support.h"
#include "psd_test_support.h"
#include "support/psd_header.h"

#include "core/parallel_team.h"
#include "files/file_format_psd.h"
#include "files/psd_blend_modes.h"
#include "files/psd_export_pixels.h"
#include "files/psd_layer_records.h"
#include "model/image/color_mix_mode_names.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// Straight colour from a premultiplied pixel as the export computes it.
void fill(Image& image, int seed, bool opaque)
{
    // The pattern depends on position, channel and seed, so a shifted, swapped or mixed-up layer
    // shows as a pixel difference. Seed 0, opaque, gives 60, 120 and 180 in the three colour
    // channels at (0, 0), and 67, 127 and 187 one pixel to the right.
    ColorAPremul* px = image.GetColors();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Not opaque, alpha runs through the whole byte range and wraps: with seed 1 it is 50
            // at (0, 0) and 79 at (1, 0).
            const int a = opaque ? 255 : (x * 29 + y * 13 + seed * 50) % 256;
            // Scaling by a / 255 keeps a colour channel from exceeding its alpha, which a
            // premultiplied pixel requires. Alpha 0 therefore gives colour 0, and nothing is left
            // over in transparent pixels.
            const auto ch = [&](int k) {
                return static_cast<unsigned char>(((x * 7 + y * 5 * k + seed * 40 + k * 60) % 256) * a / 255);
            };
            px[std::size_t(y) * image.GetWidth() + x] =
                ColorAPremul(ch(1), ch(2), ch(3), static_cast<unsigned char>(a));
        }
}

// Runs f and hands back the text of the std::exception it throws. An empty string means that
// nothing was thrown, so callers test for a refusal with isEmpty or by looking for words in the
// text. An exception of another type passes through to the caller.
QString expect_throw(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Replaces the whole content of the file, as WriteOnly truncates what was there; the file is
// closed when f goes out of scope. A failed open is recorded as a test failure but returns from
// this helper alone, so the calling test runs on.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

using psd_test::header;

} // namespace

// Covers the translations between PSD blend keys, mix modes and the library's composite operators,
// with the fallback each one uses for input it does not know.
TEST(PsdBlendModes, KeysAndOperatorsFollowTheTables)
{
    EXPECT_EQ(psd_blend_key_to_mix_mode("dark"), ColorMixMode::DARKEN);
    // Matching is exact in case and in length: "mul" without its padding space is unknown, while
    // "mul " below is found. Unknown and empty keys fall back to NORMAL, the same result that
    // "norm" gives.
    for (const char* key : {"Dark", "DARK", "dark ", "mul", "div", "hue", "sat", "lum", "", "xxxx", "norm"})
        EXPECT_EQ(psd_blend_key_to_mix_mode(key), ColorMixMode::NORMAL) << key;
    EXPECT_EQ(psd_blend_key_to_mix_mode("mul "), ColorMixMode::MULTIPLY);
    // Reading accepts "fsub" and "hMix" although saving writes SUBTRACTIVE and HARD_MIX layers as
    // normal ones, so a file of another writer can still bring these modes in.
    EXPECT_EQ(psd_blend_key_to_mix_mode("fsub"), ColorMixMode::SUBTRACTIVE);
    EXPECT_EQ(psd_blend_key_to_mix_mode("hMix"), ColorMixMode::HARD_MIX);
    EXPECT_EQ(mix_mode_to_composite_operator(ColorMixMode::ADDITIVE), MagickCore::LinearDodgeCompositeOp);
    EXPECT_EQ(mix_mode_to_composite_operator(ColorMixMode::COLOR), MagickCore::ColorizeCompositeOp);
    EXPECT_EQ(mix_mode_to_composite_operator(ColorMixMode::SATURATION), MagickCore::SaturateCompositeOp);
    EXPECT_EQ(mix_mode_to_composite_operator(ColorMixMode::LUMINOSITY), MagickCore::LuminizeCompositeOp);
    // 0, 2 and 16 lie within the range of modes and still composite with Over; 23, -1 and 1 << 30
    // lie outside it and must take the same fallback instead of indexing past a table.
    for (int mode : {0, 2, 16, 23, -1, 1 << 30})
        EXPECT_EQ(mix_mode_to_composite_operator(mode), MagickCore::OverCompositeOp) << mode;
    // Every mode that PSD holds comes back through its key and through the library's operator.
    for (int mode = 0; mode < 23; ++mode) {
        // A mode that PSD does not keep has to end as NORMAL on both routes, so that the key and
        // the operator chosen for one layer agree with each other.
        const ColorMixMode::Enum expected =
            psd_keeps_mix_mode(mode) ? ColorMixMode::Enum(mode) : ColorMixMode::NORMAL;
        EXPECT_EQ(psd_blend_key_to_mix_mode(QString::fromLatin1(mix_mode_to_psd_blend_key(mode))), expected)
            << mode;
        EXPECT_EQ(composite_operator_to_mix_mode(mix_mode_to_composite_operator(mode)), expected) << mode;
    }
}

// The straight value is value * 255 / alpha rounded to the nearest integer: 100 at alpha 128 is
// 199.2 and gives 199, 50 at alpha 128 is 99.6 and gives 100. Alpha 0 has no straight colour and
// gives 0 without dividing.
TEST(PsdExportPixels, UnpremultipliesAsSpecified)
{
    EXPECT_EQ(psd_unpremultiply(100, 128), 199);
    EXPECT_EQ(psd_unpremultiply(50, 128), 100);
    EXPECT_EQ(psd_unpremultiply(9, 0), 0);
    EXPECT_EQ(psd_unpremultiply(254, 255), 254);
    EXPECT_EQ(psd_unpremultiply(127, 128), 253);
    EXPECT_EQ(psd_unpremultiply(128, 128), 255);
}

// Checks a saved file with a reader that shares no code with the loader. A mistake made the same
// way in saving and loading would cancel out in a round trip, but it shows here.
TEST(FileFormatPsd, ExportIsReadByAnIndependentReader)
{
    QTemporaryDir dir;
    TestPainter p(30, 20);
    p.mCanvas.mResolution = 300.7f;
    // Hiding the paper does not leave it out of the file. It is still written as the first layer,
    // "Canvas", with its visible flag off, so three layers give four records.
    p.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(false);
    // AddFluid puts a new layer under those already there. The file runs from the bottom up, so
    // the layer added last comes first after the paper: Oben, Halb, Grund é.
    LayerFluid* bottom = p.AddFluid("Grund é");
    LayerFluid* middle = p.AddFluid("Halb");
    LayerFluid* top = p.AddFluid("Oben");
    fill(*bottom->GetImage(), 0, true);
    fill(*middle->GetImage(), 1, false);
    fill(*top->GetImage(), 2, false);
    // Positions run from the top: position 0 is "Grund é", the last written layer.
    bottom->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(ColorMixMode::SCREEN));
    // An opacity of 0.5 is 127.5 in the file's byte range and is cut to 127, the value expected
    // below.
    middle->SetOpacity(0.5f);
    middle->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(ColorMixMode::MULTIPLY));
    top->SetVisible(false);
    top->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(ColorMixMode::HARD_MIX));
    const QString path = dir.path() + "/export.psd";
    const PsdSaveReport report = FileFormatPsd(&p).Save(path);
    // HARD_MIX has no place in the saved file, so this layer is written with "norm" and its name
    // is reported. SCREEN and MULTIPLY are kept and must not appear in the list.
    EXPECT_EQ(report.normalisedLayers, QStringList({"Oben"}));

    const QJsonObject psd = psd_test::psd_tools_read(path);
    EXPECT_EQ(psd["width"].toInt(), 30);
    EXPECT_EQ(psd["height"].toInt(), 20);
    EXPECT_EQ(psd["depth"].toInt(), 8);
    EXPECT_EQ(psd["mode"].toString(), "3") << "colour, also when the flattened picture is grey";
    const QJsonArray layers = psd["layers"].toArray();
    ASSERT_EQ(layers.size(), 4);
    struct Expect {
        const char* name;
        int opacity;
        bool visible;
        const char* blend;
        LayerFluid* layer;
    };
    // In file order, from the bottom up. The paper has no LayerFluid to compare with; its null
    // pointer makes the loop check its record and skip its pixels.
    const Expect expected[] = {{"Canvas", 255, false, "norm", nullptr},
                               {"Oben", 255, false, "norm", top},
                               {"Halb", 127, true, "mul ", middle},
                               {"Grund é", 255, true, "scrn", bottom}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject l = layers[i].toObject();
        EXPECT_EQ(l["name"].toString(), QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(l["opacity"].toInt(), expected[i].opacity) << i;
        EXPECT_EQ(l["visible"].toBool(), expected[i].visible) << i;
        EXPECT_EQ(l["blend"].toString(), expected[i].blend) << i;
        if (!expected[i].layer)
            continue;
        // The reader gives the pixels as hexadecimal text, four bytes per pixel in the order red,
        // green, blue, alpha, and covers just the layer's own rectangle.
        const QByteArray pixels = QByteArray::fromHex(l["pixels"].toString().toLatin1());
        const int lw = l["width"].toInt(), lh = l["height"].toInt(), left = l["left"].toInt(),
                  topY = l["top"].toInt();
        // Stops the test before the loop indexes the buffer with sizes that do not belong to it.
        ASSERT_EQ(pixels.size(), lw * lh * 4) << i;
        const ColorAPremul* src = expected[i].layer->GetImage()->GetColors();
        int worst = 0;
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) {
                // The source picture spans the canvas of 30 pixels a row, so the layer's left and
                // top are added to reach the matching pixel. Pixel (0, 0) of a layer with left 2
                // and top 1 is source pixel 1 * 30 + 2 = 32.
                const ColorAPremul s = src[std::size_t(y + topY) * 30 + (x + left)];
                const unsigned char* d =
                    reinterpret_cast<const unsigned char*>(pixels.constData()) + (y * lw + x) * 4;
                // Alpha is stored as it is and must match exactly; the colour went through a
                // division and may be one step off. Where alpha is 0 the straight colour carries
                // no meaning and is not compared.
                ASSERT_EQ(d[3], s.a) << i << " at " << x << "," << y;
                if (s.a == 0)
                    continue;
                worst = std::max({worst, std::abs(d[0] - psd_unpremultiply(s.r, s.a)),
                                  std::abs(d[1] - psd_unpremultiply(s.g, s.a)),
                                  std::abs(d[2] - psd_unpremultiply(s.b, s.a))});
            }
        EXPECT_LE(worst, 1) << i;
        // Transparent rows may be cropped from a layer, never shifted.
        EXPECT_GE(left, 0);
    }
}

// Takes one layer for each of the 23 modes through a save and a load. The mode number doubles as
// the layer's position and as the seed of its pattern, so a layer that lands in the wrong place
// fails on its name, mode or pixels.
TEST(FileFormatPsd, RoundTripKeepsLayersAndTheirModes)
{
    QTemporaryDir dir;
    TestPainter p(16, 8);
    p.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(false);
    for (int mode = 0; mode < 23; ++mode) {
        LayerFluid* layer = p.AddFluid(ColorMixMode::ToString(ColorMixMode::Enum(mode)));
        fill(*layer->GetImage(), mode, mode % 2 == 0);
        layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(mode);
        // One layer at half opacity and one hidden layer are mixed in among opaque and visible
        // ones, so that a value taken from a neighbour's record is noticed.
        layer->SetOpacity(mode == 3 ? 0.5f : 1.0f);
        layer->SetVisible(mode != 5);
    }
    const QString path = dir.path() + "/all.psd";
    const PsdSaveReport report = FileFormatPsd(&p).Save(path);
    // Two layers lose their mode, yet the user gets a single note that covers both.
    EXPECT_EQ(report.normalisedLayers, QStringList({"HARD_MIX", "SUBTRACTIVE"}));
    EXPECT_EQ(report.Notes().size(), 1);

    QSize size;
    // This painter is 1 x 1, so the 16 x 8 that Ping reports can only have come from the file.
    TestPainter q(1, 1);
    FileFormatPsd format(&q);
    ASSERT_TRUE(format.Ping(path, &size));
    EXPECT_EQ(size, QSize(16, 8));
    TestPainter r(16, 8);
    ASSERT_TRUE(FileFormatPsd(&r).Load(path));
    // The paper picture is the paper again, not a layer; hidden as it was.
    ASSERT_EQ(r.mManager.GetLayerCount(), 23);
    EXPECT_FALSE(r.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->GetValue());
    for (int mode = 0; mode < 23; ++mode) {
        Layer* a = p.mManager.GetLayerByIndex(mode);
        Layer* b = r.mManager.GetLayerByIndex(mode);
        EXPECT_EQ(b->GetName(), a->GetName());
        EXPECT_EQ(b->GetBlendingMode(),
                  psd_keeps_mix_mode(mode) ? a->GetBlendingMode() : ColorMixMode::NORMAL)
            << mode;
        // The opacity passes through one byte in the file, so the allowance is one step of that
        // byte.
        EXPECT_NEAR(b->GetOpacity(), a->GetOpacity(), 1.0 / 255.0) << mode;
        EXPECT_EQ(b->IsVisible(), a->IsVisible()) << mode;
        const ColorAPremul* pa = static_cast<LayerBitmap*>(a)->GetImage()->GetColors();
        const ColorAPremul* pb = static_cast<LayerBitmap*>(b)->GetImage()->GetColors();
        int worst = 0;
        for (int k = 0; k < 16 * 8; ++k)
            worst = std::max({worst, std::abs(pa[k].a - pb[k].a), std::abs(pa[k].r - pb[k].r),
                              std::abs(pa[k].g - pb[k].g), std::abs(pa[k].b - pb[k].b)});
        // The layer with mode 3 is the one saved at half opacity; its pixels may be off by one
        // step more than the others.
        EXPECT_LE(worst, mode == 3 ? 2 : 1) << "mode " << mode;
    }
}

namespace {

// A copy of what a round trip has to preserve in a layer. It owns its pixels and so remains usable
// after the painter it was taken from has been replaced.
struct LayerState {
    std::string name;
    bool visible;
    std::vector<ColorAPremul> pixels;
};

// Lists the layers in index order, from the top down. The cast is unchecked and needs every layer
// of the painter to be a LayerBitmap.
std::vector<LayerState> layer_states(TestPainter& p)
{
    std::vector<LayerState> out;
    for (int i = 0; i < p.mManager.GetLayerCount(); ++i) {
        auto* layer = static_cast<LayerBitmap*>(p.mManager.GetLayerByIndex(i));
        const Image& image = *layer->GetImage();
        out.push_back(
            {layer->GetName(), layer->IsVisible(),
             std::vector<ColorAPremul>(image.GetColors(), image.GetColors() + image.GetPixelCount())});
    }
    return out;
}

// Gives the largest difference in any channel of any pixel, alpha included. Two empty pictures
// differ by 0.
int worst_difference(const std::vector<ColorAPremul>& a, const std::vector<ColorAPremul>& b)
{
    // No channel can differ by more than 255, so 1000 exceeds every tolerance used here and a
    // wrong size fails the same check as wrong pixels, without reading past the shorter one.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        worst = std::max({worst, std::abs(a[k].a - b[k].a), std::abs(a[k].r - b[k].r),
                          std::abs(a[k].g - b[k].g), std::abs(a[k].b - b[k].b)});
    return worst;
}

} // namespace

// Opened and saved again three times, an artwork keeps its layers: the paper picture the file holds
// below them comes back as the paper, never as one more layer, whoever wrote the file first. A layer
// of the artwork that happens to be called "Canvas" stays a layer.
TEST(FileFormatPsd, RoundTripsKeepTheLayerCountNamesAndPixels)
{
    QTemporaryDir dir;
    struct Start {
        const char* name;
        std::function<void(TestPainter&)> make;
        bool paperVisible;
    };
    const Start starts[] = {
        {"two layers",
         [](TestPainter& p) {
             fill(*p.AddFluid("Layer 2")->GetImage(), 1, false);
             fill(*p.AddFluid("Layer 1")->GetImage(), 2, true);
         },
         true},
        {"a bottom layer named Canvas, the paper hidden",
         [](TestPainter& p) {
             fill(*p.AddFluid("Top")->GetImage(), 3, false);
             fill(*p.AddFluid("Canvas")->GetImage(), 4, true);
             p.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(false);
         },
         false},
        {"an empty layer between two",
         [](TestPainter& p) {
             fill(*p.AddFluid("Over")->GetImage(), 5, false);
             // Added but not filled. It still has to come back with its name between the other
             // two, so an empty layer must not be dropped or shift the layers below it.
             p.AddFluid("Empty");
             fill(*p.AddFluid("Under")->GetImage(), 6, true);
         },
         true},
        {"another writer's three layers",
         [&dir](TestPainter& p) {
             // A failed ASSERT inside a lambda leaves just the lambda. The check for an empty
             // original further down stops the test if a start has produced no layers.
             ASSERT_TRUE(FileFormatPsd(&p).Load(psd_test::write_with_python(dir.path(), "three")));
         },
         true},
    };
    // Counts on over all starts and rounds, so the twelve files have names of their own and a
    // round cannot read what an earlier one wrote.
    int file = 0;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto doc = std::make_unique<TestPainter>(6, 4);
        start.make(*doc);
        // Taken once, before the first save. Later rounds are compared with this state and not
        // with the round before, so small losses cannot add up unnoticed.
        const std::vector<LayerState> original = layer_states(*doc);
        ASSERT_FALSE(original.empty());
        std::vector<LayerState> first;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            const QString path = dir.path() + QString("/round%1.psd").arg(++file);
            FileFormatPsd(doc.get()).Save(path);
            // The independent reader: the paper, then the layers from the bottom up.
            const QJsonObject psd = psd_test::psd_tools_read(path);
            const QJsonArray layers = psd["layers"].toArray();
            // One record more than the artwork has layers, in every round. If the paper came back
            // as a layer, the second save would hold one too many.
            ASSERT_EQ(layers.size(), int(original.size()) + 1);
            EXPECT_EQ(layers[0].toObject()["name"].toString(), "Canvas");
            EXPECT_EQ(layers[0].toObject()["visible"].toBool(), start.paperVisible);
            for (std::size_t i = 0; i < original.size(); ++i) {
                // Turns a position from the top into one from the bottom, with the paper at 0.
                // With two layers, i = 0 is file layer 2 and i = 1 is file layer 1.
                const QJsonObject l = layers[int(original.size() - i)].toObject();
                EXPECT_EQ(l["name"].toString().toStdString(), original[i].name) << i;
                const std::vector<unsigned char> straight =
                    psd_test::psd_tools_layer_at(psd, int(original.size() - i));
                // Four bytes for each canvas pixel: this helper's result is indexed by canvas
                // position, without the layer's own offset.
                ASSERT_EQ(straight.size(), original[i].pixels.size() * 4) << i;
                int worst = 0;
                for (std::size_t k = 0; k < original[i].pixels.size(); ++k) {
                    const ColorAPremul s = original[i].pixels[k];
                    ASSERT_EQ(straight[k * 4 + 3], s.a) << i << " at " << k;
                    if (s.a)
                        worst = std::max(worst, std::abs(straight[k * 4] - psd_unpremultiply(s.r, s.a)));
                }
                EXPECT_LE(worst, 1) << i;
            }

            auto next = std::make_unique<TestPainter>(6, 4);
            // Starts from the opposite setting, so the check after loading passes only if Load has
            // set the paper's visibility from the file.
            next->FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(!start.paperVisible);
            ASSERT_TRUE(FileFormatPsd(next.get()).Load(path));
            EXPECT_EQ(next->FluidSet().GetBool(FluidParameterIds::mPaperVisible)->GetValue(),
                      start.paperVisible);
            const std::vector<LayerState> now = layer_states(*next);
            ASSERT_EQ(now.size(), original.size());
            for (std::size_t i = 0; i < now.size(); ++i) {
                EXPECT_EQ(now[i].name, original[i].name) << i;
                EXPECT_EQ(now[i].visible, original[i].visible) << i;
                EXPECT_LE(worst_difference(now[i].pixels, original[i].pixels), 1) << i;
                // Once read back, the pixels stay as they are at every further round.
                if (!first.empty()) {
                    EXPECT_EQ(worst_difference(now[i].pixels, first[i].pixels), 0) << i;
                }
            }
            // Keeps what the first round read back. The first conversion to straight colour and
            // back may move a channel by one; rounds two and three must then reproduce these
            // pixels exactly.
            if (first.empty())
                first = now;
            // The next round saves the document that was just opened, not the one the test began
            // with.
            doc = std::move(next);
        }
    }
}

// A file whose layer records do not line up with the library's pictures: the program's own file with the
// length of its layer information cut to end inside the first layer's record, so that only the paper's
// record reads whole while the library still gives every picture. The paper is the paper again, shown or
// hidden as its record says, and no "Canvas" layer comes back.
TEST(FileFormatPsd, ThePaperMarkIsReadFromItsOwnRecordWhenTheRecordsDoNotLineUp)
{
    QTemporaryDir dir;
    for (const bool paperVisible : {true, false}) {
        SCOPED_TRACE(paperVisible ? "paper shown" : "paper hidden");
        TestPainter doc(6, 4);
        fill(*doc.AddFluid("Top")->GetImage(), 1, false);
        fill(*doc.AddFluid("Bottom")->GetImage(), 2, true);
        doc.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(paperVisible);
        const std::vector<LayerState> original = layer_states(doc);
        const QString saved = dir.path() + QString("/saved%1.psd").arg(paperVisible);
        FileFormatPsd(&doc).Save(saved);
        QByteArray bytes = file_bytes(saved);
        std::vector<PsdLayerRecord> records;
        ASSERT_TRUE(psd_read_layer_records(bytes, &records));
        // The paper and two layers. Record 0 is the paper because the file begins at the bottom.
        ASSERT_EQ(records.size(), 3u);
        ASSERT_TRUE(records[0].isPaper);

        // PSD stores its numbers with the high byte first. The cast to quint8 is needed as char
        // may be signed: a byte of 0xff would otherwise extend its sign over the bits already
        // gathered.
        const auto u32 = [&bytes](qint64 at) {
            quint32 v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | quint8(bytes[int(at + i)]);
            return v;
        };
        // The file header is 26 bytes long. Two sections follow, each with a 4-byte length before
        // its data, so 4 + length steps over one of them.
        qint64 at = 26;
        at += 4 + u32(at); // colour mode data
        at += 4 + u32(at); // image resources
        // at now points to the length of the whole layer and mask section; the length of the layer
        // information is the next 4 bytes.
        const qint64 layerInfoLength = at + 4;
        // The length counts from the byte after its own field, hence the subtraction. The new end
        // lies 8 bytes past the paper's record, halfway through the 16-byte rectangle that opens
        // the next one.
        const qint64 cut = records[0].extraEnd + 8 - (layerInfoLength + 4);
        // Written back high byte first, in place. The file keeps its size and its other bytes;
        // just this length changes.
        for (int i = 0; i < 4; ++i)
            bytes[int(layerInfoLength + i)] = char((quint64(cut) >> (24 - 8 * i)) & 0xff);
        const QString path = dir.path() + QString("/cut%1.psd").arg(paperVisible);
        write_bytes(path, bytes);
        // Makes sure that the fixture is what the test needs: the reader reports failure, yet
        // hands over the one record it read whole in place of the three from before.
        ASSERT_FALSE(psd_read_layer_records(bytes, &records));
        ASSERT_EQ(records.size(), 1u) << "the fixture's records line up";

        TestPainter next(6, 4);
        next.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->SetValue(!paperVisible);
        ASSERT_TRUE(FileFormatPsd(&next).Load(path));
        const std::vector<LayerState> now = layer_states(next);
        ASSERT_EQ(now.size(), original.size())
            << "the paper came back as a layer named " << (now.empty() ? std::string() : now.back().name);
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].name, original[i].name) << i;
            EXPECT_LE(worst_difference(now[i].pixels, original[i].pixels), 1) << i;
        }
        EXPECT_EQ(next.FluidSet().GetBool(FluidParameterIds::mPaperVisible)->GetValue(), paperVisible);
    }
}

// A layer's opacity comes back as the whole percent it was typed as, from this program's truncated byte
// (50 % is 127) and from another writer's rounded one (128), at every percent; the pixels keep their alpha.
TEST(FileFormatPsd, AnOpacityComesBackAsTheWholePercentItWasTypedAs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/opacity.psd";
    for (int percent = 0; percent <= 100; ++percent) {
        SCOPED_TRACE(percent);
        // Computed once as a float and compared exactly further down, so a loaded 0.49 or 0.498
        // does not pass for 0.5.
        const float typed = float(percent) / 100.0f;
        TestPainter doc(6, 4);
        LayerFluid* layer = doc.AddFluid("Half");
        fill(*layer->GetImage(), 3, false);
        layer->SetOpacity(typed);
        const std::vector<LayerState> original = layer_states(doc);
        FileFormatPsd(&doc).Save(path);
        QByteArray bytes = file_bytes(path);
        // The unpatched file has to go first, because the second pass overwrites it under the same
        // name.
        for (const bool rounded : {false, true}) {
            SCOPED_TRACE(rounded ? "a rounded byte" : "this program's byte");
            if (rounded) {
                std::vector<PsdLayerRecord> records;
                ASSERT_TRUE(psd_read_layer_records(bytes, &records));
                ASSERT_EQ(records.size(), 2u);
                // Record 1 is the layer, as record 0 is the paper. Its blend key is passed back
                // unchanged and the opacity byte is rounded: 25 % is 63.75, so 64 is written here
                // where cutting gives 63. Both must load as 0.25.
                psd_patch_layer_record(&bytes, records[1], records[1].blendKey,
                                       int(std::lround(2.55 * percent)), true);
                write_bytes(path, bytes);
            }
            TestPainter next(6, 4);
            ASSERT_TRUE(FileFormatPsd(&next).Load(path));
            ASSERT_EQ(next.mManager.GetLayerCount(), 1);
            EXPECT_EQ(next.mManager.GetLayerByIndex(0)->GetOpacity(), typed);
            // Below 50 % the opacity alone is checked; from there up the pixels must also match
            // those before saving, without the layer's opacity worked into their alpha.
            if (percent >= 50) {
                EXPECT_LE(worst_difference(layer_states(next)[0].pixels, original[0].pixels), 1);
            }
        }
    }
}

// The paper the artwork was painted on comes back with the file: its colour, the strength of its grain on
// the paper and on the paint, its scale and its texture, whatever paper the opening document had.
TEST(FileFormatPsd, ThePaperComesBackWithItsValuesAndTexture)
{
    QTemporaryDir dir;
    QImage grain(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            grain.setPixel(x, y,
                           qRgb((x * 37 + y * 11) % 256, (x * 37 + y * 11) % 256, (x * 37 + y * 11) % 256));
    // The space in the name is part of the test, as the base name has to survive saving and
    // loading.
    const QString texture = dir.path() + "/Rough grain.png";
    ASSERT_TRUE(grain.save(texture));
    TestPainter doc(6, 4);
    fill(*doc.AddFluid("Paint")->GetImage(), 1, false);
    auto& set = doc.FluidSet();
    set.GetString(FluidParameterIds::mPaperFilename)->SetValue(texture.toStdString());
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(250, 240, 220, 255));
    set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(0.8f);
    set.GetFloat(FluidParameterIds::plasterShiness)->SetValueOutClamped(0.002f);
    set.GetFloat(FluidParameterIds::mPaperScale)->SetValueOutClamped(1.5f);
    const QString path = dir.path() + "/paper.psd";
    FileFormatPsd(&doc).Save(path);
    // The mark with its texture is skipped by the independent reader: the paper and the layer, in order.
    const QJsonArray read = psd_test::psd_tools_read(path)["layers"].toArray();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].toObject()["name"].toString(), "Canvas");
    EXPECT_EQ(read[1].toObject()["name"].toString(), "Paint");

    TestPainter next(6, 4);
    auto& opened = next.FluidSet();
    // Set to values other than the saved 0.8 and 1.5, so that these two cannot match by what the
    // opening document already had.
    opened.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(0.1f);
    opened.GetFloat(FluidParameterIds::mPaperScale)->SetValueOutClamped(1.0f);
    ASSERT_TRUE(FileFormatPsd(&next).Load(path));
    EXPECT_TRUE(opened.GetColor(FluidParameterIds::mPaperColor)->GetValue() ==
                ColorA<unsigned char>(250, 240, 220, 255));
    EXPECT_FLOAT_EQ(opened.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue(), 0.8f);
    EXPECT_FLOAT_EQ(opened.GetFloat(FluidParameterIds::plasterShiness)->GetValue(), 0.002f);
    EXPECT_FLOAT_EQ(opened.GetFloat(FluidParameterIds::mPaperScale)->GetValue(), 1.5f);
    const QString kept =
        QString::fromStdString(opened.GetString(FluidParameterIds::mPaperFilename)->GetValue());
    EXPECT_EQ(QFileInfo(kept).completeBaseName(), "Rough grain") << kept.toStdString();
    // The loaded path may differ from the original one; the bytes behind it may not.
    EXPECT_TRUE(file_bytes(kept) == file_bytes(texture)) << "the texture is not the one painted on";
    EXPECT_EQ(next.mManager.GetLayerCount(), 1) << "the paper came back as a layer";
}

// Opens a file this program did not write. The expected values are those of the "three" fixture,
// on a canvas of 6 x 4, so a pixel index below is y * 6 + x.
TEST(FileFormatPsd, ImportsAFileOfAnotherWriter)
{
    QTemporaryDir dir;
    const QString path = psd_test::write_with_python(dir.path(), "three");

    TestPainter p(6, 4);
    ASSERT_TRUE(FileFormatPsd(&p).Load(path));
    ASSERT_EQ(p.mManager.GetLayerCount(), 3);
    Layer* multiply = p.mManager.GetLayerByIndex(0);
    Layer* half = p.mManager.GetLayerByIndex(1);
    Layer* ground = p.mManager.GetLayerByIndex(2);
    // After loading, the top layer is the current one.
    EXPECT_EQ(p.mManager.GetCurrentLayer(), multiply);
    EXPECT_EQ(ground->GetName(), "Grund é");
    EXPECT_EQ(half->GetName(), "Half");
    EXPECT_EQ(multiply->GetName(), "Multiply hidden");
    // 128 of 255 is the 50 % it was typed as.
    EXPECT_EQ(half->GetOpacity(), 0.5f);
    EXPECT_EQ(ground->GetOpacity(), 1.0f);
    EXPECT_FALSE(multiply->IsVisible());
    EXPECT_TRUE(half->IsVisible());
    EXPECT_EQ(multiply->GetBlendingMode(), ColorMixMode::MULTIPLY);
    // Offsets: "Half" covers (1, 1) to (4, 2), opaque within; its pixels come back at full alpha.
    const ColorAPremul* px = static_cast<LayerBitmap*>(half)->GetImage()->GetColors();
    // The rectangle is probed at its first and last pixel and just outside, at (0, 0) and (5, 2),
    // which finds an offset that is wrong by one in either direction.
    EXPECT_EQ(px[0].a, 0);
    EXPECT_EQ(px[1 * 6 + 1].a, 255);
    EXPECT_EQ(px[1 * 6 + 1].g, 220);
    EXPECT_EQ(px[2 * 6 + 4].r, 10);
    EXPECT_EQ(px[2 * 6 + 5].a, 0);
    const ColorAPremul* g = static_cast<LayerBitmap*>(ground)->GetImage()->GetColors();
    EXPECT_EQ(g[3 * 6 + 5].r, 200);
    EXPECT_EQ(g[3 * 6 + 5].g, 80);
    EXPECT_EQ(g[3 * 6 + 5].b, 100);
    const ColorAPremul* m = static_cast<LayerBitmap*>(multiply)->GetImage()->GetColors();
    // Half-transparent blue: the straight value is multiplied by alpha on loading, so full blue at
    // alpha 128 becomes about 128.
    EXPECT_EQ(m[2].a, 128);
    EXPECT_NEAR(m[2].b, 128, 1);
}

// Feeds Load with files it has to refuse and checks the words the user sees, then does the same
// for two saves that cannot succeed.
TEST(FileFormatPsd, RefusesBadFilesWithClearTexts)
{
    QTemporaryDir dir;
    TestPainter source(8, 8);
    source.AddFluid("one");
    const QString good = dir.path() + "/good.psd";
    FileFormatPsd(&source).Save(good);
    const QByteArray bytes = file_bytes(good);

    struct Case {
        const char* name;
        QByteArray data;
        const char* text; // part of the message
    };
    // The arguments of header are depth, colour mode, width and height; mode 3 is RGB and 4 is
    // CMYK. These files end after what header makes, so the expected text has to come from the
    // header values alone.
    const Case cases[] = {
        {"truncated", bytes.left(bytes.size() / 2), "The file is damaged or incomplete."},
        {"sixteen", header(16, 3, 8, 8), "Only 8-bit images are supported. The selected image is 16-bit."},
        {"cmyk", header(8, 4, 8, 8), "Only RGB and grayscale images are supported."},
        {"huge", header(8, 3, 30000, 30000), "too large to open (30000 x 30000)"},
        {"no width", header(8, 3, 0, 40), "The file is damaged: its picture has no width or no height."},
        {"no height", header(8, 3, 40, 0), "The file is damaged: its picture has no width or no height."},
        {"text", QByteArray("hello"), "image library"},
    };
    for (const Case& c : cases) {
        const QString path = dir.path() + "/" + c.name + ".psd";
        write_bytes(path, c.data);
        TestPainter p(8, 8);
        const QString message = expect_throw([&] { FileFormatPsd(&p).Load(path); });
        EXPECT_TRUE(message.contains(c.text)) << c.name << ": " << message.toStdString();
        // A refused file leaves the painter without layers, not with part of a picture.
        EXPECT_EQ(p.mManager.GetLayerCount(), 0) << c.name;
    }
    // A failed export keeps the old file.
    TestPainter empty(8, 8);
    // This setting makes the export fail. It is aimed at the good file, whose bytes are compared
    // afterwards to show that a failed save has not touched them.
    empty.mCanvas.mSafeBoundary = 4;
    EXPECT_FALSE(expect_throw([&] { FileFormatPsd(&empty).Save(good); }).isEmpty());
    EXPECT_EQ(file_bytes(good), bytes);
    // The system's reason goes with the words.
    EXPECT_EQ(expect_throw([&] { FileFormatPsd(&source).Save(dir.path() + "/missing/x.psd"); }),
              "Can not create the file: " + qt_error_string(ENOENT));
}

// Covers records that do not match the library's pictures one to one, and a file with a very large
// number of layers.
TEST(FileFormatPsd, EmptyLayersAndManyLayersKeepTheirRecords)
{
    QTemporaryDir dir;
    // The library drops the empty layer; the others keep their own names and modes.
    TestPainter p(6, 4);
    // With the empty layer gone from the library's list, pairing records and pictures by plain
    // position would give the layer above it the wrong name, mode and visibility.
    ASSERT_TRUE(FileFormatPsd(&p).Load(psd_test::write_with_python(dir.path(), "empty")));
    ASSERT_EQ(p.mManager.GetLayerCount(), 2);
    EXPECT_EQ(p.mManager.GetLayerByIndex(0)->GetName(), "Multiply hidden");
    EXPECT_EQ(p.mManager.GetLayerByIndex(0)->GetBlendingMode(), ColorMixMode::MULTIPLY);
    EXPECT_FALSE(p.mManager.GetLayerByIndex(0)->IsVisible());
    EXPECT_EQ(p.mManager.GetLayerByIndex(1)->GetName(), "Grund é");

    TestPainter q(6, 4);
    ASSERT_TRUE(FileFormatPsd(&q).Load(psd_test::write_with_python(dir.path(), "many")));
    ASSERT_EQ(q.mManager.GetLayerCount(), 1000);
    EXPECT_EQ(q.mManager.GetLayerByIndex(0)->GetName(), "L999");
    const ColorAPremul* px =
        static_cast<LayerBitmap*>(q.mManager.GetLayerByIndex(0))->GetImage()->GetColors();
    // Layer 999 has its one pixel at x = 999 % 6 = 3 and y = 999 % 4 = 3, which is index 21. Pixel
    // 0 must be transparent, or the layer was placed without its offset.
    EXPECT_EQ(px[(999 % 4) * 6 + 999 % 6].a, 255) << "a one-pixel layer lands at its offset";
    EXPECT_EQ(px[0].a, 0);
}

TEST(FileFormatPsd, PreviewShowsTheFlattenedPicture)
{
    QTemporaryDir dir;
    TestPainter p(10, 6);
    LayerFluid* layer = p.AddFluid("red");
    // The channels are given blue first, so this is red. A preview with red and blue exchanged
    // would show pure blue and fail below.
    layer->GetImage()->Fill(ColorAPremul(0, 0, 255, 255));
    p.mManager.RedrawWholeLayer(layer);
    p.mCanvas.GetImage()->Fill(ColorAPremul(0, 0, 255, 255));
    const QString path = dir.path() + "/p.psd";
    FileFormatPsd(&p).Save(path);
    const QImage preview = FileFormatPsd::LoadPreview(path).toImage();
    ASSERT_EQ(preview.size(), QSize(10, 6));
    EXPECT_EQ(preview.pixel(3, 3), qRgba(255, 0, 0, 255));
    // A file that does not exist gives a null picture and no exception.
    EXPECT_TRUE(FileFormatPsd::LoadPreview(dir.path() + "/none.psd").isNull());
}

// Checks the two sources of saved pixels separately: the paper picture, which is computed from
// paper heights and settings, and a layer, which must be saved without any of that shading.
TEST(PsdExportPixels, PaperPictureCarriesTheTextureAndLayersTheirOwnPixels)
{
    init_magick();
    TestPainter p(5, 3);
    auto& set = p.FluidSet();
    set.GetBool(FluidParameterIds::mPaperVisible)->SetValue(true);
    set.GetFloat(FluidParameterIds::renderPaintContrast)->SetValueOutClamped(50.0f);
    set.GetFloat(FluidParameterIds::renderPaperContrast)->SetValueOutClamped(50.0f);
    set.GetFloat(FluidParameterIds::renderPaperLightness)->SetValueOutClamped(4.0f);
    set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(0.5f);
    set.GetFloat(FluidParameterIds::plasterLimit)->SetValueOutClamped(10.0f);
    set.GetFloat(FluidParameterIds::plasterShiness)->SetValueOutClamped(0.0025f);
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(200, 100, 50, 255));
    // Paper heights: cell (x + 4, y + 4) under canvas pixel (x, y).
    std::int8_t* heights = p.mpEngine->mpPaper.get();
    const int gw = p.mpEngine->mGridWidth;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            heights[(y + 4) * gw + x + 4] = std::int8_t(x * 30 - 60);

    // The paper picture: the paper colour shifted by h * (50 * 0.5 / 255) - 0.5 * 4, truncated.
    Image paper;
    // The box includes its far corner: 0 to 4 is five pixels wide, and 1 to 3 further down is
    // three.
    make_paper_picture(&p.mFluid, BoundingBox<int>(0, 0, 4, 2), &paper);
    ASSERT_EQ(paper.GetWidth(), 5);
    for (int x = 0; x < 5; ++x) {
        // At x = 0 the shift is -5.88 - 2 = -7.88, so blue 200 becomes 192 and red 50 becomes 42.
        // At x = 4 it is 5.88 - 2 = 3.88, giving 203 and 53.
        const float f = float(x * 30 - 60) * (50.0f * 0.5f * (1.0f / 255.0f)) - 0.5f * 4.0f;
        const ColorAPremul px = paper.GetColors()[x];
        // ColorA lists blue first.
        EXPECT_EQ(px.b, std::max(0, std::min(255, int(f + 200.0f)))) << x;
        EXPECT_EQ(px.r, std::max(0, std::min(255, int(f + 50.0f)))) << x;
        EXPECT_EQ(px.a, 255);
    }
    // The paper picture is opaque whatever the paper colour's alpha.
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(10, 20, 30, 0));
    make_paper_picture(&p.mFluid, BoundingBox<int>(1, 0, 3, 2), &paper);
    ASSERT_EQ(paper.GetWidth(), 3);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(paper.GetColors()[k].a, 255);

    // A saved layer holds its own pixels, with the paper shown and thick paint under them.
    LayerFluid* layer = p.AddFluid("thick");
    layer->GetImage()->Fill(ColorAPremul(0, 0, 0, 0));
    layer->GetImage()->GetColors()[1 * 5 + 2] = ColorAPremul(50, 100, 128, 128);
    layer->GetImage()->GetColors()[1 * 5 + 3] = ColorAPremul(40, 90, 230, 255);
    // Two very different paint thicknesses under the two visible pixels. Neither may change the
    // bytes that are saved.
    layer->mpStructure[1 * 5 + 2] = 2000.0f;
    layer->mpStructure[1 * 5 + 3] = 40000.0f;
    QTemporaryDir dir;
    const QString path = dir.path() + "/thick.psd";
    FileFormatPsd(&p).Save(path);
    const QJsonArray layers = psd_test::psd_tools_read(path)["layers"].toArray();
    ASSERT_EQ(layers.size(), 2);
    const QJsonObject l = layers[1].toObject();
    const QByteArray pixels = QByteArray::fromHex(l["pixels"].toString().toLatin1());
    const int lw = l["width"].toInt(), left = l["left"].toInt(), top = l["top"].toInt();
    // Takes canvas coordinates and subtracts the layer's corner, as the reader's buffer starts at
    // the layer's rectangle. A point outside that rectangle would be read out of bounds.
    const auto at = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(pixels.constData()) + ((y - top) * lw + (x - left)) * 4;
    };
    ASSERT_EQ(pixels.size(), lw * l["height"].toInt() * 4);
    // Blue 50, green 100 and red 128 at alpha 128 become straight red 255, green 199, blue 100 in
    // the file's order. The second pixel is opaque, so its values change order and nothing else.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(at(2, 1)), 4), QByteArray("\xff\xc7\x64\x80", 4));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(at(3, 1)), 4), QByteArray("\xe6\x5a\x28\xff", 4));
}

// The library started in a thread with a larger OpenMP team than the one that saves and opens: its own
// parallel loops over a picture (the read's alpha and layer opacity passes) must not run more threads
// than that picture's pixel cache was made for, or it aborts the program.
TEST(FileFormatPsd, SavesAndOpensInAThreadWithASmallerTeam)
{
    // The larger team has to be set before the library starts, as this is the size the library
    // sees when it sets itself up. The worker then lowers the size to 1 for its own thread.
    use_fixed_team_size(parallel_team_size());
    init_magick();
    QTemporaryDir dir;
    const QString path = dir.path() + "/team.psd";
    // Tall enough that the library splits its passes over its rows between threads.
    TestPainter p(64, 2048), r(64, 2048);
    LayerFluid* layer = p.AddFluid("half");
    fill(*layer->GetImage(), 2, false);
    layer->SetOpacity(0.5f);
    p.mManager.RedrawWholeLayer(layer);
    QString failure;
    // An exception that left the thread's function would end the whole program, so the worker
    // turns it into a text. The main thread reads that text after join, which makes sharing it
    // without a lock correct.
    std::thread worker([&] {
        use_fixed_team_size(1);
        try {
            FileFormatPsd(&p).Save(path);
            if (!FileFormatPsd(&r).Load(path))
                failure = "not loaded";
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    worker.join();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(r.mManager.GetLayerCount(), 1);
    const ColorAPremul* a = layer->GetImage()->GetColors();
    const ColorAPremul* b = static_cast<LayerBitmap*>(r.mManager.GetLayerByIndex(0))->GetImage()->GetColors();
    int worst = 0;
    for (int k = 0; k < 64 * 2048; ++k)
        worst = std::max({worst, std::abs(a[k].a - b[k].a), std::abs(a[k].r - b[k].r)});
    // The layer is saved at half opacity, so two steps are allowed, as for the half-opaque layer
    // in the round trip of all modes.
    EXPECT_LE(worst, 2);
}
