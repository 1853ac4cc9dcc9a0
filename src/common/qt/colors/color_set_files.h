#pragma once

#include "model/colors/color_set.h"

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

#include <utility>

// (columns, rows) of the grid that gives count cells of height-to-width ratio cellAspect the largest size
// inside size; (-1, -1) when count is below 1 or nothing fits.
std::pair<int, int> fit_swatch_grid(const QSizeF& size, int count, double cellAspect);

// The swatch picture of a colour list: a grid of square (or, for one or two colours, stretched) swatches
// with a transparent pixel between them and at the left and top.
QPixmap render_color_set_pixmap(const QVector<ColorEntry>& colors, const QSize& size);

// A palette file: a 256 x 256 swatch picture carrying the text entries "Name" and "Colors" (the colour
// lines). The set's name is the file's complete base name. False when the file is not a palette file;
// the set is then untouched.
bool load_color_set_file(const QString& path, ColorSet& colorSet);
// Writes the palette file through a temporary file in the same folder; false, with the reason, when it
// failed (the old file stays as it was).
bool save_color_set_file(const ColorSet& colorSet, const QString& path, QString* error = nullptr);
