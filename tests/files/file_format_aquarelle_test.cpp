/*
 * Builds documents in memory, saves them with FileFormatAquarelle, then inspects the archive's
 * entries or reopens it and compares the result with the source. Pixels and maps come from fixed
 * formulas and seeds, so layers can be told apart and runs compared. open_artwork follows the
 * order the format is used in: check, painter of the stored size, check again, load. Two things
 * outlive a single test: the Papers folder, emptied by clear_papers, and the AnimationManager
 * singleton, which saving reads and loading writes. Tests that depend on either must reset it
 * first.
 */
#include "archive_test_support.h"
#include "support/animation_store_reset.h"

#include "core/platform_paths.h"
#include "core/random_generator.h"
#include "files/archive_text.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_corona.h"
#include "model/image/color_mix_mode_names.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <omp.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// Premultiplied pixels with every kind of alpha; opaque in the left quarter.
void fill_pixels(Image& image, int seed)
{
    // Each channel is scaled by alpha, so it never exceeds alpha, as premultiplied colour
    // requires. In a 37 wide image columns 0 to 8 are opaque. At x 10, y 0, seed 0 alpha is 370 %
    // 256 = 114 and the first channel 110 * 114 / 255 = 49.
    ColorAPremul* px = image.GetColors();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int a = x < image.GetWidth() / 4 ? 255 : (x * 37 + y * 53 + seed * 91) % 256;
            const auto ch = [&](int k) {
                return static_cast<unsigned char>(((x * (11 + k) + y * (7 + 3 * k) + seed * 29) % 256) * a /
                                                  255);
            };
            px[std::size_t(y) * image.GetWidth() + x] =
                ColorAPremul(ch(0), ch(1), ch(2), static_cast<unsigned char>(a));
        }
    // The pixels were written through the raw pointer, so the image has to be told that all of it
    // changed. The box names the last column and row, not the size.
    image.NotifyChanged(BoundingBox<int>(0, 0, image.GetWidth() - 1, image.GetHeight() - 1));
}

// Fills all three maps from one seeded sequence, so a layer's contents follow from its seed and a
// mix-up between layers shows. Amounts go below zero for draws under 137 (136 * 0.731 - 100 =
// -0.584), so clamping or a change of number type on the way through the file would be noticed.
void fill_maps(LayerFluid& layer, int seed)
{
    RandomGenerator rng{std::uint32_t(seed)};
    for (qint64 i = 0; i < layer.GetMapSize(); ++i) {
        layer.mpFlow[i] = static_cast<unsigned char>(rng.Next() & 0xff);
        layer.mpMidA[i] = float(rng.Next()) * 0.731f - 100.0f;
        layer.mpStructure[i] = float(rng.Next()) / 32767.0f;
    }
}

QString make_paper(const QString& dir, const QString& name, QRgb color)
{
    QImage paper(16, 8, QImage::Format_ARGB32);
    paper.fill(color);
    const QString path = dir + "/" + name;
    EXPECT_TRUE(paper.save(path, "PNG"));
    return path;
}

// The values differ from each other so that swapped attributes show up. 0.0025 has no exact binary
// form, so it comes back equal only if the text keeps enough digits. The expected description
// further down relies on these numbers too.
void set_paper(TestPainter& p, const QString& path)
{
    auto& set = p.FluidSet();
    set.GetString(FluidParameterIds::mPaperFilename)->SetValue(path.toStdString());
    set.GetColor(FluidParameterIds::mPaperColor)->SetValue(ColorA<unsigned char>(0x30, 0x20, 0x10, 0xff));
    set.GetBool(FluidParameterIds::mPaperVisible)->SetValue(false);
    set.GetFloat(FluidParameterIds::renderPaperMultiplier)->SetValueOutClamped(0.25f);
    set.GetFloat(FluidParameterIds::plasterShiness)->SetValueOutClamped(0.0025f);
    set.GetFloat(FluidParameterIds::mPaperScale)->SetValueOutClamped(1.5f);
}

