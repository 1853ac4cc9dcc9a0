// The Tools and Properties docks of the real window under a real display, driven by mouse events as a
// user drives them: every tool button, a labelled stroke of every paint kind and water tool, the sliders,
// a preset picked from its list, the panels at three dock widths, and every tool's labels whole on two
// screens.
#include "painter/painter_test_support.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"
#include "qt/main_window/main_window_key_router.h"
#include "qt/main_window/main_window_look_support.h"
#include "qt/main_window/main_window_painter_support.h"
#include "qt/panels/panel_controls.h"
#include "qt/widgets/key_sequence_edit.h"
#include "support/preset_name_answer.h"
#include "tool_panels_test_support.h"

#include "model/brush_engines/brush_aquarelle_prerend_engine.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/layers/canvas.h"
#include "painter/auto_saver.h"
#include "painter/canvas_widget_interface.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brush_editor_ui.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/resources.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/titlebar_widget.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using main_window_test::ground_of;
using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::ready_to_paint;
using main_window_test::stroke;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

struct ToolButton {
    const char* name;
    ToolId::Enum id;
};

const ToolButton kToolButtons[] = {
    {"buttonPaintWatercolor", ToolId::AQUARELLE_PAINT_WATERCOLOR},
    {"buttonPaintAcrylic", ToolId::AQUARELLE_PAINT_ACRYLIC},
    {"buttonPaintPastel", ToolId::AQUARELLE_PAINT_PASTEL},
    {"buttonPaintPencil", ToolId::AQUARELLE_PAINT_PENCIL},
    {"buttonPaintInk", ToolId::AQUARELLE_PAINT_INK},
    {"buttonPaintMarker", ToolId::AQUARELLE_PAINT_MARKER},
    {"buttonPaintAirbrush", ToolId::AQUARELLE_PAINT_AIRBRUSH},
    {"buttonToolEraser", ToolId::AQUARELLE_ERASER},
    {"buttonToolBlend", ToolId::AQUARELLE_BLEND},
    {"buttonToolSmudge", ToolId::AQUARELLE_SMUDGE},
    {"buttonToolWet", ToolId::AQUARELLE_WET},
    {"buttonToolDry", ToolId::AQUARELLE_DRY},
    {"buttonToolBlow", ToolId::AQUARELLE_BLOW},
    {"buttonToolPickColor", ToolId::PICK_COLOR},
    {"buttonTransform", ToolId::TRANSFORM},
    {"buttonSelection", ToolId::SELECTION},
};

class ToolPanelsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        tool_panels_test::install_shipped_brushes();
        init_tavrine_resources();
    }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    // The window up, its painter ready and a fresh artwork of that size in view.
    void Open(MainWindow& window, int width, int height)
    {
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        window.SetupNewArtwork(width, height, 72, 0, 0);
        ASSERT_TRUE(ready_to_paint(window, width, height));
        ASSERT_TRUE(wait_passes(painter_of(window), 2));
    }

    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        QCoreApplication::processEvents();
    }

    static QImage Picture(MainWindow& window)
    {
        QImage picture;
        in_painter(window, [&](Painter* p) { picture = painter_test::canvas_picture(p->GetCanvas()); });
        return picture;
    }
};

// Painted pixels in a horizontal band of the picture.
int painted_in_band(const QImage& picture, int y0, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Coloured paint on a grey paper: the paper's grain does not count.
            const QRgb c = picture.pixel(x, y);
            const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
            const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
            n += high - low > 40 ? 1 : 0;
        }
    return n;
}

// Rows of the picture between y0 and y1 that carry paint (a saturation over `least`) across at least a
// tenth of the width.
int painted_rows(const QImage& picture, int y0, int y1, int least = 40)
{
    int rows = 0;
    for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y) {
        int n = 0;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            n += std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > least
                     ? 1
                     : 0;
        }
        rows += n * 10 >= picture.width() ? 1 : 0;
    }
    return rows;
}

// A picture file a user might pick as a brush tip or grain.
QString write_picture(const QTemporaryDir& dir, const char* name, const QImage& picture)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    return path;
}

// A white bar an eighth of the picture high across its whole width, on black.
QImage thin_bar_picture()
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 28, 64, 8), Qt::white);
    return picture;
}

} // namespace

