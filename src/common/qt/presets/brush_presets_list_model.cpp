/*
 * Keeps one tool's brush presets as a reorderable list model backed by a folder with a file for
 * each preset. Entries live in mItems under an id and rows are mapped to ids by the base class, so
 * an entry is found by its id whatever row it has. Load fills the list in the stored order. Later
 * edits go through setData, which changes the preset in memory, marks the row and starts a timer;
 * SaveModified then writes the marked rows through SavePreset and WritePresetFile. Adding,
 * renaming and removing touch the folder at once and then store the order of file names in an ini
 * file.
 */
#include "qt/presets/brush_presets_list_model.h"

#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/platform_paths.h"
#include "core/random_generator.h"
#include "core/user_messages.h"
#include "model/brush_engines/brush_preset_preview.h"
#include "qt/widgets/dpi_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

// Edits reach the disk this soon at the latest, so that a crash loses little.
constexpr int kPresetAutosaveMs = 30000;
constexpr int kFileNameMaxBytes = 255;
// Counted in UTF-16 units and applied before the byte limit, which can shorten a name further when
// its characters take several bytes in UTF-8.
constexpr int kPresetNameMaxCharacters = 240;

// Lets FindData return a reference even for a row without an entry. Its preset is null and its
// file name empty, so callers test those instead of a pointer.
const BrushPresetsAquarelleListModel::Data& empty_preset_entry()
{
    static const BrushPresetsAquarelleListModel::Data entry;
    return entry;
}

// Drops characters from the end until the UTF-8 form fits. A surrogate pair goes as a whole,
// because half of one is not a valid character. With max_bytes 2, "aé" takes 3 bytes and becomes
// "a"; a limit of zero or less gives an empty string.
QString preset_base_cut_to_bytes(const QString& text, int max_bytes)
{
    QString cut = text;
    while (!cut.isEmpty() && cut.toUtf8().size() > max_bytes)
        cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut;
}

} // namespace

// Prepares the folder, the settings key and the timer but reads no preset; that is left to Load.
// If the folder cannot be created the error is shown and the model still exists, and SavePreset
// then refuses to write while the folder is missing.
BrushPresetsAquarelleListModel::BrushPresetsAquarelleListModel(ToolId::Enum tool, QObject* parent,
                                                               const QString& dataFolder)
    : ListModelDropSort(parent), mToolId(tool)
{
    const QString data = dataFolder.isEmpty() ? user_data_path() : dataFolder;
    const QString category = BrushPresetAquarelle::GetCategoryName(tool);
    mFolder = data + QStringLiteral("/Brushes/") + category;
    if (!QDir(mFolder).exists() && !QDir().mkpath(mFolder))
        show_error(
            QCoreApplication::translate("ListModelDropSort", "Unable to create the Brush directory '%1'")
                .arg(mFolder));
    // The key carries the category because presets.ini lies above the category folders, where
    // models of other categories keep their order too.
    mSettingsKey = QStringLiteral("presets_") + category.toLower();
    mOrderFilePath = data + QStringLiteral("/Brushes/presets.ini");
    mSaveTimer.setSingleShot(true);
    mSaveTimer.setInterval(kPresetAutosaveMs);
    connect(&mSaveTimer, &QTimer::timeout, this, &BrushPresetsAquarelleListModel::SaveModified);
}

BrushPresetsAquarelleListModel::~BrushPresetsAquarelleListModel()
{
    // At exit a window may no longer be shown: failures are logged.
    mQuiet = true;
    // Saving comes before storing the order, since SavePreset may give an entry a new file name
    // and the stored order consists of file names.
    SaveModified();
    WriteStoredOrder();
}

QString BrushPresetsAquarelleListModel::FileNameForName(const QString& name) const
{
    return name + QLatin1Char('.') + mFileType + mSuffix;
}

// Roughly the inverse of FileNameForName, but tolerant of files without the type part:
// "soft.tavrine-brush.png" and "soft.png" both give "soft". Two files can therefore yield the same
// name, and callers must make it unique. A file with nothing left after stripping is called
// "preset".
QString BrushPresetsAquarelleListModel::PresetNameFromFile(const QString& path) const
{
    QString name = QFileInfo(path).completeBaseName().trimmed();
    const QString type = QLatin1Char('.') + mFileType;
    if (name.endsWith(type, Qt::CaseInsensitive))
        name.chop(type.size());
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("preset") : name;
}

