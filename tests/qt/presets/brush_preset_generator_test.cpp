// The sample presets made from the sixteen pictures of the "Brushes" folder, read from real files.
#include "qt/presets/brush_presets_list_model.h"

#include "core/random_generator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <set>

namespace {

// Each test gets a fresh fixture object, so it has its own temporary folder and a generator seeded
// the same way. A test writes the pictures it needs, takes a loaded model from Model(), and
// recognises pictures in the generated presets by their grey values.
class BrushPresetGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mBrushes = mDir.path() + QStringLiteral("/Brushes");
        // mkpath also creates the missing parent, so this one call makes both "Brushes" and
        // "Watercolor".
        ASSERT_TRUE(QDir().mkpath(mBrushes + QStringLiteral("/Watercolor")));
        thread_random_generator().Seed(7);
    }
    // Shape n is grey 10 n, texture n grey 10 n + 100: each picture can be told from its pixels.
    void WritePictures(const std::set<QString>& leaveOut = {})
    {
        for (int n = 1; n <= 8; ++n) {
            for (const bool shape : {true, false}) {
                // The number is padded to two digits: n = 3 gives "brush_shape_03.png". Names in
                // leaveOut must have exactly this form to match.
                const QString name =
                    QString::fromLatin1(shape ? "brush_shape_%1.png" : "brush_texture_%1.png")
                        .arg(n, 2, 10, QLatin1Char('0'));
                if (leaveOut.count(name))
                    continue;
                QImage image(20 + n, 20, QImage::Format_RGB32);
                const int grey = shape ? 10 * n : 10 * n + 100;
                image.fill(QColor(grey, grey, grey));
                ASSERT_TRUE(image.save(QDir(mBrushes).filePath(name)));
            }
        }
    }
    std::unique_ptr<BrushPresetsAquarelleListModel> Model()
    {
        auto model = std::make_unique<BrushPresetsAquarelleListModel>(ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                                                      nullptr, mDir.path());
        model->Load();
        return model;
    }
    static int ShapeNumber(const BrushPresetAquarelle& preset)
    {
        // Shape 3 is filled with grey 30, and 30 / 10 gives 3 back. The division truncates, so a
        // pixel read as 29 would count as shape 2; PNG is lossless and keeps the value exact.
        return preset.GetShape().pixelColor(0, 0).red() / 10;
    }
    static int TextureNumber(const BrushPresetAquarelle& preset)
    {
        return (preset.GetTexture().pixelColor(0, 0).red() - 100) / 10;
    }

    QTemporaryDir mDir;
    QString mBrushes;
};

} // namespace

