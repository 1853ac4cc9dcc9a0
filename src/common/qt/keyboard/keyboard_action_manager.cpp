/*
 * Keeps the table of keyboard actions, moves bindings between that table and layout files, and
 * turns input events into presses and releases. An action carries two bindings, a default one and
 * an active one: loading a layout sets the defaults and, unless told otherwise, the active ones
 * too, while saving writes the active ones. Dispatch shares three pieces of state: the action that
 * took the last press, the list of pressed actions, and a copy of the held key event that pseudo
 * keys are later matched with. Init has to run first, because lookup, saving and dispatch all walk
 * the table it fills.
 */
#include "qt/keyboard/keyboard_action_manager.h"

#include "core/dbg.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/keyboard/keyboard_layout_file.h"
#include "qt/startup/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <stdexcept>

namespace {

// The text travels as UTF-8 because Init turns what() back with fromUtf8. Both ends must keep the
// same encoding, or a path with non-ASCII letters is garbled in the warning.
std::runtime_error layout_error(const QString& text)
{
    return std::runtime_error(text.toUtf8().toStdString());
}

QString open_error_text(const QString& path)
{
    return QCoreApplication::translate("QObject", "Can not open file '%1'").arg(path);
}

bool is_modifier_key(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

// The caller owns the copy. An event delivered by Qt lives only as long as its delivery, while the
// manager needs the key later, when a touch or the eraser arrives.
QKeyEvent* copy_key_event(const QKeyEvent& event)
{
    return new QKeyEvent(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                         event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                         event.isAutoRepeat(), ushort(event.count()));
}

} // namespace

KeyboardActionManager& KeyboardActionManager::Instance()
{
    static KeyboardActionManager manager;
    return manager;
}

KeyboardActionManager::KeyboardActionManager()
{
    init_tavrine_resources();
}

KeyboardActionManager::~KeyboardActionManager() = default;

void KeyboardActionManager::Init(PainterQtInterface* painter, QMenuBar* menuBar)
{
    // A second main window in one process (tests) starts from nothing again.
    ReleaseHeldAction();
    // The release above has to come before this: it cancels the pressed actions and drops the
    // pointers in mHeldAction and mPressed, which would otherwise keep actions of the old table
    // alive.
    mActions.clear();
    mCategories.clear();
    mPainter = painter;
    CreateActions(menuBar);

    // The built-in layout first, then the user's over it, so that actions the user's file does not list
    // (new ones, or a hand-edited file) keep the built-in bindings.
    LoadLayout(QString::fromLatin1(kBuiltInLayoutName), false);
    const QString name = LayoutName();
    // Under this name the user's layout is the one just applied, so a second read would add
    // nothing.
    if (name == QLatin1String(kBuiltInLayoutName)) {
        WarnAboutConflicts();
        return;
    }
    // A file that cannot be opened arrives as an exception, a partly read one as a returned text.
    // Both end in the same warning, and start-up goes on with the bindings applied so far.
    QString problem;
    try {
        problem = LoadLayout(name, false);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty()) {
        const QString text = QCoreApplication::translate(
                                 "QObject", "The keyboard layout '%1' could not be read completely: %2")
                                 .arg(UserLayoutPath(name), problem);
        print_warning(text);
        show_warning(text);
    }
    WarnAboutConflicts();
}

QStringList KeyboardActionManager::FindConflicts() const
{
    // Groups the action ids by their binding text, so only identical texts count as a conflict.
    // Actions without a binding are left out, since many may have none. Two ids "a" and "b" on
    // "Ctrl+K" give the line "Ctrl+K: a, b".
    QMap<QString, QStringList> users;
    for (const ActionPtr& action : AllActions()) {
        const QString binding = action->GetShortcut(true, true);
        if (!binding.isEmpty())
            users[binding] << action->GetId();
    }
    QStringList conflicts;
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        if (it.value().size() > 1)
            conflicts << it.key() + ": " + it.value().join(", ");
    return conflicts;
}

void KeyboardActionManager::WarnAboutConflicts() const
{
    // The first action in visiting order takes such a key; the others never see it.
    for (const QString& conflict : FindConflicts())
        print_warning("Keyboard actions share a shortcut, only the first one takes it: " + conflict);
}

QString KeyboardActionManager::LayoutName()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("shortcut"));
    const QString name = settings.value(QStringLiteral("filename")).toString();
    settings.endGroup();
    // An empty stored name fails this check as well and so also gives "active".
    if (!IsValidLayoutName(name)) {
        print_warning(
            QStringLiteral("The keyboard layout name '%1' is not a plain name; using 'active'").arg(name));
        return QStringLiteral("active");
    }
    return name;
}

