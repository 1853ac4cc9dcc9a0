/*
 * Runs the list model of the watercolour presets against a real temporary folder. Preset files lie
 * in the tool's folder and the row order in presets.ini above it, and the tests check both besides
 * the model itself. Building the model creates the folder and Load fills the rows. Added, removed
 * and renamed presets reach the disk at once, while edited parameters are marked and written later
 * by SaveModified, by a timer or when the model is destroyed. Some tests therefore end the model
 * with reset before they read the files.
 */
#include "qt/presets/brush_presets_list_model.h"

#include "qt/widgets/dpi_manager.h"

#include "support/message_recorder.h"
#include "support/scoped_translation.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// AcceptChanges has to come last: it makes the state just built the saved defaults, so the preset
// counts as unchanged and a later reset returns to it. The grey level, 0 to 255, lets a test
// recognise a preset by its shape.
BrushPresetAquarelle make_preset(const QString& name, int grey = 200)
{
    BrushPresetAquarelle preset;
    QImage shape(32, 32, QImage::Format_Grayscale8);
    shape.fill(QColor(grey, grey, grey));
    preset.SetShape(shape);
    preset.SetTexture(shape);
    preset.SetName(name);
    preset.SetToolId(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    preset.AcceptChanges();
    return preset;
}

// The model is given mDir as its root and works in mFolder below it. SetUp doesn't create mFolder;
// the model's constructor or WriteFile does.
class BrushPresetsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mFolder = mDir.path() + QStringLiteral("/Brushes/Watercolor");
    }
    // Files that a test wants listed have to exist before this call, because it also loads them.
    // The caller owns the model and can destroy it early to make it write what is pending.
    std::unique_ptr<BrushPresetsAquarelleListModel> Model()
    {
        auto model = std::make_unique<BrushPresetsAquarelleListModel>(ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                                                      nullptr, mDir.path());
        model->Load();
        return model;
    }
    // Writes past the model, so the name on disk may differ from the name inside the preset. A
    // failed ASSERT ends this helper but not the test that called it.
    void WriteFile(const QString& name, const BrushPresetAquarelle& preset)
    {
        QDir().mkpath(mFolder);
        QFile file(QDir(mFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(preset.Save(&file));
    }
    // Sorted without regard to case, so soft comes before Wet Edge; the expected lists below are
    // written in this order.
    QStringList Files() const
    {
        return QDir(mFolder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    static QStringList Names(const BrushPresetsAquarelleListModel& model)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row)).toString();
        return names;
    }
    // Reads the order file past the model. The codec has to be set before the value is read, or
    // names outside ASCII could be decoded wrongly.
    QStringList StoredOrder(const QString& key = QStringLiteral("presets_watercolor")) const
    {
        QSettings settings(mDir.path() + QStringLiteral("/Brushes/presets.ini"), QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        return settings.value(QStringLiteral("brushes/") + key).toStringList();
    }

    QTemporaryDir mDir;
    QString mFolder;
};

} // namespace

