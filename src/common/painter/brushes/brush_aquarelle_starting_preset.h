#pragma once

// The preset the watercolour brush starts with while the program has no preset library: a soft round
// dab on an even grain, so that the first stroke shows.

#include "painter/brushes/brush_aquarelle.h"

#include <QImage>

// 256 x 256: white inside 70 % of the radius, fading to black at the rim, black outside.
QImage soft_disc_brush_shape();
// 512 x 512 plain white: a grain that changes nothing.
QImage even_brush_texture();
// Default parameters with the two images above.
BrushAquarellePreset starting_watercolour_preset();
