/*
 * Ties sliders and spin boxes to numeric parameters by way of the spin box: a slider move sets the
 * spin box, whose valueChanged link writes the parameter, and a parameter callback writes back
 * through a WidgetWriter. Two states in the map break the circle: the updating mark silences the
 * link while the callback fills the widgets, and the blocked callback stays silent while the link
 * writes the parameter. The two-way set-ups drop old records, set range and value, and only then
 * connect.
 */
#include "qt/widgets/parameter_binding.h"

#include "core/named_mutex.h"
#include "core/parameter_types.h"
#include "model/image/to_qcolor.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/parameters_ptr_map.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>
#include <QThread>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {

// Steps serve as divisors below, so zero, negative, infinite and NaN steps all become 1.
float sane_step(float step)
{
    return std::isfinite(step) && step > 0.0f ? step : 1.0f;
}

int round_half_away(double v)
{
    return int(std::round(v));
}

// The number of slider positions beside a DoubleSpinbox.
int position_count(float min, float max, float step)
{
    // A range of 0 to 1 with step 0.25 gives 4. A quotient too large for int, or not finite, gives
    // 0, which the two functions below treat as a slider without travel.
    const float n = std::fabs(max - min) / sane_step(step);
    return std::isfinite(n) && n < 2147483647.0f ? int(n) : 0;
}

// Maps the value linearly onto 0..n and truncates: in 0 to 1 with n = 4, 0.6 gives 2.4 and so
// position 2. Values outside the range stop at the nearer end.
int slider_position(float value, float min, float max, int n)
{
    if (max == min || n == 0)
        return 0;
    float p = float(double(value - min) / double(max - min) * n);
    if (!std::isfinite(p))
        return 0;
    p = std::clamp(p, float(std::min(0, n)), float(std::max(0, n)));
    return int(p);
}

// Inverse of slider_position up to its truncation: position 3 of 4 over 10 to 20 gives 17.5. The
// bounds are sorted because std::clamp needs them in order and min may exceed max.
float slider_value(int position, float min, float max, int n)
{
    if (n == 0)
        return min;
    const float v = float(double(position) / n * (max - min) + min);
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

QThread* gui_thread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread() : QThread::currentThread();
}

// The widget-to-parameter link on the spin box's valueChanged. The guarded form leaves the parameter alone
// while a binding writes into the widget, and blocks the pair's own callback while it writes the parameter.
QMetaObject::Connection connect_link(QAbstractSpinBox* spinbox, Parameter* parameter, ParametersPtrMap* map,
                                     bool guarded, NamedMutex* lock = nullptr)
{
    // The lambda keeps a raw parameter pointer, which this token guards: once the parameter is
    // gone, a later edit returns before touching it.
    const std::weak_ptr<void> alive = parameter->GetAliveToken();
    const auto apply = [spinbox, parameter, map, guarded, alive, lock](double value, bool from_int) {
        if (alive.expired())
            return;
        // IsUpdating is true while a WidgetWriter fills this box, so a value that came from the
        // parameter is not written back. Otherwise the pair's own callback stays blocked until the
        // observers have been told.
        if (guarded && map) {
            if (map->IsUpdating(spinbox))
                return;
            map->BlockCallback(spinbox);
        }
        // The casts choose the conversion: for an Int parameter a DoubleSpinbox value is
        // truncated, 2.9 to 2, while a Float parameter takes it as float.
        auto* p = dynamic_cast<ParameterInt*>(parameter);
        auto* f = p ? nullptr : dynamic_cast<ParameterFloat*>(parameter);
        if (lock && (p || f)) {
            // Stored, and the change taken, under the lock another thread reads the parameter under; the
            // observers, which may wait for that thread, are told after it is let go.
            bool changed = false;
            {
                std::lock_guard<NamedMutex> held(*lock);
                if (p) {
                    p->StoreValueOut(from_int ? int(value) : int(std::trunc(value)));
                    changed = p->TakeChange();
                } else {
                    f->StoreValueOut(float(value));
                    changed = f->TakeChange();
                }
            }
            if (changed && p)
                p->TellChange();
            else if (changed)
                f->TellChange();
        } else if (p) {
            p->SetValueOut(from_int ? int(value) : int(std::trunc(value)));
        } else if (f) {
            f->SetValueOut(float(value));
        }
        if (guarded && map)
            map->UnblockCallback(spinbox);
    };
    // The direct connection runs the link inside setValue, while the updating mark is still set; a
    // queued one would run after it is cleared. Any other spin box type gets an empty connection.
    if (auto* s = qobject_cast<Spinbox*>(spinbox))
        return QObject::connect(
            s, QOverload<int>::of(&QSpinBox::valueChanged), s, [apply](int v) { apply(v, true); },
            Qt::DirectConnection);
    if (auto* d = qobject_cast<DoubleSpinbox*>(spinbox))
        return QObject::connect(
            d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), d,
            [apply](double v) { apply(v, false); }, Qt::DirectConnection);
    return QMetaObject::Connection();
}

