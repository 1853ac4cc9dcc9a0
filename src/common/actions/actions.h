#pragma once

#include "actions/action.h"
#include "core/callbacks.h"
#include "core/named_mutex.h"
#include "core/scoped_guard.h"

#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MultiAction;

// Where the history reads the memory figures of its budget. Every member may be replaced (tests fake
// the figures); System() gives the machine's own and the setting general/memory.
struct ActionsMemoryStatus {
    std::function<std::uint64_t()> totalPhysical;     // bytes; 0 skips the budget
    std::function<std::uint64_t()> availablePhysical; // bytes
    std::function<std::uint64_t()> processUsage;      // working set of this process, bytes
    std::function<std::uint64_t()> processLimit;      // general/memory, bytes

    static ActionsMemoryStatus System();
    // The setting general/memory as a 64-bit byte count; an unreadable value gives the built-in default.
    static std::uint64_t ReadMemorySetting();
    // The least free physical memory the budget keeps for a machine of that many bytes.
    static std::uint64_t FreeMemoryFloor(std::uint64_t totalPhysical);
};

// The undo history of the open document. Owns every action handed to Add, whatever Add decides.
// Every operation may be called from any thread; the lock is never held while an action's Undo or Redo
// runs.
class Actions {
public:
    using ActionCallbacks = Callbacks_Impl<CALLBACKS_THREADED, ActionType::Enum>;
    using StepCallbacks = Callbacks_Impl<CALLBACKS_THREADED>;

    static constexpr int kMaxActions = 100;
    static constexpr float kFreeFactor = 0.2f;

    Actions();
    ~Actions();
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    // Records the action (see the rules in actions.cpp). True when it was stored, or merged into the
    // current entry and that entry still has changes.
    bool Add(Action* action);
    bool Add(std::unique_ptr<Action> action) { return Add(action.release()); }

    // Reverts the current entry and returns it; null when nothing could be undone or the undo failed
    // (the failure is shown under "Unable to undo your action.").
    Action* Undo();
    // Undoes up to count entries, then deletes the redo tail.
    void UndoSteps(int count);
    // Undoes the entry of that serial number (Action::GetSerial) only if it is the current one, checked and
    // taken out of the history under the lock, so that a step another thread records meanwhile is neither
    // undone instead nor able to free it; the redo tail goes too and the undone entry is deleted. False
    // when that entry was not current (it may be gone: a newer entry never has its number) or its undo
    // failed (shown as Undo's are; the entry is back in the history).
    bool UndoIfCurrent(std::uint64_t serial);
    // Steps that may yet be given up (a selected part lifted into its frame records its cut at once): the
    // redo steps are set aside while they are recorded, not deleted. RestoreRedoAside puts them back after
    // the current step once those steps were undone; DropRedoAside deletes them once the steps are kept.
    void SetRedoAside();
    void RestoreRedoAside();
    void DropRedoAside();
    // Re-applies the entry after the current one; null when there is none or the redo failed.
    Action* Redo();

    bool CanUndo();
    bool CanRedo();
    // What Undo and Redo would take now, for the commands that name their step: whether there is a step
    // each way and its kind (a group counts as its first child of another kind than a selection).
    // serial grows with every reading, of every history, so that a listener told twice out of order
    // keeps the later reading.
    struct StepState {
        bool canUndo = false;
        bool canRedo = false;
        // An ActionType or a StepName kind.
        int undoType = ActionType::MULTIACTION;
        int redoType = ActionType::MULTIACTION;
        // The steps that can be undone (a stroke not recorded yet not counted).
        int undoable = 0;
        std::uint64_t serial = 0;
    };
    StepState GetStepState();
    // These hand out an entry that a recording in another thread may delete as soon as they return
    // (a trim over the memory budget, a redo tail cut): an entry to be looked into goes through
    // UseCurrentAction; the pointers are fit for comparing only.
    Action* GetCurrentAction();
    Action* GetNextAction();
    Action* GetPreviousAction();
    Action* GetUndoAction();
    Action* GetRedoAction();
    // Runs use on the current entry (null when there is none) with the history's lock held, so that a
    // recording in another thread cannot delete or replace the entry meanwhile. use takes no other lock
    // and waits for no other thread; what it throws goes on after the lock is let go.
    void UseCurrentAction(const std::function<void(Action*)>& use);
    // Runs use on the done entries, the current one first and then back from it, with the history's
    // lock held, until use returns false. The entry in use and those after it stay meanwhile: the relief
    // for memory (FreeOldestActions) frees only older ones. use takes no other lock and waits for no
    // other thread; what it throws goes on after the lock is let go.
    void UseDoneActions(const std::function<bool(Action*)>& use);
    // The serial number of the current entry / of entry index; 0 when there is none.
    std::uint64_t GetCurrentSerial();
    std::uint64_t GetSerialAt(int index);

    // The next recorded action starts a new entry / may fold into the current one again.
    void CloseCurrentAction();
    void ReopenCurrentAction();
    // Actions recorded between the two calls form one group entry.
    void BeginMultiAction();
    void EndMultiAction();
    // false blocks recording (new actions are dropped), true unblocks; the calls nest.
    void CreateNewActions(bool enable);
    bool IsRecordingBlocked();
    // Whether the calling thread holds a block itself. Work handed to another thread takes only such a
    // block along: one that another thread holds for the moment (the painter inside an undo or a dry)
    // is no part of the handing thread's request.
    bool IsRecordingBlockedHere() const;

