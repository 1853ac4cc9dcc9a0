#pragma once

#include "core/color_a.h"

#include <QColor>

// The straight colour as a QColor: red, green, blue and alpha are bytes 2, 1, 0 and 3.
inline QColor to_qcolor(ColorA<unsigned char> color)
{
    return QColor(color.r, color.g, color.b, color.a);
}
