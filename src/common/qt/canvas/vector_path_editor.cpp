#include "qt/canvas/vector_path_editor.h"

#include "actions/action_vector_strokes.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/vector/layer_editable.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

VectorPathEditor::VectorPathEditor(Painter* painter, std::function<AffineTransformMapper()> canvasToView,
                                   QObject* parent)
    : QObject(parent), mpPainter(painter), mCanvasToView(std::move(canvasToView))
{
}

VectorPathEditor::~VectorPathEditor()
{
    mAlive.reset();
}

void VectorPathEditor::Attach()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return;
    const std::weak_ptr<int> alive = mAlive;
    layers->AddCurrentLayerChangedCallback(
        thread(),
        [this, alive, layers](int id) {
            if (alive.expired())
                return;
            SetLayerId(dynamic_cast<LayerEditable*>(layers->GetLayerById(id)) ? id : -1);
        },
        true);
}

void VectorPathEditor::SetLayerId(int id)
{
    if (id == mLayerId)
        return;
    mLayerId = id;
    mDragIndex = -1;
    mDragStroke = -1;
    emit Changed();
}

LayerEditable* VectorPathEditor::Layer() const
{
    LayerManager* layers = mpPainter && mLayerId >= 0 ? mpPainter->GetLayerManager() : nullptr;
    return layers ? dynamic_cast<LayerEditable*>(layers->GetLayerById(mLayerId)) : nullptr;
}

QPointF VectorPathEditor::ToView(float x, float y) const
{
    double vx = x, vy = y;
    if (mCanvasToView)
        mCanvasToView().forward.Map(x, y, &vx, &vy);
    return QPointF(vx, vy);
}

Coord2d<float> VectorPathEditor::ToCanvas(QPointF view) const
{
    double x = view.x(), y = view.y();
    if (mCanvasToView)
        mCanvasToView().inverse.Map(view.x(), view.y(), &x, &y);
    return Coord2d<float>(float(x), float(y));
}

float VectorPathEditor::ViewScale() const
{
    const double s = mCanvasToView ? mCanvasToView().scale_x : 1.0;
    return s > 0.0 && std::isfinite(s) ? float(s) : 1.0f;
}

bool VectorPathEditor::GetNodeViewPosition(int i, QPointF* out) const
{
    LayerEditable* layer = Layer();
    EditorPath stroke;
    if (!layer || !layer->GetStroke(layer->GetSelectedStroke(), &stroke) || i < 0 ||
        i >= stroke.GetPointCount())
        return false;
    *out = ToView(stroke.GetPoints()[i].x, stroke.GetPoints()[i].y);
    return true;
}

bool VectorPathEditor::MousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF view)
{
    LayerEditable* layer = Layer();
    if (!layer || button != Qt::LeftButton || mDragIndex >= 0)
        return false;
    const Coord2d<float> at = ToCanvas(view);
    const float scale = ViewScale();
    if (modifiers & Qt::ControlModifier) {
        // Ctrl+click picks the stroke under the pointer (or none).
        layer->SetSelectedStroke(layer->FindStrokeAt(at.x, at.y, kNodeRadius / scale));
        emit Changed();
        return true;
    }
    const int selected = layer->GetSelectedStroke();
    EditorPath stroke;
    if (!layer->GetStroke(selected, &stroke))
        return false;
    std::vector<int> hits;
    EditorPath::FindPointsInRadius(kNodeRadius / scale, at.x, at.y, true, stroke.GetPoints(), hits);
    if (hits.empty())
        return false;
    // The nearest node under the pointer.
    int best = hits.front();
    float bestDistance = 1e30f;
    for (int i : hits) {
        const float d = std::hypot(stroke.GetPoints()[i].x - at.x, stroke.GetPoints()[i].y - at.y);
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    mBefore = layer->GetStrokes();
    mDragStroke = selected;
    mDragIndex = best;
    mDragStart = stroke;
    mDragOrigin = at;
    mDragStart.ComputeFalloff(best, mFalloff, scale);
    return true;
}

bool VectorPathEditor::MouseMove(QPointF view)
{
    if (mDragIndex < 0)
        return false;
    const Coord2d<float> at = ToCanvas(view);
    EditorPath moved = mDragStart;
    moved.MoveWithFalloff(mFalloff, at.x - mDragOrigin.x, at.y - mDragOrigin.y, mDragIndex);
    const int id = mLayerId, index = mDragStroke;
    Painter* painter = mpPainter;
    painter->ExecuteInPainterThread(
        [painter, id, index, moved] {
            if (auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetLayerById(id)))
                layer->ReplaceStroke(index, moved);
        },
        "VectorPathEditor::MouseMove");
    emit Changed();
    return true;
}

bool VectorPathEditor::MouseRelease(QPointF view)
{
    if (mDragIndex < 0)
        return false;
    MouseMove(view);
    const int id = mLayerId, index = mDragStroke;
    std::vector<EditorPath> before = std::move(mBefore);
    mBefore.clear();
    mDragIndex = -1;
    mDragStroke = -1;
    Painter* painter = mpPainter;
    // After the last move (the jobs run in order): one undo step for the whole drag.
    painter->ExecuteInPainterThread(
        [painter, id, index, before] {
            auto* layer = dynamic_cast<LayerEditable*>(painter->GetLayerManager()->GetLayerById(id));
            if (!layer || !painter->GetActions())
                return;
            painter->GetActions()->Add(new ActionVectorStrokes(ActionType::ACTION_MOVE_POINTS, id,
                                                               painter->GetLayerManager(), before,
                                                               layer->GetStrokes(), index));
        },
        "VectorPathEditor::MouseRelease");
    emit Changed();
    return true;
}

void VectorPathEditor::Paint(QPainter* painter) const
{
    LayerEditable* layer = Layer();
    EditorPath stroke;
    if (!layer || !layer->GetStroke(layer->GetSelectedStroke(), &stroke))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath curve;
    const auto& samples = stroke.GetCurve();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const QPointF p = ToView(samples[i].x, samples[i].y);
        if (i == 0)
            curve.moveTo(p);
        else
            curve.lineTo(p);
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 255, 200), 3.0));
    painter->drawPath(curve);
    painter->setPen(QPen(QColor(30, 120, 255), 1.5));
    painter->drawPath(curve);
    const float r = kNodeRadius * 0.5f;
    for (const PathPoint& p : stroke.GetPoints()) {
        if (!p.isSnap)
            continue;
        const QPointF v = ToView(p.x, p.y);
        painter->setPen(QPen(QColor(30, 120, 255), 1.5));
        painter->setBrush(QColor(255, 255, 255));
        painter->drawRect(QRectF(v.x() - r, v.y() - r, 2 * r, 2 * r));
    }
    painter->restore();
}
