/*
 * Computes gradient noise on a simplex lattice in one to four dimensions. Each function finds the
 * lattice cell of the point (from two dimensions up by skewing it), takes the offsets to the
 * corners of the simplex around it, hashes each corner's integer coordinates through the shared
 * permutation table to pick a gradient, and adds up contributions that fade with distance. A
 * constant factor then scales the sum. No state is kept between calls, so equal input gives equal
 * output. Lattice indices are masked to 8 bits, so the gradients repeat every 256 cells along each
 * lattice axis.
 */
#include "core/simplex_noise.h"

#define TAV_PERM                                                                                             \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, \
        37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, \
        32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139,  \
        48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, \
        40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200,    \
        196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123,  \
        5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42,    \
        223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,    \
        22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34,    \
        242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214,  \
        31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,    \
        222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The table is held twice in a row so that nested lookups need no second mask. The largest index
// is 255 + 1 + 255 = 511, and index 256 reads the same entry as 0, which keeps the wrap at 256
// seamless.
const unsigned char simplex_noise_perm[512] = {TAV_PERM, TAV_PERM};

#undef TAV_PERM

namespace {

const unsigned char* const perm = simplex_noise_perm;

// Corner order of the 4-D simplex, by the ranking of the coordinates.
const unsigned char simplex[64][4] = {
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 0, 0, 0}, {0, 2, 3, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {1, 2, 3, 0}, {0, 2, 1, 3}, {0, 0, 0, 0}, {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {1, 3, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 3}, {0, 0, 0, 0}, {1, 3, 0, 2}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 0, 1}, {2, 3, 1, 0}, {1, 0, 2, 3}, {1, 0, 3, 2}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 3, 1}, {0, 0, 0, 0}, {2, 1, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 1, 3},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 2, 0},
    {2, 1, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 0, 2}, {0, 0, 0, 0}, {3, 2, 0, 1},
    {3, 2, 1, 0}};

// One less than the floor at negative integers; the noise is the same there either way.
inline int fastfloor(float v)
{
    // 2.7 gives 2, -0.3 gives -1 and -2.0 gives -3; 0 gives -1. The value must fit an int, as the
    // conversion is undefined beyond that.
    return v > 0.0f ? int(v) : int(v) - 1;
}

// The low three bits choose a slope of 1 to 8 and bit 3 its sign, so the slope is never 0. Hash 11
// has low bits 3 and bit 3 set, which gives -4 * x.
inline float grad1(int hash, float x)
{
    const int h = hash & 15;
    float g = 1.0f + float(h & 7);
    if (h & 8)
        g = -g;
    return g * x;
}

// Picks one of eight directions, each with one coordinate weighted twice as much as the other.
// Hash 5 swaps the coordinates and negates the first term: 2x - y.
inline float grad2(int hash, float x, float y)
{
    const int h = hash & 7;
    const float u = h < 4 ? x : y;
    const float v = h < 4 ? y : x;
    return ((h & 1) ? -u : u) + ((h & 2) ? -2.0f * v : 2.0f * v);
}

// Adds two of the three coordinates with signs from the two low bits. Hash 13 gives z - y. There
// are twelve distinct directions; values 12 to 15 repeat four of them to fill the 16 cases.
inline float grad3(int hash, float x, float y, float z)
{
    const int h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// Adds three of the four coordinates, so each group of eight hashes leaves one out: w, z, y, then
// x. The three low bits set the signs. Hash 20 gives x + z - w.
inline float grad4(int hash, float x, float y, float z, float w)
{
    const int h = hash & 31;
    const float u = h < 24 ? x : y;
    const float v = h < 16 ? y : z;
    const float t = h < 8 ? z : w;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v) + ((h & 4) ? -t : t);
}

} // namespace

// Only the two neighbouring integers contribute. At x = 2.25 the offsets are 0.25 and -0.75, and
// the bases of the weights are 0.9375 and 0.4375 before the fourth power. At an integer the result
// is 0: one offset is 0 and the other corner's weight is 0.
float simplex_noise1(float x)
{
    const int i0 = fastfloor(x);
    const int i1 = i0 + 1;
    const float x0 = x - float(i0);
    const float x1 = x0 - 1.0f;

    float t0 = 1.0f - x0 * x0;
    t0 *= t0;
    // The mask also maps negative cells into the table: -1 becomes 255.
    const float n0 = t0 * t0 * grad1(perm[i0 & 0xff], x0);

    float t1 = 1.0f - x1 * x1;
    t1 *= t1;
    const float n1 = t1 * t1 * grad1(perm[i1 & 0xff], x1);
    return 0.25f * (n0 + n1);
}

