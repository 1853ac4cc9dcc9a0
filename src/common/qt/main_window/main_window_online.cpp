// The online services' hooks of the main window: the update notices in the Help menu and the one
// update check of the run.
#include "qt/main_window/main_window.h"

#include "qt/online/dialog_update_checker.h"
#include "qt/online/update_notice_menu.h"

void MainWindow::StartOnlineServices()
{
    mpUpdateNoticeMenu = new UpdateNoticeMenu(
        mpMenuHelp, mpDialogUpdateChecker, [this]() { return mSplashOpen; }, &mAfterSplashEvent, this);
    if (mpDialogUpdateChecker)
        mpDialogUpdateChecker->Check();
}
