#pragma once

#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/parameters.h"
#include "model/brushes/brush_vorle_parameter_ids.h"
#include "model/colors/gradient.h"

#include <QColor>

#include <functional>
#include <iosfwd>
#include <vector>

class PainterInterface;
class QThread;

// How one vector stroke is painted: the look the renderer draws (colour, width, opacity, draw mode), the
// stroke's own copies of the Vorle brush's parameters and of its string parameters, its gradient and
// whether the gradient or the basic colour paints it. Every path owns one. Listeners hear of changes;
// after Init every change of one of its parameters reaches them too.
class EditorPathPaintParams {
public:
    using BrushParameters = Parameters<BrushVorleParameterIds::Enum>;
    using StringsParameters = Parameters<StringsParameterIds::Enum>;

    // Where ApplyToBrush writes: the brush's two sets and the painter's hand-offs. A missing set means
    // there is no brush to write into; a missing hand-off is skipped. The painter, when given, draws
    // nothing while the brush takes the values (one drawing block of its own).
    struct BrushHandOff {
        BrushVorleParameterSets sets;
        PainterInterface* drawing = nullptr;
        std::function<void(const Gradient&)> setGradient;
        std::function<void(const QColor&)> setBasicColor;
        std::function<void()> parametersChanged;
    };

    // The basic colour; the renderer paints with it.
    ColorA<unsigned char> colour{0, 0, 0, 255};
    // Full width in canvas pixels at pressure 1.
    float width = 12.0f;
    float opacity = 1.0f;
    // The Vorle brush's draw mode the stroke was made with (0 mix, 1 glow, 2 paint).
    int drawMode = 0;
    // The Vorle brush's values (brush and strings parameters by id) of a stroke it painted, so that the
    // stroke paints again the same; empty for a stroke drawn as a plain ribbon.
    std::vector<float> vorleBrush;
    std::vector<float> vorleStrings;

    // With the gradient on: whether the pass colour follows the painting time along the strip (else
    // each strand takes its own strip colour), and how fast it moves.
    bool gradientTiming = true;
    float gradientSpeed = 17.0f;

    bool IsVorle() const { return !vorleBrush.empty(); }

    EditorPathPaintParams();
    // Deep: parameters cloned without their callbacks; the change list shares the source's listeners.
    EditorPathPaintParams(const EditorPathPaintParams& other);
    // Takes the other's parameters (clones, no callbacks: the forwarding ends until the next Init) and
    // values; keeps its own listeners and tells them, unless it is a self-assignment.
    EditorPathPaintParams& operator=(const EditorPathPaintParams& other);
    ~EditorPathPaintParams();

    // Fills the record from the brush's sets (clones under their ids), the gradient, the colour and the
    // flag; from then on a change of any of its parameters reaches the listeners.
    void Init(BrushParameters* brush, StringsParameters* strings, const Gradient* gradient,
              const QColor& basic, bool useGradient);
    // Takes over values into a filled record; one notification of its own only on a real change of flag,
    // gradient (names aside) or colour.
    void Update(BrushParameters* brush, StringsParameters* strings, const Gradient* gradient,
                const QColor& basic, bool useGradient);
    void AddChangedCallback(QThread* thread, const std::function<void()>& callback, bool callNow);

    // Gives the brush the stroke's settings again and hands the gradient or the colour on. Drawing is
    // held off meanwhile and always let go again, also when a step throws.
    void ApplyToBrush(const BrushHandOff& target) const;

    BrushParameters& GetBrushParameters() { return mBrush; }
    const BrushParameters& GetBrushParameters() const { return mBrush; }
    StringsParameters& GetStringsParameters() { return mStrings; }
    const StringsParameters& GetStringsParameters() const { return mStrings; }
    const Gradient& GetGradient() const { return mGradient; }
    QColor GetBasicColor() const { return QColor(colour.r, colour.g, colour.b, colour.a); }
    bool IsGradientUsed() const { return mUseGradient; }
    // The gradient a stroke paints with and whether it does (the basic colour otherwise); tells the
    // listeners on a real change.
    void SetGradient(const Gradient& gradient, bool useGradient);
    bool IsInitialised() const { return mInitialised; }

private:
    template <class Ids>
    static void CopySet(Parameters<Ids>& own, const Parameters<Ids>& source, bool notify);
    template <class Ids> void Forward(Parameters<Ids>& own);
    void NotifyListeners();

    bool mInitialised = false;
    BrushParameters mBrush;
    StringsParameters mStrings;
    Gradient mGradient;
    bool mUseGradient = false;
    Callbacks<> mChanged;
};

// Equal look and parameter sets of the same ids, kinds and names (values are not compared, but a Vorle
// stroke's kept values are), gradients equal but for their names, the same flag and basic colour.
bool operator==(const EditorPathPaintParams& a, const EditorPathPaintParams& b);
inline bool operator!=(const EditorPathPaintParams& a, const EditorPathPaintParams& b)
{
    return !(a == b);
}
// A readable form for debugging; nothing reads it back.
std::ostream& operator<<(std::ostream& out, const EditorPathPaintParams& params);
