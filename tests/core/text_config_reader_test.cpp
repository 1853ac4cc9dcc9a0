/*
 * Checks a reader of "key = value" text that returns the caller's default when a key is missing or
 * its value does not fit the requested type. Most tests build a reader from a literal and ask for
 * one key, with defaults chosen to differ from the right answer. The last one loads a file over
 * existing text and then provokes a failed load.
 */
#include "core/text_config_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TextConfigReaderTest, IntegerAndSpacingAroundEquals)
{
    // At most one space may stand before the equals sign; two, or a tab, make the key unknown.
    // 16777217 comes back as 16777216, the nearest value a float can hold, and a number beyond the
    // int range gives the default.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"size=3", 3},
        {"size = 3", 3},
        {"size =3", 3},
        {"size= 3", 3},
        {"size  = 3", -1},
        {"size\t= 3", -1},
        {"count = -7\nsize = +4\r\n", 4},
        {"size = 16777217", 16777216},
        {"size = 99999999999", -1},
        {"size = many", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextConfigReader(c.text).GetInt("size", -1), c.expected) << c.text;
    EXPECT_EQ(TextConfigReader("count = -7").GetInt("count", 0), -7);
    // Only a whole key matches: never the end of a longer one, and the key is no pattern.
    EXPECT_EQ(TextConfigReader("picMaxWidth = 800\n").GetInt("Width", 0), 0);
    EXPECT_EQ(TextConfigReader("data_version = 3\nversion = 202").GetInt("version", 0), 202);
    // A tab ends the previous entry just as a line break does, so version is found in mid-line.
    EXPECT_EQ(TextConfigReader("a = 1\tversion=5").GetInt("version", 0), 5);
    EXPECT_EQ(TextConfigReader("xsize = 4").GetInt("x.ize", 0), 0);
}

TEST(TextConfigReaderTest, Float)
{
    // A minus sign makes GetFloat return the default, whereas GetInt accepts -7 above.
    EXPECT_FLOAT_EQ(TextConfigReader("alpha = -0.5").GetFloat("alpha", 9.0f), 9.0f);
    EXPECT_FLOAT_EQ(TextConfigReader("ratio = 2.").GetFloat("ratio", 9.0f), 2.0f);
    EXPECT_FLOAT_EQ(TextConfigReader("a = 1\nratio = 0.25\r\n").GetFloat("ratio", 9.0f), 0.25f);
    EXPECT_FLOAT_EQ(TextConfigReader("other = 1").GetFloat("ratio", 9.0f), 9.0f);
}

TEST(TextConfigReaderTest, StringQuotesAndBool)
{
    // Quotes are stripped even when they do not match or the closing one is missing, and an empty
    // quoted value counts as no value.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"name = 'Tavrine'", "Tavrine"}, {"name = \"Tavrine'\r\n", "Tavrine"},
        {"name = ''", "default"},        {"name =   spaced out  \nnext = 1", "spaced out"},
        {"name = \"open", "open"},       {"nothing here", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextConfigReader(c.text).GetString("name", "default").toStdString(), c.expected) << c.text;

    // "yes" is tried with both defaults to show that it is not recognised, rather than read as
    // true or false.
    struct BoolCase {
        const char* text;
        bool def;
        bool expected;
    } bools[] = {{"show = TRUE", false, true},  {"show = t", false, true},  {"show = 1", false, true},
                 {"show = False", true, false}, {"show = F", true, false},  {"show = 0", true, false},
                 {"show = yes", false, false},  {"show = yes", true, true}, {"", true, true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(TextConfigReader(c.text).GetBool("show", c.def), c.expected) << c.text;
}

TEST(TextConfigReaderTest, StringList)
{
    const TextConfigReader reader("item[] = a\nother = b\nitem[]= c \r\nitem[] = 'q'\n");
    // List items keep their file order and lose surrounding blanks, but unlike GetString they keep
    // their quotes.
    EXPECT_EQ(reader.GetStringList("item"), QStringList({"a", "c", "'q'"}));
    EXPECT_TRUE(reader.GetStringList("missing").isEmpty());
}

TEST(TextConfigReaderTest, LoadFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("reply.txt");
    {
        // The scope closes the file, so its bytes are written out before the reader opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("version = 12\r\nhtml = caf\u00e9 \u2013 ok\r\n").toUtf8());
    }
    TextConfigReader reader("version = 1");
    reader.LoadFile(path);
    // Loading replaces the constructor's text: version is 12, no longer 1.
    EXPECT_EQ(reader.GetInt("version", 0), 12);
    EXPECT_EQ(reader.GetString("html", ""), QString("caf\u00e9 \u2013 ok"));

    const QString missing = dir.filePath("missing.txt");
    try {
        reader.LoadFile(missing);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), ("Can not open file '" + missing + "'").toStdString());
    }
    // A failed load leaves the earlier content in place.
    EXPECT_EQ(reader.GetInt("version", 0), 12);
}
