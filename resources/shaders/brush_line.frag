#version 430 compatibility
// BrushLine: one dab stamped into the brush line, as the plain engine stamps it. The dab (from the
// BrushOne map, centred at 256 - A) is weakened by the paper grain where the paint's height is below the
// limit (the blend's dab by the paper's share of it), then laid over the line (mode 0) or added to it
// (mode 2); other modes leave the line. The first dab of a line starts from an empty line. Texels are addressed by the fragment's position.

#define S 0 // line mode

uniform int F;       // 1: first dab of the line
uniform int H;       // 1: the paper takes its share of the dab (the blend tool), 0: it is taken off
uniform float J;     // unused
uniform vec2 A;      // the dab's offset in the square
uniform vec2 B;      // the dab's step from the previous one (unused: the window is redrawn whole)
uniform float G;     // height below which the paper shows
uniform float I;     // paper influence
uniform vec2 C;      // size of the tile textures
uniform sampler2D K; // the dab (BrushOne map)
uniform vec2 E;      // the dab's centre in the tile
uniform vec2 D;      // size of the line maps, (512, 512)
uniform sampler2D N; // structure: DensS, MidS
uniform sampler2D M; // paper bytes plus 128
uniform float O;     // unused
uniform sampler2D L; // the line so far

out float R;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    float line = F == 1 ? 0.0 : texelFetch(L, p, 0).r;
#if S == 0 || S == 2
    ivec2 d = p - (ivec2(256) - ivec2(A));
    ivec2 q = ivec2(256) + d;
    ivec2 size = ivec2(D);
    float s = (q.x >= 0 && q.y >= 0 && q.x < size.x && q.y < size.y) ? texelFetch(K, q, 0).r : 0.0;
    ivec2 cell = ivec2(E) + d;
    ivec2 tile = ivec2(C);
    float v = -0.5;
    if (cell.x > 0 && cell.y > 0 && cell.x < tile.x && cell.y < tile.y) {
        vec2 st = texelFetch(N, cell, 0).rg;
        precise float height = st.r + st.g;
        if (height < G) {
            float paper = texelFetch(M, cell, 0).r;
#if S == 0
            v = paper - 1.0;
#else
            precise float t = (G - height) * (1.0 / G);
            v = paper * t - 1.0 + 0.5 * (1.0 - t);
#endif
        }
    }
    float a = H == 1 ? max(s * (1.0 + v * I), 0.0) : max(s + v * I, 0.0);
#if S == 0
    R = a + (1.0 - a) * line;
#else
    R = line + a;
#endif
#else
    R = line;
#endif
}
