// A press of a tool that cannot paint on the current layer's kind says why, for the status line, and
// starts nothing; every other pair says nothing.
#include "painter_test_support.h"

#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/layer_manager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

using namespace painter_test;

namespace {

// The new layer goes in at the index equal to the layer count, so behind all the others, and is
// then made current by its id. The pointer is read again after AddLayer, so the layer must still
// be alive then. The pass at the end runs before the caller asserts the current layer's kind.
void make_current(Painter& p, LayerType::Enum type)
{
    LayerManager* layers = p.GetLayerManager();
    Layer* layer = layers->CreateNewLayer(type, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(layer, layers->GetLayerCount());
    layers->SetCurrentLayerById(layer->GetId(), true);
    p.MainLoop();
}

} // namespace

TEST(PainterRefusedPress, EachToolOnALayerKindItCannotPaintSaysWhy)
{
    set_engine_setting("CPP");
    // These three tails start with a space because the rows put the tool's displayed name in
    // front: "Ink Pen" + vector gives "Ink Pen does nothing on a vector layer, which takes the
    // Vorle brush only." The vorle and norvalux texts are whole sentences and are used without a
    // name.
    const std::string vector = " does nothing on a vector layer, which takes the Vorle brush only.";
    const std::string corona = " does nothing on a corona layer, which takes the Norvalux brush only.";
    const std::string vorle = "The Vorle brush paints on vector layers only.";
    const std::string norvalux = "The Norvalux brush paints on corona layers only.";
    const std::string bitmap =
        " does nothing on a bitmap layer: the watercolour tools work on fluid layers only.";
    // The texts are compared exactly, so new wording in the painter has to be repeated here. The
    // names are those shown to the user, such as "Water" for AQUARELLE_WET. For the two special
    // brushes the layer's text wins on the other's layer: Vorle on a corona layer gets the corona
    // tail, and its own sentence only on fluid and bitmap layers.
    const struct {
        ToolId::Enum tool;
        const char* name;
        // What a press says on a fluid, a vector, a corona and a plain bitmap layer; empty: nothing.
        std::string onFluid, onVector, onCorona, onBitmap;
    } rows[] = {
        {ToolId::AQUARELLE_PAINT_WATERCOLOR, "Watercolor", "", "Watercolor" + vector, "Watercolor" + corona,
         "Watercolor" + bitmap},
        {ToolId::AQUARELLE_PAINT_ACRYLIC, "Acrylic", "", "Acrylic" + vector, "Acrylic" + corona,
         "Acrylic" + bitmap},
        {ToolId::AQUARELLE_PAINT_INK, "Ink Pen", "", "Ink Pen" + vector, "Ink Pen" + corona,
         "Ink Pen" + bitmap},
        {ToolId::AQUARELLE_PAINT_PENCIL, "Pencil", "", "Pencil" + vector, "Pencil" + corona,
         "Pencil" + bitmap},
        {ToolId::AQUARELLE_PAINT_PASTEL, "Pastel", "", "Pastel" + vector, "Pastel" + corona,
         "Pastel" + bitmap},
        {ToolId::AQUARELLE_PAINT_MARKER, "Marker", "", "Marker" + vector, "Marker" + corona,
         "Marker" + bitmap},
        {ToolId::AQUARELLE_PAINT_AIRBRUSH, "Airbrush", "", "Airbrush" + vector, "Airbrush" + corona,
         "Airbrush" + bitmap},
        {ToolId::AQUARELLE_SMUDGE, "Smudge", "", "Smudge" + vector, "Smudge" + corona, "Smudge" + bitmap},
        {ToolId::AQUARELLE_ERASER, "Eraser", "", "Eraser" + vector, "Eraser" + corona, "Eraser" + bitmap},
        {ToolId::AQUARELLE_BLEND, "Blend", "", "Blend" + vector, "Blend" + corona, "Blend" + bitmap},
        {ToolId::AQUARELLE_BLOW, "Blow", "", "Blow" + vector, "Blow" + corona, "Blow" + bitmap},
        {ToolId::AQUARELLE_WET, "Water", "", "Water" + vector, "Water" + corona, "Water" + bitmap},
        {ToolId::AQUARELLE_DRY, "Dry", "", "Dry" + vector, "Dry" + corona, "Dry" + bitmap},
        // The picker changes no layer: it picks on every kind.
        {ToolId::PICK_COLOR, "Pick Color", "", "", "", ""},
        {ToolId::VORLE, "Vorle", vorle, "", "Vorle" + corona, vorle},
        {ToolId::CORONA, "Norvalux", norvalux, "Norvalux" + vector, "", norvalux},
    };
    // Each kind gets a fresh painter, so no layer of an earlier kind is left in it. The rows of
    // one kind share that painter, which is why each row has to end its own press.
    for (const LayerType::Enum kind :
         {LayerType::FLUID, LayerType::EDITABLE, LayerType::CORONA, LayerType::BITMAP}) {
        PainterAquarelle p;
        setup_local(p, 120, 90);
        // The local set-up already has a fluid layer as the current one; the assertion below would
        // stop the test if that changed.
        if (kind != LayerType::FLUID)
            make_current(p, kind);
        ASSERT_EQ(p.GetLayerManager()->GetCurrentLayer()->GetType(), kind);
        QSignalSpy said(&p, &PainterQtInterface::PressRefused);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " on layer kind " + std::to_string(int(kind)));
            ASSERT_NE(p.GetToolManager()->GetTool(r.tool), nullptr);
            p.GetToolManager()->SelectBrush(r.tool);
            // The tool is selected before this pass and checked after it, so a press can never be
            // judged against the previous row's tool.
            p.MainLoop();
            ASSERT_EQ(p.GetToolManager()->mActiveToolId, r.tool);
            // Cleared after the selection and its pass, so that the count covers the press alone.
            said.clear();
            p.mousePressEvent(left_press_at(60.0f, 45.0f));
            const std::string expected = kind == LayerType::FLUID      ? r.onFluid
                                         : kind == LayerType::EDITABLE ? r.onVector
                                         : kind == LayerType::CORONA   ? r.onCorona
                                                                       : r.onBitmap;
            if (expected.empty()) {
                // value() gives an empty default for a missing entry, where at() must not be
                // called out of range.
                EXPECT_EQ(said.count(), 0) << said.value(0).value(0).toString().toStdString();
            } else {
                // An assertion that ends the test, since at(0) below needs an entry.
                ASSERT_EQ(said.count(), 1);
                EXPECT_EQ(said.at(0).at(0).toString().toStdString(), expected);
                // No active brush at all also counts as no stroke started.
                Brush* brush = p.GetToolManager()->mActiveBrush;
                EXPECT_FALSE(brush && brush->IsDrawing()) << "the refused press started a stroke";
            }
            // A press that was accepted may have begun a stroke. The release, FinishDrawing and
            // one more pass end it before the next row selects another tool.
            p.mouseReleaseEvent(Coord2d<float>(60.0f, 45.0f), Mouse::BUTTON_LEFT);
            p.GetToolManager()->FinishDrawing();
            p.MainLoop();
        }
    }
}
