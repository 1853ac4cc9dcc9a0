#version 430 compatibility
// One dab's pick-up: the brush's colour planes (R, G, B; -1 in R where the brush holds no paint), 512 x
// 512 around the dab centre, mixed with the paint under the brush. Drawn over the dab's box of canvas
// cells only. The arithmetic follows the plain engine's order.

uniform vec3 D;       // the stroke colour R, G, B
uniform float G;      // weight of the mid layer's paint
uniform float F;      // share of the brush's paint kept
uniform float E;      // share refilled with the stroke colour
uniform vec2 A;       // paint map size
uniform sampler2D H;  // the brush's colour planes before this pass
uniform vec2 C;       // the dab centre, tile texel
uniform sampler2D I;  // the dab's line plane
uniform vec2 B;       // pick map size
uniform sampler2D J;  // density
uniform sampler2D K;  // mid layer
uniform sampler2D M;  // amount to opacity, 3001 x 1
uniform sampler2D L;  // stencil byte

out vec4 P;

float weight(float amount)
{
    if (!(amount >= 0.0))
        return 0.0;
    if (amount >= 3000.0)
        return 1.0;
    return texelFetch(M, ivec2(int(amount), 0), 0).r;
}

float weightFraction(float f)
{
    if (!(f > 0.0))
        return texelFetch(M, ivec2(0, 0), 0).r;
    if (f >= 1.0)
        return texelFetch(M, ivec2(3000, 0), 0).r;
    return texelFetch(M, ivec2(clamp(int(f * 3000.0), 0, 3000), 0), 0).r;
}

void main()
{
    ivec2 q = ivec2(gl_FragCoord.xy);
    ivec2 b = q - ivec2(B * 0.5);
    precise vec4 X = texelFetch(H, q, 0);
    ivec2 t = clamp(ivec2(C) + b, ivec2(0), ivec2(A) - 1);
    vec4 dens = texelFetch(J, t, 0);
    vec4 mid = texelFetch(K, t, 0);
    int stencil = int(texelFetch(L, t, 0).r * 255.0 + 0.5);
    if (stencil != 0) {
        if (X.r == -1.0) {
            if (dens.a > 1.0)
                X.rgb = dens.rgb;
            else if (mid.a > 1.0)
                X.rgb = mid.rgb;
        } else {
            precise float wm = mid.a > 0.0 ? weight(mid.a) * G : 0.0;
            precise float wd = dens.a > 0.0 ? weight(dens.a) : 0.0;
            precise float v = wm + wd;
            precise vec3 K2 = vec3(0.0);
            if (v > 0.0) {
                K2 = (mid.rgb * wm + dens.rgb * wd) / v;
                v = min(v, 1.0);
            }
            precise float f = (1.0 - F) * weightFraction(texelFetch(I, q, 0).r) + F;
            f = f + (1.0 - f) * (1.0 - v);
            precise float g = 1.0 - f;
            if (E > 0.0)
                X.rgb = X.rgb * (1.0 - E) + D * E;
            X.rgb = X.rgb * f + K2 * g;
        }
    }
    P = X;
}
