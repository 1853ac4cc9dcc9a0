#version 430 compatibility
// The push of the water along the stroke under one dab: force along the stroke direction and spread
// away from the dab centre, where the dab's line plane has paint. Written into the velocity-mass map,
// the mass kept.

uniform float D;      // force
uniform float E;      // spread
uniform vec2 F;       // the stroke direction scaled by the force
uniform vec2 A;       // paint map size
uniform vec2 C;       // the dab centre, tile texel
uniform vec2 B;       // line plane size, centre B / 2
uniform sampler2D H;  // U, V, Mass
uniform sampler2D G;  // the dab's line plane

out vec4 M;

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    precise vec4 vm = texelFetch(H, t, 0);
    ivec2 b = t - ivec2(C);
    precise float line = texelFetch(G, b + ivec2(B * 0.5), 0).r;
    if (line > 0.0004) {
        precise float r = max(sqrt(float(b.x * b.x + b.y * b.y)), 0.00001);
        vm.x += F.x + float(b.x) * E / r;
        vm.y += F.y + float(b.y) * E / r;
    }
    M = vm;
}
