#version 430 compatibility
// RenderBlend: per tile texel, the colour as the layer image stores it (U: premultiplied red, green,
// blue, alpha bytes over 255) and the new structure value (V), computed as the CPU engines' cell
// renderer does, in its order of operations, so that both give the same bytes. The quad carries no
// texture coordinates: texels are addressed by the fragment's position.

uniform vec3 J;      // water colour, red, green, blue in 0..255
uniform int H;       // 1: show the water over the paint
uniform vec2 I;      // size of the tile textures in texels
uniform sampler2D B; // density: DensR, DensG, DensB, DensA
uniform sampler2D C; // mid: MidR, MidG, MidB, MidA
uniform sampler2D E; // velocity-mass: U, V, Mass
uniform sampler2D F; // change-flow bytes: ChangeMap, Flow
uniform sampler2D D; // structure: DensS, MidS
uniform sampler1D G; // amount to opacity, 3000 entries

out vec4 U;
out float V;

precise vec3 col;
precise float alpha;

float opacity(float amount)
{
    if (!(amount >= 0.0))
        return 0.0;
    if (amount >= 3000.0)
        return 1.0;
    return texelFetch(G, int(amount), 0).r;
}

// c times alpha, rounded to a byte; NaN gives 0 and the result is at most limit.
float to_byte(float c, float a, float limit)
{
    precise float v = c * a + 0.5;
    if (!(v > 0.0))
        return 0.0;
    if (v >= limit)
        return limit;
    return floor(v);
}

// Colour t of opacity oT over what is there, or alone where nothing is.
void over(vec3 t, float oT)
{
    if (alpha > 0.0) {
        precise float kk = (1.0 - oT) * alpha;
        precise float a2 = oT + kk;
        col = (col * kk + t * oT) / a2;
        alpha = a2;
    } else {
        col = t;
        alpha = oT;
    }
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 mid = texelFetch(C, p, 0);
    vec4 dens = texelFetch(B, p, 0);
    col = vec3(0.0);
    alpha = 0.0;
    if (mid.a > 0.0) {
        col = mid.rgb;
        alpha = opacity(mid.a);
    }
    if (dens.a > 0.0)
        over(dens.rgb, opacity(dens.a));
    if (H == 0) {
        float a = to_byte(alpha, 255.0, 255.0);
        // A colour above 255 would exceed its alpha: the pixel stays premultiplied.
        float r = min(to_byte(col.r, alpha, 255.0), a);
        float g = min(to_byte(col.g, alpha, 255.0), a);
        float b = min(to_byte(col.b, alpha, 255.0), a);
        U = vec4(r, g, b, a) / 255.0;
    } else {
        float flowByte = floor(texelFetch(F, p, 0).g * 255.0 + 0.5);
        precise float water = flowByte * 0.7 + texelFetch(E, p, 0).b * 100.0;
        if (water > 0.0)
            over(J, opacity(water));
        float A = to_byte(alpha, 255.0, 255.0);
        precise float a = A * 0.003921569;
        float r = to_byte(to_byte(col.r, 1.0, 255.0), a, A);
        float g = to_byte(to_byte(col.g, 1.0, 255.0), a, A);
        float b = to_byte(to_byte(col.b, 1.0, 255.0), a, A);
        U = vec4(r, g, b, A) / 255.0;
    }
    vec2 s = texelFetch(D, p, 0).rg;
    V = s.r + s.g;
}
