/*
 * Keeps a first-in, first-out queue of records behind one recursive mutex and stamps each record
 * with a rising id as it is pushed. The id queries let a caller mark a point in the queue and
 * later search from it or drop what lies before it. Records leave either through Pop, which moves
 * the front one to the caller, or in bulk through the two clearing methods.
 */
#include "painter/events_buffer.h"

#include "core/debug_session.h"

#include <QMutexLocker>

EventsBuffer::EventsBuffer() : mMutex("EventsBuffer_mutex", QMutex::Recursive) {}

EventsBuffer::~EventsBuffer() = default;

void EventsBuffer::Push(const Event& event)
{
    QMutexLocker lock(&mMutex.mutex);
    Event copy(event);
    copy.id = mNextId;
    mQueue.push_back(std::move(copy));
    // Unsigned arithmetic wraps; the all-ones id stays reserved for "not queued".
    ++mNextId;
    // The record with id 0xfffffffe is thus followed by one with id 0.
    if (mNextId == kNoId)
        mNextId = 0;
}

bool EventsBuffer::Pop(Event& out)
{
    QMutexLocker lock(&mMutex.mutex);
    if (mQueue.empty())
        return false;
    // Moved, not copied, so the captures of the function are not duplicated. When the queue is
    // empty, out keeps its old content.
    out = std::move(mQueue.front());
    mQueue.pop_front();
    return true;
}

bool EventsBuffer::IsEmpty() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty();
}

std::uint32_t EventsBuffer::GetLastId() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty() ? kNoId : mQueue.back().id;
}

int EventsBuffer::GetFrontType() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty() ? 0 : mQueue.front().type;
}

std::uint32_t EventsBuffer::GetFrontId() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mQueue.empty() ? kNoId : mQueue.front().id;
}

std::uint32_t EventsBuffer::GetNextId() const
{
    QMutexLocker lock(&mMutex.mutex);
    return mNextId;
}

std::uint32_t EventsBuffer::FirstPressFrom(std::uint32_t from) const
{
    QMutexLocker lock(&mMutex.mutex);
    for (const Event& event : mQueue)
        if (event.type == Type::PRESS && event.id >= from)
            return event.id;
    return kNoId;
}

void EventsBuffer::Clear()
{
    std::deque<Event> dropped;
    {
        QMutexLocker lock(&mMutex.mutex);
        dropped.swap(mQueue);
    }
    // The functions are destroyed outside the lock: their captures may take locks of their own.
}

void EventsBuffer::ClearPointerInput(std::uint32_t before)
{
    std::deque<Event> dropped;
    {
        QMutexLocker lock(&mMutex.mutex);
        std::deque<Event> kept;
        // With before = 5, a queue of MOVE 3, TOOL_CHOICE 4 and PRESS 5 keeps 4 and 5. No queued
        // id reaches kNoId, so the default drops every record that is not tool work.
        for (Event& event : mQueue)
            (IsToolWork(event.type) || event.id >= before ? kept : dropped).push_back(std::move(event));
        mQueue.swap(kept);
    }
    // As in Clear: destroyed outside the lock.
}

std::ostream& operator<<(std::ostream& os, const EventsBuffer::Event& event)
{
    return os << "id:" << event.id << " type:" << event.type << " timestamp:" << event.timestamp;
}
