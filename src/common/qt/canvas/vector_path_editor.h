#pragma once

#include "core/affine_transform_mapper.h"
#include "painter/vector/editor_path.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

class Painter;
class LayerEditable;
class QPainter;

// The path editor of vector layers, on the canvas widget: it shows the selected stroke's curve and
// nodes, selects a stroke on Ctrl+click, and drags a node (its neighbours follow with a raised-cosine
// falloff). Changes run in the painter thread; a finished drag is one undo step. The canvas widget binds
// it to the current layer through the layer manager's current-layer callback.
class VectorPathEditor : public QObject {
    Q_OBJECT

public:
    // Node hit radius and node size, in view pixels.
    static constexpr float kNodeRadius = 8.0f;

    VectorPathEditor(Painter* painter, std::function<AffineTransformMapper()> canvasToView,
                     QObject* parent = nullptr);
    ~VectorPathEditor() override;

    // Follows the current layer from now on (the canvas widget calls it once the painter is up).
    void Attach();
    // The layer the editor works on: -1 when the current layer is no vector layer.
    int GetLayerId() const { return mLayerId; }
    void SetLayerId(int id);

    // Pointer input in view coordinates; true when the editor took the event (the painter must not).
    bool MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF view);
    bool MouseMove(QPointF view);
    bool MouseRelease(QPointF view);
    bool IsDragging() const { return mDragIndex >= 0; }

    void Paint(QPainter* painter) const;

    // The view position of node i of the selected stroke; false when there is none.
    bool GetNodeViewPosition(int i, QPointF* out) const;

signals:
    void Changed();

private:
    LayerEditable* Layer() const;
    QPointF ToView(float x, float y) const;
    Coord2d<float> ToCanvas(QPointF view) const;
    float ViewScale() const;

    Painter* mpPainter;
    std::function<AffineTransformMapper()> mCanvasToView;
    int mLayerId = -1;
    // The drag: the stroke and node, its falloff, the stroke list before, the start in canvas units.
    int mDragStroke = -1;
    int mDragIndex = -1;
    EditorPath mDragStart;
    EditorPath::Falloff mFalloff;
    std::vector<EditorPath> mBefore;
    Coord2d<float> mDragOrigin;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
