/*
 * Implements an integer and a floating-point spin box that share one line edit template, which is
 * either in drag mode, where mouse movement changes the value, or in edit mode, where text is
 * typed. The boxes pass their mouse events to the line edit as signals, and it handles them with
 * the same functions as its own. Movement collects as steps in mSensitivity, and a linear,
 * exponential or cyclic step function turns them into setValue calls. Typed text goes through
 * validate and valueFromText, and the boxes' key handlers ask the line edit's EndTyping whether
 * Return or Esc ends the typing.
 */
#include "qt/widgets/spinbox.h"

#include "core/file_utils.h"
#include "qt/widgets/spinbox_line_edit.h"
#include "qt/widgets/ui_utils.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QTabletEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// Limits v to the two bounds, which may come in either order, before converting it. For an integer
// V the fraction is cut off: 7.9 within 0 and 10 gives 7.
template <class V> V bounded(double v, V a, V b)
{
    const V lower = std::min(a, b);
    const V upper = std::max(a, b);
    // Written as a negation so that a NaN, which fails every comparison, ends at the lower bound
    // and does not reach the cast.
    if (!(v >= double(lower)))
        return lower;
    // Tested before the cast, because converting a double that does not fit the integer type is
    // undefined behaviour.
    if (v > double(upper))
        return upper;
    return V(v);
}

int rounded_coordinate(qreal v)
{
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. Screens left of or above
    // the primary one have negative coordinates.
    return int(std::floor(v + 0.5));
}

