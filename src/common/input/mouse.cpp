/*
 * Keeps the pointer's current and previous position, its press data and a bounded history of
 * samples. Move, Press and Refresh all go through Update, which also sets the time that
 * GetPressDuration measures up to.
 */
#include "input/mouse.h"

Mouse::Mouse() : time(std::chrono::system_clock::now()), time_press(std::chrono::system_clock::now())
{
    history.assign(std::size_t(history_limit), Sample());
}

void Mouse::Update(Coord2d<float> p, TimePoint t)
{
    pos_prev = pos;
    pos = p;
    time = t;
    moved = pos.x != pos_prev.x || pos.y != pos_prev.y;
    history.emplace_back(p.x, p.y, 0.0f);
    // A negative limit counts as 0 and keeps no samples; cast directly, it would become a huge
    // size and nothing would be trimmed.
    while (history.size() > std::size_t(history_limit > 0 ? history_limit : 0))
        history.pop_front();
}

void Mouse::Move(Coord2d<float> p)
{
    Update(p, std::chrono::system_clock::now());
}

void Mouse::Press(Coord2d<float> p)
{
    Update(p, std::chrono::system_clock::now());
    pos_press = p;
    time_press = std::chrono::system_clock::now();
}

void Mouse::Refresh()
{
    // Same place, new time: moved turns false and the press duration grows.
    Update(pos, std::chrono::system_clock::now());
}

void Mouse::Translate(float dx, float dy)
{
    const Coord2d<float> d(dx, dy);
    pos = pos + d;
    pos_prev = pos_prev + d;
    pos_press = pos_press + d;
    pos_release = pos_release + d;
    for (Sample& s : history) {
        s.x += dx;
        s.y += dy;
    }
}

float Mouse::GetPressDuration() const
{
    // Runs to the last Update, not to now: a press at 10.0 s and an update at 10.25 s give 0.25.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time - time_press).count();
    return float(ns) * 1e-9f;
}

bool operator==(const Mouse& a, const Mouse& b)
{
    return a.pos == b.pos && a.pos_prev == b.pos_prev && a.pos_press == b.pos_press &&
           a.pos_release == b.pos_release && a.time == b.time && a.time_press == b.time_press &&
           a.moved == b.moved && a.button_pressed == b.button_pressed && a.history == b.history &&
           a.history_limit == b.history_limit;
}
