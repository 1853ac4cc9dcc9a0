#pragma once

// What the benchmarks that drive the real painter share: their main (offscreen platform, settings in a
// temporary home), the watercolour brush on the benches' fixed preset at a size, and a stroke driven
// through the painter's event buffer, one main-loop pass per pointer sample.

#include "bench_main.h"
#include "core/coord2d.h"
#include "core/parallel_team.h"
#include "core/parameter_types.h"
#include "fixed_brush_preset.h"
#include "model/brushes/brush_aquarelle.h"
#include "model/mouse.h"
#include "painter/painter_aquarelle.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace painter_bench {

inline void give_starting_preset(BrushAquarelle* brush, float size)
{
    brush->SetBrushPreset(fixed_watercolour_preset());
    brush->GetSizeParameter()->SetValueOutClamped(size);
    brush->UpdateParameterTargets();
}

// The left button pressed at a point, moved and released, each followed by one pass.
class Stroke {
public:
    explicit Stroke(PainterAquarelle& painter) : mPainter(painter) {}

    void Press(Coord2d<float> at)
    {
        Mouse press;
        press.Press(at);
        press.SetButton(Mouse::BUTTON_LEFT);
        mPainter.PushMouseMove(press.pos);
        mPainter.PushMousePress(press);
        mPainter.MainLoop();
    }
    void Move(Coord2d<float> to)
    {
        mPainter.PushMouseMove(to);
        mPainter.MainLoop();
    }
    void Release(Coord2d<float> at)
    {
        mPainter.PushMouseRelease(at, Mouse::BUTTON_LEFT);
        mPainter.MainLoop();
    }

private:
    PainterAquarelle& mPainter;
};

// The body of main: the painter runs in this thread here, its team as the painter thread's.
inline int run(int argc, char** argv)
{
    return run_benchmarks<QGuiApplication>(argc, argv);
}

} // namespace painter_bench
