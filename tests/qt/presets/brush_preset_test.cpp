/*
 * Tests the brush text format, its storage inside a PNG next to the picture, and the model that
 * lists a folder of such files. The text tests fill one parameter set, write it with Serialize and
 * let Parse read the text into a second, fresh set, so nothing can leak from the first. The file
 * tests send such texts through Save and Load. The model tests work in a temporary folder and
 * compare rows and returned row numbers with the files really on disk.
 */
#include "qt/presets/brush_preset.h"
#include "qt/presets/brush_presets_model.h"

#include "vorle_parameters_fixture.h"

#include "model/colors/gradient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using BrushIds = BrushVorleParameterIds;
using StringIds = StringsParameterIds;
using vorle_test::VorleParameters;

// A QPixmap needs a running QGuiApplication, so the test program has to create one first. The
// default 40 by 30 is relied on below, where a refused load has to leave a picture of that size in
// place.
QPixmap test_picture(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 10));
    return QPixmap::fromImage(image);
}

// Holds both things Save needs, a text and a picture; the tests of an incomplete preset build
// their own with one of them left out.
BrushPreset saved_preset(const QString& name)
{
    BrushPreset preset;
    preset.name = name;
    preset.text = QStringLiteral("V|150|C|1|2|3|P|30|S|2|BRU|D|7|END");
    preset.thumbnail = test_picture();
    return preset;
}

} // namespace

TEST(BrushPresetText, BasicColourTextRoundTripsTheEntries)
{
    VorleParameters in;
    in.brush.GetInt(BrushIds::STEP)->SetValue(17);
    in.brush.GetInt(BrushIds::DETAIL)->SetValue(9);
    in.brush.GetBool(BrushIds::DO_FILL)->SetValue(true);
    in.brush.GetBool(BrushIds::USE_SPLINES)->SetValue(true);
    in.brush.GetBool(BrushIds::USE_ANTI_ALIASING)->SetValue(true);
    // The text carries whole numbers: 3.7 loses its fraction and comes back as 3.0, where rounding
    // would give 4.0.
    in.brush.GetFloat(BrushIds::FADE)->SetValue(3.7f);
    // Held as a fraction of a range, so it has to be set and read with the same limits. 30 within
    // 1 to 100 becomes P|30 in the text; in the same way the 0.25 of MASS_1, taken of 0 to 100000,
    // becomes 25000.
    in.brush.GetFloat(BrushIds::OPACITY)->SetValueInRange(30.0f, 1.0f, 100.0f);
    in.brush.GetEnum(BrushIds::BLENDING_MODE)->SetValue(0);
    in.strings.GetEnum(StringIds::MOUSE_FOLLOW_MODE)->SetValue(2);
    in.strings.GetInt(StringIds::PART_NUM)->SetValue(42);
    in.Float(StringIds::MASS_1)->SetValue(0.25f);

    BrushPreset preset;
    // The colour's constructor takes blue, green, red, alpha, so 0, 128, 255 here turns into the
    // 255|128|0 of the text. The last argument picks the colour form over the gradient form.
    preset.Serialize(in.Sets(), ColorA<unsigned char>(0, 128, 255, 255), Gradient(QColor(0, 0, 0, 0)), true);
    EXPECT_TRUE(preset.text.startsWith(QStringLiteral("V|150|C|255|128|0|P|30|S|2|BRU|A|2|B|42|C|")))
        << preset.text.toStdString();
    EXPECT_TRUE(preset.text.contains(QStringLiteral("|G|25000|")));
    EXPECT_TRUE(preset.text.contains(QStringLiteral("|L|8|")));
    EXPECT_TRUE(preset.text.endsWith(QStringLiteral("|M|1|N|1|O|1|END")));

    VorleParameters out;
    ColorA<unsigned char> colour;
    Gradient gradient(QColor(0, 0, 0, 0));
    bool isColour = false;
    ASSERT_TRUE(preset.Parse(out.Sets(), true, &colour, &gradient, &isColour));
    EXPECT_TRUE(isColour);
    EXPECT_EQ(int(colour.r), 255);
    EXPECT_EQ(int(colour.g), 128);
    EXPECT_EQ(int(colour.b), 0);
    EXPECT_EQ(int(colour.a), 255);
    EXPECT_EQ(out.Step(), 17);
    EXPECT_EQ(out.Detail(), 9);
    EXPECT_TRUE(out.Bool(BrushIds::DO_FILL));
    EXPECT_TRUE(out.Bool(BrushIds::USE_SPLINES));
    EXPECT_TRUE(out.Bool(BrushIds::USE_ANTI_ALIASING));
    EXPECT_FLOAT_EQ(out.Fade(), 3.0f);
    EXPECT_EQ(out.brush.GetEnum(BrushIds::BLENDING_MODE)->GetValue(), 0);
    EXPECT_EQ(out.strings.GetEnum(StringIds::MOUSE_FOLLOW_MODE)->GetValue(), 2);
    EXPECT_EQ(out.strings.GetInt(StringIds::PART_NUM)->GetValue(), 42);
    EXPECT_FLOAT_EQ(out.Float(StringIds::MASS_1)->GetValueInRange(0.0f, 100000.0f), 25000.0f);
    EXPECT_EQ(int(out.brush.GetFloat(BrushIds::OPACITY)->GetValueInRange(1.0f, 100.0f)), 30);
}

