#include "actions/actions.h"

#include "actions/multi_action.h"
#include "core/memory_status.h"
#include "core/settings.h"
#include "core/user_messages.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <malloc.h>

namespace {

QString undo_failed_text()
{
    return QCoreApplication::translate("QObject", "Unable to undo your action.");
}
QString redo_failed_text()
{
    return QCoreApplication::translate("QObject", "Unable to redo your action.");
}

// Undo data of at least this size shows in the process's memory once deleted and handed back; less may
// stay inside pages the allocator keeps.
constexpr std::uint64_t kMeasurableBytes = 64 * 1024;

// Shared by every history: the painter makes a new one for each core set-up.
std::atomic<std::uint64_t> g_lastSerial{0};

std::atomic<std::uint64_t> g_lastInstance{0};

// The recording blocks the calling thread holds, by history. The history's own count covers every
// thread; this one says which of them are the caller's.
int& blocks_held_here(std::uint64_t instance)
{
    thread_local std::vector<std::pair<std::uint64_t, int>> held;
    for (auto& entry : held)
        if (entry.first == instance)
            return entry.second;
    // Entries of histories that are gone are reused rather than piling up.
    for (auto& entry : held)
        if (entry.second == 0) {
            entry.first = instance;
            return entry.second;
        }
    held.emplace_back(instance, 0);
    return held.back().second;
}

} // namespace

// ------------------------------------------------------------------------------------------ memory

std::uint64_t ActionsMemoryStatus::ReadMemorySetting()
{
    Settings settings;
    return settings.ValueUInt64(QStringLiteral("memory"),
                                default_memory_budget(get_available_physical_memory()));
}

std::uint64_t ActionsMemoryStatus::FreeMemoryFloor(std::uint64_t totalPhysical)
{
    const float gb = float(totalPhysical) * 1e-9f;
    const float f = std::min(1.5f, std::max(0.3f, (gb - 4.0f) / 12.0f + 0.5f));
    return std::uint64_t(f * 1e9f);
}

ActionsMemoryStatus ActionsMemoryStatus::System()
{
    ActionsMemoryStatus s;
    s.totalPhysical = [] { return get_total_physical_memory(); };
    s.availablePhysical = [] { return get_available_physical_memory(); };
    s.processUsage = [] { return std::uint64_t(get_process_memory_usage()); };
    s.processLimit = [] { return ReadMemorySetting(); };
    return s;
}

// ------------------------------------------------------------------------------------------ history

Actions::Actions() : mInstance(++g_lastInstance), mMemoryStatus(ActionsMemoryStatus::System()) {}

Actions::~Actions()
{
    if (mOutOfMemoryHolder)
        ActionsHolder::Clear();
    mActionCallbacks.Clear();
    mUndoCallbacks.Clear();
    mRedoCallbacks.Clear();
    mSavedCallbacks.Clear();
    for (Action* a : mActions)
        delete a;
    mActions.clear();
    for (Action* a : mRedoAside)
        delete a;
    mRedoAside.clear();
}

void Actions::SetAsOutOfMemoryHolder()
{
    ActionsHolder::Set([this] { return FreeOldestActions(); });
    mOutOfMemoryHolder = true;
}

void Actions::SetMemoryStatus(const ActionsMemoryStatus& status)
{
    QMutexLocker lock(&mMutex.mutex);
    mMemoryStatus = status;
}

int Actions::IndexOf(const Action* action) const
{
    const auto it = std::find(mActions.begin(), mActions.end(), action);
    return it == mActions.end() ? -1 : int(it - mActions.begin());
}

void Actions::NotifyAction(ActionType::Enum type)
{
    mActionCallbacks.Process("", type);
}

