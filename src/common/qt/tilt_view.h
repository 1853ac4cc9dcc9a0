#pragma once

#include <QPointF>
#include <QWidget>

// The tilt panel's view, as far as the remembered widget states need it: a saved and a current tilt
// vector and whether tilt is switched on. The tilt panel builds on it.
class TiltView : public QWidget {
    Q_OBJECT
public:
    explicit TiltView(QWidget* parent = nullptr);

    // Switching off keeps the tilt in effect as the saved vector and applies none; switching on applies
    // the saved vector. Then takes saved and current as given.
    void RestoreState(const QPointF& saved, const QPointF& current, bool active);
    QPointF GetSavedTilt() const { return mSavedTilt; }
    QPointF GetCurrentTilt() const { return mCurrentTilt; }
    bool IsActive() const { return mActive; }

private:
    QPointF mSavedTilt;
    QPointF mCurrentTilt;
    bool mActive = true;
};
