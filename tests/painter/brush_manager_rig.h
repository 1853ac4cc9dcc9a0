#pragma once

// The controller's brush manager over a fluid, with the model's test tools.

#include "model/brush_engines/brush_aquarelle_engine_test_support.h"
#include "painter/brush_manager_aquarelle.h"

#include <memory>
#include <vector>

namespace aquarelle_test {

// A fluid and a manager with one test tool registered per aquarelle tool id.
struct ManagerRig {
    TestPainter painter;
    Fluid fluid;
    BrushManagerAquarelle manager;
    std::vector<std::unique_ptr<TestAquarelleTool>> tools;

    ManagerRig(int width, int height) : manager(width, height, &painter)
    {
        for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_DRY; ++id) {
            tools.push_back(std::make_unique<TestAquarelleTool>(ToolId::Enum(id)));
            manager.AddTool(ToolId::Enum(id), tools.back().get());
        }
        manager.mpFluid = &fluid;
    }
    TestAquarelleTool& Tool(ToolId::Enum id)
    {
        return *tools[std::size_t(id - ToolId::AQUARELLE_PAINT_WATERCOLOR)];
    }
};

} // namespace aquarelle_test
