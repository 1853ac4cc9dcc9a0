// The Color Set panel over a folder of real colour-set files and a real painter: switching sets shows
// their colours, added and removed colours reach the set's file, a pressed swatch gives its colour, and
// recent colours come newest first.

#include "painter/painter_test_support.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/image/to_qcolor.h"
#include "qt/colors/color_set_files.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_colors_ui.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// The ids follow the order of the list, so Earth's two colours below get 0 and 1. All entries are
// unnamed, and nothing is written to disk here.
ColorSet color_set_of(const QString& name, std::initializer_list<QColor> colors)
{
    ColorSet set;
    set.SetName(name);
    int id = 0;
    for (const QColor& c : colors)
        set.GetColors().push_back(ColorEntry(c, id++, QString()));
    return set;
}

// Keeps the row order, which the recent-colours cases rely on. It takes any ColorsModel, so it
// serves both the swatches of the set and the recent colours.
std::vector<QColor> colors_of(const ColorsModel* model)
{
    std::vector<QColor> colors;
    for (int row = 0; row < model->rowCount(); ++row)
        colors.push_back(model->GetColor(row));
    return colors;
}

// Reads the file anew on each call, past the panel's own models, so it shows what was really
// saved. A failed load gives an empty list, which the comparisons below would report as missing
// colours.
std::vector<QColor> colors_in_file(const QString& path)
{
    ColorSet set;
    std::vector<QColor> colors;
    if (load_color_set_file(path, set))
        for (const ColorEntry& e : set.GetColors())
            colors.push_back(e.color);
    return colors;
}

// Settings last longer than a single test, so a selected row or icon size stored by an earlier
// panel would otherwise carry over.
void clear_palette_settings()
{
    Settings settings;
    settings.remove("palette");
}

// Each test starts with the same two files, Earth with two colours and Sea with one. The tests
// look sets up by name where it matters which one they get, and otherwise accept either row.
class PanelColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_palette_settings();
        // Not a first start: only the two sets below.
        Settings settings;
        // Has to come after the clearing above, which would remove this value again.
        settings.setValue("palette/default_colorset_exists", "1");
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(save_color_set_file(color_set_of("Earth", {QColor(120, 80, 40), QColor(200, 160, 90)}),
                                        dir.filePath("Earth.png")));
        ASSERT_TRUE(save_color_set_file(color_set_of("Sea", {QColor(0, 40, 200)}), dir.filePath("Sea.png")));
    }

    // A panel made in a test body is destroyed before the fixture, so the folder is still there
    // when the panel closes.
    QTemporaryDir dir;
    test_support::MessageRecorder messages;
};

} // namespace

