/*
 * Checks the application's settings store from its INI file up to typed reads. A read looks in the
 * file first, then in a built-in table keyed by group and key, and only then takes the caller's
 * default; typed reads also skip a stored text that does not convert. The fixture redirects the
 * home folder so that tests start without a file, and most of them write in an inner scope and
 * read through a second object. Two further tests examine the built-in table directly, including
 * its memory budget, which depends on the machine.
 */
#include "core/memory_status.h"
#include "core/platform_paths.h"
#include "core/settings.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Each test gets an empty data folder of its own. In test mode the data folder lies under the home
// folder, so the home folder is moved into a temporary directory for the test's length.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        mOldHome = qgetenv("HOME");
        // Must come before any Settings is created, since the file path is derived from the home
        // folder.
        qputenv("HOME", mHome.path().toLocal8Bit());
        // Stops the test before it can write into the real user's settings if the redirection did
        // not take effect.
        ASSERT_TRUE(user_data_path().startsWith(mHome.path())) << user_data_path().toStdString();
    }
    void TearDown() override { qputenv("HOME", mOldHome); }

    // Members outlive TearDown, so the folder is still there when HOME is put back, and it is
    // deleted with the fixture.
    QTemporaryDir mHome;
    QByteArray mOldHome;

    static QString FileText()
    {
        // A file that cannot be opened gives a null string, which then fails the callers' text
        // checks instead of stopping the test here.
        QFile file(Settings::FilePath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
};

} // namespace

TEST_F(SettingsTest, FileLivesUnderDataFolderAndGeneralIsTheRoot)
{
    EXPECT_EQ(Settings::FilePath(), user_data_path() + "/Data/settings.ini");
    for (const char* name : {"general", "General", "GENERAL"}) {
        // Without this, the file left by the previous spelling would satisfy the checks for the
        // next one.
        QFile::remove(Settings::FilePath());
        {
            // The object ends with this scope, before the file is read as text, so that its values
            // have reached the disk.
            Settings s;
            s.beginGroup(name);
            s.setValue("jpeg_quality", 80);
            s.endGroup();
            s.beginGroup("tools");
            s.setValue("auto_show_water", "0");
            s.endGroup();
        }
        ASSERT_TRUE(QFile::exists(Settings::FilePath())) << name;
        const QString text = FileText();
        // The INI format writes root keys under its own root section.
        EXPECT_TRUE(text.contains("[General]\njpeg_quality=80")) << text.toStdString();
        EXPECT_TRUE(text.contains("[tools]\nauto_show_water=0")) << text.toStdString();

        Settings s;
        s.beginGroup("general");
        EXPECT_EQ(s.value("jpeg_quality", 50).toInt(), 80);
        s.endGroup();
        // The same key is found with no group open, because "general" adds no level to the path.
        EXPECT_EQ(s.value("jpeg_quality", 50).toInt(), 80);
    }
}

TEST_F(SettingsTest, BuiltInDefaultsWinOverCallersDefaults)
{
    Settings s;
    s.beginGroup("general");
    // The caller's 50 loses to the table's text "99".
    EXPECT_EQ(s.value("jpeg_quality", 50), QVariant("99"));
    // Only stored values count here: a built-in default does not make a key present.
    EXPECT_FALSE(s.contains("jpeg_quality"));
    s.endGroup();
    // The root is looked up as "general".
    EXPECT_EQ(s.value("jpeg_quality", 50), QVariant("99"));

    s.beginGroup("tools");
    EXPECT_EQ(s.value("selected_tool_id", 1).toUInt(), 7u);
    const QVariant color = s.value("resize_color", QColor(Qt::blue));
    // The table holds this default as a colour, not as text, and the lookup must hand it on with
    // its type unchanged.
    EXPECT_EQ(color.type(), QVariant::Color);
    EXPECT_EQ(color.value<QColor>(), QColor(200, 0, 0, 255));
    // With neither a stored value nor a built-in default, the caller's default is returned, and
    // without that an invalid variant.
    EXPECT_EQ(s.value("no_such_key", 3), QVariant(3));
    EXPECT_FALSE(s.value("no_such_key").isValid());
    s.endGroup();
}

TEST_F(SettingsTest, FileValueWinsOverBuiltInDefault)
{
    {
        Settings s;
        s.beginGroup("tools");
        s.setValue("auto_show_water", "0");
        s.endGroup();
    }
    Settings s;
    // Not a table key at the root (it would be general/tools/auto_show_water), but the file has it.
    EXPECT_EQ(s.value("tools/auto_show_water", "x"), QVariant("0"));
    s.beginGroup("tools");
    // Both the built-in default and the caller's are "1" here, so "0" can only have come from the
    // file.
    EXPECT_EQ(s.value("auto_show_water", "1"), QVariant("0"));
    s.endGroup();
}