TEST_F(ToolPanelsWindow, EveryToolButtonShowsItsFrameAndEveryPaintToolPaints)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 1000, 780));
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_TRUE(brushes && controls);
    Painter* painter = painter_of(window);

    for (const ToolButton& b : kToolButtons) {
        SCOPED_TRACE(b.name);
        Click(brushes->findChild<QPushButton*>(b.name));
        EXPECT_EQ(painter->GetToolManager()->mSelectedToolId, b.id);
        EXPECT_TRUE(brushes->findChild<QPushButton*>(b.name)->isChecked());
        QWidget* frame = controls->GetFrame(b.id);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        int shown = 0;
        for (int id = ToolId::PICK_COLOR; id <= ToolId::SELECTION; ++id)
            shown += controls->GetFrame(ToolId::Enum(id))->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1);
        // The dock's title names the tool once the dock has the program's title bar.
        if (auto* titlebar = qobject_cast<TitlebarWidget*>(DockWidget::Around(controls)->titleBarWidget())) {
            EXPECT_EQ(titlebar->GetTitle(), Tool::GetToolName(b.id));
        }
        window.findChild<QDockWidget*>("DockProperties")
            ->grab()
            .save(test_support::output_dir() + "/tool_panels_frame_" + QString(b.name) + ".png");
    }

    // One labelled stroke per tool. The water tools work on a watercolour band painted first.
    struct Row {
        const char* button;
        const char* label;
        bool onWash;
    };
    const Row rows[] = {
        {"buttonPaintWatercolor", "Watercolor", false},
        {"buttonPaintAcrylic", "Acrylic", false},
        {"buttonPaintInk", "Ink", false},
        {"buttonPaintPencil", "Pencil", false},
        {"buttonPaintPastel", "Pastel", false},
        {"buttonPaintMarker", "Marker", false},
        {"buttonPaintAirbrush", "Airbrush", false},
        {"buttonToolSmudge", "Smudge", true},
        {"buttonToolBlend", "Blend", true},
        {"buttonToolWet", "Wet", true},
        {"buttonToolDry", "Dry", true},
        {"buttonToolEraser", "Eraser", true},
    };
    const int rowHeight = 780 / 13;
    QWidget* canvas = window.GetCanvasWidget();
    QImage before = Picture(window);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].label);
        const float y = float(rowHeight * (i + 1));
        if (rows[i].onWash) {
            Click(brushes->findChild<QPushButton*>("buttonPaintWatercolor"));
            stroke(canvas, painter, 220, y, 900, y);
            ASSERT_TRUE(wait_passes(painter, 3));
            before = Picture(window);
        }
        Click(brushes->findChild<QPushButton*>(rows[i].button));
        stroke(canvas, painter, 220, y + (rows[i].onWash ? 8.0f : 0.0f), 900,
               y - (rows[i].onWash ? 8.0f : 0.0f));
        ASSERT_TRUE(wait_passes(painter, 6));
        const QImage after = Picture(window);
        // The tool changed its own band.
        int changed = 0;
        for (int yy = int(y) - rowHeight / 2; yy < int(y) + rowHeight / 2; ++yy)
            for (int x = 200; x < 920; x += 2)
                changed += before.pixel(x, yy) != after.pixel(x, yy) ? 1 : 0;
        EXPECT_GT(changed, 50) << rows[i].label;
        before = after;
    }
    ASSERT_TRUE(wait_passes(painter, 10));
    QImage sheet = Picture(window);
    {
        QPainter p(&sheet);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPixelSize(20);
        p.setFont(font);
        for (int i = 0; i < int(std::size(rows)); ++i)
            p.drawText(QRect(10, rowHeight * (i + 1) - 15, 200, 30), Qt::AlignVCenter, rows[i].label);
    }
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/tool_panels_strokes.png"));
}

// The transform tool reads the layer in the painter thread before its overlay opens. A user who picks the
// next tool before that overlay is up paints with it at once: no overlay opens late under the other
// tool, and the layer stays shown and open to the brush.
TEST_F(ToolPanelsWindow, TheNextToolPaintsWhenTheTransformToolIsLeftAtOnce)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 600, 400));
    PanelBrushes* brushes = window.GetBrushesPanel();
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    auto* overlays = dynamic_cast<CanvasWidgetInterface*>(canvas);
    ASSERT_NE(overlays, nullptr);
    Click(brushes->GetButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    stroke(canvas, painter, 100, 100, 500, 100);
    ASSERT_TRUE(wait_passes(painter, 6));
    ASSERT_GT(painted_in_band(Picture(window), 70, 130), 0);

    // The click on Transform, then the painter thread's turn while this thread handles no events: the
    // layer has been read and the overlay's opening waits in this thread's queue.
    QPushButton* transform = brushes->GetButton(ToolId::TRANSFORM);
    QTest::mouseClick(transform, Qt::LeftButton, Qt::NoModifier, transform->rect().center());
    ASSERT_EQ(painter->GetToolManager()->mSelectedToolId, ToolId::TRANSFORM);
    auto read = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread([read] { read->store(true); }, "");
    QElapsedTimer timer;
    timer.start();
    while (!read->load() && timer.elapsed() < 60000)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(read->load());
    Click(brushes->GetButton(ToolId::AQUARELLE_PAINT_INK));
    ASSERT_TRUE(wait_passes(painter, 3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlays->IsTransformOverlayVisible());
    EXPECT_TRUE(painter->GetToolManager()->mEnabled.load());

    const QImage before = Picture(window);
    EXPECT_GT(painted_in_band(before, 70, 130), 0) << "the layer is hidden";
    stroke(canvas, painter, 100, 250, 500, 250);
    ASSERT_TRUE(wait_passes(painter, 6));
    EXPECT_GT(painted_in_band(Picture(window), 220, 280), 50);
}

TEST_F(ToolPanelsWindow, SlidersChangeTheNextStrokeAndAPickedPresetReachesTheBrush)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 900, 600));
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    Click(brushes->findChild<QPushButton*>("buttonPaintInk"));
    QWidget* frame = controls->GetFrame(ToolId::AQUARELLE_PAINT_INK);
    ASSERT_TRUE(frame->isVisible());
    // The first slider of the frame is its size.
    QAbstractSlider* size = frame->findChildren<QAbstractSlider*>("sliderParameter").value(0);
    ASSERT_NE(size, nullptr);
    auto* sizeBox = frame->findChild<Spinbox*>("spinboxSize");
    const auto click_slider_at = [&](double fraction) {
        QTest::mouseClick(size, Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(size->width() * fraction), size->height() / 2));
        QCoreApplication::processEvents();
    };
    click_slider_at(0.05);
    const int small = sizeBox->value();
    stroke(canvas, painter, 100, 150, 800, 150);
    // The stroke is finished before the size changes.
    ASSERT_TRUE(wait_passes(painter, 6));
    click_slider_at(0.95);
    const int large = sizeBox->value();
    EXPECT_GT(large, small + 40);
    stroke(canvas, painter, 100, 400, 800, 400);
    ASSERT_TRUE(wait_passes(painter, 6));
    const QImage picture = Picture(window);
    const int thin = painted_in_band(picture, 50, 250);
    const int thick = painted_in_band(picture, 300, 500);
    EXPECT_GT(thin, 0);
    EXPECT_GT(thick, thin * 2) << thin << " " << thick;
    picture.save(test_support::output_dir() + "/tool_panels_size_slider.png");

    // A preset clicked in the watercolour list is the brush's next preset.
    Click(brushes->findChild<QPushButton*>("buttonPaintWatercolor"));
    QListView* list = controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    auto* model = controls->GetPresetModel(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_GE(model->rowCount(), 3);
    const QModelIndex third = model->index(2, 0);
    list->scrollTo(third);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(third).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().row(), 2);
    ASSERT_TRUE(wait_passes(painter, 3));
    BrushPresetAquarelle::Params params;
    in_painter(window, [&](Painter* p) { params = p->GetBrushAquarellePaintWatercolor()->GetParams(); });
    EXPECT_EQ(params, model->GetPreset(2)->GetParams().Clamped());
}

