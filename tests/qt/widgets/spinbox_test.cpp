#include "qt/widgets/pointer_sensitivity.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/spinbox_line_edit.h"

#include "core/settings.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

void set_sensitivity(const char* key, const QVariant& value)
{
    Settings settings;
    settings.setValue(QString::fromLatin1(key), value);
}

struct SensitivityScope {
    ~SensitivityScope()
    {
        Settings settings;
        settings.remove(QStringLiteral("spinbox_mouse_sensitivity"));
        settings.remove(QStringLiteral("spinbox_tablet_sensitivity"));
    }
};

} // namespace

TEST(PointerSensitivity, DeadZoneThenOneAxis)
{
    DpiScope dpi;
    PointerSensitivity s;
    s.StartDrag(0, 0);
    s.UpdateDrag(3, 0); // 9 <= 9: still inside
    EXPECT_FALSE(s.mDragging);
    s.UpdateDrag(3, 1); // 10 > 9
    EXPECT_TRUE(s.mDragging);
    EXPECT_EQ(s.mLockedAxis, PointerSensitivity::Axis::HORIZONTAL);
    EXPECT_EQ(s.mAccumulatedSteps, 0);
    // Vertical motion adds nothing to a horizontal drag.
    s.UpdateDrag(3, 20);
    EXPECT_EQ(s.mAccumulatedSteps, 0);
    s.EndDrag(0, 0);

    s.StartDrag(0, 0);
    s.UpdateDrag(1, 3);
    EXPECT_EQ(s.mLockedAxis, PointerSensitivity::Axis::VERTICAL);
    // Measured from a fresh origin each time: 4 pixels up twice adds +4 each.
    s.UpdateDrag(1, -1);
    s.mOriginY = -1;
    EXPECT_EQ(s.mAccumulatedSteps, 4);
    s.UpdateDrag(1, -5);
    EXPECT_EQ(s.mAccumulatedSteps, 8);
    s.EndDrag(0, 0);

    // The mean of the last two moves: +1 then +2 adds 1 and 1; -1 then -2 adds -1 and -1.
    for (int sign : {1, -1}) {
        s.StartDrag(0, 0);
        s.UpdateDrag(10 * sign, 0);
        s.UpdateDrag(11 * sign, 0);
        s.mOriginX = 11 * sign;
        EXPECT_EQ(s.mAccumulatedSteps, sign);
        s.UpdateDrag(13 * sign, 0);
        EXPECT_EQ(s.mAccumulatedSteps, 2 * sign);
        s.EndDrag(0, 0);
        EXPECT_EQ(s.mAccumulatedSteps, 0);
    }
}

TEST(PointerSensitivity, DeadZoneFollowsTheDpi)
{
    DpiScope dpi(1.0f, 48.0f); // D = 2
    PointerSensitivity s;
    s.StartDrag(0, 0);
    s.UpdateDrag(2, 2);
    EXPECT_TRUE(s.mDragging);
    EXPECT_EQ(s.mLockedAxis, PointerSensitivity::Axis::HORIZONTAL);
}

