// Colours that survive saving and opening again, as a user meets them: a real painter saves its document
// (drying the paint into the current layer first, as the save command does) and a fresh painter opens the
// file, with the paper texture on. Opaque pixels must come back exactly; any pixel may change by a level
// the first time, and never again after.

#include "psd_test_support.h"

#include "painter/painter_test_support.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_psd.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_aquarelle.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 48;
const std::vector<int> kAlphas = {255, 254, 200, 193, 128, 37, 1};
const int kHeight = int(kAlphas.size());

using Pixels = std::vector<ColorAPremul>;

// Row y has alpha kAlphas[y]; the colours run over the whole range, the review's paper, red and blue first.
Pixels round_trip_picture()
{
    const int reviewed[3][3] = {{245, 240, 230}, {220, 30, 30}, {40, 90, 230}};
    Pixels pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int a = kAlphas[std::size_t(y)];
            int r = (x * 37 + y * 11) % 256, g = (x * 53 + 7) % 256, b = (x * 91 + y * 5) % 256;
            if (x < 3) {
                r = reviewed[x][0];
                g = reviewed[x][1];
                b = reviewed[x][2];
            }
            ColorAPremul p;
            p = ColorA<unsigned char>(static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                      static_cast<unsigned char>(r), static_cast<unsigned char>(a));
            pixels.push_back(p);
        }
    return pixels;
}

void use_engine_kind(const char* engine)
{
    Settings settings;
    settings.beginGroup("general");
    settings.setValue("engine", QString::fromLatin1(engine));
    settings.endGroup();
}

// The paper of a new artwork: the shipped texture at the default strength, so that the texture would
// show in anything that shades the pixels with it.
void set_new_artwork_paper(Painter& painter)
{
    auto& set = painter.GetFluid()->GetParams().GetParameters();
    set.GetString(FluidParameterIds::mPaperFilename)
        ->SetValue(test_support::source_path("resources/install/Papers/Aquarelle.png").toStdString());
    set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(0.5f);
    set.GetBool(FluidParameterIds::mPaperVisible)->SetValue(true);
}

void use_new_artwork_paper(Painter& painter)
{
    set_new_artwork_paper(painter);
    painter.MainLoop();
}

std::unique_ptr<PainterAquarelle> new_local_painter(const char* engine)
{
    // The SIMD set is never stored: it is switched to once the core is set up, as "-fluid-engine simdmp"
    // does.
    const bool simd = QString::fromLatin1(engine) == "SIMDMP";
    use_engine_kind(simd ? "CPP" : engine);
    auto painter = std::make_unique<PainterAquarelle>();
    painter->SetupPainterCore(10, 10);
    if (simd)
        painter->SwitchEngine(QString("simdmp"));
    return painter;
}

void finish_local_setup(PainterAquarelle& painter)
{
    painter.StopPeriodicUpdate();
    use_new_artwork_paper(painter);
    painter.MainLoop();
}

Pixels layer_pixels_at(Painter& painter, int position)
{
    auto* layer = dynamic_cast<LayerBitmap*>(painter.GetLayerManager()->GetLayerByIndex(position));
    if (!layer)
        return {};
    const ColorAPremul* p = layer->GetImage()->GetColors();
    return Pixels(p, p + layer->GetImage()->GetPixelCount());
}

// A document of one layer of the kind holding the picture, the current one.
std::unique_ptr<PainterAquarelle> make_one_layer_document(const char* engine, LayerType::Enum kind,
                                                          const Pixels& picture)
{
    auto painter = new_local_painter(engine);
    LayerManager* layers = painter->GetLayerManager();
    PainterAquarelle* p = painter.get();
    painter->SetupNewArtwork(
        kWidth, kHeight,
        [&] {
            auto* layer =
                static_cast<LayerBitmap*>(layers->CreateNewLayer(kind, ColorA<unsigned char>(0, 0, 0, 0)));
            layers->AddLayer(layer, 0);
            std::copy(picture.begin(), picture.end(), layer->GetImage()->GetColors());
            layer->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, kWidth - 1, kHeight - 1));
            layers->SetCurrentLayerByIndex(0, true);
            // As a placed picture: the amounts from the alpha, and the engine takes the layer.
            if (auto* fluid = dynamic_cast<LayerFluid*>(layer)) {
                fluid->UpdateMidAFromImage();
                p->GetFluid()->GetEngine()->LoadFromLayerFluid(fluid);
            }
        },
        false);
    finish_local_setup(*painter);
    return painter;
}

void save_as_the_command_does(Painter& painter, const QString& path)
{
    painter.DryFluidToActiveLayer(true);
    if (path.endsWith(".psd"))
        FileFormatPsd(&painter).Save(path);
    else
        FileFormatAquarelle(&painter).Save(path, nullptr);
}

