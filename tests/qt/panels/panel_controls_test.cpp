/*
 * Checks the tool options panel in both directions: a widget that is clicked or typed into has to
 * change the brush parameter behind it, and a parameter changed in the painter thread has to move
 * the widget. Nearly all tests start from StartedPanels, which brings up the panel with a painter
 * and a set of brush presets, and then look up widgets by object name inside one tool's frame.
 * Changes that come from the painter thread are polled for while events are processed; presets
 * sent to a brush are read back after a few painter passes. File choosers and questions are
 * replaced by functions put into the panel's Dialogs, except in the tests of the real questions.
 */
#include "question_default_support.h"
#include "tool_panels_test_support.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle_blow.h"
#include "model/brushes/brush_aquarelle_dry.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/vector/brush_vorle.h"
#include "qt/dialogs/dialog_brush_import_question.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/spinbox.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

namespace {

using tool_panels_test::ToolPanels;

// The search starts at the tool's own frame because names such as "spinboxSize" and "buttonErase"
// occur in several frames; a search from the panel could return another tool's widget. The result
// is null when the tool has no frame or the frame has no child of that type and name.
template <class W> W* in_frame(PanelControls* panel, ToolId::Enum id, const char* name)
{
    QWidget* frame = panel->GetFrame(id);
    return frame ? frame->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// The result of Start is kept in a member because gtest's ASSERT macros return from the function
// and so cannot be used in a constructor. Each test therefore asserts started itself before it
// touches the panel.
struct StartedPanels : ToolPanels {
    // The default categories are the ones whose lists the preset tests address at row 1, so each
    // has to bring at least two presets.
    explicit StartedPanels(QSize size = QSize(220, 560),
                           const QStringList& categories = {"Watercolor", "Eraser"})
        : ToolPanels(size)
    {
        // Runs before Start because a panel stores its tool when it closes; without this a test
        // would begin on the tool an earlier test ended with, and those that count on watercolor
        // being current would fail.
        test_support::clear_settings();
        tool_panels_test::install_shipped_brushes(categories);
        window->show();
        started = Start();
    }
    bool started = false;
};

// Each row of the table gives the full content of a frame, so the test finds missing widgets as
// well as ones that do not belong there.
TEST(PanelControls, EachAquarelleToolHasTheRowsOfItsKind)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    // A null checkbox means the frame must have no check box at all. The presets flag tells
    // whether the tool has a preset list; in this table only the blow tool has none.
    const struct {
        ToolId::Enum id;
        const char* frame;
        QStringList boxes;
        QStringList buttons;
        const char* checkbox;
        bool presets;
    } cases[] = {
        {ToolId::AQUARELLE_PAINT_WATERCOLOR,
         "FRAME_AQUARELLE_PAINT_WATERCOLOR",
         {"spinboxSize", "spinboxPressure", "spinboxLoading", "spinboxWater"},
         {"buttonClean", "buttonPermanent", "buttonDirty", "buttonNormal", "buttonErase"},
         nullptr,
         true},
        {ToolId::AQUARELLE_PAINT_ACRYLIC,
         "FRAME_AQUARELLE_PAINT_ACRYLIC",
         {"spinboxSize", "spinboxPressure", "spinboxLoading", "spinboxWater"},
         {"buttonClean", "buttonPermanent", "buttonDirty", "buttonNormal", "buttonErase"},
         nullptr,
         true},
        {ToolId::AQUARELLE_PAINT_INK,
         "FRAME_AQUARELLE_PAINT_INK",
         {"spinboxSize", "spinboxPressure", "spinboxWater"},
         {"buttonErase"},
         nullptr,
         true},
        {ToolId::AQUARELLE_PAINT_PENCIL,
         "FRAME_AQUARELLE_PAINT_PENCIL",
         {"spinboxSize", "spinboxPressure"},
         {"buttonErase"},
         nullptr,
         true},
        {ToolId::AQUARELLE_PAINT_AIRBRUSH,
         "FRAME_AQUARELLE_PAINT_AIRBRUSH",
         {"spinboxSize", "spinboxPressure"},
         {"buttonErase"},
         nullptr,
         true},
        {ToolId::AQUARELLE_SMUDGE,
         "FRAME_AQUARELLE_SMUDGE",
         {"spinboxSize", "spinboxPressure"},
         {},
         "checkboxSmudgeOnlyWet",
         true},
        {ToolId::AQUARELLE_ERASER,
         "FRAME_AQUARELLE_ERASER",
         {"spinboxSize", "spinboxPressure"},
         {},
         "checkboxLayerWet",
         true},
        {ToolId::AQUARELLE_BLEND,
         "FRAME_AQUARELLE_BLEND",
         {"spinboxSize", "spinboxPressure"},
         {},
         nullptr,
         true},
        {ToolId::AQUARELLE_BLOW, "FRAME_AQUARELLE_BLOW", {"spinboxSize"}, {}, nullptr, false},
        {ToolId::AQUARELLE_WET, "FRAME_AQUARELLE_WET", {"spinboxSize", "spinboxWater"}, {}, nullptr, true},
        {ToolId::AQUARELLE_DRY,
         "FRAME_AQUARELLE_DRY",
         {"spinboxSize", "spinboxAbsorbency"},
         {},
         "checkboxLayerWet",
         true},
    };
    // The union of the buttons any frame in the table may have. Going through all five for each
    // tool also proves absence: for the pencil "buttonErase" must be found and the other four must
    // be null.
    const QStringList allButtons{"buttonClean", "buttonPermanent", "buttonDirty", "buttonNormal",
                                 "buttonErase"};
    for (const auto& c : cases) {
        QWidget* frame = f.controls->GetFrame(c.id);
        ASSERT_NE(frame, nullptr) << c.frame;
        EXPECT_EQ(frame->objectName(), c.frame);
        QStringList boxes;
        for (Spinbox* box : frame->findChildren<Spinbox*>())
            boxes << box->objectName();
        // The order of findChildren is that of the widgets in the frame, not of the table, so both
        // lists are sorted. Comparing whole lists also catches an extra or a doubled box.
        boxes.sort();
        QStringList expected = c.boxes;
        expected.sort();
        EXPECT_EQ(boxes, expected) << c.frame;
        // All sliders share one object name, so only their number can be compared: one for each
        // spin box, which makes three for ink and one for blow.
        EXPECT_EQ(frame->findChildren<QAbstractSlider*>("sliderParameter").size(), c.boxes.size()) << c.frame;
        for (const QString& b : allButtons)
            EXPECT_EQ(frame->findChild<QPushButton*>(b) != nullptr, c.buttons.contains(b))
                << c.frame << " " << b.toStdString();
        // The count and the lookup by name belong together: one check box in the frame, and it is
        // the one named in the table.
        EXPECT_EQ(frame->findChildren<QCheckBox*>().size(), c.checkbox ? 1 : 0) << c.frame;
        if (c.checkbox) {
            EXPECT_NE(frame->findChild<QCheckBox*>(c.checkbox), nullptr) << c.frame;
        }
        EXPECT_EQ(f.controls->GetPresetList(c.id) != nullptr, c.presets) << c.frame;
    }
    // The dry tool's Absorbency edits its own OPACITY.
    Spinbox* absorbency = in_frame<Spinbox>(f.controls, ToolId::AQUARELLE_DRY, "spinboxAbsorbency");
    // 100 in the box arrives as 1.0 in the parameter. A value set by code takes effect at once;
    // only typed digits wait for Return, as the test of typed values shows.
    absorbency->setValue(100);
    EXPECT_FLOAT_EQ(f.painter.painter->GetBrushAquarelleDry()
                        ->GetParameterSet()
                        .GetFloat(BrushAquarelleDryParameterIds::OPACITY)
                        ->GetValue(),
                    1.0f);
}

TEST(PanelControls, SelectingAToolShowsItsFrameTitleAndMenu)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    // The ids are walked as integers, so every value from PICK_COLOR to SELECTION has to be a tool
    // with a frame. A tool added between them is covered here without further work, but needs its
    // frame first.
    for (int i = ToolId::PICK_COLOR; i <= ToolId::SELECTION; ++i) {
        const auto id = ToolId::Enum(i);
        f.Tools()->SelectBrush(id);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.controls->GetCurrentToolId(), id);
        // All frames are looked at for every selected tool, so a frame left visible from the
        // previous round fails as well as one that does not appear.
        for (int j = ToolId::PICK_COLOR; j <= ToolId::SELECTION; ++j)
            EXPECT_EQ(f.controls->GetFrame(ToolId::Enum(j))->isVisible(), i == j) << i << " " << j;
        EXPECT_EQ(f.propertiesTitlebar->GetTitle(), Tool::GetToolName(id)) << i;
        EXPECT_EQ(f.controls->GetResetAction()->isEnabled(), id != ToolId::TRANSFORM) << i;
        // Relies on the order of the enum: the tools with presets lie between watercolor and dry,
        // with blow taken out because it has no preset list. Import and export have nothing to
        // work on for the others.
        const bool presets = i >= ToolId::AQUARELLE_PAINT_WATERCOLOR && i <= ToolId::AQUARELLE_DRY &&
                             id != ToolId::AQUARELLE_BLOW;
        EXPECT_EQ(f.controls->GetImportAction()->isEnabled(), presets) << i;
        EXPECT_EQ(f.controls->GetExportAction()->isEnabled(), presets) << i;
    }
}

