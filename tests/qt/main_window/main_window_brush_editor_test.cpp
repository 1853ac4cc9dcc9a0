// The Brush Creator dock and the new-brush capture behind a real window and its painter: the dock holds
// the editor, and while an icon is drawn Esc cancels the capture and Return saves it, with the
// document's pixels untouched.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/gui_new_brush_icon.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using main_window_test::in_painter;
using main_window_test::KeyRouter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

QImage document_picture(MainWindow& window)
{
    QImage picture;
    in_painter(window, [&](Painter* painter) {
        Canvas* canvas = painter->GetCanvas();
        picture = image_to_qimage(*canvas->GetImage(), BoundingBox<int>(0, 0, -1, -1));
    });
    return picture;
}

} // namespace

TEST(MainWindowBrushEditor, TheBrushCreatorDockHoldsTheEditor)
{
    test_support::clear_settings();
    MainWindow window;
    QDockWidget* dock = window.findChild<QDockWidget*>(QStringLiteral("DockBrushEditor"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Brush Creator"));
    auto* editor = qobject_cast<PanelBrushEditor*>(dock->widget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor, window.GetBrushEditorPanel());
    EXPECT_EQ(editor->objectName(), QStringLiteral("PanelBrushEditor"));
    EXPECT_EQ(editor->parentWidget(), dock);
}

// In the window the editor works on the current row of the current tool's preset list, and follows the
// tool buttons.
TEST(MainWindowBrushEditor, TheEditorFollowsTheToolOptionsListsOfTheCurrentTool)
{
    test_support::clear_settings();
    MainWindow window;
    window.show();
    Painter* painter = painter_of(window);
    ASSERT_TRUE(wait_until([&] { return painter->IsArtworkReady(); }, 60000));
    PanelBrushEditor* editor = window.GetBrushEditorPanel();
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(controls, nullptr);
    // The tool options build their frames once the painter's core is ready.
    ASSERT_TRUE(
        wait_until([&] { return controls->GetPresetModel(ToolId::AQUARELLE_PAINT_INK) != nullptr; }, 60000));
    for (const char* button : {"buttonPaintInk", "buttonPaintWatercolor"}) {
        SCOPED_TRACE(button);
        window.GetBrushesPanel()->findChild<QPushButton*>(button)->click();
        const ToolId::Enum tool = qstrcmp(button, "buttonPaintInk") == 0 ? ToolId::AQUARELLE_PAINT_INK
                                                                         : ToolId::AQUARELLE_PAINT_WATERCOLOR;
        BrushPresetsAquarelleListModel* model = controls->GetPresetModel(tool);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(
            wait_until([&] { return editor->GetPresetModel() == model && editor->GetPreset(); }, 60000));
        EXPECT_EQ(editor->GetPresetRow(), controls->GetPresetList(tool)->currentIndex().row());
    }
}

TEST(MainWindowBrushEditor, EscAndReturnReachTheCaptureOnlyWhileAnIconIsDrawn)
{
    test_support::clear_settings();
    MainWindow window;
    window.show();
    KeyRouter router(window);
    Painter* painter = painter_of(window);
    ASSERT_TRUE(wait_until([&] { return painter->IsArtworkReady(); }, 60000));
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    ASSERT_NE(canvas, nullptr);
    GuiNewBrushIcon* capture = canvas->GetNewBrushIcon();
    ASSERT_NE(capture, nullptr);
    NewBrushCaptureInterface* handed = nullptr;
    in_painter(window, [&](Painter* p) { handed = p->GetNewBrushCapture(); });
    EXPECT_EQ(handed, capture);
    ASSERT_TRUE(main_window_test::wait_passes(painter, 2));
    const QImage before = document_picture(window);

    // Off: Esc is the window's own.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(capture->IsActive());

    QSignalSpy mode(painter, &PainterQtInterface::DrawingBrushIconModeChanged);
    painter->SetIsDrawingBrushIcon(true);
    ASSERT_TRUE(wait_until([&] { return mode.count() == 1; }, 60000));
    ASSERT_TRUE(wait_until([&] { return capture->GetControls()->isVisible(); }, 60000));
    // Only the capture takes input meanwhile: the colour, colour-set, tools and layers panels rest.
    const QList<QWidget*> resting{window.GetGradientsPanel(), window.GetColorsPanel(),
                                  window.GetBrushesPanel(), window.GetLayersPanel()};
    // The mode reaches the panels queued from the painter thread.
    for (QWidget* panel : resting) {
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(wait_until([&] { return !panel->isEnabled(); })) << panel->objectName().toStdString();
    }
    Canvas* current = nullptr;
    in_painter(window, [&](Painter* p) { current = p->GetCanvas(); });
    EXPECT_EQ(current, capture->GetCanvas());
    // The view shows the capture canvas once a copy of it has come from the painter thread.
    ASSERT_TRUE(wait_until(
        [&] {
            canvas->update();
            QCoreApplication::processEvents();
            return !capture->GetShownPicture().isNull();
        },
        60000));
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(test_support::output_dir() + QStringLiteral("/capture_on.png")));
    const QPoint centre = canvas->mapTo(&window, canvas->rect().center());
    EXPECT_EQ(shot.pixelColor(centre * shot.devicePixelRatio()), QColor(0, 0, 0));
    // The capture sits centred in the view.
    EXPECT_EQ(capture->GetOffset(), QPointF((canvas->width() - 256) * 0.5, (canvas->height() - 256) * 0.5));

    QSignalSpy saved(capture, &GuiNewBrushIcon::SaveRequested);
    capture->GetNameEdit()->setText(QStringLiteral("From Keys"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(window.OnKeyPress(&enter));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), QStringLiteral("From Keys"));

    EXPECT_TRUE(window.OnKeyPress(&esc));
    ASSERT_TRUE(wait_until([&] { return mode.count() == 2; }, 60000));
    EXPECT_FALSE(mode[1][0].toBool());
    EXPECT_FALSE(capture->IsActive());
    ASSERT_TRUE(wait_until([&] { return !capture->GetControls()->isVisible(); }, 60000));
    for (QWidget* panel : resting)
        EXPECT_TRUE(wait_until([&] { return panel->isEnabled(); })) << panel->objectName().toStdString();
    EXPECT_EQ(document_picture(window), before);
}