template <class P>
std::unique_ptr<CallbackConnectionInterface> make_handle(P* p,
                                                         typename P::TypedCallbacks::CallbackWeakPtr weak)
{
    return std::make_unique<CallbackConnection<typename P::TypedCallbacks>>(weak, &p->GetTypedCallbacks());
}

// Writes the parameter's value into the pair, with the spin box marked as updating. Widgets destroyed
// meanwhile, or a map that is gone, are never touched.
struct WidgetWriter {
    std::weak_ptr<void> mapAlive;
    ParametersPtrMap* map;
    QPointer<QSlider> slider;
    QPointer<QAbstractSpinBox> spinbox;

    template <class F> void operator()(F write) const
    {
        if (!spinbox)
            return;
        ParametersPtrMap* m = mapAlive.expired() ? nullptr : map;
        if (m)
            m->SetUpdating(spinbox, true);
        // The write can run slots that delete the spin box, hence the second look at the QPointer
        // before the mark is taken off.
        write();
        if (m && spinbox)
            m->SetUpdating(spinbox, false);
    }
};

// The callback copies min and max when the binding is made but reads the step from the parameter
// at each call, so a new range needs a new binding.
std::unique_ptr<CallbackConnectionInterface>
register_float_callback(ParameterFloat* p, const WidgetWriter& writer, float min, float max)
{
    auto weak = p->AddTypedCallback(
        gui_thread(),
        [writer, min, max](ParameterFloat* parameter) {
            writer([&] {
                const float v = parameter->GetSteppedValueOut();
                const float s = sane_step(parameter->GetRangeMap().GetStep());
                if (auto* d = qobject_cast<DoubleSpinbox*>(writer.spinbox.data())) {
                    // Moving the slider first lets its own link bring the spin box along; the box
                    // then gets the exact value only if it is still a step or more away.
                    if (writer.slider)
                        writer.slider->setValue(slider_position(v, min, max, position_count(min, max, s)));
                    if (writer.spinbox && std::fabs(double(v) - d->value()) >= s)
                        d->setValue(v);
                } else if (auto* b = qobject_cast<Spinbox*>(writer.spinbox.data())) {
                    const int i = round_half_away(v);
                    if (writer.slider)
                        writer.slider->setValue(i);
                    if (writer.spinbox && b->value() != i)
                        b->setValue(i);
                }
            });
        },
        true);
    return make_handle(p, weak);
}

std::unique_ptr<CallbackConnectionInterface> register_int_callback(ParameterInt* p,
                                                                   const WidgetWriter& writer)
{
    auto weak = p->AddTypedCallback(
        gui_thread(),
        [writer](ParameterInt* parameter) {
            writer([&] {
                const int v = parameter->GetSteppedValueOut();
                if (auto* d = qobject_cast<DoubleSpinbox*>(writer.spinbox.data())) {
                    // A DoubleSpinbox at 2.7 stays there while the parameter holds 2, which is
                    // what connect_link's truncation makes of it.
                    if (int(std::trunc(d->value())) != v)
                        d->setValue(v);
                } else if (auto* b = qobject_cast<Spinbox*>(writer.spinbox.data())) {
                    if (b->value() != v)
                        b->setValue(v);
                }
            });
        },
        true);
    return make_handle(p, weak);
}

