/*
 * Turns key events into the portable text form in which shortcuts are stored, and uses it to
 * decide which action a press or release belongs to. KeyboardActionInterface keeps the current and
 * default shortcut plus a pseudo key, and converts between the stored "Meta" and the shown "Win".
 * KeyboardAction runs handlers that a replaceable factory installs at construction, with mPressed
 * pairing each release with an earlier press. KeyboardActionMenu leaves key handling to its
 * QAction and only keeps that command's key list in step with the stored shortcut.
 */
#include "qt/keyboard/keyboard_action.h"

#include <QAction>
#include <QKeyEvent>
#include <QList>

#include <algorithm>

namespace {

// Longer texts cannot be a real binding; they are refused rather than parsed.
constexpr int kMaxShortcutLength = 256;

// With the keypad flag left in, a digit on the keypad would be written "Num+5" and would not match
// a binding stored as "5".
const Qt::KeyboardModifiers kIgnoredModifiers = Qt::KeypadModifier | Qt::GroupSwitchModifier;

// A static inside the function is built on first use, so the factory is ready even for callers
// that run during static initialisation.
KeyboardAction::HandlerFactory& handler_factory()
{
    static KeyboardAction::HandlerFactory factory;
    return factory;
}

// Folding these keys to Meta lets one stored "Meta" binding answer to either side of the keyboard.
int fold_key(int key)
{
    switch (key) {
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return Qt::Key_Meta;
    default:
        return key;
    }
}

// The name of a modifier key, or empty for other keys.
QString modifier_key_name(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    case Qt::Key_Control:
        return QStringLiteral("Ctrl");
    case Qt::Key_Alt:
        return QStringLiteral("Alt");
    case Qt::Key_Meta:
        return QStringLiteral("Meta");
    default:
        return QString();
    }
}

// Must cover the same keys as modifier_key_name: key_event_text looks up the name first and then
// the flag of the same key.
Qt::KeyboardModifier modifier_of_key(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// The inverse of modifier_key_name, so both must use the same spelling. The comparison is
// case-sensitive, and 0 means that the text is not a lone modifier.
int key_of_modifier_name(const QString& name)
{
    if (name == QLatin1String("Shift"))
        return Qt::Key_Shift;
    if (name == QLatin1String("Ctrl"))
        return Qt::Key_Control;
    if (name == QLatin1String("Alt"))
        return Qt::Key_Alt;
    if (name == QLatin1String("Meta"))
        return Qt::Key_Meta;
    return 0;
}

} // namespace

int key_event_key(const QKeyEvent& event)
{
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown)
        return 0;
    return fold_key(key);
}

// Yields text such as "Ctrl+Z", or an empty text for an event without a usable key. The portable
// form does not depend on the interface language, so it can be compared directly with stored
// shortcuts.
QString key_event_text(const QKeyEvent& event)
{
    const int key = key_event_key(event);
    if (key == 0)
        return QString();
    Qt::KeyboardModifiers modifiers = event.modifiers() & ~kIgnoredModifiers;
    const QString modifierName = modifier_key_name(key);
    if (!modifierName.isEmpty()) {
        // A lone modifier is named; some platforms report its press without its own flag.
        const Qt::KeyboardModifier own = modifier_of_key(key);
        if (modifiers == own || modifiers == Qt::NoModifier)
            return modifierName;
    }
    return QKeySequence(key | int(modifiers)).toString(QKeySequence::PortableText);
}

// Splits a shortcut into the separate keys whose release can end it: "Ctrl+Shift+Z" gives Z, Shift
// and Control. Empty, overlong or unreadable text gives an empty list.
std::vector<int> shortcut_keys(const QString& shortcut)
{
    std::vector<int> keys;
    if (shortcut.isEmpty() || shortcut.size() > kMaxShortcutLength)
        return keys;
    // A lone modifier is stored by its bare name and is looked up here, ahead of the sequence
    // parser, which expects a key after the modifiers.
    if (const int modifierKey = key_of_modifier_name(shortcut)) {
        keys.push_back(modifierKey);
        return keys;
    }
    const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return keys;
    // Only the first step of a multi-step sequence counts. Its modifiers are packed into the same
    // integer as the key, so they are masked off below.
    const int combination = sequence[0];
    const int key = combination & ~int(Qt::KeyboardModifierMask);
    if (key == Qt::Key_unknown)
        return keys;
    if (key != 0)
        keys.push_back(fold_key(key));
    if (combination & Qt::ShiftModifier)
        keys.push_back(Qt::Key_Shift);
    if (combination & Qt::ControlModifier)
        keys.push_back(Qt::Key_Control);
    if (combination & Qt::AltModifier)
        keys.push_back(Qt::Key_Alt);
    if (combination & Qt::MetaModifier)
        keys.push_back(Qt::Key_Meta);
    return keys;
}

