#pragma once

#include "model/vector/editor_path.h"

#include <QString>

#include <vector>

class QIODevice;

// Writes vector strokes as an SVG 1.1 drawing another program can edit: one filled path per stroke,
// its outline the union of the ribbon's triangles and caps (non-zero fill), in the stroke's colour and
// opacity, one group per layer. Only finite numbers are written.
class VectorSvgWriter {
public:
    struct Layer {
        QString name;
        float opacity = 1.0f;
        bool visible = true;
        std::vector<EditorPath> strokes;
    };
    struct Options {
        // All strokes with one opacity instead of their own.
        bool constantOpacity = false;
        float opacity = 1.0f;
        // An outline around every stroke.
        bool outline = false;
        float outlineWidth = 1.0f;
        float outlineOpacity = 1.0f;
    };

    // False with a text in *error when the device reports a failure.
    static bool Write(QIODevice* device, int width, int height, const std::vector<Layer>& layers,
                      const Options& options, QString* error);
    // Through a temporary file beside the target, which it replaces only when everything was written.
    static bool WriteFile(const QString& path, int width, int height, const std::vector<Layer>& layers,
                          const Options& options, QString* error);
};