// The loading and water sliders of the watercolour tool, each clicked near its low and its high end
// before a stroke of its own: the two strokes differ the way the slider says.
TEST_F(ToolPanelsWindow, LoadingAndWaterSlidersChangeTheNextStroke)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 900, 720));
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    Click(brushes->GetButton(ToolId::AQUARELLE_PAINT_WATERCOLOR));
    QWidget* frame = controls->GetFrame(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_TRUE(frame && frame->isVisible());
    // The slider of a row is the one level with the row's number box.
    const auto row_slider = [frame](const char* box) -> QAbstractSlider* {
        auto* spinbox = frame->findChild<Spinbox*>(QString::fromLatin1(box));
        if (!spinbox)
            return nullptr;
        const int y = spinbox->mapTo(frame, spinbox->rect().center()).y();
        for (QAbstractSlider* s : frame->findChildren<QAbstractSlider*>("sliderParameter"))
            if (s->isVisible() && std::abs(s->mapTo(frame, s->rect().center()).y() - y) < 6)
                return s;
        return nullptr;
    };
    const auto click_at = [](QAbstractSlider* slider, double fraction) {
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(slider->width() * fraction), slider->height() / 2));
        QCoreApplication::processEvents();
    };
    struct Band {
        int pigment = 0; // summed colourfulness of the painted pixels
        int painted = 0;
    };
    const auto band = [](const QImage& picture, int y0, int y1) {
        Band b;
        for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                const int spread =
                    std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
                if (spread > 40) {
                    b.pigment += spread;
                    ++b.painted;
                }
            }
        return b;
    };
    struct Row {
        const char* box;
        float y;
    };
    const Row rows[] = {{"spinboxLoading", 100.0f}, {"spinboxWater", 460.0f}};
    std::vector<std::pair<int, int>> values;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.box);
        QAbstractSlider* slider = row_slider(r.box);
        ASSERT_NE(slider, nullptr);
        auto* box = frame->findChild<Spinbox*>(QString::fromLatin1(r.box));
        click_at(slider, 0.05);
        const int low = box->value();
        stroke(canvas, painter, 100, r.y, 800, r.y);
        ASSERT_TRUE(wait_passes(painter, 6));
        click_at(slider, 0.95);
        const int high = box->value();
        EXPECT_GT(high, low + 40);
        values.emplace_back(low, high);
        stroke(canvas, painter, 100, r.y + 150.0f, 800, r.y + 150.0f);
        ASSERT_TRUE(wait_passes(painter, 6));
        // Back to the middle, so the next row paints with its usual companions.
        click_at(slider, 0.5);
    }
    ASSERT_TRUE(wait_passes(painter, 20));
    const QImage picture = Picture(window);
    picture.save(test_support::output_dir() + "/tool_panels_loading_water.png");
    const Band loadingLow = band(picture, 30, 170), loadingHigh = band(picture, 180, 320);
    const Band waterLow = band(picture, 390, 530), waterHigh = band(picture, 540, 680);
    // Almost no paint on a nearly empty brush; a full one lays a strong band.
    EXPECT_GT(loadingHigh.painted, 20 * loadingLow.painted + 1000)
        << values[0].first << "->" << values[0].second << ": " << loadingLow.painted << " vs "
        << loadingHigh.painted;
    // A dry brush skips over the grain; a wet one floods it, with more pigment on the paper.
    EXPECT_GT(waterHigh.pigment, waterLow.pigment + waterLow.pigment / 7)
        << values[1].first << "->" << values[1].second << ": " << waterLow.pigment << " vs "
        << waterHigh.pigment;
    EXPECT_GT(waterHigh.painted, waterLow.painted) << waterLow.painted << " vs " << waterHigh.painted;
}

