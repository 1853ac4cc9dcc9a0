#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QPropertyAnimation;
class QWidget;

// Fades a widget in and out through an opacity effect installed on it: Flash fades in, holds and fades
// out again (then hides the widget), Fade makes one fade.
class AnimationFader : public QObject {
public:
    AnimationFader(QWidget* widget, int fadeInMs, int fadeOutMs, int holdMs);
    ~AnimationFader() override;

    void Flash(double from, double to);
    void Fade(double from, double to);
    void OnHoldTimeout();

    QTimer& GetHoldTimer() { return mHoldTimer; }
    QPropertyAnimation* GetFadeIn() const { return mFadeIn.get(); }
    QPropertyAnimation* GetFadeOut() const { return mFadeOut.get(); }

private:
    void SetOpacity(double opacity);

    QWidget* mWidget;
    bool mFlash = false;
    std::unique_ptr<QPropertyAnimation> mFadeIn;
    std::unique_ptr<QPropertyAnimation> mFadeOut;
    QTimer mHoldTimer;
};
