// The Brush Creator as a user meets it, in a real window: sliders dragged with the mouse change the
// preview, a shape picture is loaded, the edited preset is saved as a new one that is listed, kept
// across a restart and carries the new values to the brush, and "Reset Brush Changes" brings back the
// saved preset.
#include "panel_brush_editor_fixture.h"

#include "support/preset_name_answer.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using brush_editor_test::BrushEditorFixture;

namespace {

// What the tool options panel does for "Save as New Brush Preset": a copy of the edited preset right
// after it, made current.
void duplicate_current(BrushPresetsAquarelleListModel& model, QItemSelectionModel& selection,
                       const QString& name)
{
    const int row = selection.currentIndex().row();
    const std::shared_ptr<BrushPresetAquarelle> current = model.GetPreset(row);
    BrushPresetAquarelle copy(*current);
    copy.SetName(name);
    const int added = model.InsertPreset(copy, row + 1);
    ASSERT_EQ(added, row + 1);
    selection.setCurrentIndex(model.index(added), QItemSelectionModel::ClearAndSelect);
}

void click_slider_at(QSlider* slider, double share)
{
    const QPoint at(int(slider->width() * share), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
}

void save_screenshot(QWidget* window, const char* name)
{
    QCoreApplication::processEvents();
    const QString path = test_support::output_dir() + QLatin1Char('/') + QString::fromLatin1(name);
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

// The preview as the program's dark panels show it.
void save_preview(const QImage& preview, const char* name)
{
    QImage shown(preview.size(), QImage::Format_ARGB32);
    shown.fill(QColor(60, 60, 60));
    QPainter painter(&shown);
    painter.drawImage(0, 0, preview);
    painter.end();
    const QString path = test_support::output_dir() + QLatin1Char('/') + QString::fromLatin1(name);
    EXPECT_TRUE(shown.save(path)) << path.toStdString();
}

} // namespace

TEST_F(BrushEditorFixture, ANewUserEditsSavesAsNewAndResetsAPreset)
{
    test_support::clear_settings();
    mDock->move(40, 40);
    mDock->raise();
    mDock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mDock.get(), 60000));
    auto* import = new QAction(QStringLiteral("Import Brush Preset"), mEditor);
    auto* exportAction = new QAction(QStringLiteral("Export Brush Preset"), mEditor);
    mEditor->SetExtraActions({import, exportAction});
    Register(kWater);
    BrushPresetsAquarelleListModel& model = *mModels[kWater];
    QItemSelectionModel& selection = *mSelections[kWater];
    QObject::connect(mEditor, &PanelBrushEditor::DuplicateBrushPreset, mEditor,
                     [&](const QString& name) { duplicate_current(model, selection, name); });
    save_screenshot(mDock.get(), "brush_editor_1_start.png");
    save_preview(*mEditor->GetStrokeImage(), "brush_editor_preview_1_start.png");