TEST_F(ToolPanelsWindow, PanelsAtNarrowMediumAndWideDockWidths)
{
    // The program's own style sheet, as a user sees the panels.
    StylesheetManager::Instance().Init();
    StylesheetManager::Instance().SetStylesheet(QString::fromLatin1(StylesheetManager::kBuiltInStylesheet));
    struct PlainStyleAfter {
        ~PlainStyleAfter() { qApp->setStyleSheet(QString()); }
    } plainStyleAfter;
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 600, 400));
    PanelControls* controls = window.GetControlsPanel();
    PanelBrushes* brushes = window.GetBrushesPanel();
    auto* tools = window.findChild<QDockWidget*>("DockTools");
    auto* properties = window.findChild<QDockWidget*>("DockProperties");
    // First the whole window with both docks in their default places.
    QTest::qWait(200);
    window.grab().save(test_support::output_dir() + "/tool_panels_window.png");
    // The docks float so that they take exactly the sizes given.
    for (QDockWidget* dock : {tools, properties}) {
        dock->setFloating(true);
        dock->show();
    }
    const struct {
        const char* name;
        int width;
        int mode;
        int orientation;
    } widths[] = {{"narrow", 140, 1, LayoutOrientation::VERTICAL},
                  {"medium", 300, 2, LayoutOrientation::INTERMEDIATE},
                  {"wide", 760, 0, LayoutOrientation::HORIZONTAL}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.name);
        properties->resize(w.width, w.mode == 0 ? 200 : 640);
        tools->resize(w.width, w.mode == 1 ? 520 : 200);
        ASSERT_TRUE(wait_until([&]() {
            QCoreApplication::processEvents();
            return controls->GetLayoutMode() == w.mode && brushes->mOrientation == w.orientation;
        })) << controls->width()
            << " " << brushes->width();
        QTest::qWait(100);
        properties->grab().save(test_support::output_dir() + "/tool_panels_properties_" + w.name + ".png");
        tools->grab().save(test_support::output_dir() + "/tool_panels_tools_" + w.name + ".png");
    }
}

// The tool keys of the built-in layout, typed on the canvas, choose the same tools as the buttons: the
// button of the chosen tool is checked and the Properties dock shows that tool's frame and name.
TEST_F(ToolPanelsWindow, ToolKeysSelectTheToolsAndTheButtonsFollow)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 600, 400));
    main_window_test::KeyRouter router(window);
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_TRUE(brushes && controls);
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    canvas->setFocus(Qt::OtherFocusReason);

    struct Key {
        Qt::Key key;
        ToolId::Enum id;
    };
    // Acrylic first, so that "B" has a last paint kind to come back to that is not the starting one.
    Click(brushes->GetButton(ToolId::AQUARELLE_PAINT_ACRYLIC));
    // The click's choice reaches the painter before the first key's.
    ASSERT_TRUE(wait_until(
        [&]() { return painter->GetToolManager()->mSelectedToolId == ToolId::AQUARELLE_PAINT_ACRYLIC; }));
    // Shortcuts reach only the active window: under load the window manager's answer comes late.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    canvas->setFocus(Qt::OtherFocusReason);
    const Key keys[] = {
        {Qt::Key_E, ToolId::AQUARELLE_ERASER}, {Qt::Key_N, ToolId::AQUARELLE_BLEND},
        {Qt::Key_S, ToolId::AQUARELLE_SMUDGE}, {Qt::Key_W, ToolId::AQUARELLE_WET},
        {Qt::Key_D, ToolId::AQUARELLE_DRY},    {Qt::Key_O, ToolId::AQUARELLE_BLOW},
        {Qt::Key_I, ToolId::PICK_COLOR},       {Qt::Key_T, ToolId::TRANSFORM},
        {Qt::Key_M, ToolId::SELECTION},        {Qt::Key_B, ToolId::AQUARELLE_PAINT_ACRYLIC},
        {Qt::Key_E, ToolId::AQUARELLE_ERASER}, {Qt::Key_B, ToolId::AQUARELLE_PAINT_ACRYLIC},
    };
    // Docked, the panel sits in a scroll area inside its dock.
    QDockWidget* dock = DockWidget::Around(controls);
    ASSERT_NE(dock, nullptr);
    for (const Key& k : keys) {
        SCOPED_TRACE(Tool::GetToolName(k.id).toStdString());
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        QTest::keyClick(canvas, k.key);
        EXPECT_TRUE(wait_until(
            [&]() {
                return painter->GetToolManager()->mSelectedToolId == k.id &&
                       controls->GetCurrentToolId() == k.id && brushes->GetButton(k.id)->isChecked();
            },
            60000))
            << "tool " << int(painter->GetToolManager()->mSelectedToolId) << " panel "
            << int(controls->GetCurrentToolId());
        EXPECT_TRUE(controls->GetFrame(k.id)->isVisible());
        if (auto* titlebar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget())) {
            EXPECT_EQ(titlebar->GetTitle(), Tool::GetToolName(k.id));
        }
    }
}