// One bad step refuses the whole sequence: in "Ctrl+K, Ctrl+C" both steps must have a known key
// besides their modifiers. Callers get an empty sequence, which they treat as no binding.
QKeySequence parse_stored_shortcut(const QString& shortcut)
{
    if (shortcut.isEmpty() || shortcut.size() > kMaxShortcutLength)
        return QKeySequence();
    const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    for (int i = 0; i < sequence.count(); ++i) {
        const int key = sequence[uint(i)] & ~int(Qt::KeyboardModifierMask);
        if (key == Qt::Key_unknown || key == 0)
            return QKeySequence();
    }
    return sequence;
}

// ---------------------------------------------------------------------------------------------------------

KeyboardActionInterface::KeyboardActionInterface(const QString& id, const QString& name,
                                                 const QString& shortcut, PainterQtInterface* painter,
                                                 bool pseudoKeyEditable, int pseudoKey)
    : mPainter(painter), mPseudoKeyEditable(pseudoKeyEditable), mId(id), mName(name), mShortcut(shortcut),
      mDefaultShortcut(shortcut), mPseudoKey(pseudoKey), mDefaultPseudoKey(pseudoKey)
{
}

KeyboardActionInterface::~KeyboardActionInterface() = default;

QString KeyboardActionInterface::ToDisplayForm(const QString& stored)
{
    QString shown = stored;
    return shown.replace(QLatin1String("Meta"), QLatin1String("Win"));
}

QString KeyboardActionInterface::ToStoredForm(const QString& shown)
{
    QString stored = shown;
    return stored.replace(QLatin1String("Win"), QLatin1String("Meta"));
}

// "Ctrl" with TOUCH gives "Ctrl+Touch", and an empty shortcut gives just "Touch". SplitPseudoKey
// undoes this, so the names and the "+" must stay the same in both.
QString KeyboardActionInterface::CombinedForm(const QString& shortcut, int pseudoKey)
{
    QString name;
    if (pseudoKey == PseudoKey::TOUCH)
        name = QStringLiteral("Touch");
    else if (pseudoKey == PseudoKey::ERASER)
        name = QStringLiteral("Eraser");
    if (name.isEmpty())
        return shortcut;
    return shortcut.isEmpty() ? name : shortcut + "+" + name;
}

QString KeyboardActionInterface::SplitPseudoKey(const QString& combined, int* pseudoKey)
{
    QString keys = combined;
    int found = PseudoKey::NONE;
    if (keys.endsWith(QLatin1String("Touch"))) {
        found = PseudoKey::TOUCH;
        // Six characters are the five of "Touch" and the "+" before it. For a lone "Touch" chop()
        // is asked for more than there is and simply empties the text. The 7 below follows the
        // same rule for "Eraser".
        keys.chop(6);
    } else if (keys.endsWith(QLatin1String("Eraser"))) {
        found = PseudoKey::ERASER;
        keys.chop(7);
    }
    if (pseudoKey)
        *pseudoKey = found;
    return keys;
}

// Pass keepMeta as true for text already in stored form; otherwise "Win" is turned into "Meta",
// the form Matches compares with.
void KeyboardActionInterface::SetShortcut(const QString& shortcut, bool keepMeta)
{
    mShortcut = keepMeta ? shortcut : ToStoredForm(shortcut);
}

void KeyboardActionInterface::SetDefaultShortcut(const QString& shortcut, bool keepMeta)
{
    mDefaultShortcut = keepMeta ? shortcut : ToStoredForm(shortcut);
}

void KeyboardActionInterface::SetAnyShortcut(bool toDefault, const QString& shortcut, bool keepMeta)
{
    if (toDefault)
        SetDefaultShortcut(shortcut, keepMeta);
    else
        SetShortcut(shortcut, keepMeta);
}

