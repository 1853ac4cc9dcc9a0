#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/painter_interface.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/panels/dock_widget_tools.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_colors.h"
#include "qt/panels/panel_controls.h"
#include "qt/panels/panel_gradients.h"
#include "qt/panels/panel_layers.h"
#include "qt/panels/panel_stencils.h"
#include "qt/panels/panel_tilt.h"
#include "qt/panels/timeline_dock.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/titlebar_widget.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The dock class of a row.
enum class DockKind { Plain, Tools, Navigator, Tilt, Gradients, Layers, BrushEditor };

struct DockRow {
    const char* objectName;
    const char* title;
    const char* panel;
    Qt::DockWidgetAreas allowed;
    DockKind kind;
};

// The nine docks in creation order. A dock whose panel is not built yet holds a placeholder named for
// its panel, so that the layout, its saved state and the Tab toggle already work.
const DockRow kDockRows[] = {
    {"DockTools", QT_TRANSLATE_NOOP("MainWindow", "Tools"), "PanelBrushes", Qt::AllDockWidgetAreas,
     DockKind::Tools},
    {"DockProperties", QT_TRANSLATE_NOOP("MainWindow", "Properties"), "PanelControls", Qt::AllDockWidgetAreas,
     DockKind::Plain},
    {"DockNavigator", QT_TRANSLATE_NOOP("MainWindow", "Navigator"), "PanelNavigator", Qt::AllDockWidgetAreas,
     DockKind::Navigator},
    {"DockTilt", QT_TRANSLATE_NOOP("MainWindow", "Tilt"), "PanelTilt",
     Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, DockKind::Tilt},
    {"DockGradients", QT_TRANSLATE_NOOP("MainWindow", "Color"), "PanelGradients", Qt::AllDockWidgetAreas,
     DockKind::Gradients},
    {"DockColors", QT_TRANSLATE_NOOP("MainWindow", "Color Set"), "PanelColors", Qt::AllDockWidgetAreas,
     DockKind::Plain},
    {"DockLayers", QT_TRANSLATE_NOOP("MainWindow", "Layers"), "PanelLayers", Qt::AllDockWidgetAreas,
     DockKind::Layers},
    {"DockStencils", QT_TRANSLATE_NOOP("MainWindow", "Stencils"), "PanelStencils", Qt::AllDockWidgetAreas,
     DockKind::Plain},
    {"DockBrushEditor", QT_TRANSLATE_NOOP("MainWindow", "Brush Creator"), "PanelBrushEditor",
     Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, DockKind::BrushEditor},
};

// The dock of a row with the program's title bar; the Properties dock shows no title of its own (its
// panel names the current tool there).
DockWidget* make_dock(const DockRow& row, QWidget* parent)
{
    const QString name = QString::fromLatin1(row.objectName);
    const QString title = MainWindow::tr(row.title);
    DockWidget* dock = nullptr;
    switch (row.kind) {
    case DockKind::Tools:
        dock = new DockWidgetTools(name, title, parent);
        break;
    case DockKind::Navigator:
        dock = new DockWidgetNavigator(name, title, parent);
        break;
    case DockKind::Tilt:
        dock = new DockWidgetTilt(name, title, parent);
        break;
    case DockKind::Gradients:
        dock = new DockWidgetGradients(name, title, parent);
        break;
    case DockKind::Layers:
        dock = new DockWidgetLayers(name, title, parent);
        break;
    case DockKind::BrushEditor:
        dock = new DockWidgetBrushEditor(name, title, parent);
        break;
    case DockKind::Plain:
        dock = new DockWidget(name, title, parent);
        break;
    }
    dock->setAllowedAreas(row.allowed);
    auto* titlebar = new TitlebarWidget(dock);
    if (qstrcmp(row.objectName, "DockProperties") == 0)
        titlebar->SetTitle(QString());
    dock->SetTitlebar(titlebar);
    return dock;
}

QWidget* make_placeholder_panel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(panel);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
    return panel;
}

int scaled(int size)
{
    return DpiManager::Scale(size);
}

// A margin of n pixels at 96 dpi for the scaled DPI (perDpi = n / 96), at least 1.
int dock_margin(int dpi, float perDpi)
{
    return std::max(1, int(std::round(float(dpi) * perDpi)));
}

// The least size a layout gives a widget: its own minimum where one is set, else its least size hint
// (its size hint where its policy does not let it shrink).
QSize least_size(const QWidget* widget)
{
    const QSizePolicy policy = widget->sizePolicy();
    const QSize hint = widget->sizeHint();
    const QSize least = widget->minimumSizeHint();
    auto along = [](QSizePolicy::Policy p, int hinted, int leastHinted) {
        if (p == QSizePolicy::Ignored)
            return 0;
        return p & QSizePolicy::ShrinkFlag ? leastHinted : std::max(hinted, leastHinted);
    };
    QSize size(along(policy.horizontalPolicy(), hint.width(), least.width()),
               along(policy.verticalPolicy(), hint.height(), least.height()));
    size = size.boundedTo(widget->maximumSize());
    if (widget->minimumWidth() > 0)
        size.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        size.setHeight(widget->minimumHeight());
    return size.expandedTo(QSize(0, 0));
}

