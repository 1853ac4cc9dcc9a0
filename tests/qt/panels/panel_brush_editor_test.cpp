/*
 * Drives the brush editor panel through its real widgets and checks what reaches the presets, the
 * labels, the preview and the files. An edit travels from a spin box, slider or check box into the
 * current preset of the current tool's list, which answers with dataChanged; a selection or tool
 * change travels the other way and refreshes the controls. The fixture holds the lists, their
 * selection models, the dock and the preset folder, and Register() connects the lists to the
 * editor, so before it the controls have no preset to write to. Tests that reload the folder call
 * Release() on the editor before they destroy the selections and the lists.
 */
#include "panel_brush_editor_fixture.h"

#include "core/settings.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "support/message_recorder.h"
#include "support/preset_name_answer.h"
#include "support/test_settings.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using brush_editor_test::BrushEditorFixture;
using Params = BrushPresetAquarelle::Params;

namespace {

// Ties a spin box, by its object name, to the Params field it edits. set and get of a row must
// address the same field, because the tests write through one and compare through the other.
struct NumericRow {
    const char* spinbox;
    std::function<void(Params&, double)> set;
    std::function<double(const Params&)> get;
};

// Finds the spin box by object name and gives null when the form has none. The tests use the
// result without a check, so the names in their tables must match the form exactly.
Spinbox* spinbox_named(PanelBrushEditor* editor, const char* name)
{
    return editor->findChild<Spinbox*>(QString::fromLatin1(name));
}

// Relies on the form naming both controls of a parameter alike: spinBox_grainScale becomes
// slider_grainScale. A control that breaks this pairing is not found, and the result is null.
QSlider* slider_for(PanelBrushEditor* editor, const char* spinboxName)
{
    QString name = QString::fromLatin1(spinboxName);
    name.replace(QStringLiteral("spinBox_"), QStringLiteral("slider_"));
    return editor->findChild<QSlider*>(name);
}

// The order of the rows is part of the contract: the tests for start and default positions walk
// this table and read their own arrays at the same index. A new row needs a value at the same
// place in both arrays, otherwise those loops read past their end.
const std::vector<NumericRow>& numeric_rows()
{
    // Built once, at the first call, and kept until the program ends, so references handed out by
    // row_named() stay valid.
    static const std::vector<NumericRow> rows = {
        {"spinBox_brushPressureOpacity", [](Params& p, double v) { p.pressure_opacity_influence = v; },
         [](const Params& p) { return p.pressure_opacity_influence; }},
        {"spinBox_brushPressureSize", [](Params& p, double v) { p.pressure_size_influence = v; },
         [](const Params& p) { return p.pressure_size_influence; }},
        {"spinBox_splatSpacing", [](Params& p, double v) { p.splat_spacing = v; },
         [](const Params& p) { return p.splat_spacing; }},
        {"spinBox_splatSpacingJitter", [](Params& p, double v) { p.splat_spacing_jitter = v; },
         [](const Params& p) { return p.splat_spacing_jitter; }},
        {"spinBox_splatScatterJitter", [](Params& p, double v) { p.splat_scattering_jitter = v; },
         [](const Params& p) { return p.splat_scattering_jitter; }},
        {"spinBox_splatOpacity", [](Params& p, double v) { p.splat_opacity = v; },
         [](const Params& p) { return p.splat_opacity; }},
        {"spinBox_splatOpacityJitter", [](Params& p, double v) { p.splat_opacity_jitter = v; },
         [](const Params& p) { return p.splat_opacity_jitter; }},
        {"spinBox_splatRotation", [](Params& p, double v) { p.splat_rotation = v; },
         [](const Params& p) { return p.splat_rotation; }},
        {"spinBox_splatRotationJitter", [](Params& p, double v) { p.splat_rotation_jitter = v; },
         [](const Params& p) { return p.splat_rotation_jitter; }},
        {"spinBox_splatSizeJitter", [](Params& p, double v) { p.splat_size_jitter = v; },
         [](const Params& p) { return p.splat_size_jitter; }},
        {"spinBox_paperStructureInfluence", [](Params& p, double v) { p.paper_structure_influence = v; },
         [](const Params& p) { return p.paper_structure_influence; }},
        {"spinBox_grainScale", [](Params& p, double v) { p.grain_scale = v; },
         [](const Params& p) { return p.grain_scale; }},
    };
    return rows;
}

// Searches by text, not by pointer, since equal literals need not share an address. An unknown
// name throws, which ends the test at the misspelled row instead of returning a wrong field.
const NumericRow& row_named(const char* spinbox)
{
    for (const NumericRow& row : numeric_rows())
        if (qstrcmp(row.spinbox, spinbox) == 0)
            return row;
    throw std::logic_error("no such row");
}

} // namespace