// Follows a colour from the painter through the panel and the model into Sea.png and out again,
// with Earth as the set that must not change.
TEST_F(PanelColorsTest, SwitchingSetsShowsTheirColoursAndEditsReachTheFile)
{
    // Declared before the panel, so it is destroyed after it and the pointer given to SetPainter
    // stays valid for the panel's whole life.
    PainterAquarelle painter;
    setup_local(painter, 64, 48);
    PanelColors panel(dir.path(), nullptr);
    panel.SetPainter(&painter);
    // Called after SetPainter, because the panel needs its painter by then. Add Color further down
    // reads the current colour from it.
    panel.PainterInitializationFinished();
    ColorSetListModel* sets = panel.GetColorSetListModel();
    ASSERT_EQ(sets->rowCount(), 2);

    // Each set in turn: the swatches are its colours, newest first.
    for (int row = 0; row < sets->rowCount(); ++row) {
        panel.SelectColorSet(row);
        std::vector<QColor> expected;
        // The expected colours come from the set in the list and the shown ones from the swatch
        // model. Both are sorted, so this compares which colours are there and leaves their order
        // out.
        for (const ColorEntry& e : sets->GetColorSet(row).GetColors())
            expected.push_back(e.color);
        std::vector<QColor> shown = colors_of(panel.GetColorsModel());
        std::sort(expected.begin(), expected.end(),
                  [](const QColor& a, const QColor& b) { return a.rgba() < b.rgba(); });
        std::sort(shown.begin(), shown.end(),
                  [](const QColor& a, const QColor& b) { return a.rgba() < b.rgba(); });
        EXPECT_EQ(shown, expected) << sets->GetColorSet(row).GetName().toStdString();
    }

    // Add Color takes the painter's current colour into the selected set, and its file gets it.
    int sea = -1;
    // The test does not fix which file comes first in the list, so Sea is found by its name.
    for (int row = 0; row < sets->rowCount(); ++row)
        if (sets->GetColorSet(row).GetName() == "Sea")
            sea = row;
    ASSERT_GE(sea, 0);
    panel.SelectColorSet(sea);
    painter.SetCurrentColor(QColor(10, 220, 30));
    panel.findChild<QPushButton*>("buttonSaveColor")->click();
    ASSERT_EQ(panel.GetColorsModel()->rowCount(), 2);
    // Writes the changed sets now. Without this call the file could still hold the single old
    // colour when it is read in the next line.
    sets->SaveModified();
    std::vector<QColor> stored = colors_in_file(dir.filePath("Sea.png"));
    EXPECT_NE(std::find(stored.begin(), stored.end(), QColor(10, 220, 30)), stored.end());
    EXPECT_EQ(stored.size(), 2u);

    // Remove Color takes the selected swatch out; with none selected it does nothing.
    panel.GetColorsView()->setCurrentIndex(QModelIndex());
    panel.findChild<QPushButton*>("buttonRemoveColor")->click();
    EXPECT_EQ(panel.GetColorsModel()->rowCount(), 2);
    // The new colour may stand in either row, so it is searched for by value before it is
    // selected.
    int green = -1;
    for (int row = 0; row < panel.GetColorsModel()->rowCount(); ++row)
        if (panel.GetColorsModel()->GetColor(row) == QColor(10, 220, 30))
            green = row;
    ASSERT_GE(green, 0);
    panel.GetColorsView()->setCurrentIndex(panel.GetColorsModel()->index(green, 0));
    panel.findChild<QPushButton*>("buttonRemoveColor")->click();
    sets->SaveModified();
    // Exactly the original colour is left. This shows both that the right swatch went and that the
    // removal reached the file.
    EXPECT_EQ(colors_in_file(dir.filePath("Sea.png")), std::vector<QColor>{QColor(0, 40, 200)});

    // The other set kept its colours through the switches.
    EXPECT_EQ(colors_in_file(dir.filePath("Earth.png")).size(), 2u);
}

