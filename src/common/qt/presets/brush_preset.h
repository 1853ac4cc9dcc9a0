#pragma once

#include "core/color_a.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/frames/image_one_frame.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

class Gradient;
class QTextStream;

// One older-format preset of the Vorle brush: a display name, the brush's whole setting as one line of
// text ("V|150|C|..." or "V|150|G|..."), and a picture that is also the image of its PNG file, whose
// "Comment" text chunk carries the text. GUI thread only.
class BrushPreset {
public:
    static constexpr int kVersion = 150;

    BrushPreset() = default;

    // Replaces the text from the brush's parameters, with the basic colour (useColor) or the gradient.
    void Serialize(const BrushVorleParameterSets& brush, const ColorA<unsigned char>& basicColor,
                   const Gradient& gradient, bool useColor);
    // Applies the text to the brush and writes its colour source; false unless the whole text was read.
    // What was read before a failure stays applied.
    bool Parse(const BrushVorleParameterSets& brush, bool applyBlending, ColorA<unsigned char>* basicColor,
               Gradient* gradient, bool* isColor) const;
    static void WriteParameters(QTextStream& stream, const BrushVorleParameterSets& brush);
    static bool ReadParameters(const QStringList& tokens, int* position,
                               const BrushVorleParameterSets& brush);
    static int MixModeToNumber(int mode);
    static int MixModeFromNumber(unsigned number);
    static int FollowModeToNumber(int mode);
    static int FollowModeFromNumber(int number);

    // The name as the list shows it: "soft__flat_tip" becomes "Soft Flat Tip".
    void SetName(const QString& name);
    // Writes the picture and the text; false when either could not be written.
    bool Save(const QString& path) const;
    // Reads the text and the picture; false, the picture untouched, when the file has no text or no
    // picture.
    bool Load(const QString& path);

    QString name;
    QString text;
    QPixmap thumbnail;
};
