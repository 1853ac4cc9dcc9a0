#include "qt/online/update_notice_menu.h"

#include "core/delayed_event.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

UpdateNoticeMenu::UpdateNoticeMenu(QMenu* help, DialogUpdateChecker* dialog, std::function<bool()> splashOpen,
                                   DelayedEvent* afterSplash, QObject* parent)
    : QObject(parent), mpHelp(help), mpDialog(dialog), mSplashOpen(std::move(splashOpen)),
      mpAfterSplash(afterSplash)
{
    if (mpDialog)
        connect(mpDialog, &DialogUpdateChecker::GotUpdate, this, &UpdateNoticeMenu::OnGotUpdate);
}

QAction* UpdateNoticeMenu::GetEntry(DialogUpdateCheckerMode::Enum mode) const
{
    return mode == DialogUpdateCheckerMode::UPGRADE ? mEntries[1] : mEntries[0];
}

void UpdateNoticeMenu::OnGotUpdate(DialogUpdateCheckerMode::Enum mode)
{
    if (!mpHelp || !mpDialog)
        return;
    const int index = mode == DialogUpdateCheckerMode::UPGRADE ? 1 : 0;
    const QString text = mpDialog->GetMenuItem(mode);
    if (!text.isEmpty()) {
        if (!mEntries[0] && !mEntries[1])
            mpSeparator = mpHelp->addSeparator();
        QAction*& entry = mEntries[index];
        if (!entry) {
            entry = mpHelp->addAction(text);
            entry->setObjectName(index == 1 ? "menuHelp_upgrade" : "menuHelp_update");
        } else {
            entry->setText(text);
            entry->disconnect(SIGNAL(triggered(bool)));
        }
        if (index == 1)
            connect(entry, &QAction::triggered, mpDialog, &DialogUpdateChecker::OpenUrlUpgrade);
        else
            connect(entry, &QAction::triggered, mpDialog, &DialogUpdateChecker::OpenUrlUpdate);
    }
    if (!mpDialog->ShouldShowPopup(mode))
        return;
    QPointer<UpdateNoticeMenu> self(this);
    QTimer::singleShot(0, this, [self, mode]() {
        if (self)
            self->ShowNotice(mode);
    });
}

void UpdateNoticeMenu::ShowNotice(DialogUpdateCheckerMode::Enum mode)
{
    if (mSplashOpen && mSplashOpen() && mpAfterSplash) {
        // One waiting notice at most; a later one comes at the next announcement.
        if (mpAfterSplash->IsPending())
            return;
        QPointer<DialogUpdateChecker> dialog(mpDialog);
        mpAfterSplash->Post([dialog, mode]() {
            if (dialog)
                dialog->Exec(mode);
        });
        return;
    }
    mpDialog->Exec(mode);
}