TEST_F(PanelColorsTest, PressedSwatchGivesItsColourAndRecentColoursComeNewestFirst)
{
    PanelColors panel(dir.path(), nullptr);
    // The swatches need a real layout before their rectangles can be used, so the panel is given a
    // size, shown and waited for, up to 60 seconds on a slow machine.
    panel.resize(320, 480);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 60000));
    panel.SelectColorSet(0);
    // Made after the set was chosen, so that just the presses below are counted.
    QSignalSpy clicked(&panel, &PanelColors::ColorsViewClicked);

    ColorsView* view = panel.GetColorsView();
    for (int row = 0; row < panel.GetColorsModel()->rowCount(); ++row) {
        const QRect rect = view->visualRect(panel.GetColorsModel()->index(row, 0));
        ASSERT_FALSE(rect.isEmpty()) << row;
        // visualRect is in viewport coordinates, so the mouse events go to the viewport and not to
        // the view itself.
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        // One signal for each press and release together: after row 0 the count is 1, after row 1
        // it is 2. Reporting both the press and the release would already fail at the first row.
        ASSERT_EQ(clicked.count(), row + 1);
        EXPECT_EQ(clicked.last().at(0).value<QColor>(), panel.GetColorsModel()->GetColor(row));
    }

    // Recent colours: newest first, a colour used again moves to the front instead of doubling.
    struct Case {
        QColor added;
        std::vector<QColor> after;
    };
    const QColor red(255, 0, 0), blue(0, 0, 255), grey(128, 128, 128);
    // The cases build on each other, so their order matters. Before the last one the list is grey,
    // blue, red. Adding red again takes it from the end to the front and the length stays 3.
    const Case cases[] = {
        {red, {red}},
        {blue, {blue, red}},
        {grey, {grey, blue, red}},
        {red, {red, grey, blue}},
    };
    for (const Case& c : cases) {
        panel.AddRecentColor(c.added);
        EXPECT_EQ(colors_of(panel.GetRecentModel()), c.after) << c.added.name().toStdString();
    }

    // A pressed recent swatch gives its colour too.
    QSignalSpy recentClicked(&panel, &PanelColors::ColorsViewClicked);
    ColorsView* recent = panel.GetRecentView();
    // After the cases above the list is red, grey, blue, so row 1 is grey. Taking a row other than
    // the first shows that the pressed one counts and not simply the newest.
    const QRect second = recent->visualRect(panel.GetRecentModel()->index(1, 0));
    ASSERT_FALSE(second.isEmpty());
    QTest::mousePress(recent->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseRelease(recent->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(recentClicked.count(), 1);
    // Leaves a picture of the panel in the output folder to look at. No check depends on it.
    panel.grab().save(test_support::output_dir() + "/panel_colors.png");
    const QColor got = recentClicked.last().at(0).value<QColor>();
    EXPECT_EQ(got, grey);
}

// Each step leaves the selection the next one needs: the colour sand is selected, moved by the two
// orderings, cleared by another colour, and selected again by hand before the next check.
TEST_F(PanelColorsTest, SelectedSwatchFollowsOrderAndPaintingColourAndMixModeIsOneState)
{
    PainterAquarelle painter;
    setup_local(painter, 64, 48);
    PanelColors panel(dir.path(), nullptr);
    panel.SetPainter(&painter);
    panel.PainterInitializationFinished();
    ColorSetListModel* sets = panel.GetColorSetListModel();
    int earth = -1;
    for (int row = 0; row < sets->rowCount(); ++row)
        if (sets->GetColorSet(row).GetName() == "Earth")
            earth = row;
    ASSERT_GE(earth, 0);
    panel.SelectColorSet(earth);
    ColorsModel* colors = panel.GetColorsModel();
    ColorsView* view = panel.GetColorsView();

    // Add Color of a colour the set holds: no second swatch, the existing one is selected.
    const QColor sand(200, 160, 90);
    // Sand is already one of Earth's two colours, so Add Color must leave the count at 2 and move
    // the selection instead.
    painter.SetCurrentColor(sand);
    panel.findChild<QPushButton*>("buttonSaveColor")->click();
    ASSERT_EQ(colors->rowCount(), 2);
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->GetColor(view->GetSelectedRow()), sand);

    // Order by Hue and back: the selected colour stays selected wherever it moves.
    painter.SetCurrentColor(QColor(20, 40, 230));
    panel.findChild<QPushButton*>("buttonSaveColor")->click();
    ASSERT_EQ(colors->rowCount(), 3);
    // FindColor gives the row the colour has at this moment. A row number kept from before the
    // addition could point at another swatch.
    view->setCurrentIndex(colors->index(colors->FindColor(sand), 0));
    auto* order = panel.findChild<QPushButton*>("buttonColorOrder");
    // The button is checkable: the first click turns the order on, the second turns it off. The
    // row may differ each time, so the selected colour is compared and not the row.
    for (int i = 0; i < 2; ++i) {
        order->click();
        ASSERT_TRUE(view->HasSelection()) << i;
        EXPECT_EQ(view->GetColor(view->GetSelectedRow()), sand) << i;
    }

    // Another painting colour, or a stroke of another colour, takes the selection away.
    panel.OnCColorChanged(sand);
    EXPECT_TRUE(view->HasSelection());
    panel.OnCColorChanged(QColor(1, 2, 3));
    EXPECT_FALSE(view->HasSelection());
    // The check before cleared the selection, so it is set again to give the recent-colour step
    // something to keep and then to lose.
    view->setCurrentIndex(colors->index(colors->FindColor(sand), 0));
    panel.AddRecentColor(sand);
    EXPECT_TRUE(view->HasSelection());
    panel.AddRecentColor(QColor(9, 9, 9));
    EXPECT_FALSE(view->HasSelection());

    // Mix Color: the click and the picker's parameter report the same state; the parameter moves the button.
    QSignalSpy mix(&panel, &PanelColors::MixModeToggled);
    auto* mixButton = panel.findChild<QPushButton*>("buttonMixColor");
    mixButton->click();
    // Lets events that were posted by the click be handled before the reports are counted.
    QCoreApplication::processEvents();
    // At least one report, not exactly one, since the click may be reported by way of the
    // parameter as well. Each of them must then say true.
    ASSERT_GE(mix.count(), 1);
    for (const QList<QVariant>& call : mix)
        EXPECT_TRUE(call.at(0).toBool());
    BrushPickColor* picker = painter.GetBrushPickColorTriple();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->GetMixModeActiveParameter()->GetValue());
    // Now the other direction: the parameter is changed without touching the button, and both the
    // button and the last report must follow.
    picker->GetMixModeActiveParameter()->SetValue(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mixButton->isChecked());
    EXPECT_FALSE(mix.last().at(0).toBool());
}

