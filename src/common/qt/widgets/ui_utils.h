#pragma once

// Small helpers of the user interface that need widgets.

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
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
// Lets a value box take the size its largest value needs in its font (which changes with the interface
// scale), never less than the least size given.
void fit_box_to_values(QWidget* box, const QSize& least = QSize());
// Sizes a dialog about to open to what its layout needs, never beyond the available area of the screen its
// owner window is on, and places it centred over that window within that area. A wanted size (what pages in
// scroll areas would need to show whole) raises the size too, within the same area, but not a size the user
// gave the dialog since its last fit at the same interface scale.
void fit_dialog_to_screen(QWidget* dialog, const QSize& wanted = QSize());
// The available area (without task bars) of the screen the owner's window is on; the primary screen's
// without an owner shown on one. Empty without any screen.
QRect screen_area_of(const QWidget* owner);
// The size, its proportions kept, made small enough to lie whole within the room (never below 1 x 1).
QSize size_within(const QSize& size, const QSize& room);
// Drops the sizes the widget's layouts and those inside it keep from their last laying out, so that what
// they are asked next (their least size) is what their widgets need now, shown or hidden.
void refresh_layout_sizes(QWidget* widget);
// The least size the widget's layout needs now, with a part inside it (a scroll area) given at least
// partLeast (the part keeps its own least size); an invalid size without a layout.
QSize least_size_with(QWidget* widget, QWidget* part = nullptr, const QSize& partLeast = QSize());
// Gives the dialog back the least size and the size it had before fit_dialog_to_screen raised them to its
// layout's needs and cut them to the screen (the size only where the user has not resized it since): what
// a change of interface scale scales, so that a round trip through a scale too large for the screen leaves
// the dialog as it was.
void forget_screen_fit(QWidget* dialog);
