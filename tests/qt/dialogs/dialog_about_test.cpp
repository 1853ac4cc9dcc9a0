// The About box follows the interface scale from its designed sizes, and back.
#include "qt/dialogs/dialog_about.h"

#include "qt/widgets/dpi_manager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(DialogAbout, TheScaleResizesDialogAndLogoAndComesBackToTheDesignedSizes)
{
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogAbout dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(420, 590)) << "the first call at 96 changes nothing";
    EXPECT_EQ(dialog.minimumSize(), QSize(420, 550));
    EXPECT_EQ(dialog.GetLogoLabel()->minimumSize(), QSize(400, 112));

    const struct {
        float multiplier;
        QSize dialogSize, dialogMinimum, logo;
    } rows[] = {
        {1.25f, QSize(525, 738), QSize(525, 688), QSize(500, 140)},
        {1.0f, QSize(420, 590), QSize(420, 550), QSize(400, 112)},
        {1.5f, QSize(630, 885), QSize(630, 825), QSize(600, 168)},
        {1.0f, QSize(420, 590), QSize(420, 550), QSize(400, 112)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.multiplier);
        dpi.SetMultiplier(row.multiplier);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), row.dialogSize);
        EXPECT_EQ(dialog.minimumSize(), row.dialogMinimum);
        EXPECT_EQ(dialog.GetLogoLabel()->minimumSize(), row.logo);
        EXPECT_EQ(dialog.GetLogoLabel()->maximumSize(), row.logo);
        // Scaled from the original each time, never from an earlier scaled copy.
        const QPixmap shown = dialog.GetLogoLabel()->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_LE(shown.width(), row.logo.width());
        EXPECT_LE(shown.height(), row.logo.height());
        EXPECT_TRUE(shown.width() == row.logo.width() || shown.height() == row.logo.height());
    }
}
