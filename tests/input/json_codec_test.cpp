/*
 * Fixes what JsonReader accepts, rejects and reports and what JsonWriter emits, and then joins the
 * two in a round trip. The values on both sides are QVariant trees, and for the reader the type
 * inside the variant matters as much as the value. Most tests walk a table of inputs with a new
 * reader or writer for each row. Several rows hold malformed text that the reader accepts on
 * purpose as far as these tests go, so a stricter parser would break them.
 */
#include "input/json_reader.h"
#include "input/json_writer.h"

#include <gtest/gtest.h>

#include <QTextCodec>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// Gives a braced list one definite type, so that it can fill a table cell that holds a single
// QVariant.
QVariantList json_list(std::initializer_list<QVariant> v)
{
    return QVariantList(v);
}

} // namespace

TEST(JsonReader, ValuesAndTheirTypes)
{
    struct Case {
        const char* text;
        QVariant value;
    };
    QVariantMap a1;
    // Integers are read as qlonglong. A plain int here would fail the comparison of types below.
    a1["a"] = qlonglong(1);
    QVariantMap a2;
    a2["a"] = qlonglong(2);
    const Case cases[] = {
        {"12", qlonglong(12)},
        {"\"x\"", QString("x")},
        {"true", true},
        {"false", false},
        {"2.5e1", 25.0},
        {"{,\"a\":1}", a1},
        {"[,1,2]", json_list({qlonglong(1), qlonglong(2)})},
        {"{\"a\":[1,{\"b\":null}],\"a\":2}", a2},
        {"1-2", qlonglong(12)},
        {"--5", qlonglong(-5)},
        {"+-5", qlonglong(5)},
        {"-", qlonglong(0)},
        {"1.2.3", 0.0},
        {"-.5", -0.5},
        {"\"\\u12\"", QString("u12")},
        {"\"\\uZZZZ!\"", QString(QChar(0)) + "!"},
        {"\"\\/\\x\"", QString("/x")},
        {"\"a\\n\\t\\\"b\"", QString("a\n\t\"b")},
        {" [ 1 ,\n 2 ] ", json_list({qlonglong(1), qlonglong(2)})},
    };
    for (const Case& c : cases) {
        JsonReader r;
        ASSERT_TRUE(r.Parse(QString(c.text))) << c.text << ": " << r.GetErrorString().toStdString();
        EXPECT_EQ(r.GetResult(), c.value) << c.text;
        // Comparing values is not enough, because QVariant converts between number types when it
        // compares them.
        EXPECT_EQ(r.GetResult().userType(), c.value.userType()) << c.text;
        EXPECT_TRUE(r.GetErrorString().isEmpty());
    }
    JsonReader r;
    ASSERT_TRUE(r.Parse(QString("null")));
    // A parsed null gives an invalid variant, just as a failed parse does. Only the return value
    // of Parse tells them apart.
    EXPECT_FALSE(r.GetResult().isValid());
    ASSERT_TRUE(r.Parse(QString("{\"b\":1,\"a\":2}")));
    // QVariantMap sorts its keys, so the order of the text is lost: "b" was written first.
    EXPECT_EQ(r.GetResult().toMap().firstKey(), "a");
}

TEST(JsonReader, ErrorsSayWhatWasExpectedAndWhere)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", " at line 1 pos 0"},
        {"{,}", "Expected 'string' at line 1 pos 3"},
        {"[1,]", " at line 1 pos 4"},
        {"{", "Expected '}', ',' at line 1 pos 1"},
        {"{\"a\":1}x", "Expected 'end of file' at line 1 pos 8"},
        {"True", " at line 1 pos 0"},
        {"{\"a\" 1}", "Expected ':' at line 1 pos 6"},
        {"[1 2]", "Expected ']', ',' at line 1 pos 4"},
        {".5", " at line 1 pos 0"},
        {"-x", "Expected 'end of file' at line 1 pos 2"},
        {"[1,\n\"a\nb\",\n}", " at line 3 pos 12"},
        {"\"open", " at line 1 pos 5"},
        {"[1,,2]", " at line 1 pos 4"},
    };
    for (const Case& c : cases) {
        JsonReader r;
        // A good parse comes first, so that the last check proves that a failure clears the
        // earlier result.
        ASSERT_TRUE(r.Parse(QString("[1]")));
        EXPECT_FALSE(r.Parse(QString(c.text))) << c.text;
        EXPECT_EQ(r.GetErrorString().toStdString(), c.error) << c.text;
        EXPECT_FALSE(r.GetResult().isValid()) << c.text;
    }
}

