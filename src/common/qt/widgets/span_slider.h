/*
 * Splits a two-handle slider into the public SpanSlider widget and a SpanSliderPrivate object that
 * the widget owns through a unique_ptr. The private object holds the span twice, as values (lower,
 * upper) and as handle positions (lowerPos, upperPos), beside the press and drag state. Callers
 * work through the widget's getters, slots and signals, while its protected mouse, key and paint
 * overrides take the events. The private object keeps a plain pointer back to the widget and,
 * being a QObject, can have its slots connected to signals.
 */
#pragma once

#include <QSlider>
#include <QStyle>

#include <memory>

class QStylePainter;
class QStyleOptionSlider;
class SpanSliderPrivate;

// A slider with two handles that select a span inside its range; the groove can be dragged to move the
// whole span. Outside the span the groove is darkened; the rest of the look is the style's.
class SpanSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int lowerValue READ lowerValue WRITE setLowerValue)
    Q_PROPERTY(int upperValue READ upperValue WRITE setUpperValue)
    Q_PROPERTY(int lowerPosition READ lowerPosition WRITE setLowerPosition)
    Q_PROPERTY(int upperPosition READ upperPosition WRITE setUpperPosition)
    Q_PROPERTY(int spanPosition READ spanPosition WRITE setSpanPosition)
    Q_PROPERTY(HandleMovementMode handleMovementMode READ handleMovementMode WRITE setHandleMovementMode)

public:
    // Q_ENUM gives the enumerator names to the meta-object system, so the handleMovementMode
    // property can be read and written by name.
    enum HandleMovementMode { FreeMovement = 0, NoCrossing = 1, NoOverlapping = 2 };
    Q_ENUM(HandleMovementMode)
    enum SpanHandle { NoHandle = 0, LowerHandle = 1, UpperHandle = 2 };

    explicit SpanSlider(QWidget* parent = nullptr);
    explicit SpanSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Defined outside the class: at this point SpanSliderPrivate is just forward-declared, and the
    // unique_ptr needs the complete type to delete it.
    ~SpanSlider() override;

    int lowerValue() const;
    int upperValue() const;
    int lowerPosition() const;
    int upperPosition() const;
    int spanPosition() const;
    HandleMovementMode handleMovementMode() const;
    void setHandleMovementMode(HandleMovementMode mode);

signals:
    void spanChanged(int lower, int upper);
    void lowerValueChanged(int lower);
    void upperValueChanged(int upper);
    void lowerPositionChanged(int lower);
    void upperPositionChanged(int upper);
    void sliderPressed(SpanSlider::SpanHandle handle);

public slots:
    void setLowerValue(int lower);
    void setUpperValue(int upper);
    void setSpan(int lower, int upper);
    void setLowerPosition(int lower);
    void setUpperPosition(int upper);
    void setSpanPosition(int spanPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Lets the private object reach the widget's private members and, through a SpanSlider, the
    // protected ones inherited from QSlider.
    friend class SpanSliderPrivate;
    std::unique_ptr<SpanSliderPrivate> d;
};

class SpanSliderPrivate : public QObject {
    Q_OBJECT
public:
    explicit SpanSliderPrivate(SpanSlider* slider);
    ~SpanSliderPrivate() override;

    void initStyleOption(QStyleOptionSlider* option,
                         SpanSlider::SpanHandle handle = SpanSlider::UpperHandle) const;
    int pick(const QPoint& pt) const;
    int pixelPosToRangeValue(int pos) const;
    void handleMousePress(const QPoint& pos, QStyle::SubControl& control, int value,
                          SpanSlider::SpanHandle handle);
    void drawHandle(QStylePainter* painter, SpanSlider::SpanHandle handle) const;
    void drawOutsideSpan(QStylePainter* painter, const QRect& spanRect) const;
    void triggerAction(QAbstractSlider::SliderAction action, bool main);
    void swapControls();

    int lower = 0;
    int upper = 0;
    int lowerPos = 0;
    int upperPos = 0;
    int spanPos = 0;
    int offset = 0;
    int position = 0;
    int spanOffset = 0;
    SpanSlider::SpanHandle lastPressed = SpanSlider::NoHandle;
    SpanSlider::SpanHandle mainControl = SpanSlider::LowerHandle;
    // Press state is kept apart for the lower handle, the upper handle and the span between them;
    // SC_None stands for not pressed.
    QStyle::SubControl lowerPressed = QStyle::SC_None;
    QStyle::SubControl upperPressed = QStyle::SC_None;
    QStyle::SubControl spanPressed = QStyle::SC_None;
    SpanSlider::HandleMovementMode movement = SpanSlider::FreeMovement;
    bool firstMovement = false;
    bool blockTracking = false;

public slots:
    void updateRange(int min, int max);
    void movePressedHandle();

private:
    SpanSlider* q;
};
