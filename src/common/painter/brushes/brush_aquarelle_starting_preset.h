#pragma once

// A fixed preset of a soft round dab on an even grain: what the benches and the test rig paint with, so
// that their figures stay comparable, and the watercolour brush's start when its library is empty.

#include "painter/brushes/brush_aquarelle.h"

#include <QImage>

// 256 x 256: white inside 70 % of the radius, fading to black at the rim, black outside.
QImage soft_disc_brush_shape();
// 512 x 512 plain white: the grain multiplies every dab, and white leaves the dab at full strength.
QImage even_brush_texture();
// Default parameters with the two images above.
BrushAquarellePreset starting_watercolour_preset();