TEST_F(BrushEditorFixture, AFreshPanelShowsTheClampedStartPositionsAndItsFixedSizes)
{
    // Positions before any list is registered, in the order of numeric_rows(). Spacing and opacity
    // stand at 1 rather than 0, and grain scale at 100; the other controls stand at 0.
    const int expected[] = {0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 100};
    for (size_t i = 0; i < numeric_rows().size(); ++i) {
        SCOPED_TRACE(numeric_rows()[i].spinbox);
        EXPECT_EQ(spinbox_named(mEditor, numeric_rows()[i].spinbox)->value(), expected[i]);
        EXPECT_EQ(slider_for(mEditor, numeric_rows()[i].spinbox)->value(), expected[i]);
    }
    // At least the form's 280 pixels, and as wide as the parameters' rows need: they never scroll sideways.
    EXPECT_GE(mEditor->minimumWidth(), 280);
    // With the horizontal scroll bar always off, contents wider than the scroll area would be cut
    // off with no way to reach them, so its minimum width has to cover them.
    EXPECT_GE(Form().scrollArea->minimumWidth(), Form().scrollAreaWidgetContents->minimumSizeHint().width());
    EXPECT_EQ(Form().scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Form().label_brushStroke->height(), 50);
    EXPECT_EQ(Form().label_brushShape->size(), QSize(100, 100));
    EXPECT_EQ(Form().label_brushTexture->size(), QSize(100, 100));
    // No list has been registered yet, so the editor must not report itself ready.
    EXPECT_FALSE(mEditor->IsUiReady());
}

TEST_F(BrushEditorFixture, TheRefreshShowsEachValueAtItsRoundedPosition)
{
    Register();
    // The default preset first: positions in table order, only "Random Start" checked.
    const int defaults[] = {0, 0, 25, 0, 0, 100, 0, 0, 0, 0, 50, 100};
    for (size_t i = 0; i < numeric_rows().size(); ++i)
        EXPECT_EQ(spinbox_named(mEditor, numeric_rows()[i].spinbox)->value(), defaults[i])
            << numeric_rows()[i].spinbox;
    EXPECT_TRUE(Form().checkBox_grainRandomStart->isChecked());
    EXPECT_FALSE(Form().checkBox_grainRandomSplat->isChecked());
    EXPECT_FALSE(Form().checkBox_rotationByStroke->isChecked());

    struct Case {
        const char* spinbox;
        double value;
        int position;
    };
    // Positions are rounded, with halves going away from zero: 0.125 is 12.5 and shows 13, -0.125
    // shows -13. Rotation spreads 360 degrees over 100 steps, so 180 shows 50; its jitter spreads
    // 180 degrees, so 90 shows 50 too. Out-of-range values stop at the nearest end: spacing 0.001
    // would round to 0 and shows 1, paper influence 7.0 would be 700 and shows 100.
    const Case cases[] = {
        {"spinBox_brushPressureSize", 0.125, 13},
        {"spinBox_brushPressureSize", -0.125, -13},
        {"spinBox_brushPressureOpacity", -0.5, -50},
        {"spinBox_splatRotation", 180.0, 50},
        {"spinBox_grainScale", 2.5, 250},
        {"spinBox_splatSpacing", 0.001, 1},
        {"spinBox_splatRotationJitter", 90.0, 50},
        {"spinBox_paperStructureInfluence", 7.0, 100},
    };
    BrushPresetsAquarelleListModel& model = *mModels[kWater];
    const auto before = FilesOnDisk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spinbox);
        // Write the value behind the editor's back, then make the row current again.
        Params params = model.GetPreset(1)->GetParams();
        row_named(c.spinbox).set(params, c.value);
        model.GetPreset(1)->SetParams(params);
        // Makes the new value the preset's saved state. A later IsChanged() can then only come
        // from the refresh itself, which is what the checks below look for.
        model.GetPreset(1)->AcceptChanges();
        // Row 1 is still current from the previous case, and selecting a row that is already
        // current is no change. Going through row 0 forces the editor to load row 1 again.
        SelectRow(kWater, 0);
        SelectRow(kWater, 1);
        EXPECT_EQ(spinbox_named(mEditor, c.spinbox)->value(), c.position);
        EXPECT_EQ(slider_for(mEditor, c.spinbox)->value(), c.position);
        // The refresh writes nothing: the value below the range stays as it was.
        EXPECT_EQ(row_named(c.spinbox).get(model.GetPreset(1)->GetParams()), c.value);
        EXPECT_FALSE(model.GetPreset(1)->IsChanged());
        EXPECT_EQ(Form().label_brushChanged->text(), QString());
    }
    // Lets queued work run first, so that a delayed save would show up in the comparison of the
    // files.
    QCoreApplication::processEvents();
    EXPECT_EQ(FilesOnDisk(), before);
}

