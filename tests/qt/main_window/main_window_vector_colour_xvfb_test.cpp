// On a vector layer a colour chosen in the Color dock, or picked from the canvas with the Pick Color tool or
// a held Alt, becomes the current colour, and the layer's Vorle brush stays the tool and paints with it.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "qt/canvas/glwidget.h"
#include "qt/colors/color_selector.h"
#include "qt/colors/color_selector_components.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/titlebar_widget.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// A fragment of a status bar message, not a whole one: StatusRefused looks for it inside each
// recorded message.
const char* const kRefused = "does nothing on a vector layer";

// Takes the shorter way round the 360 degree circle: 350 and 10 differ by 340, and 360 - 340 gives
// 20. QColor reports hue -1 for a grey, which would count here as one degree from red, so a match
// in hue means little without a check of the saturation beside it.
int hue_distance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

// The vector layer's paint: how many of its pixels are clearly covered, their mean straight colour, the
// densest spot of it (artwork pixels), its strokes and the undo steps.
struct LayerPaint {
    // Stays -1 while the current layer is not a vector layer; Open waits on that to see the new
    // layer arrive.
    int layerId = -1;
    int covered = 0;
    // Stays an invalid QColor when no pixel is covered enough, so check covered before using it.
    QColor colour;
    QPoint densest{-1, -1};
    std::size_t strokes = 0;
    int steps = 0;
    // A copy of the layer's bytes, so that two snapshots can be compared exactly after the layer
    // has moved on.
    std::vector<unsigned char> pixels;
};

// The lambda fills s by reference and s is returned straight afterwards, so this relies on
// in_painter coming back only once the lambda has run.
LayerPaint layer_paint(MainWindow& window)
{
    LayerPaint s;
    in_painter(window, [&s](Painter* p) {
        // Read before the layer is looked at, so the step count is valid even when the current
        // layer is no vector layer.
        s.steps = p->GetActions()->GetCurrentIndex() + 1;
        auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetCurrentLayer());
        if (!layer)
            return;
        s.layerId = layer->GetId();
        s.strokes = layer->GetStrokes().size();
        const Image* image = layer->GetImage();
        const unsigned char* px = image->GetPixels();
        const int w = image->GetWidth(), h = image->GetHeight();
        s.pixels.assign(px, px + image->GetByteCount());
        // Four bytes to a pixel with alpha last; the index is widened to 64 bits before it is
        // multiplied.
        auto alpha = [&](int x, int y) { return int(px[(std::int64_t(y) * w + x) * 4 + 3]); };
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* q = px + (std::int64_t(y) * w + x) * 4;
                const int a = q[3];
                // Leaves out the faint edge pixels, whose small alpha would magnify rounding in
                // the division below, and keeps that division away from zero.
                if (a < 128)
                    continue;
                // The channels are stored multiplied by alpha, blue first. Dividing brings back
                // the straight colour: a stored red of 64 under alpha 128 counts as 127.5.
                r += q[2] * 255.0 / a;
                g += q[1] * 255.0 / a;
                b += q[0] * 255.0 / a;
                ++s.covered;
            }
        if (s.covered > 0)
            s.colour = QColor(std::min(255, int(r / s.covered)), std::min(255, int(g / s.covered)),
                              std::min(255, int(b / s.covered)));
        // Starts below zero, so a fully transparent layer still yields a point, (3, 3), with a sum
        // of 0. The densest spot therefore means something only when covered is above zero.
        long best = -1;
        const int reach = 3;
        // Keeping centres 3 pixels off the border lets the 7 x 7 neighbourhood be read without
        // bounds checks.
        for (int cy = reach; cy < h - reach; ++cy)
            for (int cx = reach; cx < w - reach; ++cx) {
                // The pixel's own cover weighs as much as a full neighbourhood: on a thin line every
                // centre within reach of it sees the same neighbourhood.
                long sum = 49L * alpha(cx, cy);
                for (int y = cy - reach; y <= cy + reach; ++y)
                    for (int x = cx - reach; x <= cx + reach; ++x)
                        sum += alpha(x, y);
                // Strictly greater, so among equal spots the first in row order wins and the
                // result is repeatable.
                if (sum > best) {
                    best = sum;
                    s.densest = QPoint(cx, cy);
                }
            }
    });
    return s;
}

