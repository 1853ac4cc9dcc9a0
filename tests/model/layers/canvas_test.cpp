/*
 * Checks the canvas geometry, its pixel image and the text forms of the colour mix modes, calling
 * the classes directly with small fixed values. The canvas tests follow one idea: the document
 * size is kept apart from the working size, which is rounded and divided by the sample factor. The
 * mode tests send values to text and back, and pin the fallback for input outside the table. No
 * state passes from one test to another.
 */
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"

#include <gtest/gtest.h>

TEST(CanvasTest, ConstructionRoundsTheImageAndNamesTheLock)
{
    // The image gets whole pixels, 1000.6 becoming 1001 and 500.4 becoming 500, while
    // mDocumentWidth keeps the unrounded value.
    Canvas canvas(1000.6f, 500.4f, QStringLiteral("X"));
    EXPECT_EQ(canvas.GetWidth(), 1001);
    EXPECT_EQ(canvas.GetHeight(), 500);
    EXPECT_FLOAT_EQ(canvas.mDocumentWidth, 1000.6f);
    EXPECT_FLOAT_EQ(canvas.mResolution, 72.0f);
    EXPECT_EQ(canvas.GetMutex().GetName(), QStringLiteral("CanvasXMutex"));
    Canvas document(4, 4, QString());
    EXPECT_EQ(document.GetMutex().GetName(), QStringLiteral("CanvasMutex"));
}

TEST(CanvasTest, RoundingHalvesAwayFromZero)
{
    EXPECT_EQ(Canvas::Round(2.5f), 3);
    EXPECT_EQ(Canvas::Round(-2.5f), -3);
    EXPECT_EQ(Canvas::Round(2.49f), 2);
    EXPECT_EQ(Canvas::Round(0.0f), 0);
}

TEST(CanvasTest, SafeBoxAndSizeStrings)
{
    Canvas canvas(2100, 1600, QString());
    canvas.mSafeBoundary = 50;
    // Box corners are inclusive, so the far corner is 2100 - 50 - 1 = 2049 across and 1600 - 50 -
    // 1 = 1549 down. The size text leaves out the margin on both sides: 2100 - 2 * 50 = 2000.
    EXPECT_EQ(canvas.GetSafeBox(), BoundingBox<int>(50, 50, 2049, 1549));
    EXPECT_EQ(canvas.GetSizeString(), QStringLiteral("2000 x 1500 pixels"));

    Canvas doc(2000, 1500, QString());
    doc.mUnits = Units::INCHES;
    // At the default resolution of 72, 2000 / 72 gives 27.78 inches, and times 2.54 gives 70.56
    // cm.
    EXPECT_EQ(doc.GetSizeString(), QStringLiteral("27.78 x 20.83 inches"));
    doc.mUnits = Units::CENTIMETERS;
    EXPECT_EQ(doc.GetSizeString(), QStringLiteral("70.56 x 52.92 cm"));
    doc.mUnits = Units::Enum(3);
    EXPECT_EQ(doc.GetSizeString(), QString());
}

TEST(CanvasTest, SampleFactorShrinksTheWorkingSizeOnly)
{
    Canvas canvas(2000, 1500, QString());
    canvas.SetSampleFactor(2.0f);
    EXPECT_EQ(canvas.GetWidth(), 1000);
    EXPECT_EQ(canvas.GetHeight(), 750);
    EXPECT_FLOAT_EQ(canvas.mWidth, 1000.0f);
    EXPECT_EQ(canvas.GetDocumentBox(), BoundingBox<int>(0, 0, 1999, 1499));
    // Going back to factor 1 restores 2000 x 1500, which works because the size comes from the
    // document and not from the already halved canvas.
    canvas.SetSampleFactor(1.0f);
    EXPECT_EQ(canvas.GetWidth(), 2000);
    EXPECT_EQ(canvas.GetHeight(), 1500);
}

TEST(CanvasTest, ResizeResetsMarginAndResolution)
{
    Canvas canvas(10, 10, QString());
    canvas.mSafeBoundary = 3;
    canvas.mResolution = 300;
    canvas.Resize(20.0f, 8.0f, Units::INCHES);
    EXPECT_EQ(canvas.mSafeBoundary, 0);
    EXPECT_FLOAT_EQ(canvas.mResolution, 72.0f);
    EXPECT_EQ(canvas.mUnits, Units::INCHES);
    // The unit is stored but does not scale the numbers: 20 with INCHES is still 20 pixels.
    EXPECT_EQ(canvas.GetWidth(), 20);
    EXPECT_EQ(canvas.GetHeight(), 8);
}

TEST(CanvasTest, FillBoxPremultipliesAndSwapExchangesFields)
{
    Canvas canvas(4, 4, QString());
    canvas.FillBox(BoundingBox<int>(1, 1, 2, 2), ColorA<unsigned char>(0, 0, 255, 128));
    const ColorAPremul* px = canvas.GetImage()->GetColors();
    // Red 255 at alpha 128 is stored as 128. The index is row * width + column, here 5.
    EXPECT_EQ(px[1 * 4 + 1], ColorAPremul(0, 0, 128, 128));
    EXPECT_EQ(px[0], ColorAPremul(0, 0, 0, 0));

    Canvas other(6, 2, QStringLiteral("Temp"));
    other.mSafeBoundary = 1;
    canvas.Swap(other);
    EXPECT_EQ(canvas.GetWidth(), 6);
    EXPECT_EQ(canvas.mSafeBoundary, 1);
    EXPECT_EQ(other.GetWidth(), 4);
    // The filled pixel moved with its image, so it is found at index 5 of the other canvas.
    EXPECT_EQ(other.GetImage()->GetColors()[5], ColorAPremul(0, 0, 128, 128));
}

TEST(ColorMixModeNamesTest, KeysRoundTripAndUnknownTextsAreNormal)
{
    for (int m = 0; m < 23; ++m)
        EXPECT_EQ(color_mix_mode_from_string(ColorMixMode::ToString(ColorMixMode::Enum(m))), m);
    EXPECT_EQ(color_mix_mode_from_string("HUE"), ColorMixMode::HUE);
    // Matching is exact: case and surrounding spaces count, and text without a match falls back to
    // NORMAL.
    for (const char* text : {"Hue", " HUE", "HUE ", "", "normal"})
        EXPECT_EQ(color_mix_mode_from_string(text), ColorMixMode::NORMAL) << text;
    // A stored value outside the table is written back as the mode the blends use for it.
    for (const int m : {23, -1, 1000, -2147483647 - 1, 2147483647})
        EXPECT_EQ(ColorMixMode::ToString(ColorMixMode::Enum(m)), "NORMAL") << m;
    EXPECT_EQ(ColorMixMode::ToString(ColorMixMode::SUBTRACTIVE), "SUBTRACTIVE");
    EXPECT_EQ(ColorMixMode::ToString(ColorMixMode::LUMINOSITY), "LUMINOSITY");
}

TEST(ColorMixModeNamesTest, DisplayNames)
{
    EXPECT_EQ(color_mix_mode_to_ui_string(ColorMixMode::ADDITIVE), QStringLiteral("Linear Dodge"));
    EXPECT_EQ(color_mix_mode_to_ui_string(ColorMixMode::SUBTRACTIVE), QStringLiteral("Subtract"));
    EXPECT_EQ(color_mix_mode_to_ui_string(ColorMixMode::LUMINOSITY), QStringLiteral("Luminosity"));
    EXPECT_EQ(color_mix_mode_to_ui_string(ColorMixMode::Enum(40)), QStringLiteral("NORMAL"));
}
