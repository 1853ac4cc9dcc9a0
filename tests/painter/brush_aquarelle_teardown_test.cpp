// Teardown of the thirteen watercolour tools: each owns a live and a snapshot parameter set, and the
// painter deletes them through Tool*. AddressSanitizer checks that every parameter is freed exactly once.
#include "brush_aquarelle_rig.h"

#include "painter/brushes/tool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

using namespace aquarelle_brush_test;

namespace {

template <class T> Tool* make_tool(const Mouse* mouse, PaintColorSource* colors)
{
    auto* tool = new T(mouse, 64, 48, colors);
    if constexpr (std::is_base_of<BrushAquarellePaintInterface, T>::value)
        tool->CreateParameters();
    return tool;
}

} // namespace

TEST(BrushAquarelleTeardown, EveryKindDeletedThroughToolPointerAfterASnapshot)
{
    Mouse mouse;
    Colors colors;
    const std::vector<std::function<Tool*()>> makers = {
        [&] { return make_tool<BrushAquarellePaintWatercolor>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintAcrylic>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintInk>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintPencil>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintPastel>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintMarker>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarellePaintAirbrush>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleSmudge>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleEraser>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleBlend>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleBlow>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleWet>(&mouse, &colors); },
        [&] { return make_tool<BrushAquarelleDry>(&mouse, &colors); },
    };
    for (const auto& make : makers) {
        Tool* tool = make();
        auto* brush = dynamic_cast<BrushAquarelle*>(tool);
        ASSERT_NE(brush, nullptr);
        brush->SnapshotStrokeParameters(); // the snapshot set now holds copies of its own
        EXPECT_NE(brush->GetHardnessParameter(), nullptr) << int(tool->GetToolId());
        delete tool; // the most-derived destructor runs through the Tool table
    }
}

TEST(BrushAquarelleTeardown, NullEntryAndEmptySetAndUnusedQueue)
{
    Mouse mouse;
    Colors colors;
    auto* dry = new BrushAquarelleDry(&mouse, 64, 48, &colors);
    // The base owns no hardness or step parameter; a kind's teardown reaches these answers last.
    EXPECT_EQ(dry->BrushAquarelle::GetHardnessParameter(), nullptr);
    EXPECT_EQ(dry->BrushAquarelle::GetStepParameter(), nullptr);
    dry->GetParameterSet().Insert(BrushAquarelleDryParameterIds::Enum(99), nullptr); // skipped at teardown
    EXPECT_EQ(dry->GetSnapshotSet().Size(), 0u); // an empty set has only its map and lock to release
    delete static_cast<Tool*>(dry);

    // A blow tool whose motion queue never held a point.
    std::unique_ptr<Brush> blow(new BrushAquarelleBlow(&mouse, 64, 48, &colors));
    blow.reset();
}