TEST_F(BrushEditorFixture, EachControlWritesItsFieldExactlyThroughTheList)
{
    Register();
    struct Case {
        const char* spinbox;
        int position;
        double value;
    };
    // The positions all differ from the defaults, because setting a control to the value it
    // already has emits nothing. The values repeat the arithmetic behind a position: position 1 of
    // pressure opacity is (1 + 100) * 0.01 - 1.0, which in doubles is 0.010000000000000009 and not
    // 0.01. Written as a plain 0.01, it would fail the exact comparison.
    const Case cases[] = {
        {"spinBox_splatRotation", 37, 37 * 3.6},
        {"spinBox_brushPressureOpacity", 1, (1 + 100) * 0.01 - 1.0},
        {"spinBox_brushPressureSize", -40, (-40 + 100) * 0.01 - 1.0},
        {"spinBox_grainScale", 250, 2.5},
        {"spinBox_splatSpacing", 25 + 1, 0.26},
        {"spinBox_splatRotationJitter", 10, 18.0},
        {"spinBox_paperStructureInfluence", 80, 0.8},
    };
    BrushPresetsAquarelleListModel& model = *mModels[kWater];
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spinbox);
        const Params before = model.GetPreset(0)->GetParams();
        changed.clear();
        spinbox_named(mEditor, c.spinbox)->setValue(c.position);
        EXPECT_EQ(slider_for(mEditor, c.spinbox)->value(), c.position);
        // Comparing the whole parameter set with the old one plus a single new value also catches
        // a control that writes into a neighbouring field.
        Params expected = before;
        row_named(c.spinbox).set(expected, c.value);
        EXPECT_TRUE(model.GetPreset(0)->GetParams() == expected);
        EXPECT_EQ(row_named(c.spinbox).get(model.GetPreset(0)->GetParams()), c.value);
        // One parameter write and one thumbnail drop, both on the shown row.
        ASSERT_EQ(changed.count(), 2);
        // Argument 2 of dataChanged is the list of roles and argument 0 the first changed index.
        EXPECT_EQ(changed[0][2].value<QVector<int>>(),
                  QVector<int>{BrushPresetsAquarelleListModel::ParamsRole});
        EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
        EXPECT_EQ(Form().label_brushChanged->text(), QStringLiteral("Changed"));
    }
    EXPECT_DOUBLE_EQ(model.GetPreset(0)->GetParams().splat_rotation, 133.20000000000002);
    EXPECT_EQ(model.GetPreset(0)->GetParams().pressure_opacity_influence, 0.010000000000000009);
    EXPECT_TRUE(model.data(model.index(0), BrushPresetsAquarelleListModel::ChangedRole).toBool());

    // Ten slider steps are ten writes.
    changed.clear();
    QSlider* slider = Form().slider_splatOpacityJitter;
    slider->setValue(10);
    // The jump to 10 emitted its own signals, so they are dropped here. Ten single steps then lead
    // from 10 to 20, and with two signals for a step that makes 20; fewer would mean that steps
    // were merged.
    changed.clear();
    for (int i = 0; i < 10; ++i)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(changed.count(), 20);
    EXPECT_DOUBLE_EQ(model.GetPreset(0)->GetParams().splat_opacity_jitter, 0.2);
}