// Compares without regard to case, because names that differ in case alone would be the same file
// on some file systems. The ignored name is one that does not count as taken, such as the preset's
// own during a rename.
QString BrushPresetsAquarelleListModel::MakeUniqueName(const QString& name, const QStringList& names,
                                                       const QString& ignored) const
{
    return make_unique_name(name, names, QStringLiteral(" *\\d+ *$"), QStringLiteral("%1 %2"), 2,
                            Qt::CaseInsensitive, ignored);
}

// Asks the folder and not the list, so files that Load could not read also count as taken and a
// new preset does not overwrite them.
QStringList BrushPresetsAquarelleListModel::GetFolderPresetNames() const
{
    QStringList names;
    for (const QString& file : QDir(mFolder).entryList({QStringLiteral("*") + mSuffix}, QDir::Files))
        names << PresetNameFromFile(file);
    return names;
}

// Gives a name that fits the file system but may still be taken, so it is passed on to
// MakeUniqueName. With the ending ".tavrine-brush.png", which is 18 bytes, the name may use 255 -
// 18 - 4 = 233 bytes; the 4 leave space for a counter up to " 999".
QString BrushPresetsAquarelleListModel::SafePresetName(const QString& name) const
{
    // A name component has at most 255 bytes: room for the file type, the suffix and " NNN".
    const int room = kFileNameMaxBytes - FileNameForName(QString()).toUtf8().size() - 4;
    return preset_base_cut_to_bytes(SanitizeFileName(name).left(kPresetNameMaxCharacters), room);
}

// Builds the list from the folder once; a repeated call adds nothing. The stored order decides the
// sequence but not the content: a stored name without a file is dropped.
void BrushPresetsAquarelleListModel::Load()
{
    const QStringList stored = ReadStoredOrder();
    if (mLoaded)
        return;
    mLoaded = true;
    const QDir dir(mFolder);
    // Unsorted on purpose, as SortByStoredOrder arranges the names afterwards.
    const QStringList found = dir.entryList({QStringLiteral("*") + mSuffix}, QDir::Files, QDir::NoSort);
    QStringList names;
    QStringList unreadable;
    // The files to read, each once, in display order; read side by side, then listed in that order.
    QStringList order;
    {
        const QSet<QString> listed(found.begin(), found.end());
        QSet<QString> taken;
        for (const QString& file : SortByStoredOrder(stored, found)) {
            // Skips names the folder does not hold and repeated ones. Without this a duplicate in
            // the ini file would make two rows share one file, and removing either would delete
            // the file of both.
            if (!listed.contains(file) || taken.contains(file))
                continue;
            taken.insert(file);
            order << file;
        }
    }
    QStringList paths;
    for (const QString& file : order)
        paths << dir.filePath(file);
    // Results are matched to files by position, so paths, order and read must keep the same
    // sequence.
    std::vector<BrushPresetFileRead> read = read_brush_preset_files(paths);
    for (int i = 0; i < order.size(); ++i) {
        const QString& file = order[i];
        std::shared_ptr<BrushPresetAquarelle> preset = std::move(read[std::size_t(i)].preset);
        if (!preset) {
            // Left untouched in the folder, and said once.
            unreadable << file + QStringLiteral(": ") + read[std::size_t(i)].error;
            continue;
        }
        const int id = AppendNewItemId();
        bool marked = false;
        // A file missing from the stored order is new to this list. The changes it carries become
        // its defaults, so a reset later returns to the state in which it arrived. A file already
        // listed keeps its changes as edits that can still be reset.
        if (preset->IsChanged() && !stored.contains(file, Qt::CaseInsensitive)) {
            preset->AcceptChanges();
            marked = true;
        }
        // A file carrying another tool's id is taken over for this one, and marked so that the new
        // id reaches the disk.
        if (preset->GetToolId() != mToolId) {
            preset->SetToolId(mToolId);
            marked = true;
        }
        // Unique within the list here, not the folder, since the files already exist. If
        // "soft.png" and "soft.tavrine-brush.png" are both present, the second one read gets a
        // different display name while its file name stays as it is.
        const QString name = MakeUniqueName(PresetNameFromFile(file), names, QString());
        preset->SetName(name);
        names << name;
        // A file that holds edits of an earlier session is stale too: a reset must reach it.
        mItems[id] = std::make_shared<Data>(Data{preset, file, nullptr, marked || preset->IsChanged()});
        // The new id was appended, so its row is the last one. The timer is not started here; the
        // row waits for the next SaveModified, at the latest in the destructor.
        if (marked)
            SetModified(GetItemCount() - 1);
    }
    if (!unreadable.isEmpty())
        print_warning(QStringLiteral("%1 brush presets could not be read and were left as they are:\n")
                          .arg(unreadable.size()) +
                      unreadable.join(QLatin1Char('\n')));
}

