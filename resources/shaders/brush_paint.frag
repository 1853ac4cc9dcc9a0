#version 430 compatibility
// One sub-step of a dab over the paint maps of the tile: the deposit of the brush's paint (normal, from a
// brush that picked its paint up, or erase), chosen by the variant's defines. Every output is written,
// the cells the pass leaves alone keep their values. The arithmetic follows the plain engine's order.

#define AP 4 // loading type: 1 deposits the paint the brush picked up
#define AQ 1 // amount mode is not 0
#define AR 0 // brush line mode
#define AS 0 // single dab: the line plane holds the dab alone
#define AT 0 // erase

uniform float AD;      // water
uniform float S;       // weight of the picked paint
uniform float U;       // force (the paint-UV pass pushes the water)
uniform float X;       // smudge
uniform float W;       // not read by the deposit
uniform float V;       // spread (the paint-UV pass)
uniform float T;       // opacity
uniform float AC;      // share of the dab per sub-step
uniform int AE;        // structure above its limit shrinks
uniform int R;         // amount mode: 1 wet, 0 into the mid layer
uniform int Y;         // loading type
uniform int AB;        // not read by the deposit
uniform float Q;       // the fluid's mass limit
uniform float Z;       // structure rate
uniform float P;       // structure limit
uniform float AA;      // amount factor (not read: the brush applies it to the sub-steps)
uniform vec2 A;        // paint map size
uniform sampler2D F;   // the brush's colour planes R, G, B
uniform vec2 C;        // the sub-step's end cell, tile texel
uniform vec2 D;        // the sub-step's start cell, tile texel
uniform vec2 B;        // line plane size, centre B / 2
uniform sampler2D K;   // ChangeMap, Flow (bytes)
uniform sampler2D G;   // DensR, DensG, DensB, DensA
uniform sampler2D I;   // DensS, MidS
uniform sampler2D H;   // MidR, MidG, MidB, MidA
uniform sampler2D J;   // U, V, Mass
uniform sampler2D M;   // paper (unused)
uniform sampler2D O;   // amount to opacity, 3001 x 1
uniform sampler2D E;   // the dab's line plane
uniform sampler2D L;   // line targets (unused)
uniform sampler2D N;   // stencil byte
// The canvas cells in tile texels (x0, y0, x1, y1): a source cell outside the canvas smudges nothing.
uniform ivec4 uGridBox;

out vec4 AK;
out vec4 AL;
out vec4 AM;
out vec4 AN;
out vec4 AO;

float weight(float amount)
{
    if (!(amount >= 0.0))
        return 0.0;
    if (amount >= 3000.0)
        return 1.0;
    return texelFetch(O, ivec2(int(amount), 0), 0).r;
}

int byteOf(float v) { return int(v * 255.0 + 0.5); }

int truncInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0)
        return 2147483647;
    if (v <= -2147483520.0)
        return -2147483647;
    return int(v);
}

ivec2 local(ivec2 texel) { return clamp(texel, ivec2(0), ivec2(A) - 1); }

