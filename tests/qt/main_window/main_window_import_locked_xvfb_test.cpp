// A layer the user locked or hid stays closed to the brushes through every end of File > Import: a file
// that is no picture (its box closed with Return) and a picture whose placement is given up with Esc. The
// strokes after each change no pixel and record no step; opened again, the layer takes the same stroke.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/message_boxes.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// What a stroke could change: the current layer's pixels, the history and the stack.
struct LayerState {
    // Raw bytes of the current layer's image; they stay empty when that layer is no LayerBitmap,
    // and then only the two counts tell states apart.
    std::vector<unsigned char> pixels;
    // The history's current index plus one, so a recorded stroke raises it by one.
    int steps = 0;
    int layers = 0;
    bool operator==(const LayerState& o) const
    {
        return pixels == o.pixels && steps == o.steps && layers == o.layers;
    }
};

// One main window with the handles the test needs. Open must succeed before the other methods are
// called, because painter, view and canvas are null until then.
struct ImportWindow {
    ImportWindow() : router(window) {}

    // Brings the window to a blank 320 x 240 artwork that takes paint. Each wait guards the step
    // after it, and the first one that fails makes the result false.
    bool Open()
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 60000))
            return false;
        // The default document must have arrived first, so that the new artwork replaces it and is
        // not itself replaced by a late start.
        if (!wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000))
            return false;
        window.SetupNewArtwork(320, 240, 72, 0, 0);
        if (!wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000))
            return false;
        if (!main_window_test::ready_to_paint(window, 320, 240))
            return false;
        // The pointers are fetched once the new artwork is ready; the window side owns what they
        // point to.
        painter = painter_of(window);
        PanelLayers* panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        // Activate runs only if both widgets were found.
        return view && canvas && Activate();
    }
    // Called before each stroke and import, since a file dialog or message box takes the
    // activation away. It also waits until no modal widget is left that would block the mouse.
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        return wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
    }
    // A click on a column of the current layer's row: 0 the eye, 3 the padlock.
    void ClickColumn(int column)
    {
        // A fatal assertion leaves just this method, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(view->GetSelectedRows().empty());
        const QModelIndex index = view->model()->index(view->GetSelectedRows().front(), column);
        // Scrolled into view first and then cut to the viewport, so that the centre of the
        // rectangle is a point that can be clicked.
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        // The click is handled here but the layer belongs to the painter's side; without this wait
        // the next read could see the old state.
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    // False also when there is no current layer. The local is set inside the painter call and read
    // after it has returned.
    bool CurrentLayerIs(bool locked, bool visible)
    {
        bool is = false;
        in_painter(window, [&](Painter* p) {
            const Layer* layer = p->GetLayerManager()->GetCurrentLayer();
            is = layer && layer->IsLocked() == locked && layer->IsVisible() == visible;
        });
        return is;
    }
    // Takes pixels, history and layer count in one painter call, so the three belong to the same
    // moment.
    LayerState Read()
    {
        LayerState s;
        in_painter(window, [&s](Painter* p) {
            LayerManager* layers = p->GetLayerManager();
            if (auto* layer = dynamic_cast<LayerBitmap*>(layers->GetCurrentLayer())) {
                const Image* image = layer->GetImage();
                // The bytes are copied, so an earlier snapshot keeps its values while later
                // strokes change the image.
                s.pixels.assign(image->GetPixels(), image->GetPixels() + image->GetByteCount());
            }
            s.steps = p->GetActions()->GetCurrentIndex() + 1;
            s.layers = layers->GetLayerCount();
        });
        return s;
    }
    // A stroke across the canvas, then passes enough for wet paint to show in the layer.
    void Stroke()
    {
        ASSERT_TRUE(Activate());
        // The end points are the same every time, so the stroke that must fail and the one that
        // must paint differ only in the layer's state.
        main_window_test::stroke(canvas, painter, 40.0f, 60.0f, 280.0f, 180.0f);
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        ASSERT_TRUE(wait_passes(painter, 5));
    }
    // A missing overlay counts as closed, so the wait after Esc ends whether the overlay is hidden
    // or gone.
    bool OverlayOpen() const
    {
        return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible();
    }
    // File > Import picked with the mouse, the path typed into the dialog and opened.
    void Import(const QString& path)
    {
        ASSERT_TRUE(Activate());
        // Set up before the click, because the dialog runs inside that click and nothing after it
        // would be reached to answer. The timer lives until the method returns.
        const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogImport", path));
        QMenu* file = nullptr;
        for (QAction* top : window.menuBar()->actions())
            if (top->text() == "&File")
                file = top->menu();
        ASSERT_NE(file, nullptr);
        QAction* entry = main_window_test::menu_action(window, "menuFile_import");
        ASSERT_NE(entry, nullptr);
        QMenuBar* bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->actionGeometry(file->menuAction()).center());
        // The entry's place is asked for once the menu is shown and laid out.
        ASSERT_TRUE(wait_until([&] { return file->isVisible(); }, 60000));
        const QPoint at = file->actionGeometry(entry).center();
        QTest::mouseMove(file, at);
        // The dialog runs inside the click, answered there.
        QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at);
        // Any other modal widget ends the wait too: a failed import may already show its own
        // message box here.
        ASSERT_TRUE(wait_until(
            [] {
                auto* d = qobject_cast<QWidget*>(QApplication::activeModalWidget());
                return !d || d->objectName() != "FileDialogImport";
            },
            60000))
            << "the import dialog stayed";
    }

    // Declared before the router, which keeps a reference to it: the window is built first and
    // destroyed last.
    MainWindow window;
    main_window_test::KeyRouter router;
    Painter* painter = nullptr;
    LayersView* view = nullptr;
    GLWidget* canvas = nullptr;
};

} // namespace