float simplex_noise2(float x, float y)
{
    // F2 is (sqrt(3) - 1) / 2 and skews the triangle lattice onto unit squares; G2 is (3 -
    // sqrt(3)) / 6 and undoes it. They belong together: changing one alone puts the corner offsets
    // in the wrong place.
    const float F2 = 0.3660254f;
    const float G2 = 0.21132487f;

    const float s = (x + y) * F2;
    const int i = fastfloor(x + s);
    const int j = fastfloor(y + s);
    // For (1, 0.5), s is about 0.549, so the cell is (1, 1) and t is about 0.4226; the offset from
    // its first corner is then about (0.4226, -0.0774).
    const float t = float(i + j) * G2;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);

    int i1, j1;
    // The skewed square is split along its diagonal. The larger offset tells which triangle holds
    // the point, and so whether the middle corner is one step along i or along j.
    if (x0 > y0) {
        i1 = 1;
        j1 = 0;
    } else {
        i1 = 0;
        j1 = 1;
    }
    const float x1 = x0 - float(i1) + G2;
    const float y1 = y0 - float(j1) + G2;
    // 0.57735026 is 1 - 2 * G2, the unskewed step to the opposite corner (1, 1).
    const float x2 = x0 - 0.57735026f;
    const float y2 = y0 - 0.57735026f;

    const int ii = i & 0xff;
    const int jj = j & 0xff;

    float n0 = 0.0f, n1 = 0.0f, n2 = 0.0f;
    float t0 = 0.5f - x0 * x0 - y0 * y0;
    // A corner farther away than sqrt(0.5) adds nothing. Without the test, the even power would
    // turn a negative t0 into a positive weight.
    if (t0 >= 0.0f) {
        t0 *= t0;
        n0 = t0 * t0 * grad2(perm[ii + perm[jj]], x0, y0);
    }
    float t1 = 0.5f - x1 * x1 - y1 * y1;
    if (t1 >= 0.0f) {
        t1 *= t1;
        n1 = t1 * t1 * grad2(perm[ii + i1 + perm[jj + j1]], x1, y1);
    }
    float t2 = 0.5f - x2 * x2 - y2 * y2;
    if (t2 >= 0.0f) {
        t2 *= t2;
        n2 = t2 * t2 * grad2(perm[ii + 1 + perm[jj + 1]], x2, y2);
    }
    return 40.0f * (n0 + n1 + n2);
}

float simplex_noise3(float x, float y, float z)
{
    // F3 is 1/3 and G3 is 1/6, the skew and unskew factors in three dimensions.
    const float F3 = 0.333333333f;
    const float G3 = 0.166666667f;

    const float s = (x + y + z) * F3;
    const int i = fastfloor(x + s);
    const int j = fastfloor(y + s);
    const int k = fastfloor(z + s);
    const float t = float(i + j + k) * G3;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);
    const float z0 = z - (float(k) - t);

    // Ranking the offsets selects one of six tetrahedra. The second corner steps along the largest
    // offset, the third along the two largest. Offsets (0.5, 0.1, 0.3) give (1, 0, 0) and then (1,
    // 0, 1).
    int i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }
    // Each lattice step taken adds one more G3 to every coordinate, so the last corner lies at x0
    // - 1 + 0.5 = x0 - 0.5.
    const float x1 = x0 - float(i1) + G3, y1 = y0 - float(j1) + G3, z1 = z0 - float(k1) + G3;
    const float x2 = x0 - float(i2) + 2.0f * G3, y2 = y0 - float(j2) + 2.0f * G3,
                z2 = z0 - float(k2) + 2.0f * G3;
    const float x3 = x0 - 1.0f + 3.0f * G3, y3 = y0 - 1.0f + 3.0f * G3, z3 = z0 - 1.0f + 3.0f * G3;

    const int ii = i & 0xff, jj = j & 0xff, kk = k & 0xff;

    auto corner = [](float cx, float cy, float cz, int hash) {
        float tc = 0.6f - cx * cx - cy * cy - cz * cz;
        // The cut-off must come before the squaring, which would lose the sign.
        if (tc < 0.0f)
            return 0.0f;
        tc *= tc;
        return tc * tc * grad3(hash, cx, cy, cz);
    };
    // The coordinates are hashed from the innermost out: k, then j, then i. Every corner has to
    // use this order, since cells that share a corner must find the same gradient there.
    const float n0 = corner(x0, y0, z0, perm[ii + perm[jj + perm[kk]]]);
    const float n1 = corner(x1, y1, z1, perm[ii + i1 + perm[jj + j1 + perm[kk + k1]]]);
    const float n2 = corner(x2, y2, z2, perm[ii + i2 + perm[jj + j2 + perm[kk + k2]]]);
    const float n3 = corner(x3, y3, z3, perm[ii + 1 + perm[jj + 1 + perm[kk + 1]]]);
    return 32.0f * (n0 + n1 + n2 + n3);
}

