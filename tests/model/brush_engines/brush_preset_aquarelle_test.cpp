/*
 * Checks the brush preset record from its parameters to its file. Parameters travel as JSON text
 * and are clamped on the way to a brush, not in the record; the record itself remembers its
 * default images and parameters from the first change until they are accepted or restored. On disk
 * a preset is a PNG whose text entries hold the parameters, the name, the tool and the images as
 * Base64 pieces. The helpers build and read such files in memory, and the last test loads the
 * presets from the source tree.
 */
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// The same seed gives the same picture, so a test can build it again to compare instead of keeping
// a copy. Rows are fetched one at a time because QImage may pad them.
QImage grey_noise(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = uchar(random.bounded(256));
    }
    return image;
}

QImage flat_grey(int side, int level)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(QColor(level, level, level));
    return image;
}

// An unchanged preset to start from. Shape, texture and two parameters differ from a new record's,
// and a failed load or a reset can be told by them.
BrushPresetAquarelle sample_preset()
{
    BrushPresetAquarelle preset;
    preset.SetToolId(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    preset.SetName(QStringLiteral("Wet Edge"));
    preset.SetShape(flat_grey(64, 255));
    preset.SetTexture(flat_grey(64, 160));
    BrushPresetAquarelle::Params params;
    params.splat_opacity = 0.4;
    params.grain_random_start = false;
    preset.SetParams(params);
    // Without this the setters above would count as changes, and the record would report itself as
    // changed with an empty preset as its default.
    preset.AcceptChanges();
    return preset;
}

QByteArray saved_bytes(const BrushPresetAquarelle& preset)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT is needed here, as the fatal ASSERT form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(preset.Save(&buffer));
    return bytes;
}

// The data must be set before the buffer is opened, since an open QBuffer ignores setData. A null
// error is passed on to Load as it is.
bool load_bytes(BrushPresetAquarelle& preset, const QByteArray& bytes, QString* error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return preset.Load(&buffer, error);
}

// A PNG carrying the given text entries, the way a hand-made or damaged preset would.
QByteArray png_with_texts(const std::vector<std::pair<QString, QString>>& texts, QSize size = QSize(8, 8))
{
    // The size is that of the outer picture, apart from the images inside the entries. Keys are
    // written unchecked, so a caller can leave gaps in the numbering or omit an entry.
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    for (const auto& [key, value] : texts)
        picture.setText(key, value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "PNG").write(picture);
    return bytes;
}

// Gives one unbroken Base64 string, while a saved preset breaks its pieces into lines of 80. The
// reader has to take both forms.
QString base64_png(const QImage& image)
{
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(stream.toBase64());
}

} // namespace

// Pins the text exactly, because it is what the files contain: two braces and 18 entries make 20
// lines, the last entry has no comma, and a whole number is written as 0.
TEST(BrushPresetParams, DefaultsAndJsonFormAreTheFilesOwn)
{
    const BrushPresetAquarelle::Params p;
    EXPECT_EQ(p.splat_spacing, 0.25);
    EXPECT_EQ(p.paper_structure_influence, 0.5);
    EXPECT_EQ(p.splat_opacity, 1.0);
    EXPECT_TRUE(p.grain_random_start);
    const QString json = p.ToJson();
    const QStringList lines = json.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.first(), QStringLiteral("{"));
    EXPECT_EQ(lines[1], QStringLiteral("    \"brush_rotation_follow\": false,"));
    EXPECT_EQ(lines[5], QStringLiteral("    \"grain_random_start\": true,"));
    EXPECT_EQ(lines[17], QStringLiteral("    \"splat_spacing\": 0.25,"));
    EXPECT_EQ(lines[18], QStringLiteral("    \"splat_spacing_jitter\": 0"));
    EXPECT_TRUE(json.endsWith(QStringLiteral("}\n")));
    // The id first: it registers the type, which the lookup by name then finds.
    const int id = qMetaTypeId<BrushPresetAquarelle::Params>();
    EXPECT_EQ(QMetaType::type("BrushPresetAquarelle::Params"), id);
}

