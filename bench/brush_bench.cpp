// Brush dabs: the simple (bitmap) brush per blend mode, the bitmap eraser, and the aquarelle engines in
// microseconds per dab against the radius, plain and SIMD+OpenMP paint engines and every kind engine,
// the SIMD forms with one thread and with all threads, each with the allocations it makes per dab.
#include "model/brush_engines/brush_aquarelle_engine_cpp.h"
#include "model/brush_engines/brush_aquarelle_engine_simd_mp.h"
#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/colors/paint_color_source.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/fluid_engine_simd_mp.h"
#include "model/image/image.h"
#include "model/mouse.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>

// Every heap allocation of the process (ours, the C++ runtime's, Qt's and the OpenMP runtime's go
// through these), counted so that a benchmark can report its allocations per dab. A sanitizer build
// brings its own allocator, and there nothing is counted.
namespace {
// Relaxed additions suffice because only the total is read and no other data is ordered by it. The
// constant initial value makes the counter usable by allocations that run before main, during
// static initialisation.
std::atomic<long long> gAllocations{0};
}

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's own entry points. The replacements below forward to these, since a call to malloc from
// inside malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

// Defined in the program itself, so it takes the place of the library's malloc. There is no
// matching free here: the blocks still come from glibc's heap and its own free releases them. The
// count goes up before the request, so a failed one counts too.
void* malloc(std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Counts as one allocation even when the block shrinks or grows in place.
void* realloc(void* p, std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    *p = __libc_memalign(alignment, size);
    // The outcome is the return value, not errno. A null result for a request of zero bytes still
    // counts as success.
    return *p || size == 0 ? 0 : 12; // ENOMEM
}
}
#endif

namespace {

// Gives the simple brush the same translucent colour at every request, so dabs differ only in
// position, radius and blend mode.
class Colour : public PaintColorSource {
public:
    ColorA<unsigned char> GetCurrentColor() const override
    {
        return ColorA<unsigned char>(40, 120, 220, 200);
    }
};

// Side of the square layer in pixels. walk_dabs keeps a margin of about 120 from its edges, so a
// larger dab radius than the present 100 needs both numbers looked at together.
constexpr int kDabLayerSide = 1024;

// The layer the bitmap brushes' dabs go on: one translucent colour.
void fill_dab_layer(Image& image)
{
    // The colour is premultiplied, so no channel may exceed the alpha: 30, 60 and 90 all stay
    // below 160.
    for (int i = 0; i < image.GetPixelCount(); ++i)
        image.GetColors()[i] = ColorAPremul(30, 60, 90, 160);
}

// One dab per iteration at radius state.range(0), the centres walking across the layer so that no dab
// lands twice on the same pixels in a row.
template <class Dab> void walk_dabs(benchmark::State& state, Image& image, Dab dab)
{
    // Takes the dab as a template parameter, so the brushes share one path and one set of counters
    // without an indirect call in the timed loop.
    const int side = kDabLayerSide;
    const float size = float(state.range(0));
    float x = 120.0f, y = 120.0f;
    for (auto _ : state) {
        dab(x, y);
        x += 7.3f;
        // The wrap comes before the next dab, so x never passes 904 when used. A row holds 108
        // dabs, from 120 to about 901, and the step after that, to 908.4, starts the next row.
        if (x > side - 120) {
            x = 120.0f;
            // y is tested before it is stepped, so the last row lies at about 908, slightly past
            // the limit. With radius 100 it reaches 1008, still inside the 1024 layer. The walk
            // then starts over at the top.
            y = y > side - 120 ? 120.0f : y + 11.1f;
        }
    }
    benchmark::DoNotOptimize(image.GetPixels());
    state.SetItemsProcessed(state.iterations());
    state.counters["dabs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Area of the square around the dab, not the number of pixels changed: radius 5 gives 11 x 11
    // = 121, radius 100 gives 201 x 201 = 40401.
    state.counters["pixels_per_dab"] = double((2 * int(size) + 1) * (2 * int(size) + 1));
}

// Dabs of the simple brush at one radius, in one blend mode, over a translucent layer.
void stamp_dabs(benchmark::State& state, int mode)
{
    // All set-up happens before walk_dabs enters the timed loop. The brush is declared last and so
    // destroyed first, while the image, mouse and colour whose addresses it was given still exist.
    const int side = kDabLayerSide;
    Image image(side, side);
    fill_dab_layer(image);
    Mouse mouse;
    Colour colour;
    BrushSimple brush(&mouse, side, side, &colour);
    brush.SetLayerImage(&image);
    brush.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE)->SetValue(float(state.range(0)));
    brush.GetParameters().GetFloat(BrushSimpleParameterIds::HARDNESS)->SetValue(2.0f);
    brush.GetParameters().GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);
    brush.UpdateParameterTargets();
    walk_dabs(state, image, [&brush](float x, float y) { brush.StampDabAt(x, y); });
}

