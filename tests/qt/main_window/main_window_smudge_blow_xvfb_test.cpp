// The Smudge and Blow tools on wet paint in the real window, on each engine, as a new user meets them: wet
// strokes of the first watercolour preset, the tool chosen with its button in the Tools panel, drags with
// the mouse. The smudge carries the paint along the drag (each stroke's colour turns up below it, and the
// strokes keep their paint where it crossed them); the blow drives the wet paint, its pigment with its water,
// along the drag.
#include "main_window_key_router.h"
#include "main_window_painter_support.h"
#include "main_window_watercolour_presets.h"
#include "qt/panels/tool_panels_test_support.h"

#include "core/settings.h"
#include "gl/gl_surface_provider.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/auto_saver.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/resources.h"

#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace smudge_blow_window {

struct EngineCase {
    const char* engine; // "CPP", "SIMDMP" or "OPENGL"
};

double optical_density(QRgb c)
{
    const double lum = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    return -std::log10(std::max(lum, 0.5) / 255.0);
}

QImage shot(QWidget* canvas)
{
    QCoreApplication::processEvents();
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The paint a shot shows over the bare paper in a box of the canvas widget: its summed optical density,
// and the density-weighted share of blue in the colour it shows (blue over red and green).
struct Seen {
    double density = 0.0, blueness = 0.0;
};

Seen seen(const QImage& now, const QImage& bare, const QRect& box)
{
    Seen s;
    const QRect r = box & now.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = now.pixel(x, y);
            const double d = std::max(0.0, optical_density(c) - optical_density(bare.pixel(x, y)));
            s.density += d;
            s.blueness += d * (double(qBlue(c)) - 0.5 * (qRed(c) + qGreen(c))) / 255.0;
        }
    if (s.density > 0.0)
        s.blueness /= s.density;
    return s;
}

// The pigment the fluid layer holds, in the water and settled on the paper, over the whole canvas.
double pigment(MainWindow& window)
{
    double sum = 0.0;
    in_painter(window, [&sum](Painter* p) {
        FluidEngine* e = p->GetFluid() ? p->GetFluid()->GetEngine() : nullptr;
        if (!e)
            return;
        for (const auto type : {FluidEngine_LayerType::DensA, FluidEngine_LayerType::MidA}) {
            const EngineFloatLayer l = engine_float_layer(e, type, 2);
            for (int gy = e->mBorder[2]; gy < e->mGridHeight - e->mBorder[3]; ++gy)
                for (int gx = e->mBorder[0]; gx < e->mGridWidth - e->mBorder[1]; ++gx)
                    sum += std::max(0.0f, l[std::int64_t(gy) * e->mGridWidth + gx]);
        }
    });
    return sum;
}

