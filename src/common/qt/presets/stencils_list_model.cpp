/*
 * Keeps a folder of PNG stencils as a sortable list, with files, records and stored order in step.
 * Load merges the stored order with the files found and has LoadItem build a record for each, from
 * its thumbnail where one can be read and from the stencil otherwise. The base class gives each
 * row an item id and mItems maps that id to the record, so a record is found wherever its row
 * stands. Adding, renaming, removing and dropping end in WriteStoredOrder, which does nothing
 * before a Load has finished. Methods that hold mMutex call others that take it, so the lock has
 * to be re-entrant.
 */
#include "qt/presets/stencils_list_model.h"

#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/platform_paths.h"
#include "core/settings.h"
#include "model/image/qimage_utils.h"
#include "model/stencils/stencil_content.h"
#include "model/stencils/stencil_files.h"
#include "qt/widgets/message_boxes.h"

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>

#include <algorithm>
#include <set>

namespace {

const char* const kStencilsGroup = "stencils";
const char* const kOrderKey = "current_stencils";
// MakeThumbnail writes under this key and read_thumbnail looks it up, and thumbnails already on
// disk carry it, so a new spelling would find no hash in them.
const char* const kHashKey = "HashMd5";
const QRgb kThumbnailGrey = qRgb(200, 200, 200);
// A thumbnail file claiming a larger picture is not ours: it is made again.
constexpr int kMaxThumbnailSide = 4 * StencilsListModel::kThumbnailSide;

// Any folder whose name ends in "Thumbs" holds thumbnails, not stencils.
bool is_thumbnail_path(const QString& relative)
{
    // The slash makes this a test of folders: "leaves/MyThumbs/a.png" matches, while a stencil
    // called "Thumbs.png" in the library folder does not.
    return relative.contains(QStringLiteral("thumbs/"), Qt::CaseInsensitive);
}

// A stored entry may only name a file below the library folder.
bool is_safe_relative_path(const QString& relative)
{
    // A backslash separates folders on Windows, where "..\x.png" would otherwise reach the split
    // below as a single ordinary part.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('/')) ||
        relative.contains(QLatin1Char('\\')))
        return false;
    // The split keeps empty parts, so "a//b.png" is refused as well as "a/../b.png". Whole parts
    // are compared, which lets a file named "..x.png" through.
    const QStringList parts = relative.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// A stencil and its thumbnail share the file name: "/lib/leaf.png" goes with
// "/lib/Thumbs/leaf.png". RenameItem has to keep that pairing. Asking for the path also creates
// the "Thumbs" folder when it is absent.
QString thumbnail_path_of(const QFileInfo& stencil)
{
    return StencilsListModel::GetThumbsDir(stencil).filePath(stencil.fileName());
}

// A thumbnail we made before, with its hash; false when it is missing, unreadable or not plausible.
bool read_thumbnail(const QString& path, QImage* thumbnail, QString* hash)
{
    if (!png_file_chunks_fit(path))
        return false;
    QImageReader reader(path);
    // The size comes from the header, so an oversized picture is turned away before its pixels are
    // decoded. The limit is 4 * 256 = 1024 per side, and 1024 itself still passes.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxThumbnailSide ||
        size.height() > kMaxThumbnailSide)
        return false;
    // The hash becomes part of a file name later: only the digest form is taken.
    const QString stored = checked_stencil_hash(reader.text(QString::fromLatin1(kHashKey)));
    // The outputs are set only after the decode has succeeded, so a false return leaves the
    // caller's picture and hash as they were.
    QImage image = reader.read();
    if (image.isNull())
        return false;
    *thumbnail = image.convertToFormat(QImage::Format_ARGB32);
    *hash = stored;
    return true;
}

} // namespace

StencilsListModel::StencilsListModel(QObject* parent, const QString& folder)
    : ListModelDropSort(parent),
      mFolder(folder.isEmpty() ? user_data_path() + QStringLiteral("/Stencils") : folder)
{
}

StencilsListModel::~StencilsListModel()
{
    WriteStoredOrder();
}

// Takes no lock itself: callers hold mMutex. The shared pointer keeps the record alive for the
// caller even after its entry is erased from mItems.
std::shared_ptr<StencilsListModel::Data> StencilsListModel::GetData(int row) const
{
    const auto it = mItems.find(GetItemId(row));
    return it == mItems.end() ? nullptr : it->second;
}