// Stores the output range and announces it when it changed.
void set_output_range(Parameter* parameter, float min, float max)
{
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        f->SetControlRange(min, max);
    else if (auto* i = dynamic_cast<ParameterInt*>(parameter))
        i->SetControlRange(int(std::trunc(min)), int(std::trunc(max)));
}

// Callers check is_number first: after a failed Float cast, the static_cast takes the parameter
// for a ParameterInt unchecked.
float stepped_value(Parameter* parameter)
{
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        return f->GetSteppedValueOut();
    return float(static_cast<ParameterInt*>(parameter)->GetSteppedValueOut());
}

float widget_step(Parameter* parameter)
{
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        return f->GetRangeMap().GetStep();
    return 1.0f;
}

bool is_number(Parameter* parameter)
{
    return dynamic_cast<ParameterFloat*>(parameter) || dynamic_cast<ParameterInt*>(parameter);
}

} // namespace

// ------------------------------------------------------------------------------ slider and spin box

void setup_spinbox_range(QAbstractSpinBox* spinbox, float min, float max, float value, float step)
{
    if (!spinbox)
        return;
    step = sane_step(step);
    // Narrowing the range can change the value by itself; the blocker keeps that and the writes
    // below from reaching a linked slider or parameter.
    const QSignalBlocker blocker(spinbox);
    if (auto* s = qobject_cast<Spinbox*>(spinbox)) {
        s->setMinimum(int(std::trunc(min)));
        s->setMaximum(int(std::trunc(max)));
        const int target = int(std::trunc(value));
        if (s->value() != target)
            s->setValue(target);
    } else if (auto* d = qobject_cast<DoubleSpinbox*>(spinbox)) {
        d->setMinimum(min);
        d->setMaximum(max);
        // Decimals follow from the step: 0.01 gives log10(100) = 2, while 10 gives -1, raised to
        // 0. They come before the value because QDoubleSpinBox rounds a value to the decimals in
        // force.
        d->setDecimals(std::max(0, int(std::ceil(std::log10(double(1.0f / step))))));
        d->setSingleStep(std::fabs(double(max) - double(min)) * 0.01);
        // Snaps the value to a multiple of the step counted from zero: 0.37 with step 0.25 gives
        // 0.25. A box less than a step away from that keeps what it shows.
        const double target = double(std::round(value / step) * step);
        if (std::isfinite(target) && std::fabs(target - d->value()) >= step)
            d->setValue(target);
    }
}

void setup_slider_range(QSlider* slider, int min, int max, int value)
{
    if (!slider)
        return;
    slider->setMinimum(min);
    slider->setMaximum(max);
    slider->setValue(value);
}

void setup_slider_spinbox(QSlider* slider, QAbstractSpinBox* spinbox, float min, float max, float value,
                          float step)
{
    step = sane_step(step);
    if (!slider) {
        setup_spinbox_range(spinbox, min, max, value, step);
        return;
    }
    auto* d = qobject_cast<DoubleSpinbox*>(spinbox);
    auto* s = qobject_cast<Spinbox*>(spinbox);
    const int n = position_count(min, max, step);
    // Only beside a DoubleSpinbox does the slider count steps; otherwise, also without a spin box,
    // its scale is the truncated range itself.
    if (d)
        setup_slider_range(slider, 0, n, slider_position(value, min, max, n));
    else
        setup_slider_range(slider, int(std::trunc(min)), int(std::trunc(max)), int(std::trunc(value)));
    if (!spinbox)
        return;
    setup_spinbox_range(spinbox, min, max, value, step);
    // Old links go in both directions, so a repeated set-up neither stacks connections nor keeps
    // lambdas that captured the former range.
    QObject::disconnect(slider, nullptr, spinbox, nullptr);
    QObject::disconnect(spinbox, nullptr, slider, nullptr);
    if (d) {
        // The step threshold ends the round trip: typing 0.6 over 0 to 1 with step 0.25 puts the
        // slider at 2, which stands for 0.5, and as that is only 0.1 away the box keeps 0.6.
        QObject::connect(slider, &QSlider::valueChanged, d, [d, min, max, step, n](int position) {
            const float v = slider_value(position, min, max, n);
            if (std::fabs(double(v) - d->value()) >= step)
                d->setValue(v);
        });
        QObject::connect(
            d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), slider,
            [slider, min, max, n](double v) { slider->setValue(slider_position(float(v), min, max, n)); });
    } else if (s) {
        QObject::connect(slider, &QSlider::valueChanged, s, [s](int v) {
            if (s->value() != v)
                s->setValue(v);
        });
        QObject::connect(s, SIGNAL(valueChanged(int)), slider, SLOT(setValue(int)));
    }
}