// The mode is fixed by the function rather than passed as an argument, so it shows in the
// benchmark's name and the one argument remains the radius.
void BM_SimpleBrushDabNormal(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::NORMAL);
}
void BM_SimpleBrushDabMultiply(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::MULTIPLY);
}
void BM_SimpleBrushDabSoftLight(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::SOFT_LIGHT);
}
void BM_SimpleBrushDabHue(benchmark::State& state)
{
    stamp_dabs(state, ColorMixMode::HUE);
}

// Dabs of the bitmap eraser at one radius over the same layer.
void BM_EraserDab(benchmark::State& state)
{
    // Each call fills a new layer, but iterations do not refill it: once the walk has gone through
    // all its rows, dabs land on pixels that earlier ones have already erased.
    const int side = kDabLayerSide;
    Image image(side, side);
    fill_dab_layer(image);
    Mouse mouse;
    BrushEraser brush(&mouse, side, side);
    brush.SetLayerImage(&image);
    brush.GetParameters().GetFloat(BrushEraserParameterIds::SIZE)->SetValue(float(state.range(0)));
    brush.GetParameters().GetFloat(BrushEraserParameterIds::HARDNESS)->SetValue(2.0f);
    brush.UpdateParameterTargets();
    walk_dabs(state, image, [&brush](float x, float y) { brush.PressDabAt(x, y); });
}

} // namespace

// These arguments are radii, which walk_dabs and the brush set-up both read from state.range(0).
BENCHMARK(BM_SimpleBrushDabNormal)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabMultiply)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabSoftLight)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_SimpleBrushDabHue)->Arg(5)->Arg(20)->Arg(100);
BENCHMARK(BM_EraserDab)->Arg(5)->Arg(20)->Arg(100);

namespace {

// ---------------------------------------------------------------------------------------------------
// Aquarelle engines

class BenchTool : public BrushAquarelleEngineClient {
public:
    // Lets the engines run without a real brush: it reports the given tool id and default preset
    // parameters, answers reads with constants and drops writes.
    explicit BenchTool(ToolId::Enum id) : mId(id) {}
    ToolId::Enum GetEngineToolId() const override { return mId; }
    const BrushPresetAquarelle::Params& GetEnginePresetParams() const override { return mParams; }
    bool ReadEngineBool(int) const override { return false; }
    // Every float parameter reads as 0.7 whatever its id, just as every bool reads false and every
    // enum 0, so results do not depend on a preset.
    float ReadEngineFloat(int) const override { return 0.7f; }
    int ReadEngineEnum(int) const override { return 0; }
    void WriteEngineBool(int, bool) override {}
    void WriteEngineEnum(int, int) override {}
    void SetEngines(FluidEngine*, BrushAquarellePrerendEngine*, BrushAquarelleEngine_Base*) override {}

private:
    ToolId::Enum mId;
    BrushPresetAquarelle::Params mParams;
};

// PaintLine5: the paint engines on a line of five dabs, 0.7 radii apart (closer where the line would
// leave the line buffer), flushed once at its origin as the paint tools do.
enum Kind { Paint, PaintLine5, Smudge, Blend, Wet, Dry, Eraser, Blow };

// Everything an engine needs for a dab: the fluid with its grid, the prerendered brush and the
// stroke points. Member order matters: destruction runs backwards, so the prerender engine goes
// before the grid engine it may point to, and that one before the fluid whose parameters it was
// given.
struct Scene {
    Fluid fluid;
    std::unique_ptr<FluidEngine> engine;
    std::unique_ptr<BrushAquarellePrerendEngine> prerend;
    BenchTool paintTool{ToolId::AQUARELLE_PAINT_WATERCOLOR};
    BenchTool kindTool{ToolId::AQUARELLE_WET};
    BrushStrokePoints points;
    int cx, cy;

