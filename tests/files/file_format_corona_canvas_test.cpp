// What a corona archive carries beside its records: the resolution in its pictures' dots per metre,
// the layer pictures found by their names, the preview of what the canvas shows, and the tangent factor
// that shapes the keys' handles as they are stored (in ".tav" too).
#include "files/file_format_aquarelle.h"
#include "files/file_format_corona.h"
#include "model/animation/animation_manager.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_test_support.h"

#include "support/archive_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archive_test;
using namespace painter_test;

namespace {

QByteArray png_of(const QColor& colour, int w, int h, int dotsPerMetre)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray entry_data(const QString& path, const QString& name)
{
    std::vector<Entry> entries;
    if (!read_entries(path, &entries))
        return QByteArray();
    for (const Entry& e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

// Dots per inch as ImageMagick reads them from a picture.
double identified_dpi(const QByteArray& png, const QString& folder)
{
    QFile file(folder + "/seen.png");
    if (!file.open(QIODevice::WriteOnly))
        return -1.0;
    file.write(png);
    file.close();
    QProcess identify;
    identify.start("identify", {"-units", "PixelsPerInch", "-format", "%x", file.fileName()});
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        return -1.0;
    return QString::fromUtf8(identify.readAllStandardOutput()).trimmed().toDouble();
}

LayerCorona* add_corona(Painter& painter)
{
    LayerManager* layers = painter.GetLayerManager();
    auto* corona = dynamic_cast<LayerCorona*>(layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0}));
    if (!corona)
        return nullptr;
    layers->AddLayer(corona, layers->GetLayerCount());
    layers->SetCurrentLayerById(corona->GetId(), true);
    return corona;
}

LayerCorona* only_corona(Painter& painter)
{
    LayerCorona* found = nullptr;
    for (int i = 0; i < painter.GetLayerManager()->GetLayerCount(); ++i)
        if (auto* l = dynamic_cast<LayerCorona*>(painter.GetLayerManager()->GetLayerByIndex(i)))
            found = l;
    return found;
}

} // namespace

