/*
 * Keeps the state of one drag in public fields and turns sensitivity settings into pixel
 * distances. UpdateDrag measures from the origin, so an owner that leaves the origin unmoved after
 * a call would have the same distance counted again. EndDrag resets the state, including the
 * tablet flag; StartDrag sets the origin alone.
 */
#include "qt/widgets/pointer_sensitivity.h"

#include "core/settings.h"
#include "qt/widgets/dpi_manager.h"

#include <algorithm>

namespace {

// A hand-edited sensitivity above 100 would make the distance zero or negative: a division by zero in
// every owner.
int bounded_sensitivity(int s)
{
    return std::clamp(s, 1, 100);
}

} // namespace

PointerSensitivity::PointerSensitivity() = default;
PointerSensitivity::~PointerSensitivity() = default;

void PointerSensitivity::StartDrag(int x, int y)
{
    mOriginX = x;
    mOriginY = y;
}

void PointerSensitivity::UpdateDrag(int x, int y)
{
    const int dx = x - mOriginX;
    const int dy = y - mOriginY;
    if (dx == 0 && dy == 0)
        return;
    if (!mDragging) {
        const qint64 dead = DpiManager::Scale(3);
        if (qint64(dx) * dx + qint64(dy) * dy <= dead * dead)
            return;
        mDragging = true;
        // An axis set before the drag starts is kept; an exact diagonal counts as horizontal.
        if (mLockedAxis == Axis::NONE)
            mLockedAxis = std::abs(dy) > std::abs(dx) ? Axis::VERTICAL : Axis::HORIZONTAL;
        mHistoryCount = 0;
        mHistoryIndex = 0;
        // The move that leaves the dead zone only becomes the new origin, so its distance adds
        // nothing.
        mOriginX = x;
        mOriginY = y;
        return;
    }
    mHistory[mHistoryIndex][0] = dx;
    mHistory[mHistoryIndex][1] = dy;
    mHistoryIndex = 1 - mHistoryIndex;
    mHistoryCount = std::min(mHistoryCount + 1, 2);
    const int axis = mLockedAxis == Axis::VERTICAL ? 1 : 0;
    qint64 sum = 0;
    for (int i = 0; i < mHistoryCount; ++i)
        sum += mHistory[i][axis];
    const int average = int(sum / mHistoryCount);
    // Screen y grows downwards, so an upward drag has to raise the total.
    if (mLockedAxis == Axis::VERTICAL)
        mAccumulatedSteps -= average;
    else
        mAccumulatedSteps += average;
}

int PointerSensitivity::MousePixelsPerStep(int sensitivity)
{
    // Sensitivity 1 gives 4950 / 99 = 50 pixels, 100 gives 99 / 99 = 1, and the default 82 gives
    // 981 / 99 = 9 after truncation.
    return std::max(1, (4999 - 49 * bounded_sensitivity(sensitivity)) / 99);
}

int PointerSensitivity::TabletPixelsPerStep(int sensitivity)
{
    return std::max(1, (999 - 9 * bounded_sensitivity(sensitivity)) / 99);
}

int PointerSensitivity::ReadSettings() const
{
    Settings settings;
    settings.beginGroup(QStringLiteral("general"));
    const int p0 =
        mTabletInput
            ? TabletPixelsPerStep(settings.value(QStringLiteral("spinbox_tablet_sensitivity"), 89).toInt())
            : MousePixelsPerStep(settings.value(QStringLiteral("spinbox_mouse_sensitivity"), 82).toInt());
    settings.endGroup();
    return std::max(1, DpiManager::Scale(p0));
}

void PointerSensitivity::EndDrag(int, int)
{
    mDragging = false;
    mTabletInput = false;
    mLockedAxis = Axis::NONE;
    mAccumulatedSteps = 0;
    mHistoryCount = 0;
    mHistoryIndex = 0;
}
