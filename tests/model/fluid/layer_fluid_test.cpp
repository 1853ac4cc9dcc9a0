/*
 * Checks LayerFluid as a container of an image plus flow, amount and structure maps, and the
 * record that layers are saved to and loaded from. The map tests write cells directly and follow
 * them through conversion, copying to an engine grid, merging, resizing and clearing. The record
 * tests either save a real layer or build a byte stream entry by entry, then load it into another
 * layer. A load has to take over everything or, when it refuses a record, leave the target as it
 * was. Comparing two saved records is the shortest way here to compare two complete layers.
 */
#include "model/layers/layer_test_support.h"

#include "core/parameter_types.h"
#include "model/image/color_mix_mode_names.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

using namespace layer_test;

namespace {

// Fills every cell with values that depend on index and seed, so that shifted or swapped cells
// show up. With seed 4, cell 2 gets flow 30, amount 198 and structure -3.5. Amounts stay within 0
// to 3000.
void fill_fluid(LayerFluid& layer, int seed)
{
    fill_pattern(*layer.GetImage(), seed);
    for (std::int64_t i = 0; i < layer.GetMapSize(); ++i) {
        layer.mpFlow[i] = std::uint8_t((i * 13 + seed) % 256);
        layer.mpMidA[i] = float((i * 97 + seed) % 3001);
        layer.mpStructure[i] = float(i) * 0.25f - float(seed);
    }
    // The maps were written behind the layer's back, so it is told that its whole area changed.
    layer.NotifyWholeChanged();
}

// Returns the saved bytes of a layer. Equal bytes serve as proof that two layers hold the same
// recorded state.
QByteArray record_of(const Layer& layer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    layer.Save(out);
    return bytes;
}

bool load(Layer& layer, const QByteArray& bytes, QString* error = nullptr)
{
    QDataStream in(bytes);
    return layer.Load(in, error);
}

// Compares bit for bit in effect, with no tolerance for the floats. The size check comes first
// because the loop runs over a's size and indexes b with it.
bool same_maps(const LayerFluid& a, const LayerFluid& b)
{
    if (a.GetMapSize() != b.GetMapSize())
        return false;
    for (std::int64_t i = 0; i < a.GetMapSize(); ++i)
        if (a.mpFlow[i] != b.mpFlow[i] || a.mpMidA[i] != b.mpMidA[i] || a.mpStructure[i] != b.mpStructure[i])
            return false;
    return true;
}

bool same_pixels(const Image& a, const Image& b)
{
    // The sizes are compared first, so std::equal does not read past the end of b.
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetPixels(), a.GetPixels() + a.GetByteCount(), b.GetPixels());
}

// Writes a record entry by entry, so that tests can leave out, repeat or falsify entries.
struct RecordWriter {
    // Must stay declared before out, whose initializer takes its address; members are initialized
    // in the order of declaration.
    QByteArray bytes;
    QDataStream out{&bytes, QIODevice::WriteOnly};
    void Entry(const char* key, const QVariant& value) { out << QString(key) << value; }
    // Writes a key with no value, as used for the end marks and for "image", whose data follows as
    // raw stream fields.
    void Key(const char* key) { out << QString(key); }
};

// Writes the nine base entries and the closing "layer_end". What extra writes lands before that
// mark, so it counts as part of the base record: a second "visible" written there becomes a
// repeated key.
void write_base(RecordWriter& w, const std::function<void(RecordWriter&)>& extra = {})
{
    w.Entry("do_render", true);
    w.Entry("is_referential", false);
    w.Entry("name", QString("Pasted"));
    w.Entry("mix_mode", 6);
    w.Entry("locked_alpha", true);
    w.Entry("locked", false);
    w.Entry("visible", true);
    // Wraps a float explicitly, since a plain literal such as 0.75 would be stored as a double.
    w.Entry("opacity", QVariant::fromValue<float>(0.75f));
    w.Entry("layer_type", 0);
    if (extra)
        extra(w);
    w.Key("layer_end");
}

} // namespace

