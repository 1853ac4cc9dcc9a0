/*
 * Picks a default size from the panel's current orientation and sets the panel's layout freeze
 * from mouse events. The panel is looked up afresh through panel_in on each use, so a missing one
 * only skips the work. Each TitlebarReset moves the event filter to the current title bar widget,
 * which is where presses and releases are watched.
 */
#include "qt/panels/dock_widget_tools.h"

#include "qt/panels/panel_brushes.h"
#include "qt/widgets/dpi_manager.h"

#include <QEvent>
#include <QScrollArea>

DockWidgetTools::DockWidgetTools(const QString& name, const QString& title, QWidget* parent,
                                 Qt::WindowFlags flags)
    : DockWidget(name, title, parent, flags)
{
    connect(this, &DockWidget::TitlebarReset, this, &DockWidgetTools::OnTitlebarReset);
}

DockWidgetTools::~DockWidgetTools() = default;

namespace {

// The Tools panel, in the scroll area that holds it while docked.
PanelBrushes* panel_in(QWidget* content)
{
    if (auto* scroll = qobject_cast<QScrollArea*>(content))
        content = scroll->widget();
    return qobject_cast<PanelBrushes*>(content);
}

} // namespace

QSize DockWidgetTools::DefaultSize() const
{
    auto* panel = panel_in(widget());
    if (!panel)
        return DockWidget::DefaultSize();
    switch (panel->mOrientation) {
    case LayoutOrientation::ROW:
        return QSize(DpiManager::Scale(404), DpiManager::Scale(100));
    case LayoutOrientation::COLUMN:
        return QSize(DpiManager::Scale(67), DpiManager::Scale(380));
    case LayoutOrientation::BLOCK:
        return QSize(DpiManager::Scale(212), DpiManager::Scale(162));
    default:
        return QSize(0, 0);
    }
}

void DockWidgetTools::OnTitlebarReset()
{
    if (mFilteredTitlebar)
        mFilteredTitlebar->removeEventFilter(this);
    mFilteredTitlebar = titleBarWidget();
    if (mFilteredTitlebar)
        mFilteredTitlebar->installEventFilter(this);
}

bool DockWidgetTools::eventFilter(QObject*, QEvent* event)
{
    auto* panel = panel_in(widget());
    if (panel) {
        // A floating dock is a window and does not freeze; the release is not limited that way, so
        // a dock that floats between press and release still thaws.
        if (event->type() == QEvent::MouseButtonPress && !isWindow())
            panel->mLayoutFrozen = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            panel->mLayoutFrozen = false;
    }
    // The title bar still gets the event, so dragging keeps working.
    return false;
}

bool DockWidgetTools::event(QEvent* event)
{
    // A release delivered to the dock itself bypasses the filter, so it thaws here too.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* panel = panel_in(widget()))
            panel->mLayoutFrozen = false;
    return DockWidget::event(event);
}
