#pragma once

#include "model/vector/svg_writer.h"
#include "model/vector/vector_svg_writer.h"

#include <QString>

#include <memory>
#include <vector>

class EditorPath;

// What the SVG export dialog chose.
struct StrokeSvgExportOptions {
    enum Shape { SQUARE = 0, HORIZONTAL_SLICES = 1, VERTICAL_SLICES = 2 };

    // Filled strokes become surface elements, line strokes curves along the mesh rows.
    bool fill = true;
    // -1 (least) to 3: the samples across each ribbon, and along each Vorle stroke (2^level sub-steps
    // of each update; below 0 every 2^-level-th is kept).
    int detailLevel = 1;
    // -1 to 1: the samples between the strings across each Vorle stroke, by the same rule.
    int columnsDetailLevel = 0;
    Shape shape = SQUARE;
    bool constantOpacity = false;
    float opacity = 0.5f;
    bool outline = false;
    float outlineWidth = 0.2f;
    float outlineOpacity = 1.0f;
};

// The mesh of one stroke: rows from one edge of the ribbon to the other, columns along the curve with a half
// disc closing each end, and the first
// and last column repeated (the writer takes the outer columns as tangent neighbours only). Null for a
// stroke that paints nothing.
std::unique_ptr<SvgMesh> stroke_svg_mesh(const EditorPath& path, int rows, float opacity);

// The samples across a stroke for a detail level.
int stroke_svg_rows(int detailLevel);

// Writes the visible layers' strokes, bottom layer first (Vorle strokes as the brush's replay records
// them, with its element mode; the others as ribbons), as one SVG document of the canvas size, through
// a temporary file beside path that replaces it only when everything was written. False with a text in
// *error (nothing to write, a failing folder or device).
bool write_strokes_svg(const QString& path, int width, int height,
                       const std::vector<VectorSvgWriter::Layer>& layers,
                       const StrokeSvgExportOptions& options, QString* error);
