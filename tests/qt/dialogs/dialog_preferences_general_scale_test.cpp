// The General page's group boxes keep their margins and spacings at the interface scale: 8 and 4 pixels at
// 96 dpi, scaled from those values whatever the scale was before.
#include "qt/dialogs/dialog_preferences_page_general.h"

#include "qt/widgets/dpi_manager.h"
#include "support/test_settings.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMargins>

#include <gtest/gtest.h>

#include <cstdint>

TEST(PreferencesGeneralScale, GroupMarginsAndSpacingsFollowTheInterfaceScale)
{
    test_support::clear_settings();
    DpiManager& dpi = DpiManager::Instance();
    dpi.SetDpi(96);
    dpi.SetMultiplier(1.0f);
    DialogPreferencesPageGeneral page(nullptr, std::uint64_t(8e9));
    const char* groups[] = {"verticalLayoutStartup", "verticalLayoutInterface", "verticalLayoutCanvas",
                            "verticalLayoutJpeg",    "verticalLayoutEdit",      "verticalLayoutMemory",
                            "verticalLayoutGrid",    "verticalLayoutLanguage"};
    QLayout* general = page.findChild<QLayout*>("verticalLayout_6");
    ASSERT_NE(general, nullptr);
    const QMargins generalMargins = general->contentsMargins();

    // The scale value is 96 times the multiplier, whole; margins are 8/96 of it and spacings 4/96, rounded
    // half away from zero and at least 1. Back to a scale seen before gives the same values again.
    const struct {
        float multiplier;
        int margin, spacing;
    } rows[] = {{1.0f, 8, 4},  {1.25f, 10, 5}, {1.5f, 12, 6}, {0.7f, 6, 3},
                {2.0f, 16, 8}, {1.25f, 10, 5}, {1.0f, 8, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.multiplier);
        dpi.SetMultiplier(row.multiplier);
        QCoreApplication::processEvents();
        for (const char* name : groups) {
            SCOPED_TRACE(name);
            QLayout* layout = page.findChild<QLayout*>(name);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(layout->contentsMargins(), QMargins(row.margin, row.margin, row.margin, row.margin));
            EXPECT_EQ(layout->spacing(), row.spacing);
        }
        EXPECT_EQ(general->spacing(), row.spacing);
        EXPECT_EQ(general->contentsMargins(), generalMargins) << "the group box's own margins changed";
    }
    dpi.SetMultiplier(1.0f);
}
