#pragma once

// Conversions between straight RGB and the cylindrical models HSV, HSL and HCY. 8-bit channels are
// straight 0..255; hue in degrees for HSV and HSL, in turns for HCY; other components 0..1.
// The non-separable blend modes and the simple brush depend on these exact bytes.

// Writes nothing for a hue of 360 or more (or of -60 or less): callers initialise the outputs.
void HsvToRgb(float h, float s, float v, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in the scale of v.
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);
void RgbToHsv(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& v);
// Channels 0..1.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);

void HslToRgb(float h, float s, float l, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in 0..1.
void HslToRgb(float h, float s, float l, float& r, float& g, float& b);
void RgbToHsl(unsigned char r, unsigned char g, unsigned char b, float& h, float& s, float& l);
// Channels 0..1.
void RgbToHsl(float r, float g, float b, float& h, float& s, float& l);

void HcyToRgb(float h, float c, float y, unsigned char& r, unsigned char& g, unsigned char& b);
// r, g, b in 0..1.
void HcyToRgb(float h, float c, float y, float& r, float& g, float& b);
void RgbToHcy(unsigned char r, unsigned char g, unsigned char b, float& h, float& c, float& y);
// Channels 0..255.
void RgbToHcy(float r, float g, float b, float& h, float& c, float& y);
