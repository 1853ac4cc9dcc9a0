#pragma once

#include "qt/keyboard/keyboard_action.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PainterQtInterface;
class QKeyEvent;
class QMenuBar;
class QTabletEvent;
class QTouchEvent;

// The one owner of every keyboard action: the program's own actions and the menu commands, grouped by
// category. It loads the built-in layout and the user's layout over it at start-up, saves the user's
// layout for the preferences, hands actions out by id and turns key presses, key releases and pseudo keys
// (touch, the pen's eraser end) into presses and releases of the actions.
//
// GUI thread only.
class KeyboardActionManager {
public:
    using ActionPtr = std::shared_ptr<KeyboardActionInterface>;
    using ActionList = std::vector<ActionPtr>;
    using ActionMap = QMap<QString, ActionList>;

    static constexpr const char* kBuiltInLayout = ":/configs/keyboard_default.xml";
    static constexpr const char* kBuiltInLayoutName = "default";
    // A full layout is a few kilobytes; larger files are refused unread.
    static constexpr qint64 kMaxLayoutFileSize = 1024 * 1024;

    // The program's instance, made on first use.
    static KeyboardActionManager& Instance();

    // Tests make instances of their own; the program uses Instance().
    KeyboardActionManager();
    ~KeyboardActionManager();
    KeyboardActionManager(const KeyboardActionManager&) = delete;
    KeyboardActionManager& operator=(const KeyboardActionManager&) = delete;

    // Once, after the main window built its menus: makes every action (menu commands of menuBar that
    // carry the property "id", then the program's own), applies the built-in layout and the user's layout
    // over it. A user layout that cannot be read is reported with a warning; the built-in one stays.
    void Init(PainterQtInterface* painter, QMenuBar* menuBar);

    // The first action with this id, or empty.
    ActionPtr GetAction(const QString& id) const;
    const ActionMap& GetActions() const { return mActions; }
    // Category names in display order.
    const QList<QString>& GetCategories() const { return mCategories; }
    PainterQtInterface* GetPainter() const { return mPainter; }

    // Makes the default bindings active and writes them to the user's layout. Throws std::runtime_error
    // with a user text when the file cannot be written; the bindings are active then anyway.
    void SaveCurrentLayout();
    // Every action: active binding := default binding.
    void ApplyDefaultShortcuts();
    // Every action: default binding := active binding.
    void StoreShortcutsAsDefaults();
    // Default bindings := the built-in layout's bindings (active ones unchanged).
    void ResetDefaultShortcuts();
    void ResetDefaultShortcut(const QString& id);

    // Reads the layout of that name ("default": the built-in one; another name: the user's file, else the
    // built-in one) into the actions: default bindings, and the active ones unless defaultsOnly. Throws
    // std::runtime_error "Can not open file '%1'" when an existing file cannot be opened. Returns a
    // warning text when the file was too large or malformed (what was read before the fault is applied),
    // else an empty text.
    QString LoadLayout(const QString& name, bool defaultsOnly);
    // Writes every action into the user file of that name through a temporary file renamed over it.
    // Throws std::runtime_error when it cannot be written or the name is "default" or not a plain name.
    void SaveLayout(const QString& name);

    // The user's layout name from the settings ("shortcut"/"filename"); "active" when the stored name is
    // not a plain name of letters, digits, "-" and "_".
    static QString LayoutName();
    static bool IsValidLayoutName(const QString& name);
    // "<data folder>/Keyboard/keyboard_<name>.xml".
    static QString UserLayoutPath(const QString& name);

    // Bindings that more than one action has, as "<binding>: <id>, <id>"; empty for a sound layout.
    QStringList FindConflicts() const;

    // Key dispatch. True when an action took the press or ended with the release.
    bool KeyPress(QKeyEvent* event);
    bool KeyRelease(QKeyEvent* event);
    // Cancels every pressed action (the held one first) and forgets the held key.
    void ReleaseHeldAction();
    void PressPseudoKey(QTouchEvent* touch, QTabletEvent* tablet);
    void ReleasePseudoKey(QTouchEvent* touch, QTabletEvent* tablet);
    // The action that took the last press; empty when none.
    ActionPtr GetHeldAction() const { return mHeldAction; }
    // The key press held down, or null.
    const QKeyEvent* GetHeldKeyEvent() const { return mHeldKeyEvent.get(); }

    // Creators of the program actions, as the catalogue uses them.
    std::shared_ptr<KeyboardAction> CreateAction(const char* id, const QString& name, const char* shortcut,
                                                 KeyboardAction::Id behaviour);
    std::shared_ptr<KeyboardAction> CreateToolAction(const char* id, const QString& name,
                                                     const char* shortcut, KeyboardAction::Id behaviour,
                                                     ToolId::Enum tool);
    std::shared_ptr<KeyboardAction> CreateHoldAction(const char* id, const QString& name,
                                                     const char* shortcut, KeyboardAction::Id behaviour,
                                                     ToolId::Enum tool);
    std::shared_ptr<KeyboardAction> CreateActionFull(const char* id, const QString& name,
                                                     const char* shortcut, KeyboardAction::Id behaviour,
                                                     ToolId::Enum tool, bool pseudoKeyEditable, int pseudoKey,
                                                     bool autoRepeat);

private:
    void CreateActions(QMenuBar* menuBar);
    void CreateMenuActions(QMenuBar* menuBar);
    void CreateProgramActions();
    void RegisterCategory(const QString& name, ActionList list, bool merge);
    // Every action in visiting order: categories by name, then catalogue order.
    ActionList AllActions() const;
    // After bindings change: a menu command's further keys ("=" of Zoom In) stay only where no other
    // command holds them. One may have taken such a key while the menu command had none.
    void WithholdTakenFurtherKeys();
    void ApplyLayoutEntry(const QString& id, const QString& combined, bool defaultsOnly);
    void WarnAboutConflicts() const;
    void ForgetPressed(const ActionPtr& action);
    void PrunePressed();
    static int PseudoKeyOf(QTouchEvent* touch, QTabletEvent* tablet);

    ActionMap mActions;
    QList<QString> mCategories;
    PainterQtInterface* mPainter = nullptr;
    ActionPtr mHeldAction;
    std::unique_ptr<QKeyEvent> mHeldKeyEvent;
    // Every action pressed and not yet released; a key release is offered to all of them, so a hold
    // action ends with its key even after another key was tapped meanwhile.
    ActionList mPressed;
};