bool KeyboardActionManager::IsValidLayoutName(const QString& name)
{
    // The name becomes part of a file path in UserLayoutPath, which is why dots and separators are
    // not in the set: "my-keys_2" passes, "../x" and an empty name do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(name).hasMatch();
}

QString KeyboardActionManager::UserLayoutPath(const QString& name)
{
    return user_data_path() + "/Keyboard/keyboard_" + name + ".xml";
}

KeyboardActionManager::ActionList KeyboardActionManager::AllActions() const
{
    // The list is a copy holding a reference to each action, so a caller can keep iterating over
    // it whatever happens to mActions meanwhile. Its order matters: KeyPress stops at the first
    // action that takes the key.
    ActionList all;
    for (auto it = mActions.cbegin(); it != mActions.cend(); ++it)
        all.insert(all.end(), it.value().begin(), it.value().end());
    return all;
}

KeyboardActionManager::ActionPtr KeyboardActionManager::GetAction(const QString& id) const
{
    for (auto it = mActions.cbegin(); it != mActions.cend(); ++it)
        for (const ActionPtr& action : it.value())
            if (action->GetId() == id)
                return action;
    return ActionPtr();
}

void KeyboardActionManager::StoreShortcutsAsDefaults()
{
    for (const ActionPtr& action : AllActions()) {
        // Keys and pseudo key are set by separate calls, as in ApplyLayoutEntry, so both have to
        // be copied to carry over a whole binding.
        action->SetDefaultShortcut(action->GetShortcut(false, false), false);
        action->SetDefaultPseudoKey(action->GetPseudoKey());
    }
}

void KeyboardActionManager::ApplyDefaultShortcuts()
{
    for (const ActionPtr& action : AllActions()) {
        action->SetShortcut(action->GetDefaultShortcut(false), false);
        action->SetPseudoKey(action->GetDefaultPseudoKey());
    }
    // This must follow the loop, as the set of taken keys is known only once every action has its
    // new binding.
    WithholdTakenFurtherKeys();
}

void KeyboardActionManager::WithholdTakenFurtherKeys()
{
    // Works in two passes over the same list: the first collects every active binding, the second
    // hands the complete set to the menu actions. In a single pass, a menu action would miss keys
    // held by actions after it.
    const ActionList all = AllActions();
    QSet<QString> held;
    for (const ActionPtr& action : all) {
        const QString binding = action->GetShortcut(true, true);
        if (!binding.isEmpty())
            held.insert(binding);
    }
    for (const ActionPtr& action : all)
        if (auto* menu = dynamic_cast<KeyboardActionMenu*>(action.get()))
            menu->WithholdFurtherKeys(held);
}

void KeyboardActionManager::SaveCurrentLayout()
{
    // SaveLayout writes the active bindings, so the defaults must become active first; in the
    // other order the file would get the previous ones.
    ApplyDefaultShortcuts();
    SaveLayout(LayoutName());
}

void KeyboardActionManager::ResetDefaultShortcuts()
{
    // The true limits the load to the defaults. They take effect with ApplyDefaultShortcuts or
    // SaveCurrentLayout.
    LoadLayout(QString::fromLatin1(kBuiltInLayoutName), true);
}

void KeyboardActionManager::ResetDefaultShortcut(const QString& id)
{
    // Parses the built-in document afresh for this one action and touches only its default
    // binding. If the document cannot be read, the id has no action, or no element carries the id,
    // nothing changes.
    QFile file(QString::fromLatin1(kBuiltInLayout));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument document;
    if (!document.setContent(&file))
        return;
    const ActionPtr action = GetAction(id);
    if (!action)
        return;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.attribute(QStringLiteral("id")) != id)
            continue;
        int pseudoKey = 0;
        const QString keys = KeyboardActionInterface::SplitPseudoKey(
            element.attribute(QStringLiteral("shortcut")), &pseudoKey);
        action->SetDefaultPseudoKey(pseudoKey);
        action->SetDefaultShortcut(keys, true);
        return;
    }
}

void KeyboardActionManager::ApplyLayoutEntry(const QString& id, const QString& combined, bool defaultsOnly)
{
    const ActionPtr action = GetAction(id);
    if (!action)
        return;
    int pseudoKey = 0;
    const QString keys = KeyboardActionInterface::SplitPseudoKey(combined, &pseudoKey);
    // The default is set in both modes, so after a load it matches the layout read last, even when
    // the active binding is left alone.
    action->SetDefaultPseudoKey(pseudoKey);
    action->SetDefaultShortcut(keys, true);
    if (!defaultsOnly) {
        action->SetPseudoKey(pseudoKey);
        action->SetShortcut(keys, true);
    }
}