// The middle of the hue ring on its left or right side, in selector coordinates.
QPoint ring_point(ColorSelectorInterface* selector, bool left)
{
    ColorSelectorComponentInterface* ring = selector->GetSliderComponent();
    ColorSelectorComponentInterface* field = selector->GetFieldComponent();
    // Scans a single row at half height, from the outer edge to the middle for the left side and
    // from the middle outwards for the right.
    const int y = selector->height() / 2;
    int first = -1, last = -1;
    const int from = left ? 0 : selector->width() / 2, to = left ? selector->width() / 2 : selector->width();
    for (int x = from; x < to; ++x) {
        // Contains expects coordinates relative to the component, hence the subtraction. A point
        // that the field claims too does not count as ring.
        const bool onRing = ring->Contains(x - ring->x, y - ring->y) &&
                            !(field && field->Contains(x - field->x, y - field->y));
        if (onRing && first < 0)
            first = x;
        if (onRing)
            last = x;
    }
    // Halfway between the first and last hit, so hits from 4 to 23 give 13. With no hit the result
    // is (-1, -1), which must not be clicked.
    return first < 0 ? QPoint(-1, -1) : QPoint((first + last) / 2, y);
}

// The point of the square that shows the strongest, brightest colour, as a user would aim for it.
QPoint square_point(ColorSelectorInterface* selector)
{
    ColorSelectorComponentInterface* field = selector->GetFieldComponent();
    // The colours are judged from a picture of the selector as it looks now, so a click that
    // changes the hue has to come before this call.
    const QImage shown = selector->grab().toImage();
    QPoint best(-1, -1);
    int bestScore = -1;
    // Stays 4 pixels inside the field, so the click does not land on its border.
    for (int y = field->y + 4; y < field->y + field->height - 4; ++y)
        for (int x = field->x + 4; x < field->x + field->width - 4; ++x) {
            if (!field->Contains(x - field->x, y - field->y))
                continue;
            // The grabbed picture can have more pixels than the widget has units on a scaled
            // display: with a 400 pixel picture of a 200 wide widget, x = 50 reads column 100.
            const QColor c(
                shown.pixel(x * shown.width() / selector->width(), y * shown.height() / selector->height()));
            // Saturation and value each reach 255, so a pure, fully bright colour scores 510 while
            // white and black score 255 or less.
            const int score = c.hsvSaturation() + c.value();
            if (score > bestScore) {
                bestScore = score;
                best = QPoint(x, y);
            }
        }
    return best;
}

