// The question asked when a preset of another tool is imported, answered with the real buttons and keys.
#include "qt/dialogs/dialog_brush_import_question.h"
#include "support/test_support.h"

#include <QDir>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// exec blocks in its own event loop, so the action is queued first and runs once that loop turns.
// The action has to end the dialog, or exec does not return. The result is the dialog's code. With
// the dialog as context, the timer is dropped if the dialog goes away first.
int answer_with(DialogBrushImportQuestion& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, &dialog, act);
    return dialog.exec();
}

} // namespace

TEST(DialogBrushImportQuestion, EveryWayOfEndingGivesAnAnswer)
{
    // The action takes the dialog as a parameter because the table is built before any dialog
    // exists.
    struct Case {
        const char* what;
        std::function<void(DialogBrushImportQuestion&)> act;
        int expected;
    };
    // Only the Current Tool button leads to CurrentTool. Esc, closing the window and a plain
    // accept() all have to end as PresetTool, so no ending leaves the caller with a code it does
    // not know.
    const Case cases[] = {
        {"Current Tool",
         [](DialogBrushImportQuestion& d) {
             QTest::mouseClick(d.GetUi()->pushButton_currentTool, Qt::LeftButton);
         },
         DialogBrushImportQuestion::CurrentTool},
        {"Preset Tool",
         [](DialogBrushImportQuestion& d) {
             QTest::mouseClick(d.GetUi()->pushButton_presetTool, Qt::LeftButton);
         },
         DialogBrushImportQuestion::PresetTool},
        {"Esc", [](DialogBrushImportQuestion& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         DialogBrushImportQuestion::PresetTool},
        {"window closed", [](DialogBrushImportQuestion& d) { d.close(); },
         DialogBrushImportQuestion::PresetTool},
        {"accepted from outside", [](DialogBrushImportQuestion& d) { d.accept(); },
         DialogBrushImportQuestion::PresetTool},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so no result carries over. The lambda may hold references,
        // since exec returns before they go out of scope.
        DialogBrushImportQuestion dialog(true, ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                         ToolId::AQUARELLE_PAINT_PASTEL, QStringLiteral("Chalk"));
        EXPECT_EQ(answer_with(dialog, [&]() { c.act(dialog); }), c.expected) << c.what;
    }
}

TEST(DialogBrushImportQuestion, NamesThePresetAndItsToolOnTwoLines)
{
    // A name that looks like markup or a placeholder is shown as typed.
    DialogBrushImportQuestion dialog(false, ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                     ToolId::AQUARELLE_PAINT_PASTEL, QStringLiteral("<b>Soft %2</b>"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import Brush Preset"));
    // The %2 in the name has to survive: with chained QString::arg calls, a later argument would
    // be put in its place. Plain text format does the same for the <b> tags, which a label might
    // otherwise take as markup.
    EXPECT_EQ(dialog.GetUi()->label->text(), QStringLiteral("Preset '<b>Soft %2</b>' is from tool ") +
                                                 Tool::GetToolName(ToolId::AQUARELLE_PAINT_PASTEL) +
                                                 QStringLiteral(".\nWhere should it be imported?"));
    EXPECT_EQ(dialog.GetUi()->label->textFormat(), Qt::PlainText);
    // Equal minimum and maximum sizes make the dialog fixed.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 125));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 125));
    EXPECT_EQ(dialog.GetUi()->pushButton_currentTool->text(), QStringLiteral("Current Tool"));
    EXPECT_EQ(dialog.GetUi()->pushButton_presetTool->text(), QStringLiteral("Preset Tool"));
}

TEST(DialogBrushImportQuestion, ApplyToAllOnlyWhenOffered)
{
    for (bool offered : {false, true}) {
        DialogBrushImportQuestion dialog(offered, ToolId::AQUARELLE_PAINT_INK, ToolId::AQUARELLE_PAINT_MARKER,
                                         QStringLiteral("Felt"));
        // Visibility is checked inside the action because a child widget counts as visible only
        // while its dialog is shown.
        const int answer = answer_with(dialog, [&]() {
            EXPECT_EQ(dialog.GetUi()->checkBox_applyToAll->isVisible(), offered);
            // A hidden box cannot be ticked by the user; even set from code it does not count.
            dialog.GetUi()->checkBox_applyToAll->setChecked(true);
            QTest::mouseClick(dialog.GetUi()->pushButton_currentTool, Qt::LeftButton);
        });
        EXPECT_EQ(answer, DialogBrushImportQuestion::CurrentTool);
        // Read after exec has returned and the dialog is hidden again. The answer therefore has to
        // come from whether the box was offered, not from whether it is visible now.
        EXPECT_EQ(dialog.IsApplyToAll(), offered);
    }
}

TEST(DialogBrushImportQuestion, Picture)
{
    DialogBrushImportQuestion dialog(true, ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_PASTEL,
                                     QStringLiteral("Soft Pastel"));
    QImage shot;
    // The picture is taken while the dialog is open and laid out; reject then ends exec. The
    // answer itself does not matter here.
    answer_with(dialog, [&]() {
        shot = dialog.grab().toImage();
        dialog.reject();
    });
    // Still null if the action never ran.
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(300, 125));
    EXPECT_TRUE(
        shot.save(QDir(test_support::output_dir()).filePath(QStringLiteral("brush_import_question.png"))));
}
