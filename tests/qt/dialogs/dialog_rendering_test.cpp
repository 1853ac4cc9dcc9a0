// The rendering dialog: its clocks, what ends a run, and the output folder button.
#include "qt/dialogs/dialog_rendering.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/startup/desktop_services.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

TEST(DialogRendering, ClockTextCountsHoursOnAndNeverBackwards)
{
    // The time is cut to whole seconds, so 999 ms is still 00:00:00. 3723000 ms is 3723 s, or 1 h,
    // 2 min and 3 s. Hours do not wrap at a day: 86405 s shows 24:00:05, and 100 hours simply take
    // a third digit. A negative time shows as zero.
    const struct {
        qint64 ms;
        const char* text;
    } rows[] = {
        {0, "00:00:00"},        {999, "00:00:00"},   {3723000, "01:02:03"},    {90500, "00:01:30"},
        {86405000, "24:00:05"}, {-1000, "00:00:00"}, {360000000, "100:00:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        EXPECT_EQ(rendering_clock_text(row.ms), row.text);
    }
}

TEST(DialogRendering, ARunShowsItsClocksAndOnlyCloseEndsIt)
{
    DialogRendering dialog(nullptr);
    QSignalSpy canceled(&dialog, &DialogRendering::Canceled);
    EXPECT_EQ(dialog.GetEstimatedLabel()->text(), "Estimated: 00:00:00");
    QString estimatedWithout, estimatedWith, top;
    bool openAfterEsc = false, openAfterClose = false, clockStoppedByEsc = false;
    // The minimum is 10 rather than 0, so the check after the run can tell a bar set to its
    // minimum from one set to zero.
    dialog.SetRange(10, 20);
    QTimer::singleShot(0, &dialog, [&]() {
        top = dialog.GetTopLabel()->text();
        estimatedWithout = dialog.GetEstimatedLabel()->text();
        // The provider answers in milliseconds as a float: 90500.7 is 90.5 s and shows as
        // 00:01:30. It is installed only after the label was read once without it.
        dialog.mEstimateProvider = []() { return 90500.7f; };
        // Refreshing by hand avoids waiting for the dialog's own clock to tick.
        dialog.UpdateTimeLabels();
        estimatedWith = dialog.GetEstimatedLabel()->text();
        QCloseEvent event;
        // A bare close event leaves the dialog open, whereas the close() call further down ends
        // the run.
        QApplication::sendEvent(&dialog, &event);
        openAfterClose = dialog.isVisible();
        // Esc stops the clock and emits Canceled once but keeps the window up, so whoever runs the
        // rendering can still wind down before closing it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEsc = dialog.isVisible();
        clockStoppedByEsc = !dialog.IsClockRunning();
        // Exec returns only after this call; without it the test would stay in the modal loop.
        dialog.close();
    });
    dialog.Exec("1/10 (frame #10)");
    EXPECT_EQ(top, "1/10 (frame #10)");
    EXPECT_EQ(estimatedWithout, "Estimated: 00:00:00") << "no provider keeps the form's text";
    EXPECT_EQ(estimatedWith, "Estimated: 00:01:30");
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(clockStoppedByEsc);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(dialog.GetProgressBar()->value(), 10) << "each run starts at the bar's minimum";
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogRendering, TheFolderButtonOpensOnlyAnExistingFolder)
{
    test_support::clear_settings();
    test_support::MessageRecorder messages;
    QList<QUrl> opened;
    // The replacement records the URLs instead of starting a file manager. The call returns the
    // opener it replaces, which goes back in after the last row.
    const DesktopOpener previous = set_desktop_opener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QTemporaryDir folder;
    const struct {
        QString path;
        bool opens;
    } rows[] = {
        {folder.path(), true},
        {"", false},
        {folder.path() + "/missing", false},
        {"https://example.com/anim", false},
    };
    DialogRendering dialog(nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        {
            // The button handler takes no path but finds it in the settings under
            // final_render/path. The inner block ends this writer before the handler runs.
            Settings settings;
            settings.beginGroup("final_render");
            settings.setValue("path", row.path);
        }
        opened.clear();
        messages.messages.clear();
        dialog.on_buttonOpenFolder_clicked();
        if (row.opens) {
            // ASSERT rather than EXPECT, because the next line reads the first element and must
            // not do so on an empty list.
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder.path()));
            EXPECT_TRUE(messages.messages.isEmpty());
        } else {
            // A refused path never reaches the opener and gives exactly one message with the path
            // as it was stored. The web address is refused too, since it names no local folder.
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(messages.messages, QStringList{QString("Cannot open folder %1").arg(row.path)});
        }
    }
    set_desktop_opener(previous);
}