TEST(PointerSensitivity, DistancePerStepFromTheSettings)
{
    const int sensitivities[] = {1, 10, 25, 50, 75, 82, 89, 90, 95, 100};
    const int mouse[] = {50, 45, 38, 25, 13, 9, 6, 5, 3, 1};
    const int pen[] = {10, 9, 7, 5, 3, 2, 2, 1, 1, 1};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(PointerSensitivity::MousePixelsPerStep(sensitivities[i]), mouse[i]) << sensitivities[i];
        EXPECT_EQ(PointerSensitivity::TabletPixelsPerStep(sensitivities[i]), pen[i]) << sensitivities[i];
    }
    SensitivityScope restore;
    DpiScope dpi;
    PointerSensitivity s;
    EXPECT_EQ(s.ReadSettings(), 9); // the built-in default 82
    s.mTabletInput = true;
    EXPECT_EQ(s.ReadSettings(), 2);
    s.EndDrag(0, 0);
    EXPECT_FALSE(s.mTabletInput);
    {
        DpiScope wide(1.5f);
        EXPECT_EQ(s.ReadSettings(), 14);
    }
    // Hand-edited values never give a distance below one pixel.
    for (const QVariant& bad : {QVariant(0), QVariant(1000), QVariant(-5), QVariant(QStringLiteral("abc"))}) {
        set_sensitivity("spinbox_mouse_sensitivity", bad);
        set_sensitivity("spinbox_tablet_sensitivity", bad);
        EXPECT_GE(s.ReadSettings(), 1) << bad.toString().toStdString();
        s.mTabletInput = true;
        EXPECT_GE(s.ReadSettings(), 1) << bad.toString().toStdString();
        s.mTabletInput = false;
    }
    set_sensitivity("spinbox_mouse_sensitivity", 1000);
    EXPECT_EQ(s.ReadSettings(), 1);
    set_sensitivity("spinbox_mouse_sensitivity", 0);
    EXPECT_EQ(s.ReadSettings(), 50);
    // The split of an accumulator as the owners do it.
    const int p = 9;
    for (const auto& c : {std::make_pair(20, 2), std::make_pair(-20, -2)}) {
        const int q = c.first / p;
        EXPECT_EQ(q, c.second);
        EXPECT_EQ(c.first - q * p, c.first > 0 ? 2 : -2);
    }
}

TEST(Spinbox, TypedTextIsBoundedOrWrapped)
{
    Spinbox box;
    box.setRange(0, 100);
    box.GetLineEdit()->setText(QStringLiteral("150"));
    box.interpretText();
    EXPECT_EQ(box.value(), 100);

    Spinbox angle(nullptr, SpinboxStepMode::Cyclic);
    angle.setRange(0, 360);
    angle.GetLineEdit()->setText(QStringLiteral("370"));
    angle.interpretText();
    EXPECT_EQ(angle.value(), 10);

    const std::pair<int, int> wraps[] = {{370, 10}, {-10, 350}, {720, 0}, {361, 1}};
    for (const auto& w : wraps)
        EXPECT_EQ(angle.WrapValue(w.first), w.second) << w.first;
    angle.setRange(-180, 180);
    EXPECT_EQ(angle.WrapValue(-400), -40);
    EXPECT_EQ(angle.WrapValue(190), -170);
    // A range wider than an int does not overflow.
    angle.setRange(INT_MIN, INT_MAX);
    EXPECT_EQ(angle.WrapValue(5), 5);

    Spinbox size;
    size.setRange(0, 1000);
    size.setPrefix(QStringLiteral("x"));
    size.setSuffix(QStringLiteral(" px"));
    size.GetLineEdit()->setText(QStringLiteral("x 12 px"));
    size.interpretText();
    EXPECT_EQ(size.value(), 12);
    QString input = QStringLiteral("x 12 px");
    int pos = 4;
    EXPECT_EQ(size.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, QStringLiteral("x12 px"));

    DoubleSpinbox decimal;
    decimal.setRange(-10000, 10000);
    decimal.GetLineEdit()->setText(QStringLiteral("1,234.5"));
    decimal.interpretText();
    EXPECT_DOUBLE_EQ(decimal.value(), 1234.5);
    decimal.GetLineEdit()->setText(QStringLiteral("0,5"));
    decimal.interpretText();
    EXPECT_DOUBLE_EQ(decimal.value(), 5.0);
    EXPECT_EQ(decimal.textFromValue(2.5), QStringLiteral("2.50"));
}

TEST(Spinbox, OutOfRangeTextFromValueKeepsTheUsersText)
{
    Spinbox box;
    box.setRange(0, 10);
    box.setSuffix(QStringLiteral(" px"));
    box.GetLineEdit()->setText(QStringLiteral(" 77 px"));
    EXPECT_EQ(box.textFromValue(77), QStringLiteral("77"));
    EXPECT_EQ(box.textFromValue(7), QStringLiteral("7"));
}

