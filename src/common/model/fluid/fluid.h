#pragma once

#include "model/fluid/fluid_params.h"

#include <QObject>

#include <atomic>

class FluidEngine;
class Image;
class LayerManager;

// The whole-layer fluid changes that the engines announce.
struct FluidActionType {
    enum Enum { DryAll = 2, WetAll = 3, FastDry = 4 };
};

// The painter's handle on the watercolour simulation: owns the parameters, links the engine in use
// to the current fluid layer's image and structure map and drives the engine once per pass.
class Fluid : public QObject {
    Q_OBJECT
public:
    Fluid();
    ~Fluid() override;

    void ResetToDefaults(bool resetTilt);
    // The engine in use; its parameters become this object's and its owner this object.
    void AttachEngine(FluidEngine* engine);
    FluidEngine* GetEngine() const { return mpEngine.load(); }
    // The image and structure map of the current fluid layer (both canvas-sized), or nulls.
    void SetTarget(Image* image, float* structure);
    Image* GetTargetImage() const { return mpTargetImage; }
    float* GetTargetStructure() const { return mpTargetStructure; }
    FluidParams& GetParams() { return mParams; }

    // Links the document: structure reloads on layer changes, the paper colour as background.
    void SetLayerManager(LayerManager* layerManager);
    LayerManager* GetLayerManager() const { return mpLayerManager; }
    // Registers on the layer manager's drawing callbacks a forwarder to the engine in use (the
    // painter's set-up does this once): paper background, structure sums and relief shading.
    void RegisterDrawLayerCallback();
    // One update of the simulation and its rendering; does nothing without a target image. Commits
    // the parameters first; paper and rendering settings that the commit changed reload the paper,
    // re-render the engine or recomposite the canvas.
    void UpdateAndRender(int mode);
    int NextDebugCycle();
    void EmitActionFluidEnd(FluidActionType::Enum type) { emit ActionFluidEnd(int(type)); }

    int mDebugCycle = 0;
    int mShownLayer = 19;
    int mLastUpdateResult = 0;

signals:
    void ActionFluidEnd(int type);

private:
    FluidParams mParams;
    // Read by the compositing callback and the layer observers, which may run on other threads.
    std::atomic<FluidEngine*> mpEngine{nullptr};
    Image* mpTargetImage = nullptr;
    float* mpTargetStructure = nullptr;
    // The background from the paper colour and visibility parameters.
    void ApplyBackground();

    LayerManager* mpLayerManager = nullptr;
};