// Opens an archive as the main window does: the check, a fresh painter of the stored size, the load.
std::unique_ptr<TestPainter> open_artwork(const QString& path, FileFormatAquarelle** formatOut = nullptr)
{
    // The check works without a painter, which it must, since the painter can only be made once
    // the stored size is known.
    FileFormatAquarelle check(nullptr);
    std::pair<float, float> size;
    int layers = 0, boundary = 0, units = 0;
    float sampling = 0.0f;
    if (!check.CheckFile(path, &size, &layers, &boundary, &units, &sampling))
        return nullptr;
    auto painter = std::make_unique<TestPainter>(int(size.first), int(size.second));
    // Boundary and units come from the check's outputs and are put on the canvas here, before the
    // load.
    painter->mCanvas.mSafeBoundary = boundary;
    painter->mCanvas.mUnits = Units::Enum(units);
    // Static so that the pointer handed out through formatOut outlives this call. The next call
    // replaces the object, and the earlier pointer must not be used after that.
    static std::unique_ptr<FileFormatAquarelle> format;
    format = std::make_unique<FileFormatAquarelle>(painter.get());
    std::pair<float, float> again;
    // The first check ran on another object, so it is repeated on the one that will load.
    format->CheckFile(path, &again, &layers, &boundary, &units, &sampling);
    if (!format->Load(path))
        return nullptr;
    if (formatOut)
        *formatOut = format.get();
    return painter;
}

// The temporary folder and every archive in it are removed when the fixture goes out of scope, so
// it must outlive all use of its paths.
struct Fixture {
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
};

QString papers_folder()
{
    return user_data_path() + "/Papers";
}

// The library numbers a new paper whose name is taken, so a leftover file could turn an expected
// "Rough.png" into "Rough 2.png". Tests that check paper names or count files start with this.
void clear_papers()
{
    QDir(papers_folder()).removeRecursively();
}

} // namespace