TEST(BrushPresetText, GradientTextCarriesItsStopsAndTiming)
{
    VorleParameters in;
    // The longest numbers the entries can carry.
    for (StringIds::Enum id : {StringIds::NORM_LEN, StringIds::VEL_INF, StringIds::SLOW_1, StringIds::MASS_1,
                               StringIds::MASS_2, StringIds::DIST_Z, StringIds::RANDD})
        in.Float(id)->SetValue(1.0f);
    in.brush.GetFloat(BrushIds::FADE)->SetValue(1.0f);
    in.brush.GetInt(BrushIds::STEP)->SetValue(100);
    in.brush.GetInt(BrushIds::DETAIL)->SetValue(20);
    in.strings.GetInt(StringIds::PART_NUM)->SetValue(200);
    in.brush.GetBool(BrushIds::DO_FILL)->SetValue(true);
    in.brush.GetBool(BrushIds::USE_SPLINES)->SetValue(true);
    Gradient source(QColor(0, 0, 0, 0));
    // Gives the stops different colours so that a shifted stop shows. Stop 0 is 100, 255, 100,
    // stop 1 is 110, 250, 107 and the last, stop 8, is 180, 215, 156: the triples looked for in
    // the text. With multiples of three enabled, the nine flags read T, F, F three times.
    for (int i = 0; i < Gradient::kStopCount; ++i) {
        source.SetStopColor(i, QColor(100 + i * 10, 255 - i * 5, 100 + 7 * i));
        source.SetStopEnabled(i, i % 3 == 0);
    }
    source.mUseTime = false;
    source.mTimeValue = 16.9f;
    BrushPreset preset;
    preset.Serialize(in.Sets(), ColorA<unsigned char>(), source, false);
    // After G come the use-time switch as 0, the time 16.9 cut to 16, the nine flags, and then
    // red, green and blue of the stops in order.
    EXPECT_TRUE(
        preset.text.startsWith(QStringLiteral("V|150|G|0|16|T|F|F|T|F|F|T|F|F|100|255|100|110|250|107|")))
        << preset.text.toStdString();
    EXPECT_TRUE(preset.text.contains(QStringLiteral("|180|215|156|||")));
    // Longer than the 255 bytes a comment reader may keep: the file must give it back whole.
    EXPECT_GT(preset.text.toUtf8().size(), 255) << preset.text.toStdString();

    VorleParameters out;
    Gradient read(QColor(0, 0, 0, 0));
    // Starts as true so that Parse has to clear it; a flag left alone would fail the check.
    bool isColour = true;
    ASSERT_TRUE(preset.Parse(out.Sets(), true, nullptr, &read, &isColour));
    EXPECT_FALSE(isColour);
    for (int i = 0; i < Gradient::kStopCount; ++i) {
        EXPECT_EQ(read.GetStopColor(i), source.GetStopColor(i)) << i;
        EXPECT_EQ(read.IsStopEnabled(i), source.IsStopEnabled(i)) << i;
    }
    EXPECT_FALSE(read.mUseTime);
    EXPECT_FLOAT_EQ(read.mTimeValue, 16.0f);

    // Through a file, whole.
    QTemporaryDir dir;
    preset.thumbnail = test_picture();
    ASSERT_TRUE(preset.Save(dir.filePath(QStringLiteral("long.png"))));
    BrushPreset loaded;
    ASSERT_TRUE(loaded.Load(dir.filePath(QStringLiteral("long.png"))));
    EXPECT_EQ(loaded.text, preset.text);
    VorleParameters back;
    EXPECT_TRUE(loaded.Parse(back.Sets(), true, nullptr, &read, &isColour));
}