TEST_F(BrushPresetGeneratorTest, EightPresetsEachPictureOnceNothingWritten)
{
    WritePictures();
    auto model = Model();
    model->AddDefaultPreset();
    // Listed after AddDefaultPreset(), so whatever that call leaves in the folder belongs to the
    // baseline and only the generation is judged.
    const QStringList filesBefore = QDir(mBrushes + QStringLiteral("/Watercolor")).entryList(QDir::Files);
    const auto entries = model->GenerateRandomPresets();
    ASSERT_EQ(entries.size(), 8u);
    std::set<int> shapes, textures;
    bool pairedAtRandom = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BrushPresetAquarelle& preset = *entries[i]->preset;
        // Entry i must carry number i + 1, so the order is checked too. The literal zero is enough
        // because there are just eight entries.
        const QString name = QStringLiteral("preset_0") + QString::number(i + 1);
        EXPECT_EQ(preset.GetName(), name);
        EXPECT_EQ(entries[i]->fileName, name + QStringLiteral(".png"));
        EXPECT_FALSE(entries[i]->thumbnail);
        EXPECT_EQ(preset.GetShape().format(), QImage::Format_Grayscale8);
        shapes.insert(ShapeNumber(preset));
        textures.insert(TextureNumber(preset));
        pairedAtRandom = pairedAtRandom || ShapeNumber(preset) != TextureNumber(preset);
        const BrushPresetAquarelle::Params& p = preset.GetParams();
        for (double influence : {p.pressure_opacity_influence, p.pressure_size_influence}) {
            EXPECT_GE(influence, 0.01 - 1e-12);
            EXPECT_LE(influence, 1.0 + 1e-12);
            // The influence must be a whole number of hundredths: 0.37 passes, 0.375 gives 37.5
            // and fails. The tolerance absorbs binary rounding.
            EXPECT_NEAR(influence * 100.0, std::round(influence * 100.0), 1e-9);
        }
        // The fields that may vary are reset on a copy, and the remainder must equal the defaults.
        // Another randomised parameter would fail here until it is reset as well.
        BrushPresetAquarelle::Params rest = p;
        rest.pressure_opacity_influence = 0.0;
        rest.pressure_size_influence = 0.0;
        rest.brush_rotation_follow = false;
        EXPECT_EQ(rest, BrushPresetAquarelle::Params());
        EXPECT_TRUE(preset.IsChanged());
        EXPECT_EQ(preset.GetToolId(), ToolId::NONE);
    }
    // Eight entries that yield eight different numbers leave no room for a picture used twice.
    EXPECT_EQ(shapes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(textures, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Fails only if every shape met the texture of its own number. The fixed seed makes the
    // outcome repeatable.
    EXPECT_TRUE(pairedAtRandom);
    // The model is as it was: one row, its file, nothing to save.
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(model->HasModified());
    EXPECT_EQ(QDir(mBrushes + QStringLiteral("/Watercolor")).entryList(QDir::Files), filesBefore);
}

TEST_F(BrushPresetGeneratorTest, AMissingPictureDropsItsPairAndKeepsTheNumbers)
{
    WritePictures({QStringLiteral("brush_texture_03.png")});
    // The model is a temporary that ends with this statement, so the entries have to remain usable
    // without it.
    const auto entries = Model()->GenerateRandomPresets();
    ASSERT_EQ(entries.size(), 7u);
    std::set<QString> names;
    for (const auto& entry : entries) {
        names.insert(entry->preset->GetName());
        EXPECT_NE(TextureNumber(*entry->preset), 3);
    }
    // One number of 01 ... 08 is missing, the others keep theirs.
    int missing = 0;
    // Seven distinct names within 01 to 08 leave a count of one. A repeated name or one outside
    // that range would raise it to two. Which number is absent depends on the random pairing, so
    // it is not fixed here.
    for (int n = 1; n <= 8; ++n)
        missing += names.count(QStringLiteral("preset_0") + QString::number(n)) == 0;
    EXPECT_EQ(missing, 1);
}

TEST_F(BrushPresetGeneratorTest, NoPicturesNoPresetsAndTheSameSeedTheSamePairs)
{
    // With the folder empty of pictures, the result is an empty list and not an exception.
    EXPECT_TRUE(Model()->GenerateRandomPresets().empty());
    WritePictures();
    auto model = Model();
    thread_random_generator().Seed(11);
    const auto first = model->GenerateRandomPresets();
    // The first generation has advanced the generator, so it must be seeded again right before the
    // second call for both to draw the same sequence.
    thread_random_generator().Seed(11);
    const auto second = model->GenerateRandomPresets();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(ShapeNumber(*first[i]->preset), ShapeNumber(*second[i]->preset));
        EXPECT_EQ(first[i]->preset->GetParams(), second[i]->preset->GetParams());
    }
}

TEST(PresetImageReader, LargePicturesFitInsideTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QSize size;
        QSize expected;
    };
    // The cases are exactly at the limit, above it and below it. 3000 x 1000 shrinks by 1024 /
    // 3000, and the height of 341.3 becomes 341; 60 x 40 must not be enlarged.
    for (const Case& c :
         {Case{{1024, 1024}, {1024, 1024}}, Case{{3000, 1000}, {1024, 341}}, Case{{60, 40}, {60, 40}}}) {
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(QColor(90, 90, 90));
        const QString path = dir.filePath(QStringLiteral("p.png"));
        ASSERT_TRUE(image.save(path));
        const QImage shape = load_preset_shape_image(path);
        EXPECT_EQ(shape.size(), c.expected);
        EXPECT_EQ(shape.format(), QImage::Format_Grayscale8);
    }
    // No file of this name was written, so a failed read must surface as an exception, not as a
    // null image.
    EXPECT_THROW(load_preset_texture_image(dir.filePath(QStringLiteral("none.png"))), std::runtime_error);
}