float simplex_noise4(float x, float y, float z, float w)
{
    // F4 is (sqrt(5) - 1) / 4 and G4 is (5 - sqrt(5)) / 20, the four-dimensional pair.
    const float F4 = 0.309017f;
    const float G4 = 0.1381966f;

    const float s = (x + y + z + w) * F4;
    const int i = fastfloor(x + s);
    const int j = fastfloor(y + s);
    const int k = fastfloor(z + s);
    const int l = fastfloor(w + s);
    const float t = float(i + j + k + l) * G4;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);
    const float z0 = z - (float(k) - t);
    const float w0 = w - (float(l) - t);

    // Six pairwise comparisons form an index from 0 to 63. Contradictory combinations, such as x0
    // > y0 and y0 > z0 without x0 > z0, select the zero rows and do not arise from ordinary
    // numbers.
    const int c = (x0 > y0 ? 32 : 0) + (x0 > z0 ? 16 : 0) + (y0 > z0 ? 8 : 0) + (x0 > w0 ? 4 : 0) +
                  (y0 > w0 ? 2 : 0) + (z0 > w0 ? 1 : 0);
    const unsigned char* sc = simplex[c];
    // A row holds each coordinate's rank, 3 for the largest. Lowering the threshold from 3 to 1
    // adds one axis per corner: x0 > y0 > z0 > w0 gives index 63 and row {3, 2, 1, 0}, so the
    // steps go along x, then y, then z.
    const int i1 = sc[0] >= 3, j1 = sc[1] >= 3, k1 = sc[2] >= 3, l1 = sc[3] >= 3;
    const int i2 = sc[0] >= 2, j2 = sc[1] >= 2, k2 = sc[2] >= 2, l2 = sc[3] >= 2;
    const int i3 = sc[0] >= 1, j3 = sc[1] >= 1, k3 = sc[2] >= 1, l3 = sc[3] >= 1;

    const float x1 = x0 - float(i1) + G4, y1 = y0 - float(j1) + G4, z1 = z0 - float(k1) + G4,
                w1 = w0 - float(l1) + G4;
    const float x2 = x0 - float(i2) + 2.0f * G4, y2 = y0 - float(j2) + 2.0f * G4,
                z2 = z0 - float(k2) + 2.0f * G4, w2 = w0 - float(l2) + 2.0f * G4;
    const float x3 = x0 - float(i3) + 3.0f * G4, y3 = y0 - float(j3) + 3.0f * G4,
                z3 = z0 - float(k3) + 3.0f * G4, w3 = w0 - float(l3) + 3.0f * G4;
    // The last corner has stepped along all four axes, so it needs no rank; its offset is x0 - 1 +
    // 4 * G4, about x0 - 0.447.
    const float x4 = x0 - 1.0f + 4.0f * G4, y4 = y0 - 1.0f + 4.0f * G4, z4 = z0 - 1.0f + 4.0f * G4,
                w4 = w0 - 1.0f + 4.0f * G4;

    const int ii = i & 0xff, jj = j & 0xff, kk = k & 0xff, ll = l & 0xff;

    auto corner = [](float cx, float cy, float cz, float cw, int hash) {
        float tc = 0.6f - cx * cx - cy * cy - cz * cz - cw * cw;
        if (tc < 0.0f)
            return 0.0f;
        tc *= tc;
        return tc * tc * grad4(hash, cx, cy, cz, cw);
    };
    const float n0 = corner(x0, y0, z0, w0, perm[ii + perm[jj + perm[kk + perm[ll]]]]);
    const float n1 = corner(x1, y1, z1, w1, perm[ii + i1 + perm[jj + j1 + perm[kk + k1 + perm[ll + l1]]]]);
    const float n2 = corner(x2, y2, z2, w2, perm[ii + i2 + perm[jj + j2 + perm[kk + k2 + perm[ll + l2]]]]);
    const float n3 = corner(x3, y3, z3, w3, perm[ii + i3 + perm[jj + j3 + perm[kk + k3 + perm[ll + l3]]]]);
    const float n4 = corner(x4, y4, z4, w4, perm[ii + 1 + perm[jj + 1 + perm[kk + 1 + perm[ll + 1]]]]);
    // The factor belongs to the 0.6 cut-off and the gradient lengths; changing either of those
    // changes the output range.
    return 27.0f * (n0 + n1 + n2 + n3 + n4);
}
