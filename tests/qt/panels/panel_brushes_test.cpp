/*
 * Tests the panel of paint and tool buttons, first alone and then wired to a running painter. The
 * layout tests resize a panel, let the events run and read the arrangement, sizes and style sheets
 * it ends up with. The others start the panels with a tool manager and a painter in its own
 * thread, then check that buttons, manager and painter agree. Settings, display scale and keyboard
 * shortcuts are shared by the whole process, so tests clear or restore what they change.
 */
#include "tool_panels_test_support.h"

#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/ui_panel_brushes.h"

#include <QFrame>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tool_panels_test::ToolPanels;

// Searches the whole child tree by object name. An unknown name gives nullptr, and callers use the
// result unchecked, so the names must match the form exactly.
QPushButton* button(QWidget* panel, const char* name)
{
    return panel->findChild<QPushButton*>(name);
}

// Each pair of widths sits on both sides of a border. The borders grow with the scale: 196 * 1.5 =
// 294 and 394 * 1.5 = 591.
TEST(PanelBrushes, ArrangementFollowsWidthAtEachScale)
{
    const struct {
        float multiplier;
        int width;
        int orientation;
    } cases[] = {
        {1.0f, 195, LayoutOrientation::VERTICAL},     {1.0f, 196, LayoutOrientation::INTERMEDIATE},
        {1.0f, 393, LayoutOrientation::INTERMEDIATE}, {1.0f, 394, LayoutOrientation::HORIZONTAL},
        {1.5f, 293, LayoutOrientation::VERTICAL},     {1.5f, 294, LayoutOrientation::INTERMEDIATE},
        {1.5f, 590, LayoutOrientation::INTERMEDIATE}, {1.5f, 591, LayoutOrientation::HORIZONTAL},
    };
    for (const auto& c : cases) {
        // Set before the panel is built, so the panel starts out at this scale.
        DpiScope dpi(c.multiplier);
        PanelBrushes panel;
        panel.show();
        panel.resize(c.width, 300);
        // The arrangement is read only after the pending events, including those of the resize,
        // have been handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.mOrientation, c.orientation) << c.multiplier << " " << c.width;
    }
    // At 1.5 the upright paint buttons are 36 x 96 in a row 288 wide.
    DpiScope dpi(1.5f);
    PanelBrushes panel;
    panel.show();
    panel.resize(400, 300);
    QCoreApplication::processEvents();
    // 24 x 64 times 1.5. The column arrangement uses the same two lengths turned round, 64 x 24 at
    // the default scale.
    EXPECT_EQ(button(&panel, "buttonPaintInk")->size(), QSize(36, 96));
    EXPECT_EQ(panel.findChild<QFrame*>("framePaintModes")->width(), 288);
}

// A width of 150 is below the border of 196, so the panel must stand as a column; the test then
// turns it to and fro.
TEST(PanelBrushes, ColumnArrangementTurnsThePaintButtonsAndDropsTheSpacing)
{
    DpiScope dpi;
    PanelBrushes panel;
    panel.show();
    panel.resize(150, 600);
    QCoreApplication::processEvents();
    ASSERT_EQ(panel.mOrientation, LayoutOrientation::VERTICAL);
    QPushButton* watercolor = button(&panel, "buttonPaintWatercolor");
    EXPECT_EQ(watercolor->size(), QSize(64, 24));
    EXPECT_TRUE(watercolor->styleSheet().contains("tav-brush-watercolor-land-off.png"));
    // The frame's colour gradient has to turn with the buttons: this end point makes it run from
    // left to right.
    EXPECT_TRUE(panel.findChild<QFrame*>("framePaintModes")->styleSheet().contains("x2: 1, y2: 0"));
    EXPECT_EQ(panel.findChild<QWidget*>("PanelTools")->width(), 60);
    auto* actions = panel.findChild<QVBoxLayout*>("verticalLayoutActions");
    ASSERT_NE(actions, nullptr);
    // spacerItem() gives nullptr for anything but a spacer, so this says that the last entry is a
    // widget or a layout.
    EXPECT_EQ(actions->itemAt(actions->count() - 1)->spacerItem(), nullptr);

    // Back to a row: upright images, and exactly one spacing after undo/redo however often it turns.
    for (int width : {300, 150, 300}) {
        panel.resize(width, 600);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(watercolor->styleSheet().contains("tav-brush-watercolor-off.png"));
    int spacers = 0;
    for (int i = 0; i < actions->count(); ++i)
        spacers += actions->itemAt(i)->spacerItem() ? 1 : 0;
    EXPECT_EQ(spacers, 2); // the top spacer and one closing spacing
}

TEST(PanelBrushes, FrozenLayoutKeepsItsArrangementWhileDpiStillSizesTheButtons)
{
    DpiScope dpi;
    // The second argument freezes the layout. At this width of 150 a panel without it would change
    // to the column.
    PanelBrushes panel(nullptr, true);
    panel.show();
    panel.resize(150, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.mOrientation, LayoutOrientation::INTERMEDIATE);
    // Changes the scale while the panel is alive: the buttons must grow from 24 x 64 to 36 x 96
    // without the arrangement being chosen anew.
    DpiManager::Instance().SetMultiplier(1.5f);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.mOrientation, LayoutOrientation::INTERMEDIATE);
    EXPECT_EQ(button(&panel, "buttonPaintAcrylic")->size(), QSize(36, 96));
}

