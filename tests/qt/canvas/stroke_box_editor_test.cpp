// The box frame of a vector stroke driven by pointer events in view pixels, with the real painter: the
// drag reaches the layer, is one undo step, and undo and redo put both the stroke and the frame back.

#include "qt/canvas/stroke_box_editor.h"

#include "painter/painter_test_support.h"

#include "actions/actions.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

struct BoxEditorFixture {
    BoxEditorFixture()
    {
        set_engine_setting("CPP");
        setup_local(painter, 200, 150);
        layer = add_vector_layer(painter);
        EditorPath stroke;
        for (const auto& p : {Coord2d<float>(40, 50), Coord2d<float>(80, 60), Coord2d<float>(120, 90)})
            stroke.AppendPoint(p.x, p.y, 1.0f, 2, 2);
        stroke.ComputeSplinePoints();
        stroke.PaintParams().width = 6.0f;
        layer->AppendStroke(stroke);
        painter.MainLoop();
    }
    // A canvas point in view pixels.
    QPointF View(float x, float y)
    {
        double vx = x, vy = y;
        if (Viewport* v = painter.GetViewport())
            v->GetMapper().forward.Map(x, y, &vx, &vy);
        return QPointF(vx, vy);
    }
    void Settle()
    {
        painter.MainLoop();
        QCoreApplication::processEvents();
    }
    EditorPath Stroke()
    {
        EditorPath s;
        EXPECT_TRUE(layer->GetStroke(0, &s));
        return s;
    }
    PainterAquarelle painter;
    LayerEditable* layer = nullptr;
};

} // namespace

TEST(StrokeBoxEditor, MoveDragIsOneUndoStepThatRestoresStrokeAndFrame)
{
    BoxEditorFixture f;
    StrokeBoxEditor editor(&f.painter, f.painter.GetViewport());
    EXPECT_FALSE(editor.Bind(f.layer->GetId(), 5));
    EXPECT_FALSE(editor.IsBound());
    ASSERT_TRUE(editor.Bind(f.layer->GetId(), 0));
    ASSERT_GE(editor.GetFrame().mHandles.size(), 9u);
    const EditorPath start = f.Stroke();
    const BoxFrameState frameStart = editor.GetFrameState();
    const int steps = f.painter.GetActions()->GetCount();

    // Far outside the frame the press is the painter's.
    EXPECT_FALSE(editor.MousePress(f.View(190, 5)));
    // Inside: a move. The first held event only starts it; the stroke follows the pointer from the press.
    ASSERT_TRUE(editor.MousePress(f.View(80, 70)));
    EXPECT_TRUE(editor.MouseMove(f.View(86, 72)));
    EXPECT_TRUE(editor.MouseMove(f.View(95, 80)));
    EXPECT_TRUE(editor.MouseRelease(f.View(95, 80)));
    f.Settle();
    EXPECT_EQ(f.painter.GetActions()->GetCount(), steps + 1);
    const EditorPath moved = f.Stroke();
    ASSERT_EQ(moved.GetPointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(moved.GetPoints()[i].x, start.GetPoints()[i].x + 15.0f, 1e-3) << i;
        EXPECT_NEAR(moved.GetPoints()[i].y, start.GetPoints()[i].y + 10.0f, 1e-3) << i;
    }
    const BoxFrameState frameMoved = editor.GetFrameState();
    EXPECT_NEAR(frameMoved.handles[0].x, frameStart.handles[0].x + 15.0f, 1e-3);
    // The layer painted the stroke where it now is.
    const Image* image = f.layer->GetImage();
    EXPECT_GT(image->GetColors()[std::size_t(70) * image->GetWidth() + 95].a, 0);

    f.painter.Undo();
    f.Settle();
    const EditorPath undone = f.Stroke();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(undone.GetPoints()[i].x, start.GetPoints()[i].x) << i;
        EXPECT_EQ(undone.GetPoints()[i].y, start.GetPoints()[i].y) << i;
    }
    EXPECT_EQ(editor.GetFrameState().handles[0].x, frameStart.handles[0].x);
    EXPECT_EQ(editor.GetStrokeCopy().GetPoints()[0].x, start.GetPoints()[0].x);

    f.painter.Redo();
    f.Settle();
    EXPECT_EQ(f.Stroke().GetPoints()[2].x, moved.GetPoints()[2].x);
    EXPECT_EQ(editor.GetFrameState().handles[0].x, frameMoved.handles[0].x);
}

