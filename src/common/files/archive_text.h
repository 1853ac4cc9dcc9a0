#pragma once

#include "core/color_a.h"

#include <QString>

// Conversions between the values of a document and the attribute texts of an artwork description.
namespace archive_text {

// The entity table applied once: ampersand first, then quotation mark, apostrophe, less-than and
// greater-than; tab, line feed and carriage return as character references, so that XML attribute
// normalisation keeps them. Safe for any attribute value.
QString escape_attribute(const QString& text);

// Names are stored with two levels of entities: the description reader decodes one as XML and
// xml_decode_entities the other.
QString escape_name(const QString& text);

// "1", "t", "true" (any case) give true, "0", "f", "false" false, anything else the default.
bool to_bool(const QString& text, bool default_value);
int to_int(const QString& text, int default_value);
float to_float(const QString& text, float default_value);

// A float as a default text stream writes it: six significant digits, C locale, no trailing zeros.
QString from_float(float value);

// "#aarrggbb" in lower case from a straight colour (bytes blue, green, red, alpha).
QString from_color(ColorA<unsigned char> color);
// A colour name as Qt reads it; an unreadable text gives opaque black.
ColorA<unsigned char> to_color(const QString& text);

// Resolution in PNG terms: dots per metre rounded to the nearest integer, and back, snapped to the
// nearest whole dpi when within half a dot per metre, so that whole resolutions come back exactly.
// Dots per metre of 0 or less give 72 dpi.
int dots_per_metre(float dpi);
float dpi_from_dots_per_metre(int dots_per_metre);

} // namespace archive_text
