// What the library lists share: drag and drop actions, the preset list's selection rule, and entries
// that release their share of a preset without taking it from others.
#include "qt/colors/color_set_list_model.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/presets/paper_list_model.h"
#include "qt/widgets/list_widgets.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <type_traits>

TEST(PresetLibraryCompanions, EveryLibraryListDragsAndDropsAsCopyOrMove)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nothing is loaded and the subfolders are never created: the drag and drop actions must not
    // depend on having rows.
    PaperListModel papers(nullptr, dir.filePath(QStringLiteral("Papers")));
    ColorSetListModel colorSets(dir.filePath(QStringLiteral("Colors")), nullptr);
    BrushPresetsAquarelleListModel presets(ToolId::AQUARELLE_PAINT_PENCIL, nullptr, dir.path());
    for (const QAbstractItemModel* model :
         std::initializer_list<const QAbstractItemModel*>{&papers, &colorSets, &presets}) {
        // 3 is Qt::CopyAction (1) together with Qt::MoveAction (2).
        EXPECT_EQ(int(model->supportedDropActions()), 3) << model->metaObject()->className();
        EXPECT_EQ(int(model->supportedDragActions()), 3) << model->metaObject()->className();
    }
}

TEST(PresetLibraryCompanions, AnEntryReleasesOnlyItsShareOfThePreset)
{
    auto preset = std::make_shared<BrushPresetAquarelle>();
    // A weak pointer owns nothing, so expired() tells whether anybody else still holds the preset.
    std::weak_ptr<BrushPresetAquarelle> watch = preset;
    auto entry = std::make_shared<BrushPresetsAquarelleListModel::Data>(
        BrushPresetsAquarelleListModel::Data{preset, QStringLiteral("Soft.tavrine-brush.png"), nullptr});
    // The entry held the second share. Dropping it must leave the preset alive through the test's
    // own pointer.
    entry.reset(); // never drawn: no thumbnail to release
    EXPECT_FALSE(watch.expired());
    // A preset edited once holds saved copies, which go with it.
    QImage shape(8, 8, QImage::Format_Grayscale8);
    shape.fill(Qt::white);
    preset->SetShape(shape);
    preset->SetParams(BrushPresetAquarelle::Params());
    ASSERT_TRUE(preset->IsChanged());
    // This is the last outside owner. A saved copy that held a shared pointer back to the preset
    // would form a cycle and keep it alive.
    preset.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(PresetLibraryCompanions, PresetSelectionKeepsARowCurrent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BrushPresetsAquarelleListModel presets(ToolId::AQUARELLE_PAINT_PENCIL, nullptr, dir.path());
    BrushPresetAquarelleSelectionModel selection(&presets);
    // On an empty model index(0) is itself invalid, so there is no row to fall back on.
    selection.setCurrentIndex(presets.index(0), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(selection.currentIndex().isValid()); // an empty list has none
    presets.AddDefaultPreset();
    presets.AddDefaultPreset();
    // Asking for no current row while rows exist ends on row 0 instead of clearing the selection.
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    // A valid index is taken as it is; the fallback must not pull it back to the first row.
    selection.setCurrentIndex(presets.index(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection.currentIndex().row(), 1);
    // Checked at compile time: the rule is inherited, so a change to the paper list's selection
    // also reaches the presets.
    static_assert(std::is_base_of<PaperSelectionModel, BrushPresetAquarelleSelectionModel>::value,
                  "the preset list keeps the paper list's rule");
}