    // Builds the grid first, then the brush shape, then the given number of dabs in the line
    // buffer. None of this is timed, as run constructs the scene before its loop.
    Scene(bool simd, float radius, int dabs)
    {
        const int side = 800;
        if (simd) {
            engine = std::make_unique<FluidEngineSimdMP>(side, side, &fluid.GetParams());
            prerend = std::make_unique<BrushAquarellePrerendEngineSimdMP>();
        } else {
            engine = std::make_unique<FluidEngineCPP>(side, side, &fluid.GetParams());
            // The plain prerender engine takes the grid engine's address, so the grid engine has
            // to exist first. The SIMD form takes none.
            prerend = std::make_unique<BrushAquarellePrerendEngineCPP>(engine.get());
        }
        fluid.AttachEngine(engine.get());
        // The centre in grid coordinates, which include the border: half of 800 is 400, moved by
        // the border entry for that axis.
        cx = side / 2 + engine->mBorder[0];
        cy = side / 2 + engine->mBorder[2];
        QImage shape(128, 128, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it must be cleared before the ellipse is painted
        // on it.
        shape.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the shape is handed on; a QPainter must be
            // finished with its image before others use it.
            QPainter p(&shape);
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0, 0, 128, 128));
        }
        QImage texture(512, 512, QImage::Format_ARGB32);
        texture.fill(Qt::white);
        // The radius times the square root of two, rounded to the nearest integer: 2 gives 3, 100
        // gives 141, 150 gives 212.
        const int size = int(std::sqrt(2.0f * radius * radius) + 0.5f);
        prerend->SetShapeImage(shape, size);
        prerend->SetTextureImage(texture, size, 1.0f, false);
        BrushPresetAquarelle::Params params;
        BrushAquarellePrerendEngine::ComputeMask_Parameters mask;
        mask.size = mask.extent = radius;
        BrushAquarellePrerendEngine::ComputeLook_Parameters look;
        look.extent = radius;
        look.opacity = 0.8f;
        prerend->ComputeBrushOne(true, true, mask, look, params);
        // The second term keeps the fifth dab's far edge within 250 of the first centre, as four
        // spacings plus the radius make at most 250. Radius 50 uses 0.7 x 50 = 35; radius 100 is
        // held to 37.5 and radius 150 to 25. The limit takes over at a radius of about 66.
        const float spacing = std::min(0.7f * radius, (250.0f - radius) / 4.0f);
        for (int i = 0; i < dabs; ++i) {
            BrushAquarellePrerendEngine::BrushLine_Parameters line;
            line.mode = 2;
            line.extent = radius;
            line.index = i;
            line.x = float(cx) + float(i) * spacing;
            line.y = float(cy);
            // Whole pixels from the dab back to the line's origin, zero for the first dab and
            // negative after it. At radius 100 the five offsets are 0, -37, -75, -112 and -150,
            // the fraction being cut from x first.
            line.offsetX = cx - int(line.x);
            line.paintLimit = 1500.0f;
            prerend->BrushLine(line);
        }
        for (int i = 0; i < 4; ++i)
            points.push_back(QVector3D(float(400 + i), 400.0f, 0.0f));
    }
    // Detaches the engine while it is still alive, because the members are destroyed only after
    // this body and the fluid would otherwise keep a dangling pointer.
    ~Scene() { fluid.AttachEngine(nullptr); }
};

// Turns the run-time flag into one of two types sharing a base. The result is given raw pointers
// to both engines, so the scene that owns them must outlive it.
template <class Plain, class Simd>
std::unique_ptr<BrushAquarelleEngine_Base> make_engine(bool simd, FluidEngine* fe,
                                                       BrushAquarellePrerendEngine* pe)
{
    if (simd)
        return std::make_unique<Simd>(fe, pe);
    return std::make_unique<Plain>(fe, pe);
}

