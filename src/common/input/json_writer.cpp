/*
 * Serialises a QVariant tree by recursion: Write clears the last result, then WriteValue appends
 * to mResult and calls itself for list items and map values with the depth raised by one. Text
 * values and map keys both go through WriteString. A value with no JSON form adds a line to
 * mErrorString, and that string alone decides what Write returns.
 */
#include "input/json_writer.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdlib>

bool JsonWriter::Write(const QVariant& value)
{
    mResult.clear();
    mErrorString.clear();
    WriteValue(value, 0);
    return mErrorString.isEmpty();
}

void JsonWriter::SetAutoFormattingIndent(int n)
{
    // The sign of n lives on only in the character chosen: 4 gives four blanks, -2 two tabs, 0 an
    // empty string.
    mIndent = QString(std::abs(n), n < 0 ? QLatin1Char('\t') : QLatin1Char(' '));
}

int JsonWriter::GetAutoFormattingIndent() const
{
    // The string holds one kind of character, so one count is zero: two tabs give 0 - 2 = -2, the
    // n that was set.
    return mIndent.count(QLatin1Char(' ')) - mIndent.count(QLatin1Char('\t'));
}

void JsonWriter::WriteString(const QString& text)
{
    static const char* const kHex = "0123456789abcdef";
    mResult += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case 0x08:
            mResult += QLatin1String("\\b");
            continue;
        case 0x0C:
            mResult += QLatin1String("\\f");
            continue;
        case 0x0A:
            mResult += QLatin1String("\\n");
            continue;
        case 0x0D:
            mResult += QLatin1String("\\r");
            continue;
        case 0x09:
            mResult += QLatin1String("\\t");
            continue;
        case '"':
            mResult += QLatin1String("\\\"");
            continue;
        case '\\':
            mResult += QLatin1String("\\\\");
            continue;
        case '/':
            mResult += QLatin1String("\\/");
            continue;
        default:
            break;
        }
        // Control characters too: raw ones make the text invalid JSON.
        if (u < 0x20 || u >= 0x80) {
            mResult += QLatin1String("\\u");
            // Highest digit first and always four: for U+00E9 the shifts 12, 8, 4 and 0 pick 0, 0,
            // e and 9.
            for (int shift = 12; shift >= 0; shift -= 4)
                mResult += QLatin1Char(kHex[(u >> shift) & 0xF]);
        } else {
            mResult += c;
        }
    }
    mResult += QLatin1Char('"');
}

void JsonWriter::WriteValue(const QVariant& value, int depth)
{
    const int type = value.userType();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        mResult += QLatin1Char('[');
        bool first = true;
        for (const QVariant& v : value.toList()) {
            if (!first)
                mResult += mAutoFormatting ? QLatin1String(", ") : QLatin1String(",");
            first = false;
            WriteValue(v, depth + 1);
        }
        mResult += QLatin1Char(']');
    } else if (type == QMetaType::QVariantMap) {
        // With the default indent, a map directly inside the outermost one gets its braces after 4
        // blanks and its keys after 5, since keys stand one blank beyond the indent.
        const QString indent = mIndent.repeated(depth);
        if (!mAutoFormatting || depth == 0)
            mResult += QLatin1Char('{');
        else
            mResult += QLatin1Char('\n') + indent + QLatin1String("{\n");
        const QVariantMap map = value.toMap();
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first) {
                mResult += QLatin1Char(',');
                if (mAutoFormatting)
                    mResult += QLatin1Char('\n');
            }
            first = false;
            if (mAutoFormatting)
                mResult += indent + QLatin1Char(' ');
            WriteString(it.key());
            mResult += QLatin1Char(':');
            WriteValue(it.value(), depth + 1);
        }
        if (mAutoFormatting)
            mResult += QLatin1Char('\n') + indent;
        mResult += QLatin1Char('}');
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        WriteString(value.toString());
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        // Fifteen significant digits turn 0.1 + 0.2 into 0.3. A whole value gets no point, so 2.0
        // is written as 2 and JsonReader returns it as a qlonglong.
        mResult += std::isfinite(d) ? QString::number(d, 'g', 15) : QStringLiteral("null");
    } else if (type == QMetaType::Bool) {
        mResult += value.toBool() ? QLatin1String("true") : QLatin1String("false");
    } else if (type == QMetaType::UnknownType) {
        mResult += QLatin1String("null");
    } else if (type == QMetaType::ULongLong) {
        mResult += QString::number(value.toULongLong());
    } else if (type == QMetaType::LongLong) {
        mResult += QString::number(value.toLongLong());
    } else if (type == QMetaType::Int) {
        mResult += QString::number(value.toInt());
    } else if (type == QMetaType::UInt) {
        mResult += QString::number(value.toUInt());
    } else if (type == QMetaType::QChar) {
        WriteString(QString(value.toChar()));
    } else if (value.canConvert(QMetaType::LongLong)) {
        // canConvert asks the type, not the value, so strings and doubles would pass as well.
        // Their branches must stay above this one: here the text "abc" would become 0 and 2.5
        // would lose its fraction.
        mResult += QString::number(value.toLongLong());
    } else if (value.canConvert(QMetaType::QString)) {
        WriteString(value.toString());
    } else {
        // The null keeps the text valid and writing goes on, so one call can report several
        // values.
        mResult += QLatin1String("null");
        if (!mErrorString.isEmpty())
            mErrorString += QLatin1Char('\n');
        mErrorString += QStringLiteral("Unsupported type %1 (id: %2)")
                            .arg(QString::fromUtf8(value.typeName() ? value.typeName() : ""))
                            .arg(value.userType());
    }
}
