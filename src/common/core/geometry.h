#pragma once

#include "core/coord2d.h"

#include <vector>

// c0 + c1*t + c2*t^2 + c3*t^3 over t in [0, 1].
struct CubicPoly {
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;

    // Hermite cubic from x0 with slope t0 at t = 0 to x1 with slope t1 at t = 1.
    void Init(float x0, float x1, float t0, float t1);
    // Uniform Catmull-Rom between x1 and x2.
    static void InitCatmullRom(float x0, float x1, float x2, float x3, CubicPoly& p);
    // Catmull-Rom with the knot steps dt0, dt1, dt2, between x1 and x2.
    static void InitNonuniformCatmullRom(float x0, float x1, float x2, float x3, float dt0, float dt1,
                                         float dt2, CubicPoly& p);
    float Eval(float t) const;
};

// One plane curve segment: the cubic of x, then that of y.
struct CubicPoly2D {
    CubicPoly x;
    CubicPoly y;

    // The centripetal Catmull-Rom segment from p1 (t = 0) to p2 (t = 1); repeated points are allowed.
    void InitCentripetalCatmullRom(const Coord2d<float>* p0, const Coord2d<float>* p1,
                                   const Coord2d<float>* p2, const Coord2d<float>* p3);
};

// One coordinate of the uniform Catmull-Rom curve through p0..p3 at t in [0, 1] (p1 to p2).
float catmull_rom_interpolate(float p0, float p1, float p2, float p3, float t);

// Distance of (px, py) to the infinite line through (x0, y0), (x1, y1); NaN for equal line points.
float point_line_distance(float x0, float y0, float x1, float y1, float px, float py);
// a*x + b*y + c = 0 on the line through (x0, y0), (x1, y1).
void line_coefficients(float x0, float y0, float x1, float y1, float* a, float* b, float* c);
// True when a and b lie on the same side of the line, or either lies on it.
bool same_side_of_line(float ax, float ay, float bx, float by, float x0, float y0, float x1, float y1);

// Signed area: positive for points running clockwise with y growing upwards.
float polygon_area(const std::vector<Coord2d<float>>& points);
float polygon_area(const Coord2d<float>* points, int count);