// Holds one window and what the tests need to drive it. Open has to succeed first: canvas,
// painter, panel and status are null until then. The helpers that use fatal assertions return void
// and merely leave themselves on failure, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
class VectorColourWindow {
public:
    // A new 320 x 240 artwork with a vector layer added by the Layers panel's button: the Vorle brush acts.
    void Open()
    {
        test_support::clear_settings();
        window.StartPeriodicUpdate();
        window.resize(1200, 800);
        window.show();
        // Waits for the startup artwork before asking for another; the size in the title then
        // tells that the new one has replaced it.
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window.SetupNewArtwork(320, 240, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        ASSERT_NE(canvas, nullptr);
        painter = painter_of(window);
        panel = window.GetGradientsPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(wait_until([&] { return panel->IsPainterReady(); }));
        auto* addVector = window.GetLayersPanel()->findChild<QAbstractButton*>("buttonNewEditable");
        ASSERT_NE(addVector, nullptr);
        QTest::mouseClick(addVector, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return layer_paint(window).layerId >= 0; }, 60000));
        ASSERT_TRUE(ShowsVorle());
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
        // Attached last, so messages shown during the setup are not counted as refusals.
        status = std::make_unique<QSignalSpy>(window.statusBar(), &QStatusBar::messageChanged);
    }

    QString Title() const
    {
        TitlebarWidget* bar = TitlebarWidget::OfDockAround(window.GetControlsPanel());
        return bar ? bar->GetTitle() : QString();
    }

    ToolId::Enum Acting()
    {
        ToolId::Enum id = ToolId::NONE;
        in_painter(window, [&](Painter* p) { id = p->GetToolManager()->GetCurrentToolId(); });
        return id;
    }

    // The Properties dock is titled Vorle and the Vorle brush acts on the canvas.
    ::testing::AssertionResult ShowsVorle()
    {
        QString title;
        ToolId::Enum acting = ToolId::NONE;
        // The wait lets the painter catch up first, then delivers the events queued for the
        // window, and only then compares the two sides. The last title and tool seen are kept
        // outside the lambda for the failure message.
        const bool shown = wait_until("the Vorle brush to act and be shown", [&] {
            if (!painter_caught_up(painter))
                return false;
            QCoreApplication::processEvents();
            title = Title();
            acting = Acting();
            return acting == ToolId::VORLE && title == "Vorle";
        });
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the dock says \"" << title.toStdString() << "\", acting "
                                             << Tool::GetToolName(acting).toStdString();
    }

    // A click in the Color dock's selector; the colour it chose, once the painter has taken it.
    QColor ClickSelector(QPoint at)
    {
        ColorSelectorInterface* selector = panel->GetColorSelector();
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier, at);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(wait_passes(painter, 3));
        return panel->GetBasicColor();
    }

    // A stroke over the layer; true once its step is in the history.
    void Stroke(float x0, float y0, float x1, float y1)
    {
        // Counted before the stroke, so that the wait below demands exactly one more step; a
        // stroke recorded as two steps would fail as well as one that drew nothing.
        const int steps = layer_paint(window).steps;
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(canvas, painter, x0, y0, x1, y1));
        ASSERT_TRUE(wait_until([&] { return layer_paint(window).steps == steps + 1; }, 60000))
            << "the stroke drew nothing";
        // The history step alone does not end the wait: the painter is also given time to finish,
        // so that a layer_paint taken next reads settled pixels.
        ASSERT_TRUE(painter_caught_up(painter));
        ASSERT_TRUE(wait_passes(painter, 3));
    }

    QPoint ViewPoint(QPoint artwork) const
    {
        double vx = 0.0, vy = 0.0;
        // The half pixel aims at the middle of the artwork pixel rather than its corner. At three
        // view pixels to one and no offset, x = 100 maps to 301.5 and rounds to 302, still inside
        // that pixel's 300 to 302.
        painter->GetViewport()->GetMapper().forward.Map(artwork.x() + 0.5, artwork.y() + 0.5, &vx, &vy);
        return QPoint(int(std::lround(vx)), int(std::lround(vy)));
    }

    bool StatusRefused() const
    {
        // Goes through every message since the spy was last cleared, so a refusal that was soon
        // replaced by another message is still found.
        for (const QList<QVariant>& m : *status)
            if (m.value(0).toString().contains(kRefused))
                return true;
        return false;
    }

    // Declared before the window, so it is built first and destroyed last and outlives the window.
    // The router takes the window and so has to come after it.
    test_support::MessageRecorder boxes;
    MainWindow window;
    main_window_test::KeyRouter router{window};
    GLWidget* canvas = nullptr;
    Painter* painter = nullptr;
    PanelGradients* panel = nullptr;
    std::unique_ptr<QSignalSpy> status;
};

} // namespace