void run(benchmark::State& state, bool simd, Kind kind, bool oneThread)
{
    const float radius = float(state.range(0));
    // The OpenMP thread count outlasts this call, so it is saved here and put back at the end.
    // Without that a one-thread run would slow the all-thread runs that follow.
    const int saved = omp_get_max_threads();
    if (oneThread)
        omp_set_num_threads(1);
    // Built after the thread count is set, so set-up runs under the same setting as the dabs.
    // Declared before the brush engine, so that it is destroyed after it.
    Scene s(simd, radius, kind == PaintLine5 ? 5 : 1);
    FluidEngine* fe = s.engine.get();
    BrushAquarellePrerendEngine* pe = s.prerend.get();
    std::unique_ptr<BrushAquarelleEngine_Base> engine;
    // A new kind needs a case here and in the dab lambda below: without this one the engine stays
    // null and the next statement dereferences it. The two paint kinds share an engine and differ
    // in the prerendered line and the boxes.
    switch (kind) {
    case Paint:
    case PaintLine5:
        engine = make_engine<BrushAquarellePaintEngineCPP, BrushAquarellePaintEngineSimdMP>(simd, fe, pe);
        break;
    case Smudge:
        engine = make_engine<BrushAquarelleSmudgeEngineCPP, BrushAquarelleSmudgeEngineSimdMP>(simd, fe, pe);
        break;
    case Blend:
        engine = make_engine<BrushAquarelleBlendEngineCPP, BrushAquarelleBlendEngineSimdMP>(simd, fe, pe);
        break;
    case Wet:
        engine = make_engine<BrushAquarelleWetEngineCPP, BrushAquarelleWetEngineSimdMP>(simd, fe, pe);
        break;
    case Dry:
        engine = make_engine<BrushAquarelleDryEngineCPP, BrushAquarelleDryEngineSimdMP>(simd, fe, pe);
        break;
    case Eraser:
        engine = make_engine<BrushAquarelleEraserEngineCPP, BrushAquarelleEraserEngineSimdMP>(simd, fe, pe);
        break;
    case Blow:
        engine = make_engine<BrushAquarelleBlowEngineCPP, BrushAquarelleBlowEngineSimdMP>(simd, fe, pe);
        break;
    }
    // Must be set before the first dab. The paint kinds see the watercolour tool id, the others
    // the wet one.
    engine->mpBrush = kind == Paint || kind == PaintLine5 ? &s.paintTool : &s.kindTool;
    const int r = int(std::ceil(radius * 1.0f));
    // Read by the two paint kinds alone; the others get their values as direct arguments in the
    // lambda.
    BrushAquarellePaintEngine::DrawParams p;
    p.x = s.cx;
    p.y = s.cy;
    p.size = radius;
    p.points = &s.points;
    p.opacity = 0.5f;
    p.addWater = 0.3f;
    p.water = 1.0f;
    p.keepRatio = 0.7f;
    p.refill = 0.2f;
    p.midRatio = p.midRatioGated = 0.4f;
    p.force = 0.1f;
    // Boxes are offsets around the dab, not grid positions: radius 20 gives -20 to 20 on both
    // axes. The clip equals the box, so it cuts nothing off.
    p.boxX0 = p.boxY0 = p.clipX0 = p.clipY0 = -r;
    p.boxX1 = p.boxY1 = p.clipX1 = p.clipY1 = r;
    if (kind == PaintLine5) {
        // The plain engine's dab box is the line's box.
        const BoundingBox<int>& box = s.prerend->mLineBox;
        // Subtracting 256 turns the line buffer's coordinates into the same kind of offsets as
        // above: an edge at 256 becomes 0, one at 506 becomes 250.
        p.boxX0 = p.clipX0 = box.x0 - 256;
        p.boxY0 = p.clipY0 = box.y0 - 256;
        p.boxX1 = p.clipX1 = box.x1 - 256;
        p.boxY1 = p.clipY1 = box.y1 - 256;
    }
    // One dab outside the timing starts the stroke and lets the engines and the OpenMP runtime make
    // whatever they make once; the timed dabs must then allocate nothing.
    auto dab = [&]() {
        // Each cast must name the kind of engine created for that case above, since static_cast
        // checks nothing at run time.
        switch (kind) {
        case Paint:
        case PaintLine5:
            static_cast<BrushAquarellePaintEngine*>(engine.get())->Draw(p);
            break;
        case Smudge:
            static_cast<BrushAquarelleSmudgeEngine*>(engine.get())
                ->Draw(s.cx, s.cy, s.cx - 2, s.cy, 1.0f, radius, false, 0.4f, 1.0f);
            break;
        case Blend:
            static_cast<BrushAquarelleBlendEngine*>(engine.get())->Draw(s.cx, s.cy, &s.points, 0.5f, radius);
            break;
        case Wet:
            static_cast<BrushAquarelleWetEngine*>(engine.get())
                ->Draw(s.cx, s.cy, ColorAPremul(), &s.points, 0.2f, radius);
            break;
        case Dry:
            static_cast<BrushAquarelleDryEngine*>(engine.get())
                ->Draw(s.cx, s.cy, ColorAPremul(), &s.points, 0.2f, radius);
            break;
        case Eraser:
            static_cast<BrushAquarelleEraserEngine*>(engine.get())
                ->Draw(s.cx, s.cy, &s.points, 0.1f, radius, 1.0f);
            break;
        case Blow:
            static_cast<BrushAquarelleBlowEngine*>(engine.get())
                ->Draw(s.cx, s.cy, s.cx - 2, s.cy, &s.points, 0.1f, radius);
            break;
        }
    };
    // The lambda captures by reference, so it sees this change and the one after the first dab;
    // timed dabs then all continue a stroke.
    p.strokeStart = true;
    dab();
    p.strokeStart = false;
    // Scaled by 1e-6 and inverted as a rate below, this becomes microseconds per dab: 1000 dabs in
    // 0.01 s give 10.
    std::int64_t dabs = 0;
    // Taken after the untimed dab, so one-time allocations stay out of the difference.
    const long long allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        dab();
        ++dabs;
    }
    // Read straight after the loop, before the counters are stored, since adding those may
    // allocate as well.
    const long long allocations = gAllocations.load() - allocationsBefore;
    // Wall time: the SIMD forms' worker threads count.
    state.counters["us_per_dab"] =
        benchmark::Counter(double(dabs) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The count covers the whole process, worker threads included. A small fraction means that
    // only some dabs allocated.
    state.counters["allocs_per_dab"] = dabs > 0 ? double(allocations) / double(dabs) : 0.0;
    omp_set_num_threads(saved);
}

