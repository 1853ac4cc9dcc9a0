#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

class QDoubleValidator;
class QKeyEvent;
class QIntValidator;
template <class T> class SpinboxLineEdit;

// The keys a number box keeps while it is typed into: the digits, signs and separators, the moves of the
// text cursor and its selection, Backspace and Delete, select all, copy, paste and cut, the steps (Up,
// Down, Page Up and Down), and Return and Esc, which end the typing. Every other key (Ctrl+S, Tab, a
// tool's letter) does what it does elsewhere in the window.
bool is_number_field_key(const QKeyEvent* event);

// How drags, keys and typed values treat the ends of the range.
enum class SpinboxStepMode : int {
    Linear = 0,      // bounded
    Exponential = 1, // drags multiply by the growth factor per step
    Cyclic = 2,      // past one end to the other
};

// The program's integer spin box: drag-to-change text, permissive input (prefix, suffix and blanks are
// stripped, out-of-range numbers are bounded or wrapped), touch signals and an optional value bar.
class Spinbox : public QSpinBox {
    Q_OBJECT
    friend class SpinboxLineEdit<Spinbox>;

public:
    explicit Spinbox(QWidget* parent = nullptr, SpinboxStepMode mode = SpinboxStepMode::Linear);
    ~Spinbox() override;

    void SetAlwaysEditable(bool on);
    // On by default: a typed "72,5" is 72.5, rounded to the nearest whole number (off, it is 725, which two
    // new users took for a lost decimal). Either way a comma followed by three digits groups thousands:
    // "1,200" is 1200.
    void SetCommaIsDecimalPoint(bool on);
    bool IsSpecialValueShown() const;
    int WrapValue(int v) const;

    // Text in and out: prefix, suffix and blanks stripped; the range bounds or wraps what was typed.
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

    void SetHorizontalPolicyFixed();
    void SetHorizontalPolicyMinimumExpanding();
    bool SetProperty(const char* name, const QVariant& value);
    void SetValueBarEnabled(bool on);
    bool IsValueBarEnabled() const { return mValueBarEnabled; }
    void UpdateValueBar();
    // The value bar's style sheet for a fill fraction (0 to 1).
    static QString ValueBarStyleSheet(double fraction);

    SpinboxLineEdit<Spinbox>* GetLineEdit() const { return mLineEdit; }

    SpinboxStepMode mStepMode;
    bool mAlwaysStepEnabled = false;
    double mGrowthFactor = 1.1;
    double mStepThreshold = 1.0;

signals:
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void MousePressed();
    void KeyPressed(int key);
    void FocusedIn();
    void FocusedOut();
    void StepBy(Spinbox* spinbox, int steps);

public slots:
    // Also redraws the value bar, whether or not the value changed.
    void setValue(int value);
    void OnValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    void Repolish();

    QIntValidator* mValidator;
    bool mValueBarEnabled = false;
    bool mCommaIsDecimalPoint = true;
    SpinboxLineEdit<Spinbox>* mLineEdit;
};

// The program's decimal spin box; as Spinbox without the value bar. Every comma of typed text is dropped
// (a group separator), unless it is taken as the decimal point.
class DoubleSpinbox : public QDoubleSpinBox {
    Q_OBJECT
    friend class SpinboxLineEdit<DoubleSpinbox>;

public:
    explicit DoubleSpinbox(QWidget* parent = nullptr, SpinboxStepMode mode = SpinboxStepMode::Linear);
    ~DoubleSpinbox() override;

    void SetAlwaysEditable(bool on);
    // Off by default. On, a comma that is the typed text's only separator is its decimal point while
    // the field shows decimals; with none shown (decimals 0) a comma still groups thousands.
    void SetCommaIsDecimalPoint(bool on);
    bool IsSpecialValueShown() const;
    double WrapValue(double v) const;

    // Text in and out: prefix, suffix and blanks stripped; the range bounds or wraps what was typed.
    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

    SpinboxLineEdit<DoubleSpinbox>* GetLineEdit() const { return mLineEdit; }

    SpinboxStepMode mStepMode;
    bool mAlwaysStepEnabled = false;
    double mGrowthFactor = 1.1;
    double mStepThreshold = 1.0;

signals:
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void MousePressed();
    void KeyPressed(int key);
    void FocusedIn();
    void FocusedOut();
    void StepBy(DoubleSpinbox* spinbox, int steps);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    bool IsCommaDecimalPoint() const;

    QDoubleValidator* mValidator;
    bool mCommaIsDecimalPoint = false;
    SpinboxLineEdit<DoubleSpinbox>* mLineEdit;
};
