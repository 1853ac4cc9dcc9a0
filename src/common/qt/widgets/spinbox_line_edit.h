#pragma once

#include "qt/widgets/pointer_sensitivity.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <utility>

class QKeyEvent;
class QMouseEvent;

// The text field of Spinbox and DoubleSpinbox. In drag mode it is read-only and a press-and-drag changes
// the value (right or up increases); a click without a drag switches to edit mode, an ordinary text
// field, until the focus leaves or it is clicked again. A double or triple click selects text as in any
// field and stays in edit mode. Edit mode that Tab began is not ended by a click: that click edits with
// the text selected, as a first click does. Presses on the spin box's own area (frame, arrows) are
// handled as presses here.
template <class T> class SpinboxLineEdit : public QLineEdit {
public:
    struct Mode {
        enum Enum { DRAG = 0, EDIT = 1 };
    };

    explicit SpinboxLineEdit(QWidget* parent);
    ~SpinboxLineEdit() override;

    void SetEditMode();
    void SetDragMode();
    void SetAlwaysEditable(bool on);
    typename Mode::Enum GetMode() const { return mMode; }
    bool IsCursorHidden() const { return mCursorHidden; }
    PointerSensitivity& GetSensitivity() { return mSensitivity; }

    // Return and Esc outside a dialog end the typing: the box keeps the number (Return) or drops what was
    // typed (Esc) and gives the keys back to the window. False where it leaves the key to the spin box and
    // the dialog (in a dialog, or when the box is not being typed into).
    bool EndTyping(QKeyEvent* event);
    // The value and text the box had when the typing began come back. False when nothing was typed.
    bool DropTyped();

    void HandleMousePress(QMouseEvent* event);
    void HandleMouseMove(QMouseEvent* event);
    void HandleMouseRelease(QMouseEvent* event);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    void StepLinear();
    void StepCyclic();
    void StepExponential();
    // The blank override cursor of a mouse drag must never outlive the drag.
    void RestoreCursor();
    // What the box showed when its typing began: Esc gives it back.
    void NoteTypingStart();
    void GiveKeysBack(QKeyEvent* event);

    T* mSpinbox;
    typename Mode::Enum mMode = Mode::DRAG;
    bool mAlwaysEditable = false;
    bool mPressed = false;
    bool mCursorHidden = false;
    bool mClickMayEdit = true;
    // Edit mode came with the focus from the keyboard (Tab), not from a click.
    bool mEditedFromKeyboard = false;
    // Since the last double click: a press within the double-click time is its triple click.
    QElapsedTimer mSinceDoubleClick;
    PointerSensitivity mSensitivity;
    decltype(std::declval<T>().value()) mValueAtStart{};
    QString mTextAtStart;
};