// Shared by all aquarelle benchmarks, so that their radii match and the forms can be compared line
// by line. Radii 100 and 150 also exercise the shortened spacing of the five-dab line.
void radii(benchmark::internal::Benchmark* b)
{
    for (int r : {2, 5, 10, 20, 50, 100, 150})
        b->Arg(r);
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// Makes and registers three benchmarks for a kind: plain, SIMD on one thread and SIMD on all. The
// plain form leaves the thread count as it is.
#define AQUARELLE_BENCH(name, kind)                                                                          \
    void BM_##name##_CPP(benchmark::State& s)                                                                \
    {                                                                                                        \
        run(s, false, kind, false);                                                                          \
    }                                                                                                        \
    void BM_##name##_SimdMP_1thread(benchmark::State& s)                                                     \
    {                                                                                                        \
        run(s, true, kind, true);                                                                            \
    }                                                                                                        \
    void BM_##name##_SimdMP_allThreads(benchmark::State& s)                                                  \
    {                                                                                                        \
        run(s, true, kind, false);                                                                           \
    }                                                                                                        \
    BENCHMARK(BM_##name##_CPP)->Apply(radii);                                                                \
    BENCHMARK(BM_##name##_SimdMP_1thread)->Apply(radii);                                                     \
    BENCHMARK(BM_##name##_SimdMP_allThreads)->Apply(radii);

// The first argument only forms the names, such as BM_Paint_CPP; the second is the Kind passed to
// run. Eight kinds in three forms at seven radii make 168 runs.
AQUARELLE_BENCH(Paint, Paint)
AQUARELLE_BENCH(PaintLine5, PaintLine5)
AQUARELLE_BENCH(Smudge, Smudge)
AQUARELLE_BENCH(Blend, Blend)
AQUARELLE_BENCH(Wet, Wet)
AQUARELLE_BENCH(Dry, Dry)
AQUARELLE_BENCH(Eraser, Eraser)
AQUARELLE_BENCH(Blow, Blow)

} // namespace

int main(int argc, char** argv)
{
    // The prerender engines draw dabs with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must follow the platform setting, which is read during construction, and precede the
    // benchmarks, whose scenes paint with QPainter.
    QGuiApplication app(argc, argv);
    // The application has allocated by now; a zero here means the counting is not in effect.
    if (gAllocations.load() == 0)
        std::fprintf(stderr, "WARNING: allocations are not counted in this build\n");
    // Qt has already taken its own options out of argc and argv, and this call then takes out the
    // benchmark flags it knows.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