TEST(BrushPresetParams, FromJsonReadsWhatIsThereAndRefusesWhatIsNoObject)
{
    BrushPresetAquarelle::Params changed;
    changed.splat_opacity = 0.3;
    changed.grain_scale = 2.0;
    // An empty object is refused along with text that is no object, and a refusal must leave the
    // record as it was.
    for (const char* text : {"", "not json", "{}", "[]", "[1, 2]"}) {
        BrushPresetAquarelle::Params p = changed;
        EXPECT_FALSE(p.FromJson(QString::fromLatin1(text))) << text;
        EXPECT_EQ(p, changed) << text;
    }
    BrushPresetAquarelle::Params p = changed;
    // One unknown key is enough for the object to be accepted; the key is ignored and values that
    // are not named keep their present state.
    EXPECT_TRUE(p.FromJson(QStringLiteral("{\"other\": 1}")));
    EXPECT_EQ(p, changed);
    EXPECT_TRUE(p.FromJson(
        QStringLiteral("{\"splat_opacity\": \"0.5\", \"grain_random_start\": 1, \"grain_scale\": 0.5}")));
    // A value of the wrong type does not keep the old one: the string "0.5" turns 0.3 into 0.0 and
    // the number 1 turns true into false. The scale of 0.5 is taken as it stands, since reading
    // does not check ranges.
    EXPECT_EQ(p.splat_opacity, 0.0);
    EXPECT_FALSE(p.grain_random_start);
    EXPECT_EQ(p.grain_scale, 0.5);
    BrushPresetAquarelle::Params round;
    ASSERT_TRUE(round.FromJson(changed.ToJson()));
    EXPECT_EQ(round, changed);
}

// Each field leaves its range in another way: too small, far too large, not a number or negative.
// NaN has to be replaced explicitly, because comparing it with a limit is false either way.
TEST(BrushPresetParams, ClampedKeepsFileValuesInsideTheEditorRanges)
{
    BrushPresetAquarelle::Params p;
    p.splat_spacing = 0.0;
    p.splat_scattering_jitter = 1e300;
    p.splat_opacity = std::numeric_limits<double>::quiet_NaN();
    p.grain_scale = 0.5;
    p.splat_rotation = -5.0;
    const BrushPresetAquarelle::Params c = p.Clamped();
    EXPECT_EQ(c.splat_spacing, 0.01);
    EXPECT_EQ(c.splat_scattering_jitter, 1.0);
    EXPECT_EQ(c.splat_opacity, 1.0);
    EXPECT_EQ(c.grain_scale, 1.0);
    EXPECT_EQ(c.splat_rotation, 0.0);
    // What reaches a brush is the clamped copy; the record keeps what the file said.
    BrushPresetAquarelle record;
    record.SetParams(p);
    EXPECT_EQ(BrushAquarellePreset(record).GetParams().splat_spacing, 0.01);
    EXPECT_EQ(record.GetParams().splat_spacing, 0.0);
}

TEST(BrushPresetRecord, FirstChangeSavesTheDefaultAndResetRestoresIt)
{
    BrushPresetAquarelle preset = sample_preset();
    EXPECT_FALSE(preset.IsChanged());
    const QImage original = preset.GetShape();
    preset.SetShape(flat_grey(8, 10));
    // A second change must not overwrite the saved default, or the reset below would bring back
    // the level 10 image instead of the original.
    preset.SetShape(flat_grey(8, 20));
    preset.SetParams(preset.GetParams());
    preset.SetName(QStringLiteral("Other"));
    EXPECT_TRUE(preset.IsChanged());
    // The defaults were saved in memory by the change itself, so no file has to be read to restore
    // them.
    EXPECT_FALSE(preset.NeedsDefaultImages());
    // A copy takes the present images as its own starting point and does not inherit the defaults.
    const BrushPresetAquarelle copy(preset);
    EXPECT_FALSE(copy.IsChanged());
    EXPECT_EQ(copy.GetShape(), preset.GetShape());
    preset.ResetToDefaults();
    EXPECT_FALSE(preset.IsChanged());
    EXPECT_EQ(preset.GetShape(), original);
    // The name is not part of the defaults and outlives the reset.
    EXPECT_EQ(preset.GetName(), QStringLiteral("Other"));
    preset.SetTexture(flat_grey(8, 30));
    // Accepting turns the present state into the default, so nothing is left to go back to.
    preset.AcceptChanges();
    EXPECT_FALSE(preset.IsChanged());
    EXPECT_EQ(preset.GetTexture(), flat_grey(8, 30));
    EXPECT_EQ(BrushPresetAquarelle::GetCategoryName(ToolId::AQUARELLE_PAINT_WATERCOLOR),
              QStringLiteral("Watercolor"));
    EXPECT_EQ(BrushPresetAquarelle::GetCategoryName(ToolId::AQUARELLE_DRY), QStringLiteral("Dry"));
    EXPECT_TRUE(BrushPresetAquarelle::GetCategoryName(ToolId::AQUARELLE_BLOW).isEmpty());
    EXPECT_TRUE(BrushPresetAquarelle::GetCategoryName(ToolId::NONE).isEmpty());
    // Comparing addresses shows that one shared set of keys is handed out on each call.
    EXPECT_EQ(&BrushPresetAquarelle::GetTextKeys(), &BrushPresetAquarelle::GetTextKeys());
    EXPECT_EQ(BrushPresetAquarelle::GetTextKeys().brushId, QStringLiteral("BrushID"));
}