// Run under UBSan: no literal may overflow a signed accumulator. Beyond 64 bits the value wraps.
TEST(JsonReader, IntegersBeyondSixtyFourBitsWrapWithoutUndefinedBehaviour)
{
    struct Case {
        QString text;
        qlonglong value;
    };
    const qlonglong min = std::numeric_limits<qlonglong>::min();
    // The result is the value modulo 2^64, read as signed: 2^64 - 1 gives -1 and 2^64 gives 0. For
    // twenty nines, five times 2^64 is taken away, which leaves 7766279631452241919. The type
    // stays qlonglong and never falls back to a double.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<qlonglong>::max()},
        {"-9223372036854775808", min},
        {"9223372036854775808", min},
        {"18446744073709551615", -1},
        {"18446744073709551616", 0},
        {"-18446744073709551617", -1},
        {"99999999999999999999", qlonglong(7766279631452241919LL)},
    };
    for (const Case& c : cases) {
        JsonReader r;
        ASSERT_TRUE(r.Parse(c.text)) << c.text.toStdString();
        EXPECT_EQ(r.GetResult().userType(), int(QMetaType::LongLong));
        EXPECT_EQ(r.GetResult().toLongLong(), c.value) << c.text.toStdString();
    }
    // 10^400 - 1 modulo 2^64, worked out in unsigned arithmetic.
    std::uint64_t expect = 0;
    for (int i = 0; i < 400; ++i)
        expect = expect * 10u + 9u;
    JsonReader r;
    ASSERT_TRUE(r.Parse(QString("[%1]").arg(QString(400, QLatin1Char('9')))));
    EXPECT_EQ(r.GetResult().toList().at(0).toLongLong(), qlonglong(std::int64_t(expect)));
}

TEST(JsonReader, DecodesByteOrderMarksAndWideTextWithoutOne)
{
    // The accented letter is outside ASCII, so reading the bytes in a wrong encoding would change
    // it.
    const QString text = QStringLiteral("{\"k\":\"\u00e9\"}");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // codecForMib takes registered character set numbers; the name of the row says which encoding
    // its number selects.
    const Case cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-16le", QTextCodec::codecForMib(1014)->fromUnicode(text)},
        {"utf-16be", QTextCodec::codecForMib(1013)->fromUnicode(text)},
        {"utf-32le", QTextCodec::codecForMib(1019)->fromUnicode(text)},
        {"utf-32be", QTextCodec::codecForMib(1018)->fromUnicode(text)},
        {"utf-8 mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
    };
    for (const Case& c : cases) {
        JsonReader r;
        ASSERT_TRUE(r.Parse(c.bytes)) << c.name << ": " << r.GetErrorString().toStdString();
        EXPECT_EQ(r.GetResult().toMap().value("k").toString(), QStringLiteral("\u00e9")) << c.name;
    }
    JsonReader r;
    // Two bytes are fewer than a UTF-32 character has, so detection must cope with input this
    // short.
    EXPECT_TRUE(r.Parse(QByteArray("12")));
    EXPECT_EQ(r.GetResult().toLongLong(), 12);
}

TEST(JsonReader, DeepNestingNeedsNoCallStackAndCanBeCapped)
{
    const int depth = 20000;
    const QString deep = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    JsonReader r;
    // There is no cap unless one is set. A parser that called itself for every bracket would use
    // 20000 levels of stack here.
    ASSERT_TRUE(r.Parse(deep));
    r.SetMaxDepth(64);
    EXPECT_FALSE(r.Parse(deep));
    EXPECT_TRUE(r.GetErrorString().startsWith("Nested too deeply")) << r.GetErrorString().toStdString();
    // The cap is inclusive: exactly 64 levels pass. The reader also works again after the failure.
    EXPECT_TRUE(r.Parse(QString(64, QLatin1Char('[')) + QString(64, QLatin1Char(']'))));
}

