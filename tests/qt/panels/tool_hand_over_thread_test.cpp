// The tool options' two roads into a running painter thread, also under ThreadSanitizer: a preset chosen
// in a list, which the GUI goes on editing in place, and a size slider moved while a stroke paints. No
// settings are read on either thread here.
#include "painter/painter_test_support.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "qt/panels/brush_preset_hand_over.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/parameters_ptr_map.h"
#include "qt/widgets/spinbox.h"

#include <QSlider>

#include <gtest/gtest.h>

using namespace painter_test;

TEST(ToolHandOverThread, APresetAndASliderReachTheBrushWhileItPaints)
{
    ThreadedPainter t;
    ASSERT_TRUE(t.InitializeSmall(200, 150));
    t.ApplyWatercolorPreset(10.0f);
    BrushAquarellePaintInterface* brush = t.painter->GetBrushAquarellePaintWatercolor();
    ParameterFloat* size = brush->GetSizeParameter();

    // The slider and number box of a size row, bound as the tool options bind them: written under the
    // lock of the brush's parameter set, which the painter thread takes to read them.
    QSlider slider(Qt::Horizontal);
    Spinbox box;
    ParametersPtrMap map;
    setup_slider_spinbox_param(&slider, &box, size, 1.0f, 100.0f, &map, &brush->GetParameterSet().GetMutex());

    BrushPresetAquarelle preset;
    preset.SetShape(aquarelle_brush_test::soft_disc_shape());
    preset.SetTexture(aquarelle_brush_test::even_texture());
    BrushPresetAquarelle::Params params = preset.GetParams();
    params.splat_spacing = 0.3;
    params.paper_structure_influence = 0.2;
    preset.SetParams(params);
    const BrushPresetAquarelle::Params chosen = preset.GetParams().Clamped();
    ASSERT_TRUE(t.WaitPasses(2));
    const QImage blank = t.Picture();

    // A stroke starts; the preset is chosen, and then edited and the slider moved sample by sample.
    t.painter->PushMouseMove(Coord2d<float>(20.0f, 40.0f));
    t.painter->PushMousePress(left_press_at(20.0f, 40.0f));
    queue_brush_preset(t.painter, brush, preset);
    const int samples = 12;
    for (int i = 1; i <= samples; ++i) {
        BrushPresetAquarelle::Params edited = preset.GetParams();
        edited.splat_spacing = 0.05 + 0.05 * i;
        edited.paper_structure_influence = 0.05 * i;
        preset.SetParams(edited);
        QImage shape = preset.GetShape();
        shape.fill(Qt::white);
        preset.SetShape(shape);
        slider.setValue(5 + 5 * i);
        t.painter->PushMouseMove(Coord2d<float>(20.0f + 160.0f * float(i) / samples, 40.0f));
        ASSERT_TRUE(t.WaitPasses(1));
    }
    t.painter->PushMouseRelease(Coord2d<float>(180.0f, 40.0f), Mouse::BUTTON_LEFT);
    ASSERT_TRUE(t.WaitPasses(2));

    // The last slider position reaches the next stroke.
    slider.setValue(70);
    EXPECT_EQ(box.value(), 70);
    const float wanted = size->GetValue();
    t.Stroke(20.0f, 110.0f, 180.0f, 110.0f, 6);
    ASSERT_TRUE(t.WaitPasses(2));

    BrushPresetAquarelle::Params got;
    float painted = 0.0f;
    ASSERT_TRUE(t.Run([&] {
        got = brush->GetParams();
        painted = *size->GetTargetVar();
    }));
    EXPECT_EQ(got, chosen);
    EXPECT_FLOAT_EQ(painted, wanted);
    EXPECT_GT(differing_pixels(t.Picture(), blank), 0);
}
