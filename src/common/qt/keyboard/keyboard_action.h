#pragma once

#include "model/tool.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class PainterQtInterface;
class QKeyEvent;

// One user command that can be bound to a key (a key sequence in portable text, or a lone modifier
// such as "Ctrl") and optionally to a pseudo key: a finger on the canvas or the pen's eraser end.
// Shortcuts are stored with "Meta" for the logo key and shown with "Win".
class KeyboardActionInterface {
public:
    struct PseudoKey {
        enum Enum { NONE = 0, TOUCH = 1, ERASER = 2 };
    };

    KeyboardActionInterface(const QString& id, const QString& name, const QString& shortcut,
                            PainterQtInterface* painter, bool pseudoKeyEditable, int pseudoKey);
    virtual ~KeyboardActionInterface();
    KeyboardActionInterface(const KeyboardActionInterface&) = delete;
    KeyboardActionInterface& operator=(const KeyboardActionInterface&) = delete;

    virtual void SetShortcut(const QString& shortcut, bool keepMeta);
    virtual void SetDefaultShortcut(const QString& shortcut, bool keepMeta);
    // True when the press was taken.
    virtual bool OnKeyPress(QKeyEvent* event, int pseudoKey) = 0;
    // True when the release (of a key or a pseudo key) ended the pressed action.
    virtual bool OnKeyRelease(QKeyEvent* event, int pseudoKey);
    virtual void Release(bool cancel);
    // Keys the action also answers to beside its shortcut, in the shown form; none by default.
    virtual QStringList GetAlternateShortcuts() const { return {}; }

    void SetAnyShortcut(bool toDefault, const QString& shortcut, bool keepMeta);
    QString GetShortcut(bool keepMeta, bool withPseudoKey) const;
    QString GetDefaultShortcut(bool withPseudoKey) const;
    QString GetAnyShortcut(bool useDefault, bool withPseudoKey, bool keepMeta) const;
    // "(" + shown shortcut + ")", or empty without a shortcut; for tooltips.
    QString GetShortcutHint() const;

    // The exact press test: the event's full key text equals the shortcut and the pseudo keys are equal;
    // without an event the shortcut must be empty.
    bool Matches(const QKeyEvent* event, int pseudoKey) const;
    // The release test without the state checks: the released key is one of the shortcut's own keys
    // (the key or one of its modifiers), or the pseudo key is this action's non-zero one.
    bool ContainsKey(const QKeyEvent* event, int pseudoKey) const;

    const QString& GetId() const { return mId; }
    const QString& GetName() const { return mName; }
    const QString& GetKind() const { return mKind; }
    void SetKind(const QString& kind) { mKind = kind; }
    int GetPseudoKey() const { return mPseudoKey; }
    int GetDefaultPseudoKey() const { return mDefaultPseudoKey; }
    void SetPseudoKey(int pseudoKey) { mPseudoKey = pseudoKey; }
    void SetDefaultPseudoKey(int pseudoKey) { mDefaultPseudoKey = pseudoKey; }
    bool IsPressed() const { return mPressed; }
    bool IsShownInPreferences() const { return mShowInPreferences; }
    bool IsPseudoKeyEditable() const { return mPseudoKeyEditable; }
    PainterQtInterface* GetPainter() const { return mPainter; }

    // "Win" for "Meta", every occurrence, case-sensitive; and back.
    static QString ToDisplayForm(const QString& stored);
    static QString ToStoredForm(const QString& shown);
    // The shortcut with the pseudo key appended: "Touch", "Eraser", "Alt+Touch", "++Touch".
    static QString CombinedForm(const QString& shortcut, int pseudoKey);
    // Splits a combined text into the key part and the pseudo key.
    static QString SplitPseudoKey(const QString& combined, int* pseudoKey);

protected:
    PainterQtInterface* mPainter;
    bool mPressed = false;
    bool mShowInPreferences = true;
    bool mPseudoKeyEditable;
    QString mId;
    QString mName;
    QString mShortcut;
    QString mDefaultShortcut;
    QString mKind;
    int mPseudoKey;
    int mDefaultPseudoKey;
};

// A program action with press, release and cancel handlers chosen by its behaviour.
class KeyboardAction : public KeyboardActionInterface {
public:
    // The behaviours; the values are stable (layouts and the handler table refer to them).
    enum Id {
        SELECT_TOOL = 0,
        HOLD_TOOL = 1,
        MIX_MODE = 2,
        MOVE_CANVAS = 3,
        SHOW_WET = 5,
        FAST_DRY = 6,
        PLAY_ANIMATION = 7,
        ADD_KEYFRAME = 8,
        PREV_KEYFRAME = 9,
        NEXT_KEYFRAME = 10,
        PREV_FRAME = 11,
        NEXT_FRAME = 12,
        REMOVE_KEYFRAMES = 13,
        BRUSH_RESIZE = 14,
        INCREASE_BRUSH_SIZE = 15,
        DECREASE_BRUSH_SIZE = 16,
        ROTATE = 17,
        DEC_ANGLE = 18,
        INC_ANGLE = 19,
        RESET_ANGLE = 20,
        FLIP = 21,
        DRY_LAYER = 22,
        WET_LAYER = 23,
        MOVE_LAYERS_UP = 24,
        MOVE_LAYERS_DOWN = 25,
        SELECT_PREV_LAYER = 26,
        SELECT_NEXT_LAYER = 27,
        COLOR_CHANGE_HUE_P = 28,
        COLOR_CHANGE_HUE_M = 29,
        COLOR_CHANGE_SAT_P = 30,
        COLOR_CHANGE_SAT_M = 31,
        COLOR_CHANGE_LUM_P = 32,
        COLOR_CHANGE_LUM_M = 33,
        START_FLOW = 34,
        ENABLE_DISABLE_TILT = 35,
        LOADING_EMPTY = 36,
        LOADING_FULL = 37,
        LOADING_DIRTY = 38,
        LOADING_NORMAL = 39,
        SWITCH_ERASE_MODE = 40,
        REMOVE_OPENED_STENCIL = 41,
        SHOW_STENCILS = 42,
        SHOW_SELECTION = 43,
    };

