#include "qt/widgets/key_sequence_edit.h"

#include <QKeySequence>
#include <QTimer>

NormalisedKey normalise_key(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Super_L || key == Qt::Key_Super_R)
        return {Qt::Key_Meta, modifiers | Qt::MetaModifier};
    return {key, modifiers};
}

QString modifier_prefix(Qt::KeyboardModifiers mods)
{
    QString text;
    if (mods & Qt::MetaModifier)
        text += QStringLiteral("Win+");
    if (mods & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (mods & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (mods & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    return text;
}

KeySequenceEdit::KeySequenceEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setPlaceholderText(tr("Press shortcut"));
    mSequenceTimer = new QTimer(this);
    mSequenceTimer->setSingleShot(true);
    connect(mSequenceTimer, &QTimer::timeout, this, &KeySequenceEdit::sequenceTimerElapsed);
}

KeySequenceEdit::~KeySequenceEdit() = default;

void KeySequenceEdit::SetKeySequence(const QString& text)
{
    mKeySequence = text;
    setText(text);
}

void KeySequenceEdit::sequenceTimerElapsed()
{
    emit keySequenceChanged();
}

void KeySequenceEdit::keyPressEvent(QKeyEvent* event)
{
    const NormalisedKey k = normalise_key(event->key(), event->modifiers());
    const Qt::KeyboardModifiers mods =
        k.modifiers & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    setReadOnly(true);
    if (k.key == Qt::Key_Shift || k.key == Qt::Key_Control || k.key == Qt::Key_Meta || k.key == Qt::Key_Alt ||
        k.key == Qt::Key_AltGr) {
        // A modifier alone is a shortcut of its own (the hold actions use them). The toolkit reports a
        // modifier key's own bit as it will be after the press, which depends on the platform, so the
        // bit of the key itself is added before the comparison.
        Qt::KeyboardModifiers held = mods;
        if (k.key == Qt::Key_Shift)
            held |= Qt::ShiftModifier;
        else if (k.key == Qt::Key_Control)
            held |= Qt::ControlModifier;
        else if (k.key == Qt::Key_Meta)
            held |= Qt::MetaModifier;
        else if (k.key == Qt::Key_Alt)
            held |= Qt::AltModifier;
        QString alone;
        if (k.key == Qt::Key_Shift && held == Qt::ShiftModifier)
            alone = QStringLiteral("Shift");
        else if (k.key == Qt::Key_Control && held == Qt::ControlModifier)
            alone = QStringLiteral("Ctrl");
        else if (k.key == Qt::Key_Alt && held == Qt::AltModifier)
            alone = QStringLiteral("Alt");
        else if (k.key == Qt::Key_Meta && held == Qt::MetaModifier)
            alone = QStringLiteral("Win");
        if (alone.isEmpty()) {
            // A second modifier: the capture goes on with what was stored.
            clear();
        } else {
            mKeySequence = alone;
            setText(mKeySequence);
        }
        mSequenceTimer->stop();
        mSequenceTimer->start(2000);
        return;
    }
    mKeySequence = modifier_prefix(mods) + QKeySequence(k.key).toString(QKeySequence::PortableText);
    setText(mKeySequence);
    mSequenceTimer->stop();
    mSequenceTimer->start(2000);
}

void KeySequenceEdit::keyReleaseEvent(QKeyEvent*)
{
    if (!mKeySequence.isEmpty() && mSequenceTimer->isActive()) {
        emit keySequenceChanged();
        mSequenceTimer->stop();
    }
}