// On Wayland a program cannot place the pointer: the drag then follows the pointer as a pen drag does.
bool can_warp_pointer()
{
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

// Integer remainder wrap in 64 bits, so that a wide range cannot overflow.
qint64 wrap_integer(qint64 v, qint64 minimum, qint64 maximum)
{
    // Equal limits would make the range 0 and the remainder below a division by zero.
    if (maximum == minimum)
        return maximum;
    const qint64 range = maximum - minimum;
    // The remainder takes the sign of v, so one range is added or taken off afterwards. With
    // 0..360, 370 gives 10, and -10 stays -10 and becomes 350. With -180..180, 190 stays 190 and
    // becomes -170.
    const qint64 r = v % range;
    if (r > maximum)
        return r - range;
    if (r < minimum)
        return r + range;
    return r;
}

// Text typed with a comma for its decimal point, as many locales write it: the point it stands for, when
// the comma is the text's only separator.
QString comma_as_point(const QString& text)
{
    // "72,5" becomes "72.5", while "1,234.5" and "1,200,000" come back unchanged.
    if (text.count(QLatin1Char(',')) != 1 || text.contains(QLatin1Char('.')))
        return text;
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

// A minus sign typed into a box that holds no negative value (and does not wrap) is not taken, as a
// letter is not: "-5" would show while the box went on with 0.
bool minus_refused(const QString& text, double minimum, SpinboxStepMode mode)
{
    return minimum >= 0.0 && mode != SpinboxStepMode::Cyclic && text.contains(QLatin1Char('-'));
}

// A whole number written with its thousands grouped by commas ("1,200", "-12,500,000"): its digits. A
// comma followed by three digits groups thousands in a whole-number field, also where a comma may stand
// for the decimal point ("72,5" has one digit after it).
bool grouped_thousands(const QString& text, qint64* value)
{
    // At most three digits may stand before the first comma and exactly three after each one, so
    // "1,20" and "1200,000" do not match.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+$"));
    if (!grouped.match(text).hasMatch())
        return false;
    bool ok = false;
    // Digits beyond 64 bits make the conversion fail; the caller's number is then left as it was.
    const qint64 v = QString(text).remove(QLatin1Char(',')).toLongLong(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// A number with a fraction ("72.5") typed into a whole-number field: the whole number nearest to it.
bool rounded_decimal(const QString& text, qint64* value)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]*\\.[0-9]*$"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = qint64(std::llround(std::clamp(v, double(INT_MIN), double(INT_MAX))));
    return true;
}

} // namespace

// ----------------------------------------------------------------------------------- SpinboxLineEdit

template <class T>
SpinboxLineEdit<T>::SpinboxLineEdit(QWidget* parent) : QLineEdit(parent), mSpinbox(qobject_cast<T*>(parent))
{
    deselect();
    setReadOnly(true);
    setCursor(Qt::ArrowCursor);
    mMode = Mode::DRAG;
    // The cast finds the box although the box is still being built: its constructor body creates
    // this edit, and by then the object already has its own type's meta object. With a parent of
    // another type no signal is connected.
    if (!mSpinbox)
        return;
    // The connections are direct because the event pointer is valid just while the event is being
    // delivered; a queued call would use it too late.
    connect(
        mSpinbox, &T::MousePress, this, [this](QMouseEvent* e) { HandleMousePress(e); },
        Qt::DirectConnection);
    connect(
        mSpinbox, &T::MouseMove, this, [this](QMouseEvent* e) { HandleMouseMove(e); }, Qt::DirectConnection);
    connect(
        mSpinbox, &T::MouseRelease, this, [this](QMouseEvent* e) { HandleMouseRelease(e); },
        Qt::DirectConnection);
    // The boxes emit StepBy before they change the value, so the starting point noted by
    // SetEditMode is the value before the step. Outside a dialog, Esc can therefore take the step
    // back.
    connect(
        mSpinbox, &T::StepBy, this,
        [this](T*, int) {
            if (!mSpinbox->IsSpecialValueShown())
                SetEditMode();
        },
        Qt::DirectConnection);
}

template <class T> SpinboxLineEdit<T>::~SpinboxLineEdit()
{
    // The override cursor belongs to the whole application and would stay blank after this widget
    // is gone.
    RestoreCursor();
}

template <class T> void SpinboxLineEdit<T>::RestoreCursor()
{
    // Override cursors form a stack. The flag pairs one restore with one set, so the many places
    // that call this cannot pop a cursor that other code pushed.
    if (!mCursorHidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    mCursorHidden = false;
}

template <class T> void SpinboxLineEdit<T>::SetEditMode()
{
    // A repeated call while already editing keeps the first starting point, so Esc goes back to
    // the value before the whole edit and not to its last step.
    if (mMode != Mode::EDIT)
        NoteTypingStart();
    setReadOnly(false);
    setCursor(Qt::IBeamCursor);
    mMode = Mode::EDIT;
}

template <class T> void SpinboxLineEdit<T>::SetDragMode()
{
    deselect();
    setReadOnly(true);
    setCursor(Qt::ArrowCursor);
    mMode = Mode::DRAG;
    mEditedFromKeyboard = false;
}

template <class T> void SpinboxLineEdit<T>::NoteTypingStart()
{
    if (!mSpinbox)
        return;
    mValueAtStart = mSpinbox->value();
    mTextAtStart = mSpinbox->text();
}

template <class T> bool SpinboxLineEdit<T>::DropTyped()
{
    // Both value and text are compared, because typing "05" over "5" changes the text and leaves
    // the value equal.
    if (!mSpinbox || (mSpinbox->value() == mValueAtStart && mSpinbox->text() == mTextAtStart))
        return false;
    mSpinbox->setValue(mValueAtStart);
    // A field emptied by the user keeps its empty text through setValue.
    if (mSpinbox->text() != mTextAtStart)
        setText(mTextAtStart);
    return true;
}

// Ends the typing by giving up the focus. The caller must have checked mSpinbox, and an always
// editable box stays in edit mode.
template <class T> void SpinboxLineEdit<T>::GiveKeysBack(QKeyEvent* e)
{
    // Handled here: passed on, the key would reach the window's own Return and Esc as well.
    e->accept();
    if (!mAlwaysEditable)
        SetDragMode();
    mSpinbox->clearFocus();
}

// Returns true when the key is used up here. The boxes call it for Esc before the base class sees
// the key, and for Return after it, when the typed number has already become the value that
// NoteTypingStart records.
template <class T> bool SpinboxLineEdit<T>::EndTyping(QKeyEvent* e)
{
    const int key = e->key();
    const bool keep = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((!keep && key != Qt::Key_Escape) || !mSpinbox || mSpinbox->isReadOnly() || mMode != Mode::EDIT)
        return false;
    // In a dialog Return is also its default button and Esc its Cancel, which drops what was typed with
    // the rest; the focus stays in the dialog.
    if (qobject_cast<QDialog*>(mSpinbox->window())) {
        // The current number becomes the new starting point, while the false result leaves the key
        // to the dialog.
        if (keep)
            NoteTypingStart();
        return false;
    }
    // Return: the spin box has taken the number already. Esc: what was typed goes.
    if (keep)
        NoteTypingStart();
    else
        DropTyped();
    GiveKeysBack(e);
    return true;
}

template <class T> void SpinboxLineEdit<T>::SetAlwaysEditable(bool on)
{
    // Switching this off does not leave edit mode at once; the next loss of focus does, through
    // focusOutEvent.
    mAlwaysEditable = on;
    if (on)
        SetEditMode();
}

template <class T> void SpinboxLineEdit<T>::HandleMousePress(QMouseEvent* e)
{
    if (!mSpinbox || mSpinbox->isReadOnly())
        return;
    bool dragStep = true;
    // The third press of a triple click selects the text; it does not end the editing.
    const bool tripleClick = mSinceDoubleClick.isValid() &&
                             mSinceDoubleClick.elapsed() <= qint64(QApplication::doubleClickInterval());
    // The mark is used once: the press after the third is judged as an ordinary click again.
    mSinceDoubleClick.invalidate();
    if (mMode == Mode::EDIT) {
        if (mAlwaysEditable || tripleClick) {
            dragStep = false;
        } else {
            // Editing that Tab began (a dialog shown again gives its box the focus so) is not ended by
            // the click into the box: that click is the first, which edits with the text selected.
            const bool firstClick = mEditedFromKeyboard;
            // SetDragMode clears mEditedFromKeyboard, so the flag had to be read first. For
            // editing begun by a click, mClickMayEdit becomes false: this press returns to drag
            // mode and its release gives up the focus. For editing begun by Tab, the release
            // starts editing again with the text selected.
            SetDragMode();
            mClickMayEdit = firstClick;
        }
    }
    if (dragStep && mMode == Mode::DRAG && e->button() == Qt::LeftButton) {
        // Screen coordinates, since HandleMouseMove puts the pointer back at the origin with
        // QCursor::setPos, which takes them.
        mSensitivity.StartDrag(rounded_coordinate(e->screenPos().x()),
                               rounded_coordinate(e->screenPos().y()));
        // A move counts as a drag just when its press was seen here, not when the button was
        // already held on entering the field.
        mPressed = true;
    }
    QLineEdit::mousePressEvent(e);
    emit mSpinbox->MousePressed();
}

template <class T> void SpinboxLineEdit<T>::HandleMouseMove(QMouseEvent* e)
{
    if (!mSpinbox || mSpinbox->isReadOnly())
        return;
    // In edit mode movement selects text as in an ordinary line edit, and no steps are collected.
    if (mMode == Mode::EDIT) {
        setReadOnly(false);
        setCursor(Qt::IBeamCursor);
        RestoreCursor();
        QLineEdit::mouseMoveEvent(e);
        return;
    }
    setReadOnly(true);
    if (!(e->buttons() & Qt::LeftButton) || !mPressed) {
        setCursor(Qt::ArrowCursor);
        RestoreCursor();
        return;
    }
    mSensitivity.UpdateDrag(rounded_coordinate(e->screenPos().x()), rounded_coordinate(e->screenPos().y()));
    if (!mSensitivity.mDragging)
        return;
    // With a real mouse the pointer is hidden and put back at the origin at each dragging move, so
    // the edge of the screen does not stop a long drag. Synthesized events, as from a pen, and
    // Wayland take the other branch, where the origin follows the pointer.
    if (e->source() == Qt::MouseEventNotSynthesized && can_warp_pointer()) {
        // Moves come in many times during one drag; the cursor is pushed once, to match the single
        // restore.
        if (!mCursorHidden) {
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
            mCursorHidden = true;
        }
        QCursor::setPos(mSensitivity.mOriginX, mSensitivity.mOriginY);
    } else {
        const QPoint p = QCursor::pos();
        mSensitivity.mOriginX = p.x();
        mSensitivity.mOriginY = p.y();
    }
    switch (mSpinbox->mStepMode) {
    case SpinboxStepMode::Linear:
        StepLinear();
        break;
    case SpinboxStepMode::Exponential:
        StepExponential();
        break;
    case SpinboxStepMode::Cyclic:
        StepCyclic();
        break;
    }
}

template <class T> void SpinboxLineEdit<T>::HandleMouseRelease(QMouseEvent* e)
{
    if (!mSpinbox || mSpinbox->isReadOnly())
        return;
    if (mMode == Mode::DRAG && e->button() == Qt::LeftButton) {
        RestoreCursor();
        // A press and release without a drag is a click and starts editing; a drag, or a click
        // that ended editing, gives up the focus.
        if (mClickMayEdit && !mSensitivity.mDragging) {
            SetEditMode();
            if (!mSpinbox->IsSpecialValueShown())
                mSpinbox->selectAll();
        } else {
            mSpinbox->clearFocus();
        }
    }
    mSensitivity.EndDrag(rounded_coordinate(e->screenPos().x()), rounded_coordinate(e->screenPos().y()));
    mPressed = false;
    // Ready for the next click, whatever this one did.
    mClickMayEdit = true;
    QLineEdit::mouseReleaseEvent(e);
}

template <class T> void SpinboxLineEdit<T>::StepLinear()
{
    const int p = mSensitivity.ReadSettings();
    // Integer division drops the part of a step, and the subtraction below keeps it for the next
    // move. With p = 5, 12 collected steps give q = 2 and leave 2; -12 gives -2 and leaves -2.
    const int q = mSensitivity.mAccumulatedSteps / p;
    if (q == 0)
        return;
    mSensitivity.mAccumulatedSteps -= q * p;
    // While the special text is shown the value is not changed here; listeners to StepBy are told
    // of the steps and decide.
    if (mSpinbox->IsSpecialValueShown()) {
        emit mSpinbox->StepBy(mSpinbox, q);
        return;
    }
    // Computed in double, so an integer value near INT_MAX cannot overflow before bounded limits
    // it.
    const double v = double(mSpinbox->value()) + double(q) * double(mSpinbox->singleStep());
    mSpinbox->setValue(bounded(v, mSpinbox->minimum(), mSpinbox->maximum()));
}

template <class T> void SpinboxLineEdit<T>::StepCyclic()
{
    const int p = mSensitivity.ReadSettings();
    const int q = mSensitivity.mAccumulatedSteps / p;
    if (q == 0)
        return;
    mSensitivity.mAccumulatedSteps -= q * p;
    if (mSpinbox->IsSpecialValueShown()) {
        emit mSpinbox->StepBy(mSpinbox, q);
        return;
    }
    const double v = double(mSpinbox->value()) + double(q) * double(mSpinbox->singleStep());
    // Going past one end lands exactly on the other and drops the overshoot: with 0..359 and a
    // step of 1, five steps from 358 give 0. Keys differ here, as stepBy wraps by the remainder.
    if (v > double(mSpinbox->maximum()))
        mSpinbox->setValue(mSpinbox->minimum());
    else if (v < double(mSpinbox->minimum()))
        mSpinbox->setValue(mSpinbox->maximum());
    else
        mSpinbox->setValue(bounded(v, mSpinbox->minimum(), mSpinbox->maximum()));
}

template <class T> void SpinboxLineEdit<T>::StepExponential()
{
    using Value = decltype(mSpinbox->value());
    const double c = double(mSpinbox->value());
    const int p = mSensitivity.ReadSettings();
    // The value grows by mGrowthFactor for every p collected steps. With a factor of 2 and p = 10,
    // ten steps from 8 give 16 and ten steps back from 16 give 8.
    double x = c * std::pow(mSpinbox->mGrowthFactor, double(mSensitivity.mAccumulatedSteps) / double(p));
    // bounded would cut the fraction off, turning 15.9 into 15, so whole-number boxes round first.
    if (std::is_integral<Value>::value)
        x = std::round(x);
    // A change below the threshold is not applied and its steps stay collected, so slow movement
    // adds up until it counts. The negated test also stops a NaN.
    if (!(std::fabs(c - x) >= mSpinbox->mStepThreshold))
        return;
    mSpinbox->setValue(bounded(x, mSpinbox->minimum(), mSpinbox->maximum()));
    // Cleared after the value is set, since the new value already contains these steps.
    mSensitivity.mAccumulatedSteps = 0;
}

template <class T> void SpinboxLineEdit<T>::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Its first press went to edit mode, and its second press left it again: a double click is text
    // selection as in any field, so the editing goes on.
    if (mSpinbox && !mSpinbox->isReadOnly() && e->button() == Qt::LeftButton) {
        RestoreCursor();
        mPressed = false;
        mClickMayEdit = true;
        SetEditMode();
        // Starts the interval in which HandleMousePress takes the next press as the third of a
        // triple click.
        mSinceDoubleClick.start();
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

template <class T> bool SpinboxLineEdit<T>::event(QEvent* e)
{
    // If the grab is taken away in mid-drag no release may follow, and the pointer would stay
    // hidden.
    if (e->type() == QEvent::UngrabMouse)
        RestoreCursor();
    return QLineEdit::event(e);
}

// Events that land on the text itself enter the same handlers that the box's signals reach.
template <class T> void SpinboxLineEdit<T>::mousePressEvent(QMouseEvent* e)
{
    HandleMousePress(e);
}
template <class T> void SpinboxLineEdit<T>::mouseReleaseEvent(QMouseEvent* e)
{
    HandleMouseRelease(e);
}
template <class T> void SpinboxLineEdit<T>::mouseMoveEvent(QMouseEvent* e)
{
    HandleMouseMove(e);
}

template <class T> void SpinboxLineEdit<T>::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    switch (e->reason()) {
    case Qt::MouseFocusReason:
        // Focus gained by a click starts in drag mode, so that the press can begin a drag; the
        // release decides whether it was a click that edits.
        if (!mAlwaysEditable)
            SetDragMode();
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        SetEditMode();
        // Tells the first click after Tab apart from a click that ends editing; set after
        // SetEditMode and cleared by SetDragMode.
        mEditedFromKeyboard = true;
        break;
    default:
        break;
    }
    // An always editable box is typed into from the moment it has the focus.
    if (mAlwaysEditable)
        NoteTypingStart();
}

template <class T> void SpinboxLineEdit<T>::focusOutEvent(QFocusEvent* e)
{
    // What was typed is kept: leaving the field does not go through DropTyped.
    QLineEdit::focusOutEvent(e);
    RestoreCursor();
    if (!mAlwaysEditable)
        SetDragMode();
}

template <class T> void SpinboxLineEdit<T>::hideEvent(QHideEvent* e)
{
    RestoreCursor();
    QLineEdit::hideEvent(e);
}

template <class T> void SpinboxLineEdit<T>::tabletEvent(QTabletEvent* e)
{
    if (e->type() == QEvent::TabletPress)
        mSensitivity.mTabletInput = true;
    // QWidget's handler ignores the event, so Qt delivers it again as a synthesized mouse event,
    // which then drives the drag.
    QWidget::tabletEvent(e);
}

// The template bodies are in this source file, so the two instances the program links against are
// made here.
template class SpinboxLineEdit<Spinbox>;
template class SpinboxLineEdit<DoubleSpinbox>;

// ------------------------------------------------------------------------------------------- Spinbox

Spinbox::Spinbox(QWidget* parent, SpinboxStepMode mode)
    : QSpinBox(parent), mStepMode(mode), mValidator(new QIntValidator(INT_MIN, INT_MAX, nullptr))
{
    mValueBarEnabled = false;
    SetHorizontalPolicyFixed();
    // Read once here: a later setSingleStep does not change the threshold of exponential drags.
    mStepThreshold = singleStep();
    mLineEdit = new SpinboxLineEdit<Spinbox>(this);
    setLineEdit(mLineEdit);
    // Not the toolkit's wheel focus: a wheel passing over the box on its way through a scrolled panel
    // would put it in focus and so let it take the wheel.
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Needed beside setValue, because changes made inside QSpinBox, such as typed text and
    // ordinary steps, do not pass through Spinbox::setValue.
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(OnValueChanged(int)));
}

Spinbox::~Spinbox()
{
    // Created without a parent, so no QObject tree deletes it.
    delete mValidator;
}

void Spinbox::SetAlwaysEditable(bool on)
{
    mLineEdit->SetAlwaysEditable(on);
}

bool Spinbox::IsSpecialValueShown() const
{
    // Without the first test, an emptied box with no special text would count as showing it.
    return !specialValueText().isEmpty() && text() == specialValueText();
}

int Spinbox::WrapValue(int v) const
{
    return int(wrap_integer(v, minimum(), maximum()));
}

// A style sheet selector on a dynamic property is not evaluated again when the property changes;
// unpolish and polish make the style do so.
void Spinbox::Repolish()
{
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void Spinbox::SetHorizontalPolicyFixed()
{
    setProperty("horizontalPolicy", QStringLiteral("fixed"));
    Repolish();
    setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed, QSizePolicy::DefaultType));
}