// Opens the file into the painter as the main window does; the top layer is current.
void open_as_the_command_does(Painter& painter, const QString& path)
{
    bool loaded = false;
    if (path.endsWith(".psd")) {
        QSize size;
        EXPECT_TRUE(FileFormatPsd(&painter).Ping(path, &size));
        painter.SetupNewArtwork(
            float(size.width()), float(size.height()),
            [&] {
                loaded = FileFormatPsd(&painter).Load(path);
                painter.GetLayerManager()->SetCurrentLayerByIndex(0, true);
            },
            false);
    } else {
        FileFormatAquarelle format(&painter);
        std::pair<float, float> size{0.0f, 0.0f};
        int count = 0, boundary = 0, units = 0;
        float sampling = 1.0f;
        EXPECT_TRUE(format.CheckFile(path, &size, &count, &boundary, &units, &sampling));
        painter.SetupNewArtwork(
            size.first, size.second, [&] { loaded = format.Load(path); }, false);
    }
    EXPECT_TRUE(loaded) << path.toStdString();
}

std::unique_ptr<PainterAquarelle> open_in_new_painter(const char* engine, const QString& path)
{
    auto painter = new_local_painter(engine);
    open_as_the_command_does(*painter, path);
    finish_local_setup(*painter);
    return painter;
}

// Per alpha of the pixels before: how many differ and by how much at most; "" when none does.
std::string describe_changes(const Pixels& before, const Pixels& after)
{
    if (before.size() != after.size())
        return "the layer has another size";
    std::map<int, std::pair<int, int>> byAlpha;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const ColorAPremul a = before[i], b = after[i];
        const int d =
            std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        if (!d)
            continue;
        auto& entry = byAlpha[a.a];
        ++entry.first;
        entry.second = std::max(entry.second, d);
    }
    std::ostringstream out;
    for (const auto& [alpha, entry] : byAlpha)
        out << "alpha " << alpha << ": " << entry.first << " pixels, up to " << entry.second << " levels; ";
    return out.str();
}

// The worst change of the pixels with the given alpha.
int worst_change_of(const Pixels& before, const Pixels& after, bool opaque)
{
    int worst = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if ((before[i].a == 255) != opaque)
            continue;
        const ColorAPremul a = before[i], b = after[i];
        worst = std::max(
            {worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
    return worst;
}

struct RoundTripCase {
    const char* name;
    LayerType::Enum kind;
    const char* suffix;
    const char* engine;
};

void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}

class ColourRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

} // namespace

TEST_P(ColourRoundTrip, OpaquePixelsComeBackAndNothingChangesTheSecondTime)
{
    const RoundTripCase c = GetParam();
    QTemporaryDir dir;
    const Pixels picture = round_trip_picture();
    auto document = make_one_layer_document(c.engine, c.kind, picture);
    const Pixels original = layer_pixels_at(*document, 0);
    ASSERT_EQ(describe_changes(picture, original), "") << "the layer holds the picture before it is saved";

    const QString first = dir.path() + "/first." + c.suffix;
    save_as_the_command_does(*document, first);
    document.reset();
    auto reopened = open_in_new_painter(c.engine, first);
    // The opened layer is on top; a PSD brings the paper picture as a layer below it.
    const Pixels once = layer_pixels_at(*reopened, 0);
    EXPECT_EQ(worst_change_of(original, once, true), 0) << describe_changes(original, once);
    EXPECT_LE(worst_change_of(original, once, false), 1) << describe_changes(original, once);

    const QString second = dir.path() + "/second." + c.suffix;
    save_as_the_command_does(*reopened, second);
    reopened.reset();
    auto again = open_in_new_painter(c.engine, second);
    EXPECT_EQ(describe_changes(once, layer_pixels_at(*again, 0)), "");
}