TEST(PanelControls, StartsOnTheStoredPaintKindOnly)
{
    // Id 12 starts the panel on the marker. Id 15 leads to watercolor, the tool a panel with
    // cleared settings also starts on.
    for (const auto& c : std::vector<std::pair<unsigned, ToolId::Enum>>{
             {12, ToolId::AQUARELLE_PAINT_MARKER}, {15, ToolId::AQUARELLE_PAINT_WATERCOLOR}}) {
        test_support::clear_settings();
        {
            // The inner block ends the life of this Settings object before the panel is created
            // and reads the value.
            Settings s;
            s.beginGroup("tools");
            s.setValue("selected_tool_id", c.first);
            s.endGroup();
        }
        ToolPanels f;
        ASSERT_TRUE(f.Start());
        EXPECT_EQ(f.controls->GetCurrentToolId(), c.second);
        EXPECT_EQ(f.Selected(), c.second);
        // Prepares the check after the loop: when f goes out of scope the panel closes on the
        // selection tool and stores that. The clearing at the top of the next round removes it
        // again, so the value read at the end is from the last round.
        f.Tools()->SelectBrush(ToolId::SELECTION);
        QCoreApplication::processEvents();
    }
    // The panel stores the tool it closes on.
    Settings s;
    s.beginGroup("tools");
    // The number is written out instead of ToolId::SELECTION because it is what lies in users'
    // settings; renumbering the enum would make stored ids mean other tools, and this line would
    // fail.
    EXPECT_EQ(s.ValueUInt("selected_tool_id", 0), 21u);
    s.endGroup();
}