bool Actions::Add(Action* action)
{
    if (!action)
        return false;
    // What keeping it will take is made room for before it is kept: the oldest steps go first.
    if (const std::uint64_t room = action->GetKeepBytes(); room > 0 && !IsRecordingBlocked())
        TrimToMemoryLimit(room);
    QMutexLocker lock(&mMutex.mutex);
    if (!action->HasChanges() || mBlockCount > 0) {
        delete action;
        return false;
    }
    RemoveRedoActions();

    Action* current = GetCurrentAction();
    const bool selection = action->GetType() == ActionType::ACTION_SELECTION;
    if (current && current->IsMergeable() && current->CanMerge(action)) {
        current->Merge(action);
        delete action;
        if (!selection)
            SavedEntryChanged(mCurrentIndex);
        if (current->HasChanges()) {
            const ActionType::Enum type = current->GetType();
            lock.unlock();
            NotifyAction(type);
            lock.relock();
            if (int(mActions.size()) > kMaxActions)
                DeleteOldest(1);
            lock.unlock();
            TrimToMemoryLimit();
            AnnounceSavedMove();
            AnnounceRelief();
            return true;
        }
        // The two cancelled out: the entry goes too.
        const int index = IndexOf(current);
        if (index >= 0) {
            mActions.erase(mActions.begin() + index);
            if (mCurrentIndex >= index)
                --mCurrentIndex;
            SavedEntryChanged(index);
        }
        delete current;
        if (int(mActions.size()) > kMaxActions)
            DeleteOldest(1);
        lock.unlock();
        AnnounceSavedMove();
        AnnounceRelief();
        return false;
    }

    auto* group = dynamic_cast<MultiAction*>(current);
    // A selection step at the saved position leaves the document as the file holds it.
    const bool extendsSaved = selection && mSavedFirst != kNoSavedStep && mSavedLast == mCurrentIndex;
    if (mGroupState == 0 || (mGroupState > 0 && !group)) {
        // A requested group, or an open one whose entry has gone: a new group entry holds the action.
        auto* created = new MultiAction(ActionType::MULTIACTION);
        created->AddAction(std::unique_ptr<Action>(action));
        created->mSerial = ++g_lastSerial;
        mActions.push_back(created);
        ++mCurrentIndex;
        mGroupState = 1;
        if (extendsSaved)
            mSavedLast = mCurrentIndex;
    } else if (mGroupState > 0) {
        group->AddAction(std::unique_ptr<Action>(action));
        ++mGroupState;
        if (!selection)
            SavedEntryChanged(mCurrentIndex);
    } else {
        action->mSerial = ++g_lastSerial;
        mActions.push_back(action);
        ++mCurrentIndex;
        if (extendsSaved)
            mSavedLast = mCurrentIndex;
    }
    action->OnAdded();
    const ActionType::Enum type = action->GetType();
    lock.unlock();

    NotifyAction(type);

    lock.relock();
    if (int(mActions.size()) > kMaxActions)
        DeleteOldest(1);
    lock.unlock();
    TrimToMemoryLimit();
    AnnounceSavedMove();
    AnnounceRelief();
    return true;
}

void Actions::DeleteOldest(int count)
{
    count = std::min<int>(count, int(mActions.size()));
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        delete mActions[std::size_t(i)];
    mActions.erase(mActions.begin(), mActions.begin() + count);
    mCurrentIndex = std::max(-1, mCurrentIndex - count);
    SavedStepsDropped(count);
}

void Actions::SavedEntryChanged(int index)
{
    if (mSavedFirst == kNoSavedStep || mSavedLast < index)
        return;
    mSavedLast = index - 1;
    if (mSavedLast < mSavedFirst)
        mSavedFirst = mSavedLast = kNoSavedStep;
    mSavedMoved = true;
}

void Actions::SavedStepsDropped(int count)
{
    if (mSavedFirst == kNoSavedStep)
        return;
    // Position p is the document with entries 0 to p done: once they are gone, -1 (all undone) is the
    // oldest position left.
    mSavedFirst = std::max(-1, mSavedFirst - count);
    mSavedLast -= count;
    // Renumbered, the same document; gone when its steps went.
    if (mSavedLast < -1) {
        mSavedFirst = mSavedLast = kNoSavedStep;
        mSavedMoved = true;
    }
}

