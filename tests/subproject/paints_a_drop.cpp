// A program outside Tavrine that links its engine: a drop of blue paint on a small canvas through the
// SIMD+OpenMP fluid engine, then a layer manager, whose farewell diagnostics name its source file.
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"

#include <cstdio>
#include <vector>

int main()
{
    const int size = 32;
    Fluid fluid;
    FluidEngineSimdMP engine(size, size, &fluid.GetParams());
    fluid.AttachEngine(&engine);
    Image image(size, size);
    std::vector<float> structure(std::size_t(size) * size);
    fluid.SetTarget(&image, structure.data());
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x) {
            const std::int64_t c = engine.Cell(x, y);
            engine.mMass.get()[c] = 2.0f;
            engine.mDensA.get()[c] = 200.0f;
            engine.mDensB.get()[c] = 200.0f;
            engine.mFlow.get()[c] = 1.0f;
        }
    const int left = engine.mBorder[0], top = engine.mBorder[2];
    engine.AddChangedBox(12 + left, 12 + top, 19 + left, 19 + top);
    engine.AddChangedBoxToActiveBox();
    engine.InvalidateAll();
    for (int i = 0; i < 4; ++i)
        fluid.UpdateAndRender(FluidStepMode::Normal);
    const unsigned char* centre = image.GetPixels() + (std::int64_t(16) * size + 16) * 4;
    const unsigned char* corner = image.GetPixels();
    std::printf("centre alpha %d, corner alpha %d\n", centre[3], corner[3]);
    {
        LayerManager manager(nullptr);
    }
    return centre[3] > 0 && corner[3] == 0 ? 0 : 1;
}