TEST_F(SettingsTest, WrongTypedValueFallsBackToTheDefault)
{
    {
        Settings s;
        s.beginGroup("general");
        // None of these texts converts to the type it is later read as, while each is a perfectly
        // valid string for the file.
        s.setValue("jpeg_quality", "very high");
        s.setValue("zoom_at_cursor", "maybe");
        s.setValue("dpi_multiplier", "x1.5");
        s.endGroup();
        s.beginGroup("safe_boundary");
        s.setValue("color", "not a colour");
        s.endGroup();
        s.beginGroup("mainwindow");
        s.setValue("width", "wide");
        s.endGroup();
    }
    Settings s;
    s.beginGroup("general");
    // In this group the caller's default differs from the built-in one on purpose, which shows
    // where the fallback went: 99 rather than 50, false rather than true, 1 rather than 2.
    EXPECT_EQ(s.ValueInt("jpeg_quality", 50), 99);
    EXPECT_FALSE(s.ValueBool("zoom_at_cursor", true));
    EXPECT_FLOAT_EQ(s.ValueFloat("dpi_multiplier", 2.0f), 1.0f);
    // The stored text is left alone.
    EXPECT_EQ(s.value("jpeg_quality", 50), QVariant("very high"));
    s.endGroup();
    s.beginGroup("safe_boundary");
    EXPECT_EQ(s.ValueColor("color", Qt::red), QColor("#666666"));
    s.endGroup();
    // No built-in default: the caller's default.
    s.beginGroup("mainwindow");
    EXPECT_EQ(s.ValueInt("width", 640), 640);
    // Nothing is stored under this key at all, and the result is the same as for a stored text
    // that does not convert: the caller's default.
    EXPECT_EQ(s.ValueInt("missing", 7), 7);
    s.endGroup();
}

TEST_F(SettingsTest, TypedReadsOfWellFormedValues)
{
    {
        Settings s;
        s.beginGroup("tools");
        // Stored as 12 because both other sources would give something else: the table has "1" and
        // the caller passes 0.
        s.setValue("lazy_mouse_strength", 12);
        s.setValue("resize_color", QColor(1, 2, 3, 4));
        s.endGroup();
    }
    Settings s;
    s.beginGroup("tools");
    EXPECT_EQ(s.ValueInt("lazy_mouse_strength", 0), 12);
    // The alpha of 4 must survive the trip through the file along with the three colour channels.
    EXPECT_EQ(s.ValueColor("resize_color", Qt::red), QColor(1, 2, 3, 4));
    // From here on nothing is stored, so these reads convert the table's texts: "7" to a number,
    // "1" to true, "0.00150" to a float and "#ff9900" to a colour.
    EXPECT_EQ(s.ValueUInt("selected_tool_id", 0), 7u);
    EXPECT_TRUE(s.ValueBool("auto_show_water", false));
    s.endGroup();
    s.beginGroup("new");
    EXPECT_FLOAT_EQ(s.ValueFloat("paint_structure_strength", 0.0f), 0.0015f);
    EXPECT_EQ(s.ValueColor("custom_bg_color", Qt::red), QColor(255, 0x99, 0));
    s.endGroup();
}

