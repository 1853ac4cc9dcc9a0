// The processing dialog: its modal run, what ends it and what does not, and the delayed close.
#include "qt/dialogs/dialog_processing.h"

#include "support/test_support.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

// A close request as the window system sends it.
bool request_window_close(QWidget& w)
{
    // A QCloseEvent starts out accepted, so a false result means the dialog's own handler ignored
    // it. sendEvent delivers the event before it returns, so the flag can be read at once.
    QCloseEvent event;
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

} // namespace

// Exec blocks in a modal loop, so what the user does is queued first and runs inside that loop.
// The lambda only stores what it saw, and most checks follow once Exec has returned.
TEST(DialogProcessing, EscAndWindowCloseNeverEndANonCancellableRunOnlyFinishDoes)
{
    QWidget owner;
    owner.resize(800, 600);
    DialogProcessing dialog(&owner);
    dialog.SetCloseDelay(200);
    QSignalSpy canceled(&dialog, &DialogProcessing::Canceled);
    // QRect::center() rounds down, so the 800 x 600 owner at the origin has its centre at (399,
    // 299). The 199 and 48 take off half of the dialog's own size, rounded the same way.
    EXPECT_EQ(dialog.pos(), QPoint(399 - 199, 299 - 48)) << "centred on the owner's own rectangle";
    QElapsedTimer sinceFinish;
    bool openAfterEsc = false, openAfterClose = false, finishTextShown = false, buttonsHidden = false;
    QTimer::singleShot(0, &dialog, [&]() {
        buttonsHidden = !dialog.GetButtonBox()->isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEsc = dialog.isVisible();
        // The window close is refused without a signal: the single Canceled counted below comes
        // from Esc.
        request_window_close(dialog);
        openAfterClose = dialog.isVisible();
        // 3 and 4 add up to 7 of 10. The value is read again after the run, so ending a run must
        // leave the bar as it was.
        dialog.SetMaximum(10);
        dialog.AddProgress(3);
        dialog.AddProgress(4);
        dialog.Finish();
        // Finish returns at once and only starts the 200 ms delay. The clock therefore measures
        // how long Exec still blocks, and the bound of 150 leaves room for timer inaccuracy.
        sinceFinish.start();
        finishTextShown = dialog.GetText() == "Saved.";
    });
    dialog.Exec("Saving...", "Saving the artwork...", "Saved.", false);
    EXPECT_TRUE(buttonsHidden);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(canceled.count(), 1) << "Esc reports a cancel request even here";
    EXPECT_TRUE(finishTextShown);
    EXPECT_GE(sinceFinish.elapsed(), 150) << "the finish text stays for the close delay";
    EXPECT_EQ(dialog.GetProgressBar()->value(), 7);
    EXPECT_EQ(dialog.GetText(), "Processing...") << "the next run starts from the dialog's own text";
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogProcessing, ACancellableRunShowsCancelAndObeysTheWindowClose)
{
    DialogProcessing dialog(nullptr);
    QSignalSpy canceled(&dialog, &DialogProcessing::Canceled);
    bool cancelShown = false;
    int barAtStart = -1;
    // This value is left over before the run begins; Exec has to put the bar back to 0 before the
    // dialog shows.
    dialog.SetValue(80);
    QTimer::singleShot(0, &dialog, [&]() {
        cancelShown = dialog.GetButtonBox()->isVisible();
        barAtStart = dialog.GetProgressBar()->value();
        dialog.GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_TRUE(dialog.isVisible()) << "Cancel only asks";
        // Here the close request ends the run and lets Exec return. It adds no second Canceled to
        // the one from the button.
        EXPECT_TRUE(request_window_close(dialog));
    });
    dialog.Exec("Open", "Opening...", "Done.", true);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(barAtStart, 0) << "an earlier run's progress never shows";
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

// One operation finishes, the next starts before the finish text has gone: the first one's delayed
// close must not end the second one's dialog, and the second run is served by the running window.
TEST(DialogProcessing, ASecondRunDuringTheDelayedCloseKeepsTheDialogUntilItsOwnFinish)
{
    DialogProcessing dialog(nullptr);
    dialog.SetCloseDelay(300);
    // Neither Accepted (1) nor Rejected (0), so a second Exec that never returned would be
    // noticed.
    int secondResult = -2;
    bool openAfterOldDelay = false;
    QString textOfSecond;
    QElapsedTimer run;
    run.start();
    QTimer::singleShot(0, &dialog, [&]() {
        dialog.AddProgress(50);
        dialog.Finish();
        // At 100 ms the first run's 300 ms close is still pending, and this Exec is called from
        // inside the first one's loop. It must take over title, text and bar and return
        // immediately, or the lines after it would run too late.
        QTimer::singleShot(100, &dialog, [&]() {
            secondResult = dialog.Exec("Open", "Opening the second...", "Opened.", false);
            textOfSecond = dialog.GetText();
            EXPECT_EQ(dialog.GetProgressBar()->value(), 0);
            EXPECT_EQ(dialog.windowTitle(), "Open");
            // This fires about 700 ms after the start, well past the 300 ms at which the first
            // run's close was due. The second Finish then starts a fresh delay.
            QTimer::singleShot(600, &dialog, [&]() {
                openAfterOldDelay = dialog.isVisible();
                dialog.Finish();
            });
        });
    });
    dialog.Exec("Save", "Saving the first...", "Saved.", false);
    EXPECT_EQ(secondResult, QDialog::Accepted) << "no second modal loop";
    EXPECT_EQ(textOfSecond, "Opening the second...");
    EXPECT_TRUE(openAfterOldDelay) << "the first run's close ended the second run";
    // 100 + 600 + 300 gives about 1000 ms until the outer Exec returns; 900 allows for early
    // timers.
    EXPECT_GE(run.elapsed(), 900);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogProcessing, LabelAreaGrowsAndShrinks)
{
    DialogProcessing dialog(nullptr);
    EXPECT_EQ(dialog.GetLabelCount(), 1);
    dialog.SetLabelCount(3);
    dialog.SetText(2, "third");
    EXPECT_EQ(dialog.GetText(2), "third");
    EXPECT_EQ(dialog.GetText(1), "Processing...");
    dialog.SetLabelCount(1);
    // The surplus labels must be gone as child objects at once, not merely hidden or waiting for
    // deletion.
    EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 1);
    // With one label left, index 5 is out of range: writing to it is ignored and reading it gives
    // an empty text.
    dialog.SetText(5, "nowhere");
    EXPECT_EQ(dialog.GetText(5), "");
}