// Saves and reopens a three-layer document at two resolutions, comparing settings by value and
// maps by their bytes. The odd size of 37 by 21 makes swapped dimensions or a wrong row length
// visible.
TEST(FileFormatAquarelle, RoundTripsADocumentExactly)
{
    clear_papers();
    Fixture f;
    for (const float dpi : {72.0f, 300.0f}) {
        TestPainter p(37, 21);
        p.mCanvas.mResolution = dpi;
        set_paper(p, make_paper(f.dir.path(), "Rough.Paper.png", qRgba(200, 190, 180, 255)));
        // These names cover markup characters, text that already looks like an entity and must not
        // be decoded once too often, and non-ASCII letters with a tab, which XML turns into a
        // space inside an attribute unless it is written as a character reference.
        const std::string names[] = {"a\"b'c<d>e&f", "literal &lt; and &amp;quot;", "Lé B ümlaut\tтест"};
        LayerFluid* layers[3];
        for (int i = 0; i < 3; ++i) {
            layers[i] = p.AddFluid(names[i]);
            fill_pixels(*layers[i]->GetImage(), i);
            fill_maps(*layers[i], i + 1);
        }
        layers[0]->SetOpacity(0.35f);
        layers[0]->SetLocked(true);
        layers[1]->SetVisible(false);
        layers[1]
            ->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)
            ->SetValue(int(ColorMixMode::MULTIPLY));
        layers[1]->SetLockedAlpha(true);
        layers[2]
            ->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)
            ->SetValue(int(ColorMixMode::LUMINOSITY));
        layers[2]->mParameters.GetBool(LayerParameterIds::IS_REFERENTIAL)->SetValue(true);
        // Drying goes into the current layer, so layer 1 must be made current before the engine's
        // paint is dried.
        p.mManager.SetCurrentLayerByIndex(1, true);

        // Wet paint in the engine, dried into the current layer as the save path does first.
        p.mpEngine->LoadFromLayerFluid(layers[1]);
        // The engine's grid has a margin of 4 cells, so grid cell (10, 10) lies over pixel (6, 6),
        // and the flow set at (11, 10) arrives at pixel (7, 6), index 6 * 37 + 7.
        p.mpEngine->mMass.Current()[p.mpEngine->mGridWidth * 10 + 10] = 3.0f;
        p.mpEngine->mDensA.Current()[p.mpEngine->mGridWidth * 10 + 10] = 250.0f;
        p.mpEngine->mpFlow[p.mpEngine->mGridWidth * 10 + 11] = 77;
        p.DryFluidToActiveLayer(true);
        EXPECT_EQ(layers[1]->mpFlow[6 * 37 + 7], 77);

        const QString path = f.Path(QString("art%1.tav").arg(dpi));
        FileFormatAquarelle format(&p);
        QImage scratch(37, 21, QImage::Format_ARGB32);
        const ArtworkSaveReport report = format.Save(path, &scratch);
        EXPECT_TRUE(report.Notes().isEmpty());

        std::vector<Entry> entries;
        QString comment;
        ASSERT_TRUE(read_entries(path, &entries, &comment));
        // The order matters as well as the names: the description comes first, then four entries
        // per layer, then the canvas and the paper. The canvas therefore sits at index 1 + 3 * 4 =
        // 13, which is used below.
        const std::vector<QString> expected = {
            "artwork.xml",          "layer0.png",           "layer0_structure.dat",
            "layer0_mida.dat",      "layer0_flow.dat",      "layer1.png",
            "layer1_structure.dat", "layer1_mida.dat",      "layer1_flow.dat",
            "layer2.png",           "layer2_structure.dat", "layer2_mida.dat",
            "layer2_flow.dat",      "canvas.png",           "paper.png"};
        EXPECT_EQ(entry_names(entries), expected);
        EXPECT_EQ(comment, "Created in Tavrine 2");
        for (const Entry& e : entries)
            EXPECT_EQ(e.method, Z_DEFLATED) << e.name.toStdString();
        // The paper is stored as the bytes of its file, not encoded again. That is what lets the
        // library recognise it as identical on loading.
        EXPECT_EQ(entries.back().data,
                  file_bytes(p.FluidSet().GetString(FluidParameterIds::mPaperFilename)->GetValue().c_str()));
        QImage canvasPicture;
        ASSERT_TRUE(canvasPicture.loadFromData(entries[13].data));
        EXPECT_EQ(canvasPicture.size(), QSize(37, 21));
        EXPECT_EQ(canvasPicture.dotsPerMeterX(), archive_text::dots_per_metre(dpi));

        FileFormatAquarelle* loadedFormat = nullptr;
        std::unique_ptr<TestPainter> q = open_artwork(path, &loadedFormat);
        ASSERT_TRUE(q);
        EXPECT_EQ(loadedFormat->GetFileFormatVersion(), 2);
        ASSERT_EQ(q->mManager.GetLayerCount(), 3);
        EXPECT_EQ(q->mManager.GetCurrentLayerIndex(), 1);
        // The file holds whole dots per metre, so 72 dpi is stored as 2835, which is 72.009 dpi
        // when converted back. Equality needs the reader to round.
        EXPECT_EQ(q->mCanvas.mResolution, dpi) << "the resolution comes back without drift";
        for (int i = 0; i < 3; ++i) {
            auto* a = layers[i];
            auto* b = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(i));
            ASSERT_TRUE(b);
            EXPECT_EQ(b->GetName(), a->GetName());
            EXPECT_EQ(b->GetOpacity(), a->GetOpacity());
            EXPECT_EQ(b->IsVisible(), a->IsVisible());
            EXPECT_EQ(b->IsLocked(), a->IsLocked());
            EXPECT_EQ(b->IsLockedAlpha(), a->IsLockedAlpha());
            EXPECT_EQ(b->IsReferential(), a->IsReferential());
            EXPECT_EQ(b->GetBlendingMode(), a->GetBlendingMode());
            const qint64 n = a->GetMapSize();
            ASSERT_EQ(b->GetMapSize(), n);
            // Flow has one byte per cell and the other two maps four. Comparing bytes demands the
            // identical float, not one that is merely close.
            EXPECT_EQ(std::memcmp(a->mpFlow.get(), b->mpFlow.get(), std::size_t(n)), 0);
            EXPECT_EQ(std::memcmp(a->mpMidA.get(), b->mpMidA.get(), std::size_t(n) * 4), 0);
            EXPECT_EQ(std::memcmp(a->mpStructure.get(), b->mpStructure.get(), std::size_t(n) * 4), 0);
            // Straight alpha in the PNG, rounded out of premultiplication: every pixel comes back.
            const ColorAPremul* pa = a->GetImage()->GetColors();
            const ColorAPremul* pb = b->GetImage()->GetColors();
            // A premultiplied 49 at alpha 114 is 109.6 as straight colour. Rounded to 110 it
            // returns as 110 * 114 / 255 = 49, while a truncated 109 would give 48.7 and could
            // lose a step.
            int worst = 0;
            for (qint64 k = 0; k < n; ++k) {
                ASSERT_EQ(pa[k].a, pb[k].a);
                const int d = std::max(
                    {std::abs(pa[k].r - pb[k].r), std::abs(pa[k].g - pb[k].g), std::abs(pa[k].b - pb[k].b)});
                // Opaque pixels are asserted one by one so that a failure names the pixel. For the
                // others the largest difference is collected and checked once after the loop.
                if (pa[k].a == 255) {
                    ASSERT_EQ(d, 0) << "pixel " << k;
                }
                worst = std::max(worst, d);
            }
            EXPECT_EQ(worst, 0);
        }
        // The engine holds the wet layer's paint again.
        const auto* flowA = p.mpEngine->mpFlow.get();
        const auto* flowB = q->mpEngine->mpFlow.get();
        // This is the same grid cell that was set before saving, so loading has put the current
        // layer's flow into the engine with the same margin.
        EXPECT_EQ(flowB[q->mpEngine->mGridWidth * 10 + 11], 77);
        EXPECT_EQ(std::memcmp(flowA, flowB, std::size_t(q->mpEngine->mCellCount)), 0);

        auto& set = q->FluidSet();
        EXPECT_EQ(set.GetColor(FluidParameterIds::mPaperColor)->GetValue(),
                  ColorA<unsigned char>(0x30, 0x20, 0x10, 0xff));
        EXPECT_FALSE(set.GetBool(FluidParameterIds::mPaperVisible)->GetValue());
        EXPECT_EQ(set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue(), 0.25f);
        EXPECT_EQ(set.GetFloat(FluidParameterIds::plasterShiness)->GetValue(), 0.0025f);
        EXPECT_EQ(set.GetFloat(FluidParameterIds::mPaperScale)->GetValue(), 1.5f);
        const QString paper =
            QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
        // The reopened document refers to the library's copy, not to the file the paper was first
        // chosen from.
        EXPECT_EQ(QFileInfo(paper).absolutePath(), QFileInfo(papers_folder()).absoluteFilePath());
        // The name is cut at its first dot, so "Rough.Paper.png" is kept as "Rough.png".
        EXPECT_EQ(QFileInfo(paper).fileName(), "Rough.png");
        EXPECT_EQ(file_bytes(paper), entries.back().data);
    }
    // Both saves carried the same paper: the library holds it once.
    EXPECT_EQ(QDir(papers_folder()).entryList(QDir::Files).size(), 1);
}

