// Stencils as a user meets them on the real window: a stencil placed on the canvas is moved, turned and
// scaled through its overlay's handles with real pointer events, a wet watercolour stroke over its edge
// leaves the masked cells without paint or water on both CPU engines, and hiding, inverting and removing
// it undo and redo. Screenshots go to the test output.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/file_utils.h"
#include "core/platform_paths.h"
#include "core/scoped_guard.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_stencils.h"
#include "qt/panels/tool_panels_test_support.h"
#include "qt/presets/stencils_list_model.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "support/item_view_click.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// The region of the canvas the test paints in and looks at.
constexpr int kX0 = 250, kY0 = 100, kX1 = 1700, kY1 = 1200;

struct Cells {
    std::vector<unsigned char> mask;
    std::vector<float> paint; // both pigment layers
    std::vector<float> water;
    std::vector<float> flow;
};

struct StencilWindow {
    StencilWindow()
    {
        ready = main_window_test::show_first_artwork(window);
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        painter = painter_of(window);
        stencils = canvas && canvas->GetStencilCanvas() ? canvas->GetStencilCanvas()->GetManager() : nullptr;
    }
    QPointF View(double x, double y) const
    {
        double vx = 0.0, vy = 0.0;
        painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
        return QPointF(vx, vy);
    }
    QPoint Window(QPointF view) const
    {
        return canvas->mapTo(&window, QPoint(int(std::lround(view.x())), int(std::lround(view.y()))));
    }
    QWindow* Handle() { return window.windowHandle(); }
    // A drag in view coordinates of the canvas widget, a pass between moves.
    void DragView(QPointF from, QPointF to, Qt::MouseButton button, int steps = 10)
    {
        QTest::mouseMove(Handle(), Window(from));
        QTest::mousePress(Handle(), button, Qt::NoModifier, Window(from));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(Handle(), Window(from + (to - from) * (double(i) / steps)));
            wait_passes(painter, 1);
        }
        QTest::mouseRelease(Handle(), button, Qt::NoModifier, Window(to));
        QCoreApplication::processEvents();
    }
    void DragCanvas(QPointF from, QPointF to, Qt::MouseButton button, int steps = 10)
    {
        DragView(View(from.x(), from.y()), View(to.x(), to.y()), button, steps);
    }
    void Shot(const QString& name)
    {
        QCoreApplication::processEvents();
        QTest::qWait(60);
        window.grab().save(test_support::output_dir() + "/stencils_" + name + ".png");
    }
    StencilOverlay* Overlay() const { return canvas->GetStencilCanvas()->GetOverlay(); }
    // Where the middle of the 400 x 300 stencil is on the canvas.
    QPointF Centre() const { return Placement().ToQTransform().map(QPointF(200.0, 150.0)); }
    // A 400 x 300 stencil at canvas (600, 500), placed as the panel places it; its overlay opens on it.
    bool PlaceBlock(const QTemporaryDir& dir)
    {
        if (!ready || !stencils || !dir.isValid())
            return false;
        // An opaque white picture: read by its brightness it covers all of itself.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString file = dir.filePath("block.png");
        const AffineTransform at(0.0, 1.0, 1.0, 1.0, 1.0, 600.0, 500.0);
        return picture.save(file) && stencils->AddStencil(file, QString(), &at) &&
               wait_until([&]() { return Overlay() && Overlay()->isVisible(); });
    }
    AffineTransform Placement() const
    {
        for (const StencilsManager::Stencil& s : stencils->GetStencils())
            return s.transform;
        return AffineTransform();
    }
    // The engine's mask and fluid over the region, read in the painter thread.
    Cells Read()
    {
        Cells c;
        in_painter(window, [&c](Painter* p) {
            FluidEngine* e = p->GetFluid()->GetEngine();
            const auto* mask =
                static_cast<const unsigned char*>(e->GetLayer(FluidEngine_LayerType::Stencils));
            using L = FluidEngine_LayerType;
            const EngineFloatLayer a = engine_float_layer(e, L::DensA, 0);
            const EngineFloatLayer m = engine_float_layer(e, L::MidA, 0);
            const EngineFloatLayer w = engine_float_layer(e, L::Mass, 0);
            const EngineFloatLayer u = engine_float_layer(e, L::U, 0);
            for (int y = kY0; y < kY1; ++y)
                for (int x = kX0; x < kX1; ++x) {
                    const std::size_t i = std::size_t(y + e->mBorder[2]) * std::size_t(e->mGridWidth) +
                                          std::size_t(x + e->mBorder[0]);
                    c.mask.push_back(mask[i]);
                    c.paint.push_back(a[i] + m[i]);
                    c.water.push_back(w[i]);
                    c.flow.push_back(u[i]);
                }
        });
        return c;
    }
    int MaskAt(int x, int y)
    {
        int value = -1;
        in_painter(window, [&value, x, y](Painter* p) {
            FluidEngine* e = p->GetFluid()->GetEngine();
            const auto* mask =
                static_cast<const unsigned char*>(e->GetLayer(FluidEngine_LayerType::Stencils));
            value = mask[std::size_t(y + e->mBorder[2]) * std::size_t(e->mGridWidth) +
                         std::size_t(x + e->mBorder[0])];
        });
        return value;
    }
    void Undo()
    {
        in_painter(window, [](Painter* p) { p->GetActions()->Undo(); });
        QCoreApplication::processEvents();
    }
    void Redo()
    {
        in_painter(window, [](Painter* p) { p->GetActions()->Redo(); });
        QCoreApplication::processEvents();
    }
    // Waits until the engine's mask at a canvas cell is the value.
    bool MaskBecomes(int x, int y, int value)
    {
        return wait_until([&]() { return MaskAt(x, y) == value; });
    }

    MainWindow window;
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    std::shared_ptr<StencilsManager> stencils;
    bool ready = false;
};

// The stencils the program ships, in the data folder's library while the window lives: the Stencils dock
// lists them from there.
struct ShippedStencils {
    ShippedStencils()
        : library(user_data_path() + QStringLiteral("/Stencils")),
          copied(copy_directory(test_support::source_path(QStringLiteral("resources/install/Stencils")),
                                library, false))
    {
    }
    ~ShippedStencils() { QDir(library).removeRecursively(); }
    QString library;
    bool copied;
};

// Copied before the window is made: the dock reads the library as it starts.
struct LibraryStencilWindow : ShippedStencils, StencilWindow {};

double angle_of(QPointF v)
{
    return std::atan2(v.y(), v.x());
}

