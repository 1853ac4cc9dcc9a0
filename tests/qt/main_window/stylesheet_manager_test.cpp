// The stylesheet manager: pixel lengths scaled to the DPI, the font, and a watched stylesheet file.
#include "qt/main_window/stylesheet_manager.h"

#include "qt/presets/preset_item_delegates.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QListView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write_text(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Writes the file the way many editors save: a new file renamed over the old one.
void replace_by_rename(const QString& path, const QByteArray& text)
{
    write_text(path + ".new", text);
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".new", path));
}

// Sets the screen DPI for a scope (the platform's own screens report other values).
class DpiScope {
public:
    explicit DpiScope(float dpi) : mPrevious(DpiManager::Instance().GetScreenDpi())
    {
        DpiManager::Instance().SetDpi(dpi);
    }
    ~DpiScope() { DpiManager::Instance().SetDpi(mPrevious); }

private:
    float mPrevious;
};

} // namespace

TEST(StylesheetManager, LengthsScaleWithTheDpi)
{
    struct Case {
        int dpi;
        const char* line;
        const char* scaled;
    };
    const Case cases[] = {
        {96, "margin: 3 px -0px 007px 12px;", "margin: 3px 0px 7px 12px;"},
        {144, "a: 1px 3px 12px -1px 0px;", "a: 2px 5px 18px -2px 0px;"},
        {67, "a: 1px 2px 4px -4px 12px;", "a: 1px 1px 3px -3px 8px;"},
        {192, "border: 2px solid; padding: 4px 8px;", "border: 4px solid; padding: 8px 16px;"},
        // The length after a shorter replacement is scaled too.
        {67, "a: 100 px 5px", "a: 70px 3px"},
        // Numbers inside names are no lengths.
        {144, "image: url(:/icons/arrow-16px.png); b: url(:/icons/a_12px.png) 2px",
         "image: url(:/icons/arrow-16px.png); b: url(:/icons/a_12px.png) 3px"},
        {144, "width: 99999999999px;", "width: 99999999999px;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StylesheetManager::ScaleLine(c.line, c.dpi).toStdString(), c.scaled)
            << c.line << " at " << c.dpi;

    EXPECT_EQ(StylesheetManager::FontPixelSize(96), 12);
    EXPECT_EQ(StylesheetManager::FontPixelSize(144), 18);
    EXPECT_EQ(StylesheetManager::FontPixelSize(67), 8);
    EXPECT_EQ(StylesheetManager::FontPixelSize(192), 24);
}

TEST(StylesheetManager, InitInstallsTheBuiltInStylesheetAndFont)
{
    DpiScope base(96.0f);
    StylesheetManager& manager = StylesheetManager::Instance();
    manager.Init();
    EXPECT_TRUE(qApp->styleSheet().contains("QMenuBar"));
    EXPECT_EQ(manager.GetFontFamily(), "DejaVu Sans");
    EXPECT_EQ(QApplication::font().family(), "DejaVu Sans");
    EXPECT_EQ(QApplication::font().pixelSize(), 12);

    {
        // A DPI change re-installs it at once, scaled.
        DpiScope dpi(192.0f);
        EXPECT_EQ(QApplication::font().pixelSize(), 24);
        EXPECT_TRUE(qApp->styleSheet().contains("font-size: 24px"));
    }
    EXPECT_EQ(QApplication::font().pixelSize(), 12);
}

TEST(StylesheetManager, WatchedFileIsAppliedAgainAfterEverySave)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/edited.qss";
    write_text(path, "QWidget {\n    margin: 2px;\n}\n");
    DpiScope base(96.0f);
    StylesheetManager& manager = StylesheetManager::Instance();
    {
        DpiScope dpi(192.0f);
        manager.SetStylesheet(path);
        EXPECT_EQ(qApp->styleSheet(), "QWidget {    margin: 4px;}") << "lines joined, lengths scaled";
    }
    replace_by_rename(path, "QLabel { padding: 3px; }\n");
    ASSERT_TRUE(test_support::wait_until([] { return qApp->styleSheet() == "QLabel { padding: 3px; }"; }));
    replace_by_rename(path, "QLabel { padding: 5px; }\n");
    ASSERT_TRUE(test_support::wait_until([] { return qApp->styleSheet() == "QLabel { padding: 5px; }"; }))
        << "the watch survives a save by rename";

    // A file that cannot be read gives the plain style, and the program goes on.
    QFile::remove(path);
    manager.SetStylesheet(dir.path() + "/missing.qss");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    manager.SetStylesheet(StylesheetManager::kBuiltInStylesheet);
    EXPECT_TRUE(qApp->styleSheet().contains("QMenuBar"));
}

TEST(StylesheetManager, TheSheetDrawsTheLibraryTilesAndTheComboSeparators)
{
    DpiScope base(96.0f);
    StylesheetManager::Instance().Init();
    struct PlainStyleAgain {
        ~PlainStyleAgain() { qApp->setStyleSheet(QString()); }
    } plainStyleAgain;

    // The two named tile looks; a delegate without a name keeps the built-in one.
    QListView view;
    PaperColorItemDelegate paper(&view, "paperSelect");
    BrushPresetsItemDelegate presets(&view, "brushPresets");
    PaperColorItemDelegate unnamed(&view, QString());
    struct Tile {
        const char* name;
        ListViewItemDelegateInterface* delegate;
        const char* border;
        const char* backgroundMargin;
    } tiles[] = {
        {"paperSelect", &paper, "#1a1a1a", "2px"},
        {"brushPresets", &presets, "#1a1a1a", "1px"},
        {"no name", &unnamed, "#101010", "1px"},
    };
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.name);
        const ListViewItemProperties& p = t.delegate->Properties();
        EXPECT_EQ(p.mBorderColor, QColor(t.border));
        EXPECT_EQ(p.mBorderColorSelected, QColor("#338acd"));
        EXPECT_EQ(p.mBackgroundColor, QColor("#404040"));
        EXPECT_EQ(p.mBackgroundColorHover, QColor("#606060"));
        EXPECT_EQ(p.mBackgroundMargin, t.backgroundMargin);
        EXPECT_EQ(p.PixelValue(p.mBorderWidth), 1);
        EXPECT_EQ(p.PixelValue(p.mBorderXRadius), 2);
    }

    // The blend-mode separators: a grey line, 2 pixels in from each end and each edge.
    ComboBoxBase combo;
    combo.ensurePolished();
    EXPECT_EQ(combo.separatorColor(), QColor("#606060"));
    EXPECT_EQ(combo.separatorHorizontalPadding(), QSize(2, 2));
    EXPECT_EQ(combo.separatorVerticalPadding(), QSize(2, 2));
}
