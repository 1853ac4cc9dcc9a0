#pragma once

// Bindings between the panels' sliders and spin boxes and the typed parameters, and the plain set-up of a
// slider and spin box pair that follow each other. Every binding is recorded in the panel's
// ParametersPtrMap; a user change reaches the parameter and its other observers, a parameter change
// (from any thread) reaches the widgets in the GUI thread, and neither comes back to where it started.

class NamedMutex;
class Parameter;
class ParametersPtrMap;
class QAbstractSpinBox;
class QSlider;
class QTableView;

// Range, precision, arrow step and value of a Spinbox or DoubleSpinbox, without signals. A step that is
// not a positive number counts as 1.
void setup_spinbox_range(QAbstractSpinBox* spinbox, float min, float max, float value, float step);
// The slider's scale and value, the spin box's set-up, and links both ways (either widget may be null).
// Beside a DoubleSpinbox the slider counts positions 0..trunc(|max - min| / step).
void setup_slider_spinbox(QSlider* slider, QAbstractSpinBox* spinbox, float min, float max, float value,
                          float step);
void setup_slider_range(QSlider* slider, int min, int max, int value);

// Two-way binding over the output range min..max; throws for a parameter that is not Int or Float. With
// a lock (the one another thread holds while it reads the parameter, e.g. its set's), the widgets write
// the parameter under it.
void setup_slider_spinbox_param(QSlider* slider, QAbstractSpinBox* spinbox, Parameter* parameter, float min,
                                float max, ParametersPtrMap* map, NamedMutex* lock = nullptr);
// Widget to parameter only, over the parameter's own output range.
void setup_slider_spinbox_param(QSlider* slider, QAbstractSpinBox* spinbox, Parameter* parameter,
                                ParametersPtrMap* map);
// A spin box alone: two-way when link is set, else only shows the value once.
void setup_spinbox_param(QAbstractSpinBox* spinbox, Parameter* parameter, float min, float max, float step,
                         ParametersPtrMap* map, bool link);
// Writes the parameter's value into every widget recorded for it; GUI thread only (elsewhere nothing).
void update_parameter_widgets(Parameter* parameter, ParametersPtrMap* map);

// Lets the column take the width the other columns and a visible vertical scroll bar leave free.
void stretch_table_column(QTableView* view, int column);