QVariant StencilsListModel::data(const QModelIndex& index, int role) const
{
    QMutexLocker lock(&mMutex.mutex);
    if (!index.isValid() || index.row() >= GetItemCount())
        return {};
    const auto item = GetData(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return item->name;
    case Qt::DecorationRole:
        // The size starts as (-1, -1) and there is nothing to scale to until SetIconSize has been
        // called, so views get an empty icon.
        if (!mIconSize.isValid() || mIconSize.isEmpty())
            return QIcon();
        // The aspect ratio is kept: a 256 x 256 thumbnail at an icon size of 64 x 48 comes out as
        // 48 x 48.
        return MakeIcon(QPixmap::fromImage(
            item->thumbnail.scaled(mIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    case Qt::UserRole:
        return item->path;
    case ItemIdRole:
        return GetItemId(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags StencilsListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = ListModelDropSort::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

QMimeData* StencilsListModel::mimeData(const QModelIndexList& indexes) const
{
    // The base class fills in its own drag data first; the stencil's path and hash are added
    // beside it, so one drag can serve both a reorder and a drop elsewhere.
    QMimeData* mime = ListModelDropSort::mimeData(indexes);
    if (!mime)
        return mime;
    QMutexLocker lock(&mMutex.mutex);
    for (const QModelIndex& index : indexes) {
        const auto item = index.isValid() ? GetData(index.row()) : nullptr;
        if (!item)
            continue;
        mime->setData(QStringLiteral("stencil_path"), item->path.toUtf8());
        mime->setData(QStringLiteral("stencil_hash"), item->hash.toUtf8());
        // A format holds one value, so a further row would overwrite this one. Of several dragged
        // rows the first with a record is described.
        break;
    }
    return mime;
}

bool StencilsListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!ListModelDropSort::dropMimeData(data, action, row, column, parent))
        return false;
    // The new order survives a run that does not end normally.
    WriteStoredOrder();
    return true;
}

void StencilsListModel::SetIconSize(const QSize& size)
{
    QMutexLocker lock(&mMutex.mutex);
    mIconSize = size;
}

QSize StencilsListModel::GetIconSize()
{
    QMutexLocker lock(&mMutex.mutex);
    return mIconSize;
}

// ------------------------------------------------------------------------------------- folders

QDir StencilsListModel::GetLibraryDir()
{
    QDir dir(mFolder);
    // A folder that cannot be made shows up as a returned QDir that does not exist, which is what
    // Load and AddImage test for.
    if (!dir.exists())
        QDir().mkpath(mFolder);
    return QDir(mFolder);
}

QDir StencilsListModel::GetThumbsDir(const QFileInfo& stencil)
{
    const QString path = stencil.absolutePath() + QStringLiteral("/Thumbs");
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return QDir(path);
}

QDir StencilsListModel::GetTempDir()
{
    return QDir(StencilCacheFolder::Path());
}

QString StencilsListModel::ToRelativePath(const QString& absolutePath) const
{
    // With the root "/d/Stencils", "/d/Stencils/a/b.png" gives "a/b.png". The root itself gives an
    // empty string, the same answer as a path outside.
    const QString root = QDir(mFolder).absolutePath();
    if (!absolutePath.startsWith(root))
        return QString();
    QString rest = absolutePath.mid(root.size());
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        return QString(); // "/x/Stencils2/a.png" is not inside "/x/Stencils"
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

// ------------------------------------------------------------------------------------- loading

QStringList StencilsListModel::SortByStoredPaths(const QStringList& stored, const QStringList& found)
{
    // Stored [b.png, ../x.png, b.png] with found [c.png, b.png, a.png] gives [a.png, c.png, b.png,
    // b.png]: the climbing entry goes, the unnamed files lead in name order. The repeated entry
    // stays here and is passed over in Load.
    QStringList kept;
    for (const QString& entry : stored)
        if (is_safe_relative_path(entry) && !is_thumbnail_path(entry))
            kept << entry;
    const std::set<QString> named(kept.begin(), kept.end());
    QStringList fresh;
    for (const QString& file : found)
        if (!named.count(file))
            fresh << file;
    std::stable_sort(fresh.begin(), fresh.end(), FileNameLess());
    return fresh + kept;
}

QStringList StencilsListModel::ListFilesInOrder()
{
    Settings settings;
    settings.beginGroup(QString::fromLatin1(kStencilsGroup));
    const QStringList stored = settings.value(QString::fromLatin1(kOrderKey)).toStringList();
    settings.endGroup();

    QStringList found;
    // Links to folders are not followed: a loop or a link out of the library is never walked.
    QDirIterator it(mFolder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // ToRelativePath compares against the absolute library path, so the found path is made
        // absolute too; otherwise a library given as a relative folder would match nothing.
        const QString relative = ToRelativePath(QFileInfo(it.next()).absoluteFilePath());
        if (!relative.isEmpty() && !is_thumbnail_path(relative))
            found << relative;
    }
    return SortByStoredPaths(stored, found);
}

// Reduces the stencil to its mask and paints that in grey, centred on a transparent square, with
// the hash stored as PNG text. False means that there is no picture and *error says why; a failed
// save still returns true, because the picture in memory is usable.
bool StencilsListModel::MakeThumbnail(const QString& stencilPath, const QString& hash,
                                      const QString& thumbnailPath, QImage* thumbnail, QString* error)
{
    // Sized before decoding: a few hundred bytes of PNG can claim gigabytes.
    QFile file(stencilPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The file cannot be opened.");
        return false;
    }
    if (!StencilContent::CheckPictureSize(&file, error))
        return false;
    // The size check has read from this same file, and the reader decodes from the current
    // position, so it must go back to the start.
    file.seek(0);
    QImageReader reader(&file);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        *error = tr("The picture cannot be read: %1").arg(reader.errorString());
        return false;
    }
    QImage coverage;
    qimage_to_mask(picture, coverage);
    if (coverage.isNull()) {
        *error = tr("Not enough memory");
        return false;
    }
    // The longer side becomes 256: 512 x 256 shrinks to 256 x 128, and 100 x 400 to 64 x 256. A
    // square takes the height branch with the same result.
    const int side = kThumbnailSide;
    // Smooth scaling may hand back another format: one byte per pixel is read below.
    coverage =
        (coverage.width() > coverage.height() ? coverage.scaledToWidth(side, Qt::SmoothTransformation)
                                              : coverage.scaledToHeight(side, Qt::SmoothTransformation))
            .convertToFormat(QImage::Format_Grayscale8);
    QImage out(side, side, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // The mask is centred: for 256 x 128, x0 is 0 and y0 is (256 - 128) / 2 = 64, which leaves 64
    // clear rows above and below. The loops also stop at the square's edge, so a write cannot run
    // past a line or the last row.
    const int x0 = (side - coverage.width()) / 2;
    const int y0 = (side - coverage.height()) / 2;
    for (int y = 0; y < coverage.height() && y0 + y < side; ++y) {
        const uchar* in = coverage.constScanLine(y);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y0 + y));
        // ARGB32 is not premultiplied, so the grey stays at 200 and the mask byte goes into alpha
        // alone: 0 is clear, 255 is solid.
        for (int x = 0; x < coverage.width() && x0 + x < side; ++x)
            line[x0 + x] = qRgba(qRed(kThumbnailGrey), qGreen(kThumbnailGrey), qBlue(kThumbnailGrey), in[x]);
    }
    // The text must be set before the save, since it is written as part of the PNG.
    out.setText(QString::fromLatin1(kHashKey), hash);
    // A thumbnail that cannot be written is made again at the next load.
    if (!out.save(thumbnailPath, "PNG"))
        print_warning(QStringLiteral("Unable to write the stencil thumbnail '%1'").arg(thumbnailPath));
    *thumbnail = out;
    return true;
}

std::shared_ptr<StencilsListModel::Data> StencilsListModel::LoadItem(const QString& path, QString* error)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        *error = tr("The file is missing.");
        return nullptr;
    }
    auto item = std::make_shared<Data>();
    item->thumbnailPath = thumbnail_path_of(file);
    // A readable thumbnail supplies both picture and hash, so the stencil itself is not opened.
    // Otherwise the hash is computed first, because MakeThumbnail stores it in the new file.
    if (!read_thumbnail(item->thumbnailPath, &item->thumbnail, &item->hash)) {
        item->hash = file_hash_hex(file.absoluteFilePath(), QCryptographicHash::Md5);
        if (!MakeThumbnail(file.absoluteFilePath(), item->hash, item->thumbnailPath, &item->thumbnail, error))
            return nullptr;
    }
    // baseName stops at the first dot: "oak.v2.png" is listed as "oak", while the path keeps the
    // full file name.
    item->name = file.baseName();
    item->path = file.absoluteFilePath();
    return item;
}

bool StencilsListModel::Load()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!GetLibraryDir().exists())
        return false;
    // From here until endResetModel views must not rely on old indexes. There is no early return
    // in between, so the reset is always closed.
    beginResetModel();
    // Ids and records are emptied together, as a row whose id has no record would show up blank.
    RemoveItemIds(0, GetItemCount());
    mItems.clear();
    mSkipped.clear();
    std::set<QString> taken;
    const QDir dir(mFolder);
    for (const QString& relative : ListFilesInOrder()) {
        // A stored entry whose file is gone, or one named twice, is not listed.
        if (taken.count(relative) || !QFileInfo(dir.filePath(relative)).isFile())
            continue;
        QString error;
        auto item = LoadItem(dir.filePath(relative), &error);
        if (!item) {
            // A file that fails costs only its own row: the reason is kept for GetSkippedFiles and
            // the loop goes on.
            mSkipped << QStringLiteral("%1: %2").arg(relative, error);
            print_warning(
                QStringLiteral("Stencil '%1' is not listed: %2").arg(dir.filePath(relative), error));
            continue;
        }
        taken.insert(relative);
        mItems[AppendNewItemId()] = std::move(item);
    }
    // Set only after the whole list is built. An earlier write would replace the user's stored
    // order with a partial one.
    mLoaded = true;
    endResetModel();
    return true;
}

