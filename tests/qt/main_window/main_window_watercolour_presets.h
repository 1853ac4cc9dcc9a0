#pragma once

// Picks a shipped preset of the watercolour tool as a user does: the tool's button in the Brushes
// panel, then the preset's row in the Controls panel's list.
#include "main_window_painter_support.h"

#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace main_window_test {

// The row of the preset named `name` in *row; the first preset is the tool's own at the start and is
// clicked only when another was picked before (`afterAnother`).
inline void pick_watercolour_preset(MainWindow& window, const char* name, int* row, bool afterAnother = false)
{
    PanelControls* controls = window.GetControlsPanel();
    QListView* list = controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    auto* model = controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_NE(list, nullptr);
    *row = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->GetPreset(i)->GetName() == QString::fromLatin1(name))
            *row = i;
    ASSERT_GE(*row, 0) << name;
    if (*row == 0 && !afterAnother)
        return;
    QPushButton* button = window.GetBrushesPanel()->findChild<QPushButton*>("buttonPaintWatercolor");
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    const QModelIndex index = model->index(*row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_passes(painter_of(window), 3));
}

} // namespace main_window_test