// Saves a preset with a changed texture and spacing, looks at the raw text entries, then reads it
// back together with its defaults.
TEST(BrushPresetFile, RoundTripKeepsImagesParametersNameToolAndDefaults)
{
    BrushPresetAquarelle preset = sample_preset();
    // Noise makes the texture's PNG stream span several 51,200-byte pieces.
    preset.SetTexture(grey_noise(400, 400, 7));
    BrushPresetAquarelle::Params p = preset.GetParams();
    p.splat_spacing = 0.4;
    preset.SetParams(p);
    const QByteArray bytes = saved_bytes(preset);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage container = QImage::fromData(bytes, "PNG");
    EXPECT_EQ(container.size(), QSize(256, 374));
    const QStringList keys = container.textKeys();
    // Noise hardly compresses: 400 x 400 is 160,000 bytes, more than three pieces of 51,200
    // (153,600), so the fourth piece, Texture_3, takes the rest. Its length is not fixed and the
    // loop leaves it out.
    EXPECT_TRUE(keys.contains(QStringLiteral("Texture_3")));
    for (const QString& key : keys)
        if (key.startsWith(QStringLiteral("Texture_")) && key != QStringLiteral("Texture_3")) {
            const QString piece = container.text(key);
            EXPECT_EQ(QByteArray::fromBase64(piece.toLatin1()).size(), 51200) << key.toStdString();
            EXPECT_EQ(piece.split(QLatin1Char('\n'), Qt::SkipEmptyParts).first().size(), 80);
            // Each piece is encoded by itself. 51,200 bytes leave 2 over when divided by 3, hence
            // one = at the end; the pieces have to be decoded one by one and then joined as bytes.
            EXPECT_TRUE(piece.endsWith(QStringLiteral("=\n")));
        }

    BrushPresetAquarelle read;
    QString error;
    ASSERT_TRUE(load_bytes(read, bytes, &error)) << error.toStdString();
    EXPECT_EQ(read.GetName(), QStringLiteral("Wet Edge"));
    EXPECT_EQ(read.GetToolId(), ToolId::AQUARELLE_PAINT_WATERCOLOR);
    EXPECT_EQ(read.GetParams(), p);
    EXPECT_EQ(read.GetTexture(), grey_noise(400, 400, 7));
    EXPECT_EQ(read.GetShape(), flat_grey(64, 255));
    // The changed texture's default lives in the file until it is needed.
    EXPECT_TRUE(read.IsChanged());
    EXPECT_TRUE(read.GetDefaults().textureChanged);
    EXPECT_FALSE(read.GetDefaults().shapeChanged);
    ASSERT_TRUE(read.GetDefaults().params);
    EXPECT_EQ(read.GetDefaults().params->splat_spacing, 0.25);
    EXPECT_TRUE(read.NeedsDefaultImages());
    // The file is read a second time, from its start, for the default images. This must come
    // before the reset, which otherwise has no old texture to restore.
    buffer.seek(0);
    EXPECT_TRUE(read.LoadDefaultImages(&buffer));
    read.ResetToDefaults();
    EXPECT_EQ(read.GetTexture(), flat_grey(64, 160));
    EXPECT_EQ(read.GetParams().splat_spacing, 0.25);
}