// The hue ring, the square and a Color Set swatch each change the colour and leave the Vorle brush the
// tool; the next stroke paints in the colour chosen.
TEST(MainWindowVectorColour, AColourChosenOnAVectorLayerKeepsTheVorleBrushAndItPaintsInIt)
{
    VectorColourWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ColorSelectorInterface* selector = w.panel->GetColorSelector();
    ASSERT_TRUE(selector && selector->isVisible());

    const QPoint onRing = ring_point(selector, true);
    ASSERT_GE(onRing.x(), 0);
    w.ClickSelector(onRing);
    EXPECT_TRUE(w.ShowsVorle()) << "after a click on the hue ring";
    // Looked up only after the ring click, since the square is searched in a picture taken at that
    // moment.
    const QPoint inSquare = square_point(selector);
    ASSERT_GE(inSquare.x(), 0);
    const QColor chosen = w.ClickSelector(inSquare);
    // A pale or dark choice would have no dependable hue, and the comparison with the painted hue
    // below would prove nothing.
    ASSERT_GT(chosen.hsvSaturation(), 150) << chosen.name().toStdString();
    ASSERT_GT(chosen.value(), 150) << chosen.name().toStdString();
    ASSERT_TRUE(w.ShowsVorle()) << "after a click in the square";
    w.window.grab().save(test_support::output_dir() + "/vector_colour_chosen.png");

    ASSERT_NO_FATAL_FAILURE(w.Stroke(40.0f, 60.0f, 280.0f, 180.0f));
    const LayerPaint painted = layer_paint(w.window);
    EXPECT_EQ(painted.strokes, 1u);
    ASSERT_GT(painted.covered, 20) << "the stroke left hardly any paint";
    // Compares hue rather than exact colour: the painted value is a mean over partly transparent
    // pixels, so 12 degrees of difference are allowed.
    EXPECT_LE(hue_distance(painted.colour.hsvHue(), chosen.hsvHue()), 12)
        << "painted " << painted.colour.name().toStdString() << " for " << chosen.name().toStdString();
    EXPECT_GT(painted.colour.hsvSaturation(), 100) << painted.colour.name().toStdString();
    EXPECT_FALSE(w.StatusRefused());
    w.window.grab().save(test_support::output_dir() + "/vector_colour_stroke.png");

    // A swatch of the Color Set, the tab beside the Color dock.
    PanelColors* colours = w.window.GetColorsPanel();
    ASSERT_NE(colours, nullptr);
    ColorsView* view = colours->GetColorsView();
    ASSERT_TRUE(view && colours->GetColorsModel() && colours->GetColorsModel()->rowCount() > 0);
    // The Color Set shares its place with the Color dock as a tab, so its dock is brought to the
    // front before the swatch can be clicked.
    for (QDockWidget* dock : w.window.GetDocks())
        if (dock && dock->isAncestorOf(colours))
            dock->raise();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex first = colours->GetColorsModel()->index(0, 0);
    // visualRect is given in viewport coordinates, and an item view takes its mouse events through
    // the viewport, so the click goes there and not to the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
    ASSERT_TRUE(wait_passes(w.painter, 3));
    EXPECT_TRUE(w.ShowsVorle()) << "after a Color Set swatch";
    EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join("\n").toStdString();
}

