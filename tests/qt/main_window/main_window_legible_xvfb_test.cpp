// What a new user reads in the window with the program's own style sheet: the Layers list's names in every
// state of a row, the timeline's key menu on a closed corona layer (what would be refused reads dimmed), the
// ruler's frame numbers whole at the ends, and the chosen colour set's name in the Color Set dock.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "main_window_look_support.h"
#include "model/animation/animation_manager.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/colors/color_set_list_model.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/timeline_dock.h"
#include "qt/panels/timeline_widget.h"
#include "qt/panels/tool_panels_test_support.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_caught_up;
using main_window_test::painter_of;
using test_support::wait_until;

using main_window_test::ProgramLook;
using main_window_test::text_contrast;

namespace {

void shot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    widget->grab().save(test_support::output_dir() + "/" + name + ".png");
}

// The window on the artwork the program starts with, active, the program's look on.
struct LookWindow {
    explicit LookWindow(const QRect& geometry)
    {
        window.StartPeriodicUpdate();
        window.setGeometry(geometry);
        window.show();
        ready = QTest::qWaitForWindowExposed(&window, 60000) &&
                main_window_test::wait_for_first_title(window) && Activate() &&
                main_window_test::ready_to_paint(window, 2000, 1500);
        painter = painter_of(window);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        ready = ready && panel && view;
    }
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window, 60000) &&
               wait_until("no modal dialog", [] { return QApplication::activeModalWidget() == nullptr; });
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    int CurrentId()
    {
        int id = -1;
        in_painter(window, [&id](Painter* p) {
            if (Layer* l = p->GetLayerManager()->GetCurrentLayer())
                id = l->GetId();
        });
        return id;
    }
    // A Layers panel button that adds a layer; the new layer's id.
    int AddLayer(const char* button)
    {
        const int before = LayerCount();
        auto* b = panel->findChild<QPushButton*>(button);
        EXPECT_NE(b, nullptr) << button;
        if (!b)
            return -1;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(wait_until("the new layer", [&] { return LayerCount() == before + 1; }));
        EXPECT_TRUE(painter_caught_up(painter));
        return CurrentId();
    }
    int RowOf(int id)
    {
        int row = -1;
        in_painter(window, [&](Painter* p) { row = p->GetLayerManager()->IndexOfLayerId(id); });
        return row;
    }
    void ClickCell(int row, int column)
    {
        ASSERT_GE(row, 0);
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " column " << column << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(painter_caught_up(painter));
    }
    bool Is(int id, bool locked, bool visible)
    {
        bool l = !locked, v = !visible;
        in_painter(window, [&](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetLayerById(id)) {
                l = layer->IsLocked();
                v = layer->IsVisible();
            }
        });
        return l == locked && v == visible;
    }
    // The row's lock and eye clicked until the layer is in that state.
    void Put(int id, bool locked, bool visible)
    {
        bool l = false, v = true;
        in_painter(window, [&](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetLayerById(id)) {
                l = layer->IsLocked();
                v = layer->IsVisible();
            }
        });
        if (l != locked) {
            ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 3));
        }
        if (v != visible) {
            ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 0));
        }
        ASSERT_TRUE(wait_until("the row's state", [&] { return Is(id, locked, visible); }));
    }
    void MakeCurrent(int id)
    {
        ASSERT_NO_FATAL_FAILURE(ClickCell(RowOf(id), 2));
        ASSERT_TRUE(wait_until("the layer current", [&] { return CurrentId() == id; }));
    }

    MainWindow window;
    Painter* painter = nullptr;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    bool ready = false;
};

} // namespace