// Saves the rows from top to bottom as paths relative to the library, so the order still holds
// when the library folder is moved. Rows without a record, or whose file lies outside the library,
// are left out.
void StencilsListModel::WriteStoredOrder()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mLoaded)
        return;
    QStringList order;
    for (int row = 0; row < GetItemCount(); ++row) {
        const auto item = GetData(row);
        const QString relative = item ? ToRelativePath(item->path) : QString();
        if (!relative.isEmpty())
            order << relative;
    }
    Settings settings;
    settings.beginGroup(QString::fromLatin1(kStencilsGroup));
    settings.setValue(QString::fromLatin1(kOrderKey), order);
    settings.endGroup();
}

// ------------------------------------------------------------------------------------- changes

bool StencilsListModel::AddImage(const QString& wantedName, const QImage& image)
{
    QMutexLocker lock(&mMutex.mutex);
    const QDir dir = GetLibraryDir();
    if (!dir.exists() || image.isNull())
        return false;
    // An existing stencil is not overwritten: the wanted name is turned into a free one, and an
    // empty answer means that none was found.
    const QString name = MakeUniqueFileName(wantedName, QStringLiteral(".png"), dir.absolutePath());
    if (name.isEmpty())
        return false;
    const QString path = dir.absoluteFilePath(name);
    QImageWriter writer(path, "PNG");
    if (!writer.write(image)) {
        print_warning(QStringLiteral("Unable to write the stencil '%1': %2").arg(path, writer.errorString()));
        // A partly written file would otherwise be picked up as a stencil by the next Load.
        QFile::remove(path);
        return false;
    }
    QString error;
    auto item = LoadItem(path, &error);
    if (!item)
        return false;
    // The row is announced only once the record exists, so a failed load never leaves views with
    // an empty row. Row 0 agrees with SortByStoredPaths, which also puts new files first.
    beginInsertRows(QModelIndex(), 0, 0);
    mItems[PrependNewItemId()] = std::move(item);
    endInsertRows();
    WriteStoredOrder();
    return true;
}

