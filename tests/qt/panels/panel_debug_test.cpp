// The debug panel over a real painter's fluid parameters: one bound row per number, sorted by name.

#include "painter/painter_test_support.h"

#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "qt/panels/panel_debug.h"
#include "qt/widgets/spinbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

using namespace painter_test;

// Fills a panel from a live painter, then checks its grid against the fluid parameter set: as many
// labels as int and float parameters, in order and without the enum prefix. One float row then
// carries a value from spin box to parameter and back again. The painter is declared before the
// panel, so it is destroyed after it.
TEST(PanelDebug, ListsEveryNumericFluidParameterSortedAndBoundBothWays)
{
    PainterAquarelle painter;
    setup_local(painter, 64, 48);
    PanelDebug panel;
    EXPECT_EQ(panel.objectName(), "PanelDebug");
    EXPECT_EQ(panel.minimumWidth(), 220);
    panel.SetPainter(&painter);
    panel.PainterInitializationFinished();

    FluidParams::Set& set = painter.GetFluid()->GetParams().GetParameters();
    int numbers = 0;
    set.ForEach([&](FluidParameterIds::Enum, Parameter* p) {
        numbers +=
            p->GetType() == ParameterType::ParameterInt || p->GetType() == ParameterType::ParameterFloat;
    });
    QGridLayout* grid = panel.GetGrid();
    std::vector<QString> labels;
    // A grid can count rows that hold nothing, so empty positions are skipped rather than
    // dereferenced.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (QLayoutItem* item = grid->itemAtPosition(row, 0))
            labels.push_back(qobject_cast<QLabel*>(item->widget())->text());
    ASSERT_EQ(int(labels.size()), numbers);
    // Order is by the bytes of the std::string, so "Z" comes before "a".
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end(), [](const QString& a, const QString& b) {
        return a.toStdString() < b.toStdString();
    }));
    for (const QString& label : labels)
        EXPECT_FALSE(label.contains("FluidParameterIds::")) << label.toStdString();

    // The row of a float parameter moves it, and the parameter moves the row.
    ParameterFloat* speed = nullptr;
    int speedRow = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        if (!item)
            continue;
        // Labels drop the prefix that GetName() keeps, so it is put back to find the parameter.
        const std::string name =
            "FluidParameterIds::" + qobject_cast<QLabel*>(item->widget())->text().toStdString();
        set.ForEach([&](FluidParameterIds::Enum, Parameter* p) {
            // The first match wins. A range with equal ends is passed over, because its middle and
            // maximum would coincide and the moves below would prove nothing.
            if (!speed && p->GetName() == name && p->GetType() == ParameterType::ParameterFloat &&
                static_cast<ParameterFloat*>(p)->GetRangeMap().GetControlMax() >
                    static_cast<ParameterFloat*>(p)->GetRangeMap().GetControlMin()) {
                speed = static_cast<ParameterFloat*>(p);
                speedRow = row;
            }
        });
    }
    ASSERT_NE(speed, nullptr);
    auto* spin = qobject_cast<DoubleSpinbox*>(grid->itemAtPosition(speedRow, 2)->widget());
    auto* slider = qobject_cast<QSlider*>(grid->itemAtPosition(speedRow, 1)->widget());
    ASSERT_TRUE(spin && slider);
    const RangeMap& range = speed->GetRangeMap();
    // A range of 0 to 2, for example, needs a step of 0.002.
    EXPECT_NEAR(range.mStep, (range.GetControlMax() - range.GetControlMin()) * 0.001f, 1e-6f);
    const float middle = (range.GetControlMin() + range.GetControlMax()) / 2;
    spin->setValue(middle);
    EXPECT_NEAR(speed->GetSteppedValueOut(), middle, range.mStep * 1.01f);
    // Starts from the middle set above, so the spin box has to move to pass.
    speed->SetValueOutClamped(range.GetControlMax());
    EXPECT_NEAR(spin->value(), range.GetControlMax(), range.mStep * 1.01f);
}
