#pragma once

#include "model/vector/editor_path.h"

#include <QDomElement>
#include <QString>
#include <QTextStream>

#include <vector>

// The text form of editable strokes shared by the Vorle artwork archive and the native archive: one
// `path` element per stroke, at the given tab depth, with its viewport scale, first-frame string and
// pointer, string seed, control points and paint parameters.
namespace vector_strokes_xml {

// Limits of what a reader accepts: far beyond any drawing, small enough that a hostile file cannot
// exhaust memory or time.
constexpr int kMaxStrokes = 100000;
constexpr int kMaxPoints = 1000000;
constexpr int kStringSlots = 301;
constexpr float kMaxCoordinate = 1.0e6f;
constexpr float kMaxWidth = 10000.0f;

// %g with six significant digits, as C prints it.
QString real_text(double value);

// With exact, reals are written with nine significant digits, which read back to the same float (the
// native archive); without, with six as the Vorle archive writes them.
void write_strokes(QTextStream& out, const std::vector<EditorPath>& strokes, int depth, bool exact = false);

// Reads every `path` child of the element; throws std::runtime_error with a user text for a stroke that
// breaks the format or the limits (non-finite or far-off coordinates, wrong particle counts).
std::vector<EditorPath> read_strokes(const QDomElement& parent);

} // namespace vector_strokes_xml
