// The question dialog: which answer each way of ending it gives.
#include "qt/dialogs/dialog_question.h"

#include "support/test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog and, once it shows, does what the user does; returns the answer.
int answer_with(DialogQuestion& dialog, const std::function<void(DialogQuestion&)>& user)
{
    QTimer::singleShot(0, &dialog, [&dialog, user]() {
        QApplication::setActiveWindow(&dialog);
        user(dialog);
        // A way that did not end it: the test must not hang.
        QTimer::singleShot(2000, &dialog, [&dialog]() { dialog.done(99); });
    });
    const int result = dialog.exec();
    EXPECT_NE(result, 99) << "the question stayed open";
    EXPECT_EQ(result, QDialog::Rejected) << "exec carries no answer";
    return dialog.GetAnswer();
}

constexpr int kAll = QuestionButton::YES | QuestionButton::NO | QuestionButton::CANCEL;

} // namespace

TEST(DialogQuestion, EachWayOfEndingGivesItsAnswerAndNoneIsNo)
{
    const struct {
        const char* name;
        std::function<void(DialogQuestion&)> user;
        int answer;
    } rows[] = {
        {"Esc", [](DialogQuestion& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QuestionButton::NONE},
        {"close button", [](DialogQuestion& d) { d.close(); }, QuestionButton::NONE},
        {"Y", [](DialogQuestion& d) { QTest::keyClick(&d, Qt::Key_Y); }, QuestionButton::YES},
        {"N", [](DialogQuestion& d) { QTest::keyClick(&d, Qt::Key_N); }, QuestionButton::NO},
        {"C", [](DialogQuestion& d) { QTest::keyClick(&d, Qt::Key_C); }, QuestionButton::CANCEL},
        {"Enter on the default",
         [](DialogQuestion& d) { QTest::keyClick(d.GetButton(QuestionButton::NO), Qt::Key_Return); },
         QuestionButton::NO},
        {"click Yes", [](DialogQuestion& d) { d.GetButton(QuestionButton::YES)->click(); },
         QuestionButton::YES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DialogQuestion dialog("Title", "Save?", kAll, QuestionButton::NO);
        EXPECT_EQ(answer_with(dialog, row.user), row.answer);
    }
}

TEST(DialogQuestion, OwnCaptionsKeepTheKeysOfTheirCodes)
{
    const QMap<int, QString> captions{
        {QuestionButton::YES, "Open"}, {QuestionButton::NO, "Delete"}, {QuestionButton::CANCEL, "Ignored"}};
    DialogQuestion dialog("Title", "Recover?", QuestionButton::YES | QuestionButton::NO, QuestionButton::YES,
                          nullptr, captions);
    EXPECT_EQ(dialog.objectName(), "DialogQuestion");
    EXPECT_EQ(dialog.windowTitle(), "Title");
    EXPECT_EQ(dialog.GetButton(QuestionButton::YES)->text(), "Open");
    EXPECT_EQ(dialog.GetButton(QuestionButton::NO)->text(), "Delete");
    // A caption for a button not in the set makes no button, and its key does nothing.
    EXPECT_EQ(dialog.GetButton(QuestionButton::CANCEL), nullptr);
    EXPECT_TRUE(dialog.GetButton(QuestionButton::YES)->isDefault());
    EXPECT_EQ(answer_with(dialog,
                          [](DialogQuestion& d) {
                              QTest::keyClick(&d, Qt::Key_C);
                              QTest::keyClick(&d, Qt::Key_N);
                          }),
              QuestionButton::NO);
}

TEST(DialogQuestion, DefaultAndCaptionEdgeCases)
{
    // An empty caption falls back to the default one; a default outside the set makes no default.
    DialogQuestion dialog("T", "Q", QuestionButton::NO | QuestionButton::CANCEL, QuestionButton::YES, nullptr,
                          {{QuestionButton::NO, ""}});
    EXPECT_EQ(dialog.GetButton(QuestionButton::NO)->text(), "No");
    EXPECT_EQ(dialog.GetButton(QuestionButton::CANCEL)->text(), "Cancel");
    EXPECT_FALSE(dialog.GetButton(QuestionButton::NO)->isDefault());
    EXPECT_FALSE(dialog.GetButton(QuestionButton::CANCEL)->isDefault());
    EXPECT_EQ(answer_with(dialog,
                          [](DialogQuestion& d) {
                              QTest::keyClick(&d, Qt::Key_Y);
                              EXPECT_TRUE(d.isVisible()) << "Y without a Yes button answered";
                              QTest::keyClick(&d, Qt::Key_Escape);
                          }),
              QuestionButton::NONE);

    // Without buttons only Esc ends it, with no answer.
    DialogQuestion empty("T", "Q", 0, 0);
    EXPECT_TRUE(empty.findChild<QDialogButtonBox*>("buttonBox")->buttons().isEmpty());
    EXPECT_EQ(answer_with(empty, [](DialogQuestion& d) { QTest::keyClick(&d, Qt::Key_Escape); }),
              QuestionButton::NONE);
}