// A layout of no items on a scroll area's viewport: a widget tells the layout of the widget it lies on
// at once when its sizes change, which a viewport has none of; through this one the scroll area hears
// of its panel's new sizes before the column around it is laid out again, as a dock hears of its own.
class SizesRelay : public QLayout {
public:
    SizesRelay(QWidget* viewport, QWidget* area) : QLayout(viewport), mArea(area) {}
    void invalidate() override
    {
        QLayout::invalidate();
        mArea->updateGeometry();
    }
    void addItem(QLayoutItem* item) override { delete item; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    int count() const override { return 0; }
    QSize sizeHint() const override { return QSize(0, 0); }

private:
    QWidget* mArea;
};

// How much of its panel's height a docked scroll area holds to.
enum class DockFloor {
    Rows,          // a few rows: the panel scrolls in a short column (the Layers and Stencils lists)
    WholeOnScreen, // whole while the window fits its screen, a few rows once it would not
};

// A tall panel in a scroll area of its own. Where its floor lets it, the panel keeps only a few rows of
// its height once the window would be taller than the screen, so the docks of one column do not hold
// the window taller than small screens; while it fits, nothing scrolls away. Its width is never
// scrolled, so the panel's least width is the area's: asked each time, since the style sheet, the
// interface scale and the panel's own arrangements change it after the panel was wrapped.
class DocksScrollArea : public QScrollArea {
public:
    DocksScrollArea(QWidget* parent, DockFloor floor)
        : QScrollArea(parent), mFloor(floor), mScrolls(floor == DockFloor::Rows)
    {
    }

    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        // While whole, a panel that gives way on short screens is laid out as it would be on its own.
        const QSize panel = GivesWay() ? least_size(widget())
                                       : widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
        const QSize around = Around();
        int height = mScrolls ? scaled(60) : panel.height() + around.height();
        if (mLeastRows > 0 && mRowsHeight)
            height = std::max(height, mRowsHeight(mLeastRows) + around.height());
        return QSize(panel.width() + around.width(), height);
    }

    // A panel that gives way only on a short screen stands in its column for itself while whole: the
    // column lays it out at its panel's own size, not at the one the area saw first (a scroll area keeps
    // its widget's first size hint, taken before the style sheet and the tool options were in place).
    QSize sizeHint() const override
    {
        if (!GivesWay() || !widget())
            return QScrollArea::sizeHint();
        return widget()->sizeHint() + Around();
    }

    // The dock's margin around the panel. Not the area's contents margins: as a frame it sets those
    // to its frame's width whenever it is styled, which the style sheet does after the window shows.
    // A panel that gives way keeps the margin as its own, as it has outside a scroll area: its own least
    // height (which counts its margins) stays what the column gives it.
    void SetMargin(int margin)
    {
        if (GivesWay() && widget()) {
            widget()->setContentsMargins(margin, margin, margin, margin);
        } else {
            mMargin = margin;
            setViewportMargins(margin, margin, margin, margin);
        }
        updateGeometry();
    }

    // A list that scrolls in itself may keep a few of its rows where the screen has room: `height`
    // gives its panel's least height for a number of rows.
    void SetRowsHeight(std::function<int(int)> height) { mRowsHeight = std::move(height); }
    bool KeepsRows() const { return bool(mRowsHeight); }
    void SetLeastRows(int rows)
    {
        if (rows == mLeastRows)
            return;
        mLeastRows = rows;
        updateGeometry();
    }

    // A part of the panel that stays in view when the panel scrolls in its dock: the Layers list, which a
    // short column would otherwise leave below the panel's fields and buttons, out of sight.
    void SetKeptInView(QWidget* part) { mKeptInView = part; }

    // A panel that can be laid out in less height (a smaller picture) before anything of it scrolls.
    void SetCompacting(std::function<void(bool)> compact) { mCompact = std::move(compact); }
    bool Compacts() const { return bool(mCompact); }
    bool Compact() const { return mCompacted; }
    void SetCompact(bool compact)
    {
        if (!mCompact || compact == mCompacted)
            return;
        mCompacted = compact;
        mCompact(compact);
        updateGeometry();
    }

    // Whether the panel gives up its height for the window to fit the screen.
    bool GivesWay() const { return mFloor == DockFloor::WholeOnScreen; }
    bool Scrolls() const { return mScrolls; }
    void SetScrolls(bool scrolls)
    {
        if (!GivesWay())
            return;
        if (scrolls == mScrolls)
            return;
        mScrolls = scrolls;
        updateGeometry();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The panel's layout changed: the column that holds the dock may have to widen.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (event->oldSize().height() != event->size().height())
            KeepInView();
    }

private:
    // The room around the panel: the dock's margin, and the scroll bar's width where it may show (kept
    // also by the areas that never give way, whose column has held it from the start).
    QSize Around() const
    {
        const bool bar = mScrolls || !GivesWay();
        const int barWidth = bar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
        const int margins = 2 * frameWidth() + 2 * mMargin;
        return QSize(margins + barWidth, margins);
    }