TEST(Spinbox, CyclicKeysWrapAndReportTheKey)
{
    Spinbox angle(nullptr, SpinboxStepMode::Cyclic);
    angle.setRange(0, 360);
    angle.setValue(360);
    QSignalSpy keys(&angle, &Spinbox::KeyPressed);
    QSignalSpy steps(&angle, &Spinbox::StepBy);
    QTest::keyClick(&angle, Qt::Key_Up);
    EXPECT_EQ(angle.value(), 1);
    angle.setValue(5);
    QTest::keyClick(&angle, Qt::Key_PageDown);
    EXPECT_EQ(angle.value(), 355);
    ASSERT_EQ(keys.count(), 2);
    EXPECT_EQ(keys.at(0).at(0).toInt(), int(Qt::Key_Up));
    EXPECT_EQ(keys.at(1).at(0).toInt(), int(Qt::Key_PageDown));
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps.at(1).at(1).toInt(), -10);

    // StepBy comes first, also when the step is refused at an end.
    Spinbox linear;
    linear.setRange(0, 5);
    linear.setValue(5);
    int valueAtSignal = -1;
    QObject::connect(&linear, &Spinbox::StepBy, [&](Spinbox* s, int) { valueAtSignal = s->value(); });
    static_cast<QAbstractSpinBox&>(linear).stepBy(1);
    EXPECT_EQ(valueAtSignal, 5);
    EXPECT_EQ(linear.value(), 5);
}

TEST(Spinbox, ValueBarStyleSheet)
{
    Spinbox box;
    box.setRange(0, 100);
    EXPECT_TRUE(box.styleSheet().isEmpty());
    box.SetValueBarEnabled(true);
    box.setValue(0);
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("stop: 0.000000 #2b77b0, stop: 0.001000 #252525")))
        << box.styleSheet().toStdString();
    box.setValue(100);
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("stop: 0.999000 #2b77b0, stop: 1.000000 #252525")));
    box.setValue(50);
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("stop: 0.499000 #2b77b0")));
    const QString half = box.styleSheet();
    box.setMaximum(200); // the range alone does not redraw
    EXPECT_EQ(box.styleSheet(), half);
    box.setValue(50);
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("stop: 0.249000 #2b77b0")));
    box.setRange(7, 7);
    box.setValue(7);
    EXPECT_TRUE(box.styleSheet().contains(QStringLiteral("stop: 0.999000 #2b77b0")));
    // Four rules, for the normal, disabled, hover and focus states, and no exponent notation.
    EXPECT_EQ(box.styleSheet().count(QStringLiteral("QLinearGradient")), 4);
    EXPECT_FALSE(Spinbox::ValueBarStyleSheet(0.00005).contains(QLatin1Char('e')) &&
                 Spinbox::ValueBarStyleSheet(0.00005).contains(QStringLiteral("e-")));
    box.SetValueBarEnabled(false);
    EXPECT_TRUE(box.styleSheet().isEmpty());

    box.SetHorizontalPolicyMinimumExpanding();
    EXPECT_EQ(box.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(box.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(box.property("horizontalPolicy").toString(), QStringLiteral("minimum_expanding"));
}

namespace {

// A mouse event as the platform delivers it, in global coordinates.
void send_mouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button,
                Qt::MouseButtons buttons, Qt::MouseEventSource source = Qt::MouseEventNotSynthesized)
{
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier, source);
    QApplication::sendEvent(widget, &event);
}

struct DragFixture {
    DragFixture()
    {
        box = std::make_unique<Spinbox>();
        box->setRange(0, 5);
        box->setValue(0);
        box->resize(120, 30);
        box->show();
        edit = box->GetLineEdit();
    }
    QPoint Global(int x, int y) const { return edit->mapToGlobal(QPoint(x, y)); }

    std::unique_ptr<Spinbox> box;
    SpinboxLineEdit<Spinbox>* edit = nullptr;
};

} // namespace