// Returns file names in display order, or an empty list when nothing was stored. The codec is set
// before the first access because it governs how the file is decoded, and WriteStoredOrder must
// use the same one or names outside ASCII would not match their files.
QStringList BrushPresetsAquarelleListModel::ReadStoredOrder() const
{
    QSettings settings(mOrderFilePath, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(mSettingsGroup);
    QStringList names;
    for (const QVariant& v : settings.value(mSettingsKey, QVariantList()).toList())
        names << v.toString();
    return names;
}

// Stores the file names from the first row to the last, leaving out entries without a file. It has
// to follow each change of rows or file names; otherwise the next Load would take a renamed file
// for a new one and accept its edits as defaults.
void BrushPresetsAquarelleListModel::WriteStoredOrder() const
{
    QVariantList names;
    for (int row = 0; row < GetItemCount(); ++row) {
        const Data& entry = FindData(row);
        if (!entry.fileName.isEmpty())
            names << entry.fileName;
    }
    QSettings settings(mOrderFilePath, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(mSettingsGroup);
    settings.setValue(mSettingsKey, names);
    settings.endGroup();
    settings.sync();
}

// The reference points into mItems or to the shared empty entry, so it must not be kept across a
// removal of the row.
const BrushPresetsAquarelleListModel::Data& BrushPresetsAquarelleListModel::FindData(int row) const
{
    const auto it = mItems.find(GetItemId(row));
    return it == mItems.end() || !it->second ? empty_preset_entry() : *it->second;
}

// Shares the model's own object instead of copying it; null when the row has no entry. Changes
// made through the pointer bypass setData, so the row is not marked for saving.
std::shared_ptr<BrushPresetAquarelle> BrushPresetsAquarelleListModel::GetPreset(int row) const
{
    return FindData(row).preset;
}

// Drops the cached pictures without drawing new ones; data renders each again when its decoration
// is next asked for.
void BrushPresetsAquarelleListModel::SetIconSize(const QSize& size)
{
    mIconSize = size;
    for (auto& [id, entry] : mItems)
        entry->thumbnail.reset();
}

// Lays out the tip square on top and a band below it. For a 64 by 97 icon at 96 DPI, m1 is 3 and
// m2 is 1, so the tip takes 58 by 58 pixels at (3, 3) and the band is 97 - 1 - 64 = 32 high. The
// band's drawing size is doubled to 128 by 64, with s = 16 as its margin. At 64 by 64 the band
// comes out as -1 and is clamped to 0.
QPixmap BrushPresetsAquarelleListModel::RenderThumbnail(const BrushPresetAquarelle& preset) const
{
    const int w = std::max(1, mIconSize.width()), h = std::max(1, mIconSize.height());
    // The scaled DPI already holds the user's multiplier.
    const int d = DpiManager::Instance().GetDpi();
    const int m1 = std::max(1, int(std::lround(d / 32.0)));
    const int m2 = std::max(1, int(std::lround(d / 96.0)));
    // The band below the tip square; a square icon has none and shows the tip alone.
    const int band = h - m2 - w;
    const int s = int(std::floor(2.0 * band * 0.25 + 0.5));
    QImage image(w, h, QImage::Format_ARGB32);
    render_preset_icon(image, Qt::transparent, Qt::white, preset, QRect(0, w, w, std::max(0, band)),
                       QRect(m1, m1, w - 2 * m1, w - 2 * m1), QSize(2 * w, std::max(0, 2 * band)),
                       QMargins(s, s, s, s), QSize(s, s));
    return QPixmap::fromImage(image);
}

QVariant BrushPresetsAquarelleListModel::data(const QModelIndex& index, int role) const
{
    // The tool and the folder belong to the whole model, so they are answered before the index
    // check and can be asked for with an invalid index.
    if (role == ToolIdRole)
        return int(mToolId);
    if (role == FolderRole)
        return mFolder;
    if (!index.isValid() || index.row() >= GetItemCount())
        return {};
    const auto it = mItems.find(GetItemId(index.row()));
    if (it == mItems.end() || !it->second || !it->second->preset)
        return {};
    // Not const even in this const method, because the thumbnail is rendered on first request and
    // kept in the entry.
    Data& entry = *it->second;
    const BrushPresetAquarelle& preset = *entry.preset;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return preset.GetName();
    case Qt::ToolTipRole:
        // A tooltip would take a name such as "<b>x" as rich text.
        return QStringLiteral("<qt>") + preset.GetName().toHtmlEscaped() + QStringLiteral("</qt>");
    case Qt::DecorationRole:
        if (!entry.thumbnail)
            entry.thumbnail = std::make_shared<QPixmap>(RenderThumbnail(preset));
        return MakeIcon(*entry.thumbnail);
    case ItemIdRole:
        return it->first;
    case ShapeRole:
        return preset.GetShape();
    case TextureRole:
        return preset.GetTexture();
    case ParamsRole:
        return QVariant::fromValue(preset.GetParams());
    case FileNameRole:
        return entry.fileName;
    // Carries the suffix without the file type, unlike the names FileNameForName builds for the
    // preset folder.
    case ExportFileNameRole:
        return SanitizeFileName(preset.GetName()).left(kPresetNameMaxCharacters) + mSuffix;
    case ChangedRole:
        return preset.IsChanged();
    default:
        return {};
    }
}

Qt::ItemFlags BrushPresetsAquarelleListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = ListModelDropSort::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

// Keeps the message in mLastError whether it is shown or logged; the next successful write clears
// it.
void BrushPresetsAquarelleListModel::ReportWriteError(const QString& path)
{
    mLastError = QCoreApplication::translate("ListModelDropSort",
                                             "Can't write brush into file:\n'%1',\nplease use different name "
                                             "without special chars or check permissions.")
                     .arg(path);
    if (mQuiet)
        print_error(mLastError);
    else
        show_error(mLastError);
}

// Writes the preset to path but leaves entry.fileName alone, so the caller decides when the entry
// moves to the new file.
bool BrushPresetsAquarelleListModel::WritePresetFile(Data& entry, const QString& path)
{
    if (!entry.preset)
        return false;
    // Default images not yet in memory are fetched from the preset's present file before anything
    // is written. When path is that same file, they could no longer be read from it after the
    // commit.
    if (entry.preset->NeedsDefaultImages() && !entry.fileName.isEmpty()) {
        QFile old(QDir(mFolder).filePath(entry.fileName));
        if (old.open(QIODevice::ReadOnly))
            entry.preset->LoadDefaultImages(&old);
    }
    // Written beside the target and renamed over it: a crash leaves the old file or the new one.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. Cancelling discards the temporary
    // file, so an existing target keeps its content.
    if (!file.open(QIODevice::WriteOnly) || !entry.preset->Save(&file) || !commit_save_file(file)) {
        file.cancelWriting();
        ReportWriteError(path);
        return false;
    }
    mLastError.clear();
    return true;
}

// Adds a copy under a free name and writes its file, but announces nothing to views: the caller
// must wrap it in an insert or reset notification. A row equal to the item count appends. The row
// is returned even when writing failed; the written flag tells the two apart.
int BrushPresetsAquarelleListModel::AddPreset(const BrushPresetAquarelle& preset, int row, bool* written)
{
    if (row < 0 || row > GetItemCount())
        return -1;
    auto copy = std::make_shared<BrushPresetAquarelle>(preset);
    copy->SetToolId(mToolId);
    QString wanted = preset.GetName().trimmed();
    if (wanted.isEmpty())
        wanted = QStringLiteral("Preset");
    const QString name = MakeUniqueName(SafePresetName(wanted), GetFolderPresetNames(), QString());
    copy->SetName(name);
    auto entry = std::make_shared<Data>(Data{copy, FileNameForName(name), nullptr});
    const bool onDisk = WritePresetFile(*entry, QDir(mFolder).filePath(entry->fileName));
    if (written)
        *written = onDisk;
    const int id = InsertNewItemId(row);
    mItems[id] = entry;
    // Not on disk yet: the next save tries again.
    if (!onDisk) {
        entry->fileStale = true;
        SetModified(row);
    }
    return row;
}

// Keeps the row even if its file could not be written, so that a later save can retry. The row is
// checked before beginInsertRows because a refusal by AddPreset after that call would announce a
// row that never came.
int BrushPresetsAquarelleListModel::InsertPreset(const BrushPresetAquarelle& preset, int row)
{
    if (row < 0 || row > GetItemCount())
        return -1;
    beginInsertRows(QModelIndex(), row, row);
    const int result = AddPreset(preset, row);
    endInsertRows();
    WriteStoredOrder();
    return result;
}

// Either both the row and its file come into being, or neither stays. It returns -1 on a failed
// write, where InsertPreset would return the row.
int BrushPresetsAquarelleListModel::InsertPresetWritten(const BrushPresetAquarelle& preset, int row)
{
    if (row < 0 || row > GetItemCount())
        return -1;
    bool written = false;
    beginInsertRows(QModelIndex(), row, row);
    AddPreset(preset, row, &written);
    endInsertRows();
    if (!written) {
        // The failure has been shown; the row goes again without touching any file, so that no later
        // save writes a preset the user was told was not saved.
        beginRemoveRows(QModelIndex(), row, row);
        // The id is fetched and the mark cleared while the row still exists; after RemoveItemIds
        // the same row number would mean another item.
        const int id = GetItemId(row);
        ClearModified(row);
        mItems.erase(id);
        RemoveItemIds(row, 1);
        endRemoveRows();
        return -1;
    }
    WriteStoredOrder();
    return row;
}

int BrushPresetsAquarelleListModel::AddDefaultPreset()
{
    BrushPresetAquarelle preset;
    QImage shape(512, 512, QImage::Format_Grayscale8);
    shape.fill(Qt::black);
    {
        // The inner block ends the painter before the image is handed on. With 512 pixels, hw is
        // 256 - 20 = 236, so the white ellipse starts at 19 and is 472 wide on the black ground.
        QPainter painter(&shape);
        painter.setBrush(Qt::white);
        const int hw = shape.width() / 2 - 20, hh = shape.height() / 2 - 20;
        painter.drawEllipse(QRect(shape.width() / 2 - hw - 1, shape.height() / 2 - hh - 1, 2 * hw, 2 * hh));
    }
    QImage texture(512, 512, QImage::Format_Grayscale8);
    texture.fill(QColor(160, 160, 160));
    preset.SetShape(shape);
    preset.SetTexture(texture);
    preset.SetName(QCoreApplication::translate("ListModelDropSort", "Default preset"));
    BrushPresetAquarelle::Params params;
    params.pressure_size_influence = 0.5;
    params.pressure_opacity_influence = 0.5;
    params.brush_rotation_follow = false;
    preset.SetParams(params);
    return InsertPreset(preset, 0);
}

// Puts the imported presets at the top in alphabetical order, ignoring case and skipping null
// pointers. Presets with equal names keep the order in which they were given.
void BrushPresetsAquarelleListModel::ImportPresets(
    const std::vector<std::shared_ptr<BrushPresetAquarelle>>& presets)
{
    std::vector<std::shared_ptr<BrushPresetAquarelle>> sorted;
    for (const auto& p : presets)
        if (p)
            sorted.push_back(p);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return QString::compare(a->GetName(), b->GetName(), Qt::CaseInsensitive) < 0;
    });
    // One reset around the additions: views must not see rows change unannounced.
    beginResetModel();
    // Each one goes in at row 0 and pushes the earlier ones down, so running backwards over a, b,
    // c leaves a, b, c.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        AddPreset(**it, 0);
    endResetModel();
    WriteStoredOrder();
}

