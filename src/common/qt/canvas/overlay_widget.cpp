/*
 * Keeps a widget at its parent's size and on top of the parent's other children by filtering the
 * parent's events, and takes that filter along when the parent changes. The base for canvas
 * overlays builds on this: its defaults paint nothing and claim no cursor, and Repaint leaves the
 * work to the canvas widget.
 */
#include "qt/canvas/overlay_widget.h"

#include "qt/canvas/glwidget.h"
#include "qt/canvas/tool_turn_gate.h"

#include <QEvent>
#include <QResizeEvent>

OverlayWidget::OverlayWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        resize(parent->rect().size());
        parent->installEventFilter(this);
        raise();
    }
}

OverlayWidget::~OverlayWidget()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

bool OverlayWidget::event(QEvent* e)
{
    // The two events come before and after the switch, so parentWidget() is the old parent in the
    // first and the new one in the second.
    if (e->type() == QEvent::ParentAboutToChange) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
    } else if (e->type() == QEvent::ParentChange) {
        if (parentWidget()) {
            parentWidget()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(e);
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parent()) {
        // A child added later would lie above this widget, so it raises itself again.
        if (e->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent*>(e)->size());
        else if (e->type() == QEvent::ChildAdded)
            raise();
    }
    return QObject::eventFilter(watched, e);
}

GLWidgetOverlay::GLWidgetOverlay(GLWidget* glWidget) : OverlayWidget(glWidget), mpGLWidget(glWidget)
{
    // The canvas's mouse input reaches the overlays only once no tool turn is on its way.
    if (glWidget)
        if (ToolTurnGate* gate = glWidget->GetToolTurnGate())
            gate->Raise();
}

GLWidgetOverlay::~GLWidgetOverlay() = default;

void GLWidgetOverlay::Paint(QPaintEvent*, QPainter*) {}

bool GLWidgetOverlay::GetCursor(int*, QTransform*)
{
    return false;
}

bool GLWidgetOverlay::ShowsToolCursor() const
{
    return false;
}

void GLWidgetOverlay::Repaint()
{
    if (mpGLWidget)
        mpGLWidget->update();
}
