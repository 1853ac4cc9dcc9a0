/*
 * Checks the SVG export dialog through its real controls and the getters that callers read. The
 * dialog learns about the current brush through four callbacks, which a small struct with plain
 * fields answers. The enabled state of the controls is checked after a show, so tests hide the
 * dialog, change a field and show it again. The mesh getters are different: they reflect a changed
 * field at the next call. Further tests cover the start values and the pairs of slider and spin
 * box that follow each other.
 */
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_export_svg_ui.h"

#include "support/test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds the values the dialog asks for. The callbacks capture this object and read its fields at
// each call, so a changed field takes effect without wiring again. The object must stay in place
// for as long as the dialog may call them.
struct Vorle {
    bool fill = true;
    int points = 10;
    int strings = 100;
    int follow = 0;

    void Wire(DialogExportSvg& d)
    {
        d.mSource.fillEnabled = [this] { return fill; };
        d.mSource.editablePathPoints = [this] { return points; };
        d.mSource.stringCount = [this] { return strings; };
        d.mSource.mouseFollowMode = [this] { return follow; };
    }
};

// Controls that need both the fill flag and a ticked stroke box.
std::vector<QWidget*> stroke_controls(Ui_DialogExportSvg* ui)
{
    return {ui->labelStrokeWidth,    ui->labelStrokeOpacity, ui->sliderStrokeWidth,
            ui->sliderStrokeOpacity, ui->sbStrokeWidth,      ui->sbStrokeOpacity};
}

// Controls that need the fill flag alone. The stroke box itself is one of them, so it can be
// greyed while it keeps its tick.
std::vector<QWidget*> shape_controls(Ui_DialogExportSvg* ui)
{
    return {ui->label_Bezier_Surfaces, ui->rbShapeSquare, ui->rbShapeLength,
            ui->rbShapeWidth,          ui->label_Stroke,  ui->cbStrokeEnabled};
}

} // namespace

TEST(DialogExportSvg, StartsAsTheFormBuildsIt)
{
    DialogExportSvg d(nullptr);
    Ui_DialogExportSvg* ui = d.GetUi();
    EXPECT_EQ(d.windowTitle(), "Export Layer to SVG");
    EXPECT_EQ(d.objectName(), "DialogExportSvg");
    EXPECT_EQ(ui->sliderDetail->value(), 3);
    EXPECT_EQ(ui->sbDetail->value(), 3);
    EXPECT_TRUE(ui->rbShapeSquare->isChecked());
    EXPECT_TRUE(ui->rbVorleOpacity->isChecked());
    EXPECT_FALSE(ui->sliderOpacityConstant->isEnabled());
    EXPECT_FALSE(ui->sbOpacityConstant->isEnabled());
    EXPECT_EQ(ui->sbOpacityConstant->value(), 50);
    EXPECT_FALSE(ui->cbStrokeEnabled->isChecked());
    for (QWidget* w : stroke_controls(ui))
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(ui->sliderStrokeWidth->value(), 20);
    EXPECT_DOUBLE_EQ(ui->sbStrokeWidth->value(), 0.2);
    EXPECT_EQ(ui->sbStrokeOpacity->value(), 100);
    EXPECT_EQ(ui->buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(ui->hintStroke->hint().startsWith("When enabled this setting"));
    // The getter does not return the slider position: position 3 is level 1, two less.
    EXPECT_EQ(d.GetDetailLevel(), 1);
    EXPECT_FALSE(d.IsConstantOpacity());
    EXPECT_EQ(d.GetConstantOpacity(), 50.0f);
    EXPECT_FALSE(d.IsStrokeEnabled());
    EXPECT_EQ(d.GetStrokeOpacity(), 100.0f);
}

TEST(DialogExportSvg, FillFlagDecidesTheShapeAndStrokeControls)
{
    DialogExportSvg d(nullptr);
    Ui_DialogExportSvg* ui = d.GetUi();
    // Without a Vorle brush the fill flag counts as off.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    for (QWidget* w : shape_controls(ui))
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : stroke_controls(ui))
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(ui->sliderDetail->isEnabled());
    EXPECT_TRUE(ui->rbConstantOpacity->isEnabled());
    EXPECT_EQ(d.GetColumnsDetailLevel(), 0);
    d.hide();

    Vorle vorle;
    vorle.Wire(d);
    d.show();
    for (QWidget* w : shape_controls(ui))
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : stroke_controls(ui))
        EXPECT_FALSE(w->isEnabled()) << "the box is not ticked";
    // A check box answers only to clicks on its indicator and label, not on the empty space beside
    // them, so the click goes near the left edge.
    QTest::mouseClick(ui->cbStrokeEnabled, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, ui->cbStrokeEnabled->height() / 2));
    EXPECT_TRUE(d.IsStrokeEnabled());
    for (QWidget* w : stroke_controls(ui))
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    d.grab().save(test_support::output_dir() + "/dialog_export_svg.png");

    // Off again: everything of the stroke goes grey, the box keeps its tick.
    d.hide();
    // The flag is changed while the dialog is hidden, and the controls are checked after the next
    // show.
    vorle.fill = false;
    d.show();
    EXPECT_TRUE(ui->cbStrokeEnabled->isChecked());
    for (QWidget* w : stroke_controls(ui))
        EXPECT_FALSE(w->isEnabled());
}

