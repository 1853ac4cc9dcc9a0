/*
 * Keeps a saved and a current tilt vector with an on/off flag; RestoreState only stores values and
 * requests no repaint.
 */
#include "qt/tilt_view.h"

TiltView::TiltView(QWidget* parent) : QWidget(parent) {}

void TiltView::RestoreState(const QPointF& saved, const QPointF& current, bool active)
{
    if (active != mActive) {
        if (!active) {
            mSavedTilt = mCurrentTilt;
            mCurrentTilt = QPointF();
        } else {
            mCurrentTilt = mSavedTilt;
        }
        mActive = active;
    }
    mSavedTilt = saved;
    mCurrentTilt = current;
}
