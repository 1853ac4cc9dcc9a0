#pragma once

#include "core/coord2d.h"

#include <chrono>
#include <deque>
#include <iosfwd>
#include <string>

class QMatrix;
class QTransform;

// The state of one pointer (mouse, pen or touch point): where it is, where it was before the last update,
// where it was pressed and released, when it was updated, whether the last update moved it, the button it
// holds and its last four positions. A plain value, copied freely; each instance belongs to one thread.
class Mouse {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    enum EButton : int {
        BUTTON_NONE = 0,
        BUTTON_LEFT = 1, // also every touch press
        BUTTON_RIGHT = 2,
        BUTTON_MIDDLE = 3,
    };

    // One motion sample; the third word is 0 from every writer and is ignored by equality.
    struct Sample {
        float x = 0.0f;
        float y = 0.0f;
        float w = 0.0f;

        Sample() = default;
        Sample(float x_, float y_, float w_) : x(x_), y(y_), w(w_) {}
        bool operator==(const Sample& o) const { return x == o.x && y == o.y; }
        bool operator!=(const Sample& o) const { return !(*this == o); }
    };

    Mouse();
    // A copy with every position and history sample mapped through the matrix (view to canvas space).
    // The history keeps this instance's own limit; the samples' third word becomes 0.
    Mouse(const Mouse& other, const QMatrix& matrix);
    Mouse(const Mouse& other, const QTransform& transform);
    Mouse(const Mouse&) = default;
    // A move takes the name and the history; the source keeps its other values and a history of
    // history_limit samples at the origin, as readers index the samples without checking the size.
    Mouse(Mouse&& other) noexcept;
    Mouse& operator=(const Mouse&) = default;
    Mouse& operator=(Mouse&& other) noexcept;

    void SetName(const std::string& n) { name = n; }
    void SetButton(EButton button) { button_pressed = button; }
    void SetPosRelease(Coord2d<float> p) { pos_release = p; }

    // Moves to p with time stamp t: pos_prev takes pos, moved tells whether pos changed, and the history
    // gains p (keeping history_limit samples).
    void Update(Coord2d<float> p, TimePoint t);
    // Update with the current time.
    void Move(Coord2d<float> p);
    // Update, then p becomes the press position and time_press a new reading of the clock.
    void Press(Coord2d<float> p);
    // Update at the current position: moved becomes false.
    void Refresh();
    // Update to the other state's position at the current time, then its press and release positions
    // and button; its press time, name and history stay out.
    void UpdateFrom(const Mouse& other);
    // Shifts every position and history sample; times, moved and the button stay.
    void Translate(float dx, float dy);

    // Seconds between the press and the last update.
    float GetPressDuration() const;

    std::string name;
    Coord2d<float> pos;
    Coord2d<float> pos_prev;
    Coord2d<float> pos_press;
    Coord2d<float> pos_release;
    TimePoint time;
    TimePoint time_press;
    bool moved = false;
    EButton button_pressed = BUTTON_NONE;
    std::deque<Sample> history;
    int history_limit = 4;
};

// Equal positions, times, moved flag, button and history positions; the name is not compared.
bool operator==(const Mouse& a, const Mouse& b);
inline bool operator!=(const Mouse& a, const Mouse& b)
{
    return !(a == b);
}

// "name[x, y, bN]" with the stream's number format.
std::ostream& operator<<(std::ostream& out, const Mouse& m);