// A drag with the left button over the canvas widget from a to b, a painter pass between moves.
void drag(QWidget* canvas, Painter* painter, QPointF a, QPointF b, int moves)
{
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i) {
        send(QEvent::MouseMove, a + (b - a) * (double(i) / moves), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(wait_passes(painter, 1));
    }
    send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    auto queued = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([queued]() { queued->store(true); }, "");
    ASSERT_TRUE(wait_until(
        "the painter to take the whole drag from its queue",
        [&]() { return queued->load() && painter->GetEventsBuffer().IsEmpty(); }, 60000,
        [painter]() { return main_window_test::describe_painter(painter); }));
    // The stroke's tail: the brush ends it a few passes after the release.
    ASSERT_TRUE(wait_passes(painter, 6));
    // The pointer leaves the canvas, so that the brush's outline is not in the picture.
    send(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    ASSERT_TRUE(wait_passes(painter, 2));
}

class ToolOnWetPaintWindow : public ::testing::TestWithParam<EngineCase> {
public:
    void SetUp() override
    {
        test_support::clear_settings();
        Settings settings;
        settings.beginGroup("general");
        // The SIMD set is never stored; the test switches to it as "-fluid-engine simdmp" does.
        const QString engine = QString::fromLatin1(GetParam().engine);
        settings.setValue("engine", engine == "SIMDMP" ? QString("CPP") : engine);
        settings.endGroup();
        settings.sync();
        tool_panels_test::install_shipped_brushes();
        init_tavrine_resources();
        // The program's start makes the offscreen surface the OpenGL engine draws on.
        if (GLSurfaceProvider::Instance().Count() == 0)
            GLSurfaceProvider::Instance().CreateSurfaces(1);
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    // The window maximized on the screen with its first artwork in view, on the case's engine, the first
    // watercolour preset chosen.
    void Open()
    {
        window.StartPeriodicUpdate();
        window.show();
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
        painter = painter_of(window);
        const QString engine = QString::fromLatin1(GetParam().engine);
        if (engine == "SIMDMP") {
            painter->SwitchEngine(QString("simdmp"));
            ASSERT_TRUE(wait_until(
                "the SIMD engine", [&] { return painter->GetEngineType() == 3; }, 60000));
        }
        ASSERT_EQ(painter->GetEngineType(), engine == "OPENGL" ? 4 : (engine == "SIMDMP" ? 3 : 1));
        ASSERT_TRUE(wait_passes(painter, 2));
        int row = -1;
        ASSERT_NO_FATAL_FAILURE(main_window_test::pick_watercolour_preset(window, "Wet Wash", &row));
        canvas = window.GetCanvasWidget();
        canvas->setFocus();
        // The road, about the middle of the canvas: a stroke at (500, 400) to (900, 400), one at
        // (600, 550) to (1000, 550), the tool's drag from (700, 370) to (700, 580).
        centre = QPointF(canvas->width() / 2, canvas->height() / 2);
        ASSERT_GE(canvas->width(), 560);
        ASSERT_GE(canvas->height(), 300);
        bare = shot(canvas);
    }
    QPointF At(double x, double y) const { return centre + QPointF(x - 750.0, y - 475.0); }
    void Stroke(QColor colour, QPointF a, QPointF b)
    {
        painter->SetCurrentColor(colour);
        ASSERT_TRUE(wait_passes(painter, 1));
        ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, a, b, 24));
    }
    void ClickToolButton(ToolId::Enum id)
    {
        QPushButton* b = window.GetBrushesPanel() ? window.GetBrushesPanel()->GetButton(id) : nullptr;
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ToolId::Enum active = ToolId::NONE;
        in_painter(window, [&active](Painter* p) { active = p->GetToolManager()->mActiveToolId; });
        ASSERT_EQ(active, id);
    }
    // A preset of a tool picked from its list in the Controls panel, as a user clicks its row.
    void pick_preset(ToolId::Enum tool, const char* name)
    {
        PanelControls* controls = window.GetControlsPanel();
        QListView* list = controls->GetPresetList(tool);
        auto* model = controls->GetPresetModel(tool);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(model, nullptr);
        int row = -1;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->GetPreset(i)->GetName() == QString::fromLatin1(name))
                row = i;
        ASSERT_GE(row, 0) << name;
        ASSERT_TRUE(list->isVisible()) << name;
        const QModelIndex index = model->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(wait_passes(painter, 3));
    }
    QRect Box(double x0, double y0, double x1, double y1) const
    {
        return QRectF(At(x0, y0), At(x1, y1)).toAlignedRect();
    }
    void Save(const QImage& image, const char* what) const
    {
        image.save(test_support::output_dir() + "/" + what + "_" + GetParam().engine + ".png");
    }

    MainWindow window;
    // Offers the keys to the window first, as the program's application object does.
    main_window_test::KeyRouter router{window};
    Painter* painter = nullptr;
    QWidget* canvas = nullptr;
    QPointF centre;
    QImage bare;
};

TEST_P(ToolOnWetPaintWindow, SmudgeCarriesBothStrokesAlongTheDrag)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Stroke(QColor(20, 40, 220), At(500, 400), At(900, 400)));
    ASSERT_NO_FATAL_FAILURE(Stroke(QColor(240, 210, 20), At(600, 550), At(1000, 550)));
    const QImage wet = shot(canvas);
    Save(wet, "smudge_before");
    const double before = pigment(window);
    ASSERT_GT(before, 0.0);

    ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_SMUDGE));
    ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, At(700, 370), At(700, 580), 30));
    const QImage smudged = shot(canvas);
    Save(smudged, "smudge_after");
    // The drag began on the bare paper above the blue stroke: it cuts no white channel through either
    // stroke, each keeps its paint where the brush crossed it.
    for (const auto& [stroke, crossed] : {std::pair<const char*, QRect>{"blue", Box(688, 385, 712, 415)},
                                          {"yellow", Box(688, 535, 712, 565)}}) {
        const double was = seen(wet, bare, crossed).density, is = seen(smudged, bare, crossed).density;
        std::printf("%s %s where crossed: %.1f before, %.1f after\n", GetParam().engine, stroke, was, is);
        EXPECT_GT(is, 0.6 * was) << "the smudge cut a channel through the " << stroke << " stroke";
    }
    // Each stroke's paint is drawn out down the drag, below the stroke: the blue into the paper between
    // the two, the yellow past the lower one, in its colour; against what the drag crossed of each.
    struct Carried {
        const char* stroke;
        QRect crossed, below;
        double minBlueness, maxBlueness;
    };
    for (const Carried& c :
         {Carried{"blue", Box(688, 385, 712, 415), Box(685, 425, 715, 520), 0.05, 1.0},
          Carried{"yellow", Box(688, 535, 712, 565), Box(685, 568, 715, 620), -1.0, -0.05}}) {
        const Seen crossed = seen(wet, bare, c.crossed);
        const Seen was = seen(wet, bare, c.below), is = seen(smudged, bare, c.below);
        std::printf("%s %s: crossed %.1f, below %.1f before and %.1f after, blueness %.2f\n",
                    GetParam().engine, c.stroke, crossed.density, was.density, is.density, is.blueness);
        // The smudge lays the paint it picks up over the paper at the dab's weight and keeps the stroke
        // where it was: a fifth of what the drag crossed turns up below it (the yellow's box reaches past
        // the drag's end).
        EXPECT_GT(is.density - was.density, 0.2 * crossed.density)
            << "no " << c.stroke << " paint carried below its stroke: " << was.density << " before, "
            << is.density << " after; the drag crossed " << crossed.density;
        EXPECT_GT(is.blueness, c.minBlueness) << c.stroke << " carried in another colour";
        EXPECT_LT(is.blueness, c.maxBlueness) << c.stroke << " carried in another colour";
    }
}