bool StencilsListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!index.isValid() || role != Qt::EditRole || index.row() >= GetItemCount())
        return false;
    const auto item = GetData(index.row());
    if (!item)
        return false;
    const QString wanted = value.toString();
    // An unchanged name counts as no edit, so neither the file nor the stored order is touched.
    if (wanted == item->name || !RenameItem(index.row(), wanted))
        return false;
    // The order is written after a rename as well, because it names files by path: the old entry
    // would point to a missing file and the renamed stencil would jump to the front as new.
    emit dataChanged(index, index);
    WriteStoredOrder();
    return true;
}

// Renames the stencil on disk, then its thumbnail, and updates the shared record in place, so
// mItems needs no change. The caller holds the lock and has checked that the row has a record. The
// record is not touched unless the stencil's own rename succeeded.
bool StencilsListModel::RenameItem(int row, const QString& newName)
{
    const auto item = GetData(row);
    const QFileInfo old(item->path);
    // The suffix is carried over as spelled: "leaf.PNG" renamed to "oak" asks for "oak.PNG".
    const QString name =
        MakeUniqueFileName(newName, QStringLiteral(".") + old.suffix(), old.absolutePath(), old.fileName());
    if (name.isEmpty())
        return false;
    QDir folder(old.absolutePath());
    if (name != old.fileName() && !folder.rename(old.fileName(), name))
        return false;
    const QFileInfo renamed(folder.absoluteFilePath(name));
    const QString thumbnail = QFileInfo(item->thumbnailPath).absolutePath() + QLatin1Char('/') + name;
    if (thumbnail != item->thumbnailPath) {
        // QFile::rename does not overwrite, so a leftover thumbnail under the new name has to go
        // first.
        QFile::remove(thumbnail);
        QFile::rename(item->thumbnailPath, thumbnail);
    }
    item->name = renamed.baseName();
    item->path = renamed.absoluteFilePath();
    item->thumbnailPath = thumbnail;
    return true;
}

