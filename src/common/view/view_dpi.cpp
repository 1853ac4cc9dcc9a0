/*
 * Holds the effective DPI in one atomic and scales lengths by it.
 */
#include "view/view_dpi.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<int> gEffectiveDpi{96};
}

int ViewDpi::GetEffectiveDpi()
{
    return gEffectiveDpi.load();
}

void ViewDpi::SetEffectiveDpi(int dpi)
{
    gEffectiveDpi.store(dpi > 0 ? dpi : 96);
}

int ViewDpi::Scale(int n)
{
    if (n == 0)
        return 0;
    // At 144 DPI, 3 becomes round(4.5) = 5; at 24 DPI, 1 rounds to 0 and is raised to 1.
    const double v = std::round(double(n) / 96.0 * double(gEffectiveDpi.load()));
    int r = int(v);
    if (n > 0 && r < 1)
        r = 1;
    if (n < 0 && r > -1)
        r = -1;
    return r;
}