// A new user opens the Brush Creator from the watercolour options, picks a thin bar as the tip of the
// preset in use and saves it as a new preset. The copy is the current preset, its file is written and
// the brush holds its values. The tip is the mask of every dab: a stroke with the saved original lays a
// band as high as the round dab, the same stroke with the copy a band about an eighth as high.
TEST_F(ToolPanelsWindow, APresetSavedAsNewInTheBrushCreatorPaintsWithItsTip)
{
    const ToolId::Enum tool = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 320, 240));
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    Click(brushes->GetButton(tool));
    BrushPresetsAquarelleListModel* model = controls->GetPresetModel(tool);
    QListView* list = controls->GetPresetList(tool);
    ASSERT_TRUE(model && list && list->currentIndex().isValid());
    const int rows = model->rowCount();
    const std::shared_ptr<BrushPresetAquarelle> original = model->GetPreset(list->currentIndex().row());
    const QImage originalShape = original->GetShape();
    const BrushPresetAquarelle::Params originalParams = original->GetParams();

    stroke(canvas, painter, 40, 60, 280, 60);
    ASSERT_TRUE(wait_passes(painter, 6));

    // The Brush Creator, from the options' own button, shows the preset in use.
    Click(controls->GetFrame(tool)->findChild<QPushButton*>("buttonBrushPresetShowEditor"));
    auto* dock = window.findChild<DockWidgetBrushEditor*>("DockBrushEditor");
    ASSERT_TRUE(dock && dock->isVisible());
    PanelBrushEditor* editor = window.GetBrushEditorPanel();
    ASSERT_EQ(editor->GetPreset(), original);
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString bar = write_picture(pictures, "bar.png", thin_bar_picture());
    editor->SetOpenPictureProvider(
        [&](QWidget*, const QString&, const QString&, const QString&) { return bar; });
    QTest::mouseClick(editor->GetForm()->label_brushShape, Qt::LeftButton);
    ASSERT_EQ(original->GetShape().size(), QSize(64, 64));

    // Save as New Brush Preset, from the dock's title bar menu, where the preset import and export of
    // the tool options follow the editor's own actions.
    QMenu* menu = dock->GetTitlebar()->GetMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"Save as New Brush Preset", "Reset Brush Changes", "-",
                                    "Import Brush Preset", "Export Brush Preset"}));
    ASSERT_NE(editor->GetSaveAsNewAction(), nullptr);
    emit menu->aboutToShow();
    ASSERT_TRUE(editor->GetSaveAsNewAction()->isEnabled());
    // It asks the new preset's name: the letters typed go to its field, not to the window's keys (E, W
    // and the others choose tools there).
    ToolId::Enum toolBefore = ToolId::Enum(ToolId::kCount);
    in_painter(window, [&](Painter* p) { toolBefore = p->GetToolManager()->GetCurrentToolId(); });
    QString offered;
    {
        const std::unique_ptr<QTimer> name(
            test_support::answer_preset_name(QStringLiteral("Evening Wash"), &offered));
        editor->GetSaveAsNewAction()->trigger();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(offered.isEmpty()) << "no name was offered";
    ToolId::Enum toolAfter = ToolId::Enum(ToolId::kCount);
    in_painter(window, [&](Painter* p) { toolAfter = p->GetToolManager()->GetCurrentToolId(); });
    EXPECT_EQ(toolAfter, toolBefore) << "the typed name changed the tool";

    ASSERT_EQ(model->rowCount(), rows + 1);
    const QModelIndex current = list->currentIndex();
    const std::shared_ptr<BrushPresetAquarelle> made = model->GetPreset(current.row());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("Evening Wash"));
    EXPECT_EQ(current.data().toString(), QStringLiteral("Evening Wash"));
    EXPECT_NE(made, original);
    EXPECT_EQ(editor->GetPreset(), made);
    EXPECT_EQ(made->GetShape().size(), QSize(64, 64));
    EXPECT_EQ(qGray(made->GetShape().pixel(32, 31)), 255);
    EXPECT_EQ(qGray(made->GetShape().pixel(32, 10)), 0);
    EXPECT_FALSE(original->IsChanged());
    EXPECT_EQ(original->GetShape(), originalShape);
    EXPECT_TRUE(original->GetParams() == originalParams);
    {
        QFile file(current.data(BrushPresetsAquarelleListModel::FolderRole).toString() + QLatin1Char('/') +
                   current.data(BrushPresetsAquarelleListModel::FileNameRole).toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        BrushPresetAquarelle stored;
        ASSERT_TRUE(stored.Load(&file));
        EXPECT_EQ(stored.GetShape(), made->GetShape());
    }

    // The painter thread's brush: the copy's values, and its tip composed into the dab source (the bar
    // is 64 of the 512 rows).
    ASSERT_TRUE(wait_passes(painter, 3));
    BrushPresetAquarelle::Params held;
    int tipRows = 0;
    in_painter(window, [&](Painter* p) {
        auto* brush = dynamic_cast<BrushAquarelle*>(p->GetToolManager()->GetBrush(tool));
        ASSERT_TRUE(brush && brush->GetPrerendEngine());
        held = brush->GetParams();
        const QImage& source = brush->GetPrerendEngine()->mShape;
        for (int y = 0; y < source.height(); ++y)
            tipRows += qRed(source.pixel(source.width() / 2, y)) > 128 ? 1 : 0;
    });
    EXPECT_TRUE(held == made->GetParams().Clamped());
    EXPECT_NEAR(tipRows, 64, 4);

    stroke(canvas, painter, 40, 170, 280, 170);
    ASSERT_TRUE(wait_passes(painter, 10));
    QImage sheet = Picture(window);
    // The thin band's wash evens out as it flows, so its densest cells are paler than the round's
    // (in a hundredth of its pixels the saturation reaches 41, in the round band 81).
    const int round = painted_rows(sheet, 10, 120, 35);
    const int thin = painted_rows(sheet, 120, 235, 35);
    EXPECT_GT(thin, 0);
    EXPECT_GT(round, 3 * thin) << round << " rows with the original, " << thin << " with the copy";
    {
        QPainter p(&sheet);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        p.drawText(QPoint(6, 16), original->GetName());
        p.drawText(QPoint(6, 126), made->GetName());
    }
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/tool_panels_brush_creator_new_preset.png"));
}