    // Drag size, spacing, grain scale and paper texture with the mouse: size and spacing move the
    // preview; grain scale and paper texture act on the canvas only, so the preview (drawn as the
    // preset list's icons) stays.
    const struct {
        QSlider* slider;
        bool shapesPreview;
    } sliders[] = {{Form().slider_brushPressureSize, true},
                   {Form().slider_splatSpacing, true},
                   {Form().slider_grainScale, false},
                   {Form().slider_paperStructureInfluence, false}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.slider->objectName().toStdString());
        const QImage before = mEditor->GetStrokeImage()->copy();
        const int value = s.slider->value();
        click_slider_at(s.slider, 0.8);
        EXPECT_NE(s.slider->value(), value);
        EXPECT_EQ(*mEditor->GetStrokeImage() != before, s.shapesPreview);
    }
    EXPECT_EQ(Form().label_brushChanged->text(), QStringLiteral("Changed"));
    save_screenshot(mDock.get(), "brush_editor_2_sliders.png");
    save_preview(*mEditor->GetStrokeImage(), "brush_editor_preview_2_sliders.png");
    const BrushPresetAquarelle::Params edited = model.GetPreset(0)->GetParams();
    EXPECT_GT(edited.pressure_size_influence, 0.3);
    EXPECT_GT(edited.splat_spacing, 0.5);
    EXPECT_GT(edited.grain_scale, 5.0);

    // A shape picture through the picker.
    const QString shapeFile = mDir.path() + QStringLiteral("/star.png");
    {
        QImage star(120, 120, QImage::Format_RGB32);
        star.fill(Qt::black);
        QPainter painter(&star);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        const QPointF points[] = {{60, 5},  {75, 45},  {115, 45}, {82, 70}, {95, 112},
                                  {60, 88}, {25, 112}, {38, 70},  {5, 45},  {45, 45}};
        painter.drawPolygon(points, 10);
        painter.end();
        ASSERT_TRUE(star.save(shapeFile));
    }
    mEditor->SetOpenPictureProvider(
        [&](QWidget*, const QString&, const QString&, const QString&) { return shapeFile; });
    const QImage beforeShape = mEditor->GetStrokeImage()->copy();
    QTest::mouseClick(Form().label_brushShape, Qt::LeftButton);
    EXPECT_EQ(model.GetPreset(0)->GetShape().size(), QSize(120, 120));
    EXPECT_NE(*mEditor->GetStrokeImage(), beforeShape);
    save_screenshot(mDock.get(), "brush_editor_3_shape.png");
    save_preview(*mEditor->GetStrokeImage(), "brush_editor_preview_3_shape.png");

    // Save as New Brush Preset, from the title bar's menu.
    QSignalSpy toBrush(&model, &QAbstractItemModel::dataChanged);
    QMenu* menu = mDock->GetTitlebar()->GetMenu();
    emit menu->aboutToShow();
    ASSERT_TRUE(mEditor->GetSaveAsNewAction()->isEnabled());
    EXPECT_TRUE(mEditor->GetResetAction()->isEnabled());
    {
        const std::unique_ptr<QTimer> name(test_support::answer_preset_name(QStringLiteral("Alpha Copy")));
        mEditor->GetSaveAsNewAction()->trigger();
    }
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(selection.currentIndex().row(), 1);
    EXPECT_EQ(mEditor->GetPreset(), model.GetPreset(1));
    EXPECT_EQ(Form().label_brushName->text(), QStringLiteral("Alpha Copy"));
    EXPECT_EQ(Form().label_brushChanged->text(), QString());
    EXPECT_TRUE(model.GetPreset(1)->GetParams() == edited);
    // The original is back as it was saved.
    EXPECT_FALSE(model.GetPreset(0)->IsChanged());
    EXPECT_TRUE(model.GetPreset(0)->GetParams() == BrushPresetAquarelle::Params());
    EXPECT_EQ(model.GetPreset(0)->GetShape().size(), QSize(64, 64));
    save_screenshot(mDock.get(), "brush_editor_4_saved_as_new.png");

    // The new preset's values go to the brush as the controls panel applies them: the next edit of the
    // new row carries them under the parameter role.
    toBrush.clear();
    Form().checkBox_rotationByStroke->click();
    ASSERT_FALSE(toBrush.isEmpty());
    EXPECT_EQ(toBrush[0][0].value<QModelIndex>().row(), 1);
    const auto sent = model.data(model.index(1), BrushPresetsAquarelleListModel::ParamsRole)
                          .value<BrushPresetAquarelle::Params>();
    EXPECT_EQ(sent.splat_spacing, edited.splat_spacing);
    EXPECT_TRUE(sent.brush_rotation_follow);

    // Reset Brush Changes: the copy goes back to how it was saved.
    emit menu->aboutToShow();
    ASSERT_TRUE(mEditor->GetResetAction()->isEnabled());
    mEditor->GetResetAction()->trigger();
    EXPECT_FALSE(Form().checkBox_rotationByStroke->isChecked());
    EXPECT_FALSE(model.GetPreset(1)->IsChanged());
    EXPECT_EQ(Form().label_brushChanged->text(), QString());
    save_screenshot(mDock.get(), "brush_editor_5_reset.png");

    // A restart: the lists are read again from the folder.
    mEditor->Release();
    mSelections.clear();
    mModels.clear();
    OpenModels();
    BrushPresetsAquarelleListModel& again = *mModels[kWater];
    ASSERT_EQ(again.rowCount(), 4);
    int copyRow = -1;
    for (int row = 0; row < again.rowCount(); ++row)
        if (again.data(again.index(row)).toString() == QStringLiteral("Alpha Copy"))
            copyRow = row;
    ASSERT_GE(copyRow, 0);
    EXPECT_TRUE(again.GetPreset(copyRow)->GetParams() == edited);
    EXPECT_EQ(again.GetPreset(copyRow)->GetShape().size(), QSize(120, 120));
    EXPECT_FALSE(again.GetPreset(copyRow)->GetParams().brush_rotation_follow);
    EXPECT_TRUE(again.GetPreset(0)->GetParams() == BrushPresetAquarelle::Params());
    EXPECT_EQ(again.GetPreset(0)->GetShape().size(), QSize(64, 64));
}
