/*
 * Holds named colours in a vector and offers them as list rows. Insertion runs from AddColor
 * through InsertColor, which picks InsertSorted or InsertAtTop by orderMode; both look for an
 * equal colour first and end in InsertAt, which tells the views. A higher id means a newer colour,
 * and the file keeps that age rather than the row order: saving sorts by id and loading numbers
 * the lines afresh. One subclass signals changes, the other moves a repeated colour to the top and
 * caps the length.
 */
#include "qt/colors/colors_model.h"

#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/random_generator.h"
#include "model/image/image_qt_conversions.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace {

// Neutral first, then bright, then mid colours.
int colors_model_class(const QColor& c)
{
    // Either a saturation or a value of 9 or less makes a colour neutral. So (128, 128, 128) is 0,
    // (200, 0, 0) with value 200 is 1 and (100, 0, 0) with value 100 is 2.
    const int s = c.hsvSaturation(), v = c.value();
    if (s <= 9 || v <= 9)
        return 0;
    return v > 159 ? 1 : 2;
}

} // namespace

ColorsModel::ColorsModel(QObject* parent) : QAbstractListModel(parent) {}

ColorsModel::~ColorsModel()
{
    if (filePath.isEmpty())
        return;
    // An exception must not leave a destructor, as that would end the program, so a failed write
    // becomes a warning.
    try {
        SaveToFile(filePath);
    } catch (const std::exception& e) {
        print_warning(QString::fromUtf8(e.what()));
    }
}

int ColorsModel::rowCount(const QModelIndex&) const
{
    return int(entries.size());
}

QVariant ColorsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(entries.size()))
        return QVariant();
    const ColorEntry& e = entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return e.name.isEmpty() ? e.color.name() : e.name;
    case Qt::DecorationRole:
    case Qt::UserRole:
    case Qt::UserRole + 1: {
        QPixmap pixmap(std::max(pixmapSize, 1), std::max(pixmapSize, 1));
        pixmap.fill(e.color);
        return pixmap;
    }
    case Qt::UserRole + 2:
        return e.color;
    default:
        return QVariant();
    }
}

bool ColorsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() < 0 || index.row() >= int(entries.size()))
        return false;
    entries[std::size_t(index.row())].name = value.toString();
    emit dataChanged(index, index, {Qt::EditRole});
    SaveTiedFile();
    return true;
}

Qt::ItemFlags ColorsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable)
        f |= Qt::ItemIsEditable;
    return f;
}

int ColorsModel::AddColor(const QColor& color)
{
    return InsertColor(ColorEntry(color, GetNextId(), QString()));
}

int ColorsModel::InsertColor(const ColorEntry& entry)
{
    ColorEntry copy = entry;
    if (copy.id < 0)
        copy.id = GetNextId();
    const std::size_t before = entries.size();
    const int row = orderMode == ColorOrder ? InsertSorted(copy) : InsertAtTop(copy);
    // The size tells a real insertion from a duplicate, for which the row already there is
    // returned and nothing is written.
    if (entries.size() != before)
        SaveTiedFile();
    return row;
}

void ColorsModel::RemoveRowOnly(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    entries.erase(entries.begin() + row);
    endRemoveRows();
}

void ColorsModel::RemoveColor(int row)
{
    if (row < 0 || row >= int(entries.size()))
        return;
    RemoveRowOnly(row);
    SaveTiedFile();
}

int ColorsModel::FindColor(const QColor& color) const
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (colors_equal(entries[i].color, color))
            return int(i);
    return -1;
}

// One above the highest id, 0 for an empty list: ids 0, 4, 2 give 5. The id of a removed newest
// colour is given out again.
int ColorsModel::GetNextId() const
{
    int next = 0;
    for (const ColorEntry& e : entries)
        next = std::max(next, e.id + 1);
    return next;
}

void ColorsModel::Clear()
{
    if (entries.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(entries.size()) - 1);
    entries.clear();
    endRemoveRows();
}

void ColorsModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void ColorsModel::InsertColors(const std::vector<ColorEntry>& list)
{
    // Off during the loop, so that a palette does not signal each colour. Going backwards keeps
    // the order of the list when colours go on top: A, B, C is inserted as C, B, A and reads A, B,
    // C.
    announceChanges = false;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        InsertColor(*it);
    announceChanges = true;
}

void ColorsModel::GenerateRandomColors(int count)
{
    Clear();
    RandomGenerator random(std::uint32_t(std::time(nullptr)));
    for (int i = 0; i < count; ++i) {
        // Drawn in separate statements because C++ does not fix the order in which function
        // arguments are evaluated, and that order would decide which draw becomes which channel.
        const int b = random.Next() % 256;
        const int g = random.Next() % 256;
        const int r = random.Next() % 256;
        AddColor(QColor(r, g, b, 255));
    }
}

void ColorsModel::SortById()
{
    std::vector<ColorEntry> copy = entries;
    Clear();
    std::stable_sort(copy.begin(), copy.end(),
                     [](const ColorEntry& a, const ColorEntry& b) { return a.id < b.id; });
    // Each entry goes on top of the one before, so the ascending copy ends up descending: 1, 2, 3
    // becomes 3, 2, 1.
    for (const ColorEntry& e : copy)
        InsertAt(e, 0);
    orderMode = NewestFirst;
}