QString KeyboardActionManager::LoadLayout(const QString& name, bool defaultsOnly)
{
    // The built-in layout is also the fallback for a user name without a file, so a start before
    // anything was saved is no error.
    QString path = QString::fromLatin1(kBuiltInLayout);
    if (name != QLatin1String(kBuiltInLayoutName)) {
        const QString userPath = UserLayoutPath(name);
        if (QFileInfo::exists(userPath))
            path = userPath;
    }
    if (!QFileInfo::exists(path))
        return QString();
    QFile file(path);
    // exists() is true for a folder too, hence the isFile() check; a folder is reported like a
    // file that cannot be opened.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw layout_error(open_error_text(path));
    // The limit is 1024 * 1024 = 1048576 bytes, and a file of exactly that size is still read.
    // Above it no entry is applied.
    if (file.size() > kMaxLayoutFileSize)
        return QCoreApplication::translate("QObject", "The file is larger than %1 bytes.")
            .arg(kMaxLayoutFileSize);
    const KeyboardLayoutReadResult result = read_keyboard_layout(file);
    // Entries are applied even when result.problem is set. They go in document order, so for a
    // repeated id the last one stands.
    for (const KeyboardLayoutEntry& entry : result.entries)
        ApplyLayoutEntry(entry.id, entry.shortcut, defaultsOnly);
    if (!defaultsOnly)
        WithholdTakenFurtherKeys();
    return result.problem;
}

void KeyboardActionManager::SaveLayout(const QString& name)
{
    // The check comes before the path is built from the name. LayoutName can return "default", in
    // which case SaveCurrentLayout ends here with the exception.
    if (name == QLatin1String(kBuiltInLayoutName) || !IsValidLayoutName(name))
        throw layout_error(QCoreApplication::translate(
                               "QObject", "The keyboard layout can not be saved under the name '%1'.")
                               .arg(name));
    const QString path = UserLayoutPath(name);
    // The result of mkpath is not looked at, because a missing folder makes the open in
    // write_keyboard_layout_file fail and throw.
    if (!QFileInfo::exists(path))
        QDir().mkpath(QFileInfo(path).absolutePath());
    std::vector<KeyboardLayoutEntry> entries;
    // Actions without a binding are written too. If they were left out, the built-in binding would
    // come back at the next start, as Init applies the user's layout over it.
    for (const ActionPtr& action : AllActions())
        entries.push_back({action->GetId(), action->GetShortcut(true, true)});
    write_keyboard_layout_file(path, entries);
}

// ---------------------------------------------------------------------------------------------------------
// Dispatch

void KeyboardActionManager::ForgetPressed(const ActionPtr& action)
{
    // The argument must not refer to an element of mPressed itself, since std::remove moves
    // elements while it compares; the callers pass pointers from lists or variables of their own.
    mPressed.erase(std::remove(mPressed.begin(), mPressed.end(), action), mPressed.end());
    if (mHeldAction == action)
        mHeldAction.reset();
}

void KeyboardActionManager::PrunePressed()
{
    // Actions can end without a key release, for example through the Release(true) loop in
    // KeyPress. Only mPressed is tidied here; mHeldAction stays as it is.
    mPressed.erase(std::remove_if(mPressed.begin(), mPressed.end(),
                                  [](const ActionPtr& action) { return !action->IsPressed(); }),
                   mPressed.end());
}

bool KeyboardActionManager::KeyPress(QKeyEvent* event)
{
    if (!event)
        return false;
    const bool repeat = event->isAutoRepeat();
    // The copy is kept even if no action takes the key, because PressPseudoKey matches a later
    // touch or eraser against it. Repeats come from the key already stored.
    if (!repeat)
        mHeldKeyEvent.reset(copy_key_event(*event));

    // A key pressed together with a modifier cancels what the modifier alone keeps active (the keypad
    // and group flags are no modifiers a user holds).
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Pressing Shift alone does not get in here, as the key itself is a modifier. Pressing A while
    // Shift is down does, and then every action is released before A is offered.
    if (!repeat && !is_modifier_key(key_event_key(*event)) && modifiers != Qt::NoModifier) {
        for (const ActionPtr& action : AllActions())
            action->Release(true);
        PrunePressed();
    }

    for (const ActionPtr& action : AllActions()) {
        if (action->OnKeyPress(event, KeyboardActionInterface::PseudoKey::NONE)) {
            mHeldAction = action;
            // An auto-repeated press can be taken by an action that is already listed; a second
            // entry would offer it the same release twice.
            if (std::find(mPressed.begin(), mPressed.end(), action) == mPressed.end())
                mPressed.push_back(action);
            return true;
        }
    }
    return false;
}