TEST(BrushPresetText, ParseAcceptsAndRefusesAsTheFormatSays)
{
    // A fresh parameter set has anti-aliasing on and a step of 3, so a row that expects true and 3
    // must leave both untouched.
    struct Case {
        const char* text;
        bool result;
        bool isColour;
        bool antiAliasing;
        int step;
    };
    // The words between the leading values are skipped by position, so x, y and z do as well as P,
    // S and BRU. Pairs of tag and value follow. D|9|Z|1|D|11 sets the step to 9, fails at the
    // unknown Z and doesn't reach 11. END doesn't stop the reading, so D|9|END|D|12 ends at 12,
    // and a last tag without a value, as in D|9|B, is accepted. A text that runs out inside its
    // colour fails, though it already counts as a colour.
    const Case cases[] = {
        {"", false, false, true, 3},
        {"V|150", false, false, true, 3},
        {"V|151|C|1|2|3|P|30|S|2|BRU|END", false, false, true, 3},
        {"X|2000|C|1|2|3|P|30|S|2|BRU|END", true, true, false, 3},
        {"V|150|C|1|2|3|x|30|y|2|z", true, true, false, 3},
        {"V|150|C|1|2|3|P|30|S|2|BRU|D|9|Z|1|D|11", false, true, false, 9},
        {"V|150|C|1|2|3|P|30|S|2|BRU|D|9|END|D|12", true, true, false, 12},
        {"V|150|C|1|2|3|P|30|S|2|BRU|D|9|B", true, true, false, 9},
        {"V|150|C|1|2", false, true, true, 3},
        {"V|150|g|1|2", false, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VorleParameters out;
        BrushPreset preset;
        preset.text = QString::fromLatin1(c.text);
        bool isColour = false;
        ColorA<unsigned char> colour;
        Gradient gradient(QColor(0, 0, 0, 0));
        EXPECT_EQ(preset.Parse(out.Sets(), true, &colour, &gradient, &isColour), c.result);
        EXPECT_EQ(isColour, c.isColour);
        // Texts that get as far as the tagged entries turn anti-aliasing off, since none of them
        // has an entry that turns it on; those that fail earlier leave it on.
        EXPECT_EQ(out.Bool(BrushIds::USE_ANTI_ALIASING), c.antiAliasing);
        EXPECT_EQ(out.Step(), c.step);
    }
    // A failed read keeps opacity; colours wrap to their low eight bits.
    VorleParameters out;
    BrushPreset preset;
    // 300 keeps its low eight bits, 300 - 256 = 44, and x reads as 0. The unknown Q fails the
    // parse, so the opacity stays at its initial 1.0 although P says 50.
    preset.text = QStringLiteral("V|150|C|300|x|3|P|50|S|7|BRU|Q|1");
    ColorA<unsigned char> colour;
    EXPECT_FALSE(preset.Parse(out.Sets(), true, &colour, nullptr, nullptr));
    EXPECT_EQ(int(colour.r), 44);
    EXPECT_EQ(int(colour.g), 0);
    EXPECT_FLOAT_EQ(out.Opacity(), 1.0f);
    preset.text = QStringLiteral("V|150|C|0|0|0|P|50|S|7|BRU|END");
    // With false as its second argument Parse leaves the blending mode alone, so 3 survives. With
    // true it applies S|7, and the unknown number 7 gives mode 0.
    out.brush.GetEnum(BrushIds::BLENDING_MODE)->SetValue(3);
    EXPECT_TRUE(preset.Parse(out.Sets(), false, &colour, nullptr, nullptr));
    EXPECT_EQ(out.brush.GetEnum(BrushIds::BLENDING_MODE)->GetValue(), 3);
    EXPECT_TRUE(preset.Parse(out.Sets(), true, &colour, nullptr, nullptr));
    EXPECT_EQ(out.brush.GetEnum(BrushIds::BLENDING_MODE)->GetValue(), 0);
}

TEST(BrushPresetText, NumberTablesAndNames)
{
    // Modes 0 and 2 trade places, 1 and 3 keep their numbers, and a mode outside 0 to 3 gets 2,
    // the number of mode 0.
    const int modes[][2] = {{0, 2}, {1, 1}, {2, 0}, {3, 3}, {5, 2}, {-1, 2}};
    for (const auto& m : modes)
        EXPECT_EQ(BrushPreset::MixModeToNumber(m[0]), m[1]) << m[0];
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(BrushPreset::MixModeFromNumber(unsigned(BrushPreset::MixModeToNumber(n))), n);
    EXPECT_EQ(BrushPreset::MixModeFromNumber(7), 0);
    EXPECT_EQ(BrushPreset::FollowModeToNumber(3), 0);

    // A run of underscores and spaces becomes one space, and the first letter of a word is raised
    // while the others stay, hence MY Brush. The ends aren't trimmed: _x keeps a leading space.
    const char* names[][2] = {{"my_brush", "My Brush"},
                              {"soft__flat_tip", "Soft Flat Tip"},
                              {"MY_brush", "MY Brush"},
                              {"_x", " X"},
                              {"ab_", "Ab "},
                              {"__", " "},
                              {"", ""},
                              {"a _ b", "A B"}};
    for (const auto& n : names) {
        BrushPreset preset;
        preset.SetName(QString::fromLatin1(n[0]));
        EXPECT_EQ(preset.name, QString::fromLatin1(n[1])) << n[0];
    }
}

TEST(BrushPresetFile, SaveAndLoadKeepTheWholeTextAndPicture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brush.png"));
    VorleParameters in;
    BrushPreset preset;
    preset.Serialize(in.Sets(), ColorA<unsigned char>(), Gradient(QColor(0, 0, 0, 0)), false);
    preset.thumbnail = test_picture(116, 58);
    ASSERT_TRUE(preset.Save(path));
    // Saving again replaces the one text chunk.
    ASSERT_TRUE(preset.Save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In a PNG the chunk type stands right before the keyword, so this string in the raw bytes
    // counts the comment chunks. A second save that appended its text would give 2.
    EXPECT_EQ(file.readAll().count("tEXtComment"), 1);
    file.close();
    // Hidden files are listed as well, so a temporary file left behind by Save would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("brush.png")});

    BrushPreset loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.text, preset.text);
    EXPECT_EQ(loaded.thumbnail.size(), QSize(116, 58));

    // No text: the picture is written, the save reports false and a load refuses it.
    BrushPreset empty;
    empty.thumbnail = test_picture();
    EXPECT_FALSE(empty.Save(dir.filePath(QStringLiteral("plain.png"))));
    BrushPreset keep = saved_preset(QStringLiteral("k"));
    const QString textBefore = keep.text;
    EXPECT_FALSE(keep.Load(dir.filePath(QStringLiteral("plain.png"))));
    EXPECT_EQ(keep.text, textBefore);
    // No picture: nothing is written.
    BrushPreset nothing;
    nothing.text = QStringLiteral("V|150|C");
    EXPECT_FALSE(nothing.Save(dir.filePath(QStringLiteral("none.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.png"))));
    // Not a PNG: refused, picture untouched.
    {
        // The file has to be closed by the end of this block, or the bytes could still sit in its
        // buffer when Load opens the path.
        QFile junk(dir.filePath(QStringLiteral("junk.png")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
    }
    EXPECT_FALSE(keep.Load(dir.filePath(QStringLiteral("junk.png"))));
    EXPECT_EQ(keep.thumbnail.size(), QSize(40, 30));
}

// Each test gets its own temporary folder, deleted together with the fixture. The name has to
// differ from BrushPresetsModelTest if both fixtures are linked into one program, because
// GoogleTest demands a single fixture class per suite name.
class BrushPresetsModelOlderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    // The preset's name is left empty by default; the rows still get names, taken from the files:
    // soft_flat.png is listed as Soft Flat.
    void Write(const QString& file, const QString& name = QString())
    {
        ASSERT_TRUE(saved_preset(name).Save(mDir.filePath(file)));
    }
    QStringList Names(const BrushPresetsModel& model) const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row)).toString();
        return names;
    }
    QStringList Files() const { return QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QTemporaryDir mDir;
};

