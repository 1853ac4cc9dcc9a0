/*
 * Checks the conversion of enum values to text: plain numbers through to_string, and names through
 * a table that is indexed by value and built by splitting a comma-separated list. Since position
 * decides the name, the splitting rules matter as much as the names.
 */
#include "core/enum_strings.h"
#include "core/shader_name.h"

#include <gtest/gtest.h>

#include <locale>

namespace {
namespace SomeIds {
// The gap and the negative value show that the number is written, not the position in the list.
enum Enum { ZERO, ONE, TWELVE = 12, MINUS = -1 };
}
} // namespace

TEST(EnumStrings, ToStringWritesNumbers)
{
    EXPECT_EQ(to_string(SomeIds::ZERO), "0");
    EXPECT_EQ(to_string(SomeIds::TWELVE), "12");
    EXPECT_EQ(to_string(SomeIds::MINUS), "-1");
    EXPECT_EQ(to_string<int>(4), "4");
    EXPECT_EQ(to_string(1234567), "1234567"); // no digit grouping
}

TEST(EnumStrings, ShaderNameTable)
{
    const auto& table = ShaderName::EnumStrings::GetTable();
    ASSERT_EQ(table.size(), 8u);
    for (const auto& e : table) {
        EXPECT_FALSE(e.second.empty());
        EXPECT_NE(e.second.front(), ' ');
        EXPECT_NE(e.second.back(), ' ');
    }
    EXPECT_EQ(ShaderName::EnumStrings::ToQString(ShaderName::brush_renderblend),
              QString("brush_renderblend"));
    // Plain ints work as well; 0 and 7 are the ends of the table, and 8 and -1 lie just outside
    // it.
    EXPECT_EQ(ShaderName::EnumStrings::ToQString(0), QString("brush_line"));
    EXPECT_EQ(ShaderName::EnumStrings::ToQString(7), QString("test"));
    const QString missing = "[[[Enum to string not found. Programmer made an error]]]";
    EXPECT_EQ(missing.size(), 56);
    EXPECT_EQ(ShaderName::EnumStrings::ToQString(8), missing);
    EXPECT_EQ(ShaderName::EnumStrings::ToQString(-1), missing);
}

TEST(EnumStrings, BuildTableSplitting)
{
    auto two = enum_strings::build_table("alpha , beta");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "alpha");
    EXPECT_EQ(two[1], "beta");

    // An empty piece between commas keeps its place, or "b" would slip from index 2 to 1. A
    // trailing comma adds no entry.
    auto gap = enum_strings::build_table("a,,b");
    ASSERT_EQ(gap.size(), 3u);
    EXPECT_EQ(gap[0], "a");
    EXPECT_EQ(gap[1], "");
    EXPECT_EQ(gap[2], "b");

    auto trailing = enum_strings::build_table("a, b,");
    EXPECT_EQ(trailing.size(), 2u);

    auto tabs = enum_strings::build_table(" \ta ");
    EXPECT_EQ(tabs[0], "\ta"); // only blanks are trimmed

    auto spec =
        enum_strings::build_table("brush_line , brush_one , brush_paint , brush_paint_uv , brush_pick , "
                                  "brush_pick_init , brush_renderblend , test");
    EXPECT_EQ(spec, ShaderName::EnumStrings::GetTable());
}