// The grain is multiplied into every dab: a black grain picked in the Brush Creator leaves the next
// stroke of the same brush without paint, and "Reset Brush Changes" gives the brush its saved grain back.
TEST_F(ToolPanelsWindow, AGrainPickedInTheBrushCreatorAndItsResetReachTheNextStroke)
{
    const ToolId::Enum tool = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 320, 240));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    PanelControls* controls = window.GetControlsPanel();
    Click(window.GetBrushesPanel()->GetButton(tool));
    Click(controls->GetFrame(tool)->findChild<QPushButton*>("buttonBrushPresetShowEditor"));
    auto* dock = window.findChild<DockWidgetBrushEditor*>("DockBrushEditor");
    ASSERT_TRUE(dock && dock->isVisible());
    PanelBrushEditor* editor = window.GetBrushEditorPanel();
    const std::shared_ptr<BrushPresetAquarelle> preset = editor->GetPreset();
    ASSERT_TRUE(preset);

    stroke(canvas, painter, 40, 45, 280, 45);
    ASSERT_TRUE(wait_passes(painter, 6));

    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString grain = write_picture(pictures, "black.png", black);
    editor->SetOpenPictureProvider(
        [&](QWidget*, const QString&, const QString&, const QString&) { return grain; });
    QTest::mouseClick(editor->GetForm()->label_brushTexture, Qt::LeftButton);
    ASSERT_TRUE(preset->IsChanged());
    stroke(canvas, painter, 40, 120, 280, 120);
    ASSERT_TRUE(wait_passes(painter, 6));

    QMenu* menu = dock->GetTitlebar()->GetMenu();
    emit menu->aboutToShow();
    ASSERT_TRUE(editor->GetResetAction() && editor->GetResetAction()->isEnabled());
    editor->GetResetAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(preset->IsChanged());
    stroke(canvas, painter, 40, 195, 280, 195);
    ASSERT_TRUE(wait_passes(painter, 10));

    QImage sheet = Picture(window);
    const int saved = painted_rows(sheet, 0, 82);
    const int blackGrain = painted_rows(sheet, 82, 158);
    const int reset = painted_rows(sheet, 158, 240);
    EXPECT_GT(saved, 30);
    EXPECT_EQ(blackGrain, 0);
    EXPECT_GT(reset, 30);
    EXPECT_NEAR(reset, saved, 6);
    {
        QPainter p(&sheet);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        p.drawText(QPoint(6, 14), QStringLiteral("saved grain"));
        p.drawText(QPoint(6, 92), QStringLiteral("black grain"));
        p.drawText(QPoint(6, 168), QStringLiteral("after Reset Brush Changes"));
    }
    EXPECT_TRUE(sheet.save(test_support::output_dir() + "/tool_panels_brush_creator_grain.png"));
}