TEST(PanelControls, SlidersAndTypedValuesReachTheBrushOnce)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    auto* brush = f.painter.painter->GetBrushAquarellePaintWatercolor();
    ParameterFloat* water = brush->GetParameterSet().GetFloat(BrushAquarellePaintParameterIds::ADD_WATER);
    // The sliders cannot be told apart by name, so the one wanted is recognised by its row: its
    // vertical centre equals that of "spinboxWater". This needs a finished layout, hence the
    // window shown by StartedPanels.
    auto* slider = static_cast<QAbstractSlider*>(nullptr);
    for (QAbstractSlider* s : f.controls->GetFrame(ToolId::AQUARELLE_PAINT_WATERCOLOR)
                                  ->findChildren<QAbstractSlider*>("sliderParameter"))
        if (s->parentWidget()->findChild<Spinbox*>("spinboxWater") &&
            s->geometry().center().y() ==
                s->parentWidget()->findChild<Spinbox*>("spinboxWater")->geometry().center().y())
            slider = s;
    ASSERT_NE(slider, nullptr);
    slider->setValue(100);
    // The slider's 100 is 3.0 in the parameter, and the spin box of the same row has to follow to
    // 100 although only the slider was moved.
    EXPECT_NEAR(water->GetValue(), 3.0f, 1e-4);
    Spinbox* box = in_frame<Spinbox>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "spinboxWater");
    EXPECT_EQ(box->value(), 100);

    // Typing 50 passes neither 5 nor anything else to the brush before the number is complete.
    int notified = 0;
    // Counts how often the parameter reports a change, which shows a double or an early write that
    // the final value alone would hide.
    auto weak = water->AddTypedCallback(
        QThread::currentThread(), [&](ParameterFloat*) { ++notified; }, false);
    // A widget receives the keyboard focus only in the active window, so the window is activated
    // before setFocus.
    QApplication::setActiveWindow(f.window.get());
    box->setFocus(Qt::TabFocusReason);
    // With the old text selected the digits replace the 100 that stands there instead of being
    // added to it.
    box->selectAll();
    QTest::keyClicks(box, "50");
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 0);
    EXPECT_NEAR(water->GetValue(), 3.0f, 1e-4);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Return hands over the finished number in a single write. Two notifications would mean that
    // both Return and another signal of the box had set the parameter.
    EXPECT_EQ(notified, 1);
    // Only the direction is checked, so the test does not depend on how the values between the
    // ends of the range are spread.
    EXPECT_LT(water->GetValue(), 3.0f);
    // The callback holds a reference to the local counter, which is destroyed before f and its
    // painter; left connected, a later change of the parameter would write to a dead variable.
    CallbackConnection<ParameterFloat::TypedCallbacks>(weak, &water->GetTypedCallbacks()).Disconnect();

    // A change from the painter thread moves the widgets.
    f.painter.Run([&] { water->SetValueOut(1.0f); });
    // The expected 1 is the argument of SetValueOut as it stands. A straight scale with GetValue's
    // 3.0 at 100 would show 33 instead, so the two functions should not be taken for the same
    // measure.
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return box->value() == 1;
    }));
}

TEST(PanelControls, EraseAndLoadingButtonsDriveAndFollowTheParameters)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    using P = BrushAquarellePaintParameterIds;
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_PENCIL, "buttonErase")->click();
    QCoreApplication::processEvents();
    // Erase mode is common to the paint tools: one click in the pencil's frame has to reach the
    // parameter and the button of each tool from watercolor to airbrush.
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_PAINT_AIRBRUSH; ++id) {
        auto* brush = f.painter.painter->GetBrushAquarellePaint(ToolId::Enum(id));
        EXPECT_TRUE(brush->GetParameterSet().GetBool(P::ERASE_MODE)->GetValue()) << id;
        EXPECT_TRUE(in_frame<QPushButton>(f.controls, ToolId::Enum(id), "buttonErase")->isChecked()) << id;
    }
    // A click toggles, so this turns erasing off only if the ink button had really followed the
    // pencil's. Had it stayed unchecked, the click would switch erasing on again and the next
    // check would fail.
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_INK, "buttonErase")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.painter.painter->GetBrushAquarellePaintWatercolor()
                     ->GetParameterSet()
                     .GetBool(P::ERASE_MODE)
                     ->GetValue());

    ParameterEnum* loading =
        f.painter.painter->GetBrushAquarellePaintWatercolor()->GetParameterSet().GetEnum(P::LOADING_TYPE);
    // The order matters: the loop ends on "buttonNormal", so the permanent button is unchecked
    // when the part below waits for it to be checked.
    const struct {
        const char* button;
        int value;
    } buttons[] = {{"buttonPermanent", 2}, {"buttonDirty", 3}, {"buttonClean", 1}, {"buttonNormal", 4}};
    for (const auto& b : buttons) {
        auto* button = in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, b.button);
        // Press and release are sent apart because the loading type has to change on the press
        // already; a full click could not show which of the two did it.
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(loading->GetValue(), b.value) << b.button;
        EXPECT_TRUE(button->isChecked()) << b.button;
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    // From elsewhere: a known value moves the buttons, an unknown one leaves them.
    auto* permanent =
        in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonPermanent");
    auto* normal = in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonNormal");
    f.painter.Run([&] { loading->SetValue(2); });
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return permanent->isChecked();
    }));
    // 0 is not among the values of the four buttons, so "buttonPermanent" must stay checked from
    // the 2 set before.
    f.painter.Run([&] { loading->SetValue(0); });
    // There is no change to wait for here, so a few rounds of events give an unwanted one the time
    // to show.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(permanent->isChecked());
    EXPECT_FALSE(normal->isChecked());
}

TEST(PanelControls, WetCheckBoxesShowWhatTheToolDoes)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    ParameterBool* keepWet = f.painter.painter->GetBrushAquarelleEraser()->GetParameterSet().GetBool(
        BrushAquarelleEraserParameterIds::KEEP_LAYER_WET);
    auto* box = in_frame<QCheckBox>(f.controls, ToolId::AQUARELLE_ERASER, "checkboxLayerWet");
    // The box must show the parameter's value from the start, before anything has changed it.
    EXPECT_EQ(box->isChecked(), keepWet->GetValue());
    f.painter.Run([&] { keepWet->SetValue(true); });
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return box->isChecked();
    }));
    // The way from the box to the parameter needs no waiting: the new value is there when
    // setChecked returns.
    box->setChecked(false);
    EXPECT_FALSE(keepWet->GetValue());
    // The dry tool's box is bound to the dry tool's own flag.
    ParameterBool* dryWet = f.painter.painter->GetBrushAquarelleDry()->GetParameterSet().GetBool(
        BrushAquarelleDryParameterIds::KEEP_LAYER_WET);
    in_frame<QCheckBox>(f.controls, ToolId::AQUARELLE_DRY, "checkboxLayerWet")->setChecked(true);
    EXPECT_TRUE(dryWet->GetValue());
    // The two boxes have the same object name in their frames. The eraser's flag was set to false
    // above, so it would now be true if the dry tool's box were bound to it.
    EXPECT_FALSE(keepWet->GetValue());
}

