#version 430 compatibility
// The brush's colour planes (R, G, B; -1 in R where the brush holds no paint), 512 x 512 around the dab
// centre, at the start of a stroke: filled with the stroke colour (loading types 2 and 4), loaded from
// the canvas under the brush (1), or filled only where the brush holds nothing (3, a dirty brush).

uniform vec3 D;       // the stroke colour R, G, B
uniform int E;        // the loading type; 3 becomes 4 on the first stroke or a new colour
uniform vec2 A;       // paint map size
uniform vec2 C;       // the dab centre, tile texel
uniform vec2 B;       // pick map size
uniform sampler2D F;  // the brush's colour planes before this pass
uniform sampler2D G;  // density
uniform sampler2D H;  // mid layer
// Loading reads only canvas cells the stencil lets through: the box of canvas cells around the centre
// (x0, y0, x1, y1) and the stencil map.
uniform ivec4 uClip;
uniform sampler2D uStencil;

out vec4 I;

void main()
{
    ivec2 q = ivec2(gl_FragCoord.xy);
    ivec2 b = q - ivec2(B * 0.5);
    vec4 X = texelFetch(F, q, 0);
    if (E == 1) {
        bool inClip = b.x >= uClip.x && b.x <= uClip.z && b.y >= uClip.y && b.y <= uClip.w;
        ivec2 t = clamp(ivec2(C) + b, ivec2(0), ivec2(A) - 1);
        vec4 dens = texelFetch(G, t, 0);
        vec4 mid = texelFetch(H, t, 0);
        int stencil = int(texelFetch(uStencil, t, 0).r * 255.0 + 0.5);
        if (!inClip || stencil == 0)
            X.r = -1.0;
        else if (dens.a > 1.0)
            X.rgb = dens.rgb;
        else if (mid.a > 1.0)
            X.rgb = mid.rgb;
        else
            X.r = -1.0;
    } else if (E == 3) {
        if (X.r == -1.0)
            X.rgb = D;
    } else {
        X.rgb = D;
    }
    I = X;
}