TEST(JsonWriter, WritesTheValueModel)
{
    struct Case {
        QVariant value;
        const char* text;
        bool ok;
    };
    QVariantMap ba;
    ba["b"] = 1;
    ba["a"] = QString("/");
    QVariantHash hash;
    hash["x"] = 1;
    const Case cases[] = {
        {QVariant(), "null", true},
        {std::nan(""), "null", true},
        {std::numeric_limits<double>::infinity(), "null", true},
        {2.0, "2", true},
        {0.1, "0.1", true},
        {QVariantMap(), "{}", true},
        {QVariantList(), "[]", true},
        {ba, "{\"a\":\"\\/\",\"b\":1}", true},
        {QString("\u00e9\x01"), "\"\\u00e9\\u0001\"", true},
        {QChar('"'), "\"\\\"\"", true},
        {QVariant(qulonglong(18446744073709551615ULL)), "18446744073709551615", true},
        {QVariant(-3), "-3", true},
        {QVariant(true), "true", true},
        {QVariant(hash), "null", false},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        EXPECT_EQ(w.Write(c.value), c.ok) << c.text;
        EXPECT_EQ(w.GetResult().toStdString(), c.text);
    }
    JsonWriter w;
    // Writing goes on after an unsupported value, so each one adds its own line to the error text
    // and the list keeps its length.
    EXPECT_FALSE(w.Write(json_list({hash, hash})));
    EXPECT_EQ(w.GetErrorString(),
              "Unsupported type QVariantHash (id: 28)\nUnsupported type QVariantHash (id: 28)");
    EXPECT_EQ(w.GetResult(), "[null,null]");
}

TEST(JsonWriter, AutoFormattingLaysObjectsOut)
{
    QVariantMap inner;
    inner["c"] = 2;
    QVariantMap outer;
    outer["a"] = 1;
    outer["b"] = inner;
    JsonWriter w;
    w.SetAutoFormatting(true);
    ASSERT_TRUE(w.Write(outer));
    // Compared character by character, so any change to the spaces or line breaks shows. Objects
    // are spread over lines, but lists stay on one line, as the last case shows.
    EXPECT_EQ(w.GetResult().toStdString(), "{ \"a\":1,\n \"b\":\n    {\n     \"c\":2\n    }\n}");
    ASSERT_TRUE(w.Write(QVariantMap()));
    EXPECT_EQ(w.GetResult(), "{\n}");
    ASSERT_TRUE(w.Write(json_list({1, 2})));
    EXPECT_EQ(w.GetResult(), "[1, 2]");
    w.SetAutoFormattingIndent(-2);
    // The setter keeps a negative indent as given and does not raise it to zero.
    EXPECT_EQ(w.GetAutoFormattingIndent(), -2);
    w.SetAutoFormattingIndent(0);
    EXPECT_EQ(w.GetAutoFormattingIndent(), 0);
    w.SetAutoFormattingIndent(3);
    EXPECT_EQ(w.GetAutoFormattingIndent(), 3);
}

TEST(JsonWriter, OutputReadsBackEqual)
{
    QVariantMap tree;
    // Holds the characters that need escaping. The zero character is appended as a QChar because a
    // C string would end at it, and the last character lies outside the 16-bit range, so both of
    // its surrogates must survive.
    tree["text"] = QString("quote \" backslash \\ slash / tab \t nl \n bell \x07 nul ") + QChar(0) +
                   QString::fromUtf8(" \xC3\xA9 \xF0\x9F\x8E\xA8");
    // The smallest qlonglong is written as a subtraction, since its digits without the sign do not
    // fit the type.
    tree["numbers"] =
        json_list({qlonglong(-9223372036854775807LL - 1), 0.25, -1e-300, 1.5e300, true, false, QVariant()});
    QVariantMap nested;
    nested["deeper"] = json_list({QVariantMap(), QVariantList(), QString()});
    tree["nested"] = nested;
    for (bool formatted : {false, true}) {
        JsonWriter w;
        w.SetAutoFormatting(formatted);
        ASSERT_TRUE(w.Write(tree));
        // Line breaks are let through because the formatted layout contains them.
        for (const QChar c : w.GetResult())
            ASSERT_TRUE(c.unicode() >= 0x20 || c == QLatin1Char('\n')) << "raw control character in the text";
        JsonReader r;
        ASSERT_TRUE(r.Parse(w.GetResult())) << r.GetErrorString().toStdString();
        EXPECT_EQ(r.GetResult(), QVariant(tree)) << w.GetResult().toStdString();
    }
}
