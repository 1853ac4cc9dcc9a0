#pragma once

#include <QObject>

// Turns the motion of a pressed pointer into whole value steps: waits until the pointer leaves a small
// dead zone around the press, locks the drag to one axis and gathers the mean of the last two moves along
// it. The owner divides the accumulator by ReadSettings(), applies the whole steps, keeps the remainder
// and moves the origin after each move. Used by the spin boxes' line edit and the canvas.
class PointerSensitivity : public QObject {
    Q_OBJECT
public:
    struct Axis {
        enum Enum { NONE = 0, HORIZONTAL = 1, VERTICAL = 2 };
    };

    PointerSensitivity();
    ~PointerSensitivity() override;

    void StartDrag(int x, int y);
    void UpdateDrag(int x, int y);
    // Pixels per value step for the pointer in use, from the settings and the DPI; always at least 1.
    int ReadSettings() const;
    void EndDrag(int x, int y);

    // The pixels per step for a sensitivity (1 least sensitive to 100 most; other values are brought
    // into that range) at 96 dpi.
    static int MousePixelsPerStep(int sensitivity);
    static int TabletPixelsPerStep(int sensitivity);

    int mAccumulatedSteps = 0;
    Axis::Enum mLockedAxis = Axis::NONE;
    bool mTabletInput = false;
    bool mDragging = false;
    int mOriginX = 0;
    int mOriginY = 0;
    int mHistory[2][2] = {{0, 0}, {0, 0}};
    int mHistoryCount = 0;
    int mHistoryIndex = 0;
};