TEST(PanelControls, VorleFrameDrivesTheBrushAndFollowsItsModes)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushVorle* brush = f.painter.painter->GetBrushVorle();
    ASSERT_NE(brush, nullptr);
    f.Tools()->SelectBrush(ToolId::VORLE);
    QCoreApplication::processEvents();
    ASSERT_NE(f.controls->GetFrame(ToolId::VORLE), nullptr);
    EXPECT_TRUE(f.controls->GetFrame(ToolId::VORLE)->isVisible());
    EXPECT_EQ(f.propertiesTitlebar->GetTitle(), Tool::GetToolName(ToolId::VORLE));
    ParameterInt* parts = brush->GetStringsParameters().GetInt(StringsParameterIds::PART_NUM);
    ParameterBool* fill = brush->GetParameters().GetBool(BrushVorleParameterIds::DO_FILL);
    ParameterBool* polygons = brush->GetParameters().GetBool(BrushVorleParameterIds::DO_FILL_POLYGONS);
    auto* strings = in_frame<Spinbox>(f.controls, ToolId::VORLE, "spinboxStrings");
    auto* fillBox = in_frame<QCheckBox>(f.controls, ToolId::VORLE, "checkboxVorleFill");
    auto* polygonBox = in_frame<QCheckBox>(f.controls, ToolId::VORLE, "checkboxVorleFillPolygons");
    auto* follow = in_frame<QComboBox>(f.controls, ToolId::VORLE, "comboFollowMode");
    // The four lookups are checked together because the lines below use them without a further
    // test.
    ASSERT_TRUE(strings && fillBox && polygonBox && follow);
    // The string count is a whole number in its own range: the spin box shows it as it is.
    EXPECT_EQ(strings->value(), parts->GetValue());
    EXPECT_EQ(strings->maximum(), 300);
    // This value serves twice: it shows that the box writes to the brush, and it is the mode 0
    // value that has to come back at the end of the test.
    strings->setValue(150);
    EXPECT_EQ(parts->GetValue(), 150);
    EXPECT_EQ(fillBox->isChecked(), fill->GetValue());
    polygonBox->setChecked(true);
    EXPECT_TRUE(polygons->GetValue());

    // Another follow mode brings that mode's values, and the frame shows them.
    EXPECT_EQ(follow->currentIndex(), 0);
    // QComboBox sends activated only when the user chooses an entry, not on setCurrentIndex, so
    // the test emits the signal itself after moving the index.
    follow->setCurrentIndex(1);
    emit follow->activated(1);
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        // Both values are awaited together: mode 1 comes with 50 strings and no fill, whereas mode
        // 0 had 150 and fill.
        return strings->value() == 50 && !fillBox->isChecked();
    }));
    EXPECT_EQ(parts->GetValue(), 50);
    EXPECT_FALSE(fill->GetValue());
    // Back in mode 0 the value set there returns.
    follow->setCurrentIndex(0);
    // 150 was typed in and is not a start value, so its return shows that each mode keeps its own
    // edited values and that going to mode 1 did not overwrite them.
    emit follow->activated(0);
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return strings->value() == 150 && fillBox->isChecked();
    }));
}

TEST(PanelControls, PickColorOptionsAndTheirReset)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushPickColor* pick = f.painter.painter->GetBrushPickColorTriple();
    f.Tools()->SelectBrush(ToolId::PICK_COLOR);
    QCoreApplication::processEvents();
    in_frame<QPushButton>(f.controls, ToolId::PICK_COLOR, "buttonPickColorLayer")->click();
    in_frame<QRadioButton>(f.controls, ToolId::PICK_COLOR, "radioButton5x5")->click();
    // The layer button gives source 0 and the 5x5 button sample size 2. Both differ from the
    // values after the reset, 2 and 0, so the reset has something to change in each.
    EXPECT_EQ(pick->mPickSource.load(), 0);
    EXPECT_EQ(pick->mSampleSize.load(), 2);
    f.controls->GetResetAction()->trigger();
    EXPECT_EQ(pick->mPickSource.load(), 2);
    EXPECT_EQ(pick->mSampleSize.load(), 0);
    // Mix colour set in the painter thread checks the button without toggling it back.
    auto* mix = in_frame<QPushButton>(f.controls, ToolId::PICK_COLOR, "buttonMixColor");
    f.painter.Run([&] { pick->GetMixModeActiveParameter()->SetValue(true); });
    EXPECT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return mix->isChecked();
    }));
    // The click ends the mode only if the button and the parameter were both on. Had the panel
    // answered the painter's change with a toggle of its own, the parameter would be off by now
    // and this click would turn it on.
    mix->click();
    EXPECT_FALSE(pick->GetMixModeActiveParameter()->GetValue());
}

TEST(PanelControls, ResetReturnsABrushFrameToItsStartValues)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    Spinbox* size = in_frame<Spinbox>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "spinboxSize");
    const int start = size->value();
    // Takes a value that surely differs from the start, 10 if the start happens to be 90.
    // Otherwise the test would pass with a reset that does nothing.
    size->setValue(start == 90 ? 10 : 90);
    // The reset acts on the current tool. With cleared settings that is watercolor, so no tool has
    // to be selected first.
    f.controls->GetResetAction()->trigger();
    EXPECT_EQ(size->value(), start);
}

