#pragma once

#include "qt/online/dialog_update_checker.h"

#include <QObject>

#include <functional>

class DelayedEvent;
class QAction;
class QMenu;

// The main window's side of update notices: one Help-menu entry per mode with an offer, and the notice
// shown once, after the splash screen has closed. The notice opens from the event loop, never inside
// the network reply that announced it.
class UpdateNoticeMenu : public QObject {
    Q_OBJECT

public:
    UpdateNoticeMenu(QMenu* help, DialogUpdateChecker* dialog, std::function<bool()> splashOpen,
                     DelayedEvent* afterSplash, QObject* parent);

    QAction* GetEntry(DialogUpdateCheckerMode::Enum mode) const;

public slots:
    void OnGotUpdate(DialogUpdateCheckerMode::Enum mode);

private:
    void ShowNotice(DialogUpdateCheckerMode::Enum mode);

    QMenu* mpHelp;
    DialogUpdateChecker* mpDialog;
    std::function<bool()> mSplashOpen;
    DelayedEvent* mpAfterSplash;
    QAction* mEntries[2] = {nullptr, nullptr};
    QAction* mpSeparator = nullptr;
};
