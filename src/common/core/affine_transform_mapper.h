#pragma once

// The mapping between two planes (canvas and view) handed to tools and overlays: an affine matrix that
// maps a point (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy), its inverse, and the view transform's
// own values (rotation in degrees, absolute scales, flips). A value type, copied whole.
struct AffineTransformMapper {
    // Bits of kind: which parts of the view transform are not the identity.
    enum Kind { KIND_TRANSLATED = 1, KIND_ROTATED = 2, KIND_SCALED = 4, KIND_FLIPPED = 8 };

    struct Matrix {
        double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, dx = 0.0, dy = 0.0;

        void Map(double x, double y, double* ox, double* oy) const
        {
            *ox = m11 * x + m21 * y + dx;
            *oy = m12 * x + m22 * y + dy;
        }
        // The inverse matrix; the identity when this one is singular.
        Matrix Inverted() const
        {
            const double det = m11 * m22 - m12 * m21;
            Matrix r;
            if (det == 0.0 || !(det == det))
                return r;
            r.m11 = m22 / det;
            r.m12 = -m12 / det;
            r.m21 = -m21 / det;
            r.m22 = m11 / det;
            r.dx = -(r.m11 * dx + r.m21 * dy);
            r.dy = -(r.m12 * dx + r.m22 * dy);
            return r;
        }
    };

    Matrix forward; // this plane to the other
    Matrix inverse; // the other plane back to this one
    double angle = 0.0;
    double scale_x = 1.0; // horizontal scale of the mapping (view pixels per canvas pixel canvas-to-view)
    double scale_y = 1.0;
    double flip_x = 1.0;
    double flip_y = 1.0;
    int kind = 0; // Kind bits, the same for both directions

    // A pure scale and shift: (x, y) -> (s x + dx, s y + dy).
    static AffineTransformMapper ScaleShift(double s, double dx, double dy)
    {
        AffineTransformMapper m;
        m.forward.m11 = m.forward.m22 = s;
        m.forward.dx = dx;
        m.forward.dy = dy;
        m.inverse = m.forward.Inverted();
        m.scale_x = m.scale_y = s < 0.0 ? -s : s;
        return m;
    }

    // The mapping the other way round.
    AffineTransformMapper Inverted() const
    {
        AffineTransformMapper m = *this;
        m.forward = inverse;
        m.inverse = forward;
        m.angle = -angle;
        m.scale_x = scale_x != 0.0 ? 1.0 / scale_x : 0.0;
        m.scale_y = scale_y != 0.0 ? 1.0 / scale_y : 0.0;
        return m;
    }

    double GetHorizontalScale() const { return scale_x; }
};