TEST(PanelControls, LayoutModeFollowsTheWidthAndNeverGrowsTheFrames)
{
    StartedPanels f(QSize(220, 700));
    ASSERT_TRUE(f.started);
    // Out of its dock the panel takes exactly the widths given.
    f.controls->setParent(nullptr);
    f.controls->show();
    QWidget* frame = f.controls->GetFrame(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    // The widths lie on both sides of each limit: mode 1 ends at 157, mode 2 goes from 158 to 649,
    // and mode 0 begins at 650.
    const struct {
        int width;
        int mode;
    } cases[] = {{157, 1}, {158, 2}, {649, 2}, {650, 0}};
    for (const auto& c : cases) {
        f.controls->resize(c.width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.controls->GetLayoutMode(), c.mode) << c.width;
    }
    // Adds up the entries of all layouts below the frame. A change of mode that puts in spacers or
    // rows without taking out the old ones makes this number grow.
    const auto count_items = [frame]() {
        int n = 0;
        QList<QLayout*> layouts = frame->findChildren<QLayout*>();
        for (QLayout* l : layouts)
            n += l->count();
        return n;
    };
    std::map<int, int> items;
    // The first round records the number of items for each width and the later ones compare with
    // it. The widths 120, 300 and 700 stand for modes 1, 2 and 0, so each round passes through all
    // three and comes back.
    for (int round = 0; round < 3; ++round) {
        for (int width : {120, 300, 700}) {
            f.controls->resize(width, 700);
            QCoreApplication::processEvents();
            const int n = count_items();
            if (round == 0)
                items[width] = n;
            EXPECT_EQ(n, items[width]) << width << " round " << round;
            for (QAbstractSlider* s : frame->findChildren<QAbstractSlider*>("sliderParameter")) {
                // In the narrow mode there is no room for the sliders; the spin boxes then show a
                // value bar in their place, as checked below.
                EXPECT_EQ(s->isVisible(), width != 120) << width;
                if (width == 700) {
                    EXPECT_EQ(s->maximumWidth(), 120);
                }
            }
            for (Spinbox* box : frame->findChildren<Spinbox*>())
                EXPECT_EQ(box->IsValueBarEnabled(), width == 120);
        }
    }
    f.controls->resize(300, 700);
    QCoreApplication::processEvents();
    // The minimum height depends on the mode too: 288 at a width of 300 and 67 at 700, so it has
    // to be set anew on each change of mode.
    EXPECT_EQ(f.controls->minimumHeight(), 288);
    f.controls->resize(700, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controls->minimumHeight(), 67);
    f.controls->DockLocationChanged(Qt::BottomDockWidgetArea);
    // At the bottom the minimum width is the limit where mode 0 begins, so the wide layout is kept
    // there; undocking lowers it to 80 and lets the narrow modes return.
    EXPECT_EQ(f.controls->minimumWidth(), 650);
    f.controls->Undock(true);
    EXPECT_EQ(f.controls->minimumWidth(), 80);
    // Since setParent(nullptr) no widget owns the panel, so the test deletes it and clears the
    // pointer to leave no stale one in f.
    delete f.controls;
    f.controls = nullptr;
}

// The brush's preset block, read in the painter thread.
BrushPresetAquarelle::Params brush_params(ToolPanels& f, ToolId::Enum id)
{
    BrushPresetAquarelle::Params params;
    // The lambda fills a local variable by reference, which relies on Run returning only after the
    // painter thread has executed it.
    f.painter.Run([&] {
        auto* brush = dynamic_cast<BrushAquarelle*>(f.Tools()->GetBrush(id));
        params = brush->GetParams();
    });
    return params;
}

TEST(PanelControls, AChosenPresetReachesItsBrushOnly)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_GE(model->rowCount(), 2);
    // The presets are compared in their clamped form because that is what the brush holds; raw
    // values out of range would differ from it without any error in the transfer.
    const auto first = model->GetPreset(0)->GetParams().Clamped();
    const auto second = model->GetPreset(1)->GetParams().Clamped();
    // With two equal presets the switch below would prove nothing.
    ASSERT_NE(first, second);
    // The preset reaches the brush in the painter thread, so its parameters are read only after
    // that thread has gone through its passes.
    ASSERT_TRUE(f.painter.WaitPasses(2));
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_PAINT_WATERCOLOR), first);

    f.controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR)->setCurrentIndex(model->index(1, 0));
    ASSERT_TRUE(f.painter.WaitPasses(2));
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_PAINT_WATERCOLOR), second);

    // The eraser's list changes nothing while the eraser is not current, and its preset arrives on the
    // switch.
    BrushPresetsAquarelleListModel* eraser = f.controls->GetPresetModel(ToolId::AQUARELLE_ERASER);
    ASSERT_GE(eraser->rowCount(), 2);
    const auto before = brush_params(f, ToolId::AQUARELLE_ERASER);
    f.controls->GetPresetList(ToolId::AQUARELLE_ERASER)->setCurrentIndex(eraser->index(1, 0));
    ASSERT_TRUE(f.painter.WaitPasses(2));
    // Choosing a row in the list of a tool that is not current only remembers the choice; the
    // brush receives it with SelectBrush below.
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_ERASER), before);
    f.Tools()->SelectBrush(ToolId::AQUARELLE_ERASER);
    ASSERT_TRUE(f.painter.WaitPasses(2));
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_ERASER), eraser->GetPreset(1)->GetParams().Clamped());

    // Editing a preset that is not the current row changes no brush.
    BrushPresetAquarelle::Params edited = eraser->GetPreset(0)->GetParams();
    edited.splat_spacing = 0.9;
    // Row 1 is current and row 0 is edited, so the brush has to keep preset 1. A panel that sent
    // any changed row to the brush would fail here.
    eraser->setData(eraser->index(0, 0), QVariant::fromValue(edited),
                    BrushPresetsAquarelleListModel::ParamsRole);
    ASSERT_TRUE(f.painter.WaitPasses(2));
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_ERASER), eraser->GetPreset(1)->GetParams().Clamped());
}

