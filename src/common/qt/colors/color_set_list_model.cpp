/*
 * Presents a folder of palette PNG files as list rows and keeps files, rows and stored order in
 * step. A row stands for an item id from the base class, and a map from id to colour set and file
 * name holds the content. Loading runs once, from the constructor. Changed colours only mark the
 * row and start a timer; SaveModified writes the marked rows when it fires or when called
 * directly. WriteStoredOrder saves the row order, and the destructor calls it last.
 */
#include "qt/colors/color_set_list_model.h"

#include "core/dbg.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/colors/color_set_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The const GetColorSet returns a reference, so its fallback for an unknown row must outlive the
// call; one static empty set serves them all.
const ColorSet& empty_color_set()
{
    static const ColorSet empty;
    return empty;
}

} // namespace

ColorSetListModel::ColorSetListModel(QObject* parent) : ColorSetListModel(GetColorsFolderPath(), parent) {}

ColorSetListModel::ColorSetListModel(const QString& folder, QObject* parent)
    : ListModelDropSort(parent), folderPath(folder)
{
    mSaveTimer.setSingleShot(true);
    mSaveTimer.setInterval(kSaveDelayMs);
    connect(&mSaveTimer, &QTimer::timeout, this, &ColorSetListModel::SaveModified);
    Load();
}

ColorSetListModel::~ColorSetListModel()
{
    // Saving comes first because a changed set without a file can get its file name there, and
    // WriteStoredOrder leaves out rows that have no file name.
    SaveModified();
    WriteStoredOrder();
}

QString ColorSetListModel::GetColorsFolderPath()
{
    const QString path = user_data_path() + QStringLiteral("/Colors");
    if (!QDir(path).exists() && !QDir().mkpath(path))
        show_error(
            QCoreApplication::translate("ListModelDropSort", "Unable to create the Colors directory '%1'")
                .arg(path));
    // Checked again after mkpath, so a folder that could not be created gives an empty path, which
    // loading and saving take as no folder.
    return QDir(path).exists() ? path : QString();
}

bool ColorSetListModel::LoadColorSetFile(const QString& path, ColorSet& colorSet) const
{
    return load_color_set_file(path, colorSet);
}

bool ColorSetListModel::SaveColorSetFile(const ColorSet& colorSet, const QString& path) const
{
    QString reason;
    if (save_color_set_file(colorSet, path, &reason))
        return true;
    show_error(
        QCoreApplication::translate("ListModelDropSort",
                                    "Can't write color palette into file:\n'%1',\nplease use different name "
                                    "without special chars or check permissions.")
            .arg(path));
    return false;
}

void ColorSetListModel::Load()
{
    QStringList stored;
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("palette"));
        for (const QVariant& v : settings.value(QStringLiteral("palettes"), QVariantList()).toList())
            stored.append(v.toString());
        settings.endGroup();
    }
    LoadFiles(stored);
}

// Fills the map without insert signals. That holds only because the constructor is the sole
// caller, through Load, when no view can be attached yet.
void ColorSetListModel::LoadFiles(const QStringList& storedOrder)
{
    if (folderPath.isEmpty())
        return;
    const QDir folder(folderPath);
    const QStringList found = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& name : SortByStoredOrder(storedOrder, found)) {
        const QString path = folder.filePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        ColorSet set;
        if (!LoadColorSetFile(path, set)) {
            // Left as it is on disk: it is never rewritten, only not listed.
            print_warning(QStringLiteral("Skipped '%1': not a readable colour set").arg(path));
            continue;
        }
        const int id = AppendNewItemId();
        colorSets[id] = Data{set, name};
    }
}

// operator[] adds an empty entry for an id it does not know, so callers must pass an existing row.
// The const lookups use find and leave the map as it is.
ColorSetListModel::Data& ColorSetListModel::GetData(int row)
{
    return colorSets[GetItemId(row)];
}

ColorSet& ColorSetListModel::GetColorSet(int row)
{
    return GetData(row).colorSet;
}

const ColorSet& ColorSetListModel::GetColorSet(int row) const
{
    const auto it = colorSets.find(GetItemId(row));
    return it == colorSets.end() ? empty_color_set() : it->second.colorSet;
}

QString ColorSetListModel::GetFileName(int row) const
{
    const auto it = colorSets.find(GetItemId(row));
    return it == colorSets.end() ? QString() : it->second.fileName;
}

QVariant ColorSetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= GetItemCount())
        return QVariant();
    const ColorSet& set = GetColorSet(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
    case nameRole:
        return set.GetName();
    case Qt::DecorationRole:
        return MakeIcon(render_color_set_pixmap(set.GetColors(), iconSize));
    case colorsRole: {
        QVariantList colors;
        for (const ColorEntry& e : set.GetColors())
            colors.append(e.color);
        return colors;
    }
    case colorNamesRole: {
        QVariantList names;
        for (const ColorEntry& e : set.GetColors())
            names.append(e.name);
        return names;
    }
    case ItemIdRole:
        return GetItemId(index.row());
    default:
        return QVariant();
    }
}

Qt::ItemFlags ColorSetListModel::flags(const QModelIndex& index) const
{
    return ListModelDropSort::flags(index) | Qt::ItemIsEditable;
}

QString ColorSetListModel::GetDefaultItemName() const
{
    return QStringLiteral("Color_palette");
}