void Spinbox::SetHorizontalPolicyMinimumExpanding()
{
    setProperty("horizontalPolicy", QStringLiteral("minimum_expanding"));
    Repolish();
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::DefaultType));
}

bool Spinbox::SetProperty(const char* name, const QVariant& value)
{
    // The result is QObject's: false for a property that is not declared in the class, although
    // the value is stored and the restyling still happens.
    const bool result = setProperty(name, value);
    Repolish();
    return result;
}

void Spinbox::SetValueBarEnabled(bool on)
{
    if (on == mValueBarEnabled)
        return;
    mValueBarEnabled = on;
    UpdateValueBar();
}

// Builds a gradient filled up to the share f. Two stops 0.002 apart make the edge look sharp: f =
// 0.5 gives 0.499000 and 0.501000.
QString Spinbox::ValueBarStyleSheet(double f)
{
    static const QString kTemplate = QStringLiteral(
        "Spinbox { background-color: QLinearGradient(x1:0,y1:0, x2:1,y2:0, stop: 0 %3, stop: %1 %3, stop: %2 "
        "#252525, stop: 1 #252525); }Spinbox:disabled { background-color: QLinearGradient(x1:0,y1:0, "
        "x2:1,y2:0, "
        "stop: 0 %3, stop: %1 %3, stop: %2 #303030, stop: 1 #303030); }Spinbox:hover { background-color: "
        "QLinearGradient(x1:0,y1:0, x2:1,y2:0, stop: 0 %3, stop: %1 %3, stop: %2 #363636, stop: 1 #363636); "
        "}Spinbox:focus { background-color: QLinearGradient(x1:0,y1:0, x2:1,y2:0, stop: 0 %3, stop: %1 %3, "
        "stop: "
        "%2 #464646, stop: 1 #464646); }");
    // Stops outside 0..1 make the toolkit warn at every paint, and exponent forms are not read as numbers.
    const double a = std::clamp(f - 0.001, 0.0, 1.0);
    const double b = std::clamp(f + 0.001, 0.0, 1.0);
    return kTemplate.arg(QString::number(a, 'f', 6), QString::number(b, 'f', 6), QStringLiteral("#2b77b0"));
}