TEST_F(BrushEditorFixture, CheckBoxesWriteTheirFieldsAndFollowShapeSizeDisablesTheRandomOptions)
{
    // Without a preset only the enabling rule runs.
    Form().checkBox_grainFollowShapeSize->setChecked(true);
    EXPECT_FALSE(Form().checkBox_grainRandomStart->isEnabled());
    EXPECT_FALSE(Form().checkBox_grainRandomSplat->isEnabled());
    // Unchecked again before Register(), so the random options are not left disabled by this first
    // part.
    Form().checkBox_grainFollowShapeSize->setChecked(false);
    Register();
    BrushPresetsAquarelleListModel& model = *mModels[kWater];
    EXPECT_FALSE(model.GetPreset(0)->IsChanged());

    struct Case {
        QCheckBox* box;
        std::function<bool(const Params&)> field;
    };
    // The order matters: "follow shape size" comes last because checking it disables the two
    // random options, and these should be flipped while they are enabled. By then random splat has
    // gone from off to on and random start from on to off.
    const Case cases[] = {
        {Form().checkBox_rotationByStroke, [](const Params& p) { return p.brush_rotation_follow; }},
        {Form().checkBox_splatSmudge, [](const Params& p) { return p.splat_smudge; }},
        {Form().checkBox_grainFollowShapeRotation,
         [](const Params& p) { return p.grain_follow_shape_rotation; }},
        {Form().checkBox_grainRandomSplat, [](const Params& p) { return p.grain_random_splat; }},
        {Form().checkBox_grainRandomStart, [](const Params& p) { return p.grain_random_start; }},
        {Form().checkBox_grainFollowShapeSize, [](const Params& p) { return p.grain_follow_shape_size; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // Taking the opposite of the present state makes sure that setChecked() really toggles the
        // box and emits its signal, whatever the default preset holds.
        const bool state = !c.box->isChecked();
        c.box->setChecked(state);
        EXPECT_EQ(c.field(model.GetPreset(0)->GetParams()), state);
    }
    EXPECT_TRUE(Form().checkBox_grainFollowShapeSize->isChecked());
    EXPECT_FALSE(Form().checkBox_grainRandomStart->isEnabled());
    // A disabled box keeps its state and its field.
    EXPECT_TRUE(model.GetPreset(0)->GetParams().grain_random_splat);
    EXPECT_TRUE(Form().checkBox_grainRandomSplat->isChecked());
}

TEST_F(BrushEditorFixture, SmudgeIsOfferedOnlyForWatercolourAcrylicAndInk)
{
    Register(kInk);
    EXPECT_TRUE(Form().checkBox_splatSmudge->isEnabled());
    // A pencil preset shown through the ink list: its own tool decides.
    BrushPresetAquarelle pencil = brush_editor_test::make_preset(QStringLiteral("Pencil"), kPencil);
    Params params;
    params.splat_smudge = true;
    pencil.SetParams(params);
    pencil.AcceptChanges();
    // The list holds three presets in rows 0 to 2, so inserting at 3 appends.
    const int row = mModels[kInk]->InsertPreset(pencil, 3);
    ASSERT_EQ(row, 3);
    // Set on the list's own preset after the insertion, so the row surely carries the pencil tool
    // while the list around it belongs to ink.
    mModels[kInk]->GetPreset(3)->SetToolId(kPencil);
    SelectRow(kInk, 3);
    EXPECT_FALSE(Form().checkBox_splatSmudge->isEnabled());
    // Disabling the box must not alter what it shows: the preset's smudge value is true and stays
    // visible.
    EXPECT_TRUE(Form().checkBox_splatSmudge->isChecked());
}

// The editor follows the current row of the current tool's list only: a current-row change in another
// tool's list must never make the editor edit, save or apply a preset of the current list.
TEST_F(BrushEditorFixture, EditsGoOnlyIntoThePresetTheUserPickedInTheCurrentToolsList)
{
    Register(kWater);
    SelectRow(kWater, 1);
    ASSERT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(1));
    const auto before = FilesOnDisk();

    // Another tool's list moves (an import there, a restore of its view): the editor stays put.
    SelectRow(kInk, 2);
    EXPECT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(1));
    EXPECT_EQ(mEditor->GetPresetRow(), 1);
    // Ink row 2 has just become current, yet this edit belongs to water row 1: position 40 must
    // arrive there as 0.4 and nowhere else.
    spinbox_named(mEditor, "spinBox_splatOpacity")->setValue(40);

    // Over to ink and back; each list shows its own current preset.
    mEditor->ToolChanged(kInk);
    EXPECT_EQ(mEditor->GetPreset(), mModels[kInk]->GetPreset(2));
    // The mirror case: water changes its row while ink is shown. The editor picks up this row only
    // when the tool goes back to water.
    SelectRow(kWater, 0);
    EXPECT_EQ(mEditor->GetPreset(), mModels[kInk]->GetPreset(2));
    spinbox_named(mEditor, "spinBox_splatSpacing")->setValue(60);
    mEditor->ToolChanged(kWater);
    EXPECT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(0));

    // Switching wrote the edited presets; everything else on disk is as it was.
    QCoreApplication::processEvents();
    const auto after = FilesOnDisk();
    // No file may appear or vanish. The lookup by name below relies on this too, since at() throws
    // for a name that was not there before.
    ASSERT_EQ(after.size(), before.size());
    QStringList changedFiles;
    for (const auto& [name, bytes] : after)
        if (before.at(name) != bytes)
            changedFiles << name;
    changedFiles.sort();
    EXPECT_EQ(changedFiles, (QStringList{QStringLiteral("Ink/Gamma.tavrine-brush.png"),
                                         QStringLiteral("Watercolor/Beta.tavrine-brush.png")}));
    // Looks at all rows of both lists, not just the edited ones, so an edit that leaked into a
    // neighbour is found. Untouched presets keep the defaults, 1.0 for opacity and 0.25 for
    // spacing.
    for (int row = 0; row < 3; ++row) {
        const bool waterEdited = row == 1;
        const bool inkEdited = row == 2;
        EXPECT_EQ(mModels[kWater]->GetPreset(row)->GetParams().splat_opacity, waterEdited ? 0.4 : 1.0) << row;
        EXPECT_EQ(mModels[kInk]->GetPreset(row)->GetParams().splat_spacing, inkEdited ? 0.6 : 0.25) << row;
    }

    // The files hold the edits: a fresh load of the folder sees them.
    mEditor->Release();
    mSelections.clear();
    mModels.clear();
    OpenModels();
    EXPECT_EQ(mModels[kWater]->GetPreset(1)->GetParams().splat_opacity, 0.4);
    EXPECT_EQ(mModels[kInk]->GetPreset(2)->GetParams().splat_spacing, 0.6);
    EXPECT_EQ(mModels[kWater]->GetPreset(0)->GetParams().splat_opacity, 1.0);
}

