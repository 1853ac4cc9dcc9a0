/*
 * Moves, scales and turns a whole stroke as a box. The two box queries read the path's control
 * points; the transforms change a copy of them, map strings, pointer and swept places the same
 * way, and write the points back through editor_path_box_set_points(), which refills the path and
 * rebuilds its curve. Ratios are old size over new, so offsets are multiplied by 1 / ratio.
 * Without a path, the queries return a box with nothing added and the transforms do nothing.
 */
#include "model/vector/editor_path_box_object.h"

#include "model/vector/editor_path.h"

#include <cmath>
#include <vector>

namespace {
// Puts the transformed points back in one go (the curve is rebuilt once) and scales the width.
void editor_path_box_set_points(EditorPath* path, const std::vector<PathPoint>& points, float widthFactor)
{
    const EditorPathPaintParams paint = path->GetPaintParams();
    const float surface = path->GetSurfaceScale();
    // Clear() and AppendPoint() notify, so observers run while the path is empty or half filled.
    // The strings, pointer and seed stay in place meanwhile.
    path->Clear();
    for (const PathPoint& p : points)
        path->AppendPoint(p);
    path->ComputeSplinePoints();
    if (widthFactor != 1.0f && std::isfinite(widthFactor)) {
        EditorPathPaintParams scaled = paint;
        scaled.width = paint.width * widthFactor;
        path->SetPaintParams(scaled);
        path->SetSurfaceScale(surface * widthFactor);
    }
}

bool editor_path_box_usable_ratio(float ratio)
{
    // Zero would be divided by; a negative ratio is let through and flips the offsets.
    return ratio != 0.0f && std::isfinite(ratio);
}
} // namespace

BoundingBox<float> EditorPathBoxObject::GetBoundingBox() const
{
    BoundingBox<float> box;
    if (mpPath)
        for (const PathPoint& p : mpPath->GetPoints())
            box.Add(p.x, p.y);
    return box;
}

BoundingBox<float> EditorPathBoxObject::GetRotatedBoundingBox(float angle, Coord2d<int> centre,
                                                              bool centred) const
{
    BoundingBox<float> box;
    if (!mpPath)
        return box;
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    for (const PathPoint& p : mpPath->GetPoints()) {
        const float dx = p.x - float(centre.x), dy = p.y - float(centre.y);
        // The result is relative to the centre, which is not added back: with centre (1, 0) and a
        // quarter turn, (3, 0) becomes (0, 2).
        box.Add(float(c * dx - s * dy), float(s * dx + c * dy));
    }
    if (centred && !box.IsEmpty()) {
        const float mx = (box.x0 + box.x1) * 0.5f, my = (box.y0 + box.y1) * 0.5f;
        box = BoundingBox<float>(box.x0 - mx, box.y0 - my, box.x1 - mx, box.y1 - my);
    }
    return box;
}

void EditorPathBoxObject::Translate(float dx, float dy)
{
    if (!mpPath)
        return;
    // A copy, since GetPoints() refers to the vector that Clear() empties.
    std::vector<PathPoint> points = mpPath->GetPoints();
    for (PathPoint& p : points) {
        p.x += dx;
        p.y += dy;
        // Where it was swept goes with it: the whole stroke moves, its bends stay.
        if (p.HasSwept()) {
            p.sweptX += dx;
            p.sweptY += dy;
        }
    }
    // The strings start where the stroke does.
    mpPath->TranslateStringsAndMouse(dx, dy);
    editor_path_box_set_points(mpPath, points, 1.0f);
}

void EditorPathBoxObject::ScaleRotate(float ratio, float rotation, float pivotX, float pivotY)
{
    if (!mpPath || !editor_path_box_usable_ratio(ratio))
        return;
    const double c = std::cos(double(rotation)), s = std::sin(double(rotation));
    const float f = 1.0f / ratio;
    std::vector<PathPoint> points = mpPath->GetPoints();
    auto turned = [&](float x, float y) {
        // A ratio of 0.5 with a quarter turn about (10, 10) takes (14, 10) to u = 8, v = 0 and
        // then to (10, 18).
        const float u = (x - pivotX) * f, v = (y - pivotY) * f;
        return Coord2d<float>(float(u * c - v * s + pivotX), float(u * s + v * c + pivotY));
    };
    for (PathPoint& p : points) {
        const Coord2d<float> q = turned(p.x, p.y);
        p.x = q.x;
        p.y = q.y;
        if (p.HasSwept()) {
            const Coord2d<float> w = turned(p.sweptX, p.sweptY);
            p.sweptX = w.x;
            p.sweptY = w.y;
        }
    }
    // SetStrings() raises the strings flag, so a path without strings must skip this.
    if (mpPath->HasStrings()) {
        StringVec strings = mpPath->GetStrings();
        strings.ScaleRotate(ratio, rotation, pivotX, pivotY);
        Mouse mouse = mpPath->GetMouse();
        const float mx = mouse.pos.x, my = mouse.pos.y;
        const float u = (mx - pivotX) * f, v = (my - pivotY) * f;
        mouse.Translate(float(u * c - v * s + pivotX) - mx, float(u * s + v * c + pivotY) - my);
        mpPath->SetStrings(strings);
        mpPath->SetMouse(mouse);
    }
    editor_path_box_set_points(mpPath, points, std::fabs(f));
}

void EditorPathBoxObject::ScaleAxis(float ratio, int axis, float frameAngle, float pivotX, float pivotY)
{
    if (!mpPath || !editor_path_box_usable_ratio(ratio) || axis < -1 || axis > 1)
        return;
    const double c = std::cos(double(frameAngle)), s = std::sin(double(frameAngle));
    const float f = 1.0f / ratio;
    auto scaled = [&](float x, float y) {
        const float dx = x - pivotX, dy = y - pivotY;
        // Turns the offset into the frame's axes, scales there and turns it back. Axis 0 scales
        // only u, 1 only v and -1 both: at frame angle 0 about the origin, ratio 0.5 on axis 0
        // takes (3, 4) to (6, 4).
        float u = float(dx * c + dy * s), v = float(-dx * s + dy * c);
        if (axis != 1)
            u *= f;
        if (axis != 0)
            v *= f;
        return Coord2d<float>(float(pivotX + u * c - v * s), float(pivotY + u * s + v * c));
    };
    std::vector<PathPoint> points = mpPath->GetPoints();
    for (PathPoint& p : points) {
        const Coord2d<float> q = scaled(p.x, p.y);
        p.x = q.x;
        p.y = q.y;
        if (p.HasSwept()) {
            const Coord2d<float> w = scaled(p.sweptX, p.sweptY);
            p.sweptX = w.x;
            p.sweptY = w.y;
        }
    }
    if (mpPath->HasStrings()) {
        // The strings start where the stroke does: they go where its first point goes.
        StringVec strings = mpPath->GetStrings();
        strings.ScaleAxis(ratio, axis, frameAngle, pivotX, pivotY);
        Mouse mouse = mpPath->GetMouse();
        const Coord2d<float> m = scaled(mouse.pos.x, mouse.pos.y);
        mouse.Translate(m.x - mouse.pos.x, m.y - mouse.pos.y);
        mpPath->SetStrings(strings);
        mpPath->SetMouse(mouse);
    }
    const float k = std::fabs(f);
    // Scaling one axis changes the width by the mean of both axes' factors: ratio 0.5 gives k = 2
    // and a width factor of 1.5, against 2 for axis -1.
    editor_path_box_set_points(mpPath, points, axis == -1 ? k : 0.5f * (k + 1.0f));
}
