#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>

// An integer rectangle, inclusive on all sides; empty when x0 > x1 or y0 > y1.
// The default box is the empty box (INT_MAX, INT_MAX, INT_MIN, INT_MIN), so that growing it by a
// point gives that point's box.
template <class T> struct BoundingBox {
    T x0 = std::numeric_limits<T>::max();
    T y0 = std::numeric_limits<T>::max();
    T x1 = std::numeric_limits<T>::lowest();
    T y1 = std::numeric_limits<T>::lowest();

    BoundingBox() = default;
    BoundingBox(T x0_, T y0_, T x1_, T y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

    bool IsEmpty() const { return x0 > x1 || y0 > y1; }
    bool operator==(const BoundingBox& o) const
    {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
    bool operator!=(const BoundingBox& o) const { return !(*this == o); }

    void Add(T x, T y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void Add(const BoundingBox& o)
    {
        if (o.IsEmpty())
            return;
        Add(o.x0, o.y0);
        Add(o.x1, o.y1);
    }
    // The part of this box inside the other; may come out empty.
    BoundingBox Intersected(const BoundingBox& o) const
    {
        return BoundingBox(std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1));
    }
    bool Contains(T x, T y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // Width and height in 64 bits, so that the empty box cannot overflow.
    std::int64_t Width() const { return IsEmpty() ? 0 : std::int64_t(x1) - std::int64_t(x0) + 1; }
    std::int64_t Height() const { return IsEmpty() ? 0 : std::int64_t(y1) - std::int64_t(y0) + 1; }
};

// "(x0,y0 x1,y1 +width+height)", or "(empty_box)".
template <class T> std::ostream& operator<<(std::ostream& os, const BoundingBox<T>& b)
{
    if (b.x1 < b.x0 || b.y1 < b.y0)
        return os << "(empty_box)";
    return os << "(" << b.x0 << "," << b.y0 << " " << b.x1 << "," << b.y1 << " +" << b.Width() << "+"
              << b.Height() << ")";
}
