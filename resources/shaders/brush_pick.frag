#version 430 compatibility
// The brush's colour planes (R, G, B; -1 in R where the brush holds no paint), 512 x 512 around the
// dab centre: filled with the stroke colour, loaded from the canvas, kept where dirty, or mixed with
// the paint under the brush. The arithmetic follows the plain engine's order.

uniform sampler2D uPick;
uniform sampler2D uDens;
uniform sampler2D uMid;
uniform sampler2D uStencil;
uniform sampler2D uLine;
uniform sampler2D uTable;

uniform int uMode;        // 0 fill, 1 load from the canvas, 2 fill where empty, 3 pick up
uniform ivec2 uOrigin;    // grid cell of tile texel (0, 0)
uniform ivec2 uCell;      // the dab centre
uniform ivec4 uClip;      // dab-relative box of canvas cells (x0, y0, x1, y1)
uniform vec3 uColor;      // the stroke colour R, G, B
uniform float uKeep;
uniform float uRefill;
uniform float uMidRatio;

layout(location = 0) out vec4 oPick;

float weight(float amount)
{
    if (!(amount >= 0.0))
        return 0.0;
    if (amount >= 3000.0)
        return 1.0;
    return texelFetch(uTable, ivec2(int(amount), 0), 0).r;
}

float weightFraction(float f)
{
    if (!(f > 0.0))
        return texelFetch(uTable, ivec2(0, 0), 0).r;
    if (f >= 1.0)
        return texelFetch(uTable, ivec2(3000, 0), 0).r;
    return texelFetch(uTable, ivec2(clamp(int(f * 3000.0), 0, 3000), 0), 0).r;
}

void main()
{
    ivec2 q = ivec2(gl_FragCoord.xy);
    ivec2 b = q - ivec2(256);
    precise vec4 X = texelFetch(uPick, q, 0);
    if (uMode == 0) {
        X.rgb = uColor;
    } else if (uMode == 2) {
        if (X.r == -1.0)
            X.rgb = uColor;
    } else {
        bool inClip = b.x >= uClip.x && b.x <= uClip.z && b.y >= uClip.y && b.y <= uClip.w;
        ivec2 t = clamp(uCell + b - uOrigin, ivec2(0), ivec2(1023));
        vec4 dens = texelFetch(uDens, t, 0);
        vec4 mid = texelFetch(uMid, t, 0);
        int stencil = int(texelFetch(uStencil, t, 0).r * 255.0 + 0.5);
        if (uMode == 1) {
            if (!inClip || stencil == 0)
                X.r = -1.0;
            else if (dens.a > 1.0)
                X.rgb = dens.rgb;
            else if (mid.a > 1.0)
                X.rgb = mid.rgb;
            else
                X.r = -1.0;
        } else if (inClip && stencil != 0) {
            if (X.r == -1.0) {
                if (dens.a > 1.0)
                    X.rgb = dens.rgb;
                else if (mid.a > 1.0)
                    X.rgb = mid.rgb;
            } else {
                precise float wm = mid.a > 0.0 ? weight(mid.a) * uMidRatio : 0.0;
                precise float wd = dens.a > 0.0 ? weight(dens.a) : 0.0;
                precise float v = wm + wd;
                precise vec3 K = vec3(0.0);
                if (v > 0.0) {
                    K = (mid.rgb * wm + dens.rgb * wd) / v;
                    v = min(v, 1.0);
                }
                precise float f = (1.0 - uKeep) * weightFraction(texelFetch(uLine, q, 0).r) + uKeep;
                f = f + (1.0 - f) * (1.0 - v);
                precise float g = 1.0 - f;
                if (uRefill > 0.0)
                    X.rgb = X.rgb * (1.0 - uRefill) + uColor * uRefill;
                X.rgb = X.rgb * f + K * g;
            }
        }
    }
    oPick = X;
}
