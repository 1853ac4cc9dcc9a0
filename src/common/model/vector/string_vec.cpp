/*
 * Implements copying, moving, measuring, comparing and printing of one particle string. The data
 * lies in five parallel arrays in which one index means one particle, so the transforms treat
 * position and velocity of an index together. Positions turn and scale about a pivot; velocities
 * are directions and ignore it. Loops that depend on mCount clamp it to the capacity, and a
 * negative count acts as zero.
 */
#include "model/vector/string_vec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

// The arrays have no initialisers, so Clear gives them their first values; mCount starts at the
// capacity through its own initialiser.
StringVec::StringVec()
{
    Clear();
}

StringVec& StringVec::operator=(const StringVec& other)
{
    if (this != &other) {
        std::memcpy(mX, other.mX, sizeof(mX));
        std::memcpy(mY, other.mY, sizeof(mY));
        std::memcpy(mVx, other.mVx, sizeof(mVx));
        std::memcpy(mVy, other.mVy, sizeof(mVy));
        std::memcpy(mMass, other.mMass, sizeof(mMass));
        mCount = other.mCount;
    }
    return *this;
}

// The delegated copy brings masses and count, which the loop leaves alone. Velocities get a plain
// factor, so a rotation in the matrix turns the positions but not them.
StringVec::StringVec(const StringVec& source, const AffineTransformMapper& mapper) : StringVec(source)
{
    const auto& m = mapper.forward;
    const float scale = float(mapper.scale_x);
    for (int i = 0; i < kCapacity; ++i) {
        double x = 0.0, y = 0.0;
        m.Map(source.mX[i], source.mY[i], &x, &y);
        mX[i] = float(x);
        mY[i] = float(y);
        mVx[i] = source.mVx[i] * scale;
        mVy[i] = source.mVy[i] * scale;
    }
}

void StringVec::Clear()
{
    std::fill(std::begin(mX), std::end(mX), 0.0f);
    std::fill(std::begin(mY), std::end(mY), 0.0f);
    std::fill(std::begin(mVx), std::end(mVx), 0.0f);
    std::fill(std::begin(mVy), std::end(mVy), 0.0f);
    std::fill(std::begin(mMass), std::end(mMass), 0.0f);
}

BoundingBox<float> StringVec::GetBoundingBox() const
{
    BoundingBox<float> box;
    for (int i = 0; i < std::min(mCount, kCapacity); ++i)
        box.Add(mX[i], mY[i]);
    return box;
}

// The pivot is not added back, so the box is relative to it: a quarter turn about (10, 10) takes
// (12, 10) to (0, 2). With centred, the box moves onto its own centre: 2..6 becomes -2..2.
BoundingBox<float> StringVec::GetRotatedBoundingBox(float angle, Coord2d<int> pivot, bool centred) const
{
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    BoundingBox<float> box;
    const int n = std::min(mCount, kCapacity);
    for (int i = 0; i < n; ++i) {
        const double dx = double(mX[i]) - pivot.x, dy = double(mY[i]) - pivot.y;
        box.Add(float(c * dx - s * dy), float(s * dx + c * dy));
    }
    if (centred && n > 0) {
        const float mx = (box.x0 + box.x1) / 2.0f, my = (box.y0 + box.y1) / 2.0f;
        box = BoundingBox<float>(box.x0 - mx, box.y0 - my, box.x1 - mx, box.y1 - my);
    }
    return box;
}

void StringVec::Translate(float dx, float dy)
{
    for (int i = 0; i < kCapacity; ++i) {
        mX[i] += dx;
        mY[i] += dy;
    }
}

// The ratio works inversely: 0.5 doubles. With rotation 0 and pivotX 10, x = 13 is 3 away, becomes
// 6 and ends at 16.
void StringVec::ScaleRotate(float ratio, float rotation, float pivotX, float pivotY)
{
    // A zero ratio would divide by zero: the drag that gave it changes nothing.
    if (ratio == 0.0f || !std::isfinite(ratio))
        return;
    const float k = 1.0f / ratio;
    const double c = std::cos(double(rotation)), s = std::sin(double(rotation));
    for (int i = 0; i < kCapacity; ++i) {
        const float X = (mX[i] - pivotX) * k, Y = (mY[i] - pivotY) * k;
        mX[i] = float(pivotX + c * X - s * Y);
        mY[i] = float(pivotY + s * X + c * Y);
        const float U = mVx[i] * k, W = mVy[i] * k;
        mVx[i] = float(c * U - s * W);
        mVy[i] = float(s * U + c * W);
    }
}

// Turns each point into the frame's axes, scales there and turns back. Axis 0 or 1 picks one
// direction, -1 both, and other values scale nothing.
void StringVec::ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY)
{
    if (ratio == 0.0f || !std::isfinite(ratio))
        return;
    const float k = 1.0f / ratio;
    const double c = std::cos(double(frameAngle)), s = std::sin(double(frameAngle));
    const bool sx = axis == 0 || axis == -1, sy = axis == 1 || axis == -1;
    // x and y are taken by value, so the results may overwrite the very elements they came from.
    auto apply = [&](float x, float y, float cx, float cy, float* ox, float* oy) {
        double X = (x - cx) * c + (y - cy) * s;
        double Y = -(x - cx) * s + (y - cy) * c;
        if (sx)
            X *= k;
        if (sy)
            Y *= k;
        *ox = float(X * c - Y * s + cx);
        *oy = float(X * s + Y * c + cy);
    };
    for (int i = 0; i < kCapacity; ++i) {
        apply(mX[i], mY[i], pivotX, pivotY, &mX[i], &mY[i]);
        apply(mVx[i], mVy[i], 0.0f, 0.0f, &mVx[i], &mVy[i]);
    }
}

StringPoints StringVec::GetTransformedPoints(const AffineTransformMapper::Matrix& matrix) const
{
    StringPoints out;
    out.fill(Coord2d<float>(0.0f, 0.0f));
    for (int i = 0; i < std::min(mCount, kCapacity); ++i) {
        double x = 0.0, y = 0.0;
        matrix.Map(mX[i], mY[i], &x, &y);
        out[std::size_t(i)] = Coord2d<float>(float(x), float(y));
    }
    return out;
}

// Values are compared exactly, and a NaN in a counted particle makes a string unequal even to
// itself.
bool operator==(const StringVec& a, const StringVec& b)
{
    if (a.mCount != b.mCount)
        return false;
    for (int i = 0; i < std::min(a.mCount, StringVec::kCapacity); ++i)
        if (a.mX[i] != b.mX[i] || a.mY[i] != b.mY[i] || a.mVx[i] != b.mVx[i] || a.mVy[i] != b.mVy[i] ||
            a.mMass[i] != b.mMass[i])
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const StringVec& s)
{
    for (int i = 0; i < std::min(s.mCount, StringVec::kCapacity); ++i)
        out << "[" << i << "]\t" << s.mX[i] << "\t" << s.mY[i] << "\t" << s.mVx[i] << "\t" << s.mVy[i] << "\t"
            << s.mMass[i] << std::endl;
    return out;
}