// Pins the description character by character, so a change in attribute order, number format or
// indentation fails here even if the reader would still accept it.
TEST(FileFormatAquarelle, WritesTheDescriptionLineByLine)
{
    clear_papers();
    // The timeline line is written from the process-wide store, so values left by another test
    // would change the expected text.
    test_support::reset_animation_store();
    AnimationManager::Instance().tight = 0.45f;
    Fixture f;
    TestPainter p(1000, 800);
    set_paper(p, make_paper(f.dir.path(), "Aquarelle.png", qRgba(255, 255, 255, 255)));
    p.FluidSet()
        .GetColor(FluidParameterIds::mPaperColor)
        ->SetValue(ColorA<unsigned char>(255, 255, 255, 255));
    LayerFluid* layer = p.AddFluid("a\"b & R&D");
    layer->SetOpacity(0.5f);
    p.mManager.SetCurrentLayerByIndex(0, true);
    const QString path = f.Path("a.tav");
    FileFormatAquarelle(&p).Save(path, nullptr);
    std::vector<Entry> entries;
    ASSERT_TRUE(read_entries(path, &entries));
    // The name is escaped twice: a quote becomes &quot; and then &amp;quot;, an ampersand &amp;
    // and then &amp;amp;. Floats appear in short form: 0.45f is really 0.449999988 but is written
    // as 0.45. The paper is named without its extension.
    const QString expected =
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<aquarelle_artwork version='201' version_str='2.0.1' file_format_version='2'>\n"
        "\t<canvas width='1000' height='800' units='0' safe_boundary='0'/>\n"
        "\t<paper name='Aquarelle' bg_color='#ffffffff' visibility='0' texture_strength='0.25' "
        "paint_texture_strength='0.0025' scale='1.5'/>\n"
        "\t<layers active_pos='0'>\n"
        "\t\t<layer aquarelle_version='201' type='FLUID' width='1000' height='800' opacity='0.5' "
        "visibility='1' "
        "blending_mode='NORMAL' filename='layer0.png' name='a&amp;quot;b &amp;amp; R&amp;amp;D' locked='0' "
        "locked_alpha='0' is_referential='0'/>\n"
        "\t</layers>\n"
        "\t<timeline currentFrame='1' totalMin='1' totalMax='200' min='1' max='100' tight='0.45'/>\n"
        "\t<stencils opened='0'>\n"
        "\t</stencils>\n"
        "</aquarelle_artwork>\n";
    EXPECT_EQ(QString::fromUtf8(entries[0].data), expected);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(entries[1].data));
    EXPECT_EQ(picture.size(), QSize(1000, 800));
    // 2835 stands for 72 dpi: 72 / 0.0254 = 2834.6, rounded to a whole number.
    EXPECT_EQ(picture.dotsPerMeterX(), 2835);
    EXPECT_EQ(picture.dotsPerMeterY(), 2835);
}