// Every state a row of the Layers list takes (current or not; open, locked, hidden, both) on a watercolour
// and on a corona layer: its name reads against the row's ground.
TEST(MainWindowLegible, ALayerRowsNameReadsInEveryState)
{
    ProgramLook look;
    LookWindow w(QRect(0, 0, 1280, 1000));
    ASSERT_TRUE(w.ready);
    int first = w.CurrentId();
    const int corona = w.AddLayer("buttonNewCorona");
    const int other = w.AddLayer("buttonNew");
    ASSERT_GE(first, 0);
    ASSERT_GE(corona, 0);
    ASSERT_GE(other, 0);
    const struct {
        const char* name;
        int id;
    } rows[] = {{"watercolour", first}, {"corona", corona}};
    const struct {
        const char* name;
        bool locked, visible;
    } states[] = {{"open", false, true},
                  {"locked", true, true},
                  {"hidden", false, false},
                  {"locked and hidden", true, false}};
    auto contrastOf = [&](int id) {
        QApplication::processEvents();
        w.view->viewport()->update();
        QApplication::processEvents();
        const QImage picture = w.view->viewport()->grab().toImage();
        return text_contrast(picture, w.view->visualRect(w.view->model()->index(w.RowOf(id), 2)));
    };
    for (const auto& state : states) {
        for (const auto& row : rows)
            ASSERT_NO_FATAL_FAILURE(w.Put(row.id, state.locked, state.visible));
        for (bool current : {false, true}) {
            for (const auto& row : rows) {
                const std::string name =
                    std::string(row.name) + " " + state.name + (current ? ", current" : ", not current");
                SCOPED_TRACE(name);
                ASSERT_NO_FATAL_FAILURE(w.MakeCurrent(current ? row.id : other));
                const int contrast = contrastOf(row.id);
                shot(w.panel,
                     QString::fromStdString("legible_layer_row_" + name).replace(' ', '_').remove(','));
                EXPECT_GT(contrast, 100) << "the name hardly stands out from its ground: " << contrast;
            }
        }
    }
}

// The WCAG ratio a selected row's text stands at: the part's most common colour is the selection's ground,
// its text the pixel that stands farthest from it (a glyph's core).
double selected_text_ratio(const QImage& picture, const QRect& part)
{
    const auto luminance = [](QRgb c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const QImage cut = picture.copy(part & picture.rect()).convertToFormat(QImage::Format_RGB32);
    const QRgb ground = main_window_test::ground_of(cut);
    const double lg = luminance(ground);
    double best = 1.0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x) {
            const double l = luminance(cut.pixel(x, y));
            best = std::max(best, (std::max(l, lg) + 0.05) / (std::min(l, lg) + 0.05));
        }
    return best;
}

// The current layer's row and the chosen preset's label, white on the selection's blue: each reads at the
// WCAG ratio for text, 4.5 to 1 (the toolkit's blue stood at 3.7).
TEST(MainWindowLegible, ASelectedRowsTextReadsOnTheSelection)
{
    ProgramLook look;
    tool_panels_test::install_shipped_brushes();
    LookWindow w(QRect(0, 0, 1280, 1000));
    ASSERT_TRUE(w.ready);
    const int layer = w.AddLayer("buttonNew");
    ASSERT_NO_FATAL_FAILURE(w.MakeCurrent(layer));
    QApplication::processEvents();
    const QImage rows = w.view->viewport()->grab().toImage();
    shot(w.panel, "legible_selected_layer_row");
    const double rowRatio =
        selected_text_ratio(rows, w.view->visualRect(w.view->model()->index(w.RowOf(layer), 2)));
    EXPECT_GE(rowRatio, 4.5) << "the current layer's name stands at " << rowRatio << " to 1";

    PanelControls* controls = w.window.GetControlsPanel();
    QListView* presets = controls->GetPresetList(ToolId::AQUARELLE_PAINT_WATERCOLOR);
    ASSERT_NE(presets, nullptr);
    auto* button = w.window.GetBrushesPanel()->findChild<QPushButton*>("buttonPaintWatercolor");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(painter_caught_up(w.painter));
    ASSERT_TRUE(wait_until("the preset list shown", [&] { return presets->isVisible(); }));
    const QModelIndex second = presets->model()->index(1, 0);
    presets->scrollTo(second);
    QTest::mouseClick(presets->viewport(), Qt::LeftButton, Qt::NoModifier,
                      presets->visualRect(second).center());
    ASSERT_TRUE(
        wait_until("the preset chosen", [&] { return presets->selectionModel()->isSelected(second); }));
    QApplication::processEvents();
    const QImage list = presets->viewport()->grab().toImage();
    shot(presets, "legible_selected_preset");
    // The label is the item's foot, under its picture.
    const QRect item = presets->visualRect(second);
    const int label = presets->fontMetrics().height() + 2;
    const double presetRatio =
        selected_text_ratio(list, QRect(item.left(), item.bottom() - label, item.width(), label));
    EXPECT_GE(presetRatio, 4.5) << "the chosen preset's label stands at " << presetRatio << " to 1";
}

