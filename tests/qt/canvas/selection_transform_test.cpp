#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/selection_shapes.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/dpi_manager.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>

#include <memory>

namespace {

QMouseEvent pointer_event(QEvent::Type type, QPointF p, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                       Qt::NoModifier);
}

// A closed triangle as the selection overlay hands it over, with the view zoomed by zoom.
struct EditedPolygon {
    explicit EditedPolygon(double zoom = 1.0)
    {
        QPainterPath path;
        path.moveTo(10, 10);
        path.lineTo(110, 10);
        path.lineTo(60, 90);
        path.closeSubpath();
        shape = std::make_unique<SelectionShapePolygonTransform>(
            [this]() { ++finished; }, [this]() { ++cancelled; }, path.toFillPolygon(QTransform()));
        const AffineTransformMapper m = AffineTransformMapper::ScaleShift(zoom, 0.0, 0.0);
        shape->SetMappers(m, m.Inverted());
    }
    void Press(QPointF p)
    {
        QMouseEvent e = pointer_event(QEvent::MouseButtonPress, p, Qt::LeftButton);
        shape->MousePress(&e, p);
    }
    void Move(QPointF p, Qt::MouseButtons buttons)
    {
        QMouseEvent e = pointer_event(QEvent::MouseMove, p, buttons);
        shape->MouseMove(&e, p);
    }
    int Cursor() const
    {
        int id = -1;
        return shape->GetCursor(&id, nullptr) ? id : 0;
    }
    std::unique_ptr<SelectionShapePolygonTransform> shape;
    int finished = 0, cancelled = 0;
};

} // namespace

TEST(SelectionShapePolygonTransform, GrabsTheNearestVertexWithinTwelveViewPixels)
{
    EditedPolygon e;
    ASSERT_EQ(e.shape->GetPolygon().size(), 4) << "three vertices and the closing point";
    EXPECT_EQ(e.shape->GetKind(), 5);
    const QPolygonF& poly = e.shape->GetPolygon();
    struct Case {
        QPointF p;
        int vertex;
    } cases[] = {
        {{10, 10}, 0}, {{21.9, 10}, 0}, {{22, 10}, -1}, {{105, 12}, 1}, {{60, 80}, 2}, {{60, 50}, -1},
        // Halfway between vertices 0 and 1 of a squeezed polygon comes later: see below.
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.shape->FindVertexAt(poly, c.p), c.vertex) << c.p.x() << "," << c.p.y();
    // Two vertices equally near: the lower index.
    const QPolygonF close({QPointF(0, 0), QPointF(10, 0), QPointF(5, 20), QPointF(0, 0)});
    EXPECT_EQ(e.shape->FindVertexAt(close, QPointF(5, 0)), 0);
    EXPECT_EQ(e.shape->FindVertexAt(close, QPointF(6, 0)), 1);
    EXPECT_EQ(e.shape->FindVertexAt(QPolygonF({QPointF(0, 0)}), QPointF(0, 0)), -1);

    // Zoomed in four times, 12 view pixels are 3 canvas units.
    EditedPolygon zoomed(4.0);
    EXPECT_EQ(zoomed.shape->FindVertexAt(zoomed.shape->GetPolygon(), QPointF(12.9, 10)), 0);
    EXPECT_EQ(zoomed.shape->FindVertexAt(zoomed.shape->GetPolygon(), QPointF(13, 10)), -1);
}

TEST(SelectionShapePolygonTransform, DragsVerticesKeepsItClosedAndAcceptsOnAClickAway)
{
    EditedPolygon e;
    // Hovering a vertex shows the edit cursor; leaving it takes it away.
    e.Move(QPointF(12, 11), Qt::NoButton);
    EXPECT_EQ(e.shape->GetActiveVertex(), 0);
    EXPECT_EQ(e.Cursor(), int(CursorId::BASIC_EDIT2));
    e.Move(QPointF(50, 50), Qt::NoButton);
    EXPECT_EQ(e.Cursor(), 0);

    // Vertex 0 dragged by (-5, 20): the closing point goes with it, the path follows.
    e.Press(QPointF(12, 11));
    EXPECT_EQ(e.finished, 0);
    e.Move(QPointF(10, 21), Qt::LeftButton);
    e.Move(QPointF(7, 31), Qt::LeftButton);
    const QPolygonF& poly = e.shape->GetPolygon();
    EXPECT_EQ(poly[0], QPointF(5, 30));
    EXPECT_EQ(poly[3], QPointF(5, 30));
    EXPECT_EQ(poly[1], QPointF(110, 10));
    EXPECT_TRUE(e.shape->GetPath().contains(QPointF(20, 30)));
    EXPECT_FALSE(e.shape->GetPath().contains(QPointF(12, 11)));

    // Another vertex, then a click far from all of them accepts.
    e.Move(QPointF(60, 90), Qt::NoButton);
    e.Press(QPointF(60, 90));
    e.Move(QPointF(60, 120), Qt::LeftButton);
    EXPECT_EQ(e.shape->GetPolygon()[2], QPointF(60, 120));
    e.Move(QPointF(60, 120), Qt::NoButton);
    e.Press(QPointF(300, 300));
    EXPECT_EQ(e.finished, 1);
    EXPECT_EQ(e.cancelled, 0);

    // Keys: Esc cancels, Return and Enter finish.
    struct Key {
        int key;
        int finished, cancelled;
    } keys[] = {{Qt::Key_Escape, 0, 1}, {Qt::Key_Return, 1, 0}, {Qt::Key_Enter, 1, 0}, {Qt::Key_A, 0, 0}};
    for (const Key& k : keys) {
        EditedPolygon p;
        QKeyEvent ev(QEvent::KeyPress, k.key, Qt::NoModifier);
        EXPECT_EQ(p.shape->KeyPress(&ev), k.key != Qt::Key_A);
        EXPECT_EQ(p.finished, k.finished) << k.key;
        EXPECT_EQ(p.cancelled, k.cancelled) << k.key;
    }
}

