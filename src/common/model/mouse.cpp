/*
 * Keeps a pointer's positions, times and short motion history in step. Move, Press, Refresh and
 * UpdateFrom go through Update, which shifts the current position into the previous one and trims
 * the history; Press and UpdateFrom then set the press data on top. The mapping constructors build
 * a default state first and fill it from another one through a matrix.
 */
#include "model/mouse.h"

#include <algorithm>

#include <QMatrix>
#include <QTransform>

#include <ostream>

namespace {

// Qt's row-vector convention: m21 feeds y into the new x, and m12 feeds x into the new y. With
// scale 2 and offset (10, 5), the point (3, 4) becomes (16, 13). The sums run in double and are
// narrowed once at the end.
template <class M> Coord2d<float> mouse_map_point(const M& m, float x, float y)
{
    const double dx = double(x), dy = double(y);
    return Coord2d<float>(float(m.m11() * dx + m.m21() * dy + m.dx()),
                          float(m.m12() * dx + m.m22() * dy + m.dy()));
}

// Expects self fresh from the default constructor, whose history holds four samples at the origin.
// Four mapped samples push all of them out; with only two, two origin samples stay in front.
template <class M> void mouse_map_into(Mouse& self, const Mouse& other, const M& m)
{
    self.name = other.name;
    self.pos = mouse_map_point(m, other.pos.x, other.pos.y);
    self.pos_prev = mouse_map_point(m, other.pos_prev.x, other.pos_prev.y);
    self.pos_press = mouse_map_point(m, other.pos_press.x, other.pos_press.y);
    self.pos_release = mouse_map_point(m, other.pos_release.x, other.pos_release.y);
    self.time = other.time;
    self.time_press = other.time_press;
    self.moved = other.moved;
    self.button_pressed = other.button_pressed;
    for (const Mouse::Sample& s : other.history) {
        const Coord2d<float> p = mouse_map_point(m, s.x, s.y);
        self.history.emplace_back(p.x, p.y, 0.0f);
        while (self.history.size() > std::size_t(self.history_limit > 0 ? self.history_limit : 0))
            self.history.pop_front();
    }
}

} // namespace

// The clock is read twice, so time and time_press of a new instance need not be equal.
Mouse::Mouse() : time(std::chrono::system_clock::now()), time_press(std::chrono::system_clock::now())
{
    history.assign(std::size_t(history_limit), Sample());
}

Mouse::Mouse(Mouse&& other) noexcept
    : name(std::move(other.name)), pos(other.pos), pos_prev(other.pos_prev), pos_press(other.pos_press),
      pos_release(other.pos_release), time(other.time), time_press(other.time_press), moved(other.moved),
      button_pressed(other.button_pressed), history(std::move(other.history)),
      history_limit(other.history_limit)
{
    // A moved-from string has an unspecified value, so the name is cleared explicitly.
    other.name.clear();
    other.history.assign(std::size_t(std::max(other.history_limit, 0)), Sample());
}

Mouse& Mouse::operator=(Mouse&& other) noexcept
{
    // Without this test a self-move would clear the name and replace the history with origin
    // samples.
    if (this == &other)
        return *this;
    name = std::move(other.name);
    other.name.clear();
    pos = other.pos;
    pos_prev = other.pos_prev;
    pos_press = other.pos_press;
    pos_release = other.pos_release;
    time = other.time;
    time_press = other.time_press;
    moved = other.moved;
    button_pressed = other.button_pressed;
    history = std::move(other.history);
    history_limit = other.history_limit;
    other.history.assign(std::size_t(std::max(other.history_limit, 0)), Sample());
    return *this;
}

Mouse::Mouse(const Mouse& other, const QMatrix& matrix) : Mouse()
{
    mouse_map_into(*this, other, matrix);
}

Mouse::Mouse(const Mouse& other, const QTransform& transform) : Mouse()
{
    // Only the affine terms: canvas mappings carry no perspective.
    mouse_map_into(*this, other, transform);
}

void Mouse::Update(Coord2d<float> p, TimePoint t)
{
    // Must come before pos is overwritten, or the previous position would be lost and moved would
    // always be false.
    pos_prev = pos;
    pos = p;
    time = t;
    moved = pos.x != pos_prev.x || pos.y != pos_prev.y;
    history.emplace_back(p.x, p.y, 0.0f);
    // Drops the oldest samples first. A limit of zero or less empties the history; without the
    // clamp a negative limit would convert to a huge size and nothing would be trimmed.
    while (history.size() > std::size_t(history_limit > 0 ? history_limit : 0))
        history.pop_front();
}

void Mouse::Move(Coord2d<float> p)
{
    Update(p, std::chrono::system_clock::now());
}

// Leaves button_pressed alone; SetButton sets it separately.
void Mouse::Press(Coord2d<float> p)
{
    Update(p, std::chrono::system_clock::now());
    pos_press = p;
    time_press = std::chrono::system_clock::now();
}

// Adds another sample of the same point, so repeated calls push older motion out of the history.
void Mouse::Refresh()
{
    Update(pos, std::chrono::system_clock::now());
}

void Mouse::UpdateFrom(const Mouse& other)
{
    // Going through Update makes moved and pos_prev relative to this instance's last position, not
    // to the other's.
    Update(other.pos, std::chrono::system_clock::now());
    pos_press = other.pos_press;
    pos_release = other.pos_release;
    button_pressed = other.button_pressed;
}

// The current and previous positions shift together, so the step between them is kept and moved
// need not be recomputed.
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

// A span of 1,500,000,000 ns gives 1.5. Directly after Press the result is not positive unless the
// clock was set back, because time_press is read after time.
float Mouse::GetPressDuration() const
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time - time_press).count();
    return float(ns) * 1e-9f;
}

// Times are compared exactly, so a copy equals its source, while two instances updated separately
// with the same points usually differ.
bool operator==(const Mouse& a, const Mouse& b)
{
    return a.pos == b.pos && a.pos_prev == b.pos_prev && a.pos_press == b.pos_press &&
           a.pos_release == b.pos_release && a.time == b.time && a.time_press == b.time_press &&
           a.moved == b.moved && a.button_pressed == b.button_pressed && a.history == b.history &&
           a.history_limit == b.history_limit;
}

std::ostream& operator<<(std::ostream& out, const Mouse& m)
{
    return out << m.name << "[" << double(m.pos.x) << ", " << double(m.pos.y) << ", b"
               << int(m.button_pressed) << "]";
}
