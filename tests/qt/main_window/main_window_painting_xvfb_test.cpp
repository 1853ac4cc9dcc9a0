// The window around the user's painting, on a real window under the virtual display: a dock collapsed
// when the program closed comes back collapsed at the next start (with no undo step from the start-up),
// a swatch clicked in the Color Set brings back the last paint brush as the Tools preferences say, and a
// floating panel under a stroke steps aside until the stroke ends; Save keeps a one-layer picture in its
// format and asks for a name when a second layer would be flattened, and a flat save of a rendered
// animation frame writes that frame.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/tool_manager.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/panels/panel_colors.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/animation_store_reset.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

class MainWindowPainting : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override
    {
        AutoSaver::Instance().RemoveFiles();
        test_support::clear_settings();
    }
};

DockWidget* dock_named(MainWindow& window, const char* name)
{
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == name)
            return qobject_cast<DockWidget*>(dock);
    return nullptr;
}

ToolId::Enum selected_tool(MainWindow& window)
{
    ToolId::Enum id = ToolId::NONE;
    in_painter(window, [&id](Painter* p) { id = p->GetToolManager()->mSelectedToolId; });
    return id;
}

int history_count(MainWindow& window)
{
    int count = 0;
    in_painter(window, [&count](Painter* p) { count = p->GetActions()->GetCount(); });
    return count;
}

void close_window(MainWindow& window)
{
    main_window_test::answer_no_to_questions(&window);
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

} // namespace

TEST_F(MainWindowPainting, ADockCollapsedAtCloseComesBackCollapsedAfterARestart)
{
    {
        MainWindow window;
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        DockWidget* dock = dock_named(window, "DockColors");
        ASSERT_NE(dock, nullptr);
        auto* titlebar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget());
        ASSERT_NE(titlebar, nullptr);
        ASSERT_TRUE(dock->IsExpanded());
        QTest::mouseClick(titlebar->GetCollapseButton(), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&]() { return !dock->IsExpanded(); }));
        window.grab().save(test_support::output_dir() + "/restart_dock_collapsed_before.png");
        close_window(window);
    }
    MainWindow window;
    window.StartPeriodicUpdate();
    window.resize(1200, 900);
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    DockWidget* dock = dock_named(window, "DockColors");
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->IsExpanded()) << "the Color Set came back expanded";
    EXPECT_TRUE(qobject_cast<TitlebarWidget*>(dock->titleBarWidget())->GetCollapseButton()->isChecked());
    // The other docks stay as they were.
    EXPECT_TRUE(dock_named(window, "DockLayers")->IsExpanded());
    // Nothing the panels did while they set themselves up is a step to undo.
    EXPECT_EQ(history_count(window), 0);
    window.grab().save(test_support::output_dir() + "/restart_dock_collapsed_after.png");
    close_window(window);
}

// A swatch pressed in the Color Set while the eraser is chosen: with "Select last paint brush when color
// is picked from palette" on, the last paint brush takes over; off, the eraser stays; with a tool held
// for the moment, the paint brush is what comes back when it is let go.
TEST_F(MainWindowPainting, APaletteColourBringsBackTheLastPaintBrushAsTheToolsPageSays)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    PanelColors* panel = window.GetColorsPanel();
    ASSERT_NE(panel, nullptr);
    ColorsView* view = panel->GetColorsView();
    ASSERT_TRUE(view && panel->GetColorsModel() && panel->GetColorsModel()->rowCount() > 0)
        << "the Color Set has no swatches";
    window.GetDocks()[5]->raise();
    QCoreApplication::processEvents();
    Painter* painter = painter_of(window);
    auto press_swatch = [&]() {
        const QModelIndex first = panel->GetColorsModel()->index(0, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
        // The choice is made in the painter thread, queued behind the click.
        ASSERT_TRUE(wait_passes(painter, 2));
    };
    // The airbrush is the last paint brush; the eraser comes after it with its key.
    in_painter(window,
               [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_AIRBRUSH); });
    struct Case {
        const char* name;
        bool automatic;
        ToolId::Enum after;
    };
    for (const Case& c :
         {Case{"on", true, ToolId::AQUARELLE_PAINT_AIRBRUSH}, Case{"off", false, ToolId::AQUARELLE_ERASER}}) {
        SCOPED_TRACE(c.name);
        Settings().setValue("tools/automatic_brush_selection", c.automatic);
        {
            main_window_test::KeyRouter router(window);
            QTest::keyClick(window.windowHandle(), Qt::Key_E);
        }
        ASSERT_TRUE(wait_until([&]() { return selected_tool(window) == ToolId::AQUARELLE_ERASER; }));
        ASSERT_NO_FATAL_FAILURE(press_swatch());
        EXPECT_TRUE(wait_until([&]() { return selected_tool(window) == c.after; }))
            << "tool " << int(selected_tool(window));
    }

    // A tool held for the moment (as a held key holds one) stays until it is let go; then the paint
    // brush, not the eraser it was taken over, comes back.
    Settings().setValue("tools/automatic_brush_selection", true);
    in_painter(window,
               [](Painter* p) { p->GetToolManager()->SelectBrushTemporarily(ToolId::AQUARELLE_BLEND); });
    ASSERT_EQ(selected_tool(window), ToolId::AQUARELLE_BLEND);
    ASSERT_NO_FATAL_FAILURE(press_swatch());
    EXPECT_EQ(selected_tool(window), ToolId::AQUARELLE_BLEND);
    in_painter(window, [](Painter* p) { p->GetToolManager()->RestoreTemporaryBrush(); });
    EXPECT_EQ(selected_tool(window), ToolId::AQUARELLE_PAINT_AIRBRUSH);
    close_window(window);
}