// Removing a row also deletes its file from the folder, so this is no mere change of view.
bool BrushPresetsAquarelleListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Written as a subtraction because row + count could overflow for a huge count.
    if (row < 0 || count < 1 || row >= GetItemCount() || count > GetItemCount() - row)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int r = row; r < row + count; ++r) {
        const int id = GetItemId(r);
        const auto it = mItems.find(id);
        if (it != mItems.end() && it->second && !it->second->fileName.isEmpty())
            QDir(mFolder).remove(it->second->fileName);
        ClearModified(r);
        mItems.erase(id);
    }
    // The ids go after the loop: taking them out inside it would shift the rows that GetItemId(r)
    // still has to find.
    RemoveItemIds(row, count);
    endRemoveRows();
    WriteStoredOrder();
    return true;
}

bool BrushPresetsAquarelleListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                                  int column, const QModelIndex& parent)
{
    if (!ListModelDropSort::dropMimeData(data, action, row, column, parent))
        return false;
    if (action != Qt::IgnoreAction)
        WriteStoredOrder();
    return true;
}

// Renames the file first and the preset after it, so a failed rename leaves both as they were. An
// empty or unchanged name is refused as well.
bool BrushPresetsAquarelleListModel::RenamePreset(Data& entry, const QString& wanted)
{
    const QString trimmed = wanted.trimmed();
    if (!entry.preset || trimmed.isEmpty() || trimmed == entry.preset->GetName())
        return false;
    // The preset's own file does not count as taken: "Wet Edge" may become "wet edge".
    const QString name =
        MakeUniqueName(SafePresetName(trimmed), GetFolderPresetNames(),
                       entry.fileName.isEmpty() ? QString() : PresetNameFromFile(entry.fileName));
    const QString target = FileNameForName(name);
    if (!entry.fileName.isEmpty() && target != entry.fileName &&
        !QDir(mFolder).rename(entry.fileName, target))
        return false;
    entry.fileName = target;
    entry.preset->SetName(name);
    return true;
}