void Spinbox::UpdateValueBar()
{
    if (!mValueBarEnabled) {
        // The bar owns the box's style sheet: one set from outside is replaced at the next value
        // change, even with the bar off.
        setStyleSheet(QString());
    } else {
        // Equal limits give a full bar and avoid 0 / 0. Otherwise the differences are taken in
        // double, so the full int range does not overflow.
        double f = 1.0;
        if (maximum() != minimum())
            f = std::clamp((double(value()) - minimum()) / (double(maximum()) - minimum()), 0.0, 1.0);
        setStyleSheet(ValueBarStyleSheet(f));
    }
    Repolish();
}

void Spinbox::setValue(int v)
{
    QSpinBox::setValue(v);
    // Called here as well because an unchanged value emits no valueChanged, though the limits may
    // have moved since the last update.
    UpdateValueBar();
}

void Spinbox::OnValueChanged(int)
{
    UpdateValueBar();
}

void Spinbox::mousePressEvent(QMouseEvent* e)
{
    QSpinBox::mousePressEvent(e);
    // The line edit runs its handler inside this emit, after the base class has dealt with the
    // event.
    emit MousePress(e);
}

void Spinbox::mouseReleaseEvent(QMouseEvent* e)
{
    QSpinBox::mouseReleaseEvent(e);
    emit MouseRelease(e);
}

