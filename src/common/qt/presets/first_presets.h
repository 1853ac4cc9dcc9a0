#pragma once

#include "model/brush_engines/brush_preset_aquarelle.h"

#include <QString>

#include <memory>

// The preset a tool starts with: the first readable preset of its library folder
// ("<data folder>/Brushes/<Category>") in the order of "Brushes/presets.ini"; null when there is none.
std::shared_ptr<BrushPresetAquarelle> first_library_preset(ToolId::Enum tool, const QString& data_folder);
