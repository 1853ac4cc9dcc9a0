// A tool picked in the Tools panel that cannot paint on the current vector layer: a stroke with it says
// why in the status line, until the next press, and changes nothing, where the layer's own Vorle brush
// draws its stroke.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// What a stroke on the vector layer could change.
struct VectorState {
    // Stays -1 unless the current layer is a LayerEditable, so layerId >= 0 doubles as the check
    // that a vector layer is current.
    int layerId = -1;
    ToolId::Enum tool = ToolId::NONE;
    std::size_t strokes = 0;
    std::vector<unsigned char> pixels;
    // The action list's current index plus one; a recorded stroke raises it by one, and a refused
    // one must leave it alone.
    int steps = 0;
};

// Reads the state inside in_painter, where the lambda fills the local s by reference, so s is
// complete only because in_painter returns after the lambda has run. On any other kind of layer
// only tool and steps are filled in, and the rest keeps its defaults.
VectorState vector_state(MainWindow& window)
{
    VectorState s;
    in_painter(window, [&s](Painter* p) {
        s.tool = p->GetToolManager()->mActiveToolId;
        s.steps = p->GetActions()->GetCurrentIndex() + 1;
        if (auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer())) {
            s.layerId = layer->GetId();
            s.strokes = layer->GetStrokes().size();
            const Image* image = layer->GetImage();
            // A byte copy rather than a pointer, so that a later snapshot can be compared with
            // this one after the painter has gone on working on the image.
            s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
        }
    });
    return s;
}

} // namespace