void main()
{
    precise vec4 dens, mid, vm, structure;
    ivec2 t = ivec2(gl_FragCoord.xy);
    dens = texelFetch(G, t, 0);
    mid = texelFetch(H, t, 0);
    vm = texelFetch(J, t, 0);
    vec4 cf = texelFetch(K, t, 0);
    structure = texelFetch(I, t, 0);
    int changeMap = byteOf(cf.r);
    int flow = byteOf(cf.g);
    ivec2 b = t - ivec2(C);
    ivec2 q = b + ivec2(B * 0.5);
    precise float line = texelFetch(E, q, 0).r;
    int stencil = byteOf(texelFetch(N, t, 0).r);

#if AT
    {
        precise float e = AC * T * 11.764707 * line * float(stencil);
        precise float w = weight(e);
        if (w > 0.0) {
            precise float r = 1.0 - w;
            precise float v;
            v = dens.a * r;
            dens.a = v < 1.0 ? 0.0 : v;
            v = structure.r * r;
            structure.r = v < 1.0 ? 0.0 : v;
            v = mid.a * r;
            mid.a = v < 1.0 ? 0.0 : v;
            v = structure.g * r;
            structure.g = v < 1.0 ? 0.0 : v;
            vm.z = max(vm.z * r, 0.00001);
            if (vm.z < 0.01) {
                int f = ((255 - int(w * 255.0)) * flow) / 255;
                flow = f <= 1 ? 0 : f;
            }
        }
    }
#else
    {
        ivec2 s = ivec2(D) + b;
        bool inside = s.x >= uGridBox.x && s.x <= uGridBox.z && s.y >= uGridBox.y && s.y <= uGridBox.w;
        bool self = s == t;
        ivec2 ts = local(inside ? s : t);
        vec4 dens2 = texelFetch(G, ts, 0);
        vec4 mid2 = texelFetch(H, ts, 0);
        vec4 vm2 = texelFetch(J, ts, 0);
        vec4 structure2 = texelFetch(I, ts, 0);
        vec3 pickX = texelFetch(F, q, 0).rgb;
        precise float m = float(stencil) * (1.0 / 255.0);
        precise float a = AC * line * m;
        precise float amt = T * 3000.0 * a;
        precise float w = weight(amt);
#if AP != 1
        {
            if (w > 0.0) {
                precise float w1 = 1.0 - w;
                changeMap = 1;
                precise float wd = weight(dens.a) * w1;
                dens.rgb = (dens.rgb * wd + pickX * w) / (wd + w);
                if (R == 1) {
                    dens.a += amt;
                    structure.r = amt * Z + structure.r * 0.98;
                    vm.z = a * AD + vm.z * 0.98;
                    flow = min(255, flow + truncInt(w * 4096.0));
                    if ((AE != 0) && structure.g > P)
                        structure.g *= 0.9 + 0.1 * w1;
                    if (mid.a < 1.0)
                        mid.rgb = dens.rgb;
                    precise float mass = vm.z;
                    if (inside) {
                        precise float sm = m * m * X;
                        // A cell that is its own source reads what it just became.
                        float dA = self ? dens.a : dens2.a;
                        float mA = self ? mid.a : mid2.a;
                        float dS = self ? structure.r : structure2.r;
                        float mS = self ? structure.g : structure2.g;
                        float ms = self ? vm.z : vm2.z;
                        dens.a = dA * sm + dens.a * (1.0 - sm);
                        mid.a = mA * sm + mid.a * (1.0 - sm);
                        structure.r = dS * sm + structure.r * (1.0 - sm);
                        structure.g = mS * sm + structure.g * (1.0 - sm);
                        mass = ms * sm + vm.z * (1.0 - sm);
                    }
                    vm.z = max(mass, 0.00001);
                } else if (R == 0) {
                    precise float wm = weight(mid.a) * w1;
                    mid.a += amt;
                    if (structure.g < P)
                        structure.g = min(structure.g + amt * Z, P);
                    mid.rgb = (mid.rgb * wm + pickX * w) / (wm + w);
                    flow = max(0, flow - truncInt(w * 64.0));
                }
            }
        }
#else
        {
            precise float sm = m * m * min(X, 1.0);
            if (w > 0.0 && pickX.r > -1.0) {
                precise float wd = weight(dens.a);
                dens.rgb = (dens.rgb * wd + pickX * w) / (wd + w);
                precise float h = mid.a >= 3000.0 ? 2.0 : weight(mid.a) + 1.0;
                if ((AE != 0) && structure.g > P)
                    structure.g *= 0.9 + 0.1 * (1.0 - w);
                precise float add = h * amt * 0.5;
                dens.a += add;
                structure.r = add * Z + structure.r * 0.98;
                if (inside) {
                    if (mid.a < 1.0)
                        mid.rgb = (self ? mid.rgb : mid2.rgb) * 0.7 + dens.rgb * 0.3;
                    float mA = self ? mid.a : mid2.a;
                    float dA = self ? dens.a : dens2.a;
                    float mS = self ? structure.g : structure2.g;
                    float dS = self ? structure.r : structure2.r;
                    mid.a = mid.a * (1.0 - sm) + mA * sm;
                    dens.a = dens.a * (1.0 - sm) + dA * sm;
                    structure.g = structure.g * (1.0 - sm) + mS * sm;
                    structure.r = structure.r * (1.0 - sm) + dS * sm;
                }
            }
            if (a > 0.0004) {
                precise float mass = a * AD + vm.z * 0.98;
                if (inside)
                    mass = mass * (1.0 - sm) + (self ? vm.z : vm2.z) * sm;
                vm.z = max(mass, 0.00001);
                flow = min(255, flow + truncInt(w * 4096.0));
            }
        }
#endif
    }
#endif
    AK = dens;
    AL = mid;
    AM = vm;
    AN = vec4(float(changeMap) / 255.0, float(flow) / 255.0, 0.0, 0.0);
    AO = structure;
}