// Picks the named stencil in the Stencils dock; its frame opens on the canvas.
void pick_stencil(LibraryStencilWindow& w, const QString& name)
{
    ASSERT_TRUE(w.copied);
    ASSERT_TRUE(w.ready);
    PanelStencils* panel = w.window.GetStencilsPanel();
    ASSERT_NE(panel, nullptr);
    StencilsListModel* model = panel->GetListModel();
    ASSERT_TRUE(wait_until([&]() { return model->rowCount() == 6; }, 60000));
    for (QDockWidget* dock : w.window.GetDocks())
        if (dock->objectName() == "DockStencils") {
            dock->show();
            dock->raise();
        }
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->data(model->index(r)).toString() == name)
            row = r;
    ASSERT_GE(row, 0) << name.toStdString();
    ASSERT_NO_FATAL_FAILURE(test_support::click_item(panel->GetListView(), model->index(row)));
    ASSERT_TRUE(wait_until("the stencil's frame", [&] { return w.Overlay() && w.Overlay()->isVisible(); }));
}

// The screen's colour at a canvas point, averaged over a small square.
QColor seen_at(const StencilWindow& w, QPointF p)
{
    const QPoint at = w.canvas->mapToGlobal(w.View(p.x(), p.y()).toPoint());
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 3, at.y() - 3, 7, 7).toImage();
    double r = 0, g = 0, b = 0;
    for (int j = 0; j < shot.height(); ++j)
        for (int i = 0; i < shot.width(); ++i) {
            const QColor c = shot.pixelColor(i, j);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    const double n = double(shot.width() * shot.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

int colour_distance(QColor a, QColor b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

// The stencil's frame stays open while painting goes on beneath it, and each of its moves is a step of its
// own: Ctrl+Z with the frame open takes the last move back and nothing else (the stroke before the stencil
// stays), Ctrl+Shift+Z brings the move again, and the frame stays open through both.
TEST(MainWindowStencils, CtrlZWithTheStencilsFrameOpenTakesItsLastMoveBack)
{
    StencilWindow w;
    main_window_test::KeyRouter router(w.window);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.canvas->setFocus();
    ASSERT_TRUE(wait_until([&]() { return w.painter->GetToolManager()->mEnabled.load(); }));
    main_window_test::stroke(w.canvas, w.painter, 300, 1200, 1700, 1200);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    int stroke = 0;
    in_painter(w.window, [&](Painter* p) { stroke = p->GetActions()->GetCurrentIndex(); });
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    const AffineTransform placed = w.Placement();
    w.DragCanvas(QPointF(800, 650), QPointF(900, 700), Qt::RightButton);
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetTranslationX() > 650.0; }));
    const AffineTransform moved = w.Placement();

    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(
        wait_until("the stencil back where it was placed", [&]() { return w.Placement() == placed; }));
    EXPECT_TRUE(w.MaskBecomes(650, 520, 0)) << "the mask follows the stencil back";
    EXPECT_TRUE(w.canvas->IsStencilOverlayOpen()) << "the stencil's frame stays open";
    int steps = 0;
    in_painter(w.window, [&](Painter* p) { steps = p->GetActions()->GetCurrentIndex(); });
    EXPECT_GT(steps, stroke) << "the stroke before the stencil was undone";
    w.Shot("ctrl_z_took_the_move_back");

    QTest::keyClick(w.canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(wait_until("the stencil moved again", [&]() { return w.Placement() == moved; }));
    EXPECT_TRUE(w.MaskBecomes(1050, 800, 0));
    EXPECT_TRUE(w.canvas->IsStencilOverlayOpen());
}

TEST(MainWindowStencils, PlacedTurnedAndScaledByItsHandlesTheStencilKeepsAWetStrokeOutOnBothEngines)
{
    StencilWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    ASSERT_TRUE(w.canvas->IsStencilOverlayOpen());
    ASSERT_TRUE(w.MaskBecomes(700, 600, 0));
    w.Shot("1_placed");

    // A right-button drag on its pixels moves it by the drag.
    w.DragCanvas(QPointF(800, 650), QPointF(900, 700), Qt::RightButton);
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetTranslationX() > 650.0; }));
    EXPECT_NEAR(w.Placement().GetTranslationX(), 700.0, 4.0);
    EXPECT_NEAR(w.Placement().GetTranslationY(), 550.0, 4.0);
    ASSERT_TRUE(w.MaskBecomes(1050, 800, 0));
    EXPECT_EQ(w.MaskAt(650, 520), 255);

    // The rotate handle turns it by 30 degrees about its centre (canvas 900, 700).
    const QPointF centre = w.View(900, 700);
    w.Overlay()->repaint();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    const QPointF rotate(w.Overlay()->GetRotateHandleCentre());
    const QPointF r = rotate - centre;
    const double radius = std::hypot(r.x(), r.y());
    QTest::mouseMove(w.Handle(), w.Window(rotate));
    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(rotate));
    for (int i = 1; i <= 10; ++i) {
        const double a = angle_of(r) + (M_PI / 6.0) * i / 10.0;
        QTest::mouseMove(w.Handle(), w.Window(centre + QPointF(std::cos(a), std::sin(a)) * radius));
        wait_passes(w.painter, 1);
    }
    const double a1 = angle_of(r) + M_PI / 6.0;
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier,
                        w.Window(centre + QPointF(std::cos(a1), std::sin(a1)) * radius));
    ASSERT_TRUE(wait_until([&]() { return std::fabs(w.Placement().GetRotation()) > 1.0; }));
    EXPECT_NEAR(std::fabs(w.Placement().GetRotation()), 30.0, 2.0);
    w.Shot("2_turned");

    // The scale handle scales it uniformly about its centre: half as far again from the centre.
    w.Overlay()->repaint();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    const QPointF scale(w.Overlay()->GetScaleHandleCentre());
    w.DragView(scale, centre + (scale - centre) * 1.5, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetScaleX() > 1.2; }));
    EXPECT_NEAR(w.Placement().GetScaleX(), 1.5, 0.08);
    EXPECT_DOUBLE_EQ(w.Placement().GetScaleX(), w.Placement().GetScaleY());
    // The centre stayed.
    EXPECT_NEAR(w.Centre().x(), 900.0, 3.0);
    EXPECT_NEAR(w.Centre().y(), 700.0, 3.0);
    // Its corner now reaches beyond where the unscaled stencil ended.
    ASSERT_TRUE(w.MaskBecomes(900 + 280, 700, 0));
    w.Shot("3_scaled");

    // A wet stroke from the free canvas across the stencil's edge, on each CPU engine.
    std::vector<std::vector<unsigned char>> masks;
    for (const EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(int(type));
        w.painter->SwitchEngine(int(type));
        ASSERT_TRUE(wait_until([&]() { return w.painter->GetEngineType() == int(type); }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
        const Cells before = w.Read();
        w.DragCanvas(QPointF(300, 700), QPointF(900, 700), Qt::LeftButton, 16);
        ASSERT_TRUE(wait_passes(w.painter, 40));
        const Cells after = w.Read();
        masks.push_back(after.mask);
        std::size_t masked = 0, paintedFree = 0, leaks = 0;
        for (std::size_t i = 0; i < after.mask.size(); ++i) {
            if (after.mask[i] == 0) {
                ++masked;
                if (after.paint[i] != before.paint[i] || after.water[i] != before.water[i] ||
                    after.flow[i] != before.flow[i])
                    ++leaks;
            } else if (after.mask[i] == 255 && after.paint[i] > before.paint[i]) {
                ++paintedFree;
            }
        }
        EXPECT_GT(masked, 100000u);
        EXPECT_GT(paintedFree, 1000u) << "the stroke painted the free canvas";
        EXPECT_EQ(leaks, 0u) << "paint or water reached masked cells";
        // The stroke went on painting and moved nothing.
        EXPECT_NEAR(w.Placement().GetScaleX(), 1.5, 0.08);
        w.Shot(type == EngineType::CPP ? "4_stroke_plain" : "5_stroke_simd");
    }
    EXPECT_EQ(masks[0], masks[1]);
    w.painter->SwitchEngine(int(EngineType::CPP));

    // A click on the menu handle opens the menu; the chosen entry leaves no stroke on the canvas.
    w.Overlay()->repaint();
    QCoreApplication::processEvents();
    const QPointF menuHandle(w.Overlay()->GetMenuHandleCentre());
    const Cells beforeMenu = w.Read();
    bool chosen = false;
    QObject scope;
    test_support::when_shown(
        &scope,
        [&]() -> QWidget* {
            QMenu* menu = w.Overlay()->GetMenu();
            return menu && menu->isVisible() ? menu : nullptr;
        },
        [&](QWidget*) {
            QMenu* menu = w.Overlay()->GetMenu();
            for (QAction* a : menu->actions())
                if (a->text() == "Flip Horizontally") {
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                    chosen = true;
                }
        });
    QTest::mouseMove(w.Handle(), w.Window(menuHandle));
    QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(menuHandle));
    ASSERT_TRUE(wait_until([&]() { return chosen; }));
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetFlipX() * w.Placement().GetFlipY() < 0.0; }));
    ASSERT_TRUE(wait_passes(w.painter, 10));
    // Around the canvas point under the menu handle, far from the wet paint of the strokes.
    double mx = 0.0, my = 0.0;
    w.painter->GetViewport()->GetMapper().inverse.Map(menuHandle.x(), menuHandle.y(), &mx, &my);
    const Cells afterMenu = w.Read();
    int compared = 0;
    for (int y = int(my) - 20; y <= int(my) + 20; ++y)
        for (int x = int(mx) - 20; x <= int(mx) + 20; ++x) {
            if (x < kX0 || x >= kX1 || y < kY0 || y >= kY1)
                continue;
            const std::size_t i = std::size_t(y - kY0) * (kX1 - kX0) + std::size_t(x - kX0);
            EXPECT_EQ(afterMenu.paint[i], beforeMenu.paint[i]) << x << "," << y;
            EXPECT_EQ(afterMenu.water[i], beforeMenu.water[i]) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 400);
    w.Shot("5b_flipped");
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetFlipX() * w.Placement().GetFlipY() > 0.0; }));

    // Hide, undo, redo.
    w.stencils->SwitchHideStencils();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    w.Shot("6_hidden");
    w.Undo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
    w.Redo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    w.Undo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
    ASSERT_TRUE(wait_until([&]() { return w.Overlay() && w.Overlay()->isVisible(); }));

    // Invert through the overlay's menu, undo, redo.
    QAction* invert = nullptr;
    QAction* remove = nullptr;
    for (QAction* a : w.Overlay()->GetMenu()->actions()) {
        if (a->text() == "Invert")
            invert = a;
        if (a->text() == "Remove")
            remove = a;
    }
    ASSERT_NE(invert, nullptr);
    ASSERT_NE(remove, nullptr);
    invert->trigger();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    EXPECT_TRUE(invert->isChecked());
    w.Shot("7_inverted");
    w.Undo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
    EXPECT_FALSE(w.Overlay() && w.Overlay()->GetMenu()->actions().first()->isChecked());
    w.Redo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    w.Undo();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));

    // Remove with its key, undo, redo.
    ASSERT_TRUE(wait_until([&]() { return w.Overlay() && w.Overlay()->isVisible(); }));
    {
        // Keys reach the window's shortcuts as the application object routes them in the program.
        main_window_test::KeyRouter router(w.window);
        QTest::keyClick(w.Handle(), Qt::Key_Backspace);
    }
    ASSERT_TRUE(wait_until([&]() { return w.stencils->GetCount() == 0; }));
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    EXPECT_FALSE(w.canvas->IsStencilOverlayOpen());
    w.Shot("8_removed");
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.stencils->GetCount() == 1; }));
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
    EXPECT_NEAR(w.Placement().GetScaleX(), 1.5, 0.08);
    w.Redo();
    ASSERT_TRUE(wait_until([&]() { return w.stencils->GetCount() == 0; }));
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.stencils->GetCount() == 1; }));

    // A right press beside the stencil deselects it; the overlay closes at the release and the stencil
    // is drawn by the view; a right press on it picks it again.
    w.DragCanvas(QPointF(300, 350), QPointF(300, 350), Qt::RightButton, 1);
    ASSERT_TRUE(wait_until([&]() { return !w.canvas->IsStencilOverlayOpen(); }));
    EXPECT_EQ(w.stencils->GetOpenedId(), -1);
    w.Shot("9_deselected");
    w.DragCanvas(QPointF(900, 700), QPointF(900, 700), Qt::RightButton, 1);
    ASSERT_TRUE(wait_until([&]() { return w.canvas->IsStencilOverlayOpen(); }));
    EXPECT_NE(w.stencils->GetOpenedId(), -1);

    // Saved and opened again, the stencil is back in its place, opened.
    const QString saved = dir.filePath("stencilled.tav");
    std::atomic<bool> done{false};
    w.window.SaveFile(
        saved, [&done]() { done = true; }, false);
    ASSERT_TRUE(wait_until([&]() { return done.load() && !w.window.IsProcessing(); }, 60000));
    const AffineTransform kept = w.Placement();
    w.stencils->RemoveAllStencils();
    ASSERT_TRUE(w.MaskBecomes(900, 700, 255));
    main_window_test::answer_no_to_questions(&w.window);
    w.window.OpenArtwork(saved, true);
    ASSERT_TRUE(wait_until(
        [&]() {
            return w.window.GetCurrentFilename() == saved && !w.window.IsProcessing() &&
                   w.stencils->GetCount() == 1;
        },
        60000));
    ASSERT_TRUE(w.MaskBecomes(900, 700, 0));
    // The file keeps six significant digits of each value.
    EXPECT_NEAR(w.Placement().GetRotation(), kept.GetRotation(), 1e-3);
    EXPECT_NEAR(w.Placement().GetScaleX(), kept.GetScaleX(), 1e-5);
    EXPECT_NEAR(w.Placement().GetTranslationX(), kept.GetTranslationX(), 1e-3);
    EXPECT_NEAR(w.Placement().GetTranslationY(), kept.GetTranslationY(), 1e-3);
    ASSERT_TRUE(wait_until([&]() { return w.canvas->IsStencilOverlayOpen(); }));
    w.Shot("10_reopened");
}