QString KeyboardActionInterface::GetAnyShortcut(bool useDefault, bool withPseudoKey, bool keepMeta) const
{
    const QString& text = useDefault ? mDefaultShortcut : mShortcut;
    const QString shown = keepMeta ? text : ToDisplayForm(text);
    if (!withPseudoKey)
        return shown;
    return CombinedForm(shown, useDefault ? mDefaultPseudoKey : mPseudoKey);
}

// The two flags stand in the opposite order in GetAnyShortcut. Both are bool, so a swapped call
// would still compile.
QString KeyboardActionInterface::GetShortcut(bool keepMeta, bool withPseudoKey) const
{
    return GetAnyShortcut(false, withPseudoKey, keepMeta);
}

QString KeyboardActionInterface::GetDefaultShortcut(bool withPseudoKey) const
{
    return GetAnyShortcut(true, withPseudoKey, false);
}

QString KeyboardActionInterface::GetShortcutHint() const
{
    if (mShortcut.isEmpty())
        return QString();
    return "(" + ToDisplayForm(mShortcut) + ")";
}

// A null event stands for a pseudo key without a keyboard key, which suits only an action with no
// shortcut. Otherwise the texts must be equal, so a stored shortcut has to be spelled as
// QKeySequence writes it: "Ctrl+Shift+Z" matches, "Shift+Ctrl+Z" does not.
bool KeyboardActionInterface::Matches(const QKeyEvent* event, int pseudoKey) const
{
    if (pseudoKey != mPseudoKey)
        return false;
    if (!event)
        return mShortcut.isEmpty();
    const QString text = key_event_text(*event);
    return !text.isEmpty() && text == mShortcut;
}

// Looser than Matches, as a release may come from any key of the combination: for "Ctrl+Z" letting
// go of either Ctrl or Z counts. NONE is ruled out at the end, or it would equal the NONE of every
// action without a pseudo key.
bool KeyboardActionInterface::ContainsKey(const QKeyEvent* event, int pseudoKey) const
{
    if (event) {
        const int key = key_event_key(*event);
        if (key != 0) {
            const std::vector<int> keys = shortcut_keys(mShortcut);
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                return true;
        }
    }
    return pseudoKey != PseudoKey::NONE && pseudoKey == mPseudoKey;
}

bool KeyboardActionInterface::OnKeyRelease(QKeyEvent* event, int pseudoKey)
{
    if (!mPressed)
        return false;
    // A held key produces repeated release events on some platforms; acting on them would end the
    // action while the key is still down.
    if (event && event->isAutoRepeat())
        return false;
    if (!ContainsKey(event, pseudoKey))
        return false;
    Release(false);
    return true;
}

void KeyboardActionInterface::Release(bool)
{
    mPressed = false;
}

// ---------------------------------------------------------------------------------------------------------

KeyboardAction::HandlerFactory KeyboardAction::SetHandlerFactory(HandlerFactory factory)
{
    // The old factory is returned so that a caller can put it back later. Actions already built
    // keep the handlers they have.
    HandlerFactory previous = std::move(handler_factory());
    handler_factory() = std::move(factory);
    return previous;
}

KeyboardAction::KeyboardAction(PainterQtInterface* painter, const QString& id, const QString& name,
                               const QString& shortcut, Id behaviour, ToolId::Enum tool,
                               bool pseudoKeyEditable, int pseudoKey, bool autoRepeat)
    : KeyboardActionInterface(id, name, shortcut, painter, pseudoKeyEditable, pseudoKey),
      mBehaviour(behaviour), mTool(tool), mAutoRepeat(autoRepeat)
{
    // Runs in the body, once the base and the members are set, because the factory receives this
    // object and may use them.
    CreateHandlers(behaviour, tool);
}

KeyboardAction::~KeyboardAction() = default;

void KeyboardAction::CreateHandlers(Id behaviour, ToolId::Enum tool)
{
    // Without a factory the action gets no handlers here; it still matches keys and tracks
    // mPressed.
    if (const HandlerFactory& factory = handler_factory())
        factory(*this, behaviour, tool);
}

bool KeyboardAction::OnKeyPress(QKeyEvent* event, int pseudoKey)
{
    // Repeated presses reach the handler only for actions that ask for them; these may run it many
    // times before the single release.
    if (event && event->isAutoRepeat() && !mAutoRepeat)
        return false;
    if (!Matches(event, pseudoKey))
        return false;
    // Set before the handler runs, so that a Release called from within it is not dropped as
    // having no press.
    mPressed = true;
    if (mPressHandler)
        mPressHandler();
    return true;
}