// The preset list's preset is the editor's to change in place. One chosen while the painter thread is busy
// and edited before that thread takes it still reaches the brush with the values it had when chosen.
TEST(PanelControls, AChosenPresetReachesItsBrushAsChosenWhateverEditsFollow)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_GE(model->rowCount(), 2);
    ASSERT_TRUE(f.painter.WaitPasses(2));
    const std::shared_ptr<BrushPresetAquarelle> chosen = model->GetPreset(1);
    // Copied before the edit, because chosen points to the very object in the list that SetParams
    // changes further down.
    const BrushPresetAquarelle::Params original = chosen->GetParams().Clamped();
    ASSERT_NE(brush_params(f, ToolId::AQUARELLE_PAINT_WATERCOLOR), original);

    // The painter thread held at a gate; the choice queues behind it.
    auto entered = std::make_shared<std::atomic<bool>>(false);
    // The flags are shared pointers captured by value because a failed ASSERT leaves the test
    // while the painter thread may still be in the gate; references to locals would then be
    // dangling.
    auto open = std::make_shared<std::atomic<bool>>(false);
    f.painter.painter->ExecuteInPainterThread(
        [entered, open] {
            entered->store(true);
            QElapsedTimer held;
            held.start();
            // The limit of 60 seconds lets the painter thread go on by itself if the test ends
            // early and never opens the gate.
            while (!open->load() && held.elapsed() < 60000)
                QThread::yieldCurrentThread();
        },
        "");
    // The choice may be made only once the painter thread is inside the gate. Before that it could
    // take the preset ahead of the edit, and the test would pass without showing anything.
    ASSERT_TRUE(test_support::wait_until([&] { return entered->load(); }));
    f.controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR)->setCurrentIndex(model->index(1, 0));
    BrushPresetAquarelle::Params edited = chosen->GetParams();
    // Goes to the far side of the range so that the edit is clearly different: 0.3 becomes 0.9 and
    // 0.7 becomes 0.1. The assertion below makes sure that a difference is left after clamping.
    edited.splat_spacing = original.splat_spacing < 0.5 ? 0.9 : 0.1;
    edited.paper_structure_influence = original.paper_structure_influence < 0.5 ? 0.9 : 0.1;
    chosen->SetParams(edited);
    ASSERT_NE(edited.Clamped(), original);
    // Opened only after the edit, so the brush takes the preset when the list's object already
    // holds other values; it can get the original ones only from a copy made at the time of the
    // choice.
    open->store(true);

    ASSERT_TRUE(f.painter.WaitPasses(2));
    EXPECT_EQ(brush_params(f, ToolId::AQUARELLE_PAINT_WATERCOLOR), original);
}

TEST(PanelControls, EmptyFolderGetsADefaultPresetThatCannotBeRemoved)
{
    tool_panels_test::clear_brushes();
    StartedPanels f(QSize(220, 560), {"none"});
    ASSERT_TRUE(f.started);
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_WET);
    // The folder has no preset for this tool, so the single row is the default one made by the
    // panel, which also has to be selected.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(f.controls->GetPresetList(ToolId::AQUARELLE_WET)->currentIndex().isValid());
    int asked = 0;
    // Answers yes on purpose: if the question came up, the preset would be removed and both checks
    // below would fail. The last preset has to be refused before anybody is asked.
    f.controls->GetDialogs().question = [&](QWidget*, const QString&, const QString&) {
        ++asked;
        return true;
    };
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_WET, "buttonBrushPresetRemove")->click();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(model->rowCount(), 1);
}

TEST(PanelControls, DuplicateAndRemoveAskFirst)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    QListView* list = f.controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    const int rows = model->rowCount();
    list->setCurrentIndex(model->index(0, 0));
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonBrushPresetDuplicate")
        ->click();
    ASSERT_EQ(model->rowCount(), rows + 1);
    // The copy is placed right below its source and becomes current, so with row 0 duplicated it
    // is row 1, and the remove button then acts on the copy.
    EXPECT_EQ(list->currentIndex().row(), 1);
    const QString copyName = model->data(model->index(1, 0), Qt::DisplayRole).toString();

    QString asked;
    bool answer = false;
    // The function reads answer by reference, so one replacement serves both clicks: first no,
    // which keeps the row, then yes, which removes it.
    f.controls->GetDialogs().question = [&](QWidget*, const QString& title, const QString& text) {
        asked = title + "|" + text;
        return answer;
    };
    auto* remove =
        in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonBrushPresetRemove");
    remove->click();
    EXPECT_EQ(asked, "Remove existing brush preset|Do you want to remove brush preset '" + copyName + "'?");
    EXPECT_EQ(model->rowCount(), rows + 1);
    answer = true;
    remove->click();
    EXPECT_EQ(model->rowCount(), rows);
}

TEST(PanelControls, TheRemoveQuestionDefaultsToNo)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    QListView* list = f.controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    const int rows = model->rowCount();
    list->setCurrentIndex(model->index(0, 0));
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonBrushPresetDuplicate")
        ->click();
    ASSERT_EQ(model->rowCount(), rows + 1);
    // Has to exist before the click, because a modal question does not let click() return until it
    // is answered. The dialog functions are left as they are, since the real question is what is
    // tested.
    question_default_test::ReturnOnQuestion user;
    in_frame<QPushButton>(f.controls, ToolId::AQUARELLE_PAINT_WATERCOLOR, "buttonBrushPresetRemove")->click();
    ASSERT_TRUE(user.seen);
    EXPECT_TRUE(user.defaultIsNo);
    // The copy is still there, so the answer given by the default button was really taken as a no.
    EXPECT_EQ(model->rowCount(), rows + 1);
}