void Spinbox::mouseMoveEvent(QMouseEvent* e)
{
    QSpinBox::mouseMoveEvent(e);
    emit MouseMove(e);
}

namespace {

// A character typed into a spin box whose text is not being edited (it has the focus in drag mode): the
// box goes to edit mode with its text selected, so that what is typed replaces the value.
template <class T> void edit_on_typed_character(T* box, SpinboxLineEdit<T>* edit, const QKeyEvent* e)
{
    using Mode = typename SpinboxLineEdit<T>::Mode;
    if (box->isReadOnly() || edit->GetMode() != Mode::DRAG || box->IsSpecialValueShown())
        return;
    // Key combinations are shortcuts such as copy and must not replace the value.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    const QString text = e->text();
    // Backspace, Tab and similar keys can carry a control character as their text, which is not
    // typing.
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
    // Must happen before the base class gets the key: in drag mode the line edit is read-only and
    // would refuse the character.
    edit->SetEditMode();
    box->selectAll();
}

bool is_return_key(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Up, Down, Page Up, Page Down step directly in the cyclic mode; 0 for any other key.
int cyclic_key_steps(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return 1;
    case Qt::Key_Down:
        return -1;
    case Qt::Key_PageUp:
        return 10;
    case Qt::Key_PageDown:
        return -10;
    default:
        return 0;
    }
}

} // namespace

