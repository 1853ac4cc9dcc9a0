#pragma once

#include "input/tablet_finger_translator.h"

// The tablet finger translator's view of the running program's widgets: the cursor, the screen of
// the first receiver's window, the active popup or modal window, else the receiver under the cursor.
class WidgetTabletFingerEnvironment : public TabletFingerEnvironment {
public:
    QPoint CursorPos() const override;
    QRect ScreenRect(const std::vector<QObject*>& receivers) const override;
    QObject* ChooseTarget(const std::vector<QObject*>& receivers, QPoint cursor) const override;
    QPointF MapFromGlobal(QObject* target, QPointF screen) const override;
    Qt::KeyboardModifiers Modifiers() const override;
};