namespace {

template <class Overlay> struct OpenSelectionOverlay {
    explicit OpenSelectionOverlay(bool ellipse)
    {
        QPainterPath path;
        if (ellipse)
            path.addEllipse(QRectF(0, 0, 100, 50));
        else
            path.addRect(QRectF(0, 0, 100, 50));
        behaviour = std::make_shared<SelectionBehaviour>(
            path, [this](const AffineTransformMapper& m) { confirmed = to_qtransform(m); }, []() {});
        overlay = std::make_unique<Overlay>();
        overlay->Open(behaviour, nullptr, AffineTransformMapper(), AffineTransformMapper(),
                      AffineTransform());
        overlay->GetSnapHandler()->mEnabled = false;
    }
    QPointF Drag(QPointF from, QPointF to, QPointF content)
    {
        overlay->BeginDrag(from, from);
        overlay->ApplyDrag(to, to);
        const QPointF p = overlay->GetTransform().ToQTransform().map(content);
        overlay->FinishTransformation(nullptr, nullptr);
        return p;
    }
    std::shared_ptr<SelectionBehaviour> behaviour;
    std::unique_ptr<Overlay> overlay;
    QTransform confirmed;
};

} // namespace

TEST(SelectionTransformOverlay, EllipseHandlesSitOnTheEdgeMiddlesAndOnlyTheEllipseMoves)
{
    ASSERT_EQ(TransformOverlay::HandleRadius(), 16.0f);
    OpenSelectionOverlay<SelectionTransformOverlayEllipse> o(true);
    struct Case {
        QPointF p;
        int kind;
    } cases[] = {
        {{50, 0}, TransformHandleKind::EdgeTopBottom},
        {{50, 50}, TransformHandleKind::EdgeTopBottom},
        {{0, 25}, TransformHandleKind::EdgeLeftRight},
        {{100, 25}, TransformHandleKind::EdgeLeftRight},
        // A radius away is not on the handle (the band takes it); a hair less is.
        {{50, -16}, TransformHandleKind::Rotate},
        {{50, -15.99}, TransformHandleKind::EdgeTopBottom},
        {{50, 25}, TransformHandleKind::Move},
        {{80, 25}, TransformHandleKind::Move},
        // The box's corner, outside the ellipse, turns it.
        {{3, 3}, TransformHandleKind::Rotate},
        {{0, 0}, TransformHandleKind::Rotate},
        {{-100, 25}, TransformHandleKind::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.overlay->HitTestAt(c.p), c.kind) << c.p.x() << "," << c.p.y();
    const std::vector<QPointF> snap = {{50, 0}, {50, 50}, {0, 25}, {100, 25}};
    EXPECT_EQ(o.overlay->GetSnapHandler()->GetPoints(), snap);

    // The right handle drags the right edge alone; the top handle the top edge about the bottom.
    EXPECT_EQ(o.Drag(QPointF(100, 25), QPointF(150, 25), QPointF(100, 25)), QPointF(150, 25));
    OpenSelectionOverlay<SelectionTransformOverlayEllipse> top(true);
    const QPointF t = top.Drag(QPointF(50, 0), QPointF(50, -50), QPointF(50, 0));
    EXPECT_NEAR(t.y(), -50, 1e-9);
    EXPECT_NEAR(top.overlay->GetTransform().ToQTransform().map(QPointF(50, 50)).y(), 50, 1e-9);

    // The DPI scales the handle radius: 24 pixels at 1.5 times 96.
    DpiManager::Instance().SetDpi(144.0f);
    EXPECT_EQ(o.overlay->HitTestAt(QPointF(100 * 1.5, 25 - 23)), TransformHandleKind::EdgeLeftRight);
    DpiManager::Instance().SetDpi(96.0f);
}

TEST(SelectionTransformOverlay, RectangleHasCornerHandlesAndAStrictInside)
{
    OpenSelectionOverlay<SelectionTransformOverlayRectangle> o(false);
    struct Case {
        QPointF p;
        int kind;
    } cases[] = {
        {{0, 0}, TransformHandleKind::CornerPrimary},
        {{100, 0}, TransformHandleKind::CornerSecondary},
        {{0, 50}, TransformHandleKind::CornerSecondary},
        {{100, 50}, TransformHandleKind::CornerPrimary},
        // No edge handles; the border itself is not inside.
        {{50, 0}, TransformHandleKind::Rotate},
        {{50, 1}, TransformHandleKind::Move},
        {{50, 25}, TransformHandleKind::Move},
        {{200, 200}, TransformHandleKind::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.overlay->HitTestAt(c.p), c.kind) << c.p.x() << "," << c.p.y();
    // The bottom-right corner dragged out doubles the shape about the top-left corner, and Confirm
    // hands that transform back.
    EXPECT_EQ(o.Drag(QPointF(100, 50), QPointF(200, 100), QPointF(100, 50)), QPointF(200, 100));
    o.overlay->show();
    o.overlay->Confirm();
    EXPECT_EQ(o.confirmed.map(QPointF(100, 50)), QPointF(200, 100));
}
