#pragma once

#include <QObject>
#include <QPixmap>

#include <memory>

class AnimationFader;
class QLabel;
class QWidget;

// The signs over the canvas's top-left corner: a short flash for undo, redo, drying or wetting the whole
// canvas and a fast dry, and a steady sign while the water is shown. GUI thread only.
class CanvasSigns : public QObject {
    Q_OBJECT

public:
    struct Sign {
        enum Enum { UNDO = 0, REDO, SHOW_WET, FAST_DRY, WET_CANVAS, DRY_CANVAS, COUNT };
    };

    explicit CanvasSigns(QWidget* canvas);
    ~CanvasSigns() override;

    // Flashes a sign: fade in 50 ms, hold 1000 ms, fade out 1000 ms, hidden; a new flash starts over.
    void Flash(Sign::Enum sign);
    // The sign of a fluid action kind (2 dried, 3 wetted, 4 fast dry); other kinds show nothing.
    void FlashFluidAction(int kind);
    // The water sign fades in (30 ms) and stays, or fades out; the action sign moves beside it.
    void SetWaterShown(bool shown);
    // Sizes for the screen density (effective DPI).
    void SetDpi(int dpi);

    QLabel* GetActionLabel() const { return mpActionLabel; }
    QLabel* GetWaterLabel() const { return mpWaterLabel; }
    const QPixmap& GetPixmap(Sign::Enum sign) const { return mPixmaps[sign]; }
    Sign::Enum GetShownAction() const { return mShownAction; }

private:
    void Place();
    static QPixmap MakePixmap(Sign::Enum sign, int height);

    QLabel* mpActionLabel = nullptr;
    QLabel* mpWaterLabel = nullptr;
    std::unique_ptr<AnimationFader> mpActionFader;
    std::unique_ptr<AnimationFader> mpWaterFader;
    QPixmap mPixmaps[Sign::COUNT];
    Sign::Enum mShownAction = Sign::UNDO;
    bool mWaterShown = false;
    int mSide = 82;
};
