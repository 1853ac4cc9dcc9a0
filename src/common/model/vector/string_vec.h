#pragma once

#include "core/affine_transform_mapper.h"
#include "core/bounding_box_editable.h"
#include "core/coord2d.h"

#include <array>
#include <iosfwd>

// The positions handed to a renderer: all slots, the ones past the string's count at (0, 0).
using StringPoints = std::array<Coord2d<float>, 301>;

// One state of a particle string: positions, velocities and masses of up to 301 particles and how many
// are in use. The transforms act on all 301 entries (the simulation moves them all); boxes, equality,
// point lists and the dump look at the first mCount only.
class StringVec : public BoundingBoxEditableObject {
public:
    static constexpr int kCapacity = 301;

    StringVec();
    StringVec(const StringVec& other) = default;
    StringVec& operator=(const StringVec& other);
    // source with every position mapped through the mapper's matrix and the velocities scaled by its
    // horizontal scale; masses and count unchanged.
    StringVec(const StringVec& source, const AffineTransformMapper& mapper);
    ~StringVec() override = default;

    // Zeroes the five arrays; the count stays.
    void Clear();

    BoundingBox<float> GetBoundingBox() const override;
    BoundingBox<float> GetRotatedBoundingBox(float angle, Coord2d<int> pivot, bool centred) const override;
    void Translate(float dx, float dy) override;
    // A ratio of 0 (or one that is not finite) leaves the string as it is.
    void ScaleRotate(float ratio, float rotation, float pivotX, float pivotY) override;
    void ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY) override;

    StringPoints GetTransformedPoints(const AffineTransformMapper::Matrix& matrix) const;

    float mX[kCapacity];
    float mY[kCapacity];
    float mVx[kCapacity];
    float mVy[kCapacity];
    float mMass[kCapacity];
    int mCount = kCapacity;
};

bool operator==(const StringVec& a, const StringVec& b);
inline bool operator!=(const StringVec& a, const StringVec& b)
{
    return !(a == b);
}
std::ostream& operator<<(std::ostream& out, const StringVec& s);
