/*
 * Checks the text form of a single colour entry and the membership rules of a colour set. Entries
 * are written to and read from a QTextStream over a string, one line per colour with an optional
 * name after a tab. The set is then filled with random colours and with hand-made entries that
 * differ only in alpha, id and name.
 */
#include "model/colors/color_set.h"

#include <QTextStream>

#include <gtest/gtest.h>

TEST(ColorEntry, WritesOneLinePerColour)
{
    QString text;
    QTextStream out(&text);
    ColorEntry().WriteToStream(out);
    ColorEntry(QColor(255, 128, 0), 5, "Orange").WriteToStream(out);
    // Neither the alpha 100 nor the id reaches the text, and an empty name leaves out the tab as
    // well.
    ColorEntry(QColor(1, 2, 3, 100), 0, "").WriteToStream(out);
    out.flush();
    EXPECT_EQ(text, "#000000\n#ff8000\tOrange\n#010203\n");
}

TEST(ColorEntry, ReadsLinesAndSkipsTheRest)
{
    struct Case {
        QString line;
        bool ok;
        QRgb rgb;
        QString name;
    };
    for (const Case& c :
         {Case{"#FF8000", true, qRgb(255, 128, 0), ""}, Case{"#f80", true, qRgb(255, 136, 0), ""},
          Case{"orange", true, qRgb(255, 165, 0), ""}, Case{"\t#010203\t\tName", true, qRgb(1, 2, 3), "Name"},
          Case{"#010203\tName\tMore", true, qRgb(1, 2, 3), "Name"}, Case{"", false, 0, ""},
          Case{"\t\t", false, 0, ""}, Case{"# a note", false, 0, ""}}) {
        QString text = c.line + "\n";
        QTextStream in(&text);
        // The preset values show that a refused line leaves the entry untouched and that reading
        // never changes the id.
        ColorEntry e(QColor(9, 9, 9), 7, "old");
        EXPECT_EQ(e.ReadFromStream(in), c.ok) << c.line.toStdString();
        EXPECT_EQ(e.id, 7);
        EXPECT_EQ(e.color.rgb(), c.ok ? c.rgb : qRgb(9, 9, 9));
        EXPECT_EQ(e.name, c.ok ? c.name : QString("old"));
    }
    QString end;
    QTextStream atEnd(&end);
    ColorEntry e;
    EXPECT_FALSE(e.ReadFromStream(atEnd));
    EXPECT_EQ(e.id, -1);
}

TEST(ColorSet, RandomColoursAndMembership)
{
    ColorSet set;
    set.GenerateRandomColors(5);
    ASSERT_EQ(set.GetColors().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(set.GetColors()[i].color.alpha(), 255);
        EXPECT_EQ(set.GetColors()[i].id, 0);
        if (i > 0) {
            EXPECT_LE(set.GetColors()[i - 1].color.hue(), set.GetColors()[i].color.hue());
        }
    }
    set.GenerateRandomColors(3);
    EXPECT_EQ(set.GetColors().size(), 8);
    set.GenerateRandomColors(0);
    EXPECT_EQ(set.GetColors().size(), 8);

    ColorSet s;
    EXPECT_TRUE(s.AddColor(ColorEntry(QColor(1, 2, 3), 0, "a")));
    // Alpha, id and name do not make a colour new: equal red, green and blue count as a duplicate.
    EXPECT_FALSE(s.AddColor(ColorEntry(QColor(1, 2, 3, 9), 1, "b")));
    EXPECT_EQ(s.IndexOf(QColor(1, 2, 3)), 0);
    EXPECT_TRUE(s.Contains(QColor(1, 2, 3)));
    EXPECT_TRUE(s.RemoveColor(QColor(1, 2, 3)));
    EXPECT_FALSE(s.RemoveColor(QColor(1, 2, 3)));
    EXPECT_EQ(s.IndexOf(QColor(1, 2, 3)), -1);
}