// Builds the bare form on a plain widget, without PanelColors, settings or files. The values
// listed here are the form's own, before a panel changes anything at run time.
TEST(PanelColorsForm, FormKeepsItsNamesOrderAndSettings)
{
    QWidget named;
    named.setObjectName("SomethingElse");
    Ui_PanelColors keep;
    // setupUi names the widget just when it has no name yet: the one named above keeps its name,
    // while the unnamed one below becomes "PanelColors".
    keep.setupUi(&named);
    EXPECT_EQ(named.objectName(), "SomethingElse");

    QWidget panel;
    Ui_PanelColors ui;
    ui.setupUi(&panel);
    EXPECT_EQ(panel.objectName(), "PanelColors");
    EXPECT_EQ(panel.size(), QSize(178, 447));
    EXPECT_EQ(panel.minimumSize(), QSize(67, 0));
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(panel.sizePolicy().verticalStretch(), 10);
    EXPECT_EQ(panel.windowTitle(), "Form");

    // Every layout in its place and order, with its spacing and margins.
    struct Box {
        QLayout* layout;
        const char* name;
        QLayout* parent; // null: the layout of a widget
        int index;
        int spacing;
        QMargins margins;
    } boxes[] = {
        {ui.verticalLayout_2, "verticalLayout_2", nullptr, -1, 0, {0, 0, 0, 0}},
        {ui.verticalLayout, "verticalLayout", nullptr, -1, 4, {0, 0, 0, 0}},
        {ui.horizontalLayout, "horizontalLayout", ui.verticalLayout, 0, 2, {0, 0, 0, 0}},
        {ui.hlayoutColorsView, "hlayoutColorsView", ui.verticalLayout, 2, 0, {2, 0, 2, 0}},
        {ui.horizontalLayout_0, "horizontalLayout_0", ui.hlayoutColorsView, 0, 0, {0, 0, 0, 0}},
        {ui.horizontalLayout_1, "horizontalLayout_1", ui.hlayoutColorsView, 2, 0, {0, 0, 0, 0}},
        {ui.colorSetsViewLayout, "colorSetsViewLayout", nullptr, -1, 4, {0, 0, 0, 0}},
        {ui.horizontalLayoutVerticalWidget,
         "horizontalLayoutVerticalWidget",
         ui.colorSetsViewLayout,
         1,
         0,
         {2, 0, 2, 0}},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.layout->objectName(), b.name);
        EXPECT_EQ(b.layout->spacing(), b.spacing);
        EXPECT_EQ(b.layout->contentsMargins(), b.margins);
        if (b.parent) {
            // indexOf gives -1 for a layout that is not in this parent, so a layout moved
            // elsewhere fails here as well as one in the wrong order.
            EXPECT_EQ(b.parent->indexOf(b.layout), b.index);
        }
    }
    EXPECT_EQ(ui.horizontalLayoutVerticalWidget->sizeConstraint(), QLayout::SetNoConstraint);
    // The stretch between the two button groups takes place 1, which is why horizontalLayout_1 is
    // listed above at index 2.
    EXPECT_TRUE(ui.hlayoutColorsView->itemAt(1)->spacerItem());
    // Left of the sets' buttons, in the room a spacer held: the chosen set's name.
    EXPECT_EQ(ui.horizontalLayoutVerticalWidget->itemAt(0)->widget(), ui.labelColorSetName);

    // The splitter: vertical, 4-pixel handle, the colours above the sets with stretches 1 and 200.
    EXPECT_EQ(ui.splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(ui.splitter->handleWidth(), 4);
    ASSERT_EQ(ui.splitter->count(), 2);
    EXPECT_EQ(ui.splitter->widget(0), ui.frameColorsView);
    EXPECT_EQ(ui.splitter->widget(1), ui.frameColorSets);
    EXPECT_EQ(ui.frameColorsView->objectName(), "frameColorsView");
    EXPECT_EQ(ui.frameColorsView->sizePolicy().verticalStretch(), 1);
    EXPECT_EQ(ui.frameColorSets->sizePolicy().verticalStretch(), 200);
    EXPECT_EQ(ui.verticalLayout_2->indexOf(ui.splitter), 0);

    // Widgets in order inside their layouts.
    struct Place {
        QWidget* widget;
        QLayout* layout;
        int index;
    } places[] = {
        {ui.buttonBasicColor, ui.horizontalLayout, 0},
        {ui.colorsViewRecent, ui.horizontalLayout, 1},
        {ui.colorsView, ui.verticalLayout, 1},
        {ui.buttonMixColor, ui.horizontalLayout_0, 0},
        {ui.buttonUseColorTracing, ui.horizontalLayout_0, 1},
        {ui.buttonColorOrder, ui.horizontalLayout_1, 0},
        {ui.buttonSaveColor, ui.horizontalLayout_1, 1},
        {ui.buttonRemoveColor, ui.horizontalLayout_1, 2},
        {ui.colorSetsView, ui.colorSetsViewLayout, 0},
        {ui.buttonColorSetCreate, ui.horizontalLayoutVerticalWidget, 1},
        {ui.buttonColorSetDuplicate, ui.horizontalLayoutVerticalWidget, 2},
        {ui.buttonColorSetRemove, ui.horizontalLayoutVerticalWidget, 3},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.layout->indexOf(p.widget), p.index) << p.widget->objectName().toStdString();

    // The buttons: 24 x 24, no text, the tip, the shipped picture, their focus and checkable settings.
    struct Button {
        QPushButton* button;
        const char* name;
        const char* tip;
        const char* picture;
        bool checkable;
        Qt::FocusPolicy focus;
        QSizePolicy::Policy horizontal;
    } buttons[] = {
        {ui.buttonMixColor, "buttonMixColor", "Mix Color (X)", ":/icons/final/hires/tav-mix-color.png", true,
         Qt::ClickFocus, QSizePolicy::Minimum},
        {ui.buttonUseColorTracing, "buttonUseColorTracing", "Use Color Tracing (select tracing layer first)",
         ":/icons/final/hires/tav-trace-image.png", true, Qt::ClickFocus, QSizePolicy::Minimum},
        {ui.buttonColorOrder, "buttonColorOrder", "Order by Hue", ":/icons/final/hires/list-order.png", true,
         Qt::ClickFocus, QSizePolicy::Fixed},
        {ui.buttonSaveColor, "buttonSaveColor", "Add Color", ":/icons/final/hires/layer-add-2.png", false,
         Qt::ClickFocus, QSizePolicy::Minimum},
        {ui.buttonRemoveColor, "buttonRemoveColor", "Remove Color", ":/icons/final/hires/layer-remove-2.png",
         false, Qt::ClickFocus, QSizePolicy::Minimum},
        {ui.buttonColorSetCreate, "buttonColorSetCreate", "Add New Color Set",
         ":/icons/final/hires/layer-add-2.png", false, Qt::StrongFocus, QSizePolicy::Minimum},
        {ui.buttonColorSetDuplicate, "buttonColorSetDuplicate", "Duplicate Color Set",
         ":/icons/final/hires/layer-duplicate-5.png", false, Qt::StrongFocus, QSizePolicy::Minimum},
        {ui.buttonColorSetRemove, "buttonColorSetRemove", "Remove Color Set",
         ":/icons/final/hires/layer-remove-2.png", false, Qt::StrongFocus, QSizePolicy::Minimum},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), b.name);
        // The least and the greatest size are equal, which fixes the button at 24 x 24 whatever
        // its size policy says.
        EXPECT_EQ(b.button->minimumSize(), QSize(24, 24));
        EXPECT_EQ(b.button->maximumSize(), QSize(24, 24));
        EXPECT_TRUE(b.button->text().isEmpty());
        EXPECT_EQ(b.button->toolTip(), b.tip);
        EXPECT_EQ(b.button->isCheckable(), b.checkable);
        EXPECT_EQ(b.button->focusPolicy(), b.focus);
        EXPECT_EQ(b.button->sizePolicy().horizontalPolicy(), b.horizontal);
        // Loaded on its own first, to be sure the resource exists. With a wrong path both icons
        // below could be empty, and two empty images compare as equal.
        const QImage picture(QString::fromLatin1(b.picture));
        ASSERT_FALSE(picture.isNull()) << b.picture;
        const QIcon shipped(QString::fromLatin1(b.picture));
        // Icons cannot be compared directly, so both are drawn at the picture's own size and their
        // pixels are compared.
        EXPECT_EQ(b.button->icon().pixmap(picture.size()).toImage(),
                  shipped.pixmap(picture.size()).toImage());
    }
    EXPECT_TRUE(ui.buttonBasicColor->toolTip().isEmpty());

    // The views' own settings.
    EXPECT_EQ(ui.colorsViewRecent->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui.colorsViewRecent->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Equal limits keep the recent colours at one row of 20 pixels as the form sets it. The panel
    // may still give the swatches another size for the screen.
    EXPECT_EQ(ui.colorsViewRecent->minimumHeight(), 20);
    EXPECT_EQ(ui.colorsViewRecent->maximumHeight(), 20);
    EXPECT_EQ(ui.colorsViewRecent->focusPolicy(), Qt::ClickFocus);
    // The colour grid has no floor of its own: its least height is one row of swatches. The sets list
    // keeps a small one, so that both button rows fit a short dock.
    EXPECT_EQ(ui.colorsView->minimumSize(), QSize(0, 0));
    EXPECT_EQ(ui.colorSetsView->minimumSize(), QSize(24, 24));
    EXPECT_TRUE(ui.colorsView->uniformItemSizes());
    EXPECT_EQ(ui.colorsView->viewMode(), QListView::IconMode);
    ListViewDropSort* sets = ui.colorSetsView;
    EXPECT_FALSE(sets->showDropIndicator());
    EXPECT_TRUE(sets->dragDropOverwriteMode());
    // InternalMove together with MoveAction lets sets be dragged to another place within the list,
    // and a drop moves the set instead of copying it.
    EXPECT_EQ(sets->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(sets->defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(sets->movement(), QListView::Snap);
    EXPECT_TRUE(sets->isWrapping());
    EXPECT_EQ(sets->layoutMode(), QListView::Batched);
    EXPECT_EQ(sets->spacing(), 0);
    EXPECT_TRUE(sets->uniformItemSizes());
    EXPECT_TRUE(sets->wordWrap());
    EXPECT_TRUE(sets->isSelectionRectVisible());

    // retranslateUi puts the texts back.
    ui.buttonMixColor->setToolTip(QString());
    ui.retranslateUi(&panel);
    EXPECT_EQ(ui.buttonMixColor->toolTip(), "Mix Color (X)");
}
