#pragma once

#include <algorithm>

// The pixel the CPU engines render for one cell, so that both draw the same bytes: the settled paint,
// the moving paint over it and, with the water shown, the water tint over both, premultiplied BGRA.

// A float channel 0..255 times the opacity, rounded; NaN gives 0 and the result is at most limit.
inline unsigned char fluid_to_premultiplied(float c, float alpha, int limit)
{
    const float v = c * alpha + 0.5f;
    if (!(v > 0.0f))
        return 0;
    if (v >= float(limit))
        return (unsigned char)limit;
    return (unsigned char)v;
}

// What a cell holds of the paint: the settled (mid) and the moving (dens) colour and amount.
struct FluidCellPaint {
    float midR, midG, midB, midA;
    float densR, densG, densB, densA;
};

// out: the cell's four bytes; water: the water's amount to show, read only with showWater; opacity:
// the engine's opacity of an amount, as a lambda: through a function pointer it would not inline.
template <class Opacity>
inline void fluid_render_cell(unsigned char* out, const FluidCellPaint& k, bool showWater, float water,
                              float waterR, float waterG, float waterB, Opacity opacity)
{
    float cr = 0.0f, cg = 0.0f, cb = 0.0f, alpha = 0.0f;
    if (k.midA > 0.0f) {
        cr = k.midR;
        cg = k.midG;
        cb = k.midB;
        alpha = opacity(k.midA);
    }
    // top over what is there, or alone where nothing is.
    const auto over = [&](float tr, float tg, float tb, float oT) {
        if (alpha > 0.0f) {
            const float kk = (1.0f - oT) * alpha;
            const float a2 = oT + kk;
            cr = (cr * kk + tr * oT) / a2;
            cg = (cg * kk + tg * oT) / a2;
            cb = (cb * kk + tb * oT) / a2;
            alpha = a2;
        } else {
            cr = tr;
            cg = tg;
            cb = tb;
            alpha = oT;
        }
    };
    if (k.densA > 0.0f)
        over(k.densR, k.densG, k.densB, opacity(k.densA));
    if (!showWater) {
        out[0] = fluid_to_premultiplied(cb, alpha, 255);
        out[1] = fluid_to_premultiplied(cg, alpha, 255);
        out[2] = fluid_to_premultiplied(cr, alpha, 255);
        out[3] = fluid_to_premultiplied(alpha, 255.0f, 255);
        // A colour above 255 would exceed its alpha: the pixel stays premultiplied.
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(out[i], out[3]);
        return;
    }
    if (water > 0.0f)
        over(waterR, waterG, waterB, opacity(water));
    const unsigned char A = fluid_to_premultiplied(alpha, 255.0f, 255);
    const float a = float(A) * 0.003921569f;
    out[0] = fluid_to_premultiplied(float(fluid_to_premultiplied(cb, 1.0f, 255)), a, A);
    out[1] = fluid_to_premultiplied(float(fluid_to_premultiplied(cg, 1.0f, 255)), a, A);
    out[2] = fluid_to_premultiplied(float(fluid_to_premultiplied(cr, 1.0f, 255)), a, A);
    out[3] = A;
}