// A panel floating over the picture hides while a stroke passes under it and is back, where it was, once
// the stroke ends; a stroke elsewhere leaves it alone.
TEST_F(MainWindowPainting, AFloatingPanelUnderAStrokeStepsAsideUntilTheStrokeEnds)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    QDockWidget* dock = dock_named(window, "DockStencils");
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    dock->show();
    // Over the middle of the picture.
    auto view_of = [&](double x, double y) {
        double vx = 0.0, vy = 0.0;
        painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
        return QPoint(int(vx), int(vy));
    };
    const QPoint middle = canvas->mapToGlobal(view_of(1000, 750));
    dock->setGeometry(QRect(middle - QPoint(100, 80), QSize(200, 160)));
    ASSERT_TRUE(wait_until([&]() { return dock->isVisible() && dock->geometry().contains(middle); }));
    const QRect placed = dock->geometry();
    QWindow* handle = window.windowHandle();
    auto at = [&](double x, double y) { return canvas->mapTo(&window, view_of(x, y)); };
    // A stroke along the picture's middle line, from its left part to its right part, through the panel.
    auto stroke_through = [&](double y, bool* hiddenDuring) {
        QTest::mouseMove(handle, at(300, y));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(300, y));
        for (double x = 350; x <= 1700; x += 50) {
            QTest::mouseMove(handle, at(x, y));
            wait_passes(painter, 1);
            if (!dock->isVisible())
                *hiddenDuring = true;
        }
        window.grab().save(test_support::output_dir() + "/painting_step_aside_during.png");
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(1700, y));
        QCoreApplication::processEvents();
    };
    bool hidden = false;
    stroke_through(1350, &hidden);
    EXPECT_FALSE(hidden) << "a stroke away from the panel hid it";
    stroke_through(750, &hidden);
    EXPECT_TRUE(hidden) << "the panel stayed under the stroke";
    EXPECT_TRUE(wait_until([&]() { return dock->isVisible(); })) << "the panel did not come back";
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->geometry(), placed);
    window.grab().save(test_support::output_dir() + "/painting_step_aside_after.png");
    // Only a floating panel moved, so the canvas kept its size: the user's next resize of the window fits
    // the artwork to the smaller canvas.
    const float scale = painter->GetViewport()->GetScale();
    const QSize before = canvas->size();
    window.resize(window.width() - 200, window.height() - 150);
    EXPECT_TRUE(wait_until([&]() {
        return canvas->size() != before && painter->GetViewport()->GetScale() < scale * 0.95f;
    })) << "scale "
        << painter->GetViewport()->GetScale() << " before " << scale;
    close_window(window);
}