// At the bottom the panel may not get narrower than 394, the width at which the full row begins;
// at the side or floating, 67 is enough.
TEST(PanelBrushes, MinimumWidthFollowsTheDockPlace)
{
    DpiScope dpi;
    PanelBrushes panel;
    panel.DockLocationChanged(Qt::BottomDockWidgetArea);
    EXPECT_EQ(panel.minimumWidth(), 394);
    panel.Undock(true);
    EXPECT_EQ(panel.minimumWidth(), 67);
    // Docking again brings back 394 with no new location given, so the panel has to remember its
    // dock area while it floats.
    panel.Undock(false);
    EXPECT_EQ(panel.minimumWidth(), 394);
    panel.DockLocationChanged(Qt::LeftDockWidgetArea);
    EXPECT_EQ(panel.minimumWidth(), 67);
}

// The panel is built without a painter or a tool manager, so the checked button can only come from
// the stored settings. Both 15 and 21 lead to the watercolor button.
TEST(PanelBrushes, StoredPaintKindIsCheckedBeforeThePainterExists)
{
    const struct {
        unsigned stored;
        const char* checked;
    } cases[] = {{9, "buttonPaintInk"},
                 {12, "buttonPaintMarker"},
                 {15, "buttonPaintWatercolor"},
                 {21, "buttonPaintWatercolor"}};
    for (const auto& c : cases) {
        {
            // The inner scope ends this object before the panel is built, so the value is written
            // by the time the constructor reads it.
            Settings s;
            s.beginGroup("tools");
            s.setValue("selected_tool_id", c.stored);
            s.endGroup();
        }
        PanelBrushes panel;
        EXPECT_TRUE(button(&panel, c.checked)->isChecked()) << c.stored;
        // The panel is never shown, so isVisible() would be false anyway. isVisibleTo() tells
        // whether the frame itself is hidden.
        EXPECT_FALSE(panel.findChild<QWidget*>("frame")->isVisibleTo(&panel));
    }
    // The last stored tool would otherwise be picked up by the panels of later tests.
    test_support::clear_settings();
}