TEST(BrushPresetFile, BrokenOrHostileFilesAreRefusedWithAReason)
{
    const QString shape = base64_png(flat_grey(16, 255));
    const QString texture = base64_png(flat_grey(16, 160));
    const QString params = BrushPresetAquarelle::Params().ToJson();
    // Cut in the middle, so it could serve as the first piece of a longer stream; with Texture_2
    // after it and no Texture_1, the gap must be noticed.
    const QString half = texture.left(texture.size() / 2);
    // Small in bytes but 5000 pixels wide, so it is the picture's dimensions that have to be
    // refused.
    const QString huge = base64_png(flat_grey(1, 0).scaled(5000, 8));
    std::vector<std::pair<QString, QString>> many{
        {"Shape_0", shape}, {"Texture_0", texture}, {"Parameters", params}};
    // Brings the total to 503 entries around a preset that is complete otherwise, so their number
    // is the one ground for refusal.
    for (int i = 0; i < 500; ++i)
        many.emplace_back(QStringLiteral("Note_%1").arg(i), QStringLiteral("x"));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not a picture", QByteArray("not a png at all")},
        {"no texture", png_with_texts({{"Shape_0", shape}, {"Parameters", params}})},
        {"texture piece missing in the middle",
         png_with_texts(
             {{"Shape_0", shape}, {"Texture_0", half}, {"Texture_2", texture}, {"Parameters", params}})},
        {"bad Base64",
         png_with_texts(
             {{"Shape_0", QStringLiteral("%%%%")}, {"Texture_0", texture}, {"Parameters", params}})},
        {"bad parameters",
         png_with_texts({{"Shape_0", shape}, {"Texture_0", texture}, {"Parameters", "{oops"}})},
        {"missing parameters", png_with_texts({{"Shape_0", shape}, {"Texture_0", texture}})},
        {"shape too large",
         png_with_texts({{"Shape_0", huge}, {"Texture_0", texture}, {"Parameters", params}})},
        {"picture too large",
         png_with_texts({{"Shape_0", shape}, {"Texture_0", texture}, {"Parameters", params}},
                        QSize(5000, 2))},
        {"too many text entries", png_with_texts(many)},
    };
    for (const Case& c : cases) {
        // Starts from a filled preset to show that a failed load leaves the name in place, besides
        // giving a reason.
        BrushPresetAquarelle preset = sample_preset();
        QString error;
        EXPECT_FALSE(load_bytes(preset, c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(preset.GetName(), QStringLiteral("Wet Edge")) << c.what;
    }
    // A truncated preset file.
    const QByteArray whole = saved_bytes(sample_preset());
    BrushPresetAquarelle preset;
    // Reuses the record after the failure; the load that follows must succeed on the same object.
    EXPECT_FALSE(load_bytes(preset, whole.left(whole.size() / 2)));
    // Missing name and tool are no failure.
    ASSERT_TRUE(load_bytes(preset, png_with_texts({{"Shape_0", shape},
                                                   {"Texture_0", texture},
                                                   {"Parameters", params},
                                                   {"BrushID", "NO_SUCH_TOOL"}})));
    EXPECT_TRUE(preset.GetName().isEmpty());
    // An unknown tool name reads as NONE instead of failing the load, so callers have to be ready
    // for a preset without a tool.
    EXPECT_EQ(preset.GetToolId(), ToolId::NONE);
}

TEST(BrushPresetFile, ShippedPresetsLoadIntoTheirToolsFolders)
{
    const QDir brushes(test_support::source_path("resources/install/Brushes"));
    int count = 0;
    // Walks the enum values between the two tools, so their order in the enum matters. Values
    // without a category have no folder and are skipped.
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_DRY; ++id) {
        const QString category = BrushPresetAquarelle::GetCategoryName(ToolId::Enum(id));
        if (category.isEmpty())
            continue;
        const QDir folder(brushes.filePath(category));
        const QStringList files = folder.entryList({QStringLiteral("*.tavrine-brush.png")}, QDir::Files);
        EXPECT_GE(files.size(), 2) << category.toStdString();
        for (const QString& file : files) {
            QFile f(folder.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            BrushPresetAquarelle preset;
            QString error;
            ASSERT_TRUE(preset.Load(&f, &error)) << file.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(preset.GetToolId(), ToolId::Enum(id)) << file.toStdString();
            // The file name must be the stored name plus the suffix; renaming a file without
            // changing its content fails here.
            EXPECT_EQ(preset.GetName() + QStringLiteral(".tavrine-brush.png"), file);
            EXPECT_FALSE(preset.IsChanged()) << file.toStdString();
            EXPECT_EQ(preset.GetShape().format(), QImage::Format_Grayscale8);
            EXPECT_LE(std::max(preset.GetShape().width(), preset.GetShape().height()), 1024);
            // Equal to its clamped copy means that each value is in range already, and a brush
            // gets just what the file says.
            EXPECT_EQ(preset.GetParams(), preset.GetParams().Clamped()) << file.toStdString();
            ++count;
        }
    }
    // A floor on the total, so that an empty or misplaced folder cannot let the test pass without
    // loading anything.
    EXPECT_GE(count, 25);
}
