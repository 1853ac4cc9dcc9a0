#pragma once

#include "core/coord2d.h"

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class Viewport;

// A position that takes part in a snap search: read, and moved by the correction.
class SnappedObjectInterface {
public:
    virtual ~SnappedObjectInterface() = default;
    virtual Coord2d<float> GetPosition() const = 0;
    virtual void SetPosition(const Coord2d<float>& position) = 0;
};

// A plain point held by value.
class SnappedPoint : public SnappedObjectInterface {
public:
    explicit SnappedPoint(Coord2d<float> p) : mPosition(p) {}
    Coord2d<float> GetPosition() const override { return mPosition; }
    void SetPosition(const Coord2d<float>& p) override { mPosition = p; }

private:
    Coord2d<float> mPosition;
};

using SnappedObjects = std::vector<std::shared_ptr<SnappedObjectInterface>>;

// Of the coordinates and targets, the pair nearer than the threshold with the smallest distance (the
// earlier coordinate, then the earlier target, on ties): target minus coordinate, and both indices
// (-1 when nothing is in reach).
std::optional<float> find_nearest_snap(const std::vector<float>& coords, const std::vector<float>& targets,
                                       float threshold, int* coordIndex, int* targetIndex);

// Pulls dragged positions onto target lines per axis within a reach fixed in screen pixels (scaled
// for the DPI, divided by the view scale), remembers the winning lines as guides and draws them.
// Canvas coordinates throughout; GUI thread.
class SnapHandlerInterface {
public:
    SnapHandlerInterface(Viewport* viewport, float snapDistance);
    virtual ~SnapHandlerInterface();

    virtual std::vector<float> GetTargetsX() = 0;
    virtual std::vector<float> GetTargetsY() = 0;
    virtual SnappedObjects GetSnappedObjects() = 0;

    Coord2d<float> SnapOffset(const SnappedObjects& objects, const Coord2d<float>& offset);
    Coord2d<float> SnapOffset(const Coord2d<float>& offset);
    Coord2d<float> SnapOffsetX(const SnappedObjects& objects, const Coord2d<float>& offset);
    Coord2d<float> SnapOffsetX(const Coord2d<float>& offset);
    Coord2d<float> SnapOffsetY(const SnappedObjects& objects, const Coord2d<float>& offset);
    Coord2d<float> SnapOffsetY(const Coord2d<float>& offset);
    void SnapInPlace();
    void ApplyOffset(const SnappedObjects& objects);

    float SnapX(const SnappedObjects& objects, float offset, float threshold);
    float SnapY(const SnappedObjects& objects, float offset, float threshold);
    void ClearSnapped();
    // The guides across the view; the painter draws in widget pixels.
    void DrawSnapLines(QPainter* painter);

    // The reach in canvas units now.
    float Threshold() const;
    bool IsSnappedX() const { return mGuideX.has_value(); }
    bool IsSnappedY() const { return mGuideY.has_value(); }
    std::optional<float> GetGuideX() const { return mGuideX; }
    std::optional<float> GetGuideY() const { return mGuideY; }
    Coord2d<float> GetCorrection() const { return mCorrection; }

    bool mEnabled = true;
    bool mGrid = false;

protected:
    Viewport* mpViewport;
    float mSnapDistance;

private:
    float SnapAxis(const SnappedObjects& objects, float offset, float threshold, bool xAxis);

    std::optional<float> mGuideX;
    std::optional<float> mGuideY;
    Coord2d<float> mCorrection{0.0f, 0.0f};
};