    // Once the area's range follows its new size, the kept part's top row is brought into view if the
    // area shows none of it; a part already in view stays where the user scrolled it.
    void KeepInView()
    {
        if (!mKeptInView)
            return;
        // A scroll of the user's meanwhile is left as it is.
        const int scrolledTo = verticalScrollBar()->value();
        QTimer::singleShot(0, this, [this, scrolledTo] {
            if (!mKeptInView || !widget() || verticalScrollBar()->maximum() <= 0 ||
                verticalScrollBar()->value() != scrolledTo)
                return;
            const int top = mKeptInView->mapTo(widget(), QPoint(0, 0)).y();
            const int bottom = top + mKeptInView->height();
            const int shownTop = verticalScrollBar()->value();
            const int shownBottom = shownTop + viewport()->height();
            const int row = std::min(mKeptInView->height(), scaled(24));
            if (top + row <= shownBottom && bottom >= shownTop + row)
                return;
            verticalScrollBar()->setValue(std::min(top, verticalScrollBar()->maximum()));
        });
    }

    const DockFloor mFloor;
    QPointer<QWidget> mKeptInView;
    bool mScrolls;
    int mMargin = 0;
    std::function<int(int)> mRowsHeight;
    int mLeastRows = 0;
    std::function<void(bool)> mCompact;
    bool mCompacted = false;
};

DocksScrollArea* docks_scroll_wrap(QWidget* panel, QDockWidget* dock, DockFloor floor)
{
    auto* scroll = new DocksScrollArea(dock, floor);
    scroll->setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    new SizesRelay(scroll->viewport(), scroll);
    // QScrollArea makes its widget paint the palette's window colour, which the style sheet leaves light:
    // the panel's light texts would stand on it. The dock's own background shows through instead.
    panel->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Not a scroll area's usual expanding: the column's space is shared as with the other docks.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return scroll;
}

// The layouts' posted requests run now, so that the window's least size counts the docks' new floors
// (each layout tells the one around it in an event of its own).
void settle_layouts()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// One way a docked panel gives up some of its height: laid out compact (a smaller picture), or
// scrolled in its dock.
struct GivingWay {
    DocksScrollArea* area;
    bool scrolls;
    bool Taken() const { return scrolls ? area->Scrolls() : area->Compact(); }
    void Take(bool take) const
    {
        if (scrolls)
            area->SetScrolls(take);
        else
            area->SetCompact(take);
    }
};

// Takes the ways in their order while the window's least height exceeds `height`, each only where
// that lowers the window: the other column, or the other panel of a tab group, may be the taller one.
// Whether the window fits.
bool give_way(QMainWindow* window, const std::vector<GivingWay>& ways, int height)
{
    bool gaveWay = true;
    while (gaveWay && window->minimumSizeHint().height() > height) {
        gaveWay = false;
        for (const GivingWay& way : ways) {
            const int need = window->minimumSizeHint().height();
            if (need <= height)
                return true;
            auto* dock = qobject_cast<QDockWidget*>(way.area->parentWidget());
            if (way.Taken() || !dock || dock->isHidden() || dock->isFloating())
                continue;
            way.Take(true);
            settle_layouts();
            if (window->minimumSizeHint().height() < need) {
                gaveWay = true;
            } else {
                way.Take(false);
                settle_layouts();
            }
        }
    }
    return window->minimumSizeHint().height() <= height;
}

// The docked panels keep their height whole while the window's least height fits `height`, and the
// Layers list four whole rows. On a shorter screen the Layers panel closes its gaps and the navigator's
// picture becomes a strip for the list's rows (four, or at least one), nothing scrolling; where that is
// not enough, nothing of the list is kept before any panel scrolls. Only where something must scroll
// anyway, the list keeps one row while the panels give up their height one by one, the one the user
// misses least first (the navigator, the tool options, the colour selector, and last the Color Set,
// whose grid gives up its rows first: its buttons scroll only where nothing else makes room); and only
// where the window would still be taller than the screen, the list scrolls in its dock as well.
void give_way_for_height(QMainWindow* window, const std::vector<QDockWidget*>& docks, int height)
{
    auto areaOf = [&docks](const char* name) -> DocksScrollArea* {
        for (QDockWidget* dock : docks)
            if (dock->objectName() == QLatin1String(name))
                return dynamic_cast<DocksScrollArea*>(dock->widget());
        return nullptr;
    };
    std::vector<GivingWay> compacting;
    for (const char* name : {"DockLayers", "DockNavigator"})
        if (DocksScrollArea* area = areaOf(name); area && area->Compacts())
            compacting.push_back({area, false});
    std::vector<GivingWay> all = compacting;
    for (const char* name : {"DockNavigator", "DockProperties", "DockGradients", "DockColors"})
        if (DocksScrollArea* area = areaOf(name); area && area->GivesWay())
            all.push_back({area, true});
    DocksScrollArea* list = areaOf("DockLayers");
    if (list && !list->KeepsRows())
        list = nullptr;
    // A floating or closed list takes no room from the column.
    auto* listDock = list ? qobject_cast<QDockWidget*>(list->parentWidget()) : nullptr;
    const bool listDocked = listDock && !listDock->isHidden() && !listDock->isFloating();
    auto tryWith = [&](int rows, const std::vector<GivingWay>& ways) {
        for (const GivingWay& way : all)
            way.Take(false);
        if (list)
            list->SetLeastRows(listDocked ? rows : 0);
        settle_layouts();
        return give_way(window, ways, height);
    };
    if (listDocked && (tryWith(4, compacting) || tryWith(1, compacting)))
        return;
    if (tryWith(0, compacting))
        return;
    if (listDocked && tryWith(1, all))
        return;
    tryWith(0, all);
}

} // namespace

