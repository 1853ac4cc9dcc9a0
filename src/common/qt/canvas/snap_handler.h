#pragma once

#include "core/coord2d.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

class Canvas;
class ParameterCoord2f;
class QPainter;
class Viewport;

// A position that takes part in a snap search: read, and moved by the correction.
class SnappedObjectInterface {
public:
    virtual ~SnappedObjectInterface() = default;
    virtual Coord2d<float> GetPosition() const = 0;
    virtual void SetPosition(const Coord2d<float>& position) = 0;
};

// A point shared with its owner: the owner sees the snapped position.
class SnappedCoord2dF : public SnappedObjectInterface {
public:
    explicit SnappedCoord2dF(std::shared_ptr<Coord2d<float>> point) : mpPoint(std::move(point)) {}
    Coord2d<float> GetPosition() const override { return *mpPoint; }
    void SetPosition(const Coord2d<float>& p) override { *mpPoint = p; }

private:
    std::shared_ptr<Coord2d<float>> mpPoint;
};

// A coordinate parameter's own value (not its bound variable); writing notifies its observers.
class SnappedParamCoord2dF : public SnappedObjectInterface {
public:
    explicit SnappedParamCoord2dF(ParameterCoord2f* parameter) : mpParameter(parameter) {}
    Coord2d<float> GetPosition() const override;
    void SetPosition(const Coord2d<float>& p) override;

private:
    ParameterCoord2f* mpParameter;
};

class SnappedPointF : public SnappedObjectInterface {
public:
    explicit SnappedPointF(std::shared_ptr<QPointF> point) : mpPoint(std::move(point)) {}
    Coord2d<float> GetPosition() const override
    {
        return Coord2d<float>(float(mpPoint->x()), float(mpPoint->y()));
    }
    void SetPosition(const Coord2d<float>& p) override { *mpPoint = QPointF(double(p.x), double(p.y)); }

private:
    std::shared_ptr<QPointF> mpPoint;
};

// The "Sampled" kinds keep their point unscaled and show it times the canvas sample factor, read at
// every call, so that it meets the targets in their units.
class SampledParamCoord2dF : public SnappedObjectInterface {
public:
    SampledParamCoord2dF(ParameterCoord2f* parameter, Canvas* canvas)
        : mpParameter(parameter), mpCanvas(canvas)
    {
    }
    Coord2d<float> GetPosition() const override;
    void SetPosition(const Coord2d<float>& p) override;

private:
    ParameterCoord2f* mpParameter;
    Canvas* mpCanvas;
};

class SampledCoord2dF : public SnappedObjectInterface {
public:
    SampledCoord2dF(std::shared_ptr<Coord2d<float>> point, Canvas* canvas)
        : mpPoint(std::move(point)), mpCanvas(canvas)
    {
    }
    Coord2d<float> GetPosition() const override;
    void SetPosition(const Coord2d<float>& p) override;

private:
    std::shared_ptr<Coord2d<float>> mpPoint;
    Canvas* mpCanvas;
};

using SnappedObjects = std::vector<std::shared_ptr<SnappedObjectInterface>>;

// Of the coordinates and targets, the pair nearer than the threshold with the smallest distance (the
// earlier coordinate, then the earlier target, on ties): target minus coordinate, and both indices
// (-1 when nothing is in reach).
std::optional<float> find_nearest_snap(const std::vector<float>& coords, const std::vector<float>& targets,
                                       float threshold, int* coordIndex, int* targetIndex);

// The lines of one canvas axis that boxes snap to: the edges and the safe-boundary lines, in sample
// units (0, m*s, (W - m)*s, W*s). None without a canvas.
std::vector<float> canvas_snap_targets(const Canvas* canvas, bool xAxis);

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
    void SnapInPlaceX();
    void SnapInPlaceY();
    void ApplyOffset(const SnappedObjects& objects);
    void ApplyOffset();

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
    void SnapInPlaceAxes(bool x, bool y);

    std::optional<float> mGuideX;
    std::optional<float> mGuideY;
    Coord2d<float> mCorrection{0.0f, 0.0f};
};