// Fingers on a touch screen: one finger on a closed stencil picks and moves it, two fingers on the
// opened stencil scale it, a tap on the menu handle opens the menu; each step undoes.
TEST(MainWindowStencils, FingersMoveAndPinchTheStencilAndATapOpensItsMenu)
{
    StencilWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    // Closed again: the finger has to pick it from the canvas.
    w.Overlay()->Close();
    ASSERT_TRUE(wait_until([&]() { return !w.canvas->IsStencilOverlayOpen(); }));
    EXPECT_EQ(w.stencils->GetOpenedId(), -1);
    ASSERT_TRUE(w.MaskBecomes(700, 600, 0));

    QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    const auto at_view = [&](double x, double y) { return w.View(x, y).toPoint(); };

    const auto steps = [&]() {
        int n = 0;
        in_painter(w.window, [&n](Painter* p) { n = p->GetActions()->GetCount(); });
        return n;
    };
    const int before = steps();

    // One finger from the stencil's pixels, 100 to the right and 50 down on the canvas.
    QTest::touchEvent(w.canvas, screen).press(0, at_view(800, 650), w.canvas);
    for (int i = 1; i <= 10; ++i) {
        QTest::touchEvent(w.canvas, screen).move(0, at_view(800 + 10 * i, 650 + 5 * i), w.canvas);
        wait_passes(w.painter, 1);
    }
    QTest::touchEvent(w.canvas, screen).release(0, at_view(900, 700), w.canvas);
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetTranslationX() > 650.0; }));
    EXPECT_TRUE(w.canvas->IsStencilOverlayOpen());
    EXPECT_NEAR(w.Placement().GetTranslationX(), 700.0, 4.0);
    EXPECT_NEAR(w.Placement().GetTranslationY(), 550.0, 4.0);
    ASSERT_TRUE(w.MaskBecomes(1050, 800, 0));
    // The finger moved the stencil and painted nothing.
    EXPECT_EQ(steps(), before + 1);
    w.Shot("touch_1_dragged");
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetTranslationX() < 610.0; }));
    EXPECT_NEAR(w.Placement().GetTranslationY(), 500.0, 0.5);
    w.Redo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetTranslationX() > 650.0; }));
    ASSERT_TRUE(w.MaskBecomes(1050, 800, 0));

    // Two fingers on the opened stencil, spread to twice their distance about its centre (900, 700).
    ASSERT_TRUE(wait_until([&]() { return !w.Overlay()->GetTouchHandler().touchActive; }));
    const QPoint c = at_view(900, 700);
    const QPoint d0 = at_view(940, 700) - c;
    QTest::touchEvent(w.canvas, screen).press(0, c - d0, w.canvas).press(1, c + d0, w.canvas);
    for (int i = 1; i <= 10; ++i) {
        const QPoint d = d0 + d0 * i / 10;
        QTest::touchEvent(w.canvas, screen).move(0, c - d, w.canvas).move(1, c + d, w.canvas);
        wait_passes(w.painter, 1);
    }
    QTest::touchEvent(w.canvas, screen).release(0, c - d0 * 2, w.canvas).release(1, c + d0 * 2, w.canvas);
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetScaleX() > 1.5; }));
    // The gesture counts from its first move, a tenth of the way out.
    EXPECT_GT(w.Placement().GetScaleX(), 1.75);
    EXPECT_LT(w.Placement().GetScaleX(), 2.05);
    EXPECT_NEAR(w.Placement().GetScaleY(), w.Placement().GetScaleX(), 1e-6);
    // About the fingers' middle: the stencil's centre stayed.
    EXPECT_NEAR(w.Centre().x(), 900.0, 4.0);
    EXPECT_NEAR(w.Centre().y(), 700.0, 4.0);
    ASSERT_TRUE(w.MaskBecomes(900 + 350, 700, 0));
    w.Shot("touch_2_pinched");
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetScaleX() < 1.05; }));
    ASSERT_TRUE(w.MaskBecomes(900 + 350, 700, 255));
    w.Redo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetScaleX() > 1.5; }));

    // A tap on the menu handle opens the menu once the finger lifts; its Remove entry names its key.
    ASSERT_TRUE(wait_until([&]() { return !w.Overlay()->GetTouchHandler().multiTouch; }));
    w.Overlay()->repaint();
    QCoreApplication::processEvents();
    const QPoint menuHandle = w.Overlay()->GetMenuHandleCentre();
    bool shown = false;
    QString removeKey;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QMenu* menu = w.Overlay() ? w.Overlay()->GetMenu() : nullptr;
        if (!menu || !menu->isVisible() || shown)
            return;
        shown = true;
        // The menu is a window of its own: the screen shows it over the canvas.
        QCoreApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(test_support::output_dir() +
                                                             "/stencils_touch_3_menu.png");
        for (QAction* a : menu->actions()) {
            if (a->text() == "Remove")
                removeKey = a->shortcut().toString(QKeySequence::NativeText);
        }
        for (QAction* a : menu->actions())
            if (a->text() == "Flip Vertically")
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
    });
    poll.start(50);
    QTest::touchEvent(w.canvas, screen).press(0, menuHandle, w.canvas);
    QTest::touchEvent(w.canvas, screen).release(0, menuHandle, w.canvas);
    ASSERT_TRUE(wait_until([&]() { return shown; }));
    poll.stop();
    EXPECT_EQ(removeKey, QStringLiteral("Backspace"));
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetFlipX() * w.Placement().GetFlipY() < 0.0; }));
    EXPECT_GT(w.Placement().GetScaleX(), 1.75);
    w.Undo();
    ASSERT_TRUE(wait_until([&]() { return w.Placement().GetFlipX() * w.Placement().GetFlipY() > 0.0; }));
}