// The canvas resolution goes out as the pictures' dots per metre (the fraction cut off) and comes back
// from them, so a 300 dpi document opens at 300 dpi and not at the 72 of a new canvas.
TEST(FileFormatCoronaCanvas, TheResolutionTravelsInThePicturesDotsPerMetre)
{
    set_engine_setting("CPP");
    struct Case {
        float dpi;
        int dotsPerMetre;
        float reopened;
    };
    const Case cases[] = {{300.0f, 11811, float(11811.0 * 0.0254)},
                          {72.0f, 2834, 71.98359680175781f},
                          {150.0f, 5905, float(5905.0 * 0.0254)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        QTemporaryDir dir;
        const QString path = dir.filePath("dpi.nvx");
        PainterAquarelle source;
        setup_local(source, 48, 36);
        LayerManager* layers = source.GetLayerManager();
        Layer* bitmap = layers->CreateNewLayer(LayerType::BITMAP, {0, 0, 0, 0});
        layers->AddLayer(bitmap, layers->GetLayerCount());
        source.GetCanvas()->mResolution = c.dpi;
        FileFormatCorona::Save(&source, path);

        // The bitmap layer is the archive's only layer record: its picture is "layer0.png".
        for (const char* name : {"canvas.png", "layer0.png"}) {
            QImage picture;
            ASSERT_TRUE(picture.loadFromData(entry_data(path, name))) << name;
            EXPECT_EQ(picture.dotsPerMeterX(), c.dotsPerMetre) << name;
            EXPECT_EQ(picture.dotsPerMeterY(), c.dotsPerMetre) << name;
        }
        EXPECT_NEAR(identified_dpi(entry_data(path, "canvas.png"), dir.path()), c.reopened, 0.01);

        PainterAquarelle target;
        setup_local(target, 48, 36);
        ASSERT_EQ(target.GetCanvas()->mResolution, 72.0f);
        FileFormatCorona::Load(&target, path);
        EXPECT_FLOAT_EQ(target.GetCanvas()->mResolution, c.reopened);
    }
}

// A layer's picture is any entry with "layer" and the position in its name; of two for one position
// the later in the archive gives the pixels and the resolution. Entries of positions the description
// has no layer for are passed over.
TEST(FileFormatCoronaCanvas, LayerPicturesAreFoundByTheirNamesAndTheLastReadGivesTheResolution)
{
    CoronaArtwork art;
    art.width = 40;
    art.height = 30;
    CoronaArtworkLayer bitmap;
    bitmap.name = "Paper";
    bitmap.image = QImage(40, 30, QImage::Format_ARGB32);
    bitmap.image.fill(Qt::white);
    art.layers.push_back(bitmap);
    const QByteArray xml = FileFormatCorona::DescriptionText(art).toUtf8();
    const QByteArray red72 = png_of(Qt::red, 40, 30, 2834);
    const QByteArray blue300 = png_of(Qt::blue, 40, 30, 11811);

    struct Case {
        const char* what;
        std::vector<Entry> pictures;
        QColor colour; // invalid: no picture
        float resolution;
    };
    const Case cases[] = {
        {"a longer name", {{"old_layer0_copy.png", blue300}}, QColor(Qt::blue), float(11811.0 * 0.0254)},
        {"exact, then longer",
         {{"layer0.png", red72}, {"old_layer0_copy.png", blue300}},
         QColor(Qt::blue),
         float(11811.0 * 0.0254)},
        {"longer, then exact",
         {{"old_layer0_copy.png", blue300}, {"layer0.png", red72}},
         QColor(Qt::red),
         71.98359680175781f},
        {"a position without a layer", {{"layer7.png", blue300}}, QColor(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("names.nvx");
        std::vector<Entry> entries{{"artwork.xml", xml}};
        entries.insert(entries.end(), c.pictures.begin(), c.pictures.end());
        entries.emplace_back("canvas.png", png_of(Qt::green, 40, 30, 3937));
        ASSERT_TRUE(write_entries(path, entries));
        const CoronaArtwork back = FileFormatCorona::Read(path);
        ASSERT_EQ(back.layers.size(), 1u);
        if (c.colour.isValid()) {
            ASSERT_FALSE(back.layers[0].image.isNull());
            EXPECT_EQ(back.layers[0].image.pixelColor(5, 5), c.colour);
        } else {
            EXPECT_TRUE(back.layers[0].image.isNull());
        }
        EXPECT_FLOAT_EQ(back.resolution, c.resolution);
        // A bitmap layer without its picture opens empty, and the open says so.
        EXPECT_EQ(back.notes, c.colour.isValid()
                                  ? QStringList()
                                  : QStringList("The archive holds no picture for these layers; they open "
                                                "empty: layer0.png ('Paper')"));
    }
}

// "canvas.png" is what the canvas shows: while a cached animation frame stands for the layers, that
// frame, brought to the document's full size at a sample factor; otherwise the composed canvas.
TEST(FileFormatCoronaCanvas, ThePreviewIsTheCachedFrameWhileTheCanvasShowsIt)
{
    set_engine_setting("CPP");
    struct Case {
        bool shown;
        float factor;
    };
    const Case cases[] = {{true, 1.0f}, {true, 2.0f}, {false, 1.0f}};
    AnimationManager& store = AnimationManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? (c.factor == 1.0f ? "shown" : "shown, reduced") : "not shown");
        QTemporaryDir dir;
        const QString path = dir.filePath("preview.nvx");
        PainterAquarelle source;
        setup_local(source, 120, 90);
        LayerCorona* corona = add_corona(source);
        ASSERT_NE(corona, nullptr);
        ParameterCoord2f* pos = corona->GetCoronaFields()->FieldAt(0)->Pos();
        keyframe_store().SetKeyframe(pos, CurveKeyframe(1, {10, 20}), true, false);
        keyframe_store().SetKeyframe(pos, CurveKeyframe(20, {60, 40}), true, false);
        source.SetSampleFactor_Process(c.factor, false);
        store.SetCurrentFrame(5);
        const QSize current(source.GetCanvas()->GetImage()->GetWidth(),
                            source.GetCanvas()->GetImage()->GetHeight());
        QPixmap frame(current);
        frame.fill(QColor(250, 0, 0));
        store.frameCache.SetFrame(5, frame, store.frameCache.GetTargetIterations());
        ASSERT_TRUE(store.IsFrameCached(-1));
        store.showCachedFrame.store(c.shown);

        FileFormatCorona::Save(&source, path);
        QImage preview;
        ASSERT_TRUE(preview.loadFromData(entry_data(path, "canvas.png")));
        EXPECT_EQ(preview.size(), QSize(120, 90));
        const QColor seen = preview.pixelColor(preview.width() - 2, preview.height() - 2);
        if (c.shown)
            EXPECT_EQ(seen, QColor(250, 0, 0));
        else
            EXPECT_NE(seen, QColor(250, 0, 0));

        store.showCachedFrame.store(false);
        store.ClearKeyframes();
        store.SetCurrentFrame(1);
    }
}

// The keys of a field take their automatic handles from the file's tangent factor, not from the one
// the program had before the file was opened: through the corona archive and through ".tav".
TEST(FileFormatCoronaCanvas, KeysOpenWithTheHandlesOfTheFilesTangentFactor)
{
    set_engine_setting("CPP");
    AnimationManager& store = AnimationManager::Instance();
    const Keyframe first(1, {10.0f, 20.0f}), middle(10, {60.0f, 30.0f}), last(30, {70.0f, 90.0f});
    auto handles_at = [&](float tight) {
        AnimationManager manager;
        manager.tight = tight;
        Keyframe k = middle;
        manager.ComputeAutoHandles(first, k, last);
        return k;
    };
    const Keyframe expected = handles_at(0.2f);
    ASSERT_NE(expected.in_handles, handles_at(0.45f).in_handles);

    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "tav" : "nvx");
        QTemporaryDir dir;
        const QString path = dir.filePath(native ? "keys.tav" : "keys.nvx");
        store.tight = 0.2f;
        PainterAquarelle source;
        setup_local(source, 160, 120);
        LayerCorona* corona = add_corona(source);
        ASSERT_NE(corona, nullptr);
        ParameterCoord2f* pos = corona->GetCoronaFields()->FieldAt(1)->Pos();
        for (const Keyframe& k : {first, middle, last})
            keyframe_store().SetKeyframe(pos, CurveKeyframe(k.frame, k.values), true, false);
        if (native)
            FileFormatAquarelle(&source).Save(path, nullptr);
        else
            FileFormatCorona::Save(&source, path);

        // Another document's factor stands when the file is opened.
        store.tight = 0.45f;
        PainterAquarelle target;
        setup_local(target, 160, 120);
        if (native) {
            FileFormatAquarelle format(&target);
            std::pair<float, float> size{0.0f, 0.0f};
            int count = 0, boundary = 0, units = 0;
            float sampling = 1.0f;
            ASSERT_TRUE(format.CheckFile(path, &size, &count, &boundary, &units, &sampling));
            bool loaded = false;
            target.SetupNewArtwork(
                size.first, size.second, [&] { loaded = format.Load(path); }, false);
            ASSERT_TRUE(loaded);
        } else {
            FileFormatCorona::Load(&target, path);
        }
        EXPECT_FLOAT_EQ(store.tight, 0.2f);
        LayerCorona* loaded = only_corona(target);
        ASSERT_NE(loaded, nullptr);
        const std::vector<CurveKeyframe> keys =
            keyframe_store().GetKeyframes(loaded->GetCoronaFields()->FieldAt(1)->Pos());
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[1].frame, 10);
        ASSERT_EQ(keys[1].in_handles.size(), 2u);
        ASSERT_EQ(keys[1].out_handles.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(keys[1].in_handles[i], expected.in_handles[i]) << i;
            EXPECT_FLOAT_EQ(keys[1].out_handles[i], expected.out_handles[i]) << i;
        }
    }
    store.tight = 0.45f;
    store.ClearKeyframes();
}