void KeyboardAction::Release(bool cancel)
{
    if (!mPressed)
        return;
    // Cleared before the handlers run, so a nested Release returns at once and neither handler
    // runs twice. A cancelled press runs the cancel handler first and then the release handler as
    // well.
    mPressed = false;
    if (cancel && mCancelHandler)
        mCancelHandler();
    if (mReleaseHandler)
        mReleaseHandler();
}

// ---------------------------------------------------------------------------------------------------------

KeyboardActionMenu::KeyboardActionMenu(PainterQtInterface* painter, QAction* action)
    : KeyboardActionInterface(action->property("id").toString(), action->property("name").toString(),
                              action->shortcut().toString(QKeySequence::PortableText), painter, false,
                              PseudoKey::NONE),
      mAction(action)
{
    // The initialiser list has already read from the action, so it must not be null. A property
    // that was never set reads as false here.
    mShowInPreferences = action->property("show_in_pref").toBool();
    mFurtherKeys = action->shortcuts();
    if (!mFurtherKeys.isEmpty())
        mFurtherKeys.removeFirst();
}

KeyboardActionMenu::~KeyboardActionMenu() = default;

void KeyboardActionMenu::SetShortcut(const QString& shortcut, bool keepMeta)
{
    // The base call comes first because the code below reads the converted text from mShortcut,
    // not the argument.
    KeyboardActionInterface::SetShortcut(shortcut, keepMeta);
    if (!mAction)
        return;
    // A cleared key takes every key of the command: the user asked for none.
    if (mShortcut.isEmpty()) {
        mAction->setShortcuts(QList<QKeySequence>());
        return;
    }
    // The menu command may answer to further sequences ("Zoom In" also takes "=" and the standard key);
    // only the first one is the binding that layouts store. The further ones are the command's own, as
    // the menu made them: a key given after a clear (by the user, Reset or Reset all) brings them back.
    QList<QKeySequence> sequences = mFurtherKeys;
    const QKeySequence primary = parse_stored_shortcut(mShortcut);
    // The new binding is taken out of the further keys before it goes to the front, so it cannot
    // appear twice. With further keys "=" and "Ctrl+P", setting "Ctrl+P" gives "Ctrl+P", "=". Text
    // that does not parse leaves just the further keys.
    sequences.removeAll(primary);
    if (!primary.isEmpty())
        sequences.prepend(primary);
    sequences.removeAll(QKeySequence());
    mAction->setShortcuts(sequences);
}

// Takes held keys, given as portable text, away from the command but keeps its primary binding
// even if that is held. It edits the action's present list and not mFurtherKeys, so the next
// SetShortcut with a key offers the withheld ones again.
void KeyboardActionMenu::WithholdFurtherKeys(const QSet<QString>& held)
{
    if (!mAction)
        return;
    const QKeySequence primary = parse_stored_shortcut(mShortcut);
    QList<QKeySequence> sequences = mAction->shortcuts();
    const int before = sequences.size();
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                   [&](const QKeySequence& s) {
                                       return s != primary &&
                                              held.contains(s.toString(QKeySequence::PortableText));
                                   }),
                    sequences.end());
    if (sequences.size() != before)
        mAction->setShortcuts(sequences);
}

QStringList KeyboardActionMenu::GetAlternateShortcuts() const
{
    QStringList keys;
    if (!mAction)
        return keys;
    const QList<QKeySequence> sequences = mAction->shortcuts();
    // Starts at 1 because SetShortcut puts a valid binding first in the list.
    for (int i = 1; i < sequences.size(); ++i)
        keys << ToDisplayForm(sequences[i].toString(QKeySequence::PortableText));
    return keys;
}

// Declines every key, since the QAction answers its shortcuts through Qt itself and handling them
// here too could run the command twice.
bool KeyboardActionMenu::OnKeyPress(QKeyEvent*, int)
{
    return false;
}

bool KeyboardActionMenu::OnKeyRelease(QKeyEvent*, int)
{
    return false;
}

// Nothing to undo: OnKeyPress above never marks a menu action as pressed.
void KeyboardActionMenu::Release(bool) {}
