#pragma once

#include "debug/array_dump.h"

#include <QString>

class FluidEngine;

// One layer's current buffer of any engine in the dumps' form, read by the engine's own layout (its cell
// type and the place of the layer's float inside a cell). Start is null when the engine has no buffer for
// the layer or keeps it in a layout the dumps do not read.
DumpArray fluid_layer_dump_array(FluidEngine& engine, FluidEngine_LayerType::Enum type);

// The picture file of one dumped buffer: the folder "<folder>/<name>" (created with its parents) and in
// it "<time>_<suffix>_<name>.bmp", without the suffix and its "_" when the suffix is empty. A relative
// folder lies in the Debug folder.
QString fluid_dump_picture_path(const QString& folder, const QString& name, const QString& time,
                                const QString& suffix);