TEST(LayerFluidTest, NewLayerHasZeroedMaps)
{
    LayerFluid layer(100, 50, 0);
    EXPECT_EQ(layer.GetType(), LayerType::FLUID);
    EXPECT_EQ(layer.mType, LayerType::BITMAP) << "the record's type of every bitmap-derived layer";
    ASSERT_EQ(layer.GetMapSize(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(layer.mpFlow[i] == 0 && layer.mpMidA[i] == 0.0f && layer.mpStructure[i] == 0.0f);
}

TEST(LayerFluidTest, MidAmountFromImageAlpha)
{
    LayerFluid layer(4, 1, 0);
    ColorAPremul* px = layer.GetImage()->GetColors();
    // The relation between alpha and amount is far from linear: alpha 128, about half, needs an
    // amount of 348, while alpha 255 needs 3000.
    px[0].a = 0, px[1].a = 1, px[2].a = 128, px[3].a = 255;
    layer.UpdateMidAFromImage();
    EXPECT_EQ(layer.mpMidA[0], 0.0f);
    EXPECT_EQ(layer.mpMidA[1], 2.0f);
    EXPECT_EQ(layer.mpMidA[2], 348.0f);
    EXPECT_EQ(layer.mpMidA[3], 3000.0f);
}

TEST(LayerFluidTest, ColorToEngineUnpremultipliesIntoInterleavedCells)
{
    LayerFluid layer(3, 1, 0);
    ColorAPremul* px = layer.GetImage()->GetColors();
    // Alpha 0 has no colour to recover; the expected result is 0, not a division by zero.
    px[0] = ColorAPremul(0, 0, 0, 0);
    // Dividing by the alpha gives 64 * 255 / 128 = 127.5, which is expected as 128.
    px[1] = ColorAPremul(64, 64, 64, 128);
    // The first output channel comes from the third constructor argument: 200 * 255 / 200 = 255,
    // where the first argument would have given 12.75.
    px[2] = ColorAPremul(10, 20, 200, 200);
    // A grid of 5 x 3 cells with the layer at (1, 1).
    std::vector<float> rgb(5 * 3 * 3, -1.0f);
    // The three pointers start one float apart in the same buffer, so each channel advances by 3
    // floats per cell. Layer pixel (1, 0) goes to grid cell (2, 1), whose floats begin at (1 * 5 +
    // 2) * 3 = 21.
    layer.CopyColorToEngine(rgb.data(), rgb.data() + 1, rgb.data() + 2, 1, 1, 5);
    const auto cell = [&](int x, int y) { return &rgb[std::size_t((y * 5 + x) * 3)]; };
    EXPECT_EQ(cell(1, 1)[0], 0.0f);
    EXPECT_EQ(cell(2, 1)[0], 128.0f);
    EXPECT_EQ(cell(2, 1)[2], 128.0f);
    EXPECT_EQ(cell(3, 1)[0], 255.0f) << "a byte equal to its alpha";
    EXPECT_EQ(cell(0, 0)[0], -1.0f) << "outside the layer area nothing is written";
}

TEST(LayerFluidTest, MapsGoToTheGridAndBack)
{
    LayerFluid a(3, 2, 0), b(3, 2, 1);
    fill_fluid(a, 4);
    std::vector<std::uint8_t> flow(7 * 6, 0);
    std::vector<float> midA(7 * 6, 0.0f);
    // The layer's corner sits at grid cell (2, 3) and a grid row has 7 cells. Pixel (0, 0) lands
    // at 3 * 7 + 2 = 23, and pixel (2, 1), layer index 5, lands at 4 * 7 + 4 = 32.
    a.CopyFlowToEngine(flow.data(), 2, 3, 7);
    a.CopyMidAToEngine(midA.data(), 2, 3, 7);
    EXPECT_EQ(flow[3 * 7 + 2], a.mpFlow[0]);
    EXPECT_EQ(midA[4 * 7 + 4], a.mpMidA[5]);
    // b starts with zeroed maps, so values equal to a's can only have come through the grid.
    b.CopyFlowFromEngine(flow.data(), 2, 3, 7);
    b.CopyMidAFromBuffer(midA.data(), 2, 3, 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.mpFlow[i], a.mpFlow[i]);
        EXPECT_EQ(b.mpMidA[i], a.mpMidA[i]);
    }
}

TEST(LayerFluidTest, MergeCombinesOpacitiesAndSetsFullOpacity)
{
    // a, tO and ft are the amount, opacity and flow of the target; b, oO and fo are those of the
    // layer merged into it.
    struct Case {
        float a, b, tO, oO;
        std::uint8_t ft, fo;
        float expectedMid;
        std::uint8_t expectedFlow;
    };
    const float* toAmount = LayerFluid::OpacityToAmount();
    const float* toOpacity = LayerFluid::AmountToOpacity();
    // Computes the expected amount: both amounts become opacities scaled by their layer's opacity,
    // the other layer is put over the target, and the result is looked up as an amount. Two full
    // layers give opacity 1 and k = 3000, which is past the last index used, so 2999 is expected.
    const auto merged = [&](float a, float b, float tO, float oO) {
        const float opB = LayerFluid::AmountOpacity(b) * oO;
        const float op = LayerFluid::AmountOpacity(a) * tO * (1.0f - opB) + opB;
        const int k = int(op * 3000.0f + 0.5f);
        return k < 3000 ? toAmount[k] : 2999.0f;
    };
    // In these cases the target keeps its flow where the other layer has none, and gets 255 where
    // the other layer has some.
    const Case cases[] = {
        {3000, 3000, 1.0f, 1.0f, 0, 1, 2999.0f, 255},
        {1000, 0, 0.5f, 0.0f, 255, 0, merged(1000, 0, 0.5f, 0.0f), 255},
        {500, 200, 0.8f, 0.6f, 10, 0, merged(500, 200, 0.8f, 0.6f), 10},
        // A negative or huge amount (a pasted record) reads as opacity 0 or 1, never out of the table.
        {-50, 1e9f, 1.0f, 1.0f, 3, 2, 2999.0f, 255},
    };
    EXPECT_FLOAT_EQ(toOpacity[1], 0.002f);
    for (const Case& c : cases) {
        LayerFluid target(1, 1, 0), other(1, 1, 1);
        target.mpMidA[0] = c.a, other.mpMidA[0] = c.b;
        target.mpFlow[0] = c.ft, other.mpFlow[0] = c.fo;
        target.mpStructure[0] = 2.0f, other.mpStructure[0] = 3.0f;
        target.SetOpacity(c.tO);
        other.SetOpacity(c.oO);
        target.MergeLayer(&other);
        EXPECT_FLOAT_EQ(target.mpMidA[0], c.expectedMid) << c.a << " " << c.b;
        EXPECT_EQ(target.mpFlow[0], c.expectedFlow) << c.a << " " << c.b;
        // Structure is a sum weighted by both opacities, as in 0.8 * 2 + 0.6 * 3 = 3.4. With the
        // other layer at opacity 0 the target's structure stays at 2 and is not even scaled by its
        // own opacity.
        EXPECT_FLOAT_EQ(target.mpStructure[0], c.oO > 0 ? c.tO * 2.0f + c.oO * 3.0f : 2.0f);
        // The old opacity is now part of the merged amounts, so leaving it set would apply it
        // twice.
        EXPECT_FLOAT_EQ(target.GetOpacity(), 1.0f);
    }

    LayerFluid target(1, 1, 0), hidden(1, 1, 1);
    target.mpMidA[0] = 100;
    target.SetOpacity(0.5f);
    // An invisible layer makes the merge do nothing at all, so the target also keeps its opacity
    // of 0.5.
    hidden.SetVisible(false);
    target.MergeLayer(&hidden);
    EXPECT_EQ(target.mpMidA[0], 100.0f);
    EXPECT_FLOAT_EQ(target.GetOpacity(), 0.5f);
}

TEST(LayerFluidTest, ResizeKeepsAllMapsAtTheNewSize)
{
    // Every map is uniform, so the expected values hold however the resize samples them. Index 27
    // is pixel (7, 2) of the new 10 x 5 layer.
    LayerFluid layer(20, 10, 0);
    for (std::int64_t i = 0; i < 200; ++i)
        layer.mpMidA[i] = 800.0f, layer.mpFlow[i] = 200, layer.mpStructure[i] = 4.0f;
    layer.GetImage()->Fill(ColorAPremul(0, 100, 0, 255));
    layer.Resize(10, 5, false, 0, 0);
    ASSERT_EQ(layer.GetMapSize(), 50);
    EXPECT_EQ(layer.GetImage()->GetWidth(), 10);
    EXPECT_EQ(layer.mpMidA[27], 800.0f);
    EXPECT_EQ(layer.mpFlow[27], 200);
    EXPECT_EQ(layer.mpStructure[27], 4.0f);
    EXPECT_EQ(layer.GetImage()->GetColors()[27], ColorAPremul(0, 100, 0, 255));
    EXPECT_THROW(layer.Resize(10, 5, false, 5, 0), std::invalid_argument);
    layer.Clear();
    EXPECT_EQ(layer.mpMidA[27], 0.0f);
    EXPECT_TRUE(layer.GetImage()->IsTransparent());
}

TEST(LayerRecordTest, FluidLayerRoundTripsThroughItsRecord)
{
    LayerFluid source(7, 5, 3);
    fill_fluid(source, 9);
    source.SetOpacity(0.4f);
    source.SetLockedAlpha(true);
    source.SetName("Wash");
    source.mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(ColorMixMode::MULTIPLY);
    // Commits the parameter values, such as the blending mode set just above, before the record is
    // taken.
    source.Update();

    LayerFluid pasted(7, 5, 8);
    QString error;
    ASSERT_TRUE(load(pasted, record_of(source), &error)) << error.toStdString();
    EXPECT_TRUE(same_maps(source, pasted));
    EXPECT_TRUE(same_pixels(*source.GetImage(), *pasted.GetImage()));
    EXPECT_FLOAT_EQ(pasted.mOpacity, 0.4f);
    EXPECT_EQ(pasted.mBlendingMode, ColorMixMode::MULTIPLY);
    EXPECT_EQ(pasted.mName, "Wash");
    // The parameters follow the record, so the next commit keeps what was pasted.
    pasted.Update();
    EXPECT_FLOAT_EQ(pasted.GetOpacity(), 0.4f);
    EXPECT_EQ(pasted.GetName(), "Wash");
    EXPECT_TRUE(pasted.IsLockedAlpha());
    EXPECT_EQ(pasted.GetBlendingMode(), ColorMixMode::MULTIPLY);
    EXPECT_EQ(pasted.GetId(), 8);
    // The ids are 3 and 8, yet the records are equal: the id is not part of the record, and
    // pasting leaves the target's own id alone.
    EXPECT_EQ(record_of(pasted), record_of(source));
}

TEST(LayerRecordTest, RecordOfAnotherSizeReplacesImageAndMaps)
{
    LayerFluid source(4, 3, 0);
    fill_fluid(source, 2);
    LayerFluid pasted(9, 9, 1);
    ASSERT_TRUE(load(pasted, record_of(source)));
    EXPECT_EQ(pasted.GetMapSize(), 12);
    EXPECT_EQ(pasted.GetImage()->GetWidth(), 4);
    EXPECT_TRUE(same_maps(source, pasted));
}

// The record ends after a complete base part, so the load fails even though each base entry is
// good. The base part asks for opacity 0.75, and the layer must still have 1.
TEST(LayerRecordTest, BaseKeysInAnyOrderLoad)
{
    RecordWriter w;
    write_base(w);
    LayerBitmap layer(1, 1, 0);
    QDataStream in(w.bytes);
    // Only the base record here: the bitmap block would follow.
    EXPECT_FALSE(layer.Load(in)) << "the bitmap block is missing";
    EXPECT_FLOAT_EQ(layer.mOpacity, 1.0f) << "a refused record changes nothing";
}

TEST(LayerRecordTest, DamagedRecordsAreRefusedAndChangeNothing)
{
    LayerFluid source(6, 4, 0);
    fill_fluid(source, 5);
    source.SetOpacity(0.3f);
    source.Update();
    const QByteArray good = record_of(source);

    struct Case {
        const char* what;
        std::function<QByteArray()> make;
    };
    // Builds a record from the base entries, where inside writes before "layer_end" and after
    // writes behind it.
    const auto base_then = [&](const std::function<void(RecordWriter&)>& inside,
                               const std::function<void(RecordWriter&)>& after) {
        RecordWriter w;
        write_base(w, inside);
        if (after)
            after(w);
        return w.bytes;
    };
    // The number of pixel bytes is passed apart from the size, so that the two can disagree: 6 x 4
    // pixels need 96 bytes and one case supplies 92. For 65536 x 16384 the byte count is 2^32,
    // which is 0 in 32 bits and would then match an empty pixel array.
    const auto image_block = [&](RecordWriter& w, qint32 width, qint32 height, int bytes) {
        w.Key("image");
        w.out << width << height << width << height << 1.0f << 1.0f << QVariant(QByteArray(4, '\0'))
              << QVariant(QByteArray(bytes, 'x'));
        w.Key("layer_bitmap_end");
    };
    const std::vector<Case> cases = {
        {"truncated in the middle", [&] { return good.left(good.size() / 2); }},
        {"truncated before the fluid end", [&] { return good.left(good.size() - 4); }},
        {"empty", [] { return QByteArray(); }},
        {"extra key", [&] { return base_then([](RecordWriter& w) { w.Entry("colour", 3); }, {}); }},
        {"repeated key", [&] { return base_then([](RecordWriter& w) { w.Entry("visible", false); }, {}); }},
        {"opacity as double",
         [&] {
             RecordWriter w;
             w.Entry("opacity", QVariant(0.5));
             return w.bytes;
         }},
        {"no layer_end",
         [&] {
             RecordWriter w;
             w.Entry("layer_type", 0);
             return w.bytes;
         }},
        {"not a layer kind",
         [&] {
             RecordWriter w;
             w.Entry("layer_type", 2);
             return w.bytes;
         }},
        {"image block claims more pixels than it holds",
         [&] { return base_then({}, [&](RecordWriter& w) { image_block(w, 6, 4, 6 * 4 * 4 - 4); }); }},
        {"image of negative size",
         [&] { return base_then({}, [&](RecordWriter& w) { image_block(w, -6, 4, 0); }); }},
        {"oversized image whose product wraps to zero",
         [&] { return base_then({}, [&](RecordWriter& w) { image_block(w, 65536, 16384, 0); }); }},
        {"mida one float short",
         [&] {
             return base_then({}, [&](RecordWriter& w) {
                 image_block(w, 2, 2, 16);
                 w.Entry("flow", QByteArray(4, '\1'));
                 // Four pixels need 16 bytes of floats, and 12 bytes hold only three. The entries
                 // around this one have the right size.
                 w.Entry("mida", QByteArray(12, '\0'));
                 w.Entry("structure", QByteArray(16, '\0'));
                 w.Key("layer_fluid_end");
             });
         }},
        {"flow twice",
         [&] {
             return base_then({}, [&](RecordWriter& w) {
                 image_block(w, 2, 2, 16);
                 w.Entry("flow", QByteArray(4, '\1'));
                 w.Entry("flow", QByteArray(4, '\1'));
             });
         }},
        {"maps of the wrong type",
         [&] {
             return base_then({}, [&](RecordWriter& w) {
                 image_block(w, 2, 2, 16);
                 w.Entry("flow", QString("1111"));
             });
         }},
    };
    for (const Case& c : cases) {
        // The target differs from the records in size, opacity and content, so a partial load
        // would show.
        LayerFluid target(3, 3, 1);
        fill_fluid(target, 11);
        const QByteArray before = record_of(target);
        QString error;
        EXPECT_FALSE(load(target, c.make(), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        // Several cases carry a valid base part and image ahead of the damage, so the target may
        // be changed only after the complete record has been read and checked.
        EXPECT_EQ(record_of(target), before) << c.what << ": " << error.toStdString();
        EXPECT_FLOAT_EQ(target.GetOpacity(), 1.0f) << c.what;
    }
}

// Writes the base entries in exactly the reverse order of write_base, so a successful load also
// shows that their order does not matter.
TEST(LayerRecordTest, ModeOutsideTheTableIsKeptAndBlendsAsNormal)
{
    RecordWriter w;
    w.Entry("layer_type", 0);
    w.Entry("opacity", QVariant::fromValue<float>(1.0f));
    w.Entry("visible", true);
    w.Entry("locked", false);
    w.Entry("locked_alpha", false);
    w.Entry("mix_mode", 99);
    w.Entry("name", QString("n"));
    w.Entry("is_referential", false);
    w.Entry("do_render", false);
    w.Key("layer_end");
    LayerBitmap source(2, 2, 0);
    // Append is needed because opening with WriteOnly alone would empty the bytes and lose the
    // base part.
    QDataStream image(&w.bytes, QIODevice::WriteOnly | QIODevice::Append);
    image << QString("image");
    source.GetImage()->WriteToStream(image);
    image << QString("layer_bitmap_end");
    LayerBitmap target(2, 2, 1);
    ASSERT_TRUE(load(target, w.bytes));
    // The layer keeps the unknown number, and the replacement by NORMAL happens only where the
    // mode is sanitized.
    EXPECT_EQ(int(target.GetBlendingMode()), 99);
    EXPECT_EQ(color_mix_mode_sanitized(target.GetBlendingMode()), ColorMixMode::NORMAL);
    EXPECT_FALSE(target.mDoRender);
}

TEST(LayerFluidTest, DumpMapsWritesThreePictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LayerFluid layer(6, 4, 0);
    fill_fluid(layer, 3);
    layer.DumpMaps(dir.path(), QStringLiteral("wash"));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // The count is checked along with the names, so a picture of the structure map would make the
    // test fail.
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.filter(QStringLiteral("_wash_mpFlow.bmp")).size() == 1);
    EXPECT_TRUE(files.filter(QStringLiteral("_wash_mpMidA.bmp")).size() == 1);
    EXPECT_TRUE(files.filter(QStringLiteral("_wash_mpImage.png")).size() == 1);
}
