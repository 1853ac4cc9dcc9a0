#pragma once

#include "core/named_mutex.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>

// The queue of work that runs in step with the painter's main loop: pointer presses, moves and
// releases, tablet changes and tool switches. Records are pushed and popped on the painter thread; the
// lock makes every operation safe from any thread all the same. No operation runs a record.
class EventsBuffer {
public:
    static constexpr std::uint32_t kNoId = 0xffffffffu;

    // Scheduling classes of the main loop's drain (what happens is in the function). TOOL_CHOICE is the
    // choice of another tool, which ends the stroke being drawn: it waits for that stroke to reach the
    // pointer. TOOL_SWITCH is any other tool work kept in its place among the pointer's records.
    struct Type {
        enum Enum { MOVE = 1, PRESS = 2, RELEASE = 3, TABLET = 4, TOOL_SWITCH = 7, TOOL_CHOICE = 8 };
    };
    // Tool work, kept when the pointer's records are dropped.
    static bool IsToolWork(int type) { return type == Type::TOOL_SWITCH || type == Type::TOOL_CHOICE; }

    struct Event {
        std::uint32_t id = kNoId;
        int type = 0;
        std::function<void()> function;
        std::chrono::system_clock::time_point timestamp;

        Event() = default;
        Event(int type_, const std::function<void()>& function_)
            : type(type_), function(function_), timestamp(std::chrono::system_clock::now())
        {
        }
    };

    EventsBuffer();
    ~EventsBuffer();
    EventsBuffer(const EventsBuffer&) = delete;
    EventsBuffer& operator=(const EventsBuffer&) = delete;

    // Appends a copy with the next id; the caller's record keeps its id.
    void Push(const Event& event);
    bool Pop(Event& out);
    bool IsEmpty() const;
    // Id of the newest record; kNoId when empty.
    std::uint32_t GetLastId() const;
    // Type of the front record, 0 when empty.
    int GetFrontType() const;
    // Id of the front record; kNoId when empty.
    std::uint32_t GetFrontId() const;
    // The id the next record pushed gets: the records before it are the ones pushed so far.
    std::uint32_t GetNextId() const;
    // The id of the first press queued at or after the id `from`; kNoId when there is none.
    std::uint32_t FirstPressFrom(std::uint32_t from) const;
    void Clear();
    // Drops the pointer and tablet records pushed before the id `before` (kNoId: all of them) and keeps
    // the tool switches in their order: a tool chosen before the drop is still the one that acts after it.
    void ClearPointerInput(std::uint32_t before = kNoId);

private:
    mutable NamedMutex mMutex;
    std::deque<Event> mQueue;
    std::uint32_t mNextId = 0;
};

std::ostream& operator<<(std::ostream& os, const EventsBuffer::Event& event);
