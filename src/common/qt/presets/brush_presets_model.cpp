/*
 * Loads one folder's PNG presets into rows and keeps names, rows and files in step. The
 * constructor reads the folder, and both loading and adding go through AddPreset, which settles a
 * preset's name and row before a file is written. The rows hold their presets through pointers, so
 * a preset keeps its address while other rows come and go. A row's path is filled in once its file
 * has been read or written, and RemovePreset relies on that path to know what to delete.
 */
#include "qt/presets/brush_presets_model.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

constexpr int kBrushPresetsIconSide = 58;
constexpr int kBrushPresetsMaxNameBytes = 200;

} // namespace

BrushPresetsModel::BrushPresetsModel(const QDir& folder, QObject* parent)
    : QAbstractListModel(parent), mFolder(folder)
{
    // The listings in LoadAll and NextFileName use the name filter set here, so it has to be in
    // place before LoadAll runs.
    mFolder.setFilter(QDir::Files);
    mFolder.setNameFilters({QStringLiteral("*.png")});
    LoadAll();
}

BrushPresetsModel::~BrushPresetsModel() = default;

void BrushPresetsModel::LoadAll()
{
    mFolder.refresh();
    const QFileInfoList files = mFolder.entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (file.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
            continue;
        BrushPreset work;
        work.SetName(file.completeBaseName());
        if (!work.Load(file.absoluteFilePath()))
            continue;
        int row = -1;
        // Added without save because the file is already there. AddPreset then leaves the path
        // empty, so it is filled in below from the row it reports; without it RemovePreset would
        // drop the row and leave the file.
        AddPreset(work, false, &row);
        if (row >= 0)
            mPresets[size_t(row)]->path = file.absoluteFilePath();
    }
}

int BrushPresetsModel::rowCount(const QModelIndex&) const
{
    return int(mPresets.size());
}

QVariant BrushPresetsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const BrushPreset& preset = mPresets[size_t(index.row())]->preset;
    switch (role) {
    case Qt::DisplayRole:
        return preset.name;
    case Qt::DecorationRole: {
        QIcon icon;
        if (!preset.thumbnail.isNull()) {
            // The longer side becomes 58 and the ratio is kept: a 200 x 100 thumbnail gives 58 x
            // 29.
            const QPixmap small = preset.thumbnail.scaled(kBrushPresetsIconSide, kBrushPresetsIconSide,
                                                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
            icon.addPixmap(small, QIcon::Normal, QIcon::Off);
            // The same picture is set for the selected state, as QIcon would otherwise let the
            // style derive a tinted one.
            icon.addPixmap(small, QIcon::Selected, QIcon::Off);
        }
        return icon;
    }
    case Qt::UserRole:
    case Qt::UserRole + 1:
        return preset.thumbnail;
    default:
        return QVariant();
    }
}

Qt::ItemFlags BrushPresetsModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space around the rows: drops are taken there, not on a
    // preset.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

int BrushPresetsModel::IndexOfName(const QString& name) const
{
    for (size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i]->preset.name == name)
            return int(i);
    return -1;
}

int BrushPresetsModel::InsertPosition(const QString& name) const
{
    // A name equal to a listed one goes behind it. The scan is linear because numbered names are
    // placed by their number, so the rows need not be strictly sorted.
    for (size_t i = 0; i < mPresets.size(); ++i)
        if (QString::localeAwareCompare(name, mPresets[i]->preset.name) < 0)
            return int(i);
    return rowCount();
}

// Rows and files are both checked, since neither covers the other: a file that failed to load has
// no row, and a preset added without save has no file. The file is looked up by its safe name, so
// "a:b" counts as taken when "a_b.png" exists.
bool BrushPresetsModel::NameTaken(const QString& name) const
{
    if (IndexOfName(name) >= 0)
        return true;
    return QFileInfo::exists(mFolder.filePath(SafeFileName(name) + QStringLiteral(".png")));
}

QString BrushPresetsModel::MakeUniqueName(const QString& name, int* row) const
{
    // The name is taken literally: "Soft (round)" must not turn into a pattern.
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(" (\\d{1,2})"));
    std::map<int, int> numbers;
    for (size_t i = 0; i < mPresets.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(mPresets[i]->preset.name);
        if (match.hasMatch())
            numbers[match.captured(1).toInt()] = int(i);
    }
    // With "Soft", "Soft 02" and "Soft 03" in rows 0 to 2, the loop stops at number 4 with the row
    // at 2; the step after it gives row 3 and the name "Soft 04". If "Soft 02" is not listed, the
    // loop does not run and the new row directly follows the one the caller passed in, so the
    // caller must set it first.
    int number = 2;
    while (numbers.count(number) && number < 1000) {
        *row = numbers[number];
        ++number;
    }
    *row += 1;
    QString result = QStringLiteral("%1 %2").arg(name).arg(number, 2, 10, QLatin1Char('0'));
    // Past the two-digit numbers, or where a file of that name lies unlisted, count on until free.
    while (NameTaken(result) && number < 100000)
        result = QStringLiteral("%1 %2").arg(name).arg(++number, 2, 10, QLatin1Char('0'));
    return result;
}