TEST(StrokeBoxEditor, CornerDragScalesTheStrokeAndItsWidthAndDrawsTheFrame)
{
    BoxEditorFixture f;
    StrokeBoxEditor editor(&f.painter, f.painter.GetViewport());
    ASSERT_TRUE(editor.Bind(f.layer->GetId(), 0));
    // Handle 3 is the corner at the larger x and y; dragged outward it scales about the centre.
    const Coord2d<float> corner = editor.GetFrame().mHandles[3];
    EditorPath start = f.Stroke();
    const float w0 = start.GetPaintParams().width;
    ASSERT_TRUE(editor.MousePress(f.View(corner.x, corner.y)));
    editor.MouseMove(f.View(corner.x + 10, corner.y + 7));
    editor.MouseMove(f.View(corner.x + 40, corner.y + 20));
    editor.MouseRelease(f.View(corner.x + 40, corner.y + 20));
    f.Settle();
    EditorPath scaled = f.Stroke();
    const float span0 = start.GetPoints()[2].x - start.GetPoints()[0].x;
    const float span1 = scaled.GetPoints()[2].x - scaled.GetPoints()[0].x;
    EXPECT_GT(span1, span0 * 1.2f);
    EXPECT_GT(scaled.GetPaintParams().width, w0);
    EXPECT_NE(editor.GetFrameState().surfaceScale, 1.0f);

    QImage picture(200, 150, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        editor.Paint(&painter);
    }
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += picture.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(drawn, 100);

    f.painter.Undo();
    f.Settle();
    EXPECT_EQ(f.Stroke().GetPaintParams().width, w0);
    EXPECT_EQ(f.Stroke().GetPoints()[2].x, start.GetPoints()[2].x);
    EXPECT_EQ(editor.GetFrameState().surfaceScale, 1.0f);
}

// The strings side frames only the particle strings the stroke starts from: a stroke without them has
// no such frame, a bundle gathered in one point still gets room to take hold of, and a corner drag
// scales the strings alone as one undo step.
TEST(StrokeBoxEditor, StringsSideScalesOnlyTheStringsAndUndoesThemWithTheFrame)
{
    BoxEditorFixture f;
    StrokeBoxEditor editor(&f.painter, f.painter.GetViewport(), StrokeBoxEditor::STRINGS);
    EXPECT_FALSE(editor.Bind(f.layer->GetId(), 0));

    EditorPath stroke = f.Stroke();
    StringVec strings;
    strings.mCount = 20;
    for (int i = 0; i < StringVec::kCapacity; ++i) {
        strings.mX[i] = 40.0f;
        strings.mY[i] = 50.0f;
    }
    stroke.SetStrings(strings);
    f.layer->ReplaceStroke(0, stroke);
    f.Settle();
    ASSERT_TRUE(editor.Bind(f.layer->GetId(), 0));
    const float zoom = f.painter.GetViewport()->GetScale();
    const auto& gathered = editor.GetFrame().mHandles;
    ASSERT_GE(gathered.size(), 5u);
    EXPECT_NEAR((gathered[1].x - gathered[0].x) * zoom, 2.0f * StrokeBoxEditor::kStringsMargin, 0.5f);

    // Spread along a line from the first point, then framed anew.
    for (int i = 0; i < strings.mCount; ++i)
        strings.mX[i] = 40.0f + 2.0f * float(i);
    stroke.SetStrings(strings);
    f.layer->ReplaceStroke(0, stroke);
    f.Settle();
    editor.Unbind();
    ASSERT_TRUE(editor.Bind(f.layer->GetId(), 0));
    const EditorPath start = f.Stroke();
    const BoxFrameState frameStart = editor.GetFrameState();
    const int steps = f.painter.GetActions()->GetCount();
    const Coord2d<float> pivot = frameStart.handles[4], corner = frameStart.handles[3];
    ASSERT_TRUE(editor.MousePress(f.View(corner.x, corner.y)));
    const Coord2d<float> far = pivot + (corner - pivot) * 2.0f;
    editor.MouseMove(f.View(pivot.x + (corner.x - pivot.x) * 1.5f, pivot.y + (corner.y - pivot.y) * 1.5f));
    editor.MouseMove(f.View(far.x, far.y));
    editor.MouseRelease(f.View(far.x, far.y));
    f.Settle();
    EXPECT_EQ(f.painter.GetActions()->GetCount(), steps + 1);
    const EditorPath scaled = f.Stroke();
    const StringVec& s = scaled.GetStrings();
    EXPECT_NEAR(s.mX[19] - s.mX[0], 2.0f * (strings.mX[19] - strings.mX[0]), 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scaled.GetPoints()[i].x, start.GetPoints()[i].x) << i;
        EXPECT_EQ(scaled.GetPoints()[i].y, start.GetPoints()[i].y) << i;
    }
    EXPECT_EQ(scaled.GetPaintParams().width, start.GetPaintParams().width);
    EXPECT_EQ(scaled.GetSurfaceScale(), start.GetSurfaceScale());
    const BoxFrameState frameScaled = editor.GetFrameState();

    f.painter.Undo();
    f.Settle();
    EXPECT_TRUE(f.Stroke().GetStrings() == start.GetStrings());
    EXPECT_TRUE(editor.GetStrokeCopy().GetStrings() == start.GetStrings());
    EXPECT_EQ(editor.GetFrameState().handles[3].x, frameStart.handles[3].x);
    EXPECT_EQ(editor.GetFrameState().scaleX, frameStart.scaleX);
    f.painter.Redo();
    f.Settle();
    EXPECT_TRUE(f.Stroke().GetStrings() == scaled.GetStrings());
    EXPECT_EQ(editor.GetFrameState().handles[3].x, frameScaled.handles[3].x);
}
