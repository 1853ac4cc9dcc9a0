/*
 * Loads the colour sets and gradients from the source tree through the same loaders and models the
 * program uses, so a damaged, renamed or missing file shows up as a failed test.
 */
#include "model/colors/gradient.h"
#include "qt/colors/color_set_files.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/gradients_model.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString shipped_folder(const char* name)
{
    return test_support::source_path("resources/install/") + name;
}

} // namespace

// The colour sets and gradients the program installs, written by another PNG writer, read by ours.
TEST(ShippedColorContent, ColourSetsAndGradientsLoad)
{
    const QDir colors(shipped_folder("Colors"));
    for (const char* name : {"Default", "Earth tones", "Primaries", "Greys"}) {
        ColorSet set;
        ASSERT_TRUE(load_color_set_file(colors.filePath(QString(name) + ".png"), set)) << name;
        EXPECT_EQ(set.GetName(), name);
        EXPECT_GE(set.GetColors().size(), 8) << name;
        for (const ColorEntry& e : set.GetColors())
            EXPECT_FALSE(e.name.isEmpty()) << name;
    }
    ColorsModel fromText;
    fromText.LoadFromFile(colors.filePath("default.colors"), false);
    ColorSet fromPng;
    ASSERT_TRUE(load_color_set_file(colors.filePath("Default.png"), fromPng));
    // The text file and the PNG hold the same default set, so a colour added to one has to be
    // added to the other.
    EXPECT_EQ(fromText.rowCount(), fromPng.GetColors().size());

    GradientsModel gradients{QDir(shipped_folder("Gradients"))};
    ASSERT_EQ(gradients.rowCount(), 6);
    // Row 0 has to be the fully transparent gradient with timing switched off; its name is left
    // out of the comparison.
    EXPECT_TRUE(gradients.GetGradient(0)->EqualsIgnoringName([] {
        Gradient g(QColor(0, 0, 0, 0));
        g.mHasTiming = false;
        return g;
    }()));
    // Installed names stay below kFirstUserNumber, so the first gradient a user saves gets exactly
    // that number.
    for (int row = 0; row < gradients.rowCount(); ++row)
        EXPECT_LT(gradients.GetGradient(row)->mName.toInt(), GradientsModel::kFirstUserNumber);
    EXPECT_EQ(gradients.GetNextFileName(), QString("%1.png").arg(GradientsModel::kFirstUserNumber));
}
