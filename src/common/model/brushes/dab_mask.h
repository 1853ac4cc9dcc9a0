#pragma once

#include <cmath>
#include <cstddef>

// The round dab mask of the simple brush and the eraser: 501 x 501 floats, centre (250, 250), built by
// quarters. Coverage inside the radius is a * smoothstep((R - d) * h^2 / R), with the hardness h held
// in [1, R/2]; the eraser keeps 1 - coverage (1 outside), the simple brush the coverage (0 outside).
struct DabMask {
    static constexpr int kSide = 501;
    static constexpr int kCentre = 250;
};

inline void fill_dab_mask(float* mask, float R, float hardness, float a, bool erase)
{
    float h = hardness >= 1.0f ? hardness : 1.0f;
    if (h > R / 2.0f)
        h = R / 2.0f;
    const int n = int(R + 1.0f);
    const int r2 = int(R * R);
    const float h2 = h * h;
    constexpr int kSide = DabMask::kSide, kCentre = DabMask::kCentre;
    for (int dx = 0; dx <= n; ++dx) {
        for (int dy = 0; dy <= n; ++dy) {
            const int d2 = dx * dx + dy * dy;
            float value = erase ? 1.0f : 0.0f;
            if (d2 <= r2) {
                const float d = std::sqrt(float(d2));
                const float t = (R - d) * h2 / R;
                const float v = t < 1.0f ? t * t * (3.0f - 2.0f * t) : 1.0f;
                value = erase ? 1.0f - a * v : a * v;
            }
            mask[std::size_t(kCentre + dx) * kSide + std::size_t(kCentre + dy)] = value;
            mask[std::size_t(kCentre - dx) * kSide + std::size_t(kCentre + dy)] = value;
            mask[std::size_t(kCentre + dx) * kSide + std::size_t(kCentre - dy)] = value;
            mask[std::size_t(kCentre - dx) * kSide + std::size_t(kCentre - dy)] = value;
        }
    }
}
