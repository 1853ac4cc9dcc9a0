/*
 * Evaluates cubic curve segments and measures lines and polygons in the plane. The Catmull-Rom
 * initialisers turn four neighbouring points into two end slopes and pass them to Init, whose
 * coefficients Eval reads. The 2D form does this for x and y with the same knot steps.
 */
#include "core/geometry.h"

#include <cmath>

void CubicPoly::Init(float x0, float x1, float t0, float t1)
{
    c0 = x0;
    c1 = t0;
    // c2 and c3 are solved so that at t = 1 the value is x1 and the slope t1.
    c2 = -3.0f * x0 + 3.0f * x1 - 2.0f * t0 - t1;
    c3 = 2.0f * x0 - 2.0f * x1 + t0 + t1;
}

void CubicPoly::InitCatmullRom(float x0, float x1, float x2, float x3, CubicPoly& p)
{
    p.Init(x1, x2, (x2 - x0) * 0.5f, (x3 - x1) * 0.5f);
}

void CubicPoly::InitNonuniformCatmullRom(float x0, float x1, float x2, float x3, float dt0, float dt1,
                                         float dt2, CubicPoly& p)
{
    // Slopes per knot unit, scaled by dt1 because t runs over [0, 1] between x1 and x2. Equal
    // steps give (x2 - x0) / 2, the uniform slope. No step may be zero.
    float t1 = ((x1 - x0) / dt0 - (x2 - x0) / (dt0 + dt1) + (x2 - x1) / dt1) * dt1;
    float t2 = ((x2 - x1) / dt1 - (x3 - x1) / (dt1 + dt2) + (x3 - x2) / dt2) * dt1;
    p.Init(x1, x2, t1, t2);
}

float CubicPoly::Eval(float t) const
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return c0 + c1 * t + c2 * t2 + c3 * t3;
}

namespace {

// The square root of the distance: points 4 apart give a step of 2.
float knot_step(const Coord2d<float>& a, const Coord2d<float>& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(std::sqrt(dx * dx + dy * dy));
}

} // namespace

void CubicPoly2D::InitCentripetalCatmullRom(const Coord2d<float>* p0, const Coord2d<float>* p1,
                                            const Coord2d<float>* p2, const Coord2d<float>* p3)
{
    float dt0 = knot_step(*p0, *p1);
    float dt1 = knot_step(*p1, *p2);
    float dt2 = knot_step(*p2, *p3);
    // dt1 first: the other two fall back to its corrected value.
    if (dt1 < 0.0001f)
        dt1 = 1.0f;
    // With p0 equal to p1 the slope at p1 becomes (p2 - p1) / 2.
    if (dt0 < 0.0001f)
        dt0 = dt1;
    if (dt2 < 0.0001f)
        dt2 = dt1;
    CubicPoly::InitNonuniformCatmullRom(p0->x, p1->x, p2->x, p3->x, dt0, dt1, dt2, x);
    CubicPoly::InitNonuniformCatmullRom(p0->y, p1->y, p2->y, p3->y, dt0, dt1, dt2, y);
}

float catmull_rom_interpolate(float p0, float p1, float p2, float p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

float point_line_distance(float x0, float y0, float x1, float y1, float px, float py)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // Position of the perpendicular's foot, not clamped to the two points: line (0, 0)-(2, 0) and
    // point (3, 4) give 1.5, foot (3, 0), distance 4.
    const float s = ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy);
    const float ex = x0 + s * dx - px;
    const float ey = y0 + s * dy - py;
    return float(std::sqrt(double(ex * ex + ey * ey)));
}

void line_coefficients(float x0, float y0, float x1, float y1, float* a, float* b, float* c)
{
    *a = y0 - y1;
    *b = x1 - x0;
    *c = x0 * y1 - y0 * x1;
}

bool same_side_of_line(float ax, float ay, float bx, float by, float x0, float y0, float x1, float y1)
{
    float a, b, c;
    line_coefficients(x0, y0, x1, y1, &a, &b, &c);
    return (a * ax + b * ay + c) * (a * bx + b * by + c) >= 0.0f;
}

float polygon_area(const Coord2d<float>* points, int count)
{
    if (count < 1 || !points)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Coord2d<float>& prev = points[i == 0 ? count - 1 : i - 1];
        const Coord2d<float>& cur = points[i];
        // Clockwise unit square (0,0), (0,1), (1,1), (1,0): only the last edge adds, 2 * 1, so the
        // area is 1.
        sum += (prev.x + cur.x) * (prev.y - cur.y);
    }
    return 0.5f * sum;
}

float polygon_area(const std::vector<Coord2d<float>>& points)
{
    return polygon_area(points.data(), int(points.size()));
}