TEST(PanelControls, ExportThenImportRoundTripWithReports)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    QTemporaryDir dir;
    BrushPresetsAquarelleListModel* model = f.controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    QListView* list = f.controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    // Export takes the current row, so this decides which preset is written to the files below.
    list->setCurrentIndex(model->index(1, 0));
    QStringList warnings;
    PanelControls::Dialogs& dialogs = f.controls->GetDialogs();
    dialogs.warning = [&](QWidget*, const QString& title, const QString& text) {
        warnings << title + "|" + text;
    };
    // A name without a suffix gets ".png"; a name with one is taken as typed.
    dialogs.exportPath = [&](QWidget*, const QString&, const QString&) { return dir.filePath("Soft Wash"); };
    f.controls->ExportBrushPreset();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Soft Wash.png")));
    dialogs.exportPath = [&](QWidget*, const QString&, const QString&) {
        return dir.filePath("Brush 1.5.png");
    };
    f.controls->ExportBrushPreset();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("Brush 1.5.png")));
    EXPECT_TRUE(warnings.isEmpty());
    {
        // The block closes the file before the import reads it again.
        QFile file(dir.filePath("Brush 1.5.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("DefaultParameters"));
        // "DefaultParameters" contains "Parameters", so this check tells something only because
        // the line above has ruled out the longer word.
        EXPECT_TRUE(bytes.contains("Parameters"));
    }
    // A folder that cannot be written to is reported with the path.
    dialogs.exportPath = [&](QWidget*, const QString&, const QString&) {
        return dir.filePath("no/such/x.png");
    };
    f.controls->ExportBrushPreset();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Exporting Brush|Can't save file'" + dir.filePath("no/such/x.png") + "'");
    warnings.clear();

    // Import: a readable file and a damaged one; the readable one is named after its file.
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a preset");
    broken.close();
    dialogs.importPaths = [&](QWidget*, const QString&) {
        return QStringList{dir.filePath("Brush 1.5.png"), dir.filePath("broken.png")};
    };
    int questions = 0;
    // Must not be called in this round: the exported preset belongs to watercolor, which is the
    // current tool, so there is nothing to decide.
    dialogs.importQuestion = [&](QWidget*, bool, ToolId::Enum, ToolId::Enum, const QString&, bool*) {
        ++questions;
        return 1;
    };
    const int rows = model->rowCount();
    // The name is kept instead of the row, because the imported preset may be put in above the
    // current one and move it down.
    const QString currentName = list->currentIndex().data(Qt::DisplayRole).toString();
    f.controls->ImportBrushPresets();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Importing Brush|Can't read brush file:\n\n" + dir.filePath("broken.png"));
    EXPECT_EQ(questions, 0);
    ASSERT_EQ(model->rowCount(), rows + 1);
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->data(model->index(r, 0), Qt::DisplayRole).toString();
    // Only the last suffix is cut from "Brush 1.5.png". A cut at the first dot would name the
    // preset "Brush 1".
    EXPECT_TRUE(names.contains("Brush 1.5")) << names.join(",").toStdString();
    // The list keeps the preset it showed.
    EXPECT_EQ(list->currentIndex().data(Qt::DisplayRole).toString(), currentName);

    // From another tool, while the eraser is current: one question, no apply-to-all box.
    f.Tools()->SelectBrush(ToolId::AQUARELLE_ERASER);
    QCoreApplication::processEvents();
    // Starts as true so that the later check for false also fails if the question is never asked.
    // With a single file there is no rest of a batch for the answer to apply to.
    bool shownAll = true;
    dialogs.importPaths = [&](QWidget*, const QString&) {
        return QStringList{dir.filePath("Brush 1.5.png")};
    };
    dialogs.importQuestion = [&](QWidget*, bool showAll, ToolId::Enum current, ToolId::Enum tool,
                                 const QString&, bool*) {
        ++questions;
        shownAll = showAll;
        EXPECT_EQ(current, ToolId::AQUARELLE_ERASER);
        EXPECT_EQ(tool, ToolId::AQUARELLE_PAINT_WATERCOLOR);
        // The answer 2 puts the preset into the list of the tool it was made for, so the
        // watercolor list grows to rows + 2 although the eraser is current. The answer 1 would
        // choose the current tool.
        return 2;
    };
    warnings.clear();
    f.controls->ImportBrushPresets();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(shownAll);
    EXPECT_EQ(model->rowCount(), rows + 2);
    EXPECT_TRUE(warnings.isEmpty());
}

// Stands in for the overlay on the canvas. Each setter logs its call, stores the value and reports
// the change at once, so a panel that answers a report by setting values again leaves an extra
// entry in calls.
struct FakeTransformOverlay : TransformOverlayInterface {
    QPoint position{10, 20};
    QSize size{300, 200};
    double angle = 0.0;
    std::vector<std::function<void()>> callbacks;
    QStringList calls;
    void Changed()
    {
        // The callbacks run inside the setter, so the panel gets the report while its own call to
        // the overlay has not yet returned; this is the situation in which an echo would arise.
        for (auto& c : callbacks)
            c();
    }
    void SetContentsX(int x) override
    {
        calls << QString("x%1").arg(x);
        position.setX(x);
        Changed();
    }
    void SetContentsY(int y) override
    {
        calls << QString("y%1").arg(y);
        position.setY(y);
        Changed();
    }
    void SetContentsWidth(int w) override
    {
        calls << QString("w%1").arg(w);
        // The overlay keeps the aspect ratio: its answer differs from what was typed.
        size = QSize(w, w * 2 / 3);
        Changed();
    }
    void SetContentsHeight(int h) override
    {
        calls << QString("h%1").arg(h);
        size.setHeight(h);
        Changed();
    }
    void SetContentsRotationAngle(double a) override
    {
        calls << QString("a%1").arg(a);
        angle = a;
        Changed();
    }
    void Flip(int d) override { calls << QString("f%1").arg(d); }
    void AddTransformationCallback(QThread*, const std::function<void()>& c) override
    {
        // The thread argument is not used: a callback runs in the thread that calls Changed. It is
        // never taken out again, so it can outlive the panel that added it.
        callbacks.push_back(c);
    }
    QPoint GetContentsPosition() const override { return position; }
    QSize GetContentsSize() const override { return size; }
    double GetContentsRotationAngle() const override { return angle; }
};

TEST(PanelControls, TransformValuesGoToTheOverlayOnceAndComeBackWithoutEcho)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    FakeTransformOverlay overlay;
    f.controls->SetTransformOverlayProvider([&]() { return &overlay; });
    // Makes the panel fetch the overlay from the provider and add its callback to it.
    f.controls->OnTransformOverlayReset();
    f.controls->OnTransformOverlayReset(); // the same overlay again: still one callback
    EXPECT_EQ(overlay.callbacks.size(), 1u);

    f.controls->OnTransformOverlayStarted();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controls->GetCurrentToolId(), ToolId::TRANSFORM);
    auto* width = in_frame<Spinbox>(f.controls, ToolId::TRANSFORM, "spinboxWidth");
    auto* x = in_frame<Spinbox>(f.controls, ToolId::TRANSFORM, "spinboxPosX");
    QApplication::setActiveWindow(f.window.get());
    width->setFocus(Qt::TabFocusReason);
    width->selectAll();
    QTest::keyClicks(width, "300");
    // No call may go out while the digits are typed, or the overlay would be resized to 3 and 30
    // on the way to 300.
    EXPECT_TRUE(overlay.calls.isEmpty()) << overlay.calls.join(",").toStdString();
    QTest::keyClick(width, Qt::Key_Return);
    // Exactly one entry: the overlay answers 300 with the size 300 x 200 and the panel updates its
    // boxes from that, which must not send an "h200" or the position back.
    EXPECT_EQ(overlay.calls, QStringList{"w300"});
    // The typed width stays; the other boxes follow the overlay.
    EXPECT_EQ(width->value(), 300);
    EXPECT_EQ(in_frame<Spinbox>(f.controls, ToolId::TRANSFORM, "spinboxHeight")->value(), 200);
    EXPECT_EQ(x->value(), 10);
    overlay.position = QPoint(-5, 7);
    overlay.Changed();
    // Positions may be negative, so the box has to take -5 without cutting it off at 0. The
    // unchanged log below shows that this update was not sent back to the overlay.
    EXPECT_EQ(x->value(), -5);
    EXPECT_EQ(overlay.calls, QStringList{"w300"});
    in_frame<QPushButton>(f.controls, ToolId::TRANSFORM, "buttonFlipVertical")->click();
    // The vertical flip is passed on as direction 2.
    EXPECT_EQ(overlay.calls.last(), "f2");

    f.controls->OnTransformOverlayFinished();
    QCoreApplication::processEvents();
    // Starting the transformation had switched to the transform tool; at its end the panel and the
    // tools both return to the one in use before.
    EXPECT_EQ(f.controls->GetCurrentToolId(), ToolId::AQUARELLE_PAINT_WATERCOLOR);
    EXPECT_EQ(f.Selected(), ToolId::AQUARELLE_PAINT_WATERCOLOR);

    // The fill tool has no buttons in the form: its two slots are reached by name, and with no fill
    // tool in the painter they change nothing.
    EXPECT_TRUE(QMetaObject::invokeMethod(f.controls, "on_buttonFillHorizontal_toggled", Q_ARG(bool, true)));
    EXPECT_TRUE(QMetaObject::invokeMethod(f.controls, "on_buttonFillVertical_toggled", Q_ARG(bool, true)));

    // The overlay keeps its callback after the panel has gone; a later change must reach nothing.
    delete f.controls;
    f.controls = nullptr;
    overlay.position = QPoint(1, 2);
    overlay.Changed();
    // Delivers whatever the callback may have queued, so a late access to the deleted panel would
    // happen within the test.
    QCoreApplication::processEvents();
}