TEST_F(BrushPresetsModelTest, LoadsTheFolderInStoredOrderAndSkipsWhatItCannotRead)
{
    WriteFile(QStringLiteral("Wet Edge.tavrine-brush.png"), make_preset(QStringLiteral("ignored")));
    WriteFile(QStringLiteral("Wet Edge.png"), make_preset(QStringLiteral("x")));
    WriteFile(QStringLiteral("Blob.tavrine-brush.png"), make_preset(QStringLiteral("y")));
    // Carries another tool's id although it lies in this tool's folder. The folder decides: the
    // model takes the preset in, changes the id and marks the row as modified.
    BrushPresetAquarelle other = make_preset(QStringLiteral("z"));
    other.SetToolId(ToolId::AQUARELLE_PAINT_INK);
    WriteFile(QStringLiteral("Ink.tavrine-brush.png"), other);
    QFile broken(QDir(mFolder).filePath(QStringLiteral("Broken.tavrine-brush.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a preset");
    broken.close();
    {
        QSettings settings(mDir.path() + QStringLiteral("/Brushes/presets.ini"), QSettings::IniFormat);
        // The first entry differs from its file in case and still matches; gone.png has no file
        // and is dropped. The two Wet Edge files aren't named, so they count as new.
        settings.setValue(QStringLiteral("brushes/presets_watercolor"),
                          QStringList{"ink.tavrine-brush.png", "gone.png", "Blob.tavrine-brush.png"});
        // Another tool's order in the same file, which has to survive when this tool's order is
        // written.
        settings.setValue(QStringLiteral("brushes/presets_ink"), QStringList{"keep.png"});
    }
    auto model = Model();
    // New files first (FileNameLess), then the stored order; the names come from the file names.
    EXPECT_EQ(Names(*model), (QStringList{"Wet Edge", "Wet Edge 2", "Ink", "Blob"}));
    EXPECT_TRUE(QFile::exists(broken.fileName()));
    // The other tool's preset joins this tool and is rewritten.
    EXPECT_TRUE(model->IsModified(2));
    EXPECT_EQ(model->GetPreset(2)->GetToolId(), ToolId::AQUARELLE_PAINT_WATERCOLOR);
    model.reset();
    // Both Wet Edge files give the same name without their endings, so the second row is shown as
    // Wet Edge 2, yet the files keep their own names here. The unreadable file isn't part of the
    // order.
    EXPECT_EQ(StoredOrder(), (QStringList{"Wet Edge.png", "Wet Edge.tavrine-brush.png",
                                          "Ink.tavrine-brush.png", "Blob.tavrine-brush.png"}));
    EXPECT_EQ(StoredOrder(QStringLiteral("presets_ink")), QStringList{"keep.png"});
}

TEST_F(BrushPresetsModelTest, AddDuplicateImportAndRemoveReachTheFolderAndTheOrderAtOnce)
{
    auto model = Model();
    // A default preset goes on top, so both calls return row 0, and the second takes a counter
    // because the first still holds the plain name.
    EXPECT_EQ(model->AddDefaultPreset(), 0);
    EXPECT_EQ(model->AddDefaultPreset(), 0);
    EXPECT_EQ(Names(*model), (QStringList{"Default preset 2", "Default preset"}));
    // The colon becomes an underscore. An insertion row may equal the row count, which appends, as
    // 3 does in the next call; 9 lies beyond it and gives -1 with nothing added.
    EXPECT_EQ(model->InsertPreset(make_preset(QStringLiteral("a:b")), 1), 1);
    EXPECT_EQ(model->InsertPreset(make_preset(QStringLiteral("")), 3), 3);
    EXPECT_EQ(model->InsertPreset(make_preset(QStringLiteral("x")), 9), -1);
    EXPECT_EQ(Names(*model), (QStringList{"Default preset 2", "a_b", "Default preset", "Preset"}));
    EXPECT_EQ(StoredOrder().size(), 4);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    // The imported presets go to the top, sorted without regard to case, within a single reset.
    // a_b is held by an earlier row and becomes a_b 2. Four rows plus three make the seven files
    // expected below.
    model->ImportPresets({std::make_shared<BrushPresetAquarelle>(make_preset(QStringLiteral("zeta"))),
                          std::make_shared<BrushPresetAquarelle>(make_preset(QStringLiteral("Alpha"))),
                          std::make_shared<BrushPresetAquarelle>(make_preset(QStringLiteral("a_b")))});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Names(*model).mid(0, 3), (QStringList{"a_b 2", "Alpha", "zeta"}));
    EXPECT_EQ(Files().size(), 7);
    // A count of zero, a start past the end and a range that overruns the end are refused as a
    // whole: rows 6 and 7 are asked for last, and row 6 must stay although it exists.
    EXPECT_FALSE(model->removeRows(0, 0));
    EXPECT_FALSE(model->removeRows(7, 1));
    EXPECT_FALSE(model->removeRows(6, 2));
    ASSERT_TRUE(model->removeRows(0, 2));
    EXPECT_EQ(Files().size(), 5);
    EXPECT_FALSE(Files().contains(QStringLiteral("Alpha.tavrine-brush.png")));
    EXPECT_EQ(StoredOrder().first(), QStringLiteral("zeta.tavrine-brush.png"));
    // A reorder by drop reaches the order file too.
    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(4)}));
    // Row 4 was Preset, the last of the five rows left. The drag data stays with the caller's
    // unique_ptr; the model is handed a plain pointer.
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(StoredOrder().first(), QStringLiteral("Preset.tavrine-brush.png"));
}