TEST_F(BrushEditorFixture, AListWithoutCurrentRowTakesNoEditsOfThePreviousToolsPreset)
{
    Register(kWater);
    const auto before = FilesOnDisk();
    // Leaves the ink list with presets but no current row, so switching to it gives the editor
    // nothing to show.
    mSelections[kInk]->clearCurrentIndex();
    mEditor->ToolChanged(kInk);
    EXPECT_TRUE(mEditor->isEnabled());
    EXPECT_EQ(mEditor->GetPreset(), nullptr);
    // The controls stay usable without a preset. Their changes must not fall into the water preset
    // that was shown before, nor into some row of the ink list.
    spinbox_named(mEditor, "spinBox_splatOpacity")->setValue(10);
    Form().checkBox_rotationByStroke->toggle();
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(mModels[kInk]->GetPreset(row)->IsChanged());
        EXPECT_FALSE(mModels[kWater]->GetPreset(row)->IsChanged());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(FilesOnDisk(), before);

    // A tool with a list but no selection model: disabled, the last preset stays shown.
    Register(kWater);
    PanelBrushEditor::PresetModels models{{kWater, mModels[kWater].get()}, {kInk, mModels[kInk].get()}};
    // Ink is left out of the selection models on purpose while its list is passed. This differs
    // from the case above, where a selection model exists but has no current row and the panel
    // stays enabled.
    PanelBrushEditor::SelectionModels selections{{kWater, mSelections[kWater].get()}};
    mEditor->SetPresetModels(models, selections);
    // Shows a water preset first, so there is a last preset that can stay when the switch to ink
    // finds no selection model.
    mEditor->ToolChanged(kWater);
    mEditor->ToolChanged(kInk);
    EXPECT_FALSE(mEditor->isEnabled());
    EXPECT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(0));
}

TEST_F(BrushEditorFixture, BrushPresetChangedIgnoresRowsOutsideTheList)
{
    Register();
    // Valid rows are 0 to 2, so 3 is the first one past the end and -1 is the row of an invalid
    // index.
    for (int row : {-1, 3, 100}) {
        mEditor->BrushPresetChanged(row);
        EXPECT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(0)) << row;
    }
    mEditor->BrushPresetChanged(2);
    EXPECT_EQ(mEditor->GetPreset(), mModels[kWater]->GetPreset(2));
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Gamma"));
}

