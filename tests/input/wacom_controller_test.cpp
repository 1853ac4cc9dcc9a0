// The tablet controller's preferences (settings group "wacom") and the pen pressure it keeps.

#include "core/settings.h"
#include "input/wacom_controller.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Leaves the shared settings file as it was found.
struct WacomSettings {
    WacomSettings() { Clear(); }
    ~WacomSettings() { Clear(); }
    static void Clear()
    {
        Settings s;
        s.remove("wacom");
    }
    static void Set(const QString& key, const QVariant& value)
    {
        Settings s;
        s.beginGroup("wacom");
        s.setValue(key, value);
        s.endGroup();
    }
};

} // namespace

TEST(WacomController, BuiltInDefaultsThenTheFileOnEveryReload)
{
    WacomSettings scope;
    WacomController controller(nullptr);
    EXPECT_EQ(controller.GetLoadCount(), 1);
    EXPECT_TRUE(controller.IsPressureUsed());
    EXPECT_TRUE(controller.IsPressureChecked("BrushSimpleParameterIds::SIZE"));
    EXPECT_EQ(controller.GetPressureAmount("BrushSimpleParameterIds::SIZE"), 100);
    EXPECT_EQ(controller.GetPressureAmount("StringsParameterIds::MASS_1"), 70);
    EXPECT_EQ(controller.GetPressureAmount("NoSuchParameter"), 0);

    WacomSettings::Set("use_pressure", "0");
    WacomSettings::Set("checked_BrushSimpleParameterIds::SIZE", "0");
    WacomSettings::Set("val_StringsParameterIds::MASS_1", "35");
    WacomSettings::Set("val_BrushAquarellePaintParameterIds::PRESSURE", "60");
    // Nothing changes until the preferences are read again.
    EXPECT_TRUE(controller.IsPressureUsed());
    controller.LoadSettings();
    EXPECT_EQ(controller.GetLoadCount(), 2);
    EXPECT_FALSE(controller.IsPressureUsed());
    // An unchecked parameter has no pressure amount, whatever its value.
    EXPECT_FALSE(controller.IsPressureChecked("BrushSimpleParameterIds::SIZE"));
    EXPECT_EQ(controller.GetPressureAmount("BrushSimpleParameterIds::SIZE"), 0);
    EXPECT_EQ(controller.GetPressureAmount("StringsParameterIds::MASS_1"), 35);
    // A parameter known only from the file counts as checked, as every built-in one does by default.
    EXPECT_TRUE(controller.IsPressureChecked("BrushAquarellePaintParameterIds::PRESSURE"));
    EXPECT_EQ(controller.GetPressureAmount("BrushAquarellePaintParameterIds::PRESSURE"), 60);
}

TEST(WacomController, PressureIsKeptBetweenZeroAndOne)
{
    WacomController controller(nullptr);
    EXPECT_EQ(controller.GetPressure(), 0.0f);
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        controller.SetPressure(c.in);
        EXPECT_EQ(controller.GetPressure(), c.out) << c.in;
    }
}