TEST(DialogExportSvg, ControlsStayInStep)
{
    DialogExportSvg d(nullptr);
    Ui_DialogExportSvg* ui = d.GetUi();
    // The slider has 200 steps to one unit of width: 500 / 200 = 2.5, and back 1.5 x 200 = 300.
    ui->sliderStrokeWidth->setValue(500);
    EXPECT_DOUBLE_EQ(ui->sbStrokeWidth->value(), 2.5);
    ui->sbStrokeWidth->setValue(1.5);
    EXPECT_EQ(ui->sliderStrokeWidth->value(), 300);
    ui->sbStrokeWidth->setValue(5.0);
    EXPECT_EQ(ui->sliderStrokeWidth->value(), 1000);
    // 0.29 x 200 is just below 58 and truncates; the spin box then shows 0.28.
    ui->sbStrokeWidth->setValue(0.29);
    EXPECT_DOUBLE_EQ(ui->sbStrokeWidth->value(), 0.28);
    // Traced through both controls: 57 steps are 0.285, which the spin box holds as 0.28, and that
    // sends the slider on to 0.28 x 200 = 56. The pair settles there, so a typed width can come
    // back slightly smaller.
    EXPECT_EQ(ui->sliderStrokeWidth->value(), 56);
    EXPECT_EQ(d.GetStrokeWidth(), 0.28f);

    ui->sliderDetail->setValue(1);
    EXPECT_EQ(ui->sbDetail->value(), 1);
    ui->sbDetail->setValue(5);
    EXPECT_EQ(ui->sliderDetail->value(), 5);
    ui->sliderStrokeOpacity->setValue(40);
    EXPECT_EQ(ui->sbStrokeOpacity->value(), 40);

    ui->rbConstantOpacity->setChecked(true);
    EXPECT_TRUE(ui->sliderOpacityConstant->isEnabled());
    EXPECT_TRUE(ui->sbOpacityConstant->isEnabled());
    ui->sbOpacityConstant->setValue(70);
    EXPECT_EQ(ui->sliderOpacityConstant->value(), 70);
    // The radio buttons exclude each other, so choosing this one switches the constant opacity off
    // and greys its controls.
    ui->rbVorleOpacity->setChecked(true);
    EXPECT_FALSE(ui->sliderOpacityConstant->isEnabled());
    EXPECT_EQ(ui->sbOpacityConstant->value(), 70) << "the value is kept";
    EXPECT_FALSE(d.IsConstantOpacity());
}

TEST(DialogExportSvg, DetailLevelsAndMeshCounts)
{
    DialogExportSvg d(nullptr);
    Ui_DialogExportSvg* ui = d.GetUi();
    Vorle vorle;
    vorle.Wire(d);
    struct Row {
        int position, level, columnsLevel;
    };
    // The level is the position less two. The columns follow at half the pace, half of (position -
    // 3) rounded down: position 2 gives -1, position 4 gives 0 and position 5 gives 1.
    for (const Row r : {Row{1, -1, -1}, Row{2, 0, -1}, Row{3, 1, 0}, Row{4, 2, 0}, Row{5, 3, 1}}) {
        ui->sliderDetail->setValue(r.position);
        EXPECT_EQ(d.GetDetailLevel(), r.level) << r.position;
        EXPECT_EQ(d.GetColumnsDetailLevel(), r.columnsLevel) << r.position;
    }
    // Square: both 2.
    EXPECT_EQ(d.GetMeshRows(), 2);
    EXPECT_EQ(d.GetMeshColumns(), 2);

    ui->rbShapeLength->setChecked(true);
    ui->sliderDetail->setValue(3);
    // Only the rows grow along the length; the columns stay at 2. The ten points give fewer rows
    // at a lower detail level.
    EXPECT_EQ(d.GetMeshRows(), 2021);
    EXPECT_EQ(d.GetMeshColumns(), 2);
    ui->sliderDetail->setValue(1);
    EXPECT_EQ(d.GetMeshRows(), 1012);

    ui->rbShapeWidth->setChecked(true);
    EXPECT_EQ(d.GetMeshRows(), 2);
    // Up to position 4 the columns level is 0 or below, and the mesh has one column for each of
    // the 100 strings.
    for (int position = 1; position <= 4; ++position) {
        ui->sliderDetail->setValue(position);
        EXPECT_EQ(d.GetMeshColumns(), 100) << position;
    }
    ui->sliderDetail->setValue(5);
    // Level 1 splits each gap between neighbouring strings in two: 99 gaps x 2 + 1 = 199.
    EXPECT_EQ(d.GetMeshColumns(), 199);
    vorle.strings = 400;
    vorle.follow = 2;
    // The count that enters here is 300, not the 400 strings: 299 x 2 + 1 = 599.
    EXPECT_EQ(d.GetMeshColumns(), (300 - 1) * 2 + 1);

    // No editable current layer, or the fill flag off: the fallbacks.
    vorle.points = -1;
    EXPECT_EQ(d.GetMeshColumns(), 2);
    ui->rbShapeLength->setChecked(true);
    EXPECT_EQ(d.GetMeshRows(), 2);
    vorle.points = 10;
    // The points are valid again, so the fallback now comes from the fill flag alone. The columns
    // level is 0 too, although position 5 gave 1 with the flag on.
    vorle.fill = false;
    EXPECT_EQ(d.GetMeshRows(), 2);
    EXPECT_EQ(d.GetColumnsDetailLevel(), 0);
}
