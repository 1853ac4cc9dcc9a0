#version 430 compatibility
// One pass of a dab over the paint maps of the tile: a sub-step's deposit (normal, from a brush that
// picked its paint up, or erase) or the push of the water's velocity. Every output is written, the
// cells the pass leaves alone keep their values. The arithmetic follows the plain engine's order.

uniform sampler2D uDens;    // DensR, DensG, DensB, DensA
uniform sampler2D uMid;     // MidR, MidG, MidB, MidA
uniform sampler2D uVM;      // U, V, Mass
uniform sampler2D uCF;      // ChangeMap, Flow (bytes)
uniform sampler2D uStruct;  // DensS, MidS
uniform sampler2D uStencil; // stencil byte
uniform sampler2D uLine;    // the dab's line plane, 512 x 512, centre (256, 256)
uniform sampler2D uPick;    // the brush's colour planes R, G, B
uniform sampler2D uTable;   // amount to opacity, 3001 x 1

uniform int uMode;         // 0 deposit, 1 deposit of picked-up paint, 2 erase, 3 velocity
uniform ivec2 uOrigin;     // grid cell of texel (0, 0)
uniform ivec2 uCell;       // the sub-step's cell (the dab centre for the velocity pass)
uniform ivec2 uSource;     // the sub-step's start cell
uniform ivec2 uGrid;       // grid width, height
uniform float uShare;
uniform float uOpacity;
uniform float uWater;
uniform float uStructureRate;
uniform float uStructureLimit;
uniform float uSmudge;
uniform int uWetMode;
uniform bool uShrink;
uniform vec2 uForce;       // the velocity push along the stroke
uniform float uSpread;

layout(location = 0) out vec4 oDens;
layout(location = 1) out vec4 oMid;
layout(location = 2) out vec4 oVM;
layout(location = 3) out vec4 oCF;
layout(location = 4) out vec4 oStruct;

float weight(float amount)
{
    if (!(amount >= 0.0))
        return 0.0;
    if (amount >= 3000.0)
        return 1.0;
    return texelFetch(uTable, ivec2(int(amount), 0), 0).r;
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

ivec2 local(ivec2 cell) { return clamp(cell - uOrigin, ivec2(0), ivec2(1023)); }

void main()
{
    precise vec4 dens, mid, vm, structure;
    ivec2 t = ivec2(gl_FragCoord.xy);
    ivec2 c = t + uOrigin;
    dens = texelFetch(uDens, t, 0);
    mid = texelFetch(uMid, t, 0);
    vm = texelFetch(uVM, t, 0);
    vec4 cf = texelFetch(uCF, t, 0);
    structure = texelFetch(uStruct, t, 0);
    int changeMap = byteOf(cf.r);
    int flow = byteOf(cf.g);
    ivec2 b = c - uCell;
    ivec2 q = b + ivec2(256);
    precise float line = texelFetch(uLine, q, 0).r;
    int stencil = byteOf(texelFetch(uStencil, t, 0).r);

    if (uMode == 3) {
        if (line > 0.0004) {
            precise float r = max(sqrt(float(b.x * b.x + b.y * b.y)), 0.00001);
            vm.x += uForce.x + float(b.x) * uSpread / r;
            vm.y += uForce.y + float(b.y) * uSpread / r;
        }
    } else if (uMode == 2) {
        precise float e = uShare * uOpacity * 11.764707 * line * float(stencil);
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
    } else {
        ivec2 s = uSource + b;
        bool inside = s.x >= 0 && s.x < uGrid.x && s.y >= 0 && s.y < uGrid.y;
        bool self = s == c;
        ivec2 ts = local(inside ? s : c);
        vec4 dens2 = texelFetch(uDens, ts, 0);
        vec4 mid2 = texelFetch(uMid, ts, 0);
        vec4 vm2 = texelFetch(uVM, ts, 0);
        vec4 structure2 = texelFetch(uStruct, ts, 0);
        vec3 X = texelFetch(uPick, q, 0).rgb;
        precise float m = float(stencil) * (1.0 / 255.0);
        precise float a = uShare * line * m;
        precise float A = uOpacity * 3000.0 * a;
        precise float w = weight(A);
        if (uMode == 0) {
            if (w > 0.0) {
                precise float w1 = 1.0 - w;
                changeMap = 1;
                precise float wd = weight(dens.a) * w1;
                dens.rgb = (dens.rgb * wd + X * w) / (wd + w);
                if (uWetMode == 1) {
                    dens.a += A;
                    structure.r = A * uStructureRate + structure.r * 0.98;
                    vm.z = a * uWater + vm.z * 0.98;
                    flow = min(255, flow + truncInt(w * 4096.0));
                    if (uShrink && structure.g > uStructureLimit)
                        structure.g *= 0.9 + 0.1 * w1;
                    if (mid.a < 1.0)
                        mid.rgb = dens.rgb;
                    precise float M = vm.z;
                    if (inside) {
                        precise float sm = m * m * uSmudge;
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
                        M = ms * sm + vm.z * (1.0 - sm);
                    }
                    vm.z = max(M, 0.00001);
                } else if (uWetMode == 0) {
                    precise float wm = weight(mid.a) * w1;
                    mid.a += A;
                    if (structure.g < uStructureLimit)
                        structure.g = min(structure.g + A * uStructureRate, uStructureLimit);
                    mid.rgb = (mid.rgb * wm + X * w) / (wm + w);
                    flow = max(0, flow - truncInt(w * 64.0));
                }
            }
        } else {
            precise float sm = m * m * min(uSmudge, 1.0);
            if (w > 0.0 && X.r > -1.0) {
                precise float wd = weight(dens.a);
                dens.rgb = (dens.rgb * wd + X * w) / (wd + w);
                precise float h = mid.a >= 3000.0 ? 2.0 : weight(mid.a) + 1.0;
                if (uShrink && structure.g > uStructureLimit)
                    structure.g *= 0.9 + 0.1 * (1.0 - w);
                precise float add = h * A * 0.5;
                dens.a += add;
                structure.r = add * uStructureRate + structure.r * 0.98;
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
                precise float M = a * uWater + vm.z * 0.98;
                if (inside)
                    M = M * (1.0 - sm) + (self ? vm.z : vm2.z) * sm;
                vm.z = max(M, 0.00001);
                flow = min(255, flow + truncInt(w * 4096.0));
            }
        }
    }
    oDens = dens;
    oMid = mid;
    oVM = vm;
    oCF = vec4(float(changeMap) / 255.0, float(flow) / 255.0, 0.0, 0.0);
    oStruct = structure;
}