// The timeline's frames, ranges and tangent factor reopen as saved, also when they lie outside each
// other; a file from before the timeline was kept leaves the timeline as it stands.
TEST(FileFormatAquarelle, TheTimelineReopensAsSaved)
{
    // When keptInFile is false the timeline line is cut out of the saved archive, and the timeline
    // standing at the moment of opening is expected instead of the saved one.
    struct Case {
        CoronaArtworkTimeline saved;
        bool keptInFile;
    };
    // The second and third rows contradict themselves, with a range from 50 to 10 and a frame of
    // 250 past an end of 200. They must come back as they are, neither clamped nor swapped.
    const Case cases[] = {
        {{37, -5, 500, 20, 60, 0.3125f}, true},
        {{5, 1, 200, 50, 10, 1.0f}, true},
        {{250, 1, 200, 1, 100, 0.0f}, true},
        {{12, 2, 300, 3, 40, 0.6f}, false},
    };
    AnimationManager& store = AnimationManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.currentFrame);
        Fixture f;
        TestPainter p(20, 10);
        p.AddFluid("wash");
        // Save takes the timeline from the singleton and not from the painter, so the values have
        // to be there before it is called.
        store.currentFrame = c.saved.currentFrame;
        store.totalMin = c.saved.totalMin;
        store.totalMax = c.saved.totalMax;
        store.min = c.saved.min;
        store.max = c.saved.max;
        store.tight = c.saved.tight;
        const QString path = f.Path("timeline.tav");
        FileFormatAquarelle(&p).Save(path, nullptr);
        if (!c.keptInFile) {
            std::vector<Entry> entries;
            ASSERT_TRUE(read_entries(path, &entries));
            for (Entry& e : entries)
                if (e.name == "artwork.xml") {
                    QString xml = QString::fromUtf8(e.data);
                    const int start = xml.indexOf("\t<timeline");
                    ASSERT_GE(start, 0);
                    // Counts from the leading tab through the newline, hence the + 1, so the whole
                    // line goes and the rest of the description stays as it was.
                    xml.remove(start, xml.indexOf('\n', start) - start + 1);
                    e.data = xml.toUtf8();
                }
            ASSERT_TRUE(write_entries(path, entries));
        }
        // Another document's timeline meanwhile.
        const CoronaArtworkTimeline other{7, 3, 90, 4, 80, 0.2f};
        // Without these different values the check would also pass if loading did nothing, because
        // the saved ones would still be in the store.
        store.currentFrame = other.currentFrame, store.totalMin = other.totalMin,
        store.totalMax = other.totalMax;
        store.min = other.min, store.max = other.max, store.tight = other.tight;
        std::unique_ptr<TestPainter> q = open_artwork(path);
        ASSERT_TRUE(q);
        const CoronaArtworkTimeline back = FileFormatCorona::CurrentTimeline();
        const CoronaArtworkTimeline& expected = c.keptInFile ? c.saved : other;
        EXPECT_TRUE(back == expected) << back.currentFrame << " " << back.totalMin << " " << back.totalMax
                                      << " " << back.min << " " << back.max << " " << back.tight;
    }
    // The store outlives the test, so it is put back, with the same tangent factor the description
    // test starts from.
    test_support::reset_animation_store();
    store.tight = 0.45f;
}

