#pragma once

#include <QObject>

#include <functional>

class Canvas;
class Fluid;
class LayerManager;
class Mouse;
class Viewport;

// The painter's operations as the document model calls them.
class PainterInterface {
public:
    virtual ~PainterInterface() = default;

    // The document canvas.
    virtual Canvas* GetCanvas() = 0;
    // Runs the function in the painter thread; by default at once.
    virtual void ExecuteInPainterThread(const std::function<void()>& function, const char* name)
    {
        (void)name;
        function();
    }
    // Dries the wet paint of the fluid engine into the active fluid layer; by default nothing.
    virtual void DryFluidToActiveLayer(bool) {}
    virtual Mouse* GetMouse() { return nullptr; }
    // The document's layers and the watercolour simulation; null where a painter has none.
    virtual LayerManager* GetLayerManager() { return nullptr; }
    virtual Fluid* GetFluid() { return nullptr; }
    virtual Viewport* GetViewport() { return nullptr; }
};

// The painter as a Qt object: its slots and the signals by which it reports.
class PainterQtInterface : public QObject, public PainterInterface {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PainterQtInterface() override = default;
};