TEST_F(BrushPresetsModelTest, EditsAreMarkedAndSavedInPlaceRenamesMoveTheFile)
{
    WriteFile(QStringLiteral("soft.png"), make_preset(QStringLiteral("soft")));
    WriteFile(QStringLiteral("Wet Edge.tavrine-brush.png"), make_preset(QStringLiteral("Wet Edge")));
    auto model = Model();
    ASSERT_EQ(Names(*model), (QStringList{"soft", "Wet Edge"}));
    BrushPresetAquarelle::Params params = model->GetPreset(1)->GetParams();
    params.splat_opacity = 0.33;
    // A value of the wrong type, a null image and an accept with nothing to accept have to be
    // refused without marking the row as modified.
    EXPECT_FALSE(model->setData(model->index(1), QStringLiteral("no params"),
                                BrushPresetsAquarelleListModel::ParamsRole));
    EXPECT_FALSE(model->setData(model->index(1), QImage(), BrushPresetsAquarelleListModel::ShapeRole));
    EXPECT_FALSE(
        model->setData(model->index(1), QVariant(), BrushPresetsAquarelleListModel::AcceptChangesRole));
    EXPECT_FALSE(model->HasModified());
    ASSERT_TRUE(model->setData(model->index(1), QVariant::fromValue(params),
                               BrushPresetsAquarelleListModel::ParamsRole));
    EXPECT_TRUE(model->data(model->index(1), BrushPresetsAquarelleListModel::ChangedRole).toBool());
    // The first row is edited as well so that soft.png is written again, this time with the preset
    // ending and in place of the old file.
    EXPECT_TRUE(model->setData(model->index(0), QVariant::fromValue(params),
                               BrushPresetsAquarelleListModel::ParamsRole));
    model->SaveModified();
    EXPECT_FALSE(model->HasModified());
    // The hand-placed file takes the preset form; no temporary file is left.
    EXPECT_EQ(Files(), (QStringList{"soft.tavrine-brush.png", "Wet Edge.tavrine-brush.png"}));
    BrushPresetAquarelle read;
    QFile file(QDir(mFolder).filePath(QStringLiteral("Wet Edge.tavrine-brush.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(read.Load(&file));
    EXPECT_EQ(read.GetParams().splat_opacity, 0.33);
    // The file holds the edited values and the defaults side by side, 0.33 and 1.0. That is what
    // makes a reset possible after the preset has been loaded again.
    ASSERT_TRUE(read.GetDefaults().params);
    EXPECT_EQ(read.GetDefaults().params->splat_opacity, 1.0);

    // Blank names and the row's own name, even with spaces around it, are refused. The same name
    // in another case is a real change and is accepted.
    for (const char* refused : {"", "  ", "Wet Edge", " Wet Edge "})
        EXPECT_FALSE(model->setData(model->index(1), QString::fromLatin1(refused))) << refused;
    EXPECT_TRUE(model->setData(model->index(1), QStringLiteral("wet edge")));
    EXPECT_EQ(model->data(model->index(1)).toString(), QStringLiteral("wet edge"));
    EXPECT_TRUE(model->setData(model->index(1), QStringLiteral("soft")));
    EXPECT_EQ(model->data(model->index(1)).toString(), QStringLiteral("soft 2"));
    // The space in soft 2 sorts before the dot after soft, so the files come in the opposite order
    // to the rows.
    EXPECT_EQ(Files(), (QStringList{"soft 2.tavrine-brush.png", "soft.tavrine-brush.png"}));
    EXPECT_EQ(StoredOrder(), (QStringList{"soft.tavrine-brush.png", "soft 2.tavrine-brush.png"}));

    // Reset returns the saved defaults, also those only in the file.
    ASSERT_TRUE(
        model->setData(model->index(1), QVariant(), BrushPresetsAquarelleListModel::ResetChangesRole));
    EXPECT_EQ(model->GetPreset(1)->GetParams().splat_opacity, 1.0);
}

TEST_F(BrushPresetsModelTest, ItemDataRolesAndSafeTooltips)
{
    // A file name may hold what a tooltip would take for markup.
    WriteFile(QStringLiteral("<b>bold.tavrine-brush.png"), make_preset(QStringLiteral("x")));
    auto model = Model();
    const QModelIndex index = model->index(0);
    // An invalid index asks about the list as a whole: the tool and the folder have an answer, the
    // display text has none.
    EXPECT_EQ(model->data(QModelIndex(), BrushPresetsAquarelleListModel::ToolIdRole).toInt(),
              int(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    EXPECT_EQ(model->data(QModelIndex(), BrushPresetsAquarelleListModel::FolderRole).toString(), mFolder);
    EXPECT_FALSE(model->data(QModelIndex(), Qt::DisplayRole).isValid());
    // The tooltip is rich text, so the angle brackets of the name are escaped and show as typed.
    EXPECT_EQ(model->data(index, Qt::ToolTipRole).toString(), QStringLiteral("<qt>&lt;b&gt;bold</qt>"));
    EXPECT_EQ(model->data(index, BrushPresetsAquarelleListModel::ExportFileNameRole).toString(),
              QStringLiteral("_b_bold.png"));
    EXPECT_EQ(model->data(index, BrushPresetsAquarelleListModel::ParamsRole).userType(),
              qMetaTypeId<BrushPresetAquarelle::Params>());
    // The square icon of construction has no stroke band; a taller one has.
    EXPECT_EQ(model->data(index, Qt::DecorationRole).value<QIcon>().availableSizes().value(0), QSize(40, 40));
    model->SetIconSize(QSize(64, 96));
    EXPECT_EQ(model->data(index, Qt::DecorationRole).value<QIcon>().availableSizes().value(0), QSize(64, 96));
    // The ending is cut off in either case. If nothing stands before it, the name falls back to
    // preset, so a row isn't left nameless.
    EXPECT_EQ(model->PresetNameFromFile(QStringLiteral("X.TAVRINE-BRUSH.png")), QStringLiteral("X"));
    EXPECT_EQ(model->PresetNameFromFile(QStringLiteral(".tavrine-brush.png")), QStringLiteral("preset"));
}

TEST_F(BrushPresetsModelTest, AFailedWriteIsReportedAndRetried)
{
    test_support::MessageRecorder messages;
    auto model = Model();
    // With a regular file in the folder's place a write below it has to fail whatever rights the
    // user has, which changed permissions wouldn't ensure for root.
    ASSERT_TRUE(QDir(mFolder).removeRecursively());
    QFile blocker(mFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failed write doesn't undo the insertion: the row stays and remains marked as modified,
    // so that a later save tries again.
    EXPECT_EQ(model->InsertPreset(make_preset(QStringLiteral("Lost")), 0), 0);
    EXPECT_FALSE(model->GetLastError().isEmpty());
    EXPECT_TRUE(model->IsModified(0));
    // The blocking file has to go first, since mkpath can't make a folder where a file stands.
    QFile::remove(mFolder);
    ASSERT_TRUE(QDir().mkpath(mFolder));
    model->SaveModified();
    EXPECT_FALSE(model->HasModified());
    EXPECT_EQ(Files(), QStringList{"Lost.tavrine-brush.png"});
}

TEST_F(BrushPresetsModelTest, ThumbnailsShowTheTipAndTheStrokeBelowIt)
{
    WriteFile(QStringLiteral("Blob.tavrine-brush.png"), make_preset(QStringLiteral("Blob"), 255));
    auto model = Model();
    struct Case {
        QSize icon;
        bool stroke;
    };
    // A square icon has no band below the tip: the tip alone.
    for (const Case& c : {Case{{64, 96}, true}, Case{{40, 40}, false}}) {
        model->SetIconSize(c.icon);
        const QPixmap pixmap = model->data(model->index(0), Qt::DecorationRole).value<QIcon>().pixmap(c.icon);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), c.icon);
        // The tip sits in a square as wide as the icon at its top, so its centre lies at half the
        // width in both directions.
        EXPECT_EQ(qAlpha(image.pixel(c.icon.width() / 2, c.icon.width() / 2)), 255);
        int band = 0;
        // Counts the pixels below that square that aren't fully transparent. At 64 by 96 these are
        // rows 64 to 95; at 40 by 40 there are no such rows and the count stays 0.
        for (int y = c.icon.width(); y < c.icon.height(); ++y)
            for (int x = 0; x < c.icon.width(); ++x)
                band += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_EQ(band > 0, c.stroke) << c.icon.width() << "x" << c.icon.height();
    }
}

// The margin around the tip grows with the interface scale once: d / 32 pixels of the scaled DPI d,
// which already holds the multiplier.
TEST_F(BrushPresetsModelTest, TheThumbnailMarginFollowsTheInterfaceScaleOnce)
{
    WriteFile(QStringLiteral("Blob.tavrine-brush.png"), make_preset(QStringLiteral("Blob"), 255));
    auto model = Model();
    DpiManager::Instance().SetDpi(96.0f);
    // At 96 DPI the margin is 96 / 32 = 3. A multiplier of 1.5 gives 144 / 32 = 4.5, rounded to 5,
    // and 2.0 gives 192 / 32 = 6. With the multiplier applied twice the last one would be 12.
    const struct {
        float multiplier;
        int margin;
    } cases[] = {{1.0f, 3}, {1.5f, 5}, {2.0f, 6}};
    const QSize icon(40, 40);
    for (const auto& c : cases) {
        DpiManager::Instance().SetMultiplier(c.multiplier);
        model->SetIconSize(icon);
        const QImage image = model->data(model->index(0), Qt::DecorationRole)
                                 .value<QIcon>()
                                 .pixmap(icon)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), icon);
        // The first column in the middle row with a visible pixel equals the width of the left
        // margin; -1 means that the row is empty.
        int first = -1;
        for (int x = 0; x < icon.width() && first < 0; ++x)
            if (qAlpha(image.pixel(x, icon.height() / 2)) > 0)
                first = x;
        EXPECT_EQ(first, c.margin) << c.multiplier;
    }
    // The DpiManager instance is shared and outlives this test, so the multiplier is put back for
    // the tests that follow.
    DpiManager::Instance().SetMultiplier(1.0f);
}

TEST_F(BrushPresetsModelTest, ALargeLibraryIsListedInItsStoredOrderWhateverReadsFirst)
{
    // Forty presets, read side by side, with damaged files among them: the list keeps the stored order.
    QStringList stored;
    // Counts down so that the stored order is the reverse of the order by name; a list that was
    // merely sorted would fail.
    for (int i = 39; i >= 0; --i) {
        const QString file = QStringLiteral("P %1.tavrine-brush.png").arg(i, 2, 10, QLatin1Char('0'));
        // True for 5, 18 and 31, which leaves 37 readable presets.
        if (i % 13 == 5) {
            QFile damaged(QDir(mFolder).filePath(file));
            QDir().mkpath(mFolder);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // Begins like a PNG, so a check of the first bytes alone would let it pass.
            damaged.write("\x89PNG\r\n\x1a\n truncated");
        } else {
            // The grey level ties the content to the file's number, which shows below whether a
            // row received the preset of another file.
            WriteFile(file, make_preset(QStringLiteral("x"), 100 + i));
        }
        stored << file;
    }
    {
        QSettings settings(mDir.path() + QStringLiteral("/Brushes/presets.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("brushes/presets_watercolor"), stored);
    }
    auto model = Model();
    QStringList expected;
    for (int i = 39; i >= 0; --i)
        if (i % 13 != 5)
            expected << QStringLiteral("P %1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(Names(*model), expected);
    // Each row holds its own file's preset.
    for (int row = 0; row < model->rowCount(); ++row) {
        // Cuts off the letter and the space: P 07 gives 7, whose shape has the grey level 107.
        const int i = Names(*model)[row].mid(2).toInt();
        EXPECT_EQ(model->GetPreset(row)->GetShape().pixelColor(0, 0).red(), 100 + i);
    }
    for (int i : {5, 18, 31})
        EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(
            QStringLiteral("P %1.tavrine-brush.png").arg(i, 2, 10, QLatin1Char('0')))));
}

// An edit reaches the disk without anyone asking: after the save delay while the program runs, and
// when the model goes at exit, so that a crash or a quit loses nothing.
TEST_F(BrushPresetsModelTest, EditsReachTheDiskOnTheirOwnAndAtExit)
{
    WriteFile(QStringLiteral("Wet Edge.tavrine-brush.png"), make_preset(QStringLiteral("Wet Edge")));
    // Reads the file and not the model, so it shows what has really been written. -1.0 stands for
    // a file that can't be read and differs from the opacities used here.
    const auto readOpacity = [this] {
        BrushPresetAquarelle read;
        QFile file(QDir(mFolder).filePath(QStringLiteral("Wet Edge.tavrine-brush.png")));
        return file.open(QIODevice::ReadOnly) && read.Load(&file) ? read.GetParams().splat_opacity : -1.0;
    };
    {
        auto model = Model();
        model->SetSaveDelay(50);
        BrushPresetAquarelle::Params params = model->GetPreset(0)->GetParams();
        params.splat_opacity = 0.25;
        ASSERT_TRUE(model->setData(model->index(0), QVariant::fromValue(params),
                                   BrushPresetsAquarelleListModel::ParamsRole));
        // setData returns before anything is written. The old value is still there because no
        // events have been processed since the edit.
        EXPECT_EQ(readOpacity(), 1.0);
        ASSERT_TRUE(test_support::wait_until("the delayed save of the edited preset",
                                             [&] { return !model->HasModified(); }));
        EXPECT_EQ(readOpacity(), 0.25);

        // The next edit waits for the usual delay; the model's end writes it.
        model->SetSaveDelay(60 * 60 * 1000);
        params.splat_opacity = 0.75;
        ASSERT_TRUE(model->setData(model->index(0), QVariant::fromValue(params),
                                   BrushPresetsAquarelleListModel::ParamsRole));
        // Keeps the event loop running for twice the former 50 ms, so a timer that ignored the new
        // delay of an hour would write here and fail the next check. The 0.75 found after the
        // block can then come from the model's end alone.
        QTest::qWait(100);
        EXPECT_EQ(readOpacity(), 0.25);
    }
    EXPECT_EQ(readOpacity(), 0.75);
    EXPECT_EQ(Files(), (QStringList{"Wet Edge.tavrine-brush.png"}));
}

// Names from an imported file or typed by the user never steer a file out of the tool's folder, and
// every one still makes a preset.
TEST_F(BrushPresetsModelTest, HostileNamesStayInsideTheToolsFolder)
{
    auto model = Model();
    // Steps upwards, both kinds of separator, markup, bare dots and an absolute path. The names
    // are used for the import and then again for renaming, moved on by one row. The results of the
    // renames aren't checked; what counts is that five separate files remain.
    const QStringList hostile{"../../escape", "a/b\\c", "<i>rich</i>", "..", "/etc/passwd"};
    std::vector<std::shared_ptr<BrushPresetAquarelle>> imported;
    for (const QString& name : hostile)
        imported.push_back(std::make_shared<BrushPresetAquarelle>(make_preset(name)));
    model->ImportPresets(imported);
    ASSERT_EQ(model->rowCount(), hostile.size());
    // Renamed with the same names, each row keeps a file of its own.
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row), hostile[(row + 1) % hostile.size()]);
    model->SaveModified();
    EXPECT_EQ(Files().size(), hostile.size());
    for (const QString& name : Names(*model)) {
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            << name.toStdString();
        // The name shown in the list has to lead back to an existing file through FileNameForName.
        EXPECT_TRUE(QFile::exists(QDir(mFolder).filePath(model->FileNameForName(name))))
            << name.toStdString();
    }
    const QStringList outside = QDir(mDir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(outside.isEmpty() || outside == QStringList{"presets.ini"})
        << outside.join(',').toStdString();
    EXPECT_EQ(QDir(mDir.path() + QStringLiteral("/Brushes")).entryList(QDir::Files),
              QStringList{"presets.ini"});
}

// A reset of the edits must leave the preset's file holding the saved state: untouched when the edits
// never reached it, written again when they did (in this session or an earlier one).
TEST_F(BrushPresetsModelTest, AResetReachesTheFileOnlyWhenTheFileHeldTheEdits)
{
    // The last field says whether the file must end up byte for byte as it was first written. A
    // rewrite shows even when the parameters are back at their defaults, because the model stores
    // its own name for the preset.
    struct Case {
        const char* what;
        bool saveEdits;
        bool reloadBeforeReset;
        bool bytesKept;
    };
    const Case cases[] = {
        {"edits never written", false, false, true},
        {"edits written in this session", true, false, false},
        {"edits written in an earlier session", true, true, false},
    };
    const QString file = QStringLiteral("Wet Edge.tavrine-brush.png");
    const auto read = [this, &file](BrushPresetAquarelle& preset) {
        QFile f(QDir(mFolder).filePath(file));
        return f.open(QIODevice::ReadOnly) && preset.Load(&f);
    };
    const auto bytes = [this, &file] {
        QFile f(QDir(mFolder).filePath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the presets and the order file, so that no case starts with what an earlier one
        // left.
        ASSERT_TRUE(QDir(mDir.path() + QStringLiteral("/Brushes")).removeRecursively());
        // Under another name inside: any rewrite shows in the bytes.
        WriteFile(file, make_preset(QStringLiteral("written elsewhere")));
        const QByteArray saved = bytes();
        auto model = Model();
        // An hour keeps the timer out of the test; whether the edits reach the file before the
        // reset depends on the fields of the case.
        model->SetSaveDelay(60 * 60 * 1000);
        BrushPresetAquarelle::Params params = model->GetPreset(0)->GetParams();
        params.splat_opacity = 0.25;
        ASSERT_TRUE(model->setData(model->index(0), QVariant::fromValue(params),
                                   BrushPresetsAquarelleListModel::ParamsRole));
        if (c.saveEdits)
            model->SaveModified();
        if (c.reloadBeforeReset) {
            // The old model has to end before the new one is built. Assigning the result of
            // Model() alone would load the folder first and destroy the old model afterwards, too
            // late for its last writes to be seen.
            model.reset();
            model = Model();
            // After loading, the edits still count as changes because the file holds the defaults
            // beside them; without that there would be nothing to reset.
            ASSERT_TRUE(model->GetPreset(0)->IsChanged());
        }
        ASSERT_TRUE(
            model->setData(model->index(0), QVariant(), BrushPresetsAquarelleListModel::ResetChangesRole));
        // Both occasions to write, the explicit save and the model's end, pass before the file is
        // read. In the first case neither may touch it.
        model->SaveModified();
        model.reset();
        BrushPresetAquarelle onDisk;
        ASSERT_TRUE(read(onDisk));
        EXPECT_EQ(onDisk.GetParams().splat_opacity, 1.0);
        EXPECT_FALSE(onDisk.IsChanged());
        EXPECT_EQ(bytes() == saved, c.bytesKept);
    }
}

// The model's three texts are in the user's language, in the context the list models share.
TEST_F(BrushPresetsModelTest, ItsTextsAreTranslatedInTheContextOfTheListModels)
{
    // The source text is the key of the translation, so it has to match the model's own text to
    // the letter, line breaks included.
    const QString cannotWrite = QStringLiteral(
        "Can't write brush into file:\n'%1',\nplease use different name without special chars or check "
        "permissions.");
    // An entry consists of context, source text and translation. With a different context the
    // lookup would miss and the English text would appear.
    test_support::ScopedTranslation german(
        {{"ListModelDropSort", "Default preset", "Standardpinsel"},
         {"ListModelDropSort", "Unable to create the Brush directory '%1'",
          "Der Pinselordner '%1' kann nicht angelegt werden"},
         {"ListModelDropSort", cannotWrite,
          "Der Pinsel kann nicht in die Datei\n'%1'\ngeschrieben werden."}});
    ASSERT_TRUE(german.IsInstalled());
    test_support::MessageRecorder messages;

    auto model = Model();
    // The translated text is used as an ordinary preset name, so it ends up in the file name too.
    EXPECT_EQ(model->AddDefaultPreset(), 0);
    EXPECT_EQ(Names(*model).join("|").toStdString(), "Standardpinsel");
    EXPECT_EQ(Files().join("|").toStdString(), "Standardpinsel.tavrine-brush.png");

    ASSERT_TRUE(QDir(mFolder).removeRecursively());
    QFile blocker(mFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(model->InsertPreset(make_preset(QStringLiteral("Lost")), 0), 0);
    ASSERT_FALSE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.messages.last().startsWith("Der Pinsel kann nicht in die Datei\n'" + mFolder))
        << messages.messages.last().toStdString();
    // The reported message and the stored error have to be the same text, translated and with the
    // path filled in.
    EXPECT_EQ(model->GetLastError(), messages.messages.last());

    messages.messages.clear();
    // Load isn't called here: the constructor itself tries to create the folder, and the regular
    // file left in its place makes that fail. The messages were cleared just before, so this one
    // has to stand alone.
    BrushPresetsAquarelleListModel blocked(ToolId::AQUARELLE_PAINT_WATERCOLOR, nullptr, mDir.path());
    EXPECT_EQ(messages.messages.join("|").toStdString(),
              ("Der Pinselordner '" + mFolder + "' kann nicht angelegt werden").toStdString());
}