// A pick over the Vorle brush's stroke, with Alt held and with the Pick Color tool, makes the stroke's
// colour the one the Color dock shows and changes nothing on the layer; after Alt the Vorle brush is back.
TEST(MainWindowVectorColour, APickOnAVectorLayerTakesTheColourUnderThePointer)
{
    VectorColourWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Open());
    ColorSelectorInterface* selector = w.panel->GetColorSelector();
    ASSERT_TRUE(selector && selector->isVisible());
    w.ClickSelector(ring_point(selector, true));
    const QColor strokeColour = w.ClickSelector(square_point(selector));
    ASSERT_GT(strokeColour.hsvSaturation(), 150) << strokeColour.name().toStdString();
    ASSERT_TRUE(w.ShowsVorle());
    ASSERT_NO_FATAL_FAILURE(w.Stroke(40.0f, 120.0f, 280.0f, 120.0f));
    // The reference for both rounds of the loop: a pick must add no step and change no pixel, so
    // it remains valid for the second round.
    const LayerPaint painted = layer_paint(w.window);
    ASSERT_GT(painted.covered, 20);
    ASSERT_GE(painted.densest.x(), 0);
    const QPoint at = w.ViewPoint(painted.densest);

    struct Road {
        const char* name;
        bool altHeld;
    };
    // Alt goes first because it has to hand back the Vorle brush afterwards; the Pick Color button
    // chooses its tool for good, and from there the return could not be seen.
    for (const Road& road : {Road{"Alt held", true}, Road{"Pick Color tool", false}}) {
        SCOPED_TRACE(road.name);
        // Another colour first: the hue on the ring's other side.
        const QColor other = w.ClickSelector(ring_point(selector, false));
        // More than 60 degrees apart, so the colour left from this click cannot pass the 12 degree
        // check after the pick.
        ASSERT_GT(hue_distance(other.hsvHue(), strokeColour.hsvHue()), 60)
            << other.name().toStdString() << " beside " << strokeColour.name().toStdString();
        // Limits the later refusal check to messages from this round's pick.
        w.status->clear();
        if (road.altHeld) {
            w.window.activateWindow();
            // The key handling depends on focus, so the window must be active and the canvas
            // focused before Alt goes down.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
            w.window.FocusCanvas();
            ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w.canvas; }));
            QTest::keyPress(w.canvas, Qt::Key_Alt, Qt::AltModifier);
            // Waits for the tool to change before the mouse is pressed; a press that came earlier
            // would meet the Vorle brush and could paint.
            ASSERT_TRUE(wait_until([&] { return w.Acting() == ToolId::PICK_COLOR; }));
            QTest::mouseMove(w.canvas, at);
            QTest::mousePress(w.canvas, Qt::LeftButton, Qt::AltModifier, at);
            // Gives the painter passes while the button is still down, so that press and release
            // are not taken together.
            ASSERT_TRUE(wait_passes(w.painter, 3));
            QTest::mouseRelease(w.canvas, Qt::LeftButton, Qt::AltModifier, at);
            ASSERT_TRUE(wait_passes(w.painter, 2));
            w.window.grab().save(test_support::output_dir() + "/vector_colour_pick_alt.png");
            // Sent without a modifier, as Alt is no longer held once its own release arrives.
            QTest::keyRelease(w.canvas, Qt::Key_Alt, Qt::NoModifier);
        } else {
            auto* button = w.window.GetBrushesPanel()->findChild<QAbstractButton*>("buttonToolPickColor");
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(wait_until([&] { return w.Acting() == ToolId::PICK_COLOR; }));
            QTest::mouseMove(w.canvas, at);
            QTest::mouseClick(w.canvas, Qt::LeftButton, Qt::NoModifier, at);
            ASSERT_TRUE(wait_passes(w.painter, 3));
            w.window.grab().save(test_support::output_dir() + "/vector_colour_pick_tool.png");
        }
        QColor shown;
        // The dock may follow the painter with a delay, so it is polled with events delivered each
        // time. The saturation bound keeps a grey from passing on its hue alone.
        EXPECT_TRUE(wait_until([&] {
            QCoreApplication::processEvents();
            shown = w.panel->GetBasicColor();
            return hue_distance(shown.hsvHue(), strokeColour.hsvHue()) <= 12 && shown.hsvSaturation() > 100;
        })) << "the Color dock shows "
            << shown.name().toStdString() << " after a pick over " << painted.colour.name().toStdString();
        EXPECT_FALSE(w.StatusRefused());
        const LayerPaint after = layer_paint(w.window);
        EXPECT_EQ(after.steps, painted.steps) << "the pick left an undo step";
        // Compared through == and not EXPECT_EQ, so a failure does not print the pixel arrays.
        EXPECT_TRUE(after.pixels == painted.pixels) << "the pick changed the layer";
        if (road.altHeld) {
            EXPECT_TRUE(w.ShowsVorle()) << "after Alt was let go";
        }
    }
    EXPECT_TRUE(w.boxes.messages.isEmpty()) << w.boxes.messages.join("\n").toStdString();
}