// Where the paint a shot shows over the bare paper in a box lies down the widget: the density-weighted
// middle of its rows.
double middle_row(const QImage& now, const QImage& bare, const QRect& box)
{
    double sum = 0.0, rows = 0.0;
    const QRect r = box & now.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const double d =
                std::max(0.0, optical_density(now.pixel(x, y)) - optical_density(bare.pixel(x, y)));
            sum += d;
            rows += d * y;
        }
    return sum > 0.0 ? rows / sum : 0.0;
}

// Eight drags down across the middle of a wet stroke, side by side, with the Blow tool chosen in the Tools
// panel or lent by Shift held down over the watercolour brush.
void blow_across_a_wet_stroke(ToolOnWetPaintWindow& t, bool heldShift, double* moved, double* stayed)
{
    ASSERT_NO_FATAL_FAILURE(t.Open());
    ASSERT_NO_FATAL_FAILURE(t.Stroke(QColor(20, 40, 220), t.At(500, 400), t.At(900, 400)));
    const QImage wet = shot(t.canvas);
    t.Save(wet, heldShift ? "blow_held_before" : "blow_before");
    if (heldShift) {
        t.window.FocusCanvas();
        QTest::keyPress(t.canvas, Qt::Key_Shift);
        ASSERT_TRUE(wait_until(
            "Shift to lend the Blow tool",
            [&] { return t.painter->GetToolManager()->mSelectedToolId == ToolId::AQUARELLE_BLOW; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(t.painter));
    } else {
        ASSERT_NO_FATAL_FAILURE(t.ClickToolButton(ToolId::AQUARELLE_BLOW));
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_NO_FATAL_FAILURE(
            drag(t.canvas, t.painter, t.At(620 + 20 * i, 385), t.At(620 + 20 * i, 470), 12));
    if (heldShift)
        QTest::keyRelease(t.canvas, Qt::Key_Shift);
    ASSERT_TRUE(wait_passes(t.painter, 30));
    const QImage blown = shot(t.canvas);
    t.Save(blown, heldShift ? "blow_held_after" : "blow_after");
    const QRect across = t.Box(640, 360, 760, 520), aside = t.Box(520, 360, 590, 520);
    *moved = middle_row(blown, t.bare, across) - middle_row(wet, t.bare, across);
    *stayed = middle_row(blown, t.bare, aside) - middle_row(wet, t.bare, aside);
    std::printf("%s%s: the blown paint's middle moved %.1f px, the paint beside it %.1f px\n",
                t.GetParam().engine, heldShift ? ", Shift held" : "", *moved, *stayed);
}

// The paint the drags crossed moves down with them; the part of the stroke they left alone stays. Both
// roads to the tool: its button in the Tools panel, and Shift held over the watercolour brush.
TEST_P(ToolOnWetPaintWindow, BlowDrivesTheWetStrokeAlongTheDrag)
{
    double moved = 0.0, stayed = 0.0;
    ASSERT_NO_FATAL_FAILURE(blow_across_a_wet_stroke(*this, false, &moved, &stayed));
    EXPECT_GT(moved, 4.0) << "the blow left the paint where it was";
    EXPECT_LT(std::fabs(stayed), 1.0) << "the paint beside the drags moved";
}

TEST_P(ToolOnWetPaintWindow, BlowLentByShiftDrivesTheWetStrokeAlongTheDrag)
{
    double moved = 0.0, stayed = 0.0;
    ASSERT_NO_FATAL_FAILURE(blow_across_a_wet_stroke(*this, true, &moved, &stayed));
    EXPECT_GT(moved, 4.0) << "the blow left the paint where it was";
    EXPECT_LT(std::fabs(stayed), 1.0) << "the paint beside the drags moved";
}

// The colour a box of a shot shows: its mean red, green and blue.
struct Colour {
    double red = 0.0, green = 0.0, blue = 0.0;
};

Colour colour_of(const QImage& shot, const QRect& box)
{
    Colour c;
    int n = 0;
    const QRect r = box & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            c.red += qRed(p);
            c.green += qGreen(p);
            c.blue += qBlue(p);
            ++n;
        }
    if (n > 0) {
        c.red /= n;
        c.green /= n;
        c.blue /= n;
    }
    return c;
}

// Where a band turns toward another colour: its lead of blue over red (blue = true) or of red over blue.
double lead(const Colour& c, bool blue)
{
    return blue ? c.blue - c.red : c.red - c.blue;
}

// A blue band above an orange one, touching, wet or dried with F, and the Blend tool chosen with N at the
// size and preset it starts with (the Soft Blender), or the Textured Blender picked from its list, drawn
// four times down across the seam: next to the seam each band turns toward the other's colour where the
// brush went; beside the pass and away from the seam the bands keep theirs.
TEST_P(ToolOnWetPaintWindow, BlendMixesTheColoursAcrossTheSeamOfTwoBands)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    struct BlendCase {
        const char* preset;
        bool dried;
    };
    double y = 250.0;
    for (const BlendCase& c : {BlendCase{"Soft Blender", false}, BlendCase{"Soft Blender", true},
                               BlendCase{"Textured Blender", false}, BlendCase{"Textured Blender", true}}) {
        const std::string name = std::string(c.preset) + (c.dried ? " dried" : " wet");
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(ClickToolButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(Stroke(QColor(20, 60, 220), At(450, y + 12 * i), At(1050, y + 12 * i)));
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(
                Stroke(QColor(240, 130, 20), At(450, y + 36 + 12 * i), At(1050, y + 36 + 12 * i)));
        const double seam = y + 30.0;
        if (c.dried) {
            QTest::keyClick(canvas, Qt::Key_F);
            ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        }
        ASSERT_TRUE(wait_passes(painter, 10));
        const QImage banded = shot(canvas);
        QTest::keyClick(canvas, Qt::Key_N);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(wait_until("the Blend tool", [&] {
            return painter->GetToolManager()->mActiveToolId == ToolId::AQUARELLE_BLEND;
        }));
        if (std::string(c.preset) != "Soft Blender") {
            ASSERT_NO_FATAL_FAILURE(pick_preset(ToolId::AQUARELLE_BLEND, c.preset));
        }
        for (int i = 0; i < 4; ++i)
            ASSERT_NO_FATAL_FAILURE(drag(canvas, painter, At(750, seam - 30), At(750, seam + 30), 12));
        ASSERT_TRUE(wait_passes(painter, 10));
        const QImage blended = shot(canvas);
        const std::string file = std::string("blend_") + (c.dried ? "dried_" : "wet_") +
                                 (std::string(c.preset) == "Soft Blender" ? "soft" : "textured");
        Save(banded, (file + "_before").c_str());
        Save(blended, file.c_str());
        // Next to the seam, on either side, where the brush went: the blue's lead of blue over red and the
        // orange's of red over blue shrink, by a fifth at least taken together (the thicker band yields
        // less).
        const QRect blueSide = Box(745, seam - 8, 755, seam - 4),
                    orangeSide = Box(745, seam + 4, 755, seam + 8);
        const double blueShare =
            lead(colour_of(blended, blueSide), true) / lead(colour_of(banded, blueSide), true);
        const double orangeShare =
            lead(colour_of(blended, orangeSide), false) / lead(colour_of(banded, orangeSide), false);
        std::printf("%s %s: next to the seam the blue keeps %.2f of its lead, the orange %.2f\n",
                    GetParam().engine, name.c_str(), blueShare, orangeShare);
        EXPECT_LT(blueShare, 0.9) << "no orange mixed into the blue next to the seam";
        EXPECT_LT(orangeShare, 1.0) << "no blue mixed into the orange next to the seam";
        EXPECT_LT((blueShare + orangeShare) / 2.0, 0.8) << "the seam stayed as sharp as beside the pass";
        // Beside the pass, and away from the seam, the bands keep their colours.
        for (const QRect& kept : {Box(600, seam - 8, 650, seam - 4), Box(600, seam + 4, 650, seam + 8),
                                  Box(720, y - 4, 780, y + 2), Box(720, y + 58, 780, y + 64)}) {
            const Colour was = colour_of(banded, kept), is = colour_of(blended, kept);
            EXPECT_NEAR(is.red, was.red, 8.0) << "the blend reached where the brush did not go";
            EXPECT_NEAR(is.blue, was.blue, 8.0) << "the blend reached where the brush did not go";
        }
        y += 150.0;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ToolOnWetPaintWindow,
                         ::testing::Values(EngineCase{"CPP"}, EngineCase{"SIMDMP"}, EngineCase{"OPENGL"}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) {
                             return std::string(info.param.engine);
                         });

} // namespace smudge_blow_window