void Actions::AnnounceSavedMove()
{
    bool moved = false;
    {
        QMutexLocker lock(&mMutex.mutex);
        moved = mSavedMoved;
        mSavedMoved = false;
    }
    if (moved)
        mSavedCallbacks.Process("");
    mStepsCallbacks.Process("");
}

void Actions::MarkSaved()
{
    QMutexLocker lock(&mMutex.mutex);
    mSavedFirst = mSavedLast = std::min(mCurrentIndex, int(mActions.size()) - 1);
}

void Actions::ForgetSaved()
{
    QMutexLocker lock(&mMutex.mutex);
    mSavedFirst = mSavedLast = kNoSavedStep;
}

void Actions::ChangedWithoutStep()
{
    {
        QMutexLocker lock(&mMutex.mutex);
        if (mSavedFirst != kNoSavedStep)
            mSavedMoved = true;
        mSavedFirst = mSavedLast = kNoSavedStep;
    }
    AnnounceSavedMove();
}

void Actions::SetChangePending(bool pending)
{
    {
        QMutexLocker lock(&mMutex.mutex);
        if (mChangePending == pending)
            return;
        mChangePending = pending;
        // Away from the saved position the document differs from the file either way.
        if (AtSavedPosition())
            mSavedMoved = true;
    }
    AnnounceSavedMove();
}

bool Actions::AtSavedPosition() const
{
    const int current = std::min(mCurrentIndex, int(mActions.size()) - 1);
    return mSavedFirst != kNoSavedStep && mSavedFirst <= current && current <= mSavedLast;
}

bool Actions::IsAtSavedStep()
{
    QMutexLocker lock(&mMutex.mutex);
    return !mChangePending && AtSavedPosition();
}

bool Actions::CanUndo()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mCurrentIndex >= int(mActions.size()))
        mCurrentIndex = int(mActions.size()) - 1;
    return mCurrentIndex >= 0;
}

namespace {

// The kind a step is named by: a group's first child of another kind than a selection (a selection
// when it holds nothing else).
int step_kind(const Action* action)
{
    const auto* group = dynamic_cast<const MultiAction*>(action);
    if (!group)
        return action->GetStepNameKind();
    int kind = ActionType::MULTIACTION;
    for (std::size_t i = 0; i < group->GetCount(); ++i) {
        const int child = step_kind(group->GetAction(i));
        if (child == ActionType::ACTION_SELECTION)
            kind = child;
        else if (child != ActionType::MULTIACTION)
            return child;
    }
    return kind;
}

std::atomic<std::uint64_t> g_stepStateSerial{0};

} // namespace

Actions::StepState Actions::GetStepState()
{
    QMutexLocker lock(&mMutex.mutex);
    StepState state;
    const int size = int(mActions.size());
    const int current = std::min(mCurrentIndex, size - 1);
    // A stroke whose step is not recorded yet is the one Undo takes (the painter ends it first), and its
    // step will cut the redo tail.
    state.canUndo = current >= 0 || mChangePending;
    state.canRedo = !mChangePending && current < size - 1;
    if (mChangePending)
        state.undoType = ActionType::ACTION_BRUSH_STROKE_BITMAP;
    else if (state.canUndo)
        state.undoType = step_kind(mActions[std::size_t(current)]);
    if (state.canRedo)
        state.redoType = step_kind(mActions[std::size_t(current + 1)]);
    state.undoable = current + 1;
    state.serial = ++g_stepStateSerial;
    return state;
}

bool Actions::CanRedo()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mCurrentIndex >= int(mActions.size())) {
        mCurrentIndex = int(mActions.size()) - 1;
        return false;
    }
    return mCurrentIndex < int(mActions.size()) - 1;
}

Action* Actions::GetCurrentAction()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mCurrentIndex >= 0 && mCurrentIndex < int(mActions.size()))
        return mActions[std::size_t(mCurrentIndex)];
    return nullptr;
}

void Actions::UseCurrentAction(const std::function<void(Action*)>& use)
{
    QMutexLocker lock(&mMutex.mutex);
    use(GetCurrentAction());
}