// Renames the file first and changes the row only when that worked, so a refused rename leaves
// both as they were. Unsaved colours are not written here; SaveColorSet reads fileName when it
// runs and so writes them under the new name.
bool ColorSetListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= GetItemCount() || role != Qt::EditRole)
        return false;
    Data& item = GetData(index.row());
    const QString wanted = value.toString();
    if (wanted == item.colorSet.GetName() || item.fileName.isEmpty())
        return false;
    const QString file = MakeUniqueFileName(wanted, QStringLiteral(".png"), folderPath, item.fileName);
    if (file.isEmpty())
        return false;
    const QDir folder(folderPath);
    // QFile::rename does not overwrite an existing file and would fail on the file's own name, so
    // an unchanged name skips it.
    if (file != item.fileName && !QFile::rename(folder.filePath(item.fileName), folder.filePath(file)))
        return false;
    item.fileName = file;
    // The shown name comes from the file name actually used: 'Warm.v2.png' gives 'Warm.v2', as
    // only the last suffix is cut.
    item.colorSet.SetName(QFileInfo(file).completeBaseName());
    emit dataChanged(index, index);
    return true;
}

bool ColorSetListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || count < 1 || row >= GetItemCount())
        return false;
    // Cuts the range at the last row: with 5 rows, row 3 and count 10 give count 2, so rows 3 and
    // 4 go.
    count = std::min(count, GetItemCount() - row);
    beginRemoveRows(parent, row, row + count - 1);
    const QDir folder(folderPath);
    for (int r = row; r < row + count; ++r) {
        const int id = GetItemId(r);
        const auto it = colorSets.find(id);
        if (it != colorSets.end()) {
            if (!it->second.fileName.isEmpty() && !folderPath.isEmpty())
                QFile::remove(folder.filePath(it->second.fileName));
            colorSets.erase(it);
        }
        ClearModified(r);
    }
    // The ids go last, because the loop still finds each row's id by its original position, and
    // removing one earlier would shift the rows after it.
    RemoveItemIds(row, count);
    endRemoveRows();
    return true;
}

void ColorSetListModel::SetColorSetColors(const QVector<ColorEntry>& colors, const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= GetItemCount())
        return;
    QVector<ColorEntry> sorted = colors;
    // Stable: equal ids (random sets) keep their order at every write-back.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ColorEntry& a, const ColorEntry& b) { return a.id > b.id; });
    GetData(index.row()).colorSet.SetColors(sorted);
    SetModified(index.row());
    emit dataChanged(index, index);
    // A running timer is not restarted, otherwise steady editing would put the save off again and
    // again. With the default delay, changes at 0 and 20 seconds are both written at 30 seconds.
    if (!mSaveTimer.isActive())
        mSaveTimer.start();
}

int ColorSetListModel::InsertColorSet(const ColorSet& colorSet)
{
    beginInsertRows(QModelIndex(), 0, 0);
    const int row = AddColorSet(colorSet);
    endInsertRows();
    return row;
}

QString ColorSetListModel::CreateColorSetFile(const ColorSet& colorSet)
{
    const QString file = MakeUniqueFileName(colorSet.GetName(), QStringLiteral(".png"), folderPath);
    if (file.isEmpty())
        return QString();
    if (!SaveColorSetFile(colorSet, QDir(folderPath).filePath(file)))
        return QString();
    return file;
}

// The set gets row 0 even when no file could be made. Its file name and its name are then empty,
// and SaveColorSet looks for a file name again once the row is saved.
int ColorSetListModel::AddColorSet(const ColorSet& colorSet)
{
    const QString file = CreateColorSetFile(colorSet);
    const int id = PrependNewItemId();
    Data data{colorSet, file};
    data.colorSet.SetName(file.isEmpty() ? QString() : QFileInfo(file).completeBaseName());
    colorSets[id] = data;
    return 0;
}

bool ColorSetListModel::SaveColorSet(int row)
{
    if (folderPath.isEmpty())
        return false;
    Data& item = GetData(row);
    QString target = item.fileName;
    if (target.isEmpty())
        target = MakeUniqueFileName(item.colorSet.GetName(), QStringLiteral(".png"), folderPath);
    if (target.isEmpty())
        return false;
    // Written through a temporary file renamed over the old one: the set is never only in a stray file.
    if (!SaveColorSetFile(item.colorSet, QDir(folderPath).filePath(target)))
        return false;
    // Recorded only after the write succeeded, so a set whose first save fails still counts as
    // having no file.
    item.fileName = target;
    item.colorSet.SetName(QFileInfo(target).completeBaseName());
    return true;
}

void ColorSetListModel::SaveModified()
{
    mSaveTimer.stop();
    if (!HasModified())
        return;
    // A row that could not be saved keeps its mark and is tried again by the next call.
    for (int row = 0; row < GetItemCount(); ++row)
        if (IsModified(row) && SaveColorSet(row))
            ClearModified(row);
}

void ColorSetListModel::WriteStoredOrder() const
{
    // Without this, a model with no folder would replace the stored order with an empty list.
    if (folderPath.isEmpty())
        return;
    QVariantList order;
    for (int row = 0; row < GetItemCount(); ++row) {
        const QString file = GetFileName(row);
        if (!file.isEmpty())
            order.append(file);
    }
    Settings settings;
    settings.beginGroup(QStringLiteral("palette"));
    settings.setValue(QStringLiteral("palettes"), order);
    settings.endGroup();
}
