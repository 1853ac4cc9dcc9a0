// The About box follows the interface scale from its designed sizes, and back.
#include "qt/dialogs/dialog_about.h"

#include "core/application_info.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(DialogAbout, TheScaleResizesDialogAndLogoAndComesBackToTheDesignedSizes)
{
    DpiManager& dpi = DpiManager::Instance();
    // The DPI manager is shared by the whole test program, so its scale is set before the dialog
    // is built. A scale left over from another test would shift the sizes expected below.
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogAbout dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(420, 590)) << "the first call at 96 changes nothing";
    EXPECT_EQ(dialog.minimumSize(), QSize(420, 550));
    EXPECT_EQ(dialog.GetLogoLabel()->minimumSize(), QSize(400, 112));

    // Halves round up: 590 x 1.25 = 737.5 becomes 738 and 550 x 1.25 = 687.5 becomes 688. The
    // scale returns to 1.0 after each larger one, so rounding that added up from step to step
    // would show as a wrong designed size.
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
        // Lets waiting layout work finish before the sizes are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), row.dialogSize);
        EXPECT_EQ(dialog.minimumSize(), row.dialogMinimum);
        EXPECT_EQ(dialog.GetLogoLabel()->minimumSize(), row.logo);
        // Equal minimum and maximum sizes pin the label, so the layout cannot stretch it.
        EXPECT_EQ(dialog.GetLogoLabel()->maximumSize(), row.logo);
        // Scaled from the original each time, never from an earlier scaled copy.
        const QPixmap shown = dialog.GetLogoLabel()->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_LE(shown.width(), row.logo.width());
        EXPECT_LE(shown.height(), row.logo.height());
        // A fit that keeps the proportions fills at least one side of the label and exceeds
        // neither.
        EXPECT_TRUE(shown.width() == row.logo.width() || shown.height() == row.logo.height());
    }
}

// The logo keeps its proportions inside its label, at every scale: the label is wider for its height
// than the picture, which shows centred in it.
TEST(DialogAbout, TheLogoShowsUndistorted)
{
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogAbout dialog(nullptr);
    QLabel* logo = dialog.GetLogoLabel();
    // The picture is read straight from its resource, so the expected proportions do not depend on
    // what the dialog did to it.
    const QImage picture(detail::ApplicationInfo::Instance().GetLogoResource());
    ASSERT_FALSE(picture.isNull());
    const double proportions = double(picture.width()) / picture.height();
    dialog.show();
    QCoreApplication::processEvents();
    dialog.grab().save(test_support::output_dir() + "/about_box.png");
    // A ground no logo pixel has, to find the picture in the label's rendering.
    QPalette ground = logo->palette();
    ground.setColor(QPalette::Window, QColor(255, 0, 255));
    logo->setPalette(ground);
    logo->setAutoFillBackground(true);
    for (const float multiplier : {1.0f, 1.5f, 1.0f}) {
        SCOPED_TRACE(multiplier);
        dpi.SetMultiplier(multiplier);
        QCoreApplication::processEvents();
        const QImage shown = logo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Grows into the smallest rectangle around all pixels that differ from the ground colour;
        // uniting with a null rectangle yields the other one.
        QRect painted;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != qRgb(255, 0, 255))
                    painted |= QRect(x, y, 1, 1);
        ASSERT_FALSE(painted.isEmpty());
        // The tolerance covers whole-pixel rounding: at a height of 112, one pixel of width
        // changes the ratio by about 0.009.
        EXPECT_NEAR(double(painted.width()) / painted.height(), proportions, 0.03)
            << painted.width() << " x " << painted.height();
        EXPECT_EQ(painted.height(), logo->height()) << "as large as the label lets it";
        // Integer division and QRect's integer centre can differ by one pixel.
        EXPECT_NEAR(painted.center().x(), logo->width() / 2, 1) << "centred";
    }
    dpi.SetMultiplier(1.0f);
}