TEST(SpinboxLineEdit, ClickEditsDragChangesTheValue)
{
    DpiScope dpi;
    SensitivityScope restore;
    DragFixture f;
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
    EXPECT_TRUE(f.edit->isReadOnly());

    // A click within the dead zone: edit mode with the whole text selected.
    send_mouse(f.edit, QEvent::MouseButtonPress, f.Global(10, 10), Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, f.Global(11, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    EXPECT_FALSE(f.edit->isReadOnly());
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("0"));
    EXPECT_EQ(f.edit->cursor().shape(), Qt::IBeamCursor);

    // A second click goes back to drag mode.
    send_mouse(f.edit, QEvent::MouseButtonPress, f.Global(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
    send_mouse(f.edit, QEvent::MouseButtonRelease, f.Global(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);

    // A drag: after leaving the dead zone, every third 3-pixel move adds one step (9 pixels a step).
    const QPoint start = f.Global(20, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint left = start + QPoint(4, 0);
    send_mouse(f.edit, QEvent::MouseMove, left, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(f.edit->GetSensitivity().mDragging);
    EXPECT_TRUE(f.edit->IsCursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(QCursor::pos(), left); // pinned where the drag left the dead zone
    std::vector<int> values;
    for (int i = 0; i < 20; ++i) {
        send_mouse(f.edit, QEvent::MouseMove, left + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
        values.push_back(f.box->value());
    }
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(values[5], 2);
    EXPECT_EQ(values.back(), 5); // never above the maximum
    send_mouse(f.edit, QEvent::MouseButtonRelease, left, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(f.edit->IsCursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);

    // Downward lowers the value.
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint below = start + QPoint(0, 5);
    send_mouse(f.edit, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        send_mouse(f.edit, QEvent::MouseMove, below + QPoint(0, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 4);
    send_mouse(f.edit, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
}

TEST(SpinboxLineEdit, PenDragsNeitherHideNorPinTheCursor)
{
    DpiScope dpi;
    DragFixture f;
    QCursor::setPos(QPoint(500, 500));
    const QPoint start = f.Global(20, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton,
               Qt::MouseEventSynthesizedBySystem);
    send_mouse(f.edit, QEvent::MouseMove, start + QPoint(5, 0), Qt::NoButton, Qt::LeftButton,
               Qt::MouseEventSynthesizedBySystem);
    EXPECT_FALSE(f.edit->IsCursorHidden());
    EXPECT_EQ(f.edit->GetSensitivity().mOriginX, QCursor::pos().x());
    send_mouse(f.edit, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton,
               Qt::MouseEventSynthesizedBySystem);
}

TEST(SpinboxLineEdit, TheBlankCursorNeverOutlivesTheDrag)
{
    DpiScope dpi;
    for (int ending = 0; ending < 3; ++ending) {
        DragFixture f;
        const QPoint start = f.Global(20, 10);
        send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send_mouse(f.edit, QEvent::MouseMove, start + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        if (ending == 0)
            f.box.reset(); // the option frame is rebuilt during the drag
        else if (ending == 1)
            f.box->hide();
        else
            QApplication::sendEvent(f.edit, std::make_unique<QEvent>(QEvent::UngrabMouse).get());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << ending;
    }
}

TEST(SpinboxLineEdit, ExponentialAndSpecialValue)
{
    DpiScope dpi;
    DragFixture f;
    f.box->setRange(0, 1000);
    f.box->setValue(10);
    f.box->mStepMode = SpinboxStepMode::Exponential;
    const QPoint start = f.Global(20, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint left = start + QPoint(4, 0);
    send_mouse(f.edit, QEvent::MouseMove, left, Qt::NoButton, Qt::LeftButton);
    // 9 pixels a step: 10 * 1.1^(s/9) reaches 10.5 once s/9 >= 0.512, that is s >= 5.
    send_mouse(f.edit, QEvent::MouseMove, left + QPoint(4, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 10);
    EXPECT_EQ(f.edit->GetSensitivity().mAccumulatedSteps, 4);
    send_mouse(f.edit, QEvent::MouseMove, left + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 11);
    EXPECT_EQ(f.edit->GetSensitivity().mAccumulatedSteps, 0);
    send_mouse(f.edit, QEvent::MouseButtonRelease, left, Qt::LeftButton, Qt::NoButton);

    // With the special value text shown a drag reports whole steps and keeps the value.
    f.box->mStepMode = SpinboxStepMode::Linear;
    f.box->setSpecialValueText(QStringLiteral("Auto"));
    f.box->setValue(0);
    ASSERT_TRUE(f.box->IsSpecialValueShown());
    QSignalSpy steps(f.box.get(), &Spinbox::StepBy);
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseMove, left, Qt::NoButton, Qt::LeftButton);
    for (int i = 0; i < 6; ++i)
        send_mouse(f.edit, QEvent::MouseMove, left + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 0);
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps.at(0).at(1).toInt(), 1);
    send_mouse(f.edit, QEvent::MouseButtonRelease, left, Qt::LeftButton, Qt::NoButton);
}

TEST(SpinboxLineEdit, CyclicDragJumpsToTheOtherEnd)
{
    DpiScope dpi;
    DragFixture f;
    f.box->mStepMode = SpinboxStepMode::Cyclic;
    f.box->setRange(0, 3);
    f.box->setValue(3);
    const QPoint start = f.Global(20, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint left = start + QPoint(4, 0);
    send_mouse(f.edit, QEvent::MouseMove, left, Qt::NoButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        send_mouse(f.edit, QEvent::MouseMove, left + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 0);
    // The first move back averages with the last move forward: four moves reach -9.
    for (int i = 0; i < 4; ++i)
        send_mouse(f.edit, QEvent::MouseMove, left - QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 3);
    send_mouse(f.edit, QEvent::MouseButtonRelease, left, Qt::LeftButton, Qt::NoButton);
}

TEST(SpinboxLineEdit, AlwaysEditableStaysEditableAndReadOnlyIgnoresTheMouse)
{
    DragFixture f;
    f.box->SetAlwaysEditable(true);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    send_mouse(f.edit, QEvent::MouseButtonPress, f.Global(10, 10), Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, f.Global(10, 10), Qt::LeftButton, Qt::NoButton);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(f.edit, &out);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);

    DragFixture g;
    g.box->setReadOnly(true);
    send_mouse(g.edit, QEvent::MouseButtonPress, g.Global(10, 10), Qt::LeftButton, Qt::LeftButton);
    send_mouse(g.edit, QEvent::MouseButtonRelease, g.Global(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
}

TEST(SpinboxLineEdit, AnArrowPressStepsOnceThenActsAsAPressOnTheText)
{
    DpiScope dpi;
    use_fusion_style();
    DragFixture f;
    f.box->setValue(2);
    QStyleOptionSpinBox option;
    option.initFrom(f.box.get());
    option.rect = f.box->rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up =
        f.box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, f.box.get());
    ASSERT_TRUE(up.isValid());
    const QPoint press = f.box->mapToGlobal(up.center());
    f.box->setFocus();
    send_mouse(f.box.get(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.box->value(), 3);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
    send_mouse(f.box.get(), QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.box->value(), 3);
    EXPECT_FALSE(f.box->hasFocus());
}

// A box that has the focus while its text is not edited (given back to it, say, when the window is active
// again): a digit typed there starts the editing with the text selected, so the digits replace the value.
// A shortcut's modifier does not.
TEST(SpinboxLineEdit, DigitsTypedIntoAFocusedBoxInDragModeReplaceTheValue)
{
    DragFixture f;
    f.box->setRange(0, 100);
    f.box->setValue(85);
    f.box->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
    QTest::keyClick(f.box.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG) << "Ctrl+A is no typed character";
    QTest::keyClicks(f.box.get(), "42");
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    EXPECT_EQ(f.box->text(), QStringLiteral("42"));
    QTest::keyClick(f.box.get(), Qt::Key_Return);
    EXPECT_EQ(f.box->value(), 42);

    DoubleSpinbox decimal;
    decimal.setRange(0.0, 10.0);
    decimal.setDecimals(1);
    decimal.setValue(8.5);
    decimal.show();
    decimal.setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(decimal.GetLineEdit()->GetMode(), SpinboxLineEdit<DoubleSpinbox>::Mode::DRAG);
    QTest::keyClicks(&decimal, "2.5");
    QTest::keyClick(&decimal, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(decimal.value(), 2.5);
}

// Typed with the keys into a whole-number box, then Return: a comma followed by three digits groups
// thousands, in every whole-number box ("1,200" dpi is 1200, never 1); where the box reads a comma as a
// decimal point (every box, unless it says otherwise), "72,5" is 72.5 rounded; elsewhere the comma is
// dropped. A point is a fraction
// in every whole-number box, rounded ("55.5" made 555, the box's top, in the Layers panel's Opacity).
TEST(SpinboxLineEdit, ACommaBeforeThreeDigitsGroupsThousandsInAWholeNumberBox)
{
    struct Case {
        bool commaIsPoint;
        const char* typed;
        int value;
    };
    const Case cases[] = {
        {true, "1,200", 1200},      {false, "1,200", 1200}, {true, "12,500", 12500}, {false, "-2,048", -2048},
        {true, "1,000,000", 99999}, {true, "72,5", 73},     {true, "72,50", 73},     {true, "1,2000", 1},
        {true, "300", 300},         {false, "4096", 4096},  {false, "55.5", 56},     {false, "20.25", 20},
        {true, "20.25", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commaIsPoint ? "comma as point, " : "") + c.typed);
        DragFixture f;
        f.box->setRange(-99999, 99999);
        f.box->SetCommaIsDecimalPoint(c.commaIsPoint);
        f.box->setValue(5);
        f.box->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(f.box.get(), c.typed);
        EXPECT_EQ(f.box->text().toStdString(), c.typed) << "the typing was refused";
        QTest::keyClick(f.box.get(), Qt::Key_Return);
        EXPECT_EQ(f.box->value(), c.value);
    }
}

// A box that holds no negative value takes no minus sign as it is typed (the New Artwork's width showed
// "-5" and made 0): "-5" typed is 5, in a whole-number and a decimal box; a box of negative values takes it.
TEST(SpinboxLineEdit, AMinusSignIsTakenOnlyWhereTheBoxHoldsNegativeValues)
{
    struct Case {
        double minimum;
        const char* shown;
        double value;
    };
    for (const Case& c : {Case{0.0, "5", 5.0}, Case{-100.0, "-5", -5.0}}) {
        SCOPED_TRACE(c.minimum);
        DragFixture f;
        f.box->setRange(int(c.minimum), 100);
        f.box->setValue(7);
        f.box->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(f.box.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.box.get(), "-5");
        EXPECT_EQ(f.box->text().toStdString(), c.shown);
        QTest::keyClick(f.box.get(), Qt::Key_Return);
        EXPECT_EQ(f.box->value(), int(c.value));

        DoubleSpinbox decimal;
        decimal.setRange(c.minimum, 10000.0);
        decimal.setDecimals(2);
        decimal.setValue(800.0);
        decimal.show();
        decimal.setFocus(Qt::OtherFocusReason);
        decimal.selectAll();
        QTest::keyClicks(&decimal, "-5");
        EXPECT_EQ(decimal.text().toStdString(), c.shown);
        QTest::keyClick(&decimal, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(decimal.value(), c.value);
    }
}

// The clicks of a double and a triple click select the text and stay in edit mode; a single click later
// still ends the editing.
TEST(SpinboxLineEdit, ADoubleOrTripleClickKeepsEditing)
{
    DragFixture f;
    f.box->setValue(3);
    const QPoint at = f.Global(10, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    // The second press of a double click comes with the double click itself.
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT) << "after the double click";
    EXPECT_FALSE(f.edit->isReadOnly());
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT) << "after the triple click";
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("3"));
    // A click well after the triple click ends the editing, as a second click does.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG);
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Editing that Tab began (a dialog shown again gives its focused box a Tab focus-in) is not ended by the
// click into the box: that click edits with the text selected, as a first click does; a click after it
// ends the editing as before.
TEST(SpinboxLineEdit, AClickIntoABoxThatTabBeganEditingEditsIt)
{
    DragFixture f;
    f.box->setRange(1, 100000);
    f.box->setValue(5000);
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(f.box.get(), &tabIn);
    ASSERT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    f.edit->deselect();
    const QPoint at = f.Global(10, 10);
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::EDIT);
    EXPECT_FALSE(f.edit->isReadOnly());
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("5000"));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    send_mouse(f.edit, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.edit->GetMode(), SpinboxLineEdit<Spinbox>::Mode::DRAG) << "the second click";
    send_mouse(f.edit, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Return and Esc end the typing of both kinds of box. In a panel of the window Return keeps the number,
// Esc gives the old one back, and either gives the focus up, so the window's keys work again; in a dialog
// Return is its default button and Esc its Cancel, as in any dialog.
TEST(SpinboxLineEdit, ReturnAndEscEndTheTypingInAPanelAndAreTheDialogsInADialog)
{
    struct Case {
        const char* name;
        bool inDialog;
        bool decimal;
        Qt::Key key;
        const char* shownAfter; // in a panel: the box's text after the key
        int dialogResult;       // in a dialog: how the key ended it
    };
    const Case cases[] = {
        {"panel, Return", false, false, Qt::Key_Return, "42", -1},
        {"panel, Enter, decimal", false, true, Qt::Key_Enter, "42.0", -1},
        {"panel, Esc", false, false, Qt::Key_Escape, "85", -1},
        {"panel, Esc, decimal", false, true, Qt::Key_Escape, "85.0", -1},
        {"dialog, Return", true, false, Qt::Key_Return, nullptr, QDialog::Accepted},
        {"dialog, Esc", true, true, Qt::Key_Escape, nullptr, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> top(c.inDialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(top.get());
        QAbstractSpinBox* box = nullptr;
        QLineEdit* edit = nullptr;
        if (c.decimal) {
            auto* d = new DoubleSpinbox(top.get());
            d->setRange(0.0, 100.0);
            d->setDecimals(1);
            d->setValue(85.0);
            box = d;
            edit = d->GetLineEdit();
        } else {
            auto* i = new Spinbox(top.get());
            i->setRange(0, 100);
            i->setValue(85);
            box = i;
            edit = i->GetLineEdit();
        }
        box->setKeyboardTracking(false);
        layout->addWidget(box);
        auto* other = new QPushButton(QStringLiteral("OK"), top.get());
        layout->addWidget(other);
        int result = -1;
        if (auto* dialog = qobject_cast<QDialog*>(top.get())) {
            other->setDefault(true);
            QObject::connect(other, &QPushButton::clicked, dialog, &QDialog::accept);
            QObject::connect(dialog, &QDialog::finished, [&result](int r) { result = r; });
        }
        top->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.get()));
        QApplication::setActiveWindow(top.get());
        box->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(box, "42");
        ASSERT_FALSE(edit->isReadOnly()) << "the box is not being typed into";
        QTest::keyClick(box, c.key);
        const QString shown = c.decimal ? static_cast<QDoubleSpinBox*>(box)->cleanText()
                                        : static_cast<QSpinBox*>(box)->cleanText();
        if (c.inDialog) {
            EXPECT_EQ(result, c.dialogResult);
        } else {
            EXPECT_EQ(shown.toStdString(), c.shownAfter);
            EXPECT_FALSE(box->hasFocus()) << "the box kept the keys";
            EXPECT_TRUE(edit->isReadOnly()) << "the typing did not end";
        }
    }
}
