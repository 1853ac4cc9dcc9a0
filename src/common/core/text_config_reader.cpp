/*
 * Answers lookups by building a regular expression from the key and the shape of the value and
 * running it over the text in memory. The numeric and string getters convert what FindValue
 * captures, GetBool goes through GetString, and GetStringList runs an expression of its own to
 * collect repeated keys. Nothing is parsed ahead, so a lookup scans the text and, for a single
 * value, the first match wins.
 */
#include "core/text_config_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

void TextConfigReader::LoadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString message =
            QCoreApplication::translate("TextConfigReader", "Can not open file '%1'").arg(path);
        // what() thus carries UTF-8, which exception_message decodes again.
        throw std::runtime_error(message.toUtf8().toStdString());
    }
    QTextStream stream(&file);
    // The services write UTF-8; the locale's codec would differ between machines.
    stream.setCodec("UTF-8");
    mText = stream.readAll();
}

// Group 1 of value_pattern must hold the value, so the prefix group is non-capturing. On later
// lines the newline before the key serves as the separator. At most one space may stand before the
// equals sign. No match gives a null string.
QString TextConfigReader::FindValue(const QString& key, const QString& value_pattern) const
{
    // The key stands whole: "version" never matches inside "data_version".
    const QRegularExpression re("(?:^|[^A-Za-z0-9_])" + QRegularExpression::escape(key) + " ?= ?" +
                                value_pattern);
    if (!re.isValid())
        return QString();
    const QRegularExpressionMatch match = re.match(mText);
    if (!match.hasMatch())
        return QString();
    return match.captured(1).trimmed();
}

float TextConfigReader::GetFloat(const QString& key, float default_value) const
{
    bool ok = false;
    const float value = FindValue(key, "(\\d+(\\.\\d+)?)").toFloat(&ok);
    return ok ? value : default_value;
}

int TextConfigReader::GetInt(const QString& key, int default_value) const
{
    bool ok = false;
    // The value goes through float: 16777217 gives 16777216, and 2147483647 rounds up to
    // 2147483648 and so gives the default.
    const float value = FindValue(key, "([+-]?\\d+)").toFloat(&ok);
    // A number beyond the int range is as malformed as no number (and its conversion undefined).
    if (!ok || !(value >= -2147483648.0f && value < 2147483648.0f))
        return default_value;
    return int(value);
}

QString TextConfigReader::GetString(const QString& key, const QString& default_value) const
{
    QString value = FindValue(key, "([^\\n]+)");
    if (value.startsWith('\'') || value.startsWith('"'))
        value.remove(0, 1);
    if (value.endsWith('\'') || value.endsWith('"'))
        value.chop(1);
    return value.isEmpty() ? default_value : value;
}

bool TextConfigReader::GetBool(const QString& key, bool default_value) const
{
    const QString value = GetString(key, QString()).toLower();
    if (value == "1" || value == "true" || value == "t")
        return true;
    if (value == "0" || value == "false" || value == "f")
        return false;
    return default_value;
}

QStringList TextConfigReader::GetStringList(const QString& key) const
{
    QStringList list;
    // A value stops before its newline, which is left to introduce the next key.
    const QRegularExpression re("(?:^|[^A-Za-z0-9_])" + QRegularExpression::escape(key) +
                                "\\[\\] ?= ?([^\\n]+)");
    if (!re.isValid())
        return list;
    QRegularExpressionMatchIterator it = re.globalMatch(mText);
    while (it.hasNext())
        list.append(it.next().captured(1).trimmed());
    return list;
}
