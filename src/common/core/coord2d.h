/*
 * A small value type for points, with exact comparison, componentwise arithmetic that returns new
 * points, and a text form for streams.
 */
#pragma once

#include <ostream>

// A 2-D point of int or float; equality is exact, coordinate by coordinate.
template <class T> struct Coord2d {
    T x = T();
    T y = T();

    Coord2d() = default;
    Coord2d(T x_, T y_) : x(x_), y(y_) {}

    bool operator==(const Coord2d& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Coord2d& o) const { return !(*this == o); }
    Coord2d operator+(const Coord2d& o) const { return Coord2d(x + o.x, y + o.y); }
    Coord2d operator-(const Coord2d& o) const { return Coord2d(x - o.x, y - o.y); }
    // The factor has the coordinate type, so an int point multiplied by 0.5f is multiplied by 0.
    Coord2d operator*(T s) const { return Coord2d(x * s, y * s); }
};

template <class T> std::ostream& operator<<(std::ostream& os, const Coord2d<T>& c)
{
    return os << "[" << c.x << ", " << c.y << "]";
}
