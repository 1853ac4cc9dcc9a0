#include "qt/presets/paper_list_model.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "model/image/qimage_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <tuple>

namespace {

const char* const kPapersGroup = "papers";
const char* const kPapersOrderKey = "current_papers";

// A paper is named by its file up to the first dot.
QString paper_name_of(const QFileInfo& file)
{
    return file.baseName();
}

// Thumbnails already cut, by file, its size and time of change, and the icon size: opening the paper
// chooser again decodes only the papers that changed. A file that is replaced gets a new entry.
struct ThumbnailKey {
    QString path;
    qint64 bytes;
    qint64 modified;
    int width, height;
    bool operator<(const ThumbnailKey& o) const
    {
        return std::tie(path, bytes, modified, width, height) <
               std::tie(o.path, o.bytes, o.modified, o.width, o.height);
    }
};

// Kept as images: a pixmap must not outlive the application object, a static does.
std::map<ThumbnailKey, QImage>& thumbnail_cache()
{
    static std::map<ThumbnailKey, QImage> cache;
    return cache;
}

// Bounds the cache; past it, it starts again empty.
constexpr std::size_t kMaxCachedThumbnails = 512;
constexpr qint64 kSettledMs = 3000;

} // namespace

PaperListModel::PaperListModel(QObject* parent, const QString& folder)
    : ListModelDropSort(parent),
      mFolder(folder.isEmpty() ? user_data_path() + QStringLiteral("/Papers") : folder)
{
}

PaperListModel::~PaperListModel() = default;

QVariant PaperListModel::data(const QModelIndex& index, int role) const
{
    const int id = index.isValid() ? GetItemId(index.row()) : -1;
    const auto it = mPapers.find(id);
    if (it == mPapers.end())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return it->second.name;
    case Qt::DecorationRole:
        return MakeIcon(it->second.thumbnail);
    case Qt::UserRole:
        return it->second.path;
    case ItemIdRole:
        return id;
    default:
        return {};
    }
}

Qt::ItemFlags PaperListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = ListModelDropSort::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

PaperListModel::Data PaperListModel::LoadPaper(const QFileInfo& file, const QSize& size)
{
    Data data;
    if (!file.exists())
        return data;
    // Only corners are kept: a whole picture (no icon size) is not worth its memory. A file changed in
    // the last seconds is not trusted to the cache: a rewrite within the file system's clock step would
    // keep its size and time.
    const QFileInfo now(file.absoluteFilePath());
    const bool cacheable = size.isValid() && !size.isEmpty() &&
                           now.lastModified().msecsTo(QDateTime::currentDateTime()) > kSettledMs;
    const ThumbnailKey key{now.absoluteFilePath(), now.size(), now.lastModified().toMSecsSinceEpoch(),
                           size.width(), size.height()};
    auto& cache = thumbnail_cache();
    const auto cached = cacheable ? cache.find(key) : cache.end();
    if (cached != cache.end()) {
        data.thumbnail = QPixmap::fromImage(cached->second);
        data.name = paper_name_of(file);
        data.path = file.absoluteFilePath();
        return data;
    }
    // Only the corner is shown: a picture too large to decode safely is not listed.
    if (!png_file_chunks_fit(file.absoluteFilePath()))
        return data;
    QImageReader reader(file.absoluteFilePath());
    const QSize full = reader.size();
    if (full.isValid() &&
        (full.width() > PaperListModel::kMaxPaperSide || full.height() > PaperListModel::kMaxPaperSide))
        return data;
    const QImage picture = reader.read();
    if (picture.isNull())
        return data;
    data.thumbnail = QPixmap::fromImage(size.isValid() && !size.isEmpty()
                                            ? picture.copy(QRect(QPoint(0, 0), size) & picture.rect())
                                            : picture);
    if (data.thumbnail.isNull())
        return data;
    if (cacheable) {
        if (cache.size() >= kMaxCachedThumbnails)
            cache.clear();
        cache[key] = data.thumbnail.toImage();
    }
    data.name = paper_name_of(file);
    data.path = file.absoluteFilePath();
    return data;
}