// -------------------------------------------------------------------------------- parameter bindings

void setup_slider_spinbox_param(QSlider* slider, QAbstractSpinBox* spinbox, Parameter* parameter, float min,
                                float max, ParametersPtrMap* map, NamedMutex* lock)
{
    // Old bindings go before anything is written, or the set-up below could pass values to a
    // parameter bound earlier. A throw from the type check thus leaves both widgets unbound.
    if (map) {
        map->Remove(slider);
        map->Remove(spinbox);
    }
    if (!is_number(parameter))
        throw std::runtime_error(
            "setup_slider_spinbox_param(): Invalid parameter type! Numeric type expected!");
    set_output_range(parameter, min, max);
    // The widgets are filled before connect_link is called, so showing the value does not write it
    // back to the parameter.
    setup_slider_spinbox(slider, spinbox, min, max, stepped_value(parameter), widget_step(parameter));
    // A slider without a spin box is filled but neither linked nor recorded, as the link hangs on
    // the spin box's valueChanged.
    if (!spinbox)
        return;
    const QMetaObject::Connection link = connect_link(spinbox, parameter, map, true, lock);
    const WidgetWriter writer{map ? map->GetAliveToken() : std::weak_ptr<void>(), map, slider, spinbox};
    std::unique_ptr<CallbackConnectionInterface> callback;
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        callback = register_float_callback(f, writer, min, max);
    else
        callback = register_int_callback(static_cast<ParameterInt*>(parameter), writer);
    if (!map)
        return;
    // The slider has no connection of its own, since its moves reach the parameter through the
    // spin box. The record lets update_parameter_widgets find it.
    if (slider)
        map->Add(slider, parameter, QMetaObject::Connection(), nullptr);
    map->Add(spinbox, parameter, link, std::move(callback));
}

void setup_slider_spinbox_param(QSlider* slider, QAbstractSpinBox* spinbox, Parameter* parameter,
                                ParametersPtrMap* map)
{
    if (map) {
        map->Remove(slider);
        map->Remove(spinbox);
    }
    if (!is_number(parameter))
        throw std::runtime_error(
            "setup_slider_spinbox_param(): Invalid parameter type! Numeric type expected!");
    float min = 0.0f, max = 0.0f;
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter)) {
        min = f->GetRangeMap().GetControlMin();
        max = f->GetRangeMap().GetControlMax();
    } else {
        auto* i = static_cast<ParameterInt*>(parameter);
        min = i->GetRangeMap().GetControlMin();
        max = i->GetRangeMap().GetControlMax();
    }
    const float value = stepped_value(parameter);
    const float step = widget_step(parameter);
    if (spinbox) {
        // This link neither checks the updating mark nor blocks a callback, as none is registered:
        // a later parameter change shows once update_parameter_widgets runs.
        const QMetaObject::Connection link = connect_link(spinbox, parameter, map, false);
        if (map)
            map->Replace(spinbox, parameter, link, nullptr);
    }
    if (slider && map)
        map->Replace(slider, parameter, QMetaObject::Connection(), nullptr);
    setup_slider_spinbox(slider, spinbox, min, max, value, step);
}

