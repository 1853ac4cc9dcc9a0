#pragma once

#include "core/color_a.h"

#include <QColor>

#include <functional>

class Canvas;
class Fluid;
class FluidEngine;
class Gradient;
class LayerManager;
class PaintColorSource;
class ToolManager;

// The painter's operations as the tool manager and the tools call them. The painter implements it; the
// defaults describe a painter without that part.
class ToolPainterInterface {
public:
    virtual ~ToolPainterInterface() = default;

    virtual Canvas* GetCanvas() = 0;
    virtual LayerManager* GetLayerManager() { return nullptr; }
    virtual Fluid* GetFluid() { return nullptr; }
    virtual PaintColorSource* GetPalette() { return nullptr; }
    virtual ToolManager* GetToolManager() { return nullptr; }
    virtual bool IsArtworkReady() { return true; }

    // Runs the function in the painter thread; by default at once.
    virtual void ExecuteInPainterThread(const std::function<void()>& function, const char* name)
    {
        (void)name;
        function();
    }
    // Queues work of the given event type for the painter's main loop, in order with the pointer events;
    // by default it runs at once.
    virtual void PushToEventsBuffer(int type, const std::function<void()>& function)
    {
        (void)type;
        function();
    }

    // The colour handler: makes the colour the palette's current colour.
    virtual void SetCurrentColor(const QColor& color) { (void)color; }
    // Emits ColorClicked(colour): the colour panel mixes it into its current colour.
    virtual void EmitColorClicked(const QColor& color) { (void)color; }
    // The gradients panel's current gradient, or null.
    virtual const Gradient* GetGradient() { return nullptr; }

    // The fluid view's water display (the fluid parameter showWater).
    virtual bool IsWaterShown() { return false; }
    virtual void SetWaterShown(bool on) { (void)on; }

    // DPI scale of the user interface: round(value * dpi / 96), halves away from zero, at least 1 for a
    // positive value; and the scale's own DPI value (96 when nothing else is known).
    virtual int GetDpi() { return 96; }
    int DpiScale(int value)
    {
        if (value == 0)
            return 0;
        const double v = double(value) * double(GetDpi()) / 96.0;
        const int r = int(v < 0 ? v - 0.5 : v + 0.5);
        return value > 0 && r < 1 ? 1 : r;
    }
    // Registers a function run after every change of the DPI scale (with the new and the old value); by
    // default there are no changes to report.
    virtual void AddDpiCallback(const std::function<void(int, int)>& function) { (void)function; }
};