TEST_F(BrushPresetsModelOlderTest, ListsByNameAddsUniquelyAndDeletesTheRealFile)
{
    Write(QStringLiteral("soft_flat.png"));
    Write(QStringLiteral("hard.png"));
    {
        QFile junk(mDir.filePath(QStringLiteral("junk.png")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
    }
    // The folder is read during construction, so the files have to be there before this line. The
    // junk file gets no row.
    BrushPresetsModel model(QDir(mDir.path()));
    EXPECT_EQ(Names(model), (QStringList{QStringLiteral("Hard"), QStringLiteral("Soft Flat")}));

    int row = -1;
    BrushPreset* added = model.AddPreset(saved_preset(QStringLiteral("Ink")), true, &row);
    // A new row goes to its sorted place: Ink falls between Hard and Soft Flat, so row 1 comes
    // back.
    EXPECT_EQ(row, 1);
    EXPECT_EQ(added->name, QStringLiteral("Ink"));
    EXPECT_TRUE(QFile::exists(mDir.filePath(QStringLiteral("Ink.png"))));

    model.AddPreset(saved_preset(QStringLiteral("Basic")), true);
    model.AddPreset(saved_preset(QStringLiteral("Basic")), true);
    model.AddPreset(saved_preset(QStringLiteral("Basic")), true, &row);
    EXPECT_EQ(Names(model),
              (QStringList{QStringLiteral("Basic"), QStringLiteral("Basic 02"), QStringLiteral("Basic 03"),
                           QStringLiteral("Hard"), QStringLiteral("Ink"), QStringLiteral("Soft Flat")}));
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(QFile::exists(mDir.filePath(QStringLiteral("Basic 03.png"))));

    // The row's own file goes, whatever its name on disk.
    const int soft = model.IndexOfName(QStringLiteral("Soft Flat"));
    ASSERT_TRUE(model.RemovePreset(soft));
    EXPECT_FALSE(QFile::exists(mDir.filePath(QStringLiteral("soft_flat.png"))));
    // A row whose file is already gone still goes.
    QFile::remove(mDir.filePath(QStringLiteral("hard.png")));
    ASSERT_TRUE(model.RemovePreset(model.IndexOfName(QStringLiteral("Hard"))));
    EXPECT_EQ(model.IndexOfName(QStringLiteral("Hard")), -1);

    // Icons fit 58 pixels; the full picture under the user roles.
    BrushPreset wide = saved_preset(QStringLiteral("Wide"));
    // Fitting 116 by 58 into 58 pixels halves both sides, which gives the 58 by 29 icon with its
    // proportions kept.
    wide.thumbnail = test_picture(116, 58);
    model.AddPreset(wide, false, &row);
    const QIcon icon = model.data(model.index(row), Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.availableSizes().value(0), QSize(58, 29));
    EXPECT_EQ(model.data(model.index(row), Qt::UserRole + 1).value<QPixmap>().size(), QSize(116, 58));
    // The root accepts drops and the rows don't, so something can be dropped between rows but not
    // onto one.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_EQ(model.flags(model.index(0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST_F(BrushPresetsModelOlderTest, HostileNamesStayInsideTheFolderAndNeverOverwrite)
{
    // An unlisted file already carries the name a new preset would take.
    {
        // Its content is no picture, so it gets no row: the name is free in the list but taken on
        // disk.
        QFile other(mDir.filePath(QStringLiteral("Mine.png")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's file");
    }
    BrushPresetsModel model(QDir(mDir.path()));
    struct Case {
        const char* name;
        const char* file;
    };
    // The cases build on the files left by earlier ones: the empty, blank and dotted names fall
    // back to Brush and count up to Brush 03. In ../escape the leading dot and the slash become
    // underscores and the second dot stays.
    const Case cases[] = {
        {"../escape", "_._escape.png"},
        {"a/b", "a_b.png"},
        {"", "Brush.png"},
        {"   ", "Brush 02.png"},
        {"..", "Brush 03.png"},
        {"Mine", "Mine 02.png"},
        {"Soft (round)", "Soft (round).png"},
        {"Soft (round)", "Soft (round) 02.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = Files();
        model.AddPreset(saved_preset(QString::fromLatin1(c.name)), true);
        QStringList added = Files();
        for (const QString& f : before)
            added.removeOne(f);
        EXPECT_EQ(added, QStringList{QString::fromLatin1(c.file)});
    }
    QFile mine(mDir.filePath(QStringLiteral("Mine.png")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("someone else's file"));
    EXPECT_FALSE(QFile::exists(QDir(mDir.path()).absoluteFilePath(QStringLiteral("../escape.png"))));
    // The limit is measured in UTF-8 bytes, which outnumber the characters once a name leaves
    // ASCII.
    const QString longName(300, QLatin1Char('x'));
    EXPECT_LE(BrushPresetsModel::SafeFileName(longName).toUtf8().size(), 200);
}

TEST_F(BrushPresetsModelOlderTest, AFailedSaveTakesItsRowOutAndSaysWhy)
{
    // A folder below a regular file: nothing can be written there.
    {
        QFile blocker(mDir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    BrushPresetsModel model(QDir(mDir.filePath(QStringLiteral("blocker/Brushes"))));
    // The row count alone can't tell a row that was never added from one taken out again; the spy
    // shows that one insertion happened.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    try {
        model.AddPreset(saved_preset(QStringLiteral("Lost")), true);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Failed to save brush to the file '") +
                      mDir.filePath(QStringLiteral("blocker/Brushes/Lost.png")) + QStringLiteral("'"));
    }
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(BrushPresetsModelOlderTest, NextFileNameCountsOnFromTheLargestNumber)
{
    // The largest number counts, not the first gap: after 1 and 7 comes 8, padded to five digits.
    // A name without a number is passed over, and an empty folder starts at 1.
    Write(QStringLiteral("00001.png"));
    Write(QStringLiteral("00007.png"));
    Write(QStringLiteral("brush.png"));
    BrushPresetsModel model(QDir(mDir.path()));
    EXPECT_EQ(model.NextFileName(), QStringLiteral("00008.png"));
    QTemporaryDir empty;
    BrushPresetsModel none{QDir(empty.path())};
    EXPECT_EQ(none.NextFileName(), QStringLiteral("00001.png"));
}