// A bitmap layer below two fluid ones is written as a fluid layer. It must keep its place, or the
// layers above it would receive each other's maps.
TEST(FileFormatAquarelle, MixedDocumentsKeepEveryLayerInPlace)
{
    Fixture f;
    TestPainter p(20, 10);
    LayerBitmap* bitmap = p.AddBitmap("sketch");
    fill_pixels(*bitmap->GetImage(), 5);
    bitmap->SetOpacity(0.75f);
    LayerFluid* first = p.AddFluid("wash");
    fill_maps(*first, 3);
    fill_pixels(*first->GetImage(), 6);
    LayerFluid* second = p.AddFluid("glaze");
    fill_maps(*second, 4);
    p.mManager.SetCurrentLayerByIndex(2, true);
    const QString path = f.Path("mixed.tav");
    const ArtworkSaveReport report = FileFormatAquarelle(&p).Save(path, nullptr);
    // Counts just the bitmap layer; the two fluid layers are saved as what they are.
    EXPECT_EQ(report.convertedLayers, 1);
    EXPECT_TRUE(
        report.Notes().join("\n").contains("1 layer(s) of another kind were saved as watercolour layers."));

    std::unique_ptr<TestPainter> q = open_artwork(path);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->mManager.GetLayerCount(), 3);
    EXPECT_EQ(q->mManager.GetCurrentLayerIndex(), 2);
    const char* names[] = {"sketch", "wash", "glaze"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q->mManager.GetLayerByIndex(i)->GetName(), names[i]);
    auto* sketch = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(0));
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->GetOpacity(), 0.75f);
    // A converted layer has no paint maps of its own, so flow and structure are expected to be
    // zero.
    EXPECT_EQ(sketch->mpFlow[5], 0);
    EXPECT_EQ(sketch->mpStructure[5], 0.0f);
    // Samples the alpha of every seventh of the 20 * 10 = 200 pixels, enough to show that the
    // picture itself was carried over.
    for (int k = 0; k < 200; k += 7)
        EXPECT_EQ(sketch->GetImage()->GetColors()[k].a, bitmap->GetImage()->GetColors()[k].a);
    auto* wash = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(1));
    auto* glaze = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(2));
    EXPECT_EQ(std::memcmp(wash->mpMidA.get(), first->mpMidA.get(), 200 * 4), 0);
    EXPECT_EQ(std::memcmp(glaze->mpMidA.get(), second->mpMidA.get(), 200 * 4), 0);
}