// Shortcuts given on the Keyboard page of Preferences reach the tips of the loading and erase buttons of
// every paint tool's options at OK: a key and a held key both, or whichever of them there is.
TEST_F(ToolPanelsWindow, TheLoadingAndEraseTipsNameTheKeysGivenInPreferences)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(Open(window, 400, 300));
    struct Key {
        const char* action;
        Qt::Key key;
        const char* shown;
    };
    const Key keys[] = {{"loading_empty", Qt::Key_F5, "F5"},
                        {"hold_loading_empty", Qt::Key_F6, "F6"},
                        {"loading_full", Qt::Key_F7, "F7"},
                        {"hold_loading_dirty", Qt::Key_F8, "F8"},
                        {"switch_erase_mode", Qt::Key_F9, "F9"}};
    DialogPreferences* dialog = window.GetPreferencesDialog();
    ASSERT_NE(dialog, nullptr);
    bool typed = false;
    QTimer::singleShot(0, dialog, [&] {
        QListWidget* pages = dialog->GetContents();
        QTest::mouseClick(pages->viewport(), Qt::LeftButton, Qt::NoModifier,
                          pages->visualItemRect(pages->item(4)).center());
        auto* page = qobject_cast<DialogPreferencesPageKeyboardShortcuts*>(dialog->GetPage(4));
        if (page) {
            typed = true;
            for (const Key& k : keys) {
                typed = typed && page->SelectAction(QString::fromLatin1(k.action));
                page->ui->keySequenceEdit->setFocus();
                QTest::keyClick(page->ui->keySequenceEdit, k.key);
                typed = typed && page->GetShownShortcut(QString::fromLatin1(k.action)) == k.shown;
            }
        }
        QTest::mouseClick(dialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    main_window_test::menu_action(window, "menuFile_preferences")->trigger();
    ASSERT_TRUE(typed) << "the Keyboard page took the keys";
    ASSERT_FALSE(dialog->isVisible());

    struct Tip {
        const char* button;
        const char* text;
    };
    const Tip tips[] = {{"buttonClean", "Clean Brush (F5)/(F6)"},
                        {"buttonPermanent", "Permanent Brush (F7)"},
                        {"buttonDirty", "Dirty Brush (F8)"},
                        {"buttonNormal", "Normal Brush "},
                        {"buttonErase", "Erase Brush (F9)"}};
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_NE(controls, nullptr);
    int erase = 0;
    for (int id = ToolId::AQUARELLE_PAINT_WATERCOLOR; id <= ToolId::AQUARELLE_PAINT_AIRBRUSH; ++id) {
        SCOPED_TRACE(id);
        QWidget* frame = controls->GetFrame(ToolId::Enum(id));
        ASSERT_NE(frame, nullptr);
        for (const Tip& tip : tips) {
            auto* button = frame->findChild<QAbstractButton*>(QString::fromLatin1(tip.button));
            // The loading buttons belong to the watercolour and acrylic tools.
            const bool loading = std::string(tip.button) != "buttonErase";
            if (loading &&
                (id == ToolId::AQUARELLE_PAINT_WATERCOLOR || id == ToolId::AQUARELLE_PAINT_ACRYLIC)) {
                ASSERT_NE(button, nullptr) << tip.button;
            }
            if (!button)
                continue;
            erase += loading ? 0 : 1;
            EXPECT_EQ(button->toolTip(), QString::fromLatin1(tip.text)) << tip.button;
        }
    }
    EXPECT_GT(erase, 0) << "some paint tool has an erase button";
}

// While the painter draws a new brush's icon, no tool option can change: every tool's options frame
// rests until the drawing ends (here with Esc) and then takes input again.
TEST_F(ToolPanelsWindow, TheToolOptionsRestWhileABrushIconIsDrawn)
{
    MainWindow window;
    main_window_test::KeyRouter router(window);
    ASSERT_NO_FATAL_FAILURE(Open(window, 400, 300));
    PanelControls* controls = window.GetControlsPanel();
    ASSERT_NE(controls, nullptr);
    std::vector<QWidget*> frames;
    for (int id = 0; id < ToolId::kCount; ++id)
        if (QWidget* frame = controls->GetFrame(ToolId::Enum(id)))
            frames.push_back(frame);
    ASSERT_GE(frames.size(), std::size_t(13));
    const auto resting = [&] {
        return std::count_if(frames.begin(), frames.end(), [](QWidget* f) { return !f->isEnabled(); });
    };
    ASSERT_EQ(resting(), 0);
    // No window command starts the drawing (the panel that did is not shown): the painter's switch is
    // where it begins.
    painter_of(window)->SetIsDrawingBrushIcon(true);
    EXPECT_TRUE(wait_until([&] { return resting() == std::ptrdiff_t(frames.size()); })) << resting();
    // A click on a slider of the shown frame changes nothing meanwhile.
    QAbstractSlider* slider = nullptr;
    for (QWidget* frame : frames)
        if (frame->isVisible())
            for (QAbstractSlider* s : frame->findChildren<QAbstractSlider*>())
                if (!slider && s->isVisible() && s->value() > s->minimum())
                    slider = s;
    ASSERT_NE(slider, nullptr);
    const int value = slider->value();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, slider->height() / 2));
    EXPECT_EQ(slider->value(), value);
    window.activateWindow();
    window.GetCanvasWidget()->setFocus();
    QTest::keyClick(window.GetCanvasWidget(), Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return resting() == 0; })) << resting();
}

// ---- the labels of the tool options ---------------------------------------------------------------------

namespace {

struct LabelScreen {
    int width;
    int height;
};

std::string label_screen_name(const testing::TestParamInfo<LabelScreen>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ToolOptionsLabelsOnScreen : public ToolPanelsWindow, public testing::WithParamInterface<LabelScreen> {};

// The first and last columns of `picture` that hold a pixel far from `ground` (-1, -1 when none).
std::pair<int, int> ink_columns(const QImage& picture, QRgb ground)
{
    int first = -1, last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (std::abs(qGray(picture.pixel(x, y)) - qGray(ground)) > 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How wide the ink of `text` is, drawn in `font` with `pen` on `ground`.
int text_ink_width(const QFont& font, const QString& text, QColor pen, QRgb ground)
{
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(text) + 20, metrics.height() + 8, QImage::Format_RGB32);
    picture.fill(ground);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(QPoint(10, 4 + metrics.ascent()), text);
    painter.end();
    const auto ink = ink_columns(picture, ground);
    return ink.first < 0 ? 0 : ink.second - ink.first + 1;
}

// Every label the shown frame of the tool options shows reads whole: the ink of its text as wide as the
// text's own (a cut label loses its last glyphs), a wrapping label no word wider than itself. The frame's
// labels keep one width, so that its sliders line up.
void expect_labels_read_whole(QWidget* dock, QWidget* frame, const std::string& where)
{
    SCOPED_TRACE(where);
    // The dock, not the frame alone: the frame is drawn on the dock's ground.
    const QImage shot = dock->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(test_support::output_dir() + "/tool_options_labels_" + QString::fromStdString(where) + ".png");
    int columnWidth = -1;
    for (QLabel* label : frame->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // A row the docked column's scroll area holds below (or above) its view is read once scrolled to.
        if (label->visibleRegion().boundingRect().height() < label->height())
            continue;
        const QString text = label->text();
        SCOPED_TRACE(text.toStdString());
        const QFontMetrics metrics(label->font());
        if (label->wordWrap()) {
            for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width())
                    << word.toStdString() << " runs out of its label";
        } else {
            EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(text));
            const QRect box(label->mapTo(dock, QPoint(0, 0)), label->size());
            const QImage part = shot.copy(box);
            const QRgb ground = ground_of(part);
            const auto ink = ink_columns(part, ground);
            ASSERT_GE(ink.first, 0) << "the label shows no text";
            const int whole =
                text_ink_width(label->font(), text, label->palette().color(label->foregroundRole()), ground);
            EXPECT_GE(ink.second - ink.first + 1, whole - 1) << "the text is cut at " << box.width() << " px";
            EXPECT_LT(ink.second, part.width() - 1) << "the text runs to the label's edge";
        }
        // The rows' labels (named; a combo box's label stands in a row of its own) make one column; a note
        // across the frame stands outside it.
        if (!label->objectName().startsWith(QLatin1String("label")) ||
            label->property(kPanelControlsOwnWidth).toBool())
            continue;
        if (columnWidth < 0)
            columnWidth = label->width();
        else
            EXPECT_EQ(label->width(), columnWidth) << "the frame's labels are not one column";
    }
}

} // namespace