void BrushPresetsAquarelleListModel::ResetPreset(Data& entry)
{
    if (!entry.preset)
        return;
    // The defaults must be in memory before the reset, which otherwise would have no images to
    // return to.
    if (entry.preset->NeedsDefaultImages() && !entry.fileName.isEmpty()) {
        QFile file(QDir(mFolder).filePath(entry.fileName));
        if (file.open(QIODevice::ReadOnly))
            entry.preset->LoadDefaultImages(&file);
    }
    entry.preset->ResetToDefaults();
}

bool BrushPresetsAquarelleListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= GetItemCount())
        return false;
    const auto it = mItems.find(GetItemId(index.row()));
    if (it == mItems.end() || !it->second || !it->second->preset)
        return false;
    Data& entry = *it->second;
    BrushPresetAquarelle& preset = *entry.preset;
    // Stays true for changes that must reach the preset's file. A rename clears it, since the file
    // has already been renamed and Load takes the name from the file name; dropping a thumbnail
    // changes nothing worth saving.
    bool mark = true;
    switch (role) {
    case Qt::EditRole:
        if (!RenamePreset(entry, value.toString()))
            return false;
        mark = false;
        WriteStoredOrder();
        break;
    case ShapeRole:
    case TextureRole: {
        // A value that is no picture would leave the preset without one.
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return false;
        if (role == ShapeRole)
            preset.SetShape(image);
        else
            preset.SetTexture(image);
        entry.thumbnail.reset();
        break;
    }
    case ThumbnailResetRole:
        entry.thumbnail.reset();
        mark = false;
        break;
    case ParamsRole:
        // Anything else would silently reset all eighteen values.
        if (value.userType() != qMetaTypeId<BrushPresetAquarelle::Params>())
            return false;
        preset.SetParams(value.value<BrushPresetAquarelle::Params>());
        break;
    // What happens next depends on whether the edits were already saved. Edited and then reset
    // before the autosave, the file still holds the defaults and the mark is dropped. If the
    // autosave came first, SavePreset has set fileStale, so the row stays marked and the defaults
    // are written back.
    case ResetChangesRole:
        if (!preset.IsChanged())
            return false;
        ResetPreset(entry);
        entry.thumbnail.reset();
        // Back to what its file holds: writing it again would only change the file's bytes.
        if (!entry.fileStale) {
            ClearModified(index.row());
            mark = false;
        }
        break;
    case AcceptChangesRole:
        if (!preset.IsChanged())
            return false;
        preset.AcceptChanges();
        break;
    default:
        return false;
    }
    if (mark) {
        SetModified(index.row());
        // A running countdown is not restarted. Otherwise steady editing would push the save back
        // again and again.
        if (!mSaveTimer.isActive())
            mSaveTimer.start();
    }
    emit dataChanged(index, index, {role});
    return true;
}

