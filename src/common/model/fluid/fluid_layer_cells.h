#pragma once

#include "model/fluid/fluid_engine.h"

#include <cmath>
#include <cstdint>

// One layer of any engine, cell by cell, as a float on the layer's own scale (Flow as 0..1).
struct FluidLayerCells {
    void* p = nullptr;
    FluidEngine_CellType::Enum type = FluidEngine_CellType::None;
    int channel = 0;
    bool flow = false;

    FluidLayerCells(FluidEngine& e, FluidEngine_LayerType::Enum layer)
        : p(e.GetLayer(layer)), type(p ? e.GetLayerCellType(layer) : FluidEngine_CellType::None),
          channel(e.GetLayerChannel(layer)), flow(layer == FluidEngine_LayerType::Flow)
    {
        if (type == FluidEngine_CellType::None)
            p = nullptr;
    }

    float Get(std::int64_t c) const
    {
        switch (type) {
        case FluidEngine_CellType::UInt8: {
            const float v = float(static_cast<const std::uint8_t*>(p)[c]);
            return flow ? v / 255.0f : v;
        }
        case FluidEngine_CellType::Int8:
            return float(static_cast<const std::int8_t*>(p)[c]);
        case FluidEngine_CellType::Int32:
            return float(static_cast<const std::int32_t*>(p)[c]);
        case FluidEngine_CellType::Float:
            return static_cast<const float*>(p)[c];
        case FluidEngine_CellType::Float2:
            return static_cast<const float*>(p)[c * 2 + channel];
        case FluidEngine_CellType::Float3:
            return static_cast<const float*>(p)[c * 3 + channel];
        case FluidEngine_CellType::None:
            break;
        }
        return 0.0f;
    }

    // Stored where the cell holds another value only: an engine's fresh planes cost memory only where the
    // paint is, and a copy of the state into them writes the paper's zeros everywhere.
    void Set(std::int64_t c, float v) const
    {
        // Rounded and clamped; NaN gives the low end.
        const auto round = [](float x, float lo, float hi) {
            if (!(x > lo))
                return lo;
            return x >= hi ? hi : std::floor(x + 0.5f);
        };
        switch (type) {
        case FluidEngine_CellType::UInt8:
            store_sparing(static_cast<std::uint8_t*>(p)[c],
                          std::uint8_t(round(flow ? v * 255.0f : v, 0.0f, 255.0f)));
            break;
        case FluidEngine_CellType::Int8:
            store_sparing(static_cast<std::int8_t*>(p)[c], std::int8_t(round(v, -128.0f, 127.0f)));
            break;
        case FluidEngine_CellType::Int32:
            store_sparing(static_cast<std::int32_t*>(p)[c], std::int32_t(v != 0.0f ? 1 : 0));
            break;
        case FluidEngine_CellType::Float:
            store_sparing(static_cast<float*>(p)[c], v);
            break;
        case FluidEngine_CellType::Float2:
            store_sparing(static_cast<float*>(p)[c * 2 + channel], v);
            break;
        case FluidEngine_CellType::Float3:
            store_sparing(static_cast<float*>(p)[c * 3 + channel], v);
            break;
        case FluidEngine_CellType::None:
            break;
        }
    }
};