TEST(PanelControls, SelectionButtonsSpeakToTheOverlayAndFollowIt)
{
    StartedPanels f;
    ASSERT_TRUE(f.started);
    int ellipses = 0;
    QObject::connect(f.controls, &PanelControls::ButtonSelectionEllipseClicked, [&] { ++ellipses; });
    auto* ellipse = in_frame<QPushButton>(f.controls, ToolId::SELECTION, "buttonSelection_ellipse");
    auto* rect = in_frame<QPushButton>(f.controls, ToolId::SELECTION, "buttonSelection_rect");
    ellipse->click();
    EXPECT_EQ(ellipses, 1);
    EXPECT_TRUE(ellipse->isChecked());
    f.controls->OnSelectionTypeChanged(SelectionShapeType::RECTANGLE);
    EXPECT_TRUE(rect->isChecked());
    // The count is still 1: a type reported by the overlay moves the buttons but must not be sent
    // back as if the user had clicked.
    EXPECT_EQ(ellipses, 1);
    // 0 belongs to none of the buttons, so the rectangle stays checked.
    f.controls->OnSelectionTypeChanged(SelectionShapeType::Type(0));
    EXPECT_TRUE(rect->isChecked());
    f.controls->OnSelectionStarted();
    // While a selection is being drawn the way it is combined cannot be changed; the button comes
    // back when it is finished.
    EXPECT_FALSE(in_frame<QPushButton>(f.controls, ToolId::SELECTION, "buttonSelection_add")->isEnabled());
    f.controls->OnSelectionFinished();
    EXPECT_TRUE(in_frame<QPushButton>(f.controls, ToolId::SELECTION, "buttonSelection_add")->isEnabled());
}

} // namespace

// The import of a preset made for another tool asks with the program's import question: its buttons give
// the answer, and its box the rest of the batch.
TEST(PanelControls, TheImportQuestionIsTheProgramsDialog)
{
    // A panel without painter or window is enough, because only the functions that Dialogs holds
    // from the start are used.
    PanelControls panel;
    struct Case {
        const char* button;
        bool all;
        int answer;
    } cases[] = {{"pushButton_currentTool", true, 1}, {"pushButton_presetTool", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        bool answered = false;
        // importQuestion blocks in the dialog's own event loop, so the answer is arranged
        // beforehand; the timer fires once that loop runs and the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DialogBrushImportQuestion*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->GetUi()->checkBox_applyToAll->setChecked(c.all);
            dialog->findChild<QPushButton*>(c.button)->click();
            answered = true;
        });
        // Begins as the opposite of what is expected, so the dialog has to write the value in both
        // cases, also when the box is left unchecked.
        bool applyToAll = !c.all;
        const int answer =
            panel.GetDialogs().importQuestion(&panel, true, ToolId::AQUARELLE_PAINT_INK,
                                              ToolId::AQUARELLE_PAINT_WATERCOLOR, "Wet Wash", &applyToAll);
        // A failed ASSERT inside the timer's lambda leaves only the lambda, so this flag shows
        // whether the answer was given to its end.
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(applyToAll, c.all);
    }
}