void Spinbox::keyPressEvent(QKeyEvent* e)
{
    // Handled ahead of the base class, which ignores Up at the maximum and Down at the minimum
    // unless stepping is enabled there; a cyclic box has to go on to the other end.
    const int steps = mStepMode == SpinboxStepMode::Cyclic ? cyclic_key_steps(e->key()) : 0;
    if (steps) {
        e->accept();
        stepBy(steps);
    } else if (e->key() == Qt::Key_Escape && mLineEdit->EndTyping(e)) {
        // What was typed is dropped.
    } else {
        edit_on_typed_character(this, mLineEdit, e);
        // The mode is read before the base class handles the key and its signals run. Return in
        // drag mode does not end any typing.
        const bool keep = is_return_key(e) && mLineEdit->GetMode() == SpinboxLineEdit<Spinbox>::Mode::EDIT;
        QSpinBox::keyPressEvent(e);
        if (keep)
            mLineEdit->EndTyping(e);
    }
    emit KeyPressed(e->key());
}

void Spinbox::focusInEvent(QFocusEvent* e)
{
    QSpinBox::focusInEvent(e);
    emit FocusedIn();
}

void Spinbox::focusOutEvent(QFocusEvent* e)
{
    QSpinBox::focusOutEvent(e);
    emit FocusedOut();
}

// Unfocused in a panel that scrolls, the wheel goes on to the panel (see wheel_belongs_to_scroll_area).
void Spinbox::wheelEvent(QWheelEvent* e)
{
    if (wheel_belongs_to_scroll_area(this)) {
        // An ignored wheel event goes on to the parent widget.
        e->ignore();
        return;
    }
    QSpinBox::wheelEvent(e);
}

void Spinbox::SetCommaIsDecimalPoint(bool on)
{
    mCommaIsDecimalPoint = on;
}

QValidator::State Spinbox::validate(QString& input, int& pos) const
{
    strip_prefix_suffix(prefix(), suffix(), input, &pos);
    qint64 number = 0;
    // The minus sign is judged first, then grouped and fractional numbers, which an integer
    // validator would not accept. The validator spans the whole int range; the box's own limits
    // are applied later, in valueFromText.
    const QValidator::State state =
        minus_refused(input, double(minimum()), mStepMode) ? QValidator::Invalid
        : grouped_thousands(input, &number) ||
                rounded_decimal(mCommaIsDecimalPoint ? comma_as_point(input) : input, &number)
            ? QValidator::Acceptable
            : mValidator->validate(input, pos);
    input = prefix() + input + suffix();
    // The cursor position was counted in the bare number; the prefix put back in front moves it
    // right.
    pos += prefix().size();
    return state;
}

