#pragma once

// Small helpers of the user interface that need widgets.

#include <QColor>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLayout;
class QWheelEvent;
class QWidget;

// Gives the button's icon its own active, disabled (grey, 3/4) and selected (grey, 1/2) pictures, made
// from its largest normal picture.
void make_button_icon_states(QAbstractButton* button);
// The text drawn in the colour into a transparent pixmap of that size (flags as QPainter::drawText).
QPixmap make_text_pixmap(int width, int height, int flags, const QString& text, const QColor& colour);
// The colour of the screen pixel at the global position (opaque); black where nothing can be grabbed.
QColor pick_screen_color(const QPoint& position);
// The path shortened in the middle with "..." until it fits the widget's width, where it can.
QString elide_path(const QWidget* widget, const QString& path);
// Takes every item out of the layout and hides their widgets (which are kept, with their parent).
void clear_layout(QLayout* layout);
// Whether a wheel over the value widget should scroll the panel around it instead: the widget is not in
// focus and lies in a scroll area that can scroll. A value box or slider in a scrolled panel takes the
// wheel only once the user has put it in focus, so that scrolling the panel changes no value on the way.
bool wheel_belongs_to_scroll_area(const QWidget* widget);