TEST(SettingsDefaultsTest, EveryBuiltInDefault)
{
    const DefaultSettings table = build_default_settings();
    // The total is 81 entries listed below, 20 pen pressure switches and 2 memory budgets. A
    // default added to the table fails here until it is added to this test too.
    EXPECT_EQ(table.size(), 103u);
    // The pictures folder differs between machines, so the expected paths are built from the same
    // call the entries are compared with.
    const QString pictures = platform_pictures_path();
    struct Entry {
        const char* group;
        const char* key;
        // Most defaults are texts even where they stand for numbers; the two colours are the
        // exception in this list.
        QVariant value;
    };
    const Entry entries[] = {
        {"general", "dpi_multiplier", "1"},
        {"general", "zoom_at_cursor", "0"},
        {"general", "show_new_artwork", "1"},
        {"general", "jpeg_quality", "99"},
        {"general", "spinbox_mouse_sensitivity", "82"},
        {"general", "spinbox_tablet_sensitivity", "89"},
        {"general", "languages_auto_update", "1"},
        {"new", "canvas_width", "2000"},
        {"new", "canvas_height", "1500"},
        {"new", "dpi", "72"},
        {"new", "units", "0"},
        {"new", "custom_bg_color", "#ff9900"},
        {"new", "background_index", "0"},
        {"new", "bg_paper_filename", ":images/tavrine/Aquarelle.png"},
        {"new", "bg_paper_color", "#FFFFFF"},
        {"new", "paper_texture_strength", "0.50"},
        {"new", "paint_structure_strength", "0.00150"},
        {"new", "paper_scale", "1.0"},
        {"tools", "automatic_brush_selection", "1"},
        {"tools", "auto_show_water", "1"},
        {"tools", "lazy_mouse_strength", "1"},
        {"tools", "selected_tool_id", "7"},
        {"tools", "resize_color", QColor(200, 0, 0, 255)},
        {"tools", "locking_angle_idx", "5"},
        {"palette", "tracing_size", "1"},
        {"palette", "mixmode_sensitivity", "31"},
        {"palette", "button_color_order", "0"},
        {"palette", "radio_button_mode", "0"},
        {"palette", "picture_file_path", pictures},
        {"palette", "adjust_color_sensitivity", "5"},
        {"safe_boundary", "size_percent", "10"},
        {"safe_boundary", "visible", "1"},
        {"safe_boundary", "color", "#666666"},
        {"safe_boundary", "opacity", "20"},
        {"leap", "enabled", "0"},
        {"leap", "mouse_press", "0"},
        {"wacom", "use_pressure", "1"},
        {"wacom", "val_BrushVorleParameterIds::OPACITY", "100"},
        {"wacom", "val_StringsParameterIds::PART_NUM", "0"},
        {"wacom", "val_StringsParameterIds::VEL_INF", "0"},
        {"wacom", "val_StringsParameterIds::SLOW_1", "0"},
        {"wacom", "val_StringsParameterIds::MASS_1", "70"},
        {"wacom", "val_StringsParameterIds::MASS_2", "70"},
        {"wacom", "val_StringsParameterIds::DIST_Z", "100"},
        {"wacom", "val_StringsParameterIds::RANDD", "100"},
        {"wacom", "val_BrushSimpleParameterIds::OPACITY", "0"},
        {"wacom", "val_BrushSimpleParameterIds::SIZE", "100"},
        {"wacom", "val_BrushSimpleParameterIds::HARDNESS", "0"},
        {"wacom", "val_BrushSimpleParameterIds::STEP", "0"},
        {"wacom", "val_BrushEraserParameterIds::OPACITY", "0"},
        {"wacom", "val_BrushEraserParameterIds::SIZE", "100"},
        {"wacom", "val_BrushEraserParameterIds::HARDNESS", "0"},
        {"wacom", "val_BrushEraserParameterIds::STEP", "0"},
        {"wacom", "val_BrushAquarellePaintParameterIds::PRESSURE", "100"},
        {"wacom", "val_BrushAquarelleEraserParameterIds::PRESSURE", "100"},
        {"wacom", "val_BrushAquarelleSmudgeParameterIds::PRESSURE", "100"},
        {"wacom", "val_BrushAquarelleBlendParameterIds::PRESSURE", "100"},
        {"dialog_info", "show_dialog_id_0", "1"},
        {"shortcut", "filename", "active"},
        {"fluid", "bg_paper_filename", ":images/tavrine/Aquarelle.png"},
        {"fluid", "bg_paper_color", "#FFFFFF"},
        {"fluid", "paper_texture_strength", "0.50"},
        {"fluid", "paint_structure_strength", "0.00150"},
        {"fluid", "paper_scale", "1.0"},
        {"fluid", "flow_color", "#00e6ff"},
        {"guidelines", "horizontal", "3"},
        {"guidelines", "vertical", "3"},
        {"final_render", "ext", "name.#.format"},
        {"final_render", "ffmpeg", "ffmpeg"},
        {"final_render", "filename", "anim"},
        {"final_render", "format", "png"},
        {"final_render", "iterations", "5000"},
        {"final_render", "padding", "5"},
        {"final_render", "path", pictures + "/anim"},
        {"final_render", "tmp_dir", "temp-norvalux-c86f16ad3"},
        {"stencils", "current_stencils", ""},
        {"stencils", "import_path", pictures},
        {"stencils", "color", QColor(245, 40, 0, 255)},
        {"stencils", "opacity", "50"},
        {"tablet", "trackpad_sensitivity", "30"},
        {"tablet", "pen_pressure_sensitivity_idx", "4"},
    };
    for (const Entry& e : entries) {
        const QVariant found = find_default_setting(table, e.group, e.key);
        EXPECT_EQ(found, e.value) << e.group << "/" << e.key;
        // Comparing the values is not enough, since QVariant may convert before it compares and
        // could find "99" equal to the number 99.
        EXPECT_EQ(found.type(), e.value.type()) << e.group << "/" << e.key;
    }
    // Every pen pressure parameter is switched on by default.
    int checked = 0;
    // The table's keys have the form group/key, so one prefix selects these entries.
    for (const auto& entry : table) {
        if (QString::fromStdString(entry.first).startsWith("wacom/checked_")) {
            EXPECT_EQ(entry.second, QVariant("1"));
            ++checked;
        }
    }
    // Guards the loop above, which would pass without checking anything if no key had the prefix.
    EXPECT_EQ(checked, 20);
    const QVariant memory = find_default_setting(table, "general", "memory");
    // The budget is computed when the table is built and kept as a number, unlike the textual
    // defaults.
    EXPECT_EQ(memory.type(), QVariant::ULongLong);
    EXPECT_EQ(memory, find_default_setting(table, "animation", "memory"));
    // Groups without defaults.
    EXPECT_TRUE(find_default_setting(table, "mainwindow", "geometry").isNull());
    // Lookup in the table is case-sensitive, as "jpeg_quality" is present in the same group.
    EXPECT_TRUE(find_default_setting(table, "general", "JPEG_QUALITY").isNull());
}

