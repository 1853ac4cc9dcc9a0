/*
 * Pins the exact text the entity encoder and decoder return, then checks that encoded names
 * survive a real XML parse by QDomDocument.
 */
#include "files/xml_entities.h"

#include <gtest/gtest.h>

#include <QDomDocument>

TEST(XmlEntities, EncodeAndDecode)
{
    EXPECT_EQ(xml_encode_entities(QStringLiteral("a<b")), QStringLiteral("a&lt;b"));
    EXPECT_EQ(xml_encode_entities(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom &amp; Jerry"));
    // An ampersand is escaped even where it already starts an entity, so encoding twice does not
    // equal encoding once.
    EXPECT_EQ(xml_encode_entities(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(xml_encode_entities(QStringLiteral("\"'>")), QStringLiteral("&quot;&apos;&gt;"));
    // Decoding is a single pass: the result is not decoded again to "<", which the round trip
    // below relies on.
    EXPECT_EQ(xml_decode_entities(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    EXPECT_EQ(xml_decode_entities(QStringLiteral("&LT;")), QStringLiteral("&LT;"));
    EXPECT_EQ(xml_decode_entities(QStringLiteral("&#60;")), QStringLiteral("&#60;"));
    for (const char* text : {"", "plain", "a&b<c>d\"e'f", "&amp;&quot;", "&&&;;", "\xF0\x9F\x96\x8C brush"}) {
        const QString original = QString::fromUtf8(text);
        EXPECT_EQ(xml_decode_entities(xml_encode_entities(original)), original) << text;
    }
}

// A layer name holding characters XML cannot carry must still give a description that parses.
TEST(XmlEntities, EncodedNamesAlwaysParse)
{
    QString name = QStringLiteral("a");
    name += QChar(0x01);
    name += QChar(0x1F);
    name += QChar(0xD800); // a lone high surrogate
    name += QStringLiteral("b\t");
    // The "b" and tab in between keep this from pairing with the high surrogate into one valid
    // character.
    name += QChar(0xDC00); // a lone low surrogate
    name += QChar(0xFFFF);
    name += QStringLiteral("<c>");
    const QString encoded = xml_encode_entities(name);
    // Five characters are dropped without a replacement, while the tab, which XML allows, stays
    // raw.
    EXPECT_EQ(encoded, QStringLiteral("ab\t&lt;c&gt;"));
    QDomDocument document;
    QString error;
    ASSERT_TRUE(document.setContent(QStringLiteral("<layer name=\"%1\"/>").arg(encoded), &error))
        << error.toStdString();
    EXPECT_EQ(document.documentElement().attribute(QStringLiteral("name")), QStringLiteral("ab\t<c>"));
}
