#pragma once

#include <QColor>
#include <QString>
#include <QVector>

class QTextStream;

// One colour of a colour list: the colour, a number the owning list gives it (-1 until then) and a name.
struct ColorEntry {
    QColor color{0, 0, 0, 255};
    int id = -1;
    QString name;

    ColorEntry() = default;
    ColorEntry(const QColor& color_, int id_, const QString& name_) : color(color_), id(id_), name(name_) {}

    // One line: "#rrggbb", a tab and the name when there is one, a line feed. Alpha is not written.
    QTextStream& WriteToStream(QTextStream& stream) const;
    // Reads one line; false (the entry untouched) when it holds no colour. The id is never touched.
    bool ReadFromStream(QTextStream& stream);
};

// A named, ordered list of colour entries.
class ColorSet {
public:
    ColorSet() = default;

    const QString& GetName() const { return mName; }
    void SetName(const QString& name) { mName = name; }
    QVector<ColorEntry>& GetColors() { return mColors; }
    const QVector<ColorEntry>& GetColors() const { return mColors; }
    void SetColors(const QVector<ColorEntry>& colors) { mColors = colors; }

    // Appends count random opaque colours (id 0, no name) from the calling thread's generator, then orders
    // the whole list by hue, greys first.
    void GenerateRandomColors(int count);
    int IndexOf(const QColor& color) const;
    bool Contains(const QColor& color) const { return IndexOf(color) >= 0; }
    bool AddColor(const ColorEntry& entry);
    bool RemoveColor(const QColor& color);

private:
    QVector<ColorEntry> mColors;
    QString mName;
};
