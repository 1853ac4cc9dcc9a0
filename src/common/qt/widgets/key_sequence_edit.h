#pragma once

#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

class QTimer;

// A key event with the Super (Windows) keys read as the Meta modifier, as X11 reports them as keys of
// their own without the modifier on the press. The keyboard shortcuts share it.
struct NormalisedKey {
    int key;
    Qt::KeyboardModifiers modifiers;
};
NormalisedKey normalise_key(int key, Qt::KeyboardModifiers modifiers);
// "Win+Ctrl+Alt+Shift+" for the modifiers that are held, in that order.
QString modifier_prefix(Qt::KeyboardModifiers modifiers);

// A read-only field that captures one shortcut, such as Ctrl+Shift+S. The capture ends at the first
// release after the last press, or two seconds after it; then keySequenceChanged() is emitted. A
// modifier pressed alone is captured as "Ctrl", "Shift", "Alt" or "Win"; a further modifier clears the
// text and keeps what was stored, so Ctrl, Shift, S still ends as Ctrl+Shift+S.
class KeySequenceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KeySequenceEdit(QWidget* parent = nullptr);
    ~KeySequenceEdit() override;

    void SetKeySequence(const QString& text);
    QString GetKeySequence() const { return mKeySequence; }
    QTimer* GetTimer() const { return mSequenceTimer; }

signals:
    void keySequenceChanged();

public slots:
    void sequenceTimerElapsed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QString mKeySequence;
    QTimer* mSequenceTimer;
};