// Writes one row and leaves its modified mark to the caller. On failure the entry keeps its old
// file name and the old file stays.
bool BrushPresetsAquarelleListModel::SavePreset(int row)
{
    const auto it = mItems.find(GetItemId(row));
    if (it == mItems.end() || !it->second || !it->second->preset || !QDir(mFolder).exists())
        return false;
    Data& entry = *it->second;
    // A hand-placed "soft.png" is saved as "soft.tavrine-brush.png" under a free preset name.
    QString target = entry.fileName;
    if (target.isEmpty() || target != FileNameForName(PresetNameFromFile(target))) {
        QStringList taken = GetFolderPresetNames();
        // Takes out one occurrence, the preset's own. If "soft.png" is being saved while another
        // file "soft.tavrine-brush.png" exists, "soft" is in the list twice and remains taken
        // once, so the other file is not overwritten.
        if (!entry.fileName.isEmpty())
            taken.removeOne(PresetNameFromFile(entry.fileName));
        const QString name = MakeUniqueName(SafePresetName(entry.preset->GetName()), taken, QString());
        entry.preset->SetName(name);
        target = FileNameForName(name);
    }
    if (!WritePresetFile(entry, QDir(mFolder).filePath(target)))
        return false;
    // A file written with edits in it no longer matches the defaults, and a later reset has to
    // write it again.
    entry.fileStale = entry.preset->IsChanged();
    // The old file goes only once the new one is in place.
    if (!entry.fileName.isEmpty() && entry.fileName != target)
        QDir(mFolder).remove(entry.fileName);
    entry.fileName = target;
    return true;
}

