#include "core/application_info.h"
#include "core/core_utils.h"

#include <gtest/gtest.h>

TEST(ApplicationInfoTest, FixedValues)
{
    const detail::ApplicationInfo& info = detail::ApplicationInfo::Instance();
    EXPECT_EQ(&info, &detail::ApplicationInfo::Instance());
    EXPECT_EQ(info.GetProductId(), "tavrine");
    EXPECT_EQ(info.GetProductName(), "Tavrine 2");
    EXPECT_EQ(info.GetVersionText(), "2.0.1");
    EXPECT_EQ(info.GetVersionNumber(), 201);
    EXPECT_EQ(info.GetFileFormatVersion(), 2);
    EXPECT_FALSE(info.GetBuildFlag());
    EXPECT_FALSE(info.IsMediaReviewVersion());
    EXPECT_EQ(info.GetManualFileName(), "Tavrine_Manual_v.2.0.0.pdf");
    EXPECT_EQ(info.GetDefaultCanvasSize(), std::make_pair(2000, 1500));
    EXPECT_EQ(info.GetSmallSize(), std::make_pair(800, 600));
    EXPECT_EQ(info.GetMaxSafeBoundary(), 0);
    // No site is configured by default: no address at all.
    EXPECT_TRUE(info.GetProductUrl().isEmpty());
    EXPECT_EQ(info.GetLogoResource(), ":/images/tavrine_logo.png");
    EXPECT_TRUE(info.GetExtraText().isEmpty());
    EXPECT_EQ(platform_to_string(info.GetPlatform()), "win");
    EXPECT_TRUE(store_to_string(info.GetDistributionStore()).isEmpty());
    EXPECT_TRUE(info.GetBuildDate().isValid());
}

TEST(ApplicationInfoTest, VariantAndApplicationName)
{
    detail::ApplicationInfo& info = detail::ApplicationInfo::Instance();
    EXPECT_TRUE(info.GetVariant().isEmpty());
    EXPECT_EQ(info.GetApplicationName(), "Tavrine 2");
    struct Case {
        const char* variant;
        const char* name;
    } cases[] = {
        {"Pro", "Tavrine 2"}, {"pro", "Tavrine 2 pro"}, {"", "Tavrine 2"}, {"Lite", "Tavrine 2 Lite"}};
    for (const Case& c : cases) {
        info.SetVariant(c.variant);
        EXPECT_EQ(info.GetApplicationName(), c.name) << c.variant;
    }
    info.ResetVariant();
    EXPECT_TRUE(info.GetVariant().isEmpty());
    EXPECT_EQ(info.GetApplicationName(), "Tavrine 2");
}

TEST(ApplicationInfoTest, BuildDateText)
{
    EXPECT_EQ(ApplicationInfoBase::ParseBuildDate("Mar  4 2026"), QDate(2026, 3, 4));
    EXPECT_EQ(ApplicationInfoBase::ParseBuildDate("Dec 16 2026"), QDate(2026, 12, 16));
    EXPECT_FALSE(ApplicationInfoBase::ParseBuildDate("16.12.2026").isValid());
}

TEST(CoreUtilsTest, CodeTexts)
{
    EXPECT_EQ(platform_to_string(0), "win");
    EXPECT_EQ(platform_to_string(1), "mac");
    EXPECT_EQ(platform_to_string(2), "lin");
    EXPECT_TRUE(platform_to_string(3).isEmpty());
    EXPECT_TRUE(platform_to_string(-1).isEmpty());
    EXPECT_EQ(store_to_string(1), "macappstore");
    EXPECT_TRUE(store_to_string(0).isEmpty());
    EXPECT_TRUE(store_to_string(2).isEmpty());
    EXPECT_EQ(GalleryConfigFilePath, "Data/gallery.dat");
    EXPECT_EQ(LayerFluidMimeType, "tavrine/layer_fluid");
}