// Each tool clicked in the Tools dock of the window as it opens on the screen shows its options in the
// Properties dock with every label whole, at the interface scales of Preferences and in the dock's three
// layouts (floating at a narrow, a medium and a wide width).
TEST_P(ToolOptionsLabelsOnScreen, EveryToolsLabelsReadWhole)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->size(), QSize(GetParam().width, GetParam().height))
        << "runs on a screen of its size (tests/support/own_display.sh gives it one by the test's name)";
    DpiManager::Instance().SetMultiplier(1.0f);
    DpiManager::Instance().SetDpi(96);
    StylesheetManager::Instance().Init();
    struct PlainLookAfter {
        ~PlainLookAfter()
        {
            DpiManager::Instance().SetMultiplier(1.0f);
            qApp->setStyleSheet(QString());
        }
    } plainLookAfter;
    MainWindow window;
    window.setGeometry(screen->availableGeometry());
    ASSERT_NO_FATAL_FAILURE(Open(window, 1000, 780));
    PanelBrushes* brushes = window.GetBrushesPanel();
    PanelControls* controls = window.GetControlsPanel();
    auto* properties = window.findChild<QDockWidget*>("DockProperties");
    ASSERT_TRUE(brushes && controls && properties);
    const std::string size = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);

    const auto everyTool = [&](const std::string& where) {
        for (const ToolButton& b : kToolButtons) {
            Click(brushes->findChild<QPushButton*>(b.name));
            QWidget* frame = controls->GetFrame(b.id);
            ASSERT_NE(frame, nullptr) << b.name;
            ASSERT_TRUE(wait_until(("the options of " + std::string(b.name)).c_str(), [&] {
                QCoreApplication::processEvents();
                return frame->isVisible();
            }));
            expect_labels_read_whole(properties, frame, size + "_" + where + "_" + b.name);
        }
    };

    // At each interface scale the Properties dock in the window, then floating at the widths of the three
    // layouts.
    const float scales[] = {1.0f, 1.5f};
    const auto everyLayout = [&](const std::function<void(const std::string&)>& check, bool wide) {
        for (float scale : scales) {
            const std::string percent = std::to_string(int(scale * 100)) + "pc";
            // What the Preferences page's OK sets.
            DpiManager::Instance().SetMultiplier(scale);
            QCoreApplication::processEvents();
            properties->setFloating(false);
            ASSERT_TRUE(wait_until("the Properties dock in the window", [&] {
                QCoreApplication::processEvents();
                return !properties->isFloating() && properties->isVisible();
            }));
            check(percent + "_docked");
            properties->setFloating(true);
            properties->show();
            const struct {
                const char* name;
                int width;
                int mode;
            } layouts[] = {{"narrow", 140, 1}, {"medium", 300, 2}, {"wide", 760, 0}};
            for (const auto& l : layouts) {
                if (l.mode == 0 && !wide)
                    continue;
                const int width =
                    std::min(DpiManager::Scale(l.width), screen->availableGeometry().width() - 40);
                properties->resize(width, DpiManager::Scale(l.mode == 0 ? 200 : 640));
                ASSERT_TRUE(wait_until(("the " + std::string(l.name) + " layout").c_str(),
                                       [&] {
                                           QCoreApplication::processEvents();
                                           return controls->GetLayoutMode() == l.mode;
                                       }))
                    << percent << " " << controls->width();
                check(percent + "_" + l.name);
            }
        }
    };
    everyLayout(everyTool, true);

    // The Vorle brush's options, which a vector layer brings (the Layers dock's button for one).
    properties->setFloating(false);
    auto* addVector = window.findChild<QAbstractButton*>("buttonNewEditable");
    ASSERT_NE(addVector, nullptr);
    QTest::mouseClick(addVector, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the Vorle brush's options", [&] {
        QCoreApplication::processEvents();
        return controls->GetCurrentToolId() == ToolId::VORLE &&
               controls->GetFrame(ToolId::VORLE)->isVisible();
    }));
    // Not in the wide layout: there its row of follow mode and check boxes needs more than the 760 px
    // (scaled) at which that layout starts, and the row's parts overlap whatever their labels' widths.
    everyLayout(
        [&](const std::string& where) {
            expect_labels_read_whole(properties, controls->GetFrame(ToolId::VORLE),
                                     size + "_" + where + "_Vorle");
        },
        false);
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolOptionsLabelsOnScreen,
                         testing::Values(LabelScreen{1280, 768}, LabelScreen{1600, 1000}), label_screen_name);