void setup_spinbox_param(QAbstractSpinBox* spinbox, Parameter* parameter, float min, float max, float step,
                         ParametersPtrMap* map, bool link)
{
    if (map)
        map->Remove(spinbox);
    if (!is_number(parameter))
        throw std::runtime_error("setup_spinbox_param(): Invalid parameter type! Numeric type expected!");
    set_output_range(parameter, min, max);
    // The step is stored in the parameter first, so that widget_step hands it to the range set-up;
    // an Int parameter ignores it and uses 1.
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        f->SetStep(sane_step(step));
    setup_spinbox_range(spinbox, min, max, stepped_value(parameter), widget_step(parameter));
    if (!spinbox)
        return;
    if (!link) {
        // A record without connection or callback still lets update_parameter_widgets find the
        // box, though edits in it do not reach the parameter.
        if (map)
            map->Add(spinbox, parameter, QMetaObject::Connection(), nullptr);
        return;
    }
    const QMetaObject::Connection connection = connect_link(spinbox, parameter, map, true);
    const WidgetWriter writer{map ? map->GetAliveToken() : std::weak_ptr<void>(), map, nullptr, spinbox};
    std::unique_ptr<CallbackConnectionInterface> callback;
    if (auto* f = dynamic_cast<ParameterFloat*>(parameter))
        callback = register_float_callback(f, writer, min, max);
    else
        callback = register_int_callback(static_cast<ParameterInt*>(parameter), writer);
    if (map)
        map->Add(spinbox, parameter, connection, std::move(callback));
}

void update_parameter_widgets(Parameter* parameter, ParametersPtrMap* map)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !map || !parameter)
        return;
    auto* pi = dynamic_cast<ParameterInt*>(parameter);
    auto* pf = dynamic_cast<ParameterFloat*>(parameter);
    auto* pb = dynamic_cast<ParameterBool*>(parameter);
    auto* pc = dynamic_cast<ParameterColor*>(parameter);
    if (!pi && !pf && !pb && !pc)
        throw std::runtime_error("ParametersPtrMap: Invalid parameter type! Number type expected!");
    const double exact = pi ? double(pi->GetSteppedValueOut()) : pf ? double(pf->GetSteppedValueOut()) : 0.0;
    const int whole = pi ? pi->GetSteppedValueOut() : pf ? round_half_away(pf->GetSteppedValueOut()) : 0;
    const float step = pf ? sane_step(pf->GetRangeMap().GetStep()) : 1.0f;
    // GetWidgets returns a copy, so slots run by these writes can bind or unbind widgets without
    // upsetting the loop.
    for (QObject* widget : map->GetWidgets(parameter)) {
        if (pb) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                if (qobject_cast<QCheckBox*>(button) || qobject_cast<QPushButton*>(button))
                    button->setChecked(pb->GetValue());
            continue;
        }
        if (pc) {
            if (auto* button = qobject_cast<ColorButton*>(widget))
                button->SetColor(to_qcolor(pc->GetValue()));
            continue;
        }
        if (auto* slider = qobject_cast<QSlider*>(widget)) {
            if (pi || step >= 1.0f) {
                slider->setValue(int(std::trunc(exact)));
            } else {
                // A slider beside a DoubleSpinbox counts steps from the output minimum.
                const float min = pf->GetRangeMap().GetControlMin();
                const float max = pf->GetRangeMap().GetControlMax();
                slider->setValue(slider_position(float(exact), min, max, position_count(min, max, step)));
            }
        } else if (auto* s = qobject_cast<Spinbox*>(widget)) {
            if (s->value() != whole)
                s->setValue(whole);
        } else if (auto* d = qobject_cast<DoubleSpinbox*>(widget)) {
            if (std::fabs(exact - d->value()) >= step)
                d->setValue(exact);
        }
    }
}

void stretch_table_column(QTableView* view, int column)
{
    if (!view)
        return;
    QHeaderView* header = view->horizontalHeader();
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
        if (i != column)
            others += header->sectionSize(i);
    // isVisible is false until the view itself is shown, so a call made earlier leaves no room for
    // the bar.
    if (view->verticalScrollBar()->isVisible())
        others += view->verticalScrollBar()->width();
    // With 400 pixels inside, other columns of 160 in total and a 16-pixel bar, the column gets
    // 224.
    header->resizeSection(column, view->contentsRect().width() - others);
}