// Choosing the selection tool (its key, M) puts an open stencil away, so that the presses draw the
// selection rather than move the stencil; another tool (the eraser, E) leaves it open. The stencil
// itself stays on the canvas.
// The shipped Square picked in the Stencils dock, then Space held and a left drag, as the manual says. On
// the stencil's frame, the part that keeps paint off, the drag moves the stencil: on screen its handles
// follow the pointer and the canvas stays. In its hole, where paint goes through, the press is beside the
// stencil: the view pans and the stencil is put away where it was.
TEST(MainWindowStencils, SpaceAndADragOnTheStencilsFrameMoveItAndInItsHolePanTheView)
{
    struct Case {
        const char* name;
        QPointF pressed; // in the stencil's picture (512 x 512, a frame about 70 wide)
        bool moves;
    };
    const Case cases[] = {{"on the frame", QPointF(35.0, 256.0), true},
                          {"in the hole", QPointF(256.0, 256.0), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryStencilWindow w;
        main_window_test::KeyRouter router(w.window);
        ASSERT_NO_FATAL_FAILURE(pick_stencil(w, "Square"));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        w.Overlay()->repaint();
        QCoreApplication::processEvents();

        const AffineTransform placed = w.Placement();
        const QPointF on = placed.ToQTransform().map(c.pressed);
        const QPointF from = w.View(on.x(), on.y());
        const QPointF to = from + QPointF(80.0, 40.0);
        const QPointF canvasCorner = w.View(0.0, 0.0);
        const QPoint handlesBefore = w.Overlay()->GetMenuHandleCentre();

        // Space as the keyboard sends it, to the widget with the focus.
        QTest::keyPress(w.Handle(), Qt::Key_Space);
        ASSERT_TRUE(wait_until([&]() { return w.canvas->IsMoveCanvasHeld(); }))
            << "Space was not taken as held";
        w.DragView(from, to, Qt::LeftButton);
        QTest::keyRelease(w.Handle(), Qt::Key_Space);
        ASSERT_TRUE(wait_until([&]() { return !w.canvas->IsMoveCanvasHeld(); }));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        QCoreApplication::processEvents();
        w.Shot(QString("space_drag_") + (c.moves ? "frame" : "hole"));

        const QPointF corner = w.View(0.0, 0.0);
        const AffineTransform after = w.Placement();
        if (c.moves) {
            EXPECT_NEAR(corner.x(), canvasCorner.x(), 1.0) << "the view was panned";
            EXPECT_NEAR(corner.y(), canvasCorner.y(), 1.0) << "the view was panned";
            ASSERT_TRUE(w.canvas->IsStencilOverlayOpen()) << "the stencil's handles went away";
            w.Overlay()->repaint();
            QCoreApplication::processEvents();
            const QPoint handles = w.Overlay()->GetMenuHandleCentre();
            EXPECT_NEAR(handles.x() - handlesBefore.x(), to.x() - from.x(), 3.0)
                << "the handles are at " << handles.x() << ", " << handles.y() << ", were at "
                << handlesBefore.x() << ", " << handlesBefore.y();
            EXPECT_NEAR(handles.y() - handlesBefore.y(), to.y() - from.y(), 3.0);
        } else {
            EXPECT_NEAR(corner.x() - canvasCorner.x(), to.x() - from.x(), 3.0) << "the view was not panned";
            EXPECT_NEAR(corner.y() - canvasCorner.y(), to.y() - from.y(), 3.0) << "the view was not panned";
            EXPECT_TRUE(wait_until([&]() { return !w.canvas->IsStencilOverlayOpen(); }))
                << "the stencil stayed open";
            EXPECT_DOUBLE_EQ(after.GetTranslationX(), placed.GetTranslationX()) << "the stencil moved";
            EXPECT_DOUBLE_EQ(after.GetTranslationY(), placed.GetTranslationY()) << "the stencil moved";
        }
    }
}

TEST(MainWindowStencils, TheSelectionToolClosesAnOpenStencilAndOtherToolsKeepIt)
{
    StencilWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    ASSERT_TRUE(w.canvas->IsStencilOverlayOpen());
    auto key = [&](Qt::Key k) {
        main_window_test::KeyRouter router(w.window);
        QTest::keyClick(w.Handle(), k);
        in_painter(w.window, [](Painter*) {});
        wait_passes(w.painter, 2);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_E);
    EXPECT_TRUE(w.canvas->IsStencilOverlayOpen()) << "the eraser closed the stencil";
    key(Qt::Key_M);
    EXPECT_TRUE(wait_until([&]() { return !w.canvas->IsStencilOverlayOpen(); }))
        << "the stencil stayed open under the selection tool";
    EXPECT_EQ(w.stencils->GetCount(), 1);
    w.Shot("closed_by_selection_tool");
}

// Two fingers on the stencil pinch it: a key pressed meanwhile belongs to the gesture. Backspace (the
// stencil's Remove) removes it only once the fingers are off.
TEST(MainWindowStencils, AKeyPressedDuringATwoFingerGestureOnTheStencilIsSwallowed)
{
    StencilWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    main_window_test::KeyRouter router(w.window);
    QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    const QPoint c = w.View(800, 650).toPoint();
    const QPoint d = w.View(840, 650).toPoint() - c;
    QTest::touchEvent(w.canvas, screen).press(0, c - d, w.canvas).press(1, c + d, w.canvas);
    QTest::touchEvent(w.canvas, screen).move(0, c - d * 1.2, w.canvas).move(1, c + d * 1.2, w.canvas);
    ASSERT_TRUE(wait_until([&]() { return w.Overlay()->GetTouchHandler().multiTouch; }));
    const auto backspace = [&]() {
        QTest::keyClick(w.Handle(), Qt::Key_Backspace);
        in_painter(w.window, [](Painter*) {});
        wait_passes(w.painter, 2);
        QCoreApplication::processEvents();
    };
    backspace();
    EXPECT_EQ(w.stencils->GetCount(), 1) << "Backspace removed the stencil in the middle of the pinch";
    EXPECT_TRUE(w.canvas->IsStencilOverlayOpen());

    QTest::touchEvent(w.canvas, screen).release(0, c - d * 1.2, w.canvas).release(1, c + d * 1.2, w.canvas);
    ASSERT_TRUE(wait_until([&]() { return !w.Overlay() || !w.Overlay()->GetTouchHandler().multiTouch; }));
    backspace();
    EXPECT_TRUE(wait_until([&]() { return w.stencils->GetCount() == 0; }))
        << "without fingers Backspace removes the stencil";
}

// The pen's side button pressed beside the open stencil lets it go, as the right mouse button does: the
// overlay closes at the end of the press and the stencil stays on the canvas. The pen's events go to the
// widget under it; one that nobody takes comes back as a mouse event, as Qt makes it.
TEST(MainWindowStencils, ThePensSideButtonBesideTheStencilPutsItAway)
{
    StencilWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.PlaceBlock(dir));
    ASSERT_TRUE(w.canvas->IsStencilOverlayOpen());
    const QPoint at = w.View(1500, 1100).toPoint();
    // The overlay lets pointer events through: the canvas is the widget under the pen.
    QWidget* under = w.canvas->childAt(at) ? w.canvas->childAt(at) : w.canvas;
    const auto pen = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = under->mapFrom(w.canvas, at);
        QTabletEvent tablet(type, local, QPointF(w.canvas->mapToGlobal(at)), QTabletEvent::Stylus,
                            QTabletEvent::Pen, type == QEvent::TabletRelease ? 0.0 : 0.5, 0, 0, 0, 0, 0,
                            Qt::NoModifier, 7, button, buttons);
        tablet.setAccepted(false);
        QApplication::sendEvent(under, &tablet);
        if (tablet.isAccepted())
            return;
        const QPoint inWindow = w.Window(QPointF(at));
        if (type == QEvent::TabletPress)
            QTest::mousePress(w.Handle(), button, Qt::NoModifier, inWindow);
        else
            QTest::mouseRelease(w.Handle(), button, Qt::NoModifier, inWindow);
    };
    pen(QEvent::TabletPress, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(w.Overlay()->IsDeselected());
    pen(QEvent::TabletRelease, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(wait_until([&]() { return !w.canvas->IsStencilOverlayOpen(); }));
    EXPECT_EQ(w.stencils->GetCount(), 1);
    EXPECT_EQ(w.stencils->GetOpenedId(), -1);
}

// Whether strokes go on under the open overlay is the overlay's own say, also when one overlay takes
// the place of another: a stencil picked in the dock goes, replaced by the layer transform (Ctrl+T),
// and the water under that transform stands still; a stencil picked in the dock during the transform
// replaces it, and a stroke beside that stencil paints.
TEST(MainWindowStencils, AnOverlayThatReplacesAnotherDecidesWhetherStrokesGoOn)
{
    LibraryStencilWindow w;
    ASSERT_TRUE(w.copied);
    ASSERT_TRUE(w.ready);
    PanelStencils* panel = w.window.GetStencilsPanel();
    ASSERT_NE(panel, nullptr);
    StencilsListModel* model = panel->GetListModel();
    ASSERT_TRUE(wait_until([&]() { return model->rowCount() == 6; }, 60000));
    for (QDockWidget* dock : w.window.GetDocks())
        if (dock->objectName() == "DockStencils") {
            dock->show();
            dock->raise();
        }
    auto pickInDock = [&](const QString& name) {
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r)).toString() == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        const int count = w.stencils->GetCount();
        ASSERT_NO_FATAL_FAILURE(test_support::click_item(panel->GetListView(), model->index(row)));
        ASSERT_TRUE(wait_until([&]() {
            return w.stencils->GetCount() == count + 1 && w.Overlay() && w.Overlay()->isVisible() &&
                   w.canvas->GetTransformOverlay() == w.Overlay();
        })) << name.toStdString();
    };
    ToolManager* tools = w.painter->GetToolManager();
    const ToolId::Enum brush = tools->mSelectedToolId;
    // A stroke along a row of the free canvas, far from the stencils in the middle of the view: how many
    // cells it painted.
    auto strokeAt = [&](int y) -> std::size_t {
        for (int x = 300; x <= 700; x += 50)
            EXPECT_EQ(w.MaskAt(x, y), 255) << "a stencil covers " << x << "," << y;
        const Cells before = w.Read();
        w.DragCanvas(QPointF(300, y), QPointF(700, y), Qt::LeftButton, 16);
        EXPECT_TRUE(wait_passes(w.painter, 20));
        const Cells after = w.Read();
        std::size_t painted = 0;
        for (std::size_t i = 0; i < after.paint.size(); ++i)
            if (after.paint[i] > before.paint[i])
                ++painted;
        return painted;
    };

    // A stencil open: strokes beside it paint.
    ASSERT_NO_FATAL_FAILURE(pickInDock("Square"));
    EXPECT_GT(strokeAt(250), 1000u) << "no stroke under the stencil";
    w.Shot("replaced_1_stroke_beside_stencil");

    // Ctrl+T: the layer transform takes the stencil's place; the water under it stands still.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    w.window.FocusCanvas();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));
    {
        main_window_test::KeyRouter router(w.window);
        QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    }
    ASSERT_TRUE(wait_until([&]() {
        auto* open = qobject_cast<TransformOverlay*>(w.canvas->GetTransformOverlay());
        return open && open->isVisible();
    })) << "no layer transform opened";
    ASSERT_TRUE(wait_passes(w.painter, 3));
    const Cells held = w.Read();
    ASSERT_TRUE(wait_passes(w.painter, 30));
    const Cells later = w.Read();
    std::size_t moved = 0;
    for (std::size_t i = 0; i < held.water.size(); ++i)
        if (later.water[i] != held.water[i] || later.paint[i] != held.paint[i])
            ++moved;
    EXPECT_EQ(moved, 0u) << "the fluid went on under the layer transform";
    w.Shot("replaced_2_layer_transform");

    // Another stencil picked in the dock takes the transform's place; back to the brush, a stroke
    // beside it paints.
    ASSERT_NO_FATAL_FAILURE(pickInDock("Circle"));
    in_painter(w.window, [brush](Painter* p) { p->GetToolManager()->SelectBrush(brush); });
    ASSERT_TRUE(wait_until([&]() { return tools->mSelectedToolId == brush; }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_TRUE(w.Overlay() && w.Overlay()->isVisible()) << "the brush closed the stencil";
    EXPECT_GT(strokeAt(1100), 1000u) << "no stroke under the stencil that replaced the transform";
    w.Shot("replaced_3_stroke_beside_second_stencil");
}

// Circle picked in the Stencils dock (its frame open, or put away by the selection tool), Acrylic chosen in
// the Tools dock, a stroke from the free canvas across it: the paint the stencil kept off does not show over
// it while it lies there (the screen there looks as before the stroke, also while the button is held), where
// the stroke shows outside the stencil.
TEST(MainWindowStencils, PaintKeptOffByAStencilDoesNotShowOverIt)
{
    struct Case {
        bool putAway;
        bool quick;   // a few long moves 30 ms apart, as a quick hand gives them, or a pass a move
        bool shipped; // the shipped presets installed: Acrylic comes with its first, Acrylic Round
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}, Case{false, true, true}, Case{false, false, true}}) {
        const bool putAway = c.putAway;
        SCOPED_TRACE(std::string(putAway ? "the stencil put away" : "the stencil's frame open") +
                     (c.quick ? ", a quick stroke" : ", a slow stroke") +
                     (c.shipped ? ", Acrylic Round" : ""));
        if (c.shipped)
            tool_panels_test::install_shipped_brushes({QStringLiteral("Acrylic")});
        const ScopedGuard brushes([] { tool_panels_test::clear_brushes(); });
        LibraryStencilWindow w;
        ASSERT_NO_FATAL_FAILURE(pick_stencil(w, "Circle"));
        // Read by its brightness the picture's white corners cover the canvas; its black disc lets paint
        // through.
        const QImage circle(test_support::source_path("resources/install/Stencils/Circle.png"));
        ASSERT_FALSE(circle.isNull());
        const QTransform placed = w.Placement().ToQTransform();
        const QPointF corner = placed.map(QPointF(circle.width() * 0.05, circle.height() * 0.5));
        const QPointF outside = placed.map(QPointF(-circle.width() * 0.3, circle.height() * 0.5));
        ASSERT_TRUE(w.MaskBecomes(int(corner.x()), int(corner.y()), 0)) << "the corner keeps no paint off";
        if (putAway) {
            QTest::mouseClick(w.window.GetBrushesPanel()->findChild<QAbstractButton*>("buttonSelection"),
                              Qt::LeftButton);
            ASSERT_TRUE(wait_until("the stencil put away",
                                   [&] { return !(w.Overlay() && w.Overlay()->isVisible()); }));
            ASSERT_TRUE(w.MaskBecomes(int(corner.x()), int(corner.y()), 0));
        }

        auto* acrylic = w.window.GetBrushesPanel()->findChild<QAbstractButton*>("buttonPaintAcrylic");
        ASSERT_NE(acrylic, nullptr);
        QTest::mouseClick(acrylic, Qt::LeftButton);
        ASSERT_TRUE(wait_until("Acrylic", [&] {
            return w.painter->GetToolManager()->mActiveToolId == ToolId::AQUARELLE_PAINT_ACRYLIC;
        }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        const auto seen = [&](QPointF p) { return seen_at(w, p); };
        const auto differ = colour_distance;
        const QColor coveredBefore = seen(corner);
        const QColor outBefore = seen(outside);
        {
            const QPointF from =
                w.View(placed.map(QPointF(-circle.width() * 0.5, circle.height() * 0.5)).x(),
                       placed.map(QPointF(-circle.width() * 0.5, circle.height() * 0.5)).y());
            const QPointF to = w.View(placed.map(QPointF(circle.width() * 1.5, circle.height() * 0.5)).x(),
                                      placed.map(QPointF(circle.width() * 1.5, circle.height() * 0.5)).y());
            QTest::mouseMove(w.Handle(), w.Window(from));
            QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(from));
            const int moves = c.quick ? 8 : 24;
            for (int i = 1; i <= moves; ++i) {
                QTest::mouseMove(w.Handle(), w.Window(from + (to - from) * (double(i) / moves)));
                if (c.quick)
                    QTest::qWait(30);
                else
                    wait_passes(w.painter, 1);
            }
            QTest::qWait(300);
            EXPECT_LT(differ(seen(corner), coveredBefore), 8)
                << "mid-stroke paint shows over the stencil: " << seen(corner).name().toStdString();
            QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(to));
        }
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_TRUE(wait_passes(w.painter, 20));
        QTest::qWait(200);
        w.Shot(QString(putAway ? "circle_put_away_acrylic_across" : "circle_acrylic_across") +
               (c.quick ? "_quick" : "") + (c.shipped ? "_round" : ""));
        EXPECT_GT(differ(seen(outside), outBefore), 30) << "the stroke shows nowhere outside the stencil";
        EXPECT_LT(differ(seen(corner), coveredBefore), 8)
            << "paint shows over the stencil: " << seen(corner).name().toStdString() << " where it showed "
            << coveredBefore.name().toStdString();
        EXPECT_EQ(w.MaskAt(int(corner.x()), int(corner.y())), 0);
    }
}