    using Handler = std::function<void()>;
    // Fills an action's handlers from its behaviour and tool. The main window installs the one that acts
    // on the painter; without one, actions only change their pressed state.
    using HandlerFactory = std::function<void(KeyboardAction& action, Id behaviour, ToolId::Enum tool)>;
    // Installs the factory used by every action made afterwards; returns the previous one.
    static HandlerFactory SetHandlerFactory(HandlerFactory factory);

    KeyboardAction(PainterQtInterface* painter, const QString& id, const QString& name,
                   const QString& shortcut, Id behaviour, ToolId::Enum tool, bool pseudoKeyEditable,
                   int pseudoKey, bool autoRepeat);
    ~KeyboardAction() override;

    bool OnKeyPress(QKeyEvent* event, int pseudoKey) override;
    void Release(bool cancel) override;

    void SetPressHandler(Handler handler) { mPressHandler = std::move(handler); }
    void SetReleaseHandler(Handler handler) { mReleaseHandler = std::move(handler); }
    void SetCancelHandler(Handler handler) { mCancelHandler = std::move(handler); }
    bool HasPressHandler() const { return bool(mPressHandler); }
    bool HasReleaseHandler() const { return bool(mReleaseHandler); }
    bool HasCancelHandler() const { return bool(mCancelHandler); }

    Id GetBehaviour() const { return mBehaviour; }
    ToolId::Enum GetTool() const { return mTool; }
    bool IsAutoRepeat() const { return mAutoRepeat; }
    // Tap and hold actions share the loading and erase-mode behaviours; ids starting "hold" are holds.
    bool IsHoldAction() const { return mId.startsWith(QLatin1String("hold")); }

private:
    void CreateHandlers(Id behaviour, ToolId::Enum tool);

    Handler mPressHandler;
    Handler mReleaseHandler;
    Handler mCancelHandler;
    Id mBehaviour;
    ToolId::Enum mTool;
    bool mAutoRepeat;
};

// Mirrors a menu command: the toolkit's shortcut mechanism triggers it, so it never takes a press here;
// its binding is listed, stored in layouts and pushed back into the QAction.
class KeyboardActionMenu : public KeyboardActionInterface {
public:
    KeyboardActionMenu(PainterQtInterface* painter, QAction* action);
    ~KeyboardActionMenu() override;

    // Stores the text and gives the menu command its key sequence as the primary shortcut, followed by
    // the command's further keys as the menu made them. An empty text leaves the command without any
    // key; a text that is no valid key sequence leaves it only the further ones.
    void SetShortcut(const QString& shortcut, bool keepMeta) override;
    // The command's further keys ("=" beside "Ctrl+=" for Zoom In) in the shown form, primary left out.
    QStringList GetAlternateShortcuts() const override;
    bool OnKeyPress(QKeyEvent* event, int pseudoKey) override;
    bool OnKeyRelease(QKeyEvent* event, int pseudoKey) override;
    void Release(bool cancel) override;

    QAction* GetAction() const { return mAction; }
    // Takes from the menu command the further keys whose text (portable, with "Meta") is in `held`:
    // another command holds them. The next key given brings back those that are free by then.
    void WithholdFurtherKeys(const QSet<QString>& held);

private:
    QPointer<QAction> mAction;
    // The command's keys beside the first, as the menu made them.
    QList<QKeySequence> mFurtherKeys;
};

// The text of a key event as shortcuts are stored: the key with its modifiers in portable text
// ("Ctrl+[", "Space"), a lone modifier by its name ("Ctrl"), keypad keys as their ordinary keys, the logo
// key as Meta; empty for a key without code.
QString key_event_text(const QKeyEvent& event);
// The key of a key event with the logo and hyper keys folded into Key_Meta; 0 for a key without code.
int key_event_key(const QKeyEvent& event);
// The keys a shortcut is made of: the key and one key code per modifier; empty for an empty or
// unparsable shortcut.
std::vector<int> shortcut_keys(const QString& shortcut);
// A key sequence from stored text, or an empty one when the text has unknown keys or is too long.
QKeySequence parse_stored_shortcut(const QString& shortcut);