void MainWindow::createDockWindows()
{
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    setDockNestingEnabled(true);
    // The side columns keep the window's whole height: a dock at the bottom (the timeline) lies under the
    // canvas only, and does not squeeze the Layers list to a row when it opens.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

    for (const DockRow& row : kDockRows) {
        DockWidget* dock = make_dock(row, this);
        if (qstrcmp(row.panel, "PanelNavigator") == 0) {
            mpPanelNavigator = new PanelNavigator(dock);
            DocksScrollArea* area = docks_scroll_wrap(mpPanelNavigator, dock, DockFloor::WholeOnScreen);
            area->SetCompacting(
                [navigator = mpPanelNavigator](bool compact) { navigator->SetCompact(compact); });
            dock->setWidget(area);
        } else if (qstrcmp(row.panel, "PanelGradients") == 0) {
            mpPanelGradients = new PanelGradients(dock);
            dock->setWidget(docks_scroll_wrap(mpPanelGradients, dock, DockFloor::WholeOnScreen));
        } else if (qstrcmp(row.panel, "PanelBrushEditor") == 0) {
            mpPanelBrushEditor = new PanelBrushEditor(dock);
            dock->setWidget(mpPanelBrushEditor);
        } else if (qstrcmp(row.panel, "PanelBrushes") == 0) {
            mpPanelBrushes = new PanelBrushes(dock, !mHasSavedLayout);
            dock->setWidget(mpPanelBrushes);
        } else if (qstrcmp(row.panel, "PanelControls") == 0) {
            mpPanelControls = new PanelControls(dock);
            dock->setWidget(docks_scroll_wrap(mpPanelControls, dock, DockFloor::WholeOnScreen));
        } else if (qstrcmp(row.panel, "PanelColors") == 0) {
            mpPanelColors = new PanelColors(dock);
            dock->setWidget(docks_scroll_wrap(mpPanelColors, dock, DockFloor::WholeOnScreen));
        } else if (qstrcmp(row.panel, "PanelLayers") == 0) {
            mpPanelLayers = new PanelLayers(dock);
            DocksScrollArea* area = docks_scroll_wrap(mpPanelLayers, dock, DockFloor::Rows);
            area->SetRowsHeight([layers = mpPanelLayers](int rows) { return layers->HeightForRows(rows); });
            area->SetKeptInView(mpPanelLayers->GetLayersView());
            area->SetCompacting([layers = mpPanelLayers](bool compact) { layers->SetCompact(compact); });
            dock->setWidget(area);
        } else if (qstrcmp(row.panel, "PanelTilt") == 0) {
            mpPanelTilt = new PanelTilt(dock->isFloating(), dock);
            dock->setWidget(mpPanelTilt);
            connect(dock, &QDockWidget::topLevelChanged, mpPanelTilt, &PanelTilt::Undock);
        } else if (qstrcmp(row.panel, "PanelStencils") == 0) {
            mpPanelStencils = new PanelStencils(dock);
            dock->setWidget(docks_scroll_wrap(mpPanelStencils, dock, DockFloor::Rows));
        } else {
            dock->setWidget(make_placeholder_panel(row.panel, dock));
        }
        // The panel as the dock's content, with the size grip of a floating dock (none on the tilt).
        dock->SetWidget(dock->widget(), row.kind != DockKind::Tilt);
        mDocks.push_back(dock);
    }
    QDockWidget* tools = mDocks[0];
    QDockWidget* properties = mDocks[1];
    QDockWidget* navigator = mDocks[2];
    QDockWidget* tilt = mDocks[3];
    QDockWidget* color = mDocks[4];
    QDockWidget* colorSet = mDocks[5];
    QDockWidget* layers = mDocks[6];
    QDockWidget* stencils = mDocks[7];
    QDockWidget* brushEditor = mDocks[8];

    addDockWidget(Qt::LeftDockWidgetArea, tools);
    addDockWidget(Qt::LeftDockWidgetArea, properties);
    addDockWidget(Qt::RightDockWidgetArea, navigator);
    addDockWidget(Qt::RightDockWidgetArea, tilt);
    tabifyDockWidget(navigator, tilt);
    navigator->raise();
    tilt->setAttribute(Qt::WA_TranslucentBackground);
    addDockWidget(Qt::RightDockWidgetArea, color);
    addDockWidget(Qt::RightDockWidgetArea, colorSet);
    tabifyDockWidget(color, colorSet);
    color->raise();
    addDockWidget(Qt::RightDockWidgetArea, layers);
    addDockWidget(Qt::RightDockWidgetArea, stencils);
    tabifyDockWidget(layers, stencils);
    layers->raise();
    brushEditor->setFloating(true);
    brushEditor->move(scaled(200), scaled(250));
    brushEditor->hide();
    addDockWidget(Qt::LeftDockWidgetArea, brushEditor);
    brushEditor->setFloating(true);
    brushEditor->hide();

    for (QDockWidget* dock : mDocks) {
        connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::OnDockVisibilityChanged);
        // A dock put elsewhere changes what each column holds (the Layers list keeps its rows in the
        // column it lies in).
        connect(dock, &QDockWidget::dockLocationChanged, this, &MainWindow::OnDockMoved);
        connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::OnDockMoved);
    }
    ConnectToolPanels();

    // The timeline is not one of the panels that Tab shows and hides: it stays where the user put it.
    mpTimelineDock = new TimelineDock(this);
    mpTimelineDock->SetTitlebar(new TitlebarWidget(mpTimelineDock));
    addDockWidget(Qt::BottomDockWidgetArea, mpTimelineDock);
    mpTimelineDock->hide();
    connect(mpTimelineDock, &TimelineDock::OpenSceneSettings, this, qOverload<>(&MainWindow::ResizeArtwork));
    // The preview's count lasts until its next text; a menu's tips, or a timed message of another part,
    // clear the status line meanwhile: the count is shown again as soon as the line is empty.
    auto lasting = std::make_shared<QString>();
    connect(mpTimelineDock, &TimelineDock::StatusMessage, this,
            [this, lasting](const QString& text, int timeout) {
                *lasting = timeout == 0 ? text : QString();
                statusBar()->showMessage(text, timeout);
            });
    connect(statusBar(), &QStatusBar::messageChanged, this, [this, lasting](const QString& shown) {
        const AnimationManager& store = AnimationManager::Instance();
        if (shown.isEmpty() && !lasting->isEmpty() && store.renderMode && !store.finalRender)
            statusBar()->showMessage(*lasting);
    });

    // Thin frames around the panels and their title bars, following the interface scale.
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this),
        [this](int, int dpi) {
            const int content = dock_margin(dpi, 0.020833334f);
            const int title = dock_margin(dpi, 0.03125f);
            for (QDockWidget* dock : mDocks) {
                if (auto* scroll = dynamic_cast<DocksScrollArea*>(dock->widget()))
                    scroll->SetMargin(content);
                else if (dock->widget())
                    dock->widget()->setContentsMargins(content, content, content, content);
                if (auto* bar = qobject_cast<TitlebarWidget*>(dock->titleBarWidget()))
                    bar->SetContentsMargins(title, title, title, title);
            }
        },
        true);

    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this),
        [this](int oldDpi, int newDpi) { OnInterfaceScaleChanged(oldDpi, newDpi); }, false);

    // Inside the panels Tab moves only between editable spin boxes; everywhere else it toggles the panels.
    for (QDockWidget* dock : mDocks) {
        for (QWidget* w : dock->findChildren<QWidget*>()) {
            if (w->focusPolicy() & Qt::TabFocus)
                w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() & ~Qt::TabFocus));
        }
        for (QAbstractSpinBox* box : dock->findChildren<QAbstractSpinBox*>()) {
            if (!box->isReadOnly())
                box->setFocusPolicy(Qt::FocusPolicy(box->focusPolicy() | Qt::TabFocus));
        }
    }
}