void Spinbox::stepBy(int steps)
{
    // Sent before the special-text check, so that listeners hear of a step even when the value
    // stays as it is.
    emit StepBy(this, steps);
    if (IsSpecialValueShown())
        return;
    if (mStepMode == SpinboxStepMode::Cyclic) {
        // Added in 64 bits, since value plus steps can leave the int range. With 0..360, ten steps
        // of 1 from 355 give 365, which wraps to 5.
        const qint64 v = qint64(value()) + qint64(steps) * singleStep();
        if (v < minimum() || v > maximum()) {
            QSpinBox::setValue(
                int(std::clamp<qint64>(wrap_integer(v, minimum(), maximum()), INT_MIN, INT_MAX)));
            UpdateValueBar();
            return;
        }
    }
    QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled Spinbox::stepEnabled() const
{
    // Keeps both arrows live at the limits, where the base class would switch one off and StepBy
    // would not be sent.
    if (mAlwaysStepEnabled)
        return StepUpEnabled | StepDownEnabled;
    return QSpinBox::stepEnabled();
}

int Spinbox::valueFromText(const QString& text) const
{
    QString stripped = text;
    strip_prefix_suffix(prefix(), suffix(), stripped, nullptr);
    bool ok = false;
    // Plain digits come first, then grouped thousands, then fractions. So "1,200" is 1200 even
    // with the comma as decimal point, while "72,5" is then 73.
    qint64 v = stripped.toLongLong(&ok, 10);
    if (!ok)
        ok = grouped_thousands(stripped, &v);
    // A point typed into a whole-number box is a fraction, rounded: refused, the digits after it ran on
    // into a larger number ("55.5" made 555, the box's top).
    if (!ok)
        ok = rounded_decimal(mCommaIsDecimalPoint ? comma_as_point(stripped) : stripped, &v);
    // Unreadable text counts as 0 and is then limited: an empty field with limits 10..20 gives 10.
    const qint64 number = ok ? v : 0;
    if (mStepMode == SpinboxStepMode::Cyclic)
        return int(std::clamp<qint64>(wrap_integer(number, minimum(), maximum()), INT_MIN, INT_MAX));
    return bounded(double(number), minimum(), maximum());
}

QString Spinbox::textFromValue(int v) const
{
    if (v >= minimum() && v <= maximum())
        return QString::number(v);
    // For a value outside the limits the text on screen stays. Prefix and suffix come off, because
    // the base class adds them around the returned text.
    QString text = lineEdit()->text();
    strip_prefix_suffix(prefix(), suffix(), text, nullptr);
    return text;
}

// ------------------------------------------------------------------------------------- DoubleSpinbox

DoubleSpinbox::DoubleSpinbox(QWidget* parent, SpinboxStepMode mode)
    : QDoubleSpinBox(parent), mStepMode(mode),
      mValidator(new QDoubleValidator(-DBL_MAX, DBL_MAX, decimals(), nullptr))
{
    // In an exponential drag the value moves once the change reaches 1.0, whatever the single step
    // is.
    mStepThreshold = 1.0;
    mLineEdit = new SpinboxLineEdit<DoubleSpinbox>(this);
    setLineEdit(mLineEdit);
    setFocusPolicy(Qt::StrongFocus); // as Spinbox's
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Standard notation keeps exponent forms such as "1e5" from being typed.
    mValidator->setNotation(QDoubleValidator::StandardNotation);
}

DoubleSpinbox::~DoubleSpinbox()
{
    delete mValidator;
}

void DoubleSpinbox::SetAlwaysEditable(bool on)
{
    mLineEdit->SetAlwaysEditable(on);
}

bool DoubleSpinbox::IsSpecialValueShown() const
{
    return !specialValueText().isEmpty() && text() == specialValueText();
}

double DoubleSpinbox::WrapValue(double v) const
{
    // With equal limits fmod would divide by zero and return NaN.
    if (maximum() == minimum())
        return maximum();
    const double range = maximum() - minimum();
    // fmod keeps the sign of v, as the integer remainder does, and the result is corrected by one
    // range: with 0..360, 370.5 gives 10.5 and -0.5 gives 359.5.
    const double r = std::fmod(v, range);
    if (r > maximum())
        return r - range;
    if (r < minimum())
        return r + range;
    return r;
}

void DoubleSpinbox::mousePressEvent(QMouseEvent* e)
{
    QDoubleSpinBox::mousePressEvent(e);
    emit MousePress(e);
}

void DoubleSpinbox::mouseReleaseEvent(QMouseEvent* e)
{
    QDoubleSpinBox::mouseReleaseEvent(e);
    emit MouseRelease(e);
}

void DoubleSpinbox::mouseMoveEvent(QMouseEvent* e)
{
    QDoubleSpinBox::mouseMoveEvent(e);
    emit MouseMove(e);
}

void DoubleSpinbox::keyPressEvent(QKeyEvent* e)
{
    const int steps = mStepMode == SpinboxStepMode::Cyclic ? cyclic_key_steps(e->key()) : 0;
    if (steps) {
        e->accept();
        stepBy(steps);
    } else if (e->key() == Qt::Key_Escape && mLineEdit->EndTyping(e)) {
        // What was typed is dropped.
    } else {
        edit_on_typed_character(this, mLineEdit, e);
        // Read before the base class runs, as in Spinbox; EndTyping then follows once the number
        // has been taken.
        const bool keep =
            is_return_key(e) && mLineEdit->GetMode() == SpinboxLineEdit<DoubleSpinbox>::Mode::EDIT;
        QDoubleSpinBox::keyPressEvent(e);
        if (keep)
            mLineEdit->EndTyping(e);
    }
    emit KeyPressed(e->key());
}

void DoubleSpinbox::focusInEvent(QFocusEvent* e)
{
    QDoubleSpinBox::focusInEvent(e);
    emit FocusedIn();
}

void DoubleSpinbox::focusOutEvent(QFocusEvent* e)
{
    QDoubleSpinBox::focusOutEvent(e);
    emit FocusedOut();
}

// Unfocused in a panel that scrolls, the wheel goes on to the panel (see wheel_belongs_to_scroll_area).
void DoubleSpinbox::wheelEvent(QWheelEvent* e)
{
    if (wheel_belongs_to_scroll_area(this)) {
        e->ignore();
        return;
    }
    QDoubleSpinBox::wheelEvent(e);
}

void DoubleSpinbox::SetCommaIsDecimalPoint(bool on)
{
    mCommaIsDecimalPoint = on;
}

bool DoubleSpinbox::IsCommaDecimalPoint() const
{
    // A field of whole numbers has no decimal point: there a comma groups thousands ("1,920").
    return mCommaIsDecimalPoint && decimals() > 0;
}

QValidator::State DoubleSpinbox::validate(QString& input, int& pos) const
{
    strip_prefix_suffix(prefix(), suffix(), input, &pos);
    // Shown as the point it is read as, while it is typed.
    if (IsCommaDecimalPoint())
        input = comma_as_point(input);
    // Set at each call because the number of decimals can change after the constructor made the
    // validator.
    mValidator->setDecimals(decimals());
    const QValidator::State state =
        minus_refused(input, minimum(), mStepMode) ? QValidator::Invalid : mValidator->validate(input, pos);
    input = prefix() + input + suffix();
    pos += prefix().size();
    return state;
}

void DoubleSpinbox::stepBy(int steps)
{
    emit StepBy(this, steps);
    if (IsSpecialValueShown())
        return;
    if (mStepMode == SpinboxStepMode::Cyclic) {
        // With 0..360 and a step of 1, one step from 359.5 gives 360.5, which wraps to 0.5.
        // Results inside the limits take the base class's way below.
        const double v = value() + double(steps) * singleStep();
        if (v < minimum() || v > maximum()) {
            QDoubleSpinBox::setValue(WrapValue(v));
            return;
        }
    }
    QDoubleSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled DoubleSpinbox::stepEnabled() const
{
    if (mAlwaysStepEnabled)
        return StepUpEnabled | StepDownEnabled;
    return QDoubleSpinBox::stepEnabled();
}

double DoubleSpinbox::valueFromText(const QString& text) const
{
    QString stripped = text;
    strip_prefix_suffix(prefix(), suffix(), stripped, nullptr);
    if (IsCommaDecimalPoint())
        stripped = comma_as_point(stripped);
    // Has to follow the decimal-point conversion: removed first, the comma of "72,5" would leave
    // 725. Commas still here group thousands, so "1,200,000" gives 1200000.
    stripped.remove(QLatin1Char(','));
    bool ok = false;
    const double v = stripped.toDouble(&ok);
    const double number = ok && std::isfinite(v) ? v : 0.0;
    if (mStepMode == SpinboxStepMode::Cyclic)
        return WrapValue(number);
    return bounded(number, minimum(), maximum());
}

QString DoubleSpinbox::textFromValue(double v) const
{
    // The same rule as in Spinbox; the fixed format shows decimals() places and no exponent.
    if (v >= minimum() && v <= maximum())
        return QString::number(v, 'f', decimals());
    QString text = lineEdit()->text();
    strip_prefix_suffix(prefix(), suffix(), text, nullptr);
    return text;
}

// -------------------------------------------------------------------------------------- typing keys

bool is_number_field_key(const QKeyEvent* e)
{
    static const QKeySequence::StandardKey kEditing[] = {
        QKeySequence::SelectAll,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::Delete,
        QKeySequence::Backspace,
    };
    // matches compares with the platform's own key bindings, so these editing shortcuts are
    // recognised with whatever modifiers they use there.
    for (const QKeySequence::StandardKey key : kEditing)
        if (e->matches(key))
            return true;
    // Keys on the number pad carry the keypad flag, which would otherwise make their digits fail
    // the modifier test below.
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Beyond the shortcuts above, a key held with Ctrl, Alt or Meta is not a field key; Shift is
    // allowed, as some layouts need it for signs and digits.
    if (modifiers & ~Qt::ShiftModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    const QString text = e->text();
    // Both the point and the comma count, whichever the field takes as its decimal point; letters
    // do not.
    return text.size() == 1 && QStringLiteral("0123456789+-.,").contains(text.at(0));
}
