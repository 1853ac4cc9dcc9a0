/*
 * Covers the link between numeric parameters and their sliders and spinboxes, the map that records
 * which widget shows which parameter, and the helpers for ranges and table columns. A change in a
 * widget goes to the parameter at once and from there to the other widgets; a change from a worker
 * thread reaches the widgets only when the GUI loop runs. Tests therefore make changes with
 * in_worker and then poll or process events before reading a widget. Callback counts show that an
 * update is not written back.
 */
#include "qt/widgets/color_button.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/parameters_ptr_map.h"
#include "qt/widgets/spinbox.h"

#include "core/parameter_types.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Runs the function in a worker thread, as the painter does, and waits for it.
void in_worker(const std::function<void()>& f)
{
    QThread* worker = QThread::create(f);
    worker->start();
    // Blocks without running GUI events, so updates posted by the function are still queued when
    // this returns. Some tests use that gap to destroy widgets or the map.
    worker->wait();
    delete worker;
}

// A float parameter from 0 to 1 starting at 0.5, with a count of its notifications. target stands
// before parameter, which is given its address, and the callback holds this, so the object must
// stay where it was built.
struct FloatParameter {
    float target = 0.0f;
    ParameterFloat parameter{&target, 1, "opacity", 0.0f, 1.0f, 0.5f};
    int notifications = 0;
    FloatParameter()
    {
        parameter.AddCallback(kAnyThread, [this](Parameter*) { ++notifications; });
    }
};

} // namespace

TEST(ParametersPtrMap, RecordsIndexAndRemoval)
{
    float t = 0;
    ParameterFloat a(&t, 1, "a", 0, 1, 0), b(&t, 2, "b", 0, 1, 0);
    QObject slider, spinbox, other;
    ParametersPtrMap map;
    map.Remove(&slider); // nothing
    map.Add(&slider, &a, QMetaObject::Connection(), nullptr);
    map.Add(&spinbox, &a, QMetaObject::Connection(), nullptr);
    // The newest record comes first: the spinbox was added last.
    EXPECT_EQ(map.GetWidgets(&a), (std::vector<QObject*>{&spinbox, &slider}));
    map.BlockCallback(&slider); // no handle: nothing
    map.Remove(&slider);
    EXPECT_EQ(map.GetWidgets(&a), (std::vector<QObject*>{&spinbox}));
    EXPECT_TRUE(map.Contains(&spinbox));

    // Replace moves a widget to another parameter and disconnects its old link and callback.
    int linkCalls = 0;
    // This link and the typed callback below only count their calls, to show whether Replace cut
    // them.
    auto link = QObject::connect(&other, &QObject::objectNameChanged, [&] { ++linkCalls; });
    int callbackCalls = 0;
    auto weak = a.AddTypedCallback(kAnyThread, [&](ParameterFloat*) { ++callbackCalls; });
    map.Add(
        &other, &a, link,
        std::make_unique<CallbackConnection<ParameterFloat::TypedCallbacks>>(weak, &a.GetTypedCallbacks()));
    map.Replace(&other, &b, QMetaObject::Connection(), nullptr);
    // Would fire the old link, as the next line would fire the old callback; both counts must stay
    // at 0.
    other.setObjectName("x");
    a.SetValueOut(0.7f);
    EXPECT_EQ(linkCalls, 0);
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(map.GetWidgets(&a), (std::vector<QObject*>{&spinbox}));
    EXPECT_EQ(map.GetWidgets(&b), (std::vector<QObject*>{&other}));
    EXPECT_EQ(map.GetParameter(&other), &b);

    map.SetUpdating(&spinbox, true);
    EXPECT_TRUE(map.IsUpdating(&spinbox));
    map.SetMarked(&spinbox, true);
    EXPECT_TRUE(map.IsMarked(&spinbox));
    map.SetValue(&other, 0.25f);
    EXPECT_FLOAT_EQ(b.GetValue(), 0.25f);
    map.SetValue(&other, true); // another kind: ignored
    map.Clear();
    // Clear takes the flags away with the records. Asking about an unrecorded widget gives false
    // or null, not an error.
    EXPECT_FALSE(map.Contains(&spinbox));
    EXPECT_FALSE(map.IsUpdating(&spinbox));
    EXPECT_EQ(map.GetParameter(&spinbox), nullptr);
    map.Clear();

    // A destroyed widget takes its record along.
    auto gone = std::make_unique<QObject>();
    map.Add(gone.get(), &a, QMetaObject::Connection(), nullptr);
    // Kept only as a key for the lookup; the object behind it is gone by then.
    QObject* address = gone.get();
    gone.reset();
    EXPECT_FALSE(map.Contains(address));
    EXPECT_TRUE(map.GetWidgets(&a).empty());
}