    void Clear();
    // Frees the oldest fifth of the entries under memory pressure, always keeping the current one.
    bool FreeOldestActions();
    void RemoveRedoActions();
    // Deletes old done entries while the process, with room bytes more, uses more than its budget,
    // keeping the newest keep done entries (at least the current one). One entry first, then batches of
    // the oldest entries whose data (GetDataSize) holds less than half of what is still over (an entry
    // that counts nothing, or that would cover the excess, goes alone); the freed memory is handed back
    // to the system once per batch, not once per entry. A batch that gives nothing back ends the trim,
    // unless it was too small to show and a larger entry is behind it, which then goes alone. The relief
    // listeners hear of it once the recording, undo or redo that ran it is done.
    void TrimToMemoryLimit(std::uint64_t room = 0, int keep = 1);

    // Listeners run in the given thread (directly when it is the notifying thread or kAnyThread).
    void AddActionCallback(QThread* thread, const std::function<void(ActionType::Enum)>& callback);
    void AddUndoCallback(QThread* thread, const std::function<void()>& callback);
    void AddRedoCallback(QThread* thread, const std::function<void()>& callback);
    // Told when the saved position changes by what the history does on its own (a merge that cancels the
    // saved step out, a clear, a cut redo tail, dropped old steps), after the lock is let go; MarkSaved
    // and ForgetSaved tell no one, their callers know.
    void AddSavedCallback(QThread* thread, const std::function<void()>& callback);
    // Told after anything that may change what Undo and Redo take (a step recorded, merged, undone,
    // redone or dropped, the history cleared), without the lock held; the listener reads GetStepState.
    void AddStepsCallback(QThread* thread, const std::function<void()>& callback);
    // Told, with the number of steps that can be undone then, when old steps were let go to keep the
    // process within its memory budget (at a recording, before an undo or a redo), without the lock held.
    void AddReliefCallback(QThread* thread, const std::function<void(int)>& callback);

    void SetMemoryStatus(const ActionsMemoryStatus& status);
    // Makes this history the one that run_guarded frees old steps of when memory runs out
    // (ActionsHolder); the destructor withdraws it again.
    void SetAsOutOfMemoryHolder();

    // The position the stored file holds. Marking takes the present position (an empty history's too);
    // an undo or redo away from it makes the document differ from the file, one back to it makes them
    // equal again. Selection steps recorded at that position count as it: they change no pixel. A change
    // of a saved entry (a merge into it), a cut redo tail or a dropped old step that takes the position
    // with it leaves no position saved.
    void MarkSaved();
    void ForgetSaved();
    // False also while a change is pending (SetChangePending).
    bool IsAtSavedStep();
    // The document changed by a step the history could not keep (its record failed, or recording was
    // blocked): no position holds the file any more, and the saved listeners are told.
    void ChangedWithoutStep();
    // Set while a stroke's paint is on a layer and its step is not recorded yet (the painter records it
    // once the brush has ended, which may lag far behind the pointer): the document then differs from
    // every position. Cleared when the step is recorded or dropped. The saved listeners are told when
    // this takes the document off the saved position or puts it back there.
    void SetChangePending(bool pending);

    // Inspection.
    int GetCount();
    int GetCurrentIndex();
    int GetGroupState();
    Action* GetAction(int index);

private:
    void DeleteOldest(int count);
    // Entry i's position in the list, or -1 (another thread may have trimmed meanwhile).
    int IndexOf(const Action* action) const;
    void NotifyAction(ActionType::Enum type);

    std::vector<Action*> mActions;
    // The redo steps SetRedoAside took out of the list, oldest first.
    std::vector<Action*> mRedoAside;
    int mCurrentIndex = -1;
    int mBlockCount = 0;
    // Tells this history's blocks apart in the threads' own counts (an address may be reused).
    const std::uint64_t mInstance;
    ActionCallbacks mActionCallbacks;
    StepCallbacks mUndoCallbacks;
    StepCallbacks mRedoCallbacks;
    StepCallbacks mSavedCallbacks;
    StepCallbacks mStepsCallbacks;
    Callbacks_Impl<CALLBACKS_THREADED, int> mReliefCallbacks;
    // Entries the budget let go since the relief listeners were last told.
    int mLetGo = 0;
    void AnnounceRelief();
    NamedMutex mMutex{QStringLiteral("Actions_mutex"), QMutex::Recursive};
    int mGroupState = -1;
    ActionsMemoryStatus mMemoryStatus;
    bool mOutOfMemoryHolder = false;
    // Set while TrimToMemoryLimit runs (it lets the lock go while it hands memory back).
    bool mTrimming = false;
    // While UseDoneActions runs: the entry in use, which FreeOldestActions keeps with those after it.
    const Action* mInUse = nullptr;

    // The saved positions, first to last (selection steps after the marked one); kNoSavedStep when none.
    static constexpr int kNoSavedStep = -2;
    int mSavedFirst = -1;
    int mSavedLast = -1;
    // Set when the saved position changed since the saved listeners were last told.
    bool mSavedMoved = false;
    bool mChangePending = false;
    // Whether the present position is a saved one, the pending change left out.
    bool AtSavedPosition() const;
    // Entries from index on changed: positions from index on no longer hold what was saved.
    void SavedEntryChanged(int index);
    void SavedStepsDropped(int count);
    // Tells the saved listeners when the position changed, and the steps listeners always; called
    // without the lock held at the end of every change of the history.
    void AnnounceSavedMove();
};

// Blocks recording for the length of a scope; does nothing for a null history.
class Actions_CreateNewActions_ScopedGuard : public ScopedGuard {
public:
    explicit Actions_CreateNewActions_ScopedGuard(Actions* actions);
};
