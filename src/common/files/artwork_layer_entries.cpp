/*
 * Matches the numbered entries of an artwork archive to the layers its description lists, and
 * names the first layer that has no picture. parse splits an entry name into number and suffix,
 * positions turns the numbers into layer positions, and missing_picture compares the result with
 * the layers accepted by is_read_layer. An empty string from missing_picture means that each of
 * those layers has its picture.
 */
#include "files/artwork_layer_entries.h"

#include "core/user_messages.h"

#include <quazip/quazip.h>

#include <QDomDocument>
#include <QRegularExpression>

#include <set>
#include <vector>

namespace artwork_layer_entries {

// The pattern is not anchored, so "layer" may stand anywhere in the name: "layer12.png" gives 12
// and ".png". A number too large for int counts as no match, and the outputs are set only on
// success.
bool parse(const QString& name, int* number, QString* suffix)
{
    if (name == QLatin1String("artwork.xml") || name == QLatin1String("paper.png"))
        return false;
    static const QRegularExpression pattern(QStringLiteral("layer(\\d+)(.*)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok, 10);
    if (!ok || n < 0)
        return false;
    *number = n;
    *suffix = m.captured(2);
    return true;
}

std::map<int, int> positions(const QStringList& names, int layerCount)
{
    std::set<int> numbers;
    for (const QString& name : names) {
        int n;
        QString suffix;
        if (parse(name, &n, &suffix))
            numbers.insert(n);
    }
    std::map<int, int> positionOf;
    // When the highest number does not fit the layer count, the numbers count only by their order:
    // 1, 2, 3 with three layers become 0, 1, 2. Otherwise they are positions already, and a gap
    // stays a gap: 0 and 2 with three layers leave 1 without an entry.
    const bool byRank = !numbers.empty() && *numbers.rbegin() >= layerCount;
    int rank = 0;
    for (int n : numbers)
        positionOf[n] = byRank ? rank++ : n;
    return positionOf;
}

// An element without a type attribute is not counted, and so takes up no position.
bool is_read_layer(const QDomElement& e)
{
    const QString type = e.attribute(QStringLiteral("type"));
    return type.compare(QLatin1String("fluid"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("vector"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("corona"), Qt::CaseInsensitive) == 0;
}

QString missing_picture(const QString& path, const QByteArray& xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml, false))
        return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Damaged archive"));
    // The entry each layer names, in the order the loader makes the layers.
    std::vector<QString> named;
    const QDomElement layers = doc.documentElement().firstChildElement(QStringLiteral("layers"));
    for (QDomElement e = layers.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (is_read_layer(e))
            named.push_back(e.attribute(QStringLiteral("filename")).left(200));
    // With no such layer nothing can be missing, and the archive is not opened.
    if (named.empty())
        return QString();
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Not an archive"));
    const QStringList names = zip.getFileNameList();
    zip.close();
    const int count = int(named.size());
    const std::map<int, int> positionOf = positions(names, count);
    std::set<int> pictured;
    for (const QString& name : names) {
        int n;
        QString suffix;
        // Entries with another suffix take part in the numbering but do not count as pictures. The
        // lookup cannot throw, because positions parsed the same names.
        if (parse(name, &n, &suffix) && suffix == QLatin1String(".png"))
            pictured.insert(positionOf.at(n));
    }
    // Without its picture a layer would open as its fluid maps alone (a wash of grey) or empty, and a
    // save would write that over the file.
    for (int position = 0; position < count; ++position)
        if (!pictured.count(position))
            return tr_qobject(QT_TRANSLATE_NOOP("QObject", "Missing layer picture: %1"))
                .arg(named[std::size_t(position)].isEmpty() ? QStringLiteral("layer%1.png").arg(position)
                                                            : named[std::size_t(position)]);
    return QString();
}

} // namespace artwork_layer_entries
