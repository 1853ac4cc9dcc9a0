#pragma once

#include "core/callbacks.h"
#include "core/color_a.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

class QImage;
class QPixmap;
class QThread;

// A colour gradient of nine stops at the fixed positions i / 8, each with a colour and a switch that says
// whether it takes part, with a name, a timing pair and a target colour. A plain value held by the
// painter, the undo history, strokes and the gradient library. Changes of a stop made through the
// setters reach each subscriber on the subscriber's own thread.
class Gradient {
public:
    static constexpr int kStopCount = 9;
    using StopColorCallbacks = Callbacks_Impl<(CallbacksMode)2, int, QColor>;
    using StopEnabledCallbacks = Callbacks_Impl<(CallbacksMode)2, int, bool>;

    // A base colour of alpha 0 gives the default rainbow set, all stops on; any other colour (an invalid
    // QColor included, whose alpha reads 255) the lightness ramp of SetMonochrome.
    explicit Gradient(const QColor& base);
    // Copies take every value and share the source's subscribers, each list with a lock of its own.
    Gradient(const Gradient& other);
    Gradient& operator=(const Gradient& other);
    ~Gradient();

    // Stops of the base colour's hue and saturation from lightness 0.1 to 1.0; stops 0, 4 and 8 on.
    // Notifies nobody.
    void SetMonochrome(const QColor& base);

    // Read access that also accepts indices outside 0..8 (an invalid colour, off).
    QColor GetStopColor(int index) const;
    bool IsStopEnabled(int index) const;
    // Notify once on a real change; indices outside 0..8 are ignored.
    void SetStopColor(int index, const QColor& color);
    void SetStopEnabled(int index, bool enabled);

    // Copies the values of other (the timing pair only when other carries timing) and then notifies all
    // nine stops of both kinds, changed or not.
    void Assign(const Gradient& other);
    void SwapStops(int a, int b);
    void Reverse();
    // Every stop one place toward the end, the last to the front.
    void RotateStops();

    bool EqualsIgnoringName(const Gradient& other) const;
    bool operator==(const Gradient& other) const;
    bool operator!=(const Gradient& other) const { return !(*this == other); }

    void AddStopColorCallback(QThread* thread, const std::function<void(int, QColor)>& fn, bool callNow);
    void AddStopEnabledCallback(QThread* thread, const std::function<void(int, bool)>& fn, bool callNow);

    // The text form "V|150|G|...": stop colours (red, green, blue), flags and the timing pair.
    QString ToText() const;
    // True when every field up to the last colour was present and the version accepted. What was read
    // before a failure stays set; clears mHasTiming.
    bool FromText(const QString& text);
    // The text form in the "Comment" chunk of an existing PNG file.
    bool SaveToPng(const QString& path) const;
    bool LoadFromPng(const QString& path);

    // Paints the gradient over the whole image (source over); with applyTargetColor and a target colour
    // the strip fades toward black or white from left to right. No enabled stop paints black to white.
    static void RenderPreview(const Gradient& gradient, QImage* image, bool applyTargetColor);
    // A cleared ARGB32 premultiplied image of that size with the preview, as a pixmap.
    static QPixmap MakePreviewPixmap(const Gradient& gradient, QSize size);

    std::vector<QColor> mStopColors;
    std::vector<bool> mStopEnabled;
    bool mUseTime = true;
    float mTimeValue = 3.0f;
    QString mName;
    bool mHasTiming = true;
    int mTargetColor = 0; // PaletteGradientTargetColor: 0 none, 1 black, 2 white

private:
    void NotifyColor(int index);
    void NotifyEnabled(int index);
    void SetColorIfDifferent(int index, const QColor& color);
    void SetFlagIfDifferent(int index, bool enabled);

    // Held by pointer: the lists cannot be assigned, and a copy must share the subscriptions.
    std::unique_ptr<StopColorCallbacks> mStopColorCallbacks;
    std::unique_ptr<StopEnabledCallbacks> mStopEnabledCallbacks;
};

// The nine stops of a gradient on one line, each as "i:ON:(r, g, b, a) " ("OFF" for a disabled stop): the
// readable form that the stroke and palette text forms share.
void print_gradient_stops(std::ostream& out, const Gradient& gradient);

// The gradient as the strip of colours brushes read along a stroke (its preview with the target colour,
// one colour per entry), so that the painter's strip and a stroke's kept gradient give the same colours.
std::vector<ColorA<unsigned char>> gradient_color_strip(const Gradient& gradient, int length);
