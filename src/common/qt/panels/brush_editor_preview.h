#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

class BrushPresetAquarelle;
class QImage;

// The brush editor's sample stroke: fills the target with the background, then stamps the preset's tip
// in the stroke colour along a gentle wave inside the area, following its spacing, jitters, scatter,
// opacity, angle, pressure influences (pressure rises and falls along the stroke), grain and paper
// structure, so that every slider of the editor shows in the picture. The same seed every call: one
// setting always gives one picture.
void render_brush_editor_stroke(QImage* target, const QSize& stampSize, const QColor& background,
                                const QColor& stroke, const BrushPresetAquarelle* preset, const QRect& area);
