/*
 * Fades a widget in and out by animating the opacity of a graphics effect. Flash sets off a chain:
 * the fade-in's end starts the hold timer, whose timeout starts the fade-out, whose end hides the
 * widget. Fade starts one of the two animations directly.
 */
#include "qt/widgets/fader.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

AnimationFader::AnimationFader(QWidget* widget, int fadeInMs, int fadeOutMs, int holdMs) : mWidget(widget)
{
    mHoldTimer.setInterval(holdMs);
    mHoldTimer.setSingleShot(true);
    auto* effect = new QGraphicsOpacityEffect(this);
    if (mWidget)
        mWidget->setGraphicsEffect(effect);
    mFadeIn = std::make_unique<QPropertyAnimation>(effect, "opacity", this);
    mFadeIn->setDuration(fadeInMs);
    mFadeOut = std::make_unique<QPropertyAnimation>(effect, "opacity", this);
    mFadeOut->setDuration(fadeOutMs);
    connect(mFadeIn.get(), &QPropertyAnimation::finished, &mHoldTimer, QOverload<>::of(&QTimer::start));
    connect(&mHoldTimer, &QTimer::timeout, this, [this] { OnHoldTimeout(); });
    // The widget may be destroyed before the fader; the guard is then null and nothing is hidden.
    QPointer<QWidget> guarded(mWidget);
    connect(mFadeOut.get(), &QPropertyAnimation::finished, this, [guarded] {
        if (guarded)
            guarded->hide();
    });
}

AnimationFader::~AnimationFader()
{
    mHoldTimer.stop();
    // The animations also have this object as parent. Deleting them here takes them off its child
    // list, so they are not deleted twice.
    mFadeOut.reset();
    mFadeIn.reset();
}

void AnimationFader::SetOpacity(double opacity)
{
    if (!mWidget)
        return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(mWidget->graphicsEffect()))
        effect->setOpacity(opacity);
}

void AnimationFader::OnHoldTimeout()
{
    if (mFlash)
        mFadeOut->start(QAbstractAnimation::KeepWhenStopped);
}

void AnimationFader::Flash(double from, double to)
{
    bool interrupted = true;
    if (mHoldTimer.isActive())
        mHoldTimer.stop();
    else if (mFadeOut->state() == QAbstractAnimation::Running)
        mFadeOut->stop();
    else if (mFadeIn->state() == QAbstractAnimation::Running)
        mFadeIn->stop();
    else
        interrupted = false;
    // A run cut short leaves the opacity somewhere between its ends, so it is cleared before the
    // new one starts.
    if (interrupted)
        SetOpacity(0);
    if (to > from && mWidget)
        mWidget->show();
    mFlash = true;
    mFadeIn->setStartValue(from);
    mFadeIn->setEndValue(to);
    // The way back mirrors the way in: Flash(0, 1) rises from 0 to 1, holds, and falls from 1 to
    // 0.
    mFadeOut->setStartValue(to);
    mFadeOut->setEndValue(from);
    mFadeIn->start(QAbstractAnimation::KeepWhenStopped);
}

void AnimationFader::Fade(double from, double to)
{
    // An animation stopped before its end emits no finished, so this neither starts the hold timer
    // nor hides the widget.
    mFadeIn->stop();
    mFadeOut->stop();
    mHoldTimer.stop();
    if (to > from) {
        if (mWidget)
            mWidget->show();
        mFadeIn->setStartValue(from);
        mFadeIn->setEndValue(to);
        mFadeIn->start(QAbstractAnimation::KeepWhenStopped);
    } else {
        // Equal values come here too, so the widget is hidden at the end.
        mFadeOut->setStartValue(from);
        mFadeOut->setEndValue(to);
        mFadeOut->start(QAbstractAnimation::KeepWhenStopped);
    }
}
