/*
 * Stores colour entries as tab-separated text lines and edits a list in which the colour alone
 * identifies an entry. Adding and removing look the colour up through IndexOf, while the random
 * fill appends without that check and can therefore leave duplicates.
 */
#include "model/colors/color_set.h"

#include "core/random_generator.h"
#include "model/image/image_qt_conversions.h"

#include <QStringList>
#include <QTextStream>

#include <algorithm>

QTextStream& ColorEntry::WriteToStream(QTextStream& stream) const
{
    stream << color.name();
    if (!name.isEmpty())
        stream << '\t' << name;
    stream << '\n';
    return stream;
}

bool ColorEntry::ReadFromStream(QTextStream& stream)
{
    // Empty fields are dropped, so repeated tabs count as one; fields after the second are
    // ignored.
    const QStringList fields = stream.readLine().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return false;
    QColor parsed;
    parsed.setNamedColor(fields[0]);
    if (!parsed.isValid())
        return false;
    color = parsed;
    name = fields.size() > 1 ? fields[1] : QString();
    return true;
}

void ColorSet::GenerateRandomColors(int count)
{
    RandomGenerator& random = thread_random_generator();
    for (int i = 0; i < count; ++i) {
        // The draw order blue, green, red decides which channel receives which number of the
        // generator's sequence.
        const int b = random.Next() % 256;
        const int g = random.Next() % 256;
        const int r = random.Next() % 256;
        mColors.push_back(ColorEntry(QColor(r, g, b, 255), 0, QString()));
    }
    std::stable_sort(mColors.begin(), mColors.end(),
                     [](const ColorEntry& a, const ColorEntry& b) { return a.color.hue() < b.color.hue(); });
}

int ColorSet::IndexOf(const QColor& color) const
{
    for (int i = 0; i < mColors.size(); ++i)
        if (colors_equal(mColors[i].color, color))
            return i;
    return -1;
}

bool ColorSet::AddColor(const ColorEntry& entry)
{
    // An entry whose colour is present is refused even if its name differs.
    if (Contains(entry.color))
        return false;
    mColors.push_back(entry);
    return true;
}

bool ColorSet::RemoveColor(const QColor& color)
{
    const int i = IndexOf(color);
    if (i < 0)
        return false;
    mColors.remove(i);
    return true;
}