void Actions::UseDoneActions(const std::function<bool(Action*)>& use)
{
    QMutexLocker lock(&mMutex.mutex);
    // A walk inside another one keeps the older entry of the two.
    const Action* outer = mInUse;
    ScopedGuard restore([this, outer] { mInUse = outer; });
    int index = std::min(mCurrentIndex, int(mActions.size()) - 1);
    while (index >= 0) {
        Action* entry = mActions[std::size_t(index)];
        const int outerIndex = outer ? IndexOf(outer) : -1;
        mInUse = outerIndex >= 0 && outerIndex < index ? outer : entry;
        if (!use(entry))
            return;
        // Older entries freed meanwhile move it down.
        index = IndexOf(entry) - 1;
    }
}

std::uint64_t Actions::GetCurrentSerial()
{
    QMutexLocker lock(&mMutex.mutex);
    const Action* current = GetCurrentAction();
    return current ? current->mSerial : 0;
}

std::uint64_t Actions::GetSerialAt(int index)
{
    QMutexLocker lock(&mMutex.mutex);
    return index >= 0 && index < int(mActions.size()) ? mActions[std::size_t(index)]->mSerial : 0;
}

Action* Actions::GetNextAction()
{
    QMutexLocker lock(&mMutex.mutex);
    const int next = mCurrentIndex + 1;
    if (mCurrentIndex >= -1 && next < int(mActions.size()))
        return mActions[std::size_t(next)];
    return nullptr;
}

Action* Actions::GetPreviousAction()
{
    QMutexLocker lock(&mMutex.mutex);
    if (mCurrentIndex > 0 && mCurrentIndex <= int(mActions.size()))
        return mActions[std::size_t(mCurrentIndex - 1)];
    return nullptr;
}

Action* Actions::GetUndoAction()
{
    QMutexLocker lock(&mMutex.mutex);
    return CanUndo() ? mActions[std::size_t(mCurrentIndex)] : nullptr;
}

Action* Actions::GetRedoAction()
{
    QMutexLocker lock(&mMutex.mutex);
    return CanRedo() ? mActions[std::size_t(mCurrentIndex + 1)] : nullptr;
}

void Actions::CloseCurrentAction()
{
    QMutexLocker lock(&mMutex.mutex);
    if (Action* a = GetCurrentAction())
        a->SetMergeable(false);
}

void Actions::ReopenCurrentAction()
{
    QMutexLocker lock(&mMutex.mutex);
    if (Action* a = GetCurrentAction())
        a->SetMergeable(true);
}

void Actions::BeginMultiAction()
{
    QMutexLocker lock(&mMutex.mutex);
    mGroupState = 0;
}

void Actions::EndMultiAction()
{
    QMutexLocker lock(&mMutex.mutex);
    mGroupState = -1;
}

void Actions::CreateNewActions(bool enable)
{
    QMutexLocker lock(&mMutex.mutex);
    int& here = blocks_held_here(mInstance);
    if (enable) {
        mBlockCount = std::max(0, mBlockCount - 1);
        // A block lifted in another thread than the one that took it stays counted there.
        here = std::max(0, here - 1);
    } else {
        ++mBlockCount;
        ++here;
    }
}

bool Actions::IsRecordingBlocked()
{
    QMutexLocker lock(&mMutex.mutex);
    return mBlockCount > 0;
}

bool Actions::IsRecordingBlockedHere() const
{
    return blocks_held_here(mInstance) > 0;
}

Action* Actions::Undo()
{
    QMutexLocker lock(&mMutex.mutex);
    mGroupState = -1;
    if (!CanUndo())
        return nullptr;
    Action* entry = mActions[std::size_t(mCurrentIndex)];
    lock.unlock();
    // The exchange's peak is made room for first, the oldest steps going before it; the step undone and
    // the one below it stay.
    TrimToMemoryLimit(entry->GetExchangeBytes(), 2);
    ScopedGuard relief([this] { AnnounceRelief(); });
    try {
        entry->Undo();
        entry->OnAdded();
    } catch (const std::exception& e) {
        show_exception_error(e, undo_failed_text());
        return nullptr;
    }
    lock.relock();
    const int index = IndexOf(entry);
    mCurrentIndex = index >= 0 ? index - 1 : std::min(mCurrentIndex, int(mActions.size())) - 1;
    CloseCurrentAction();
    try {
        mUndoCallbacks.Process("");
        lock.unlock();
        mStepsCallbacks.Process("");
    } catch (const std::exception& e) {
        show_exception_error(e, undo_failed_text());
        return nullptr;
    }
    return entry;
}

