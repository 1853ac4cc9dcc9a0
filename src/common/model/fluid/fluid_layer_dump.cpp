/*
 * Describes an engine's layer buffer in place, as a start address, a scalar type and a byte step
 * between cells, and builds the path a dumped picture is saved under.
 */
#include "model/fluid/fluid_layer_dump.h"

#include "model/fluid/fluid_engine.h"

#include <QDir>

DumpArray fluid_layer_dump_array(FluidEngine& engine, FluidEngine_LayerType::Enum type)
{
    DumpArray array;
    const void* start = engine.GetLayer(type);
    if (!start)
        return array;
    // The channel places a layer's float inside an interleaved cell; a cell of one scalar has no other.
    const int channel = engine.GetLayerChannel(type);
    const auto* bytes = static_cast<const unsigned char*>(start);
    switch (engine.GetLayerCellType(type)) {
    case FluidEngine_CellType::UInt8:
        array = DumpArray{start, DumpScalar::UInt8, 1, 1};
        break;
    case FluidEngine_CellType::Int8:
        array = DumpArray{start, DumpScalar::Int8, 1, 1};
        break;
    case FluidEngine_CellType::Int32:
        array = DumpArray{start, DumpScalar::Int32, 1, 4};
        break;
    case FluidEngine_CellType::Float:
        array = DumpArray{start, DumpScalar::Float, 1, 4};
        break;
    case FluidEngine_CellType::Float2:
        // A channel outside the cell leaves the array as it was default-built, so no address
        // beyond the cell is formed.
        if (channel >= 0 && channel < 2)
            array = DumpArray{bytes + channel * 4, DumpScalar::Float, 1, 8};
        break;
    case FluidEngine_CellType::Float3:
        // Channel 2 starts 8 bytes in and steps 12, so its floats lie at bytes 8, 20, 32.
        if (channel >= 0 && channel < 3)
            array = DumpArray{bytes + channel * 4, DumpScalar::Float, 1, 12};
        break;
    case FluidEngine_CellType::None:
        break;
    }
    return array;
}

QString fluid_dump_picture_path(const QString& folder, const QString& name, const QString& time,
                                const QString& suffix)
{
    const QString dir = debug_dump_path(folder) + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    // One arg call fills all four places in a single pass, so a "%1" inside a folder or name is
    // not replaced again. Time "5", suffix "a" and name "Wet" give "5_a_Wet.bmp".
    return QStringLiteral("%1/%2_%3%4.bmp")
        .arg(dir, time, suffix.isEmpty() ? QString() : suffix + QLatin1Char('_'), name);
}