// A layer whose long name differs from another's only at its end, as a paste or an import names its copies:
// its row shows the end ("(2)", "(3)"), not the same first words wrapped and cut.
TEST(MainWindowLegible, LongLayerNamesThatDifferAtTheEndReadApart)
{
    ProgramLook look;
    LookWindow w(QRect(0, 0, 1280, 1000));
    ASSERT_TRUE(w.ready);
    const int named = w.AddLayer("buttonNew");
    const int current = w.AddLayer("buttonNew");
    ASSERT_GE(named, 0);
    ASSERT_GE(current, 0);
    const QString base = QStringLiteral("A photograph of the harbour at dusk, pasted");
    // The row of the layer named as the paste and the import name it (through the list's model), as the
    // user sees it.
    auto shown = [&](const char* suffix) {
        const QString name = base + QString::fromLatin1(suffix);
        EXPECT_TRUE(w.view->model()->setData(w.view->model()->index(w.RowOf(named), 2), name, Qt::EditRole));
        EXPECT_TRUE(wait_until("the name given", [&] {
            return w.view->model()->index(w.RowOf(named), 2).data().toString() == name;
        }));
        QApplication::processEvents();
        w.view->viewport()->update();
        QApplication::processEvents();
        const QRect cell = w.view->visualRect(w.view->model()->index(w.RowOf(named), 2));
        EXPECT_GT(w.view->fontMetrics().horizontalAdvance(name), cell.width()) << "the name fits whole";
        return w.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(cell);
    };
    const QImage two = shown(" (2)");
    shot(w.panel, "legible_long_layer_name");
    const QImage three = shown(" (3)");
    EXPECT_NE(two, three) << "\"(2)\" and \"(3)\" show alike in the Layers list";
    // The whole name is one hover away.
    const QRect cell = w.view->visualRect(w.view->model()->index(w.RowOf(named), 2));
    QTest::mouseMove(w.view->viewport(), cell.center() + QPoint(-2, 0));
    QTest::mouseMove(w.view->viewport(), cell.center());
    EXPECT_TRUE(wait_until("the name's tooltip", [&] { return QToolTip::text() == base + " (3)"; }))
        << "the tooltip reads \"" << QToolTip::text().toStdString() << "\"";
}

// ---- the timeline's ruler at the screen sizes of small and common laptops --------------------------------

namespace {

// The ink of the ruler's numbers: a grey well apart from the ground's grey (not the red current frame, the
// orange keys or the green cached frames). Columns that hold it in most rows of the band are the ticks.
struct Ink {
    int ground = 0;
    bool operator()(QRgb pixel) const
    {
        const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
        return std::max({r, g, b}) - std::min({r, g, b}) < 40 && std::abs(qGray(pixel) - ground) >= 60;
    }
};

// The columns of the rows [top, bottom] that hold ink, as runs [first, last], without the tick lines; runs
// closer than `gap` empty columns to each other are one.
std::vector<std::pair<int, int>> ink_runs(const QImage& picture, int top, int bottom, int gap, const Ink& ink)
{
    std::vector<std::pair<int, int>> runs;
    top = std::max(0, top);
    bottom = std::min(bottom, picture.height() - 1);
    int lastInk = -1000;
    for (int x = 0; x < picture.width(); ++x) {
        int rows = 0;
        for (int y = top; y <= bottom; ++y)
            rows += ink(picture.pixel(x, y)) ? 1 : 0;
        if (rows == 0 || rows * 10 >= (bottom - top + 1) * 7)
            continue;
        if (!runs.empty() && x - lastInk <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
        lastInk = x;
    }
    return runs;
}

// The grey the most pixels of the rows have.
int median_grey(const QImage& picture, int top, int bottom)
{
    std::vector<int> greys;
    for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y)
        for (int x = 0; x < picture.width(); ++x)
            greys.push_back(qGray(picture.pixel(x, y)));
    std::nth_element(greys.begin(), greys.begin() + long(greys.size() / 2), greys.end());
    return greys[greys.size() / 2];
}

// The colour of the ink farthest from the ground in the rows, outside the tick lines.
QColor farthest_ink(const QImage& picture, int top, int bottom, const Ink& ink)
{
    QColor found;
    int best = -1;
    for (const auto& run : ink_runs(picture, top, bottom, 0, ink))
        for (int x = run.first; x <= run.second; ++x)
            for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y) {
                const QRgb pixel = picture.pixel(x, y);
                if (ink(pixel) && std::abs(qGray(pixel) - ink.ground) > best) {
                    best = std::abs(qGray(pixel) - ink.ground);
                    found = QColor(pixel);
                }
            }
    return found;
}