void MainWindow::ConnectNavigatorPanel()
{
    if (!mpPanelNavigator || !mpPainter)
        return;
    PanelNavigator* navigator = mpPanelNavigator;
    navigator->SetPainter(mpPainter);
    navigator->AddTitleBarAction();
    navigator->PainterInitializationFinished();
    connect(mpPainter, &PainterQtInterface::DrawingBrushIconModeChanged, navigator, &QWidget::setDisabled);
    connect(mpPainter, &PainterQtInterface::PainterArtworkInitialized, navigator,
            &PanelNavigator::UpdateCanvasRect);
    if (auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget)) {
        connect(canvas, &GLWidget::DrawRenderImage, navigator, &PanelNavigator::UpdateCanvasThumbnail);
        connect(canvas, &GLWidget::SwitchImageSource, navigator, &PanelNavigator::UpdateCanvasThumbnail);
    }
    navigator->UpdateCanvasThumbnail();
    // The keyboard actions exist by now; changed shortcuts show after the preferences are accepted.
    navigator->UpdateTooltips();
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, navigator, &PanelNavigator::UpdateTooltips);
}

void MainWindow::ToggleDock(QDockWidget* dock)
{
    disconnect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::OnDockVisibilityChanged);
    // A floating panel takes no room from the canvas: its toggle brings no resize to clear the flag.
    if (!dock->isFloating())
        mDocksRearranging = true;
    dock->toggleViewAction()->activate(QAction::Trigger);
    connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::OnDockVisibilityChanged);
}