void Actions::UndoSteps(int count)
{
    for (int i = 0; i < count; ++i) {
        if (!CanUndo() || !Undo())
            break;
    }
    {
        QMutexLocker lock(&mMutex.mutex);
        RemoveRedoActions();
    }
    AnnounceSavedMove();
}

bool Actions::UndoIfCurrent(std::uint64_t serial)
{
    QMutexLocker lock(&mMutex.mutex);
    if (serial == 0 || !CanUndo() || mActions[std::size_t(mCurrentIndex)]->mSerial != serial)
        return false;
    mGroupState = -1;
    RemoveRedoActions();
    Action* taken = mActions[std::size_t(mCurrentIndex)];
    mActions.erase(mActions.begin() + mCurrentIndex);
    --mCurrentIndex;
    // Out of the list, no trim or tail cut reaches it while its Undo runs without the lock.
    Action* below = mCurrentIndex >= 0 ? mActions[std::size_t(mCurrentIndex)] : nullptr;
    CloseCurrentAction();
    lock.unlock();
    AnnounceSavedMove();
    try {
        taken->Undo();
    } catch (const std::exception& e) {
        // The group puts itself back as it was; so does the history, under what was below it.
        lock.relock();
        const int at = below ? IndexOf(below) + 1 : 0;
        mActions.insert(mActions.begin() + at, taken);
        if (mCurrentIndex >= at - 1)
            ++mCurrentIndex;
        lock.unlock();
        show_exception_error(e, undo_failed_text());
        return false;
    }
    delete taken;
    try {
        mUndoCallbacks.Process("");
    } catch (const std::exception& e) {
        show_exception_error(e, undo_failed_text());
    }
    return true;
}

Action* Actions::Redo()
{
    QMutexLocker lock(&mMutex.mutex);
    mGroupState = -1;
    if (!CanRedo())
        return nullptr;
    ++mCurrentIndex;
    Action* entry = mActions[std::size_t(mCurrentIndex)];
    lock.unlock();
    // As for an undo: the step redone and the one below it stay.
    TrimToMemoryLimit(entry->GetExchangeBytes(), 2);
    ScopedGuard relief([this] { AnnounceRelief(); });
    try {
        entry->Redo();
        CloseCurrentAction();
        entry->OnAdded();
        mRedoCallbacks.Process("");
        mStepsCallbacks.Process("");
    } catch (const std::exception& e) {
        lock.relock();
        const int index = IndexOf(entry);
        mCurrentIndex = index >= 0 ? index - 1 : std::max(-1, mCurrentIndex - 1);
        lock.unlock();
        show_exception_error(e, redo_failed_text());
        return nullptr;
    }
    return entry;
}

void Actions::Clear()
{
    {
        QMutexLocker lock(&mMutex.mutex);
        std::vector<Action*> old;
        old.swap(mActions);
        old.insert(old.end(), mRedoAside.begin(), mRedoAside.end());
        mRedoAside.clear();
        mCurrentIndex = -1;
        mGroupState = -1;
        if (mSavedFirst != kNoSavedStep)
            mSavedMoved = true;
        mSavedFirst = mSavedLast = kNoSavedStep;
        for (Action* a : old)
            delete a;
    }
    // What the steps held goes back to the system (the allocator keeps freed blocks otherwise: a new
    // artwork would start on top of the old history's memory).
    malloc_trim(0);
    AnnounceSavedMove();
}