void ColorsModel::SortByColor()
{
    std::vector<ColorEntry> copy = entries;
    Clear();
    for (const ColorEntry& e : copy) {
        if (FindColor(e.color) >= 0)
            continue;
        int row = int(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Compare outcome = CompareColors(e.color, entries[i].color);
            // A colour that only orders like another one (hue truncated to whole degrees) goes after it
            // instead of being lost.
            if (outcome == Compare::Same) {
                row = int(i) + 1;
                break;
            }
            if (outcome == Compare::Before) {
                row = int(i);
                break;
            }
        }
        InsertAt(e, row);
    }
    orderMode = ColorOrder;
}

void ColorsModel::LoadFromFile(const QString& path, bool remember)
{
    QFile file(path);
    const bool exists = file.exists();
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is the first start: the owner's colours will go there. An existing one that
        // cannot be read is left alone.
        if (remember && !exists)
            filePath = path;
        throw std::runtime_error("Can not open file '" + path.toStdString() + "'");
    }
    if (remember)
        filePath = path;
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForName("UTF-8"));
    const QString saved = filePath;
    filePath.clear(); // no writes while reading
    Clear();
    int counter = 0;
    while (!in.atEnd()) {
        ColorEntry entry;
        if (!entry.ReadFromStream(in))
            continue;
        // The number is used up even when the colour is a duplicate: lines red, green, red get 0,
        // 1, 2, the third is dropped, and the rows are green, red before any colour sorting.
        entry.id = counter++;
        if (FindColor(entry.color) >= 0)
            continue;
        InsertAt(entry, 0);
    }
    if (orderMode == ColorOrder)
        SortByColor();
    filePath = saved;
}

void ColorsModel::SaveToFile(const QString& path) const
{
    // Sorting a copy leaves the rows alone. Loading numbers lines from 0, so ids 2, 5, 9 come back
    // as 0, 1, 2 with the same order of age.
    std::vector<ColorEntry> copy = entries;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const ColorEntry& a, const ColorEntry& b) { return a.id < b.id; });
    QString text;
    {
        QTextStream out(&text);
        for (const ColorEntry& e : copy)
            e.WriteToStream(out);
    }
    QString error;
    if (!write_whole_file(path, text.toUtf8(), &error))
        throw std::runtime_error("Can not open file '" + path.toStdString() + "' for writing");
}

void ColorsModel::SaveTiedFile() const
{
    if (filePath.isEmpty())
        return;
    try {
        SaveToFile(filePath);
    } catch (const std::exception& e) {
        print_warning(QString::fromUtf8(e.what()));
    }
}

int ColorsModel::InsertSorted(const ColorEntry& entry)
{
    const int found = FindColor(entry.color);
    if (found >= 0)
        return found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Compare outcome = CompareColors(entry.color, entries[i].color);
        if (outcome == Compare::Same)
            return int(i);
        if (outcome == Compare::Before)
            return InsertAt(entry, int(i));
    }
    return InsertAt(entry, int(entries.size()));
}

int ColorsModel::InsertAtTop(const ColorEntry& entry)
{
    const int found = FindColor(entry.color);
    if (found >= 0)
        return found;
    return InsertAt(entry, 0);
}

// The one place where rows are added. It checks neither for duplicates nor for order; its callers
// do that beforehand.
int ColorsModel::InsertAt(const ColorEntry& entry, int row)
{
    row = std::clamp(row, 0, int(entries.size()));
    beginInsertRows(QModelIndex(), row, row);
    entries.insert(entries.begin() + row, entry);
    endInsertRows();
    return row;
}

ColorsModel::Compare ColorsModel::CompareColors(const QColor& a, const QColor& b)
{
    const int ha = a.hsvHue(), sa = a.hsvSaturation(), va = a.value();
    const int hb = b.hsvHue(), sb = b.hsvSaturation(), vb = b.value();
    // Hue says nothing without saturation, nor do hue and saturation at value 0, so greys of equal
    // value and all blacks compare as Same.
    if ((ha == hb && sa == sb && va == vb) || (sa == 0 && sb == 0 && va == vb) || (va == 0 && vb == 0))
        return Compare::Same;
    const int ca = colors_model_class(a), cb = colors_model_class(b);
    if (ca != cb)
        return ca < cb ? Compare::Before : Compare::NotBefore;
    if (ca == 0)
        return a.lightness() < b.lightness() ? Compare::Before : Compare::NotBefore;
    // Within the bright and the mid class only hue counts, so pure red (0) comes before pure green
    // (120). Equal hues give NotBefore, which puts the new colour behind the rows of that hue.
    return ha < hb ? Compare::Before : Compare::NotBefore;
}

int ColorsModelPalette::InsertColor(const ColorEntry& entry)
{
    // Looked up here too, so that a colour already listed sends no ColorsChanged.
    const int found = FindColor(entry.color);
    if (found >= 0)
        return found;
    const int row = ColorsModel::InsertColor(entry);
    if (announceChanges)
        emit ColorsChanged();
    return row;
}

void ColorsModelPalette::RemoveColor(int row)
{
    ColorsModel::RemoveColor(row);
    if (announceChanges)
        emit ColorsChanged();
}

ColorsModelRecent::ColorsModelRecent(QObject* parent) : ColorsModel(parent)
{
    orderMode = NewestFirst;
}

int ColorsModelRecent::AddColor(const QColor& color)
{
    // The old row is removed first; otherwise the base would return it and the colour would not
    // move to the top with a new id.
    for (int row = FindColor(color); row >= 0; row = FindColor(color))
        RemoveRowOnly(row);
    const int row = ColorsModel::AddColor(color);
    // Trimming at the end takes the oldest rows and leaves the returned row number valid. With 200
    // entries a new colour makes 201 and the last one goes.
    while (rowCount() > kMaxEntries)
        RemoveRowOnly(rowCount() - 1);
    return row;
}