TEST(SettingsDefaultsTest, MemoryBudgetFromAvailableMemory)
{
    // The budgets lie on a line: from 4 to 8 billion bytes available the budget grows by about
    // 3.07 billion, a slope near 0.767. The line does not pass through zero, so the smallest case
    // gets a budget above what is available. The comparison is exact to the byte, so a change in
    // the arithmetic's rounding fails it as well.
    struct Case {
        std::uint64_t available;
        std::uint64_t budget;
    } cases[] = {
        {4000000000ull, 3200000000ull},
        {8000000000ull, 6266666496ull},
        {16000000000ull, 12400000000ull},
        {200000000ull, 286666880ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(default_memory_budget(c.available), c.budget) << c.available;

    // A failed memory query reports 200000000 bytes, which gives the last budget.
    set_memory_info_paths_for_test("/nonexistent/meminfo", "");
    // The table has to be built while the replaced paths are in force. It keeps the budget from
    // that moment, so the paths can be restored before the check.
    const DefaultSettings table = build_default_settings();
    set_memory_info_paths_for_test("", "");
    EXPECT_EQ(find_default_setting(table, "general", "memory"), QVariant(qulonglong(286666880ull)));

    set_available_physical_memory_for_test(8000000000ull);
    // Same order as above: the fixed amount applies only while the table is built, then it is
    // withdrawn so that later tests see the real figure.
    const DefaultSettings table8 = build_default_settings();
    set_available_physical_memory_for_test(std::nullopt);
    EXPECT_EQ(find_default_setting(table8, "animation", "memory"), QVariant(qulonglong(6266666496ull)));
}

TEST_F(SettingsTest, ConcurrentFirstReadsAgree)
{
    // Atomic because all four threads may add to it at once.
    std::atomic<int> agreeing{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(QThread::create([&agreeing] {
            // Each thread uses its own Settings, as the open group is state of the object.
            Settings s;
            s.beginGroup("shortcut");
            if (s.value("filename", "x") == QVariant("active"))
                ++agreeing;
            s.endGroup();
        }));
    }
    // Started in a second loop, after all threads exist, so that their reads overlap as far as
    // possible.
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        // The wait comes before the delete because a QThread must not be destroyed while it runs,
        // and before the count is read below.
        t->wait();
        delete t;
    }
    EXPECT_EQ(agreeing.load(), 4);
}

TEST_F(SettingsTest, UnwritableFileIsReported)
{
    // A folder where the file should be makes writing fail.
    QDir().mkpath(Settings::FilePath());
    // Capturing starts before the object exists and ends after its scope, so a warning issued as
    // late as its destruction is caught too.
    testing::internal::CaptureStderr();
    {
        Settings s;
        s.setValue("jpeg_quality", 10);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Removed before the check, so the folder is gone even when the check fails.
    QDir(Settings::FilePath()).removeRecursively();
    EXPECT_NE(err.find("WARNING: "), std::string::npos) << err;
}
