// Teardown of the thirteen watercolour tools: each owns a live and a snapshot parameter set, and the
// painter deletes them through Tool*. AddressSanitizer checks that every parameter is freed exactly once.
#include "brush_aquarelle_rig.h"

#include "core/dbg.h"
#include "model/tool.h"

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

TEST(BrushAquarelleTeardown, PlainPaintEngineWritesItsStatisticsWhileTheSwitchIsSet)
{
    // The tests' main clears the switch; the program leaves it set and gets the report.
    set_sampler_settings(1);
    for (const bool on : {true, false}) {
        Dbg::Instance().engine_statistics = on;
        testing::internal::CaptureStderr();
        {
            Rig rig(96, 64);
            BrushAquarellePaintInterface& brush = rig.Paint(ToolId::AQUARELLE_PAINT_WATERCOLOR);
            rig.ApplyPreset(brush);
            rig.Stroke(brush, ramp_curve(10.0f, 30.0f, 70.0f, 20.0f, 0.3f, 1.0f));
            ASSERT_GT(rig.Sum(FluidEngine_LayerType::DensA) + rig.Sum(FluidEngine_LayerType::MidA), 0.0)
                << "the stroke painted nothing";
        }
        const std::string text = testing::internal::GetCapturedStderr();
        const std::size_t line = text.find("statistics: timer_BrushAquarellePaintEngineCPP_Draw: ");
        EXPECT_EQ(line != std::string::npos, on) << text;
        if (on) {
            EXPECT_NE(text.rfind("../src/common/model/brush_engines/brush_aquarelle_engine_cpp.cpp", line),
                      std::string::npos)
                << text;
        }
    }
    Dbg::Instance().engine_statistics = false;
}