// Each row closes the layer, takes one snapshot and compares every later state with that same
// snapshot, so a change made at any stage still shows at the next check.
TEST(MainWindowImportLocked, ALockedOrHiddenLayerStaysClosedAfterAFailedOrCancelledImport)
{
    QTemporaryDir dir;
    const QString notAPicture = dir.filePath("notes.png");
    {
        // The inner scope closes the file, so its text is on disk before the import reads it.
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are words, not a picture.\n");
    }
    const QString picture = dir.filePath("meadow.png");
    {
        QImage image(120, 80, QImage::Format_ARGB32);
        image.fill(QColor(40, 90, 200));
        ASSERT_TRUE(image.save(picture));
    }
    // Boxes as the program shows them, closed with Return.
    const UserMessagePresenter previous = set_user_message_presenter(UserMessagePresenter());
    install_message_boxes();
    {
        // Column to click, and the state one click must give to a layer that starts unlocked and
        // visible.
        const struct {
            const char* name;
            int column;
            bool locked;
            bool visible;
        } closings[] = {{"locked", 3, true, true}, {"hidden", 0, false, false}};
        for (const auto& c : closings) {
            SCOPED_TRACE(c.name);
            // A window of its own: wet paint of another row would still flow in the layer.
            ImportWindow w;
            ASSERT_TRUE(w.Open());
            ASSERT_NO_FATAL_FAILURE(w.ClickColumn(c.column));
            ASSERT_TRUE(w.CurrentLayerIs(c.locked, c.visible));
            // Read after the click, so whatever the click itself changes is part of the baseline.
            const LayerState closed = w.Read();
            ASSERT_NO_FATAL_FAILURE(w.Stroke());
            // Shows that the layer was closed before any import, so a later failure points to the
            // import.
            ASSERT_TRUE(w.Read() == closed) << "the first stroke painted into the closed layer";

            // A file that is no picture: its box, closed with Return, and a stroke.
            QString said;
            // Armed before the import, since the box may open while Import is still running. The
            // text is taken before Return closes the box.
            test_support::when_shown(
                &w.window, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                [&said](QWidget* shown) {
                    said = static_cast<QMessageBox*>(shown)->text();
                    QTest::keyClick(shown, Qt::Key_Return);
                });
            ASSERT_NO_FATAL_FAILURE(w.Import(notAPicture));
            // A text that is no longer empty is the sign that the box was shown and answered.
            ASSERT_TRUE(wait_until([&] { return !said.isEmpty(); }, 60000)) << "no box";
            ASSERT_TRUE(test_support::wait_for_no_modal_dialog()) << "Return left the box open";
            EXPECT_EQ(
                said.toStdString(),
                ("Unable to import the file '" + notAPicture + "'.\n\nError: Invalid image").toStdString());
            ASSERT_NO_FATAL_FAILURE(w.Stroke());
            EXPECT_TRUE(w.Read() == closed) << "a stroke after the failed import painted";

            // A picture placed and given up with Esc, and a stroke.
            ASSERT_NO_FATAL_FAILURE(w.Import(picture));
            ASSERT_TRUE(wait_until([&] { return w.OverlayOpen(); }, 60000)) << "no overlay for the picture";
            // Gives the painter some passes with the placement open, so Esc ends a placement
            // already under way.
            ASSERT_TRUE(wait_passes(w.painter, 3));
            ASSERT_TRUE(w.Activate());
            QTest::keyClick(w.canvas->GetTransformOverlay(), Qt::Key_Escape);
            ASSERT_TRUE(wait_until([&] { return !w.OverlayOpen(); }, 60000)) << "Esc left the overlay open";
            // The overlay vanishes on the window's side; the painter must finish the cancel before
            // the stroke begins.
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
            ASSERT_NO_FATAL_FAILURE(w.Stroke());
            {
                const LayerState now = w.Read();
                // Serves the failure message alone: differing bytes over the common length, so a
                // difference in size is caught by the comparison below and not by this count.
                int bytes = 0;
                for (std::size_t i = 0; i < std::min(now.pixels.size(), closed.pixels.size()); ++i)
                    bytes += now.pixels[i] != closed.pixels[i];
                EXPECT_TRUE(now == closed) << "a stroke after the cancelled import painted: steps "
                                           << now.steps << " / " << closed.steps << ", layers " << now.layers
                                           << " / " << closed.layers << ", bytes " << bytes;
            }
            w.window.grab().save(test_support::output_dir() + "/import_" + c.name + "_after_strokes.png");

            // Opened again, the same stroke paints.
            ASSERT_NO_FATAL_FAILURE(w.ClickColumn(c.column));
            // A second click on the same column undoes the first, so both rows must end unlocked
            // and visible.
            ASSERT_TRUE(w.CurrentLayerIs(false, true));
            ASSERT_NO_FATAL_FAILURE(w.Stroke());
            const LayerState open = w.Read();
            // Exactly one step above the baseline: neither the refused strokes, the two imports
            // nor the click that opened the layer may add one.
            EXPECT_EQ(open.steps, closed.steps + 1) << "the open layer took no stroke";
            EXPECT_NE(open.pixels, closed.pixels);
        }
    }
    // Put back after the loop, when the windows that could show a box through it are destroyed.
    set_user_message_presenter(previous);
}