TEST(ParameterBinding, SliderSpinboxPairFollowsBothWaysWithoutEcho)
{
    FloatParameter p;
    QSlider slider;
    DoubleSpinbox spin;
    ParametersPtrMap map;
    setup_slider_spinbox_param(&slider, &spin, &p.parameter, 1.0f, 100.0f, &map);
    // For a float parameter the slider counts steps from the minimum: 1 to 100 in steps of 1 gives
    // positions 0 to 99, so position 49 stands for 50.
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 99);
    EXPECT_EQ(spin.minimum(), 1.0);
    EXPECT_EQ(spin.maximum(), 100.0);
    EXPECT_EQ(spin.decimals(), 0);
    EXPECT_EQ(map.GetWidgets(&p.parameter), (std::vector<QObject*>{&spin, &slider}));

    const int before = p.notifications;
    slider.setValue(49);
    EXPECT_DOUBLE_EQ(spin.value(), 50.0);
    EXPECT_FLOAT_EQ(p.parameter.GetSteppedValueOut(), 50.0f);
    // One move gives one notification: the spinbox following the slider does not set the parameter
    // a second time.
    EXPECT_EQ(p.notifications, before + 1);

    // A second pair on the same parameter follows a change typed in the first; the first is not written back.
    QSlider slider2;
    DoubleSpinbox spin2;
    setup_slider_spinbox_param(&slider2, &spin2, &p.parameter, 1.0f, 100.0f, &map);
    // Typing 70 accounts for one signal; a different value written back to this spinbox would add
    // another.
    QSignalSpy echo(&spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    spin.setValue(70.0);
    EXPECT_EQ(echo.count(), 1);
    EXPECT_FLOAT_EQ(p.parameter.GetSteppedValueOut(), 70.0f);
    EXPECT_DOUBLE_EQ(spin2.value(), 70.0);
    EXPECT_EQ(slider2.value(), 69);
    EXPECT_EQ(p.notifications, before + 2);

    // A change made in the painter thread reaches every widget in the GUI thread and is not written back.
    in_worker([&] { p.parameter.SetValueOut(20.0f); });
    // The worker has ended, but the widgets change only once the GUI loop runs the posted update,
    // hence the wait.
    EXPECT_TRUE(test_support::wait_until([&] { return spin.value() == 20.0 && spin2.value() == 20.0; }));
    EXPECT_EQ(slider.value(), 19);
    EXPECT_EQ(slider2.value(), 19);
    // Only the worker's own change was counted, though four widgets were updated after it.
    EXPECT_EQ(p.notifications, before + 3);
    EXPECT_FLOAT_EQ(p.parameter.GetSteppedValueOut(), 20.0f);

    // Another range for the parameter changes its output range for everyone.
    setup_slider_spinbox_param(&slider2, &spin2, &p.parameter, 0.0f, 10.0f, &map);
    EXPECT_FLOAT_EQ(p.parameter.GetRangeMap().GetControlMax(), 10.0f);
}

TEST(ParameterBinding, IntParameterWithSpinbox)
{
    int target = 0;
    ParameterInt p(&target, 1, "size", 1, 100, 5);
    QSlider slider;
    Spinbox spin;
    ParametersPtrMap map;
    setup_slider_spinbox_param(&slider, &spin, &p, 1.0f, 100.0f, &map);
    // With an int parameter the slider holds the value itself, not a step count: the maximum is
    // 100 and 42 in the spinbox is 42 on the slider.
    EXPECT_EQ(slider.maximum(), 100);
    spin.setValue(42);
    EXPECT_EQ(slider.value(), 42);
    EXPECT_EQ(p.GetSteppedValueOut(), 42);
    in_worker([&] { p.SetValueOut(7); });
    EXPECT_TRUE(test_support::wait_until([&] { return spin.value() == 7; }));
    EXPECT_EQ(slider.value(), 7);
    EXPECT_EQ(p.GetSteppedValueOut(), 7);
}