TEST_F(BrushEditorFixture, TheMenuOffersItsActionsByStateAndResetRestoresTheSavedPreset)
{
    auto* import = new QAction(QStringLiteral("Import Brush Preset"), mEditor);
    auto* exportAction = new QAction(QStringLiteral("Export Brush Preset"), mEditor);
    mEditor->SetExtraActions({import, exportAction});
    QMenu* menu = mDock->GetTitlebar()->GetMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Save as New Brush Preset"), QStringLiteral("Reset Brush Changes"),
                           QStringLiteral("-"), QStringLiteral("Import Brush Preset"),
                           QStringLiteral("Export Brush Preset")}));
    QAction* save = mEditor->GetSaveAsNewAction();
    QAction* reset = mEditor->GetResetAction();
    // The menu is never opened here. Emitting its signal by hand runs the update that enables or
    // disables the actions, so it has to be repeated after each change of state before they are
    // checked.
    emit menu->aboutToShow();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    Register();
    emit menu->aboutToShow();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    // A deep copy, because the editor redraws its preview with the following edits and the start
    // picture is needed again after the reset.
    const QImage firstPreview = mEditor->GetStrokeImage()->copy();
    const auto before = FilesOnDisk();
    spinbox_named(mEditor, "spinBox_splatSpacing")->setValue(70);
    Form().checkBox_rotationByStroke->setChecked(true);
    EXPECT_NE(*mEditor->GetStrokeImage(), firstPreview);
    emit menu->aboutToShow();
    EXPECT_TRUE(reset->isEnabled());

    QSignalSpy duplicate(mEditor, &PanelBrushEditor::DuplicateBrushPreset);
    {
        // The answer must be waiting before trigger(), since the name is asked for during that
        // call. The timer is owned by this block and is gone before the test continues.
        const std::unique_ptr<QTimer> name(test_support::answer_preset_name(QStringLiteral("Alpha Wide")));
        save->trigger();
    }
    ASSERT_EQ(duplicate.count(), 1);
    EXPECT_EQ(duplicate[0][0].toString(), QStringLiteral("Alpha Wide"));

    // Nothing in this test handles the duplicate signal by adding a row, so row 0 is still the
    // shown preset. Spacing must return from 70 to 25 and the check box to off.
    reset->trigger();
    EXPECT_EQ(spinbox_named(mEditor, "spinBox_splatSpacing")->value(), 25);
    EXPECT_FALSE(Form().checkBox_rotationByStroke->isChecked());
    EXPECT_EQ(Form().label_brushChanged->text(), QString());
    EXPECT_FALSE(mModels[kWater]->GetPreset(0)->IsChanged());
    // Holds only because drawing the same parameters twice gives the same pixels.
    EXPECT_EQ(*mEditor->GetStrokeImage(), firstPreview);
    mModels[kWater]->SaveModified();
    EXPECT_EQ(FilesOnDisk().at(QStringLiteral("Watercolor/Alpha.tavrine-brush.png")).size() > 0, true);
    // Back at its saved values: reloading the folder gives the loaded preset.
    mEditor->Release();
    mSelections.clear();
    mModels.clear();
    OpenModels();
    EXPECT_TRUE(mModels[kWater]->GetPreset(0)->GetParams() == Params());
}

// The editor's preview and the preset's icon drawn at the same size (a 480 x 180 stroke inside 40-pixel
// margins, 40-pixel stamps) are one picture, as loaded and after each edit: the editor and the preset
// list show a preset alike.
TEST_F(BrushEditorFixture, ThePreviewIsThePresetIconsStrokeAtTheSameSize)
{
    Register();
    // The icon is 480 x 300: the shape takes the upper 120 rows, centred at 180 + 60 = 240, and
    // the stroke the 180 rows below. The two areas do not overlap, so cutting out this rectangle
    // yields the stroke alone.
    const QRect strokeRect(0, 120, 480, 180);
    auto expect_icon_stroke = [&](const char* state) {
        SCOPED_TRACE(state);
        QImage icon(480, 300, QImage::Format_ARGB32);
        render_preset_icon(icon, Qt::transparent, Qt::white, *mEditor->GetPreset(), strokeRect,
                           QRect(180, 0, 120, 120), QSize(480, 180), QMargins(40, 40, 40, 40), QSize(40, 40));
        const QImage shown = Form().label_brushStroke->pixmap(Qt::ReturnByValue).toImage();
        // A failure here leaves only the lambda, and the test goes on with the next state.
        ASSERT_EQ(shown.size(), QSize(480, 180));
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  icon.copy(strokeRect).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Two blank pictures would be equal as well, so painted pixels are counted; 2000 is a
        // little over 2% of the 480 * 180 = 86400.
        int painted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                painted += qAlpha(shown.pixel(x, y)) > 0;
        EXPECT_GT(painted, 2000) << "a stroke, not an empty picture";
    };
    expect_icon_stroke("as loaded");
    slider_for(mEditor, "spinBox_splatSpacing")->setValue(70);
    Form().checkBox_rotationByStroke->setChecked(true);
    expect_icon_stroke("wider spacing, turned with the stroke");
    for (const char* name :
         {"spinBox_splatScatterJitter", "spinBox_splatSizeJitter", "spinBox_brushPressureSize"})
        slider_for(mEditor, name)->setValue(slider_for(mEditor, name)->maximum() / 2);
    // With jitter on, the pictures match only if the preview and the icon place their random
    // variations identically.
    expect_icon_stroke("scattered, jittered, pressure-sized");
}