bool KeyboardActionManager::KeyRelease(QKeyEvent* event)
{
    if (!event)
        return false;
    // Auto-repeat can send releases while the key is still physically down, so only a real release
    // forgets the key.
    if (!event->isAutoRepeat())
        mHeldKeyEvent.reset();
    PrunePressed();
    // The candidates are gathered in a list of their own because ForgetPressed changes mHeldAction
    // and mPressed inside the loop below. The loop does not stop at the first success: one key
    // release may end several actions.
    ActionList candidates;
    if (mHeldAction)
        candidates.push_back(mHeldAction);
    for (const ActionPtr& action : mPressed)
        if (action != mHeldAction)
            candidates.push_back(action);
    bool released = false;
    for (const ActionPtr& action : candidates) {
        if (action->OnKeyRelease(event, KeyboardActionInterface::PseudoKey::NONE)) {
            ForgetPressed(action);
            released = true;
        }
    }
    return released;
}

void KeyboardActionManager::ReleaseHeldAction()
{
    ActionList candidates;
    if (mHeldAction)
        candidates.push_back(mHeldAction);
    for (const ActionPtr& action : mPressed)
        if (action != mHeldAction)
            candidates.push_back(action);
    // The shared state is emptied before the calls to Release, so code that runs from them and
    // comes back to the manager finds nothing pressed and cancels nothing twice.
    mHeldAction.reset();
    mPressed.clear();
    for (const ActionPtr& action : candidates)
        action->Release(true);
    mHeldKeyEvent.reset();
}

int KeyboardActionManager::PseudoKeyOf(QTouchEvent* touch, QTabletEvent* tablet)
{
    // A tablet event decides alone, even if a touch event is passed with it. A pen that is not
    // using its eraser end gives NONE, on which both callers return at once.
    if (tablet)
        return tablet->pointerType() == QTabletEvent::Eraser ? KeyboardActionInterface::PseudoKey::ERASER
                                                             : KeyboardActionInterface::PseudoKey::NONE;
    if (touch)
        return KeyboardActionInterface::PseudoKey::TOUCH;
    return KeyboardActionInterface::PseudoKey::NONE;
}

void KeyboardActionManager::PressPseudoKey(QTouchEvent* touch, QTabletEvent* tablet)
{
    const int pseudoKey = PseudoKeyOf(touch, tablet);
    if (pseudoKey == KeyboardActionInterface::PseudoKey::NONE)
        return;
    const ActionList all = AllActions();
    // Asks without pressing anything, so that a touch no action wants leaves the held action
    // running. The key event is null here when no key is down.
    const bool anyMatch = std::any_of(all.begin(), all.end(), [&](const ActionPtr& action) {
        return action->Matches(mHeldKeyEvent.get(), pseudoKey);
    });
    if (!anyMatch)
        return;
    if (mHeldAction) {
        // The local copy is needed because ForgetPressed empties mHeldAction before Release is
        // called. With Alt holding one action and another bound to "Alt+Touch", a touch cancels
        // the first here, and the loop below then starts the second.
        const ActionPtr held = mHeldAction;
        ForgetPressed(held);
        held->Release(true);
    }
    for (const ActionPtr& action : all) {
        if (action->OnKeyPress(mHeldKeyEvent.get(), pseudoKey)) {
            mHeldAction = action;
            if (std::find(mPressed.begin(), mPressed.end(), action) == mPressed.end())
                mPressed.push_back(action);
            return;
        }
    }
}

void KeyboardActionManager::ReleasePseudoKey(QTouchEvent* touch, QTabletEvent* tablet)
{
    const int pseudoKey = PseudoKeyOf(touch, tablet);
    if (pseudoKey == KeyboardActionInterface::PseudoKey::NONE)
        return;
    PrunePressed();
    ActionList candidates;
    if (mHeldAction)
        candidates.push_back(mHeldAction);
    for (const ActionPtr& action : mPressed)
        if (action != mHeldAction)
            candidates.push_back(action);
    // The null event marks the end of a pseudo key rather than of a keyboard key. mHeldKeyEvent
    // stays, since the key may still be down for the next touch.
    for (const ActionPtr& action : candidates)
        if (action->OnKeyRelease(nullptr, pseudoKey))
            ForgetPressed(action);
}
