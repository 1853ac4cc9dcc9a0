#pragma once

#include "painter/brushes/brush.h"
#include "painter/vector/editor_path.h"

#include <functional>
#include <vector>

class LayerEditable;
class LayerManager;
class PaintColorSource;

// The brush of vector layers: it records the pointer samples (canvas coordinates, with pressure) of a
// stroke as the control points of an editable path, shows the stroke while it is drawn, and hands the
// finished stroke to the layer. Works only on editable layers; elsewhere a press draws nothing.
class BrushVorle : public Brush {
public:
    // Samples closer than this (canvas pixels) to the previous point add nothing.
    static constexpr float kMinPointDistance = 2.0f;
    static constexpr float kMinWidth = 0.5f;
    static constexpr float kMaxWidth = 500.0f;

    // Told of every committed stroke: the layer, its strokes before and after.
    using StrokeFinished = std::function<void(int layerId, const std::vector<EditorPath>& before,
                                              const std::vector<EditorPath>& after)>;

    BrushVorle(const Mouse* mouse, int width, int height, PaintColorSource* palette, LayerManager* layers);
    ~BrushVorle() override;

    void MousePress(const Mouse& mouse) override;
    void MouseRelease() override;
    void FinishDrawing() override;
    void UpdateInternal(const AffineTransformMapper& mapper) override;
    void UpdateParameterTargets() override {}
    void IncreaseSize() override;
    void DecreaseSize() override;
    void ChangeSize(float delta) override;

    void SetStrokeFinished(StrokeFinished function) { mStrokeFinished = std::move(function); }

    // The look of the next stroke (its colour comes from the palette at the press).
    float GetStrokeWidth() const { return mStrokeWidth; }
    void SetStrokeWidth(float width);
    float GetStrokeOpacity() const { return mStrokeOpacity; }
    void SetStrokeOpacity(float opacity);

    const EditorPath& GetPath() const { return mPath; }

protected:
    float GetCursorSize() override { return mStrokeWidth * 0.5f; }

private:
    LayerEditable* TargetLayer() const;
    void AddSample(float x, float y, float pressure);
    void Commit();

    PaintColorSource* mpPalette;
    LayerManager* mpLayers;
    EditorPath mPath;
    int mLayerId = -1;
    int mRenderedPoints = 0;
    float mStrokeWidth = 12.0f;
    float mStrokeOpacity = 1.0f;
    StrokeFinished mStrokeFinished;
};
