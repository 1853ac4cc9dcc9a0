#pragma once

#include <QColor>

#include <array>
#include <functional>
#include <vector>

class QImage;

// A colour gradient of nine stops, each with a colour and a switch that says whether it takes part.
// This is what the frame buffers need of the gradients; the colour subsystem adds its options and
// files on top.
class Gradient {
public:
    static constexpr int kStopCount = 9;

    // A fully transparent colour gives the default stops: black to white, all enabled. Any other colour
    // gives nine enabled stops of that colour.
    explicit Gradient(const QColor& color);

    QColor GetStopColor(int index) const;
    bool IsStopEnabled(int index) const;
    // Indices outside 0..8 are ignored. The callbacks are told only about real changes.
    void SetStopColor(int index, const QColor& color);
    void SetStopEnabled(int index, bool enabled);

    void AddStopColorCallback(std::function<void(int index)> callback);
    void AddStopEnabledCallback(std::function<void(int index)> callback);

    // Fills the whole image with a horizontal linear gradient from x = 0 to x = width through the
    // enabled stops, stop i of n placed at i / (n - 1). One enabled stop fills with its colour, none
    // with transparent. The gradient has no options that would change the columns afterwards, so
    // adjust has no effect yet.
    static void RenderPreview(const Gradient& gradient, QImage* image, bool adjust);

private:
    struct Stop {
        QColor color;
        bool enabled = true;
    };
    std::array<Stop, kStopCount> mStops;
    std::vector<std::function<void(int)>> mStopColorCallbacks;
    std::vector<std::function<void(int)>> mStopEnabledCallbacks;
};
