#pragma once
// Small builders the preferences pages share.

#include <QColor>
#include <functional>

class ColorButton;
class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
class QLabel;
class QSlider;
class QWidget;
class Spinbox;
class QSliderClickNGo;

// Pieces of the pages' forms.
// A sunken horizontal separator line.
QFrame* preferences_line(QWidget* parent, const char* name);
// Spacers: a fixed gap of the given width, one that takes a row's spare width, one that takes a
// column's spare height.
QSpacerItem* preferences_fixed_spacer(int width);
QSpacerItem* preferences_row_spacer();
QSpacerItem* preferences_column_spacer();
// A label of at least the given width.
QLabel* preferences_label(QWidget* parent, const char* name, const QString& text, int minimumWidth);
// A horizontal slider that takes its row's spare width.
QSliderClickNGo* preferences_slider(QWidget* parent, const char* name, int minimum, int maximum,
                                    int pageStep);
// A spin box without arrow buttons.
Spinbox* preferences_spinbox(QWidget* parent, const char* name, int minimum, int maximum);
// A page's own form settings: its object name (unless set), starting size, an expanding size policy,
// a kerned font and the window title "Form".
void preferences_form_page(QWidget* page, const char* name, int width, int height);
// A box layout with its object name, added to `into` when given.
QVBoxLayout* preferences_column(const char* name, QWidget* owner = nullptr, QBoxLayout* into = nullptr);
QHBoxLayout* preferences_row(const char* name, QBoxLayout* into);
// The colour dialogs of the pages; tests replace the picker so that no modal dialog blocks them.
using PreferencesColorPicker = std::function<QColor(const QColor& initial)>;
PreferencesColorPicker set_preferences_color_picker(PreferencesColorPicker picker);
// Lets the user pick the colour of the button; a cancelled choice keeps its colour.
void preferences_pick_color(ColorButton* button);