TEST(ParameterBinding, DestroyedWidgetsAreNeverCalled)
{
    FloatParameter p;
    ParametersPtrMap map;
    auto slider = std::make_unique<QSlider>();
    auto spin = std::make_unique<DoubleSpinbox>();
    setup_slider_spinbox_param(slider.get(), spin.get(), &p.parameter, 0.0f, 100.0f, &map);
    // A change posted from the painter thread, then the widgets die before the GUI loop runs it.
    in_worker([&] { p.parameter.SetValueOut(30.0f); });
    spin.reset();
    slider.reset();
    EXPECT_TRUE(map.GetWidgets(&p.parameter).empty());
    // Runs the update posted before the widgets died; it must find out that they are gone and
    // touch neither.
    QCoreApplication::processEvents();
    in_worker([&] { p.parameter.SetValueOut(40.0f); });
    QCoreApplication::processEvents();
    // Destroying the widgets also took their callbacks off the parameter. The fixture's own
    // callback was added with AddCallback and does not count here.
    EXPECT_EQ(p.parameter.GetTypedCallbacks().Size(), 0u);

    // The map dies first: its callbacks are disconnected, posted ones see it gone.
    auto map2 = std::make_unique<ParametersPtrMap>();
    DoubleSpinbox spin2;
    setup_spinbox_param(&spin2, &p.parameter, 0.0f, 100.0f, 1.0f, map2.get(), true);
    in_worker([&] { p.parameter.SetValueOut(60.0f); });
    // The spinbox is still alive and an update is queued, so that update has to notice the missing
    // map before using it.
    map2.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.parameter.GetTypedCallbacks().Size(), 0u);
}

TEST(ParameterBinding, WrongKindsAndPlainSetUp)
{
    bool flag = false;
    ParameterBool b(&flag, 1, "visible", false);
    QSlider slider;
    DoubleSpinbox spin;
    ParametersPtrMap map;
    // Caught by hand so that the message can be compared; FAIL() ends the test if nothing is
    // thrown.
    try {
        setup_slider_spinbox_param(&slider, &spin, &b, 0, 1, &map);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "setup_slider_spinbox_param(): Invalid parameter type! Numeric type expected!");
    }
    EXPECT_THROW(setup_spinbox_param(&spin, &b, 0, 1, 1, &map, true), std::runtime_error);

    // Not linked: shows the value once, neither follows nor drives.
    FloatParameter p;
    setup_spinbox_param(&spin, &p.parameter, 0.0f, 1.0f, 0.01f, &map, false);
    EXPECT_DOUBLE_EQ(spin.value(), 0.5);
    // The step of 0.01 sets the two decimals.
    EXPECT_EQ(spin.decimals(), 2);
    p.parameter.SetValueOut(0.8f);
    EXPECT_DOUBLE_EQ(spin.value(), 0.5);
    spin.setValue(0.1);
    EXPECT_FLOAT_EQ(p.parameter.GetValue(), 0.8f);

    // update_parameter_widgets writes from the GUI thread only.
    in_worker([&] { update_parameter_widgets(&p.parameter, &map); });
    EXPECT_DOUBLE_EQ(spin.value(), 0.1);
    update_parameter_widgets(&p.parameter, &map);
    EXPECT_DOUBLE_EQ(spin.value(), 0.8);
    std::string name;
    ParameterString text(&name, 3, "name", "x");
    // A string parameter is refused even though the map holds no widget for it.
    EXPECT_THROW(update_parameter_widgets(&text, &map), std::runtime_error);

    // A null map binds without recording.
    DoubleSpinbox loose;
    // The slider may be null as well; the spinbox alone still drives the parameter.
    setup_slider_spinbox_param(nullptr, &loose, &p.parameter, 0.0f, 1.0f, nullptr);
    loose.setValue(0.3);
    EXPECT_NEAR(p.parameter.GetValue(), 0.3f, 1e-6);
}