bool Actions::FreeOldestActions()
{
    QMutexLocker lock(&mMutex.mutex);
    const int size = int(mActions.size());
    const int current = mCurrentIndex;
    int n = int(std::lround(float(size) * kFreeFactor));
    if (n == 0)
        n = 1;
    if (n > current)
        n = current;
    // An entry being worked on (UseDoneActions) stays.
    const int inUse = mInUse ? IndexOf(mInUse) : -1;
    if (inUse >= 0 && n > inUse)
        n = inUse;
    if (current <= 1 || size <= 1 || n <= 0)
        return false;
    DeleteOldest(n);
    // Steps that go for want of memory are told as those over the limit are: the user sees how many remain.
    mLetGo += n;
    lock.unlock();
    AnnounceRelief();
    return true;
}

void Actions::SetRedoAside()
{
    QMutexLocker lock(&mMutex.mutex);
    // Steps already aside stay first: they came after these.
    const int first = std::max(mCurrentIndex + 1, 0);
    if (first >= int(mActions.size()))
        return;
    mRedoAside.insert(mRedoAside.begin(), mActions.begin() + first, mActions.end());
    mActions.erase(mActions.begin() + first, mActions.end());
}

void Actions::RestoreRedoAside()
{
    {
        QMutexLocker lock(&mMutex.mutex);
        if (mRedoAside.empty())
            return;
        // A step recorded after the current one meanwhile has cut them, as any new step does.
        if (mCurrentIndex < int(mActions.size()) - 1) {
            for (Action* a : mRedoAside)
                delete a;
        } else {
            mActions.insert(mActions.end(), mRedoAside.begin(), mRedoAside.end());
        }
        mRedoAside.clear();
    }
    mStepsCallbacks.Process("");
}

void Actions::DropRedoAside()
{
    QMutexLocker lock(&mMutex.mutex);
    for (Action* a : mRedoAside)
        delete a;
    mRedoAside.clear();
}

void Actions::RemoveRedoActions()
{
    QMutexLocker lock(&mMutex.mutex);
    while (mCurrentIndex < int(mActions.size()) - 1) {
        delete mActions.back();
        mActions.pop_back();
    }
    SavedEntryChanged(mCurrentIndex + 1);
}

void Actions::TrimToMemoryLimit(std::uint64_t room, int keep)
{
    keep = std::max(1, keep);
    QMutexLocker lock(&mMutex.mutex);
    // The lock is let go while memory is handed back: another Add meanwhile would read the figures from
    // before and delete entries a second time for the same excess. That one leaves it to this one.
    if (mTrimming)
        return;
    // A copy: the status may be replaced meanwhile.
    const ActionsMemoryStatus s = mMemoryStatus;
    if (!s.totalPhysical || !s.availablePhysical || !s.processUsage || !s.processLimit)
        return;
    mTrimming = true;
    ScopedGuard trimming([this] { mTrimming = false; });
    const std::uint64_t total = s.totalPhysical();
    if (total == 0)
        return;
    const std::uint64_t floor = ActionsMemoryStatus::FreeMemoryFloor(total);
    const std::uint64_t limit = s.processLimit();
    std::uint64_t usage = s.processUsage();
    std::uint64_t available = s.availablePhysical();
    // How much more the last batch gave back than its entries said they hold (never below 1): entries
    // count their data, not what the allocator keeps around it.
    double underCount = 1.0;
    bool probed = false;
    // The current entry holds what this Add stored: it stays, and so does everything after it.
    const auto over_limit = [&] { return usage + room > limit; };
    while ((over_limit() || available < floor) && mCurrentIndex >= keep) {
        const std::uint64_t over =
            std::max(over_limit() ? usage + room - limit : 0, available < floor ? floor - available : 0);
        // One entry first: memory held elsewhere does not come back by deleting entries. Then the oldest
        // entries that, at what the last batch gave back per counted byte, hold less than half of what is
        // still over, since a deleted step cannot come back: entries that count less of their memory than
        // those measured before them (up to half) still leave the excess to the next batch, and an entry
        // that would cover it goes alone, measured. An entry that does not count its data goes alone too.
        int count = 1;
        if (probed) {
            double held = 0.0;
            count = 0;
            while (count <= mCurrentIndex - keep) {
                const std::size_t bytes = mActions[std::size_t(count)]->GetDataSize();
                held += double(bytes) * underCount;
                if (bytes == 0 || 2.0 * held >= double(over))
                    break;
                ++count;
            }
            count = std::max(count, 1);
        }
        std::uint64_t counted = 0;
        for (int i = 0; i < count; ++i)
            counted += mActions[std::size_t(i)]->GetDataSize();
        DeleteOldest(count);
        mLetGo += count;
        probed = true;
        // Freed blocks often stay with the allocator: handed back once per batch so that the figures show
        // it, and outside the lock, which the threads that record and undo wait for.
        lock.unlock();
        malloc_trim(0);
        lock.relock();
        const std::uint64_t newUsage = s.processUsage();
        const std::uint64_t newAvailable = s.availablePhysical();
        if (newUsage >= usage && newAvailable <= available) {
            // Memory that does not come back by deleting entries is not theirs: stop there. Unless these
            // entries were too small to show (a selection, a parameter) and an older one is there that
            // counts enough to show: that one tells which it is.
            if (counted >= kMeasurableBytes)
                break;
            bool measurable = false;
            for (int i = 0; i <= mCurrentIndex - keep && !measurable; ++i)
                measurable = mActions[std::size_t(i)]->GetDataSize() >= kMeasurableBytes;
            if (!measurable)
                break;
            // What showed nothing measured nothing: the next entry goes alone too, not a batch sized
            // by a ratio never learnt (an old stroke packed small would otherwise take several with it).
            probed = false;
            continue;
        }
        const std::uint64_t gained = std::max(usage > newUsage ? usage - newUsage : 0,
                                              newAvailable > available ? newAvailable - available : 0);
        if (counted > 0)
            underCount = std::max(1.0, double(gained) / double(counted));
        usage = newUsage;
        available = newAvailable;
    }
}

