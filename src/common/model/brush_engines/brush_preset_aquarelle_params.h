#pragma once

// The engines read a brush's copy of the preset parameter block.
#include "model/brush_engines/brush_preset_aquarelle.h"
