#version 430 compatibility
// BrushOne: the dab's look in the 512 x 512 square around its centre, as the plain engine computes it:
// the brush shape turned by the dab's angle and scaled to its radius, times the look's opacity, times
// the grain texture moved by the grain offset. Texels are addressed by the fragment's position.

uniform float E;     // radius term of the falloff (not needed: the shape image carries the falloff)
uniform float C;     // opacity of the look, 0..1
uniform float D;     // the dab's angle in radians, negated (carried in G)
uniform float B;     // the look's extent in pixels (the shape's size is carried in G)
uniform sampler2D H; // grain texture, grey levels
uniform vec2 A;      // size of the maps, (512, 512)
uniform sampler2D I; // brush shape, grey levels
uniform vec2 F;      // grain offset over the map size
uniform mat4 G;      // dab texture coordinates to shape coordinates (rotation and scale about the centre)

out float J;

// The shape at a coordinate of 0..1 over the map, interpolated between texel centres; nothing
// outside the map.
float shape_at(vec2 s)
{
    vec2 p = s * A - 0.5;
    ivec2 i = ivec2(floor(p));
    vec2 f = p - vec2(i);
    ivec2 size = ivec2(A);
    float v[4];
    for (int k = 0; k < 4; ++k) {
        ivec2 q = i + ivec2(k & 1, k >> 1);
        bool inside = q.x >= 0 && q.y >= 0 && q.x < size.x && q.y < size.y;
        v[k] = inside ? texelFetch(I, q, 0).r : 0.0;
    }
    return mix(mix(v[0], v[1], f.x), mix(v[2], v[3], f.x), f.y);
}

void main()
{
    vec2 u = gl_FragCoord.xy / A;
    vec2 s = (G * vec4(u, 0.0, 1.0)).xy;
    ivec2 g = clamp(ivec2(gl_FragCoord.xy) + ivec2(round(F * A)), ivec2(0), ivec2(A) - 1);
    J = shape_at(s) * C * texelFetch(H, g, 0).r;
}