// Checks both directions: a button selects its tool, and a tool selected elsewhere moves the check
// mark.
TEST(PanelBrushes, ButtonsSelectToolsAndFollowTheToolManager)
{
    test_support::clear_settings();
    ToolPanels f;
    ASSERT_TRUE(f.Start());
    const struct {
        const char* name;
        ToolId::Enum id;
    } buttons[] = {
        {"buttonPaintWatercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR},
        {"buttonPaintAcrylic", ToolId::AQUARELLE_PAINT_ACRYLIC},
        {"buttonPaintInk", ToolId::AQUARELLE_PAINT_INK},
        {"buttonPaintPencil", ToolId::AQUARELLE_PAINT_PENCIL},
        {"buttonPaintPastel", ToolId::AQUARELLE_PAINT_PASTEL},
        {"buttonPaintMarker", ToolId::AQUARELLE_PAINT_MARKER},
        {"buttonPaintAirbrush", ToolId::AQUARELLE_PAINT_AIRBRUSH},
        {"buttonToolEraser", ToolId::AQUARELLE_ERASER},
        {"buttonToolSmudge", ToolId::AQUARELLE_SMUDGE},
        {"buttonToolBlend", ToolId::AQUARELLE_BLEND},
        {"buttonToolBlow", ToolId::AQUARELLE_BLOW},
        {"buttonToolWet", ToolId::AQUARELLE_WET},
        {"buttonToolDry", ToolId::AQUARELLE_DRY},
        {"buttonToolPickColor", ToolId::PICK_COLOR},
        {"buttonTransform", ToolId::TRANSFORM},
        {"buttonSelection", ToolId::SELECTION},
    };
    for (const auto& b : buttons) {
        QPushButton* pushed = button(f.brushes, b.name);
        // The tool is selected on press, and the button is checked during the press already.
        if (b.id == ToolId::SELECTION) {
            // The selection button is only clicked, as nothing is claimed about its state during
            // the press.
            pushed->click();
        } else {
            // click() sends pressed a second time, so the tool gets selected twice; the button
            // must stay checked and not toggle off.
            emit pushed->pressed();
            EXPECT_TRUE(pushed->isChecked()) << b.name;
            pushed->click();
        }
        // Three places have to agree after each click: the tool manager, the button and the
        // controls panel.
        EXPECT_EQ(f.Selected(), b.id) << b.name;
        EXPECT_TRUE(pushed->isChecked()) << b.name;
        EXPECT_EQ(f.controls->GetCurrentToolId(), b.id) << b.name;
    }
    // Chosen elsewhere (a shortcut goes through the tool manager): the button follows.
    f.Tools()->SelectBrush(ToolId::AQUARELLE_BLOW);
    EXPECT_TRUE(button(f.brushes, "buttonToolBlow")->isChecked());
    // A tool without a button (the Vorle and corona brushes of their layers) lights none: the last one
    // checked would name a tool that no longer acts. A button's tool lights its button again.
    for (ToolId::Enum without : {ToolId::FILL, ToolId::VORLE, ToolId::CORONA}) {
        f.Tools()->SelectBrush(without);
        for (const auto& b : buttons)
            EXPECT_FALSE(button(f.brushes, b.name)->isChecked()) << b.name << " with " << without;
        // Also prepares the next round: there must be a lit button for the tool without one to put
        // out.
        f.Tools()->SelectBrush(ToolId::AQUARELLE_BLOW);
        EXPECT_TRUE(button(f.brushes, "buttonToolBlow")->isChecked()) << without;
    }
}

// The water and dry tools show the wet areas while they are chosen; the switch comes from the GUI
// thread, the fluid's state changes in the painter thread.
TEST(PanelBrushes, WaterToolsShowTheWaterWhileChosen)
{
    // Without this a tool stored by an earlier test could be a water tool, and the first check
    // expects the water hidden.
    test_support::clear_settings();
    ToolPanels f;
    ASSERT_TRUE(f.Start());
    // Reads the state in the painter thread, where it changes. The result is a local captured by
    // reference, so this relies on Run returning only after the job is done.
    const auto shown = [&f]() {
        bool on = false;
        f.painter.Run([&] { on = f.painter.painter->IsWaterShown(); });
        return on;
    };
    ASSERT_FALSE(shown());
    // Covers going from one water tool to the other, which must not hide the water, and coming
    // back to one after a paint tool.
    const struct {
        const char* name;
        bool water;
    } steps[] = {{"buttonToolWet", true},
                 {"buttonToolDry", true},
                 {"buttonPaintInk", false},
                 {"buttonToolDry", true},
                 {"buttonToolSmudge", false}};
    for (const auto& step : steps) {
        button(f.brushes, step.name)->click();
        // The click only hands the switch over, so the painter gets two passes to take it in
        // before the state is read.
        ASSERT_TRUE(f.painter.WaitPasses(2));
        EXPECT_EQ(shown(), step.water) << step.name;
    }
}

TEST(PanelBrushes, UndoBeforeThePainterIsReadyDoesNothingAndAfterItReachesThePainter)
{
    test_support::clear_settings();
    ToolPanels f;
    // Before the set-up: ignored without a crash (no painter yet).
    button(f.brushes, "buttonUndo")->click();
    // Selecting a tool from outside must be just as harmless before the set-up as the undo button.
    f.brushes->SelectTransform();
    ASSERT_TRUE(f.Start());
    // There is nothing to undo yet, so the pass count serves as the sign that the painter is
    // running and the clicks did not stop it.
    const std::int64_t before = f.painter.painter->GetPassCount();
    button(f.brushes, "buttonUndo")->click();
    button(f.brushes, "buttonRedo")->click();
    EXPECT_TRUE(f.painter.WaitPasses(2));
    EXPECT_GT(f.painter.painter->GetPassCount(), before);
}

// The panels are deleted while painter, tool manager and brushes live on, and then everything the
// panels listened to is changed.
TEST(PanelBrushes, CallbacksEndWithThePanel)
{
    test_support::clear_settings();
    ToolPanels f;
    ASSERT_TRUE(f.Start());
    delete f.brushes;
    // Cleared so that the fixture is not left with a pointer to a deleted panel; the same goes for
    // the controls.
    f.brushes = nullptr;
    delete f.controls;
    f.controls = nullptr;
    // Each of these reached the panels while they lived; now they must reach nothing.
    DpiScope dpi(1.25f);
    f.Tools()->SelectBrush(ToolId::AQUARELLE_WET);
    // The same call once more from the painter thread, since a callback may come from either side.
    f.painter.Run([&] { f.Tools()->SelectBrush(ToolId::AQUARELLE_DRY); });
    f.painter.Run([&] {
        auto* brush = f.painter.painter->GetBrushAquarellePaintWatercolor();
        brush->GetParameterSet().GetBool(BrushAquarellePaintParameterIds::ERASE_MODE)->SetValue(true);
        brush->GetParameterSet().GetEnum(BrushAquarellePaintParameterIds::LOADING_TYPE)->SetValue(2);
        f.painter.painter->GetBrushAquarelleEraser()
            ->GetParameterSet()
            .GetBool(BrushAquarelleEraserParameterIds::KEEP_LAYER_WET)
            ->SetValue(true);
        f.painter.painter->GetBrushPickColorTriple()->GetMixModeActiveParameter()->SetValue(true);
        brush->GetSizeParameter()->SetValueOut(70.0f);
    });
    // Notices sent from the painter thread may still be queued for this one; a few rounds deliver
    // them before the test ends.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // There is no value to compare: the test passes by getting here without a callback touching a
    // deleted panel.
    SUCCEED();
}

// The action manager is a single object for the whole process, so the shortcuts changed here are
// put back at the end.
TEST(PanelBrushes, TooltipsCarryTheShortcutsAndStayWholeWhenOneIsMissing)
{
    // No menu here: the transform tool's second hint (the menu's Ctrl+T) is missing.
    QMenuBar bar;
    KeyboardActionManager& keys = KeyboardActionManager::Instance();
    // Set up only if no earlier test has done so; one known action is enough to tell.
    if (!keys.GetAction("select_blend"))
        keys.Init(nullptr, &bar);
    // A manager an earlier test set up with the main window's menu has the menu's Ctrl+T: away with it.
    const auto menuMove = keys.GetAction("menuLayers_move");
    // The action may not exist at all, hence the empty string here and the checks before each use.
    const QString menuMoveShortcut = menuMove ? menuMove->GetShortcut(false, false) : QString();
    if (menuMove)
        menuMove->SetShortcut("", false);
    PanelBrushes panel;
    panel.UpdateTooltips();
    EXPECT_EQ(button(&panel, "buttonToolBlend")->toolTip(), "Blend (N)");
    EXPECT_EQ(button(&panel, "buttonToolWet")->toolTip(), "Water (W)");
    EXPECT_EQ(button(&panel, "buttonToolPickColor")->toolTip(), "Pick Color (I / X)");
    EXPECT_EQ(button(&panel, "buttonTransform")->toolTip(), "Transform (T)");
    EXPECT_EQ(button(&panel, "buttonPaintAcrylic")->toolTip(), "Acrylic (B)");

    // A paint kind of its own shortcut shows it; the others keep the last-brush key.
    keys.GetAction("select_acrylic")->SetShortcut("Shift+A", false);
    // With one of two hints gone the other stands alone; with none, the text and a blank.
    keys.GetAction("mix_mode")->SetShortcut("", false);
    keys.GetAction("select_selection")->SetShortcut("", false);
    panel.UpdateTooltips();
    EXPECT_EQ(button(&panel, "buttonPaintAcrylic")->toolTip(), "Acrylic (Shift+A)");
    EXPECT_EQ(button(&panel, "buttonPaintPastel")->toolTip(), "Pastel (B)");
    EXPECT_EQ(button(&panel, "buttonToolPickColor")->toolTip(), "Pick Color (I)");
    // The text keeps its trailing blank when no shortcut is left, so the expected string ends in
    // one.
    EXPECT_EQ(button(&panel, "buttonSelection")->toolTip(), "Selection ");
    keys.GetAction("select_pick_color")->SetShortcut("", false);
    panel.UpdateTooltips();
    EXPECT_EQ(button(&panel, "buttonToolPickColor")->toolTip(), "Pick Color ");
    keys.GetAction("select_acrylic")->SetShortcut("", false);
    keys.GetAction("mix_mode")->SetShortcut("X", false);
    keys.GetAction("select_pick_color")->SetShortcut("I", false);
    keys.GetAction("select_selection")->SetShortcut("M", false);
    if (menuMove)
        menuMove->SetShortcut(menuMoveShortcut, false);
}

} // namespace
