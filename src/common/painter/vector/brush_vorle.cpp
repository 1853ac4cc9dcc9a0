/*
 * Records mouse samples as a path and shows it as the live stroke of a vector layer until it is
 * committed. A press fixes the target layer's id and the paint, updates append samples and repaint
 * just the changed part, and Commit turns the result into a stroke of the layer. The layer is
 * looked up by id each time, so no pointer to it is kept between events.
 */
#include "painter/vector/brush_vorle.h"

#include "input/mouse.h"
#include "painter/brushes/paint_color_source.h"
#include "painter/layers/layer_manager.h"
#include "painter/vector/layer_editable.h"
#include "painter/vector/stroke_renderer.h"

#include <algorithm>
#include <cmath>

BrushVorle::BrushVorle(const Mouse* mouse, int width, int height, PaintColorSource* palette,
                       LayerManager* layers)
    : Brush(ToolId::VORLE, mouse, width, height), mpPalette(palette), mpLayers(layers)
{
}

BrushVorle::~BrushVorle() = default;

LayerEditable* BrushVorle::TargetLayer() const
{
    if (!mpLayers || mLayerId < 0)
        return nullptr;
    return dynamic_cast<LayerEditable*>(mpLayers->GetLayerById(mLayerId));
}

void BrushVorle::SetStrokeWidth(float width)
{
    // NaN or infinity keeps the old width; clamping alone would turn NaN into kMinWidth.
    if (std::isfinite(width))
        mStrokeWidth = std::max(kMinWidth, std::min(width, kMaxWidth));
}

void BrushVorle::SetStrokeOpacity(float opacity)
{
    if (std::isfinite(opacity))
        mStrokeOpacity = std::max(0.0f, std::min(opacity, 1.0f));
}

void BrushVorle::IncreaseSize()
{
    SetStrokeWidth(mStrokeWidth * 1.25f);
}

void BrushVorle::DecreaseSize()
{
    SetStrokeWidth(mStrokeWidth / 1.25f);
}

void BrushVorle::ChangeSize(float delta)
{
    SetStrokeWidth(mStrokeWidth + delta);
}

void BrushVorle::MousePress(const Mouse& mouse)
{
    mPath = EditorPath();
    mRenderedPoints = 0;
    Layer* current = mpLayers ? mpLayers->GetCurrentLayer() : nullptr;
    mLayerId = dynamic_cast<LayerEditable*>(current) ? current->GetId() : -1;
    if (mLayerId < 0) {
        // Not a vector layer: this stroke records nothing.
        mDrawing = false;
        return;
    }
    EditorPathPaintParams paint;
    if (mpPalette)
        paint.colour = mpPalette->GetCurrentColor();
    // The palette's alpha is overridden; the stroke's transparency is carried by paint.opacity.
    paint.colour.a = 255;
    paint.width = mStrokeWidth;
    paint.opacity = mStrokeOpacity;
    mPath.SetPaintParams(paint);
    AddSample(mouse.pos.x, mouse.pos.y, GetPressure());
}

void BrushVorle::AddSample(float x, float y, float pressure)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const auto& points = mPath.GetPoints();
    // Samples too close to the last kept point are dropped, so a resting mouse does not pile up
    // points; the first is always kept.
    if (!points.empty() && std::hypot(x - points.back().x, y - points.back().y) < kMinPointDistance)
        return;
    mPath.AppendPoint(x, y, std::isfinite(pressure) ? pressure : 0.0f, 2, 1);
}

void BrushVorle::UpdateInternal(const AffineTransformMapper&)
{
    if (!mDrawing || !mpMouse)
        return;
    LayerEditable* layer = TargetLayer();
    if (!layer) {
        mDrawing = false;
        return;
    }
    AddSample(mpMouse->pos.x, mpMouse->pos.y, GetPressure());
    const int n = mPath.GetPointCount();
    if (n == mRenderedPoints)
        return;
    mPath.ComputeSplinePoints();
    // A new point reshapes the curve up to two segments back.
    EditorPath tail;
    tail.SetPaintParams(mPath.GetPaintParams());
    // With 10 points rendered and 11 now, the tail holds points 7 to 10, so the box covers the
    // reshaped segments without measuring the whole path.
    for (int i = std::max(0, mRenderedPoints - 3); i < n; ++i)
        tail.AppendPoint(mPath.GetPoints()[i]);
    tail.ComputeSplinePoints();
    const BoundingBox<int> changed = StrokeRenderer::PaintedPixelBox(tail);
    mRenderedPoints = n;
    layer->SetLiveStroke(mPath, changed);
    mStrokeBox.Add(changed);
}

void BrushVorle::Commit()
{
    LayerEditable* layer = TargetLayer();
    // Cleared only after the lookup. A second Commit for the same stroke then finds no layer and
    // does nothing.
    mLayerId = -1;
    if (!layer)
        return;
    if (mPath.GetPointCount() == 0) {
        layer->DropLiveStroke();
        return;
    }
    mPath.ComputeSplinePoints();
    mPath.DetectSnapPoints(1.0f);
    layer->SetLiveStroke(mPath, StrokeRenderer::PaintedPixelBox(mPath));
    // Copied before the commit, since the callback needs the strokes from both sides of it.
    const std::vector<EditorPath> before = layer->GetStrokes();
    if (!layer->CommitLiveStroke())
        return;
    // The old count is the new stroke's index: after 3 strokes it is 3.
    layer->SetSelectedStroke(int(before.size()));
    if (mStrokeFinished)
        mStrokeFinished(layer->GetId(), before, layer->GetStrokes());
}

void BrushVorle::MouseRelease()
{
    if (mpMouse && mLayerId >= 0)
        AddSample(mpMouse->pos_release.x, mpMouse->pos_release.y, GetPressure());
    Commit();
    // The qualified call runs the base version; the override would commit again.
    Brush::FinishDrawing();
}

void BrushVorle::FinishDrawing()
{
    Commit();
    Brush::FinishDrawing();
}
