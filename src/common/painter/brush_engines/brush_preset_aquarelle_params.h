#pragma once

// The engines read a brush's copy of the preset parameter block.
#include "painter/brushes/brush_preset_aquarelle.h"