void PaperListModel::Load()
{
    beginResetModel();
    RemoveItemIds(0, GetItemCount());
    mPapers.clear();
    const QStringList stored = ReadStoredOrder();
    const QDir dir(mFolder);
    if (!mFolder.isEmpty() && dir.exists()) {
        const QStringList found = dir.entryList({QStringLiteral("*") + mSuffix}, QDir::Files, QDir::Unsorted);
        QStringList taken;
        for (const QString& name : SortByStoredOrder(stored, found)) {
            // A stored name may repeat; its paper is listed once.
            if (!found.contains(name) || taken.contains(name))
                continue;
            Data paper = LoadPaper(QFileInfo(dir.filePath(name)), mIconSize);
            if (!paper.IsComplete())
                continue;
            taken << name;
            mPapers[AppendNewItemId()] = std::move(paper);
        }
    }
    endResetModel();
}

int PaperListModel::AddPaper(const QString& source)
{
    const QFileInfo from(source);
    const QString suffix = QStringLiteral(".") + from.suffix();
    const QString name = MakeUniqueFileName(from.completeBaseName(), suffix, mFolder);
    if (name.isEmpty())
        return -1;
    const QString target = QDir(mFolder).filePath(name);
    if (!QFile::copy(source, target))
        return -1;
    Data paper = LoadPaper(QFileInfo(target), mIconSize);
    if (!paper.IsComplete()) {
        // The name was free, so the file is the copy just made: a picture that cannot be listed must
        // not stay behind in the folder, where the preview's last fallback would pick it up.
        QFile::remove(target);
        return -1;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    mPapers[PrependNewItemId()] = std::move(paper);
    endInsertRows();
    return 0;
}

QStringList PaperListModel::ReadStoredOrder() const
{
    Settings settings;
    settings.beginGroup(QString::fromLatin1(kPapersGroup));
    const QVariantList values = settings.value(QString::fromLatin1(kPapersOrderKey), QVariantList()).toList();
    settings.endGroup();
    QStringList names;
    for (const QVariant& v : values)
        names << v.toString();
    return names;
}

void PaperListModel::WriteStoredOrder() const
{
    QStringList names;
    for (int row = 0; row < GetItemCount(); ++row) {
        const auto it = mPapers.find(GetItemId(row));
        if (it != mPapers.end())
            names << QFileInfo(it->second.path).fileName();
    }
    Settings settings;
    settings.beginGroup(QString::fromLatin1(kPapersGroup));
    settings.setValue(QString::fromLatin1(kPapersOrderKey), names);
    settings.endGroup();
}

bool PaperListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= GetItemCount())
        return false;
    const auto it = mPapers.find(GetItemId(index.row()));
    if (it == mPapers.end())
        return false;
    const QString wanted = value.toString().trimmed();
    if (wanted.isEmpty() || wanted == it->second.name)
        return false;
    const QFileInfo old(it->second.path);
    const QString suffix = QStringLiteral(".") + old.suffix();
    QFileInfo target(QDir(mFolder).filePath(wanted + suffix));
    if (target != old) {
        const QString name = MakeUniqueFileName(wanted, suffix, mFolder, old.fileName());
        if (name.isEmpty())
            return false;
        target = QFileInfo(QDir(mFolder).filePath(name));
    }
    if (!QDir(mFolder).rename(old.fileName(), target.fileName()))
        return false;
    const QString oldPath = it->second.path;
    it->second.path = target.absoluteFilePath();
    it->second.name = paper_name_of(target);
    emit dataChanged(index, index);
    if (renamed)
        renamed(index.row(), oldPath, it->second.path);
    return true;
}

bool PaperListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || count < 1 || row >= GetItemCount() || count > GetItemCount() - row)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int r = row; r < row + count; ++r) {
        const auto it = mPapers.find(GetItemId(r));
        if (it == mPapers.end())
            continue;
        QFile::remove(it->second.path);
        mPapers.erase(it);
    }
    RemoveItemIds(row, count);
    endRemoveRows();
    return true;
}