void MainWindow::RestoreDockLayout(const QByteArray& state)
{
    // Floating panels take no room from the canvas: when no docked one comes, goes or changes sides, the
    // canvas keeps its size and no resize comes to clear the flag.
    auto docked = [this]() {
        QHash<QDockWidget*, Qt::DockWidgetArea> shown;
        for (QDockWidget* dock : mDocks)
            if (dock && dock->isVisible() && !dock->isFloating())
                shown.insert(dock, dockWidgetArea(dock));
        return shown;
    };
    const QHash<QDockWidget*, Qt::DockWidgetArea> before = docked();
    const bool pending = mDocksRearranging;
    mDocksRearranging = true;
    restoreState(state, 0);
    if (docked() == before)
        mDocksRearranging = pending;
}

bool MainWindow::TogglePanels()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus->focusPolicy() & Qt::TabFocus))
        return false;
    int visible = 0;
    for (QDockWidget* dock : mDocks)
        visible += dock->isVisible() ? 1 : 0;
    if (visible > 0) {
        mPanelsState = saveState(0);
        for (QDockWidget* dock : mDocks) {
            if (dock->isVisible())
                ToggleDock(dock);
        }
        mPanelsHidden = true;
        FocusCanvas();
    } else if (mPanelsHidden) {
        RestoreDockLayout(mPanelsState);
    } else {
        for (QDockWidget* dock : mDocks)
            ToggleDock(dock);
    }
    UpdateShowPanelsAction();
    return true;
}

void MainWindow::ShowPanels()
{
    FocusCanvas();
    TogglePanels();
}

void MainWindow::HideAndShowMenuBars()
{
    // Callable from any thread; the menu bar changes in its own.
    QPointer<MainWindow> self(this);
    exec_in_thread(
        qApp->thread(),
        [self]() {
            if (self && self->menuBar())
                self->menuBar()->setVisible(!self->menuBar()->isVisible());
        },
        true, "");
}

void MainWindow::SetDefault()
{
    {
        Settings settings;
        settings.beginGroup("mainwindow");
        settings.setValue("maximized", true);
        settings.remove("windowState");
        settings.endGroup();
    }
    mSaveWindowState = false;
    mSaveMaximized = false;
    for (QDockWidget* dock : mDocks) {
        if (auto* own = qobject_cast<DockWidget*>(dock)) {
            own->ResetSavedState();
            own->DisableStateSaving(true);
        }
    }
    QMessageBox::information(this, tr("Reset to default user interface"),
                             tr("Please restart the application to set the default user interface."));
}

void MainWindow::OnDockVisibilityChanged()
{
    bool any = false;
    for (QDockWidget* dock : mDocks)
        any = any || dock->isVisible();
    if (!any)
        mPanelsHidden = false;
    UpdateShowPanelsAction();
}

void MainWindow::UpdateShowPanelsAction()
{
    if (!mpActionShowPanels)
        return;
    bool any = false;
    for (QDockWidget* dock : mDocks)
        any = any || dock->isVisible();
    mpActionShowPanels->setChecked(any);
}

QList<QDockWidget*> MainWindow::GetDockedDocksInArea(Qt::DockWidgetArea area) const
{
    QList<QDockWidget*> result;
    for (QDockWidget* dock : mDocks) {
        if (!dock->isFloating() && dockWidgetArea(dock) == area)
            result.append(dock);
    }
    return result;
}

void MainWindow::SetDefaultDockSizes()
{
    const QList<QDockWidget*> left = GetDockedDocksInArea(Qt::LeftDockWidgetArea);
    QList<int> leftHeights{scaled(100), scaled(1000)};
    while (leftHeights.size() > left.size())
        leftHeights.removeLast();
    resizeDocks(left, leftHeights, Qt::Vertical);
    resizeDocks(left, QVector<int>(left.size(), scaled(196)).toList(), Qt::Horizontal);
    const QList<QDockWidget*> right = GetDockedDocksInArea(Qt::RightDockWidgetArea);
    QList<int> rightHeights{scaled(200), scaled(200), scaled(200), scaled(200), scaled(600), scaled(600)};
    while (rightHeights.size() > right.size())
        rightHeights.removeLast();
    resizeDocks(right, rightHeights, Qt::Vertical);
    // Ten pixels wider than the left: beside the scroll bar of a list of more layers than it shows, the
    // Layers list's name column keeps room for "Layer 6".
    resizeDocks(right, QVector<int>(right.size(), scaled(206)).toList(), Qt::Horizontal);
}

namespace {

// A dock behind another's tab keeps the size it had when it was last in front (often the size hint of
// the first layout): its width and height say nothing of the column's.
bool laid_out_in_front(QDockWidget* dock)
{
    return dock->isVisible() && !dock->visibleRegion().isEmpty();
}

} // namespace