INSTANTIATE_TEST_SUITE_P(
    KindsFormatsEngines, ColourRoundTrip,
    ::testing::Values(RoundTripCase{"bitmap_tav", LayerType::BITMAP, "tav", "CPP"},
                      RoundTripCase{"fluid_tav", LayerType::FLUID, "tav", "CPP"},
                      RoundTripCase{"bitmap_psd", LayerType::BITMAP, "psd", "CPP"},
                      RoundTripCase{"fluid_psd", LayerType::FLUID, "psd", "CPP"},
                      RoundTripCase{"fluid_tav_simd", LayerType::FLUID, "tav", "SIMDMP"},
                      RoundTripCase{"fluid_psd_simd", LayerType::FLUID, "psd", "SIMDMP"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A file of another program, opened and saved again: psd-tools finds every opaque pixel of every layer
// as the other program wrote it, and a second open and save changes no pixel.
TEST(ColourRoundTripPsd, AnotherProgramsLayersComeBackFromOurSave)
{
    QTemporaryDir dir;
    const QString theirs = psd_test::write_with_python(dir.path(), "review");
    const QJsonObject input = psd_test::psd_tools_read(theirs);

    auto painter = open_in_new_painter("CPP", theirs);
    ASSERT_EQ(painter->GetLayerManager()->GetLayerCount(), 3);
    const QString ours = dir.path() + "/ours.psd";
    save_as_the_command_does(*painter, ours);
    painter.reset();
    const QJsonObject once = psd_test::psd_tools_read(ours);

    painter = open_in_new_painter("CPP", ours);
    const QString again = dir.path() + "/again.psd";
    save_as_the_command_does(*painter, again);
    painter.reset();
    const QJsonObject twice = psd_test::psd_tools_read(again);

    for (const char* name : {"paper", "red", "blue"}) {
        const std::vector<unsigned char> a = psd_test::psd_tools_layer(input, name);
        const std::vector<unsigned char> b = psd_test::psd_tools_layer(once, name);
        const std::vector<unsigned char> c = psd_test::psd_tools_layer(twice, name);
        ASSERT_FALSE(a.empty()) << name;
        ASSERT_EQ(b.size(), a.size()) << name;
        int opaque = 0, changed = 0;
        std::ostringstream first;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            if (a[i + 3] != 255)
                continue;
            ++opaque;
            if (std::equal(a.begin() + long(i), a.begin() + long(i) + 4, b.begin() + long(i)))
                continue;
            if (!changed++)
                first << "pixel " << i / 4 << ": (" << int(a[i]) << "," << int(a[i + 1]) << ","
                      << int(a[i + 2]) << ") became (" << int(b[i]) << "," << int(b[i + 1]) << ","
                      << int(b[i + 2]) << ")";
        }
        EXPECT_EQ(changed, 0) << name << " " << first.str();
        EXPECT_GT(opaque, 0) << name;
        EXPECT_EQ(c, b) << name << ": the second save changed pixels";
    }
}

// A watercolour stroke on a transparent layer, painted and dried by the real painter thread, then saved,
// opened and saved again ten times over: the saved layer never changes.
class ColourRoundTripPainting : public ::testing::TestWithParam<const char*> {};

TEST_P(ColourRoundTripPainting, AWatercolourSavedTenTimesKeepsItsColours)
{
    painter_test::Watchdog watchdog(600);
    use_engine_kind("CPP");
    QTemporaryDir dir;
    const QString path = dir.path() + "/painting." + GetParam();
    painter_test::ThreadedPainter rig;
    ASSERT_TRUE(rig.Run([&] {
        GUI_PauseResume_ScopedGuard guard(rig.painter);
        rig.painter->SetupPainterCore(10, 10);
        LayerManager* layers = rig.painter->GetLayerManager();
        rig.painter->SetupNewArtwork(
            240, 160,
            [layers] {
                layers->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
                layers->SetCurrentLayerByIndex(0, true);
            },
            false);
        set_new_artwork_paper(*rig.painter);
    }));
    rig.ApplyWatercolorPreset(30.0f);
    rig.WaitPasses(2);
    // Two colours crossing while wet: where they mix, the paint holds colours between whole levels.
    const QColor colours[2] = {QColor(220, 30, 30), QColor(40, 90, 230)};
    for (int k = 0; k < 2; ++k) {
        rig.Run([&] { rig.painter->SetCurrentColor(colours[k]); });
        rig.Stroke(40, k ? 120 : 40, 200, k ? 40 : 120, 12);
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                int n = 0;
                rig.Run([&] { n = rig.painter->GetActions()->GetCount(); });
                return n == k + 1;
            },
            60000))
            << "stroke " << k << " is done";
    }

    Pixels saved;
    rig.Run([&] {
        save_as_the_command_does(*rig.painter, path);
        saved = layer_pixels_at(*rig.painter, 0);
    });
    int translucent = 0;
    for (const ColorAPremul& p : saved)
        translucent += p.a != 0 && p.a != 255;
    ASSERT_GT(translucent, 100) << "the stroke has partly transparent paint";

    for (int round = 1; round <= 10; ++round) {
        rig.Run([&] {
            GUI_PauseResume_ScopedGuard guard(rig.painter);
            open_as_the_command_does(*rig.painter, path);
            set_new_artwork_paper(*rig.painter);
        });
        rig.WaitPasses(3);
        Pixels again;
        rig.Run([&] {
            save_as_the_command_does(*rig.painter, path);
            again = layer_pixels_at(*rig.painter, 0);
        });
        ASSERT_EQ(describe_changes(saved, again), "") << "save " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourRoundTripPainting, ::testing::Values("tav", "psd"));
