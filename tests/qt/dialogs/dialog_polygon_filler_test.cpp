// The HiRes renderer's dialog: its polygon count for a vector layer's Vorle strokes, and the
// rendering with the chosen polygon detail that accepting asks for.

#include "qt/dialogs/dialog_polygon_filler.h"

#include "painter/painter_test_support.h"

#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "qt/widgets/spinbox.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// A Vorle stroke along a line, with the live brush's values but for its string count and follow mode.
EditorPath filler_test_stroke(Painter& p, int points, int parts, int mode, float y = 40.0f)
{
    EditorPath stroke;
    for (int i = 0; i < points; ++i)
        stroke.AppendPoint(20.0f + 6.0f * float(i), y + float(i % 3), 1.0f, 2, 2);
    stroke.ComputeSplinePoints();
    EditorPathPaintParams paint = stroke.GetPaintParams();
    p.GetBrushVorle()->StoreValues(&paint);
    paint.vorleStrings[StringsParameterIds::PART_NUM] = float(parts);
    paint.vorleStrings[StringsParameterIds::MOUSE_FOLLOW_MODE] = float(mode);
    stroke.SetPaintParams(paint);
    return stroke;
}

QString count_text(const DialogPolygonFiller& dialog)
{
    return dialog.findChild<QLabel*>("labelPolygonsCount")->text();
}

} // namespace

TEST(DialogPolygonFiller, CountsThePolygonsOfEveryVorleStrokeAtTheChosenDetail)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 80);
    DialogPolygonFiller dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "HiRes Renderer");
    auto* spin = dialog.findChild<Spinbox*>("spinboxDetail");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 5);
    EXPECT_EQ(dialog.GetDetail(), 1);
    // Before it is given a layer, the label keeps its text.
    EXPECT_EQ(dialog.CountPolygons(), -1);
    dialog.UpdatePolygonsCount();
    EXPECT_EQ(count_text(dialog), "Total polygons:");

    // It counts the copy of the strokes it was given, and keeps the layer's document and id.
    dialog.SetLayer(7, 3, {});
    EXPECT_EQ(dialog.GetDocument(), 7u);
    EXPECT_EQ(dialog.GetLayerId(), 3);
    EXPECT_EQ(dialog.CountPolygons(), 0);
    struct Case {
        int points, parts, mode, detail;
        qint64 expected;
    };
    // n x 4^d per control point past the second; strings are capped at 301 particles, 300 in follow
    // mode 2.
    const std::vector<Case> cases = {
        {2, 100, 0, 1, 0},
        {3, 100, 0, 1, 400},
        {12, 100, 0, 1, 4000},
        {12, 100, 0, 2, 16000},
        {5, 50, 1, 3, 3 * 50 * 64},
        {4, 400, 0, 5, 2 * 301 * 1024},
        {4, 301, 2, 5, 2 * 300 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, detail " << c.detail);
        dialog.SetLayer(7, 3, {filler_test_stroke(p, c.points, c.parts, c.mode)});
        spin->setValue(c.detail);
        EXPECT_EQ(dialog.CountPolygons(), c.expected);
        dialog.UpdatePolygonsCount();
        EXPECT_EQ(count_text(dialog).toStdString(),
                  QString("Number of polygons to render: %1").arg(c.expected).toStdString());
    }
    // Past 2^31: counted as it is.
    EXPECT_EQ(BrushVorle::CountStrokePolygons(filler_test_stroke(p, 8002, 301, 0), 5),
              qint64(8000) * 301 * 1024);
    // Several strokes add up; a plain ribbon has no polygons.
    EditorPath ribbon;
    ribbon.AppendPoint(5, 5, 1, 2, 2);
    ribbon.AppendPoint(50, 9, 1, 2, 2);
    ribbon.AppendPoint(60, 20, 1, 2, 2);
    dialog.SetLayer(7, 3, {filler_test_stroke(p, 3, 100, 0), ribbon, filler_test_stroke(p, 4, 100, 0)});
    spin->setValue(1);
    EXPECT_EQ(dialog.CountPolygons(), 400 + 800);
    // The spin box updates the label at once.
    spin->setValue(2);
    EXPECT_EQ(count_text(dialog).toStdString(), "Number of polygons to render: 4800");
    // Opening counts again from the strokes given last.
    dialog.SetLayer(7, 3, {filler_test_stroke(p, 7, 100, 0)});
    dialog.open();
    EXPECT_EQ(count_text(dialog).toStdString(), "Number of polygons to render: 8000");
    dialog.reject();
}

TEST(DialogPolygonFiller, HiResRenderPaintsVorleStrokesWithPolygonsAndNormalRenderRestoresThem)
{
    set_engine_setting("CPP");
    PainterAquarelle p;
    setup_local(p, 120, 80);
    LayerEditable* layer = add_vector_layer(p);
    layer->SetStrokes({filler_test_stroke(p, 8, 20, 0)});
    p.MainLoop();
    const Image* image = layer->GetImage();
    auto bytes = [image] {
        return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    };
    const std::vector<unsigned char> normal = bytes();
    int painted = 0;
    for (int i = 0; i < image->GetPixelCount(); ++i)
        painted += image->GetColors()[i].a != 0;
    ASSERT_GT(painted, 50);

    // No vector layer has the id: nothing is rendered.
    EXPECT_FALSE(p.RenderVectorLayer(layer->GetId() + 100, true, 2));
    EXPECT_FALSE(layer->IsHiRes());
    ASSERT_TRUE(p.RenderVectorLayer(layer->GetId(), true, 2));
    EXPECT_TRUE(layer->IsHiRes());
    EXPECT_EQ(layer->GetHiResPolygonDetail(), 2);
    const std::vector<unsigned char> polygons = bytes();
    EXPECT_NE(polygons, normal);
    // The stroke itself keeps the values it was drawn with.
    EditorPath kept;
    ASSERT_TRUE(layer->GetStroke(0, &kept));
    EXPECT_EQ(kept.GetPaintParams().vorleBrush[BrushVorleParameterIds::DO_FILL_POLYGONS], 0.0f);

    ASSERT_TRUE(p.RenderVectorLayer(layer->GetId(), false));
    EXPECT_EQ(layer->GetHiResPolygonDetail(), 0);
    EXPECT_EQ(bytes(), normal);
}