void Actions::AddActionCallback(QThread* thread, const std::function<void(ActionType::Enum)>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mActionCallbacks.Add(thread, callback);
}

void Actions::AddUndoCallback(QThread* thread, const std::function<void()>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mUndoCallbacks.Add(thread, callback);
}

void Actions::AddRedoCallback(QThread* thread, const std::function<void()>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mRedoCallbacks.Add(thread, callback);
}

void Actions::AddSavedCallback(QThread* thread, const std::function<void()>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mSavedCallbacks.Add(thread, callback);
}

void Actions::AddStepsCallback(QThread* thread, const std::function<void()>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mStepsCallbacks.Add(thread, callback);
}

void Actions::AddReliefCallback(QThread* thread, const std::function<void(int)>& callback)
{
    QMutexLocker lock(&mMutex.mutex);
    mReliefCallbacks.Add(thread, callback);
}

void Actions::AnnounceRelief()
{
    int undoable = 0;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (mLetGo == 0)
            return;
        mLetGo = 0;
        undoable = std::min(mCurrentIndex, int(mActions.size()) - 1) + 1;
    }
    // Steps that went before an undo or a redo may have taken the saved position with them.
    AnnounceSavedMove();
    mReliefCallbacks.Process("", undoable);
}

int Actions::GetCount()
{
    QMutexLocker lock(&mMutex.mutex);
    return int(mActions.size());
}

int Actions::GetCurrentIndex()
{
    QMutexLocker lock(&mMutex.mutex);
    return mCurrentIndex;
}

int Actions::GetGroupState()
{
    QMutexLocker lock(&mMutex.mutex);
    return mGroupState;
}

Action* Actions::GetAction(int index)
{
    QMutexLocker lock(&mMutex.mutex);
    if (index < 0 || index >= int(mActions.size()))
        return nullptr;
    return mActions[std::size_t(index)];
}

Actions_CreateNewActions_ScopedGuard::Actions_CreateNewActions_ScopedGuard(Actions* actions)
    : ScopedGuard([actions] {
          if (actions)
              actions->CreateNewActions(true);
      })
{
    if (actions)
        actions->CreateNewActions(false);
}
