/*
 * Swaps five characters with a special role in XML for their entities and back; encoding first
 * drops what XML text cannot hold, while decoding removes nothing.
 */
#include "files/xml_entities.h"

namespace {

struct Entity {
    QChar character;
    const char* entity;
};

const Entity kEntities[] = {
    {QLatin1Char('"'), "&quot;"}, {QLatin1Char('\''), "&apos;"}, {QLatin1Char('<'), "&lt;"},
    {QLatin1Char('>'), "&gt;"},   {QLatin1Char('&'), "&amp;"},
};

bool allowed_in_xml(ushort c)
{
    return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// Keeps well-formed surrogate pairs and the characters XML allows.
QString drop_invalid_characters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            // A pair is taken whole and the index moved past its low half; a high surrogate on its
            // own is dropped.
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += c;
                result += text.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate() || !allowed_in_xml(c.unicode()) || c.unicode() == 0xFFFE ||
            c.unicode() == 0xFFFF)
            continue;
        result += c;
    }
    return result;
}

} // namespace

QString xml_encode_entities(const QString& text)
{
    QString result = drop_invalid_characters(text);
    // The ampersand goes first, or those in the new entities would be escaped again.
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    for (const Entity& e : kEntities)
        if (e.character != QLatin1Char('&'))
            result.replace(e.character, QLatin1String(e.entity));
    return result;
}

QString xml_decode_entities(const QString& text)
{
    QString result = text;
    // The table holds the ampersand last, so an escaped ampersand followed by lt; ends as the text
    // of an entity and is not decoded twice.
    for (const Entity& e : kEntities)
        result.replace(QLatin1String(e.entity), QString(e.character));
    return result;
}