void MainWindow::OnInterfaceScaleChanged(int oldDpi, int newDpi)
{
    if (oldDpi <= 0 || newDpi <= 0 || oldDpi == newDpi || !isVisible())
        return;
    // The columns keep their width in the panels' own units: at the width of the old scale the Tools
    // panel's brushes would fall into one tall column and the window outgrow the screen.
    for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
        QList<QDockWidget*> docks;
        QList<int> widths;
        for (QDockWidget* dock : GetDockedDocksInArea(area)) {
            if (!laid_out_in_front(dock))
                continue;
            const auto known = mScaledDockWidths.constFind(dock);
            // A width the user changed since counts from the old scale.
            const double units = known != mScaledDockWidths.constEnd() && known->first == dock->width()
                                     ? known->second
                                     : double(dock->width()) * 96.0 / oldDpi;
            const int width = int(std::ceil(units * newDpi / 96.0));
            docks.append(dock);
            widths.append(width);
            mScaledDockWidths.insert(dock, qMakePair(width, units));
        }
        if (!docks.isEmpty())
            resizeDocks(docks, widths, Qt::Horizontal);
    }
    // The heights too: the layout keeps a dock's height while its least height shrinks, so that after a
    // larger scale the Tools dock kept the height of its larger buttons, empty under the smaller ones.
    // A dock at its least height (within a few pixels) gets its new least, as at a start at the new
    // scale; any other (a height the user dragged too) keeps its height in 96-dpi units. Chosen now, from
    // the old layout, and laid out once the Tools panel's rows follow the new widths.
    const int nearLeast = int(std::ceil(4.0 * oldDpi / 96.0));
    QVector<ColumnHeights> columns;
    for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
        ColumnHeights column{{}, {}, {}, 0};
        for (QDockWidget* dock : GetDockedDocksInArea(area)) {
            if (!laid_out_in_front(dock))
                continue;
            const auto known = mLaidOutDockHeights.constFind(dock);
            const bool same = known != mLaidOutDockHeights.constEnd() && known->height == dock->height();
            const double units = same ? known->units : double(dock->height()) * 96.0 / oldDpi;
            const bool least = known != mLaidOutDockHeights.constEnd() && !(same && known->asked) &&
                               dock->height() <= known->least + nearLeast;
            column.docks.append(dock);
            column.heights.append(least ? 1 : int(std::ceil(units * newDpi / 96.0)));
            column.units.append(least ? -1.0 : units);
            column.held += dock->height();
        }
        if (column.docks.size() > 1)
            columns.append(column);
    }
    mColumnHeightsOnScreen.clear();
    mAskedColumns.clear();
    // Once the new widths are laid out, the Tools panel's buttons follow them (it chose their rows at the
    // old width when the scale changed); once its rows are laid out too, the columns take their heights
    // (a least height is the one of those rows), and then the window's size is checked against the screen.
    QTimer::singleShot(0, this, [this, columns]() {
        if (mpPanelBrushes)
            mpPanelBrushes->OnDpiChanged(0);
        QTimer::singleShot(0, this, [this, columns]() {
            // Asked again once the panels are laid out at the new scale: a least width of the old one
            // (the Layers list's columns, the Tools panel's rows) won over the width asked at first.
            settle_layouts();
            for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
                QList<QDockWidget*> docks;
                QList<int> widths;
                for (QDockWidget* dock : GetDockedDocksInArea(area)) {
                    const auto known = mScaledDockWidths.constFind(dock);
                    if (laid_out_in_front(dock) && known != mScaledDockWidths.constEnd()) {
                        docks.append(dock);
                        widths.append(known->first);
                    }
                }
                if (!docks.isEmpty())
                    resizeDocks(docks, widths, Qt::Horizontal);
            }
            settle_layouts();
            // The widths the layout gave (a dock's minimum may have won): what the next change counts from.
            for (auto it = mScaledDockWidths.begin(); it != mScaledDockWidths.end(); ++it)
                it->first = it.key()->width();
            mAskedColumns = columns;
            SetColumnHeights(columns);
            KeepWindowOnScreen();
            KeepAskedHeights(columns);
            // A floating panel took the new scale's sizes too: it stays within the screen.
            for (QDockWidget* dock : mDocks)
                if (auto* own = qobject_cast<DockWidget*>(dock))
                    own->KeepFloatingOnScreen();
            const QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
            if (screen && !screen->availableGeometry().contains(frameGeometry()))
                mColumnHeightsOnScreen = columns;
        });
    });
}