QString BrushPresetsModel::SafeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    safe = safe.trimmed();
    // The limit counts UTF-8 bytes, not characters: 150 letters of two bytes each are cut to 100.
    // The cut can leave a space at the end, hence the second trim.
    while (safe.toUtf8().size() > kBrushPresetsMaxNameBytes)
        safe.chop(1);
    safe = safe.trimmed();
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("Brush");
    // A leading dot would hide the file from the next listing.
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

BrushPreset* BrushPresetsModel::AddPreset(const BrushPreset& given, bool save, int* rowOut)
{
    // A preset that gets a file gets a name that is a file name of this folder.
    BrushPreset preset = given;
    if (save)
        preset.name = SafeFileName(preset.name);
    int row = IndexOfName(preset.name);
    QString newName;
    if (row >= 0) {
        newName = MakeUniqueName(preset.name, &row);
    } else if (save && NameTaken(preset.name)) {
        // An unlisted file already has that name: number the new preset instead of overwriting it.
        row = InsertPosition(preset.name) - 1;
        // MakeUniqueName adds one to the row, so it is given the row before the insert position.
        // At position 0 that is -1, which comes back as 0 when no numbered name is listed.
        newName = MakeUniqueName(preset.name, &row);
    } else {
        row = InsertPosition(preset.name);
    }
    row = std::min(std::max(row, 0), rowCount());
    beginInsertRows(QModelIndex(), row, row);
    auto entry = std::make_unique<Entry>();
    entry->preset = preset;
    if (!newName.isEmpty())
        entry->preset.SetName(newName);
    // Taken before the move below. It stays valid when the vector grows, as only the owning
    // pointers move, and it is what the caller gets back.
    Entry* added = entry.get();
    mPresets.insert(mPresets.begin() + row, std::move(entry));
    endInsertRows();
    if (save) {
        const QString path = mFolder.filePath(SafeFileName(added->preset.name) + QStringLiteral(".png"));
        // A file that has this name by now counts as a failure before Save is called, so it is not
        // written over.
        if (QFileInfo::exists(path) || !added->preset.Save(path)) {
            // A row without a file would come back as nothing at the next start: take it out again.
            beginRemoveRows(QModelIndex(), row, row);
            mPresets.erase(mPresets.begin() + row);
            endRemoveRows();
            throw std::runtime_error(
                (QStringLiteral("Failed to save brush to the file '") + path + QStringLiteral("'"))
                    .toStdString());
        }
        added->path = path;
    }
    if (rowOut)
        *rowOut = row;
    return &added->preset;
}

bool BrushPresetsModel::RemovePreset(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    const QString path = mPresets[size_t(row)]->path;
    // A preset without a path, or whose file is already gone, just loses its row.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    mPresets.erase(mPresets.begin() + row);
    endRemoveRows();
    return true;
}

QString BrushPresetsModel::NextFileName()
{
    // QDir caches its entries: without the refresh, a file written since the last listing would be
    // missed and its number handed out again.
    mFolder.refresh();
    unsigned largest = 0;
    for (const QFileInfo& file : mFolder.entryInfoList(QDir::Files, QDir::NoSort)) {
        bool ok = false;
        // Names that are not plain numbers are ignored and gaps are not filled: "00003.png",
        // "00007.png" and "Soft.png" give "00008.png", and an empty folder gives "00001.png".
        const unsigned number = file.baseName().toUInt(&ok, 10);
        if (ok && number > largest)
            largest = number;
    }
    return QString::asprintf("%05u.png", largest + 1);
}

const BrushPreset* BrushPresetsModel::GetPreset(int row) const
{
    return row >= 0 && row < rowCount() ? &mPresets[size_t(row)]->preset : nullptr;
}

// Empty for a row outside the list and also for a preset added without save.
QString BrushPresetsModel::GetFilePath(int row) const
{
    return row >= 0 && row < rowCount() ? mPresets[size_t(row)]->path : QString();
}