// The colour the most pixels of the rows have.
QColor dominant_colour(const QImage& picture, int top, int bottom)
{
    std::map<QRgb, int> counts;
    for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// The WCAG contrast ratio of two colours.
double wcag_contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A number as the ruler writes it, alone: the width of its ink and the widest gap inside it.
std::pair<int, int> number_ink(const QFont& font, const QString& number, QColor ground, QColor pen)
{
    // The ruler writes at a fraction of a pixel: a thin stroke's columns may fall short of the ink there, so
    // the widest gap is taken over a few places between two pixels.
    const QFontMetrics metrics(font);
    int width = 0, widest = 0;
    for (const double at : {4.0, 4.25, 4.5, 4.75}) {
        QImage picture(metrics.horizontalAdvance(number) + 8, metrics.height() + 4, QImage::Format_ARGB32);
        picture.fill(ground);
        {
            QPainter p(&picture);
            p.setFont(font);
            p.setPen(pen);
            p.drawText(QPointF(at, metrics.ascent() + 2), number);
        }
        const auto runs = ink_runs(picture, 0, picture.height() - 1, 0, Ink{qGray(ground.rgb())});
        if (runs.empty())
            continue;
        for (std::size_t i = 1; i < runs.size(); ++i)
            widest = std::max(widest, runs[i].first - runs[i - 1].second - 1);
        if (at == 4.0)
            width = runs.back().second - runs.front().first + 1;
    }
    return {width, widest};
}

struct RulerScreen {
    int width;
    int height;
};

std::string ruler_screen_name(const testing::TestParamInfo<RulerScreen>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class MainWindowRulerOnScreen : public testing::TestWithParam<RulerScreen> {};

} // namespace

// Window > Timeline on a maximized window: each frame number the ruler draws under its ticks shows whole,
// the last one too, and so does the current frame's number when the current frame is the last.
TEST_P(MainWindowRulerOnScreen, EveryFrameNumberOfTheRulerShowsWhole)
{
    ProgramLook look;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->size(), QSize(GetParam().width, GetParam().height))
        << "runs on a screen of its size (tests/support/own_display.sh gives it one by the test's name)";
    LookWindow w(screen->availableGeometry());
    ASSERT_TRUE(w.ready);
    TimelineDock* timeline = w.window.GetTimelineDock();
    ASSERT_NE(timeline, nullptr);
    QAction* entry = timeline->toggleViewAction();
    ASSERT_FALSE(timeline->isVisible());
    entry->trigger();
    ASSERT_TRUE(wait_until("the timeline", [&] { return timeline->isVisible(); }));
    TimelineWidget* widget = timeline->GetTimelineWidget();
    QWidget* ruler = widget->GetRuler();
    ASSERT_TRUE(wait_until("the ruler laid out",
                           [&] { return ruler->width() > 200 && !ruler->visibleRegion().isEmpty(); }));
    const AnimationManager& store = AnimationManager::Instance();
    const QString size = QString("%1x%2").arg(GetParam().width).arg(GetParam().height);

    // Its frame numbers, first with the current frame at the start, then scrubbed to the last frame.
    for (bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "current frame at the end" : "current frame at the start");
        const int target = atTheEnd ? store.max : store.min;
        const int x = atTheEnd ? ruler->width() - 2 : 1;
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(x, ruler->height() / 4));
        ASSERT_TRUE(wait_until("the current frame", [&] { return store.currentFrame == target; }))
            << store.currentFrame << " for " << target;
        ruler->update();
        QApplication::processEvents();
        const QImage picture = ruler->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        picture.save(test_support::output_dir() + "/legible_ruler_" + size + (atTheEnd ? "_end" : "_start") +
                     ".png");
        shot(timeline, "legible_timeline_" + size + (atTheEnd ? "_end" : "_start"));

        // The numbers under the ticks: the ticks stand at the multiples of the label step.
        const int step = widget->LabelStep();
        std::vector<QString> numbers;
        for (qint64 f = ((qint64(store.min) + step - 1) / step) * step; f <= store.max; f += step)
            numbers.push_back(QString::number(f));
        ASSERT_GE(numbers.size(), 2u);
        const int H = picture.height();
        const Ink ink{median_grey(picture, H / 2, H - 1)};
        const QColor pen = farthest_ink(picture, H / 2, H - 1, ink);
        ASSERT_TRUE(pen.isValid()) << "no numbers under the ticks stand out from the ground";
        EXPECT_GE(std::abs(qGray(pen.rgb()) - ink.ground), 100) << "the numbers read pale on the ruler";
        const QColor ground = QColor::fromRgb(qRgb(ink.ground, ink.ground, ink.ground));
        // As every text of the look: 4.5 to 1 at least against the ground it shows on, the ruler as the
        // window around it shows it (the ruler alone paints no ground of its own).
        {
            const QImage shown = w.window.grab(QRect(ruler->mapTo(&w.window, QPoint(0, 0)), ruler->size()))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const QColor shownGround = dominant_colour(shown, H / 2, H - 1);
            const QColor shownPen = farthest_ink(shown, H / 2, H - 1, Ink{qGray(shownGround.rgb())});
            ASSERT_TRUE(shownPen.isValid()) << "no numbers under the ticks in the window";
            EXPECT_GE(wcag_contrast(shownPen, shownGround), 4.5)
                << shownPen.name().toStdString() << " on " << shownGround.name().toStdString();
        }
        int widestGap = 0;
        std::vector<int> widths;
        for (const QString& n : numbers) {
            const auto shape = number_ink(ruler->font(), n, ground, pen);
            widths.push_back(shape.first);
            widestGap = std::max(widestGap, shape.second);
        }
        const auto runs = ink_runs(picture, H / 2, H - 1, widestGap + 1, ink);
        ASSERT_GE(runs.size(), 2u) << "no numbers under the ticks";
        // Each number shows with the whole width of one of the ruler's numbers, and the last one as the
        // last tick's number.
        for (const auto& run : runs) {
            const int width = run.second - run.first + 1;
            SCOPED_TRACE("a number at " + std::to_string(run.first) + " of width " + std::to_string(width));
            EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [&](int w) {
                return std::abs(w - width) <= 1;
            })) << "it is none of the ruler's numbers whole";
        }
        EXPECT_NEAR(runs.back().second - runs.back().first + 1, widths.back(), 1)
            << "the last number, " << numbers.back().toStdString() << ", is cut";
        EXPECT_LT(runs.back().second, picture.width() - 1) << "the last number runs to the ruler's edge";

        // The current frame's number, in the upper half beside the current frame's mark.
        const Ink upperInk{median_grey(picture, 0, H / 2 - 1)};
        const QColor upperPen = farthest_ink(picture, 0, H / 2 - 1, upperInk);
        ASSERT_TRUE(upperPen.isValid()) << "no current frame's number";
        const QString current = QString::number(store.currentFrame);
        const auto shape =
            number_ink(ruler->font(), current,
                       QColor::fromRgb(qRgb(upperInk.ground, upperInk.ground, upperInk.ground)), upperPen);
        const auto upper = ink_runs(picture, 0, H / 2 - 1, shape.second + 1, upperInk);
        ASSERT_EQ(upper.size(), 1u) << "the current frame's number is not one";
        EXPECT_NEAR(upper.front().second - upper.front().first + 1, shape.first, 1)
            << "the current frame's number, " << current.toStdString() << ", is cut";
        EXPECT_LT(upper.front().second, picture.width() - 1);
        // It reads on what it is written on, as the window shows it: the ruler's ground, not the red mark
        // of the current frame.
        {
            const QImage shown = w.window.grab(QRect(ruler->mapTo(&w.window, QPoint(0, 0)), ruler->size()))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const QImage behind = shown.copy(
                QRect(upper.front().first, 0, upper.front().second - upper.front().first + 1, H / 2));
            const QColor behindGround = dominant_colour(behind, 0, behind.height() - 1);
            const QColor behindPen =
                farthest_ink(behind, 0, behind.height() - 1, Ink{qGray(behindGround.rgb())});
            ASSERT_TRUE(behindPen.isValid()) << "no current frame's number in the window";
            EXPECT_GE(wcag_contrast(behindPen, behindGround), 4.5)
                << "the current frame's number: " << behindPen.name().toStdString() << " on "
                << behindGround.name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowRulerOnScreen,
                         testing::Values(RulerScreen{1280, 768}, RulerScreen{1600, 1000}), ruler_screen_name);