// Each paint kind of the Tools dock with its shipped first preset, on the plain and the SIMD engine: a quick
// stroke across Circle shows beside it, and the screen over the parts it covers, left and right of its hole,
// looks as before, while the frame stays open.
TEST(MainWindowStencils, EveryPaintKindKeptOffByAStencilStaysUnderItOnBothEngines)
{
    struct Kind {
        const char* button;
        ToolId::Enum tool;
    };
    const Kind kinds[] = {{"buttonPaintWatercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR},
                          {"buttonPaintAcrylic", ToolId::AQUARELLE_PAINT_ACRYLIC},
                          {"buttonPaintPastel", ToolId::AQUARELLE_PAINT_PASTEL},
                          {"buttonPaintPencil", ToolId::AQUARELLE_PAINT_PENCIL},
                          {"buttonPaintInk", ToolId::AQUARELLE_PAINT_INK},
                          {"buttonPaintMarker", ToolId::AQUARELLE_PAINT_MARKER},
                          {"buttonPaintAirbrush", ToolId::AQUARELLE_PAINT_AIRBRUSH}};
    tool_panels_test::install_shipped_brushes();
    const ScopedGuard brushes([] { tool_panels_test::clear_brushes(); });
    for (const EngineType::Enum type : {EngineType::CPP, EngineType::SIMDMP}) {
        SCOPED_TRACE(type == EngineType::CPP ? "the plain engine" : "the SIMD engine");
        LibraryStencilWindow w;
        ASSERT_NO_FATAL_FAILURE(pick_stencil(w, "Circle"));
        const QImage circle(test_support::source_path("resources/install/Stencils/Circle.png"));
        ASSERT_FALSE(circle.isNull());
        const QTransform placed = w.Placement().ToQTransform();
        const auto at = [&](double fx, double fy) {
            return placed.map(QPointF(circle.width() * fx, circle.height() * fy));
        };
        ASSERT_TRUE(w.MaskBecomes(int(at(0.05, 0.5).x()), int(at(0.05, 0.5).y()), 0));
        w.painter->SwitchEngine(int(type));
        ASSERT_TRUE(wait_until([&]() { return w.painter->GetEngineType() == int(type); }));
        ASSERT_TRUE(wait_passes(w.painter, 3));
        ASSERT_TRUE(w.Overlay() && w.Overlay()->isVisible());
        int n = 0;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.button);
            // One stroke a row, from 0.2 to 0.8 of the picture's height; the corners it covers keep a band
            // beside the hole on every row.
            const double fy = 0.2 + 0.1 * n++;
            auto* button = w.window.GetBrushesPanel()->findChild<QAbstractButton*>(kind.button);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(wait_until(kind.button,
                                   [&] { return w.painter->GetToolManager()->mActiveToolId == kind.tool; }));
            ASSERT_TRUE(wait_passes(w.painter, 3));
            const QPointF left = at(0.05, fy), right = at(0.95, fy), outside = at(-0.3, fy);
            const QColor leftBefore = seen_at(w, left), rightBefore = seen_at(w, right);
            const QColor outBefore = seen_at(w, outside);
            const QPointF from = w.View(at(-0.5, fy).x(), at(-0.5, fy).y());
            const QPointF to = w.View(at(1.5, fy).x(), at(1.5, fy).y());
            QTest::mouseMove(w.Handle(), w.Window(from));
            QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(from));
            for (int i = 1; i <= 8; ++i) {
                QTest::mouseMove(w.Handle(), w.Window(from + (to - from) * (double(i) / 8)));
                QTest::qWait(30);
            }
            QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(to));
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            ASSERT_TRUE(wait_passes(w.painter, 20));
            QTest::qWait(200);
            EXPECT_GT(colour_distance(seen_at(w, outside), outBefore), 12)
                << "the stroke shows nowhere outside the stencil";
            EXPECT_LT(colour_distance(seen_at(w, left), leftBefore), 8)
                << "paint shows over the stencil left of its hole: " << seen_at(w, left).name().toStdString();
            EXPECT_LT(colour_distance(seen_at(w, right), rightBefore), 8)
                << "paint shows over the stencil right of its hole: "
                << seen_at(w, right).name().toStdString();
        }
        w.Shot(type == EngineType::CPP ? "circle_every_paint_kind_plain" : "circle_every_paint_kind_simd");
    }
}