// A row that fails to save keeps its mark and is tried again at the next call. The order is stored
// again when at least one file name changed.
void BrushPresetsAquarelleListModel::SaveModified()
{
    mSaveTimer.stop();
    if (!HasModified())
        return;
    bool renamed = false;
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!IsModified(row))
            continue;
        const QString before = FindData(row).fileName;
        if (SavePreset(row)) {
            ClearModified(row);
            renamed = renamed || FindData(row).fileName != before;
        }
    }
    if (renamed)
        WriteStoredOrder();
}

// Builds up to eight sample entries from pictures in the folder above the preset folder. They are
// neither added to the list nor written to disk; the file names in them are just prepared.
std::vector<std::shared_ptr<BrushPresetsAquarelleListModel::Data>>
BrushPresetsAquarelleListModel::GenerateRandomPresets() const
{
    QDir source(mFolder);
    // Without a parent the pictures are looked for in the preset folder itself.
    source.cdUp();
    QStringList textures, shapes;
    for (int n = 1; n <= 8; ++n) {
        textures << QStringLiteral("brush_texture_%1.png").arg(n, 2, 10, QLatin1Char('0'));
        shapes << QStringLiteral("brush_shape_%1.png").arg(n, 2, 10, QLatin1Char('0'));
    }
    RandomGenerator& random = thread_random_generator();
    // Mixes by 3 * n random swaps, 24 for eight names. Textures and shapes are shuffled
    // separately, so a shape meets a random texture while each picture is still used once.
    const auto shuffle = [&random](QStringList& list) {
        const int n = int(list.size());
        for (int attempt = 0; attempt < 3 * n; ++attempt) {
            const int a = random.Next() % n;
            const int b = random.Next() % n;
            if (a != b)
                list.swapItemsAt(a, b);
        }
    };
    shuffle(textures);
    shuffle(shapes);
    std::vector<std::shared_ptr<Data>> result;
    for (int i = 1; i <= shapes.size(); ++i) {
        // Caught inside the loop, so one bad pair does not end the rest. The number belongs to the
        // position: if the third pair fails, "preset_02" is followed by "preset_04".
        try {
            auto preset = std::make_shared<BrushPresetAquarelle>();
            const QImage shape = load_preset_shape_image(source.filePath(shapes[i - 1]));
            const QImage texture = load_preset_texture_image(source.filePath(textures[i - 1]));
            preset->SetShape(shape);
            preset->SetTexture(texture);
            preset->SetName(QStringLiteral("preset_0") + QString::number(i));
            BrushPresetAquarelle::Params params;
            params.brush_rotation_follow = random.Next() % 2 == 1;
            // Adding 1 before scaling turns remainders 0 to 99 into 0.01 to 1.00, so the influence
            // does not come out as zero.
            params.pressure_opacity_influence = (random.Next() % 100 + 1) * 0.01;
            params.pressure_size_influence = (random.Next() % 100 + 1) * 0.01;
            preset->SetParams(params);
            result.push_back(std::make_shared<Data>(Data{preset, preset->GetName() + mSuffix, nullptr}));
        } catch (const std::bad_alloc&) {
            print_warning(QStringLiteral("Not enough memory for sample preset %1").arg(i));
        } catch (const std::exception& e) {
            // A missing or unreadable picture leaves this pair out.
            print_warning(QString::fromUtf8(e.what()));
        }
    }
    return result;
}