// At a sample factor of 2 the canvas and its rendered frames are half the artwork's size. A cached frame
// still covers the whole artwork, where the layers would show, and no more; at 100 % each of its pixels
// spans two view pixels, a magnification shown crisp, without smoothing between its pixels.
TEST_F(MainWindowPainting, ACachedFrameCoversTheArtworkAtASampleFactorOfTwo)
{
    test_support::reset_animation_store();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    AnimationManager& animation = AnimationManager::Instance();
    painter->SetSampleFactor(2.0f);
    ASSERT_TRUE(wait_until([&]() {
        return painter->GetCanvas()->GetSampleFactor() == 2.0f &&
               animation.frameCache.GetSampleFactor() == 2.0f;
    }));
    ASSERT_TRUE(wait_passes(painter, 2));
    const QSize reduced(painter->GetCanvas()->GetWidth(), painter->GetCanvas()->GetHeight());
    ASSERT_EQ(reduced, QSize(1000, 750));
    // Columns of pure red and pure blue, one frame pixel wide: smoothing mixes them.
    QImage stripes(reduced, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const int frame = std::min(animation.currentFrame, animation.GetLastKeyframeFrame());
    animation.frameCache.SetFrame(frame, QPixmap::fromImage(stripes),
                                  animation.frameCache.GetTargetIterations());
    ASSERT_TRUE(animation.IsFrameCached(-1));
    animation.showCachedFrame = true;

    auto view_of = [&](double x, double y) {
        double vx = 0.0, vy = 0.0;
        painter->GetViewport()->GetMapper().forward.Map(x, y, &vx, &vy);
        return QPoint(int(std::floor(vx)), int(std::floor(vy)));
    };
    // The frame's red and blue, mixed or not, against the grey of the view around the artwork.
    auto is_frame = [](QRgb c) { return qGreen(c) < 40 && qRed(c) + qBlue(c) > 200; };
    const QImage fitted = canvas->grab().toImage();
    fitted.save(test_support::output_dir() + "/cached_frame_factor_2_fitted.png");
    struct Point {
        double x, y;
        bool frame;
    };
    for (const Point& p :
         {Point{40, 40, true}, Point{1000, 750, true}, Point{1960, 1460, true}, Point{1960, 40, true},
          Point{40, 1460, true}, Point{-30, 750, false}, Point{2030, 750, false}, Point{1000, 1530, false}}) {
        const QPoint v = view_of(p.x, p.y);
        ASSERT_TRUE(fitted.rect().contains(v)) << p.x << ", " << p.y;
        EXPECT_EQ(is_frame(fitted.pixel(v)), p.frame)
            << "artwork point " << p.x << ", " << p.y << ": " << QColor(fitted.pixel(v)).name().toStdString();
    }

    // View > Zoom 100 %: two view pixels to a frame pixel, drawn crisp.
    main_window_test::menu_action(window, "menuView_zoom_100")->trigger();
    ASSERT_TRUE(wait_until([&]() { return painter->GetViewport()->GetScale() == 1.0f; }));
    ASSERT_TRUE(wait_until([&]() { return !painter->GetViewport()->IsMoving(); }));
    const QImage magnified = canvas->grab().toImage();
    magnified.save(test_support::output_dir() + "/cached_frame_factor_2_100.png");
    int mixed = 0, pure = 0;
    const QPoint centre = view_of(1000, 750);
    for (int x = centre.x() - 60; x < centre.x() + 60; ++x) {
        const QRgb c = magnified.pixel(x, centre.y() - 40);
        if (c == qRgb(255, 0, 0) || c == qRgb(0, 0, 255))
            ++pure;
        else
            ++mixed;
    }
    EXPECT_EQ(mixed, 0) << pure << " pure pixels";
    close_window(window);
    test_support::reset_animation_store();
}

// File > Save on a one-layer picture opened from a JPEG writes the JPEG again at once: one layer loses
// nothing in any format. With a second layer the same command asks for a name and format instead of
// flattening.
TEST_F(MainWindowPainting, SaveKeepsAOneLayerPictureInItsFormatAndAsksWithTwoLayers)
{
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A photograph opened from disk: one fluid layer whose file is a JPEG.
    const QString path = dir.filePath("picture.jpg");
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(200, 180, 150));
    ASSERT_TRUE(photo.save(path, "JPEG"));
    window.OpenArtwork(path, true);
    ASSERT_TRUE(
        wait_until([&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000))
        << window.GetCurrentFilename().toStdString();
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 800, 600));
    auto file_bytes = [&]() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Watches for the Save As dialog and cancels it, as a user who only wanted to look.
    bool asked = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        QFileDialog* dialog = window.GetSaveAsDialog();
        if (dialog && dialog->isVisible()) {
            asked = true;
            dialog->reject();
        }
    });
    watcher.start(50);
    auto save_command = [&]() { main_window_test::menu_action(window, "menuFile_save")->trigger(); };

    const QByteArray first = file_bytes();
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(window.GetCanvasWidget(), painter, 100, 100, 700, 500));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("picture.jpg*"); }));
    save_command();
    EXPECT_TRUE(
        wait_until([&]() { return !window.windowTitle().contains("*") && !window.IsProcessing(); }, 60000))
        << window.windowTitle().toStdString();
    EXPECT_FALSE(asked) << "a one-layer picture asked for a name";
    EXPECT_NE(file_bytes(), first) << "the stroke was not written";

    main_window_test::menu_action(window, "menuLayers_new_layer")->trigger();
    ASSERT_TRUE(wait_until([&]() {
        int count = 0;
        in_painter(window, [&count](Painter* p) { count = p->GetLayerManager()->GetLayerCount(); });
        return count == 2;
    }));
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(window.GetCanvasWidget(), painter, 100, 500, 700, 100));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("*"); }));
    const QByteArray second = file_bytes();
    save_command();
    EXPECT_TRUE(wait_until([&]() { return asked; })) << "two layers were flattened without asking";
    QCoreApplication::processEvents();
    EXPECT_EQ(file_bytes(), second);
    EXPECT_TRUE(window.windowTitle().contains("*"));
    close_window(window);
}