TEST(FileFormatAquarelle, OlderFilesWithGapsMapEntriesByRank)
{
    // As the older writer numbered them: a bitmap layer at 0 was left out, the fluid layers kept 1 and 2.
    Fixture f;
    TestPainter p(8, 4);
    LayerFluid* a = p.AddFluid("one");
    LayerFluid* b = p.AddFluid("two");
    fill_maps(*a, 1);
    fill_maps(*b, 2);
    const QString saved = f.Path("saved.tav");
    FileFormatAquarelle(&p).Save(saved, nullptr);
    std::vector<Entry> entries;
    ASSERT_TRUE(read_entries(saved, &entries));
    for (Entry& e : entries) {
        // The higher number has to be renamed first. The other way round, layer0 would become
        // layer1 and then layer2, and both layers would share one set of names. The description is
        // left alone, so its two layers must take entries 1 and 2 by order and not by number.
        e.name.replace("layer1", "layer2").replace("layer0", "layer1");
        e.level = 1;
    }
    const QString old = f.Path("old.tav");
    ASSERT_TRUE(write_entries(old, entries));
    std::unique_ptr<TestPainter> q = open_artwork(old);
    ASSERT_TRUE(q);
    auto* qa = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(0));
    auto* qb = dynamic_cast<LayerFluid*>(q->mManager.GetLayerByIndex(1));
    // 32 is the 8 by 4 cells of a layer, at 4 bytes for each float.
    EXPECT_EQ(std::memcmp(qa->mpStructure.get(), a->mpStructure.get(), 32 * 4), 0);
    EXPECT_EQ(std::memcmp(qb->mpStructure.get(), b->mpStructure.get(), 32 * 4), 0);
}

TEST(FileFormatAquarelle, OneThreadAndSeveralWriteTheSameEntries)
{
    Fixture f;
    TestPainter p(40, 30);
    for (int i = 0; i < 3; ++i) {
        LayerFluid* layer = p.AddFluid("l" + std::to_string(i));
        fill_pixels(*layer->GetImage(), i);
        fill_maps(*layer, i);
    }
    // Adds a layer of the other kind, so its conversion is compared between the two saves as well.
    p.AddBitmap("b");
    // The thread count is a setting that outlives the test. It is put back before the first
    // ASSERT, which returns on failure and would otherwise leave later tests with four threads.
    const int threads = omp_get_max_threads();
    std::vector<Entry> one, many;
    omp_set_num_threads(1);
    FileFormatAquarelle(&p).Save(f.Path("one.tav"), nullptr);
    omp_set_num_threads(4);
    FileFormatAquarelle(&p).Save(f.Path("many.tav"), nullptr);
    omp_set_num_threads(threads);
    ASSERT_TRUE(read_entries(f.Path("one.tav"), &one));
    ASSERT_TRUE(read_entries(f.Path("many.tav"), &many));
    // Checked before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(entry_names(one), entry_names(many));
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].data, many[i].data) << one[i].name.toStdString();
        EXPECT_EQ(one[i].flags, many[i].flags) << one[i].name.toStdString();
    }
}
