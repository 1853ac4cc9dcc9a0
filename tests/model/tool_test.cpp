/*
 * Checks the lookups keyed by tool id: the text an id is written as and read back from, its
 * display name, and the range test for watercolour painting. The ids are cast from plain ints, so
 * the loops can also reach values outside the table.
 */
#include "model/tool.h"

#include <gtest/gtest.h>

TEST(ToolId, EveryIdRoundTripsThroughItsString)
{
    // An id without a text fails here, and so does one sharing its text with another id, since
    // that text can read back as one id at most.
    for (int v = 0; v < ToolId::kCount; ++v) {
        const QString text = ToolId::ToString(ToolId::Enum(v));
        EXPECT_FALSE(text.isEmpty()) << v;
        EXPECT_EQ(ToolId::FromString(text), ToolId::Enum(v)) << text.toStdString();
    }
}

TEST(ToolId, TextNamesSelectTheirTools)
{
    const struct {
        const char* text;
        ToolId::Enum id;
    } cases[] = {
        {"ERASER", ToolId::ERASER},
        {"SIMPLE", ToolId::SIMPLE},
        {"PICK_COLOR", ToolId::PICK_COLOR},
        {"FILL", ToolId::FILL},
        {"CORONA", ToolId::CORONA},
        {"AQUARELLE_DRY", ToolId::AQUARELLE_DRY},
        {"EDIT_VECTOR", ToolId::EDIT_VECTOR},
        // Exact and case-sensitive: anything else is NONE.
        {"eraser", ToolId::NONE},
        {"", ToolId::NONE},
        {"ERASER ", ToolId::NONE},
        {"Norvalux", ToolId::NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolId::FromString(QString::fromLatin1(c.text)), c.id) << c.text;
}

TEST(ToolId, ValuesOutsideTheTableHaveNoTexts)
{
    for (int v : {-1, 23, 1000}) {
        // Null is stricter than empty: an empty but non-null QString would fail.
        EXPECT_TRUE(ToolId::ToString(ToolId::Enum(v)).isNull()) << v;
        EXPECT_TRUE(Tool::GetToolName(ToolId::Enum(v)).isNull()) << v;
    }
}

TEST(ToolId, DisplayNames)
{
    EXPECT_EQ(Tool::GetToolName(ToolId::ERASER), "Eraser");
    // Two ids share this name, so a display name cannot identify a tool.
    EXPECT_EQ(Tool::GetToolName(ToolId::AQUARELLE_ERASER), "Eraser");
    EXPECT_EQ(Tool::GetToolName(ToolId::AQUARELLE_DRY), "Dry");
    EXPECT_EQ(Tool::GetToolName(ToolId::CORONA), "Norvalux");
    EXPECT_EQ(Tool::GetToolName(ToolId::AQUARELLE_PAINT_INK), "Ink Pen");
}

TEST(ToolId, WatercolourPaintToolsAreSevenToThirteen)
{
    // The range passes both edges, 6 to 7 and 13 to 14.
    for (int v = -2; v < 25; ++v)
        EXPECT_EQ(ToolId::IsAquarellePaint(ToolId::Enum(v)), v >= 7 && v <= 13) << v;
}

TEST(Tool, CarriesItsIdAndHasNoParent)
{
    Tool tool(ToolId::SELECTION);
    EXPECT_EQ(tool.GetToolId(), ToolId::SELECTION);
    EXPECT_EQ(tool.parent(), nullptr);
    // Without its own Q_OBJECT macro the class would report its base's name.
    EXPECT_STREQ(tool.metaObject()->className(), "Tool");
}