TEST(SliderSpinbox, RangesPrecisionAndLinks)
{
    DoubleSpinbox d;
    // Setting up a range must be silent: the value moves to 0.5 below, yet no signal is counted.
    QSignalSpy changed(&d, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    setup_spinbox_range(&d, 0.0f, 1.0f, 0.5f, 0.01f);
    EXPECT_EQ(d.decimals(), 2);
    EXPECT_DOUBLE_EQ(d.singleStep(), 0.01);
    EXPECT_NEAR(d.value(), 0.5, 1e-6);
    EXPECT_EQ(changed.count(), 0);
    // The value snaps to the nearest step: 0.33 / 0.05 is 6.6, so 7 steps, which is 0.35.
    setup_spinbox_range(&d, 0.0f, 1.0f, 0.33f, 0.05f);
    EXPECT_NEAR(d.value(), 0.35, 1e-6);
    // Pairs of a step and the decimals it gives. A step of 0.25 gets one decimal, the same as 0.1.
    const std::pair<float, int> decimals[] = {{0.1f, 1}, {0.25f, 1}, {1.0f, 0}, {5.0f, 0}};
    for (const auto& c : decimals) {
        setup_spinbox_range(&d, 0.0f, 100.0f, 1.0f, c.first);
        EXPECT_EQ(d.decimals(), c.second) << c.first;
    }
    Spinbox s;
    // An integer spinbox drops the fraction instead of rounding: 0.9 becomes 0, 10.7 becomes 10
    // and 5.9 becomes 5.
    setup_spinbox_range(&s, 0.9f, 10.7f, 5.9f, 1.0f);
    EXPECT_EQ(s.minimum(), 0);
    EXPECT_EQ(s.maximum(), 10);
    EXPECT_EQ(s.value(), 5);

    QSlider slider;
    setup_slider_spinbox(&slider, &d, 0.0f, 1.0f, 0.5f, 0.01f);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.value(), 50);
    // 1.0 / 0.3 is 3.33, so the slider gets 3 whole steps. Its last position still stands for the
    // maximum 1.0, not for 3 * 0.3 = 0.9.
    setup_slider_spinbox(&slider, &d, 0.0f, 1.0f, 0.0f, 0.3f);
    EXPECT_EQ(slider.maximum(), 3);
    slider.setValue(3);
    EXPECT_NEAR(d.value(), 1.0, 1e-6);
    // 0.5 lies between positions 1 and 2. The slider takes the lower one, and the spinbox keeps
    // 0.5 because the slider's move is not written back.
    d.setValue(0.5);
    EXPECT_NEAR(d.value(), 0.5, 1e-6);
    EXPECT_EQ(slider.value(), 1);
    // Starting values outside the range are clamped: 5.0 goes to the last position, -5.0 to the
    // first.
    setup_slider_spinbox(&slider, &d, 0.0f, 1.0f, 5.0f, 0.3f);
    EXPECT_EQ(slider.value(), 3);
    setup_slider_spinbox(&slider, &d, 0.0f, 1.0f, -5.0f, 0.3f);
    EXPECT_EQ(slider.value(), 0);

    // A step of 0 and an empty range give a still slider, never a division by zero.
    setup_slider_spinbox(&slider, &d, 2.0f, 2.0f, 2.0f, 0.0f);
    EXPECT_EQ(slider.maximum(), 0);
    EXPECT_EQ(slider.value(), 0);
    d.setValue(2.0);
    EXPECT_EQ(slider.value(), 0);

    QSlider lonely;
    // Without a spinbox the slider holds whole values with the fraction dropped, here 1 to 9 at 4.
    setup_slider_spinbox(&lonely, nullptr, 1.2f, 9.8f, 4.4f, 1.0f);
    EXPECT_EQ(lonely.minimum(), 1);
    EXPECT_EQ(lonely.maximum(), 9);
    EXPECT_EQ(lonely.value(), 4);
}

TEST(TableColumns, StretchTakesTheRest)
{
    QTableView view;
    // Thirty rows do not fit into the 200 pixels of height, so the vertical scroll bar appears.
    QStandardItemModel model(30, 3);
    view.setModel(&model);
    // Lets the 24 pixel columns keep their width; a style's larger minimum would widen them and
    // upset the sums below.
    view.horizontalHeader()->setMinimumSectionSize(1);
    view.horizontalHeader()->resizeSection(0, 24);
    view.horizontalHeader()->resizeSection(1, 200);
    view.horizontalHeader()->resizeSection(2, 24);
    view.resize(300, 200);
    view.show();
    QCoreApplication::processEvents();
    stretch_table_column(&view, 1);
    const int scroll = view.verticalScrollBar()->isVisible() ? view.verticalScrollBar()->width() : 0;
    EXPECT_GT(scroll, 0);
    // 48 is the two fixed columns of 24 pixels; the middle column gets what they and the scroll
    // bar leave.
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), view.contentsRect().width() - 48 - scroll);
    model.setRowCount(1);
    // The single row fits, and the view hides its scroll bar while these events run. The freed
    // width then goes to the middle column.
    QCoreApplication::processEvents();
    stretch_table_column(&view, 1);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), view.contentsRect().width() - 48);
}

TEST(ParameterBinding, UpdateWritesFlagsAndColoursToTheirWidgets)
{
    bool flag = false;
    ParameterBool visible(&flag, 1, "visible", true);
    ColorA<unsigned char> colour;
    ParameterColor paint(&colour, 2, "colour", ColorA<unsigned char>(30, 20, 10, 255));
    QCheckBox box;
    QPushButton toggle;
    // setChecked has no effect on a button that is not checkable.
    toggle.setCheckable(true);
    ColorButton swatch;
    ParametersPtrMap map;
    // Recorded with no link and no callback, so the widgets change only through
    // update_parameter_widgets, which suits the write to the kind of widget.
    map.Add(&box, &visible, QMetaObject::Connection(), nullptr);
    map.Add(&toggle, &visible, QMetaObject::Connection(), nullptr);
    map.Add(&swatch, &paint, QMetaObject::Connection(), nullptr);
    update_parameter_widgets(&visible, &map);
    update_parameter_widgets(&paint, &map);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(toggle.isChecked());
    // The colour was given as blue 30, green 20, red 10 and alpha, while QColor takes red first.
    EXPECT_EQ(swatch.GetColor(), QColor(10, 20, 30));
}