// Circle just laid from the Stencils dock and each paint tool's button of the Tools dock clicked in turn, the
// painter held busy from the click through the stroke as on a loaded machine (its work and the pointer input
// queue up behind it): 0.7 s after the click a quick stroke across the stencil, the pointer left where it
// ended. Every stroke shows beside the stencil, and the screen over the parts it covers, left and right of
// its hole, still shows the red mask as before the stroke, once the stroke's last pass is drawn and nothing
// else moves (no pointer move, no change of the stencil repaints it). The presets a new user has (the
// shipped ones) and the program's own default presets; the first tool clicked right before Circle, or
// Acrylic chosen first and Circle laid with the painter busy.
TEST(MainWindowStencils, AStencilJustLaidKeepsEachToolsStrokeUnderItWithThePainterBusy)
{
    struct Kind {
        const char* button;
        ToolId::Enum tool;
    };
    const Kind kinds[] = {{"buttonPaintAcrylic", ToolId::AQUARELLE_PAINT_ACRYLIC},
                          {"buttonPaintWatercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR},
                          {"buttonPaintPastel", ToolId::AQUARELLE_PAINT_PASTEL},
                          {"buttonPaintPencil", ToolId::AQUARELLE_PAINT_PENCIL},
                          {"buttonPaintInk", ToolId::AQUARELLE_PAINT_INK},
                          {"buttonPaintMarker", ToolId::AQUARELLE_PAINT_MARKER},
                          {"buttonPaintAirbrush", ToolId::AQUARELLE_PAINT_AIRBRUSH}};
    struct Case {
        bool shipped;   // the shipped presets installed, as a new user has them
        bool toolFirst; // Acrylic chosen and active before Circle is laid
        bool tickFirst; // the painter's tick comes before the input queued behind the hold
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, false},
                         Case{true, false, true}}) {
        SCOPED_TRACE(
            std::string(c.shipped ? "the shipped presets" : "the default presets") +
            (c.toolFirst ? ", Acrylic chosen before the stencil" : ", the tool clicked right before it") +
            (c.tickFirst ? ", a tick first" : ""));
        if (c.shipped)
            tool_panels_test::install_shipped_brushes();
        const ScopedGuard brushes([] { tool_panels_test::clear_brushes(); });
        LibraryStencilWindow w;
        ASSERT_TRUE(w.copied);
        ASSERT_TRUE(w.ready);
        PanelStencils* panel = w.window.GetStencilsPanel();
        ASSERT_NE(panel, nullptr);
        StencilsListModel* model = panel->GetListModel();
        ASSERT_TRUE(wait_until(
            "the shipped stencils listed", [&] { return model->rowCount() == 6; }, 60000));
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r)).toString() == "Circle")
                row = r;
        ASSERT_GE(row, 0);
        // The Stencils tab.
        for (QDockWidget* dock : w.window.GetDocks())
            if (dock->objectName() == "DockStencils") {
                dock->show();
                dock->raise();
            }
        QCoreApplication::processEvents();
        const QImage circle(test_support::source_path("resources/install/Stencils/Circle.png"));
        ASSERT_FALSE(circle.isNull());
        if (c.toolFirst) {
            QTest::mouseClick(w.window.GetBrushesPanel()->findChild<QAbstractButton*>(kinds[0].button),
                              Qt::LeftButton);
            ASSERT_TRUE(wait_until(
                "Acrylic", [&] { return w.painter->GetToolManager()->mActiveToolId == kinds[0].tool; }));
            ASSERT_TRUE(wait_passes(w.painter, 3));
        }
        bool laid = false;
        int n = 0;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.button);
            auto* button = w.window.GetBrushesPanel()->findChild<QAbstractButton*>(kind.button);
            ASSERT_NE(button, nullptr);
            std::vector<std::pair<QPointF, QColor>> beside, covered;
            {
                main_window_test::PainterHold hold(w.painter, c.tickFirst);
                ASSERT_TRUE(hold.started);
                if (!laid) {
                    // Circle right after the tool's click (or with the tool chosen before), the painter
                    // busy: its mask's first composition queues behind the click, and the stroke behind
                    // both.
                    if (!c.toolFirst)
                        QTest::mouseClick(button, Qt::LeftButton);
                    ASSERT_NO_FATAL_FAILURE(
                        test_support::click_item(panel->GetListView(), model->index(row)));
                    ASSERT_TRUE(wait_until("the stencil's frame",
                                           [&] { return w.Overlay() && w.Overlay()->isVisible(); }));
                    laid = true;
                } else {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
                QTest::qWait(700);
                const QTransform placed = w.Placement().ToQTransform();
                const double fy = 0.2 + 0.1 * n++;
                const auto at = [&](double fx) {
                    return placed.map(QPointF(circle.width() * fx, circle.height() * fy));
                };
                for (double fx : {-0.4, -0.3, -0.2, -0.1, 1.1, 1.2, 1.3, 1.4})
                    beside.push_back({at(fx), seen_at(w, at(fx))});
                // The corners the picture covers on the stroke's row, near its edges and beside the hole.
                for (double fx : {0.03, 0.05, 0.95, 0.97})
                    covered.push_back({at(fx), seen_at(w, at(fx))});
                const QPointF from = w.View(at(-0.5).x(), at(-0.5).y());
                const QPointF to = w.View(at(1.5).x(), at(1.5).y());
                QTest::mouseMove(w.Handle(), w.Window(from));
                QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(from));
                for (int i = 1; i <= 8; ++i) {
                    QTest::mouseMove(w.Handle(), w.Window(from + (to - from) * (double(i) / 8)));
                    QTest::qWait(30);
                }
                QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.Window(to));
            }
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            ASSERT_TRUE(wait_until("the tool chosen",
                                   [&] { return w.painter->GetToolManager()->mActiveToolId == kind.tool; }));
            ASSERT_TRUE(wait_passes(w.painter, 20));
            QTest::qWait(200);
            int shown = 0;
            for (const auto& [p, before] : beside)
                shown = std::max(shown, colour_distance(seen_at(w, p), before));
            EXPECT_GT(shown, 6) << "the stroke shows nowhere beside the stencil";
            for (const auto& [p, before] : covered)
                EXPECT_LT(colour_distance(seen_at(w, p), before), 8)
                    << "paint shows over the stencil at canvas " << int(p.x()) << "," << int(p.y()) << ": "
                    << seen_at(w, p).name().toStdString() << " where it showed "
                    << before.name().toStdString();
            for (const auto& [p, before] : covered)
                EXPECT_EQ(w.MaskAt(int(p.x()), int(p.y())), 0) << "the mask lets paint through";
        }
        w.Shot(QString("just_laid_each_tool_painter_busy") + (c.shipped ? "_shipped" : "") +
               (c.toolFirst ? "_acrylic_first" : "") + (c.tickFirst ? "_tick_first" : ""));
    }
}
