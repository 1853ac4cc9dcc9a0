// The information dialog that the user can switch off for good, with a real settings file.
#include "qt/dialogs/dialog_info.h"

#include "core/settings.h"
#include "support/test_settings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog, letting the user act once it shows; returns the result and whether it showed.
int run_info(int id, const std::function<void(DialogInfo&)>& user, bool* shown)
{
    DialogInfo dialog(id);
    *shown = false;
    // The timer fires once exec() runs its event loop. With the dialog as context it dies with the
    // dialog, so when exec() returns without showing anything the action is never called on a
    // destroyed object.
    QTimer::singleShot(0, &dialog, [&]() {
        *shown = dialog.isVisible();
        if (*shown)
            user(dialog);
        // A way out if the user's action leaves the dialog open: two seconds later it ends with
        // 99, which matches no expected result, so the test fails instead of hanging.
        QTimer::singleShot(2000, &dialog, [&dialog]() { dialog.done(99); });
    });
    return dialog.exec();
}

// An invalid QVariant means that nothing is stored. That must stay distinct from a stored false,
// since toBool() gives false for both.
QVariant stored(int id)
{
    Settings settings;
    settings.beginGroup("dialog_info");
    return settings.contains(QString("show_dialog_id_%1").arg(id))
               ? settings.value(QString("show_dialog_id_%1").arg(id))
               : QVariant();
}

// The box is set before the button is pressed, because the press closes the dialog and its state
// must be final by then.
void click(DialogInfo& d, QDialogButtonBox::StandardButton which, bool tick)
{
    d.findChild<QCheckBox*>("checkboxDontShowAgain")->setChecked(tick);
    d.findChild<QDialogButtonBox*>("buttonbox")->button(which)->click();
}

} // namespace

TEST(DialogInfo, OnlyOkWithTheBoxTickedSwitchesTheMessageOff)
{
    test_support::clear_settings();
    bool shown = false;
    // Cancel, Esc and an unticked OK keep the message on.
    EXPECT_EQ(run_info(
                  0, [](DialogInfo& d) { click(d, QDialogButtonBox::Cancel, true); }, &shown),
              QDialog::Rejected);
    EXPECT_TRUE(shown);
    EXPECT_EQ(run_info(
                  0,
                  [](DialogInfo& d) {
                      // Ticked on purpose: leaving with Esc must not store the tick.
                      d.findChild<QCheckBox*>("checkboxDontShowAgain")->setChecked(true);
                      QTest::keyClick(&d, Qt::Key_Escape);
                  },
                  &shown),
              QDialog::Rejected);
    EXPECT_EQ(run_info(
                  0, [](DialogInfo& d) { click(d, QDialogButtonBox::Ok, false); }, &shown),
              QDialog::Accepted);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(stored(0).isValid()) << "nothing stored yet";

    EXPECT_EQ(run_info(
                  0, [](DialogInfo& d) { click(d, QDialogButtonBox::Ok, true); }, &shown),
              QDialog::Accepted);
    // Checked first, because the toBool() below would also be false for a missing key.
    EXPECT_TRUE(stored(0).isValid());
    EXPECT_FALSE(stored(0).toBool());
    // From now on the message is not shown and counts as confirmed (the value 4 masked off gives 1).
    const int result = run_info(
        0, [](DialogInfo&) {}, &shown);
    EXPECT_EQ(result, DialogInfo::kNotShown);
    EXPECT_EQ(result & ~4, QDialog::Accepted);
    // run_info clears the flag at its start and only its timer sets it, so false means the dialog
    // never came up.
    EXPECT_FALSE(shown);
}

TEST(DialogInfo, TextsAndButtonsByIdAndUnknownIdsStayOff)
{
    test_support::clear_settings();
    DialogInfo question(0);
    EXPECT_TRUE(
        question.findChild<QLabel*>("label")->text().startsWith("Only a single stroke can be painted"));
    EXPECT_NE(question.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(question.findChild<QCheckBox*>()->text(), "Don't show this message again");

    // Starts as true so that the false below must come from the run.
    bool shown = true;
    EXPECT_EQ(run_info(
                  7, [](DialogInfo&) {}, &shown),
              DialogInfo::kNotShown);
    EXPECT_FALSE(shown);
    {
        Settings settings;
        settings.beginGroup("dialog_info");
        // An unknown id is off until its key holds true; this switches it on for the dialogs
        // below.
        settings.setValue("show_dialog_id_7", true);
    }
    DialogInfo other(7);
    EXPECT_EQ(other.findChild<QLabel*>("label")->text(), "info");
    EXPECT_EQ(other.findChild<QDialogButtonBox*>("buttonbox")->button(QDialogButtonBox::Cancel), nullptr);
    // The box stays unticked, so OK just confirms. The same id that gave kNotShown above now shows
    // and returns Accepted.
    EXPECT_EQ(run_info(
                  7, [](DialogInfo& d) { click(d, QDialogButtonBox::Ok, false); }, &shown),
              QDialog::Accepted);
    EXPECT_TRUE(shown);
}
