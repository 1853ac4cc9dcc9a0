#pragma once

// The fragment shaders of the OpenGL back end; their names are the base names of the shader sources.

#include "core/enum_strings.h"

DECLARE_ENUM_WITH_STRINGS(ShaderName, brush_line, brush_one, brush_paint, brush_paint_uv, brush_pick,
                          brush_pick_init, brush_renderblend, test);