bool StencilsListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    QMutexLocker lock(&mMutex.mutex);
    // Subtracting avoids overflow: with 5 rows and row 3, a count of 2 passes and 3 fails, and a
    // huge count cannot wrap as row + count could.
    if (row < 0 || count < 1 || row >= GetItemCount() || count > GetItemCount() - row)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // Ids stay in place during the loop, so row r keeps its meaning although records are erased.
    // RemoveItemIds drops the whole range afterwards; doing it inside would shift the later rows.
    for (int r = row; r < row + count; ++r) {
        const auto item = GetData(r);
        if (!item)
            continue;
        // One copy per hash in the private folder keeps stencils on the canvas and in the undo history
        // restorable; without a hash nothing could find the copy.
        const QString kept = StencilCacheFolder::FileForHash(item->hash);
        // If a copy with this hash is already in the private folder, the library file is simply
        // deleted, since the content can be found there.
        if (kept.isEmpty() || QFileInfo::exists(kept) || !QFile::rename(item->path, kept))
            QFile::remove(item->path);
        QFile::remove(item->thumbnailPath);
        mItems.erase(GetItemId(r));
    }
    RemoveItemIds(row, count);
    endRemoveRows();
    WriteStoredOrder();
    return true;
}

bool StencilsListModel::RemoveWithQuestion(const QModelIndex& index)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!index.isValid() || !GetData(index.row()))
        return false;
    const QString title = tr("Remove Stencil from the Library");
    const QString text =
        tr("Do you want to remove stencil %1 from the Library?")
            .arg(QLatin1Char('\'') + index.data(Qt::DisplayRole).toString() + QLatin1Char('\''));
    // Cancel is the default button, so pressing Enter by habit does not remove a stencil.
    const bool ok =
        mQuestion ? mQuestion(title, text)
                  : QMessageBox::question(GetMainWindow(), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Cancel) == QMessageBox::Ok;
    if (!ok)
        return false;
    removeRows(index.row(), 1, QModelIndex());
    return true;
}

// ------------------------------------------------------------------------------------- queries

QString StencilsListModel::GetHash(const QModelIndex& index)
{
    QMutexLocker lock(&mMutex.mutex);
    const auto item = index.isValid() && index.row() < GetItemCount() ? GetData(index.row()) : nullptr;
    return item ? item->hash : QString();
}

QImage StencilsListModel::GetThumbnail(const QModelIndex& index)
{
    QMutexLocker lock(&mMutex.mutex);
    const auto item = index.isValid() && index.row() < GetItemCount() ? GetData(index.row()) : nullptr;
    return item ? item->thumbnail : QImage();
}

// Searches from the top, so of two files with the same content the one listed higher answers. Text
// that is no hash is refused first and cannot match a record whose hash is empty.
QString StencilsListModel::GetPathByHash(const QString& hash)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!is_stencil_hash(hash))
        return QString();
    for (int row = 0; row < GetItemCount(); ++row) {
        const auto item = GetData(row);
        if (item && item->hash == hash)
            return item->path;
    }
    return QString();
}

bool StencilsListModel::ContainsHash(const QString& hash)
{
    return !GetPathByHash(hash).isEmpty();
}