// ---- the ticked radio buttons
// ------------------------------------------------------------------------------

// File > New Artwork (Ctrl+N): the ticked unit's radio button shows its dot, at its centre, standing out from
// the circle around it as a text from its ground; the unticked ones show the circle alone.
TEST(MainWindowLegible, ATickedRadioButtonShowsItsDot)
{
    ProgramLook look;
    LookWindow w(QRect(0, 0, 1200, 900));
    ASSERT_TRUE(w.ready);
    DialogNewArtworkBase* dialog = w.window.GetNewArtworkDialog();
    ASSERT_NE(dialog, nullptr);
    struct Seen {
        bool done = false;
        QColor tickedCentre, tickedRim, plainCentre, plainRim;
    };
    auto seen = std::make_shared<Seen>();
    test_support::when_shown(
        &w.window, [dialog]() -> QWidget* { return dialog->isVisible() ? dialog : nullptr; },
        [dialog, seen](QWidget*) {
            Ui_DialogNewArtworkBase* ui = dialog->GetUi();
            QTest::mouseClick(ui->radiobuttonPx, Qt::LeftButton);
            QApplication::processEvents();
            const auto picture_of = [](QRadioButton* radio) {
                const QImage picture = radio->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                picture.save(test_support::output_dir() + "/legible_radio_" + radio->objectName() + ".png");
                return picture;
            };
            const QImage ticked = picture_of(ui->radiobuttonPx);
            const QImage plain = picture_of(ui->radiobuttonCm);
            ASSERT_EQ(ticked.size(), plain.size());
            // The unticked circle: the white pixels left of the label.
            QRect circle;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < std::min(plain.width(), plain.height() * 3 / 2); ++x)
                    if (qGray(plain.pixel(x, y)) >= 250)
                        circle |= QRect(x, y, 1, 1);
            ASSERT_GE(circle.width(), 6) << "no white circle";
            // Its centre and a point inside it, most of the way out.
            const QPoint centre = circle.center();
            const QPoint rim(centre.x() - circle.width() * 3 / 8, centre.y());
            seen->tickedCentre = QColor(ticked.pixel(centre));
            seen->tickedRim = QColor(ticked.pixel(rim));
            seen->plainCentre = QColor(plain.pixel(centre));
            seen->plainRim = QColor(plain.pixel(rim));
            QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            seen->done = true;
        });
    QTest::keyClick(w.window.GetCanvasWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wait_until("the New Artwork dialog judged and closed",
                           [&] { return seen->done && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_GE(wcag_contrast(seen->tickedCentre, seen->tickedRim), 4.5)
        << "the dot " << seen->tickedCentre.name().toStdString() << " on its circle "
        << seen->tickedRim.name().toStdString();
    EXPECT_LT(wcag_contrast(seen->plainCentre, seen->plainRim), 1.5) << "an unticked button shows a dot";
    EXPECT_EQ(seen->plainRim, seen->tickedRim) << "the ticked circle is another colour";
}

// ---- the Color Set dock -----------------------------------------------------------------------------------

namespace {

class MainWindowColorSetOnScreen : public testing::TestWithParam<RulerScreen> {};

} // namespace

// A set added with the dock's + button and renamed in its name field (a double click on its thumbnail): the
// field shows the whole name while it is typed, and beside the sets' buttons the chosen set's name reads
// whole, for "New color set" and for "My watercolour greens", in the dock as the maximized window has it.
TEST_P(MainWindowColorSetOnScreen, TheChosenSetsNameReadsWholeInTheDock)
{
    ProgramLook look;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->size(), QSize(GetParam().width, GetParam().height))
        << "runs on a screen of its size (tests/support/own_display.sh gives it one by the test's name)";
    LookWindow w(screen->availableGeometry());
    ASSERT_TRUE(w.ready);
    const QString size = QString("%1x%2").arg(GetParam().width).arg(GetParam().height);
    PanelColors* panel = w.window.GetColorsPanel();
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = nullptr;
    for (QDockWidget* d : w.window.GetDocks())
        if (d->objectName() == "DockColors")
            dock = d;
    ASSERT_NE(dock, nullptr);
    dock->raise();
    ASSERT_TRUE(wait_until("the Color Set dock in front", [&] { return panel->isVisible(); }));
    auto* view = panel->findChild<QAbstractItemView*>("colorSetsView");
    auto* add = panel->findChild<QPushButton*>("buttonColorSetCreate");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(add, nullptr);
    ColorSetListModel* sets = panel->GetColorSetListModel();

    // Whether the name reads whole beside the buttons: the one label there that shows the chosen set's name,
    // in the room it has, readable on its ground.
    auto nameShown = [&](const QString& name, const QString& file) {
        SCOPED_TRACE(name.toStdString());
        QApplication::processEvents();
        // The window's picture: the dock's dark ground lies behind the panel.
        const QImage picture = w.window.grab().toImage();
        shot(panel, file);
        QLabel* shown = nullptr;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == name)
                shown = label;
        ASSERT_NE(shown, nullptr) << "the chosen set's name is shown nowhere in the dock";
        const QRect room = shown->contentsRect();
        EXPECT_GE(room.width(), shown->fontMetrics().horizontalAdvance(name)) << "the name is cut";
        const QRect onPanel(shown->mapTo(panel, room.topLeft()), room.size());
        EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(onPanel));
        EXPECT_TRUE(panel->visibleRegion().contains(onPanel)) << "the name is out of sight";
        const QRect onWindow(shown->mapTo(&w.window, room.topLeft()), room.size());
        EXPECT_GT(text_contrast(picture, onWindow), 100) << "the name reads pale on its ground";
        // Beside the buttons, which keep their place in view.
        EXPECT_LE(std::abs(onPanel.center().y() - add->mapTo(panel, add->rect().center()).y()),
                  add->height() / 2);
    };

    const int before = sets->rowCount();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(wait_until("the new set", [&] { return sets->rowCount() == before + 1; }));
    const QModelIndex added = view->currentIndex();
    ASSERT_TRUE(added.isValid());
    const QString addedName = added.data(Qt::DisplayRole).toString();
    ASSERT_TRUE(addedName.startsWith("New color set")) << addedName.toStdString();
    ASSERT_NO_FATAL_FAILURE(nameShown(addedName, "legible_color_set_new_" + size));

    // Renamed in its name field: the field shows the whole name typed, inside the list.
    const QString wanted = "My watercolour greens";
    view->scrollTo(added);
    QApplication::processEvents();
    const QRect tile = view->visualRect(added) & view->viewport()->rect();
    ASSERT_FALSE(tile.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(wait_until("the name field", [&] {
        field = view->viewport()->findChild<QLineEdit*>();
        return field && field->isVisible();
    }));
    auto fieldShowsWhole = [&](const QString& file) {
        QApplication::processEvents();
        shot(panel, file);
        const int needed = field->fontMetrics().horizontalAdvance(field->text());
        // The text's room inside the field's frame and margins.
        EXPECT_GT(field->width() - 8, needed)
            << "the field shows a part of \"" << field->text().toStdString() << "\"";
        EXPECT_TRUE(view->viewport()->rect().contains(field->geometry())) << "the field runs out of the list";
    };
    EXPECT_EQ(field->text(), addedName);
    ASSERT_NO_FATAL_FAILURE(fieldShowsWhole("legible_color_set_field_" + size));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, wanted);
    EXPECT_EQ(field->text(), wanted);
    ASSERT_NO_FATAL_FAILURE(fieldShowsWhole("legible_color_set_field_typed_" + size));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(wait_until("the set renamed",
                           [&] { return view->currentIndex().data(Qt::DisplayRole).toString() == wanted; }));
    ASSERT_NO_FATAL_FAILURE(nameShown(wanted, "legible_color_set_renamed_" + size));
    shot(&w.window, "legible_color_set_window_" + size);
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowColorSetOnScreen,
                         testing::Values(RulerScreen{1280, 768}, RulerScreen{1600, 1000}), ruler_screen_name);