TEST(MainWindowBrushLayerKind, ABrushThatCannotPaintOnAVectorLayerSaysSoAndChangesNothing)
{
    test_support::clear_settings();
    // Records message boxes for the whole test; the last check needs the list empty, since a
    // refusal belongs in the status line only.
    test_support::MessageRecorder boxes;
    MainWindow window;
    main_window_test::KeyRouter router(window);
    window.StartPeriodicUpdate();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    Painter* painter = painter_of(window);

    // The Layers panel's "Add Vector Layer": the Vorle brush comes with it and draws a stroke.
    auto* addVector = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    // The click only starts the change. Both conditions are needed: the new layer must be current
    // and the tool switched, or the stroke below could start with the earlier tool.
    ASSERT_TRUE(wait_until(
        [&] {
            const VectorState s = vector_state(window);
            return s.layerId >= 0 && s.tool == ToolId::VORLE;
        },
        60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    const VectorState empty = vector_state(window);
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(canvas, painter, 40.0f, 60.0f, 280.0f, 180.0f));
    ASSERT_TRUE(wait_until([&] { return vector_state(window).steps == empty.steps + 1; }, 60000))
        << "the Vorle brush drew no stroke";
    // The step count can rise before the pixels have settled. The drawn snapshot is the reference
    // for every row below, so it is taken only after the painter has caught up and made three more
    // passes.
    ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    ASSERT_TRUE(wait_passes(painter, 3));
    const VectorState drawn = vector_state(window);
    ASSERT_EQ(drawn.strokes, empty.strokes + 1);

    // Each row holds the button's object name, the tool it must select and the words that open the
    // message: "Ink Pen" gives "Ink Pen does nothing on a vector layer, ...".
    const struct {
        const char* button;
        ToolId::Enum tool;
        const char* said;
    } rows[] = {
        {"buttonPaintWatercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR, "Watercolor"},
        {"buttonPaintAcrylic", ToolId::AQUARELLE_PAINT_ACRYLIC, "Acrylic"},
        {"buttonPaintInk", ToolId::AQUARELLE_PAINT_INK, "Ink Pen"},
        {"buttonPaintPencil", ToolId::AQUARELLE_PAINT_PENCIL, "Pencil"},
        {"buttonPaintPastel", ToolId::AQUARELLE_PAINT_PASTEL, "Pastel"},
        {"buttonPaintMarker", ToolId::AQUARELLE_PAINT_MARKER, "Marker"},
        {"buttonPaintAirbrush", ToolId::AQUARELLE_PAINT_AIRBRUSH, "Airbrush"},
        {"buttonToolEraser", ToolId::AQUARELLE_ERASER, "Eraser"},
        {"buttonToolWet", ToolId::AQUARELLE_WET, "Water"},
        {"buttonToolDry", ToolId::AQUARELLE_DRY, "Dry"},
        {"buttonToolSmudge", ToolId::AQUARELLE_SMUDGE, "Smudge"},
        {"buttonToolBlend", ToolId::AQUARELLE_BLEND, "Blend"},
        {"buttonToolBlow", ToolId::AQUARELLE_BLOW, "Blow"},
    };
    QStatusBar* status = window.statusBar();
    QSignalSpy shown(status, &QStatusBar::messageChanged);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        auto* button = window.GetBrushesPanel()->findChild<QAbstractButton*>(r.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return vector_state(window).tool == r.tool; }, 60000));
        // Cleared only after the tool has switched, because pressing the button wipes the previous
        // row's refusal and that change is recorded too. Left in, it would be the first entry read
        // below instead of this stroke's message.
        shown.clear();
        // Runs from (60, 200) to (260, 40) and so crosses the Vorle stroke, (40, 60) to (280,
        // 180), at (160, 120). A tool that only alters existing paint, such as Eraser or Smudge,
        // would therefore have something to change.
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(canvas, painter, 60.0f, 200.0f, 260.0f, 40.0f));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(wait_until([&] { return !shown.isEmpty(); }, 60000)) << "the status line said nothing";
        EXPECT_EQ(shown.first().first().toString().toStdString(),
                  std::string(r.said) + " does nothing on a vector layer, which takes the Vorle brush only.");
        ASSERT_TRUE(wait_passes(painter, 3));
        QCoreApplication::processEvents();
        // Still there once the stroke is over: nothing wipes it at once.
        EXPECT_EQ(status->currentMessage().toStdString(),
                  std::string(r.said) + " does nothing on a vector layer, which takes the Vorle brush only.");
        // Compared with drawn, not with the row before, so nothing may build up over the rows. The
        // tool is left out because the button changes it.
        const VectorState after = vector_state(window);
        EXPECT_EQ(after.layerId, drawn.layerId);
        EXPECT_EQ(after.strokes, drawn.strokes);
        EXPECT_EQ(after.steps, drawn.steps) << "the refused stroke left an undo step";
        EXPECT_TRUE(after.pixels == drawn.pixels) << "the refused stroke changed the layer";
        window.grab().save(test_support::output_dir() + "/brush_on_vector_layer_" + r.button + ".png");
    }
    // The last refusal stays while the pointer goes on over the window, the hover of an action's empty
    // status tip included, and past the seconds a timed message lasts...
    const QString last = status->currentMessage();
    // With an empty text here the comparison after the wait would pass without proving anything.
    // The last row leaves the "Blow" message.
    ASSERT_FALSE(last.isEmpty());
    QStatusTipEvent hover{QString()};
    QApplication::sendEvent(window.GetBrushesPanel(), &hover);
    QTest::mouseMove(window.GetBrushesPanel(), window.GetBrushesPanel()->rect().center());
    // Longer than the four seconds the words used to stay: time passing is what is judged here.
    QTest::qWait(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->currentMessage().toStdString(), last.toStdString()) << "the refusal was wiped";
    // ... until the next press: the watercolour brush's button.
    auto* watercolour = window.GetBrushesPanel()->findChild<QAbstractButton*>("buttonPaintWatercolor");
    ASSERT_NE(watercolour, nullptr);
    // No stroke follows this click, so no new refusal can replace the old one and the line must
    // end up empty.
    QTest::mouseClick(watercolour, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->currentMessage().toStdString(), "") << "the refusal outlived the next press";
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join("\n").toStdString();
}