// Save As to a flat picture while the timeline shows a rendered animation frame writes that frame, at the
// canvas's size; once a stroke has made the canvas show the layers again, or without a frame, the canvas
// itself is written.
TEST_F(MainWindowPainting, AFlatSaveWritesTheRenderedAnimationFrameShown)
{
    test_support::reset_animation_store();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto save_as = [&](const QString& path) {
        // The name given to the dialog, then its Save button.
        const std::unique_ptr<QTimer> answer(main_window_test::answer_file_dialog("FileDialogSaveAs", path));
        main_window_test::menu_action(window, "menuFile_save_as")->trigger();
        return wait_until([&]() { return QFile::exists(path) && !window.IsProcessing(); }, 60000);
    };
    // A frame rendered at half size, in a colour no canvas has.
    AnimationManager& animation = AnimationManager::Instance();
    QPixmap rendered(1000, 750);
    rendered.fill(QColor(250, 10, 10));
    // Stored for the frame the timeline shows: the current one held to the keyed span, which without
    // keys is the span's end.
    animation.frameCache.SetFrame(std::min(animation.currentFrame, animation.GetLastKeyframeFrame()),
                                  rendered, animation.frameCache.GetTargetIterations());
    ASSERT_TRUE(animation.IsFrameCached(-1));
    // The timeline shows it, as after a step onto a cached frame.
    animation.showCachedFrame = true;
    const QString withFrame = dir.filePath("frame.png");
    ASSERT_TRUE(save_as(withFrame));
    const QImage written(withFrame);
    EXPECT_EQ(written.size(), QSize(2000, 1500));
    EXPECT_EQ(QColor(written.pixel(1000, 750)), QColor(250, 10, 10));

    // A stroke makes the canvas show the layers again; the frame stays cached but is not what is seen,
    // and the picture saved holds the stroke.
    Painter* painter = painter_of(window);
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(window.GetCanvasWidget(), painter, 600, 750, 1400, 750));
    ASSERT_TRUE(animation.IsFrameCached(-1));
    ASSERT_FALSE(animation.showCachedFrame.load());
    const QString painted = dir.filePath("painted.png");
    ASSERT_TRUE(save_as(painted));
    const QImage afterStroke(painted);
    EXPECT_EQ(afterStroke.size(), QSize(2000, 1500));
    EXPECT_NE(QColor(afterStroke.pixel(1000, 750)), QColor(250, 10, 10));
    EXPECT_NE(QColor(afterStroke.pixel(1000, 750)), QColor(afterStroke.pixel(1000, 100)))
        << "the stroke is missing from the picture";

    animation.frameCache.Clear(false);
    const QString withoutFrame = dir.filePath("canvas.png");
    ASSERT_TRUE(save_as(withoutFrame));
    const QImage canvas(withoutFrame);
    EXPECT_EQ(canvas.size(), QSize(2000, 1500));
    EXPECT_NE(QColor(canvas.pixel(1000, 750)), QColor(250, 10, 10));
    close_window(window);
    test_support::reset_animation_store();
}

// The canvas tells the navigator what it draws: once when it turns to a cached animation frame, on each
// new frame, and once when it shows the layers again.
TEST_F(MainWindowPainting, TheCanvasTellsTheNavigatorWhenItDrawsACachedFrame)
{
    test_support::reset_animation_store();
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    QSignalSpy switched(canvas, &GLWidget::SwitchImageSource);
    QSignalSpy drawn(canvas, &GLWidget::DrawRenderImage);
    AnimationManager& animation = AnimationManager::Instance();
    const int frame = std::min(animation.currentFrame, animation.GetLastKeyframeFrame());
    QPixmap rendered(1000, 750);
    rendered.fill(QColor(250, 10, 10));
    animation.frameCache.SetFrame(frame, rendered, animation.frameCache.GetTargetIterations());
    animation.showCachedFrame = true;
    ASSERT_TRUE(wait_until([&]() { return switched.count() == 1 && drawn.count() == 1; }))
        << switched.count() << " " << drawn.count();
    // Repaints of the same frame tell nothing more.
    canvas->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(drawn.count(), 1);
    // Another frame in its place.
    QPixmap next(1000, 750);
    next.fill(QColor(10, 250, 10));
    animation.frameCache.SetFrame(frame, next, animation.frameCache.GetTargetIterations());
    ASSERT_TRUE(wait_until([&]() { return drawn.count() == 2; })) << drawn.count();
    EXPECT_EQ(switched.count(), 1);
    // The layers again.
    animation.showCachedFrame = false;
    ASSERT_TRUE(wait_until([&]() { return switched.count() == 2; })) << switched.count();
    EXPECT_EQ(drawn.count(), 2);
    close_window(window);
    test_support::reset_animation_store();
}