void MainWindow::SetColumnHeights(const QVector<ColumnHeights>& columns)
{
    for (const ColumnHeights& column : columns) {
        QList<QDockWidget*> docks;
        QList<int> heights;
        for (int i = 0; i < column.docks.size(); ++i) {
            // A dock closed or moved since keeps what the layout gives it.
            QDockWidget* dock = column.docks[i];
            if (dock->isVisible() && !dock->isFloating() &&
                dockWidgetArea(dock) == dockWidgetArea(column.docks.front())) {
                docks.append(dock);
                heights.append(column.heights[i]);
            }
        }
        if (docks.size() < 2)
            continue;
        // The column keeps the window's height: the tallest dock not fitted to its panel takes what the
        // others leave of it, as the tool options do at the start. Asked for more in all than the column
        // holds, the layout would take the excess from every dock alike, down to the least height of one
        // the user made taller.
        int rest = -1;
        for (int i = 0; i < docks.size(); ++i)
            if (heights[i] > 1 && (rest < 0 || heights[i] > heights[rest]))
                rest = i;
        if (rest < 0) {
            resizeDocks(docks, heights, Qt::Vertical);
            continue;
        }
        // The column's height before held title bars of the old scale: a window that holds its size on
        // the screen gives the column's height at the new one.
        const QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
        int held = column.held;
        if (screen && screen->availableGeometry().contains(frameGeometry())) {
            held = 0;
            for (QDockWidget* dock : docks)
                held += dock->height();
        }
        int others = 0;
        for (int i = 0; i < docks.size(); ++i)
            others += i == rest ? 0 : std::max(heights[i], docks[i]->minimumSizeHint().height());
        heights[rest] = std::max(1, held - others);
        resizeDocks(docks, heights, Qt::Vertical);
    }
}

void MainWindow::ColumnHeightsOnScreen()
{
    if (mColumnHeightsOnScreen.isEmpty())
        return;
    const QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen || !screen->availableGeometry().contains(frameGeometry()))
        return;
    const QVector<ColumnHeights> columns = mColumnHeightsOnScreen;
    mColumnHeightsOnScreen.clear();
    QTimer::singleShot(0, this, [this, columns]() {
        SetColumnHeights(columns);
        settle_layouts();
        RememberDockHeights();
        KeepAskedHeights(columns);
    });
}

void MainWindow::RememberDockHeights()
{
    const int dpi = DpiManager::Instance().GetDpi();
    if (dpi <= 0)
        return;
    for (QDockWidget* dock : mDocks) {
        if (!dock->isVisible() || dock->isFloating())
            continue;
        const int least =
            dock->minimumHeight() > 0 ? dock->minimumHeight() : dock->minimumSizeHint().height();
        // A dock nothing has moved since keeps its units: the height asked of it may not have fitted.
        const auto known = mLaidOutDockHeights.constFind(dock);
        const double units = known != mLaidOutDockHeights.constEnd() && known->height == dock->height()
                                 ? known->units
                                 : double(dock->height()) * 96.0 / dpi;
        const bool asked =
            known != mLaidOutDockHeights.constEnd() && known->height == dock->height() && known->asked;
        mLaidOutDockHeights.insert(dock, LaidOutHeight{dock->height(), units, least, asked});
    }
}

void MainWindow::RememberAskedHeights()
{
    if (mAskedColumns.isEmpty())
        return;
    QTimer::singleShot(0, this, [this]() {
        settle_layouts();
        RememberDockHeights();
        KeepAskedHeights(mAskedColumns);
    });
}

void MainWindow::KeepAskedHeights(const QVector<ColumnHeights>& columns)
{
    // Where a column at the new scale could not hold what was asked (the window's height gave out), a dock
    // keeps the height asked in 96-dpi units, not the one it got: back at a scale with room it gets it again.
    for (const ColumnHeights& column : columns) {
        for (int i = 0; i < column.docks.size(); ++i) {
            auto laid = mLaidOutDockHeights.find(column.docks[i]);
            if (column.units[i] >= 0.0 && laid != mLaidOutDockHeights.end()) {
                laid->units = column.units[i];
                laid->asked = true;
            }
        }
    }
}

void MainWindow::KeepWindowOnScreen()
{
    if (!isVisible() || windowState() & Qt::WindowFullScreen)
        return;
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame's own borders and title stay around the window's size.
    const QSize border = frameGeometry().size() - geometry().size();
    give_way_for_height(this, mDocks, area.height() - border.height());
    // What the next change of scale counts from.
    RememberDockHeights();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    const QSize room = (area.size() - border).expandedTo(QSize(1, 1));
    resize(size().boundedTo(room));
    const QRect now = frameGeometry();
    const int x = std::max(area.left(), std::min(now.left(), area.right() + 1 - now.width()));
    const int y = std::max(area.top(), std::min(now.top(), area.bottom() + 1 - now.height()));
    move(x, y);
}

void MainWindow::OnDockMoved()
{
    // The columns hold other docks now: the heights of the last change of scale are not given again.
    mColumnHeightsOnScreen.clear();
    mAskedColumns.clear();
    // A dock floats as soon as its drag begins; the layout takes new heights only after the drop.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        QTimer::singleShot(50, this, &MainWindow::OnDockMoved);
        return;
    }
    QTimer::singleShot(0, this, &MainWindow::KeepWindowOnScreen);
}

void MainWindow::FocusCanvas()
{
    if (mpCanvasWidget)
        mpCanvasWidget->setFocus(Qt::OtherFocusReason);
}

void MainWindow::SwitchLock()
{
    const bool lock = mpActionLockPanels && mpActionLockPanels->isChecked();
    for (QDockWidget* dock : mDocks) {
        auto* own = qobject_cast<DockWidget*>(dock);
        if (!own)
            continue;
        if (lock)
            own->LockLayout();
        else
            own->UnlockLayout();
    }
}