// The preview draws the stamp parameters; paper structure and grain scale act on the canvas only and
// leave it as the preset list's icon, which ignores them too.
TEST_F(BrushEditorFixture, EverySliderOfTheStampChangesThePreviewAndNoOther)
{
    Register();
    const QImage start = mEditor->GetStrokeImage()->copy();
    ASSERT_FALSE(start.isNull());
    for (const NumericRow& row : numeric_rows()) {
        SCOPED_TRACE(row.spinbox);
        const bool drawn = qstrcmp(row.spinbox, "spinBox_paperStructureInfluence") != 0 &&
                           qstrcmp(row.spinbox, "spinBox_grainScale") != 0;
        QSlider* slider = slider_for(mEditor, row.spinbox);
        const int original = slider->value();
        // Picks a position that surely differs from the present one. A slider at its maximum goes
        // to its minimum, as the added term is 0 there; another one goes two thirds of the way up.
        // With a maximum of 100, a slider at 25 lands on 100 - 75 / 3 = 75.
        slider->setValue(original == slider->maximum()
                             ? slider->minimum() + (slider->maximum() - original) / 2
                             : slider->maximum() - (slider->maximum() - original) / 3);
        EXPECT_EQ(*mEditor->GetStrokeImage() != start, drawn);
        EXPECT_TRUE(mEditor->GetPreset()->IsChanged());
        // Compared premultiplied, as the pixmap holds it: a nearly clear pixel keeps no exact colour.
        EXPECT_EQ(Form()
                      .label_brushStroke->pixmap(Qt::ReturnByValue)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  mEditor->GetStrokeImage()->convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Puts the value back so that the next row is tested alone against the same start picture.
        slider->setValue(original);
        EXPECT_EQ(*mEditor->GetStrokeImage(), start);
    }
}

TEST_F(BrushEditorFixture, PickingPicturesReplacesThemAndRemembersTheirFolder)
{
    // Folders remembered by an earlier run would replace the default start folder and fill the
    // keys that are expected to be empty below.
    test_support::clear_settings();
    test_support::MessageRecorder messages;
    Register();
    QDir(mDir.path()).mkpath(QStringLiteral("pictures/big"));
    const QString small = mDir.path() + QStringLiteral("/pictures/grain.png");
    QImage grain(50, 30, QImage::Format_RGB32);
    grain.fill(QColor(90, 90, 90));
    ASSERT_TRUE(grain.save(small));
    const QString big = mDir.path() + QStringLiteral("/pictures/big/shape.png");
    QImage wide(3000, 600, QImage::Format_RGB32);
    wide.fill(Qt::white);
    ASSERT_TRUE(wide.save(big));
    const QString broken = mDir.path() + QStringLiteral("/pictures/broken.png");
    {
        // The block closes the file, so its bytes are on disk before the editor tries to read it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }

    QString answer;
    QString askedFolder;
    // Takes the place of the file dialog. It reads answer at the time of the click, so a step sets
    // answer before it presses a label; an empty answer means that the dialog was cancelled.
    mEditor->SetOpenPictureProvider([&](QWidget*, const QString& caption, const QString& folder,
                                        const QString& filter) {
        EXPECT_EQ(caption, QStringLiteral("Open picture"));
        EXPECT_EQ(filter, QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.gif *.webp)"));
        askedFolder = folder;
        return answer;
    });
    auto press = [&](QWidget* label, Qt::MouseButton button) { QTest::mouseClick(label, button); };
    auto stored = [](const char* key) {
        Settings settings;
        settings.beginGroup(QStringLiteral("brushes"));
        return settings.value(QString::fromLatin1(key)).toString();
    };
    BrushPresetsAquarelleListModel& model = *mModels[kWater];

    // A cancelled dialog changes nothing; the start folder is the user's Brushes folder.
    answer.clear();
    press(Form().label_brushTexture, Qt::LeftButton);
    EXPECT_TRUE(askedFolder.endsWith(QStringLiteral("/Brushes")));
    EXPECT_FALSE(model.GetPreset(0)->IsChanged());
    EXPECT_TRUE(stored("texture_file_path").isEmpty());

    answer = small;
    press(Form().label_brushTexture, Qt::LeftButton);
    EXPECT_EQ(model.GetPreset(0)->GetTexture().size(), QSize(50, 30));
    EXPECT_EQ(model.GetPreset(0)->GetTexture().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(Form().label_brushChanged->text(), QStringLiteral("Changed"));
    EXPECT_TRUE(model.data(model.index(0), BrushPresetsAquarelleListModel::ChangedRole).toBool());
    // What is stored is the folder, not the file. Shape and texture have a key each, so picking a
    // grain leaves the shape's folder empty.
    EXPECT_EQ(stored("texture_file_path"), QFileInfo(small).absolutePath());
    EXPECT_TRUE(stored("shape_file_path").isEmpty());

    // A large picture is read scaled to fit 1024.
    answer = big;
    press(Form().label_brushShape, Qt::LeftButton);
    // The longer side is brought to 1024 and the other follows: 600 * 1024 / 3000 = 204.8, cut to
    // 204.
    EXPECT_EQ(model.GetPreset(0)->GetShape().size(), QSize(1024, 204));
    EXPECT_EQ(stored("shape_file_path"), QFileInfo(big).absolutePath());
    EXPECT_EQ(Form().label_brushShape->pixmap(Qt::ReturnByValue).size(), QSize(1024, 204));

    // A file that is no picture: the message names it, nothing else moves.
    const QImage shapeBefore = model.GetPreset(0)->GetShape();
    answer = broken;
    press(Form().label_brushShape, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0], QStringLiteral("Cannot load image from file: ") + broken);
    EXPECT_EQ(model.GetPreset(0)->GetShape(), shapeBefore);
    EXPECT_EQ(stored("shape_file_path"), QFileInfo(big).absolutePath());

    // The grain's grey is kept; a black shape on a transparent ground is read as the preset files read
    // it, by its transparency (255 - alpha), not as a uniform black tip.
    auto grey = [](const QImage& mask, int x, int y) { return int(mask.constScanLine(y)[x]); };
    EXPECT_EQ(grey(model.GetPreset(0)->GetTexture(), 10, 10), 90);
    const QString cutout = mDir.path() + QStringLiteral("/pictures/cutout.png");
    // A 20 x 20 black square in a transparent field: opaque for x from 10 to 19, alpha 128 for x
    // from 20 to 29. The three probes below hit the ground, 255 - 0 = 255, the opaque half, 255 -
    // 255 = 0, and the other half, 255 - 128 = 127.
    QImage tip(40, 40, QImage::Format_ARGB32);
    tip.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            tip.setPixel(x, y, qRgba(0, 0, 0, x < 20 ? 255 : 128));
    ASSERT_TRUE(tip.save(cutout));
    answer = cutout;
    press(Form().label_brushShape, Qt::LeftButton);
    const QImage shape = model.GetPreset(0)->GetShape();
    ASSERT_EQ(shape.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey(shape, 2, 2), 255) << "the transparent ground";
    EXPECT_EQ(grey(shape, 15, 20), 0) << "the opaque black";
    EXPECT_EQ(grey(shape, 25, 20), 127) << "the half-transparent black";

    // A right press opens nothing.
    askedFolder.clear();
    press(Form().label_brushShape, Qt::RightButton);
    EXPECT_TRUE(askedFolder.isEmpty());
}

TEST_F(BrushEditorFixture, TheNameFollowsRenamesOfTheShownPresetOnly)
{
    Register();
    mModels[kWater]->setData(mModels[kWater]->index(1), QStringLiteral("Other"), Qt::EditRole);
    // Row 0 is also the shown row number, but in the ink list. An editor that compared rows
    // without the list would take this name.
    mModels[kInk]->setData(mModels[kInk]->index(0), QStringLiteral("Ink Other"), Qt::EditRole);
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Alpha"));
    mModels[kWater]->setData(mModels[kWater]->index(0), QStringLiteral("Renamed"), Qt::EditRole);
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Renamed"));
}

TEST_F(BrushEditorFixture, AHiddenPanelCatchesUpWhenShownAndADestroyedListReleasesEverything)
{
    Register();
    mDock->hide();
    SelectRow(kWater, 2);
    // The row changed while the dock was hidden, so the label still has the old name; the refresh
    // waits until the dock is shown.
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Alpha"));
    mDock->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Gamma"));

    // Nothing changed while hidden: no refresh.
    mDock->hide();
    // A marker that any refresh would overwrite with the preset's name.
    Form().label_brushName->setText(QStringLiteral("untouched"));
    mDock->show();
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("untouched"));

    // A second registration does not double the reactions.
    Register();
    QSignalSpy changed(mModels[kWater].get(), &QAbstractItemModel::dataChanged);
    spinbox_named(mEditor, "spinBox_splatOpacity")->setValue(50);
    // One edit gives two signals. Connections left over from the first registration would raise
    // this number.
    EXPECT_EQ(changed.count(), 2);

    // Destroys the selection model of a list that is not the shown one. The editor still drops its
    // preset, its list and its preview altogether rather than keep part of the registration.
    mSelections[kInk].reset();
    EXPECT_EQ(mEditor->GetPreset(), nullptr);
    EXPECT_EQ(mEditor->GetPresetModel(), nullptr);
    EXPECT_EQ(mEditor->GetStrokeImage(), nullptr);
    // Row 0 was valid a moment ago, but with no list held the call must have no effect.
    mEditor->BrushPresetChanged(0);
    EXPECT_EQ(mEditor->GetPreset(), nullptr);
}
