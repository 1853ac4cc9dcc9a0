#pragma once

// Colour conversions of the brushes and the fluid, channels 0..255 as floats. These are the stroke
// side's own conversions; the blend modes have theirs with the image code, with other edge results.

// h in degrees [0, 360), s and v in [0, 1].
void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v);
// Hues are expected in [0, 360); 360 itself falls into the last sector.
void hsv_to_rgb(float h, float s, float v, float* r, float* g, float* b);

// The pigment mixing space is RGB itself.
void rgb_to_mix_color(float r, float g, float b, float* x, float* y, float* z);
void mix_color_to_rgb(float x, float y, float z, float* r, float* g, float* b);
