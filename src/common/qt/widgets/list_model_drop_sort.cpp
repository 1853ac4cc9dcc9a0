/*
 * Keeps the row order of an asset list as a vector of ids and applies drags, inserts, removals and
 * sorts to it. A drag leaves through mimeData as row numbers plus a token of this instance;
 * dropMimeData has ReadDropRows check them and turns them into moves on a copy of the ids. Drops
 * and sorts reset the views themselves, while inserting and removing ids sends no signal. The rest
 * works on names: making one writable and unique in a folder, and merging a stored load order with
 * the files found.
 */
#include "qt/widgets/list_model_drop_sort.h"

#include "core/file_utils.h"
#include "core/reorder_moves.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUuid>

#include <algorithm>

const char* const ListModelDropSort::kRowListMimeType = "application/vnd.row.list";
const char* const ListModelDropSort::kRowSourceMimeType = "application/x-tavrine-row-source";

namespace {

// A name component may have at most this many bytes on the file systems the program runs on.
constexpr int kFileNameMaxBytes = 255;
// Room left for the " NNN" a clash adds.
constexpr int kUniqueNumberReserveBytes = 4;
// Counted in UTF-16 units and applied before the byte cut. With ".png" the byte room is 255 - 4 -
// 4 = 247, so this limit decides for plain ASCII names, while text of three bytes per character is
// cut to 82 characters.
constexpr int kFileBaseMaxCharacters = 240;

// The leading characters of text whose UTF-8 form fits in max_bytes, never splitting a surrogate pair.
QString cut_to_utf8_bytes(const QString& text, int max_bytes)
{
    if (text.toUtf8().size() <= max_bytes)
        return text;
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured as one step of two units. With "aé" and a room of 2, "a"
        // takes 1 byte, "é" would bring 3, so "a" is returned.
        const int step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = text.mid(i, step).toUtf8().size();
        if (bytes + size > max_bytes)
            break;
        bytes += size;
        i += step;
    }
    return text.left(i);
}

// Moves one item of the ids the way Qt's beginMoveRows(source, destination) does.
void apply_list_row_move(std::vector<int>& ids, const RowMove& move)
{
    if (!row_move_changes_order(move))
        return;
    // The destination counts rows before the item is taken out. In 5 6 7 8, source 0 to
    // destination 3 gives 6 7 5 8; source 3 to destination 1 gives 5 8 6 7.
    const auto destination = static_cast<std::ptrdiff_t>(move.first);
    const auto source = static_cast<std::ptrdiff_t>(move.second);
    if (source < destination)
        std::rotate(ids.begin() + source, ids.begin() + source + 1, ids.begin() + destination);
    else
        std::rotate(ids.begin() + destination, ids.begin() + source, ids.begin() + source + 1);
}

} // namespace

ListModelDropSort::ListModelDropSort(QObject* parent)
    : QAbstractListModel(parent), mMimeType(QString::fromLatin1(kRowListMimeType)),
      mSourceToken(QUuid::createUuid().toByteArray())
{
}

ListModelDropSort::~ListModelDropSort() = default;

int ListModelDropSort::rowCount(const QModelIndex&) const
{
    return GetItemCount();
}

Qt::ItemFlags ListModelDropSort::flags(const QModelIndex& index) const
{
    // The invalid index gets the drop flag too, which lets Qt offer a drop between items or past
    // the last one.
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList ListModelDropSort::mimeTypes() const
{
    return {mMimeType};
}

QMimeData* ListModelDropSort::mimeData(const QModelIndexList& indexes) const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < GetItemCount())
            stream << qint32(index.row());
    auto* data = new QMimeData;
    data->setData(mMimeType, payload);
    data->setData(QString::fromLatin1(kRowSourceMimeType), mSourceToken);
    return data;
}

bool ListModelDropSort::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int column,
                                        const QModelIndex&) const
{
    // Column -1, Qt's value for a drop at no particular cell, passes. The source token is not
    // compared here but in ReadDropRows, once the drop happens.
    return data && data->hasFormat(mMimeType) && column <= 0;
}

bool ListModelDropSort::ReadDropRows(const QMimeData* data, std::vector<int>& rows) const
{
    // Rows of another list (every library shares the format) or a damaged payload would reorder by
    // rows that are not this list's.
    if (data->data(QString::fromLatin1(kRowSourceMimeType)) != mSourceToken)
        return false;
    const QByteArray payload = data->data(mMimeType);
    if (payload.size() % 4 != 0)
        return false;
    QDataStream stream(payload);
    std::vector<bool> seen(mItemIds.size(), false);
    while (!stream.atEnd()) {
        qint32 row = 0;
        stream >> row;
        // One bad or repeated row fails the whole drop. On false, rows may already hold those read
        // so far, so the caller must discard it.
        if (stream.status() != QDataStream::Ok || row < 0 || row >= GetItemCount() || seen[size_t(row)])
            return false;
        seen[size_t(row)] = true;
        rows.push_back(row);
    }
    return true;
}

bool ListModelDropSort::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    // The row is the gap to insert at: the item count itself means after the last row, and the -1
    // Qt passes for a drop onto an item is refused.
    if (row < 0 || row > GetItemCount())
        return false;
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    std::vector<int> rows;
    if (!ReadDropRows(data, rows))
        return false;
    // The moves run one after another, each on the order the previous one left, and views see only
    // the end result. The reset loses the current index, which is why ListViewDropSort notes the
    // dragged item's id beforehand and looks it up afterwards.
    beginResetModel();
    std::vector<int> ids = mItemIds;
    for (const RowMove& move : ReorderMovesSorted(std::move(rows), row))
        apply_list_row_move(ids, move);
    mItemIds = std::move(ids);
    endResetModel();
    return true;
}

Qt::DropActions ListModelDropSort::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions ListModelDropSort::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QString ListModelDropSort::GetDefaultItemName() const
{
    return QStringLiteral("File");
}

int ListModelDropSort::GetItemId(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return -1;
    return mItemIds[size_t(row)];
}

int ListModelDropSort::GetItemRow(int id) const
{
    const auto it = std::find(mItemIds.begin(), mItemIds.end(), id);
    return it == mItemIds.end() ? -1 : int(it - mItemIds.begin());
}

void ListModelDropSort::RemoveItemIds(int row, int count)
{
    const int first = std::max(row, 0);
    const int last = std::min(row + std::max(count, 0), GetItemCount());
    if (first >= last)
        return;
    mItemIds.erase(mItemIds.begin() + first, mItemIds.begin() + last);
}

QIcon ListModelDropSort::MakeIcon(const QPixmap& pixmap)
{
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Selected, QIcon::Off);
    return icon;
}

// The mark is kept by id, not by row, so it stays with its item when rows are reordered.
void ListModelDropSort::SetModified(int row)
{
    const int id = GetItemId(row);
    if (id >= 0)
        mModifiedIds.insert(id);
}

bool ListModelDropSort::IsModified(int row) const
{
    const int id = GetItemId(row);
    return id >= 0 && mModifiedIds.count(id) != 0;
}

void ListModelDropSort::ClearModified(int row)
{
    const int id = GetItemId(row);
    if (id >= 0)
        mModifiedIds.erase(id);
}

int ListModelDropSort::AppendNewItemId()
{
    // The counter starts at -1, so ids begin at 0 and stay apart from the -1 that GetItemId
    // returns for a missing row.
    mItemIds.push_back(++mIdCounter);
    return mIdCounter;
}

int ListModelDropSort::PrependNewItemId()
{
    mItemIds.insert(mItemIds.begin(), ++mIdCounter);
    return mIdCounter;
}

int ListModelDropSort::InsertNewItemId(int row)
{
    if (row < 0 || row > GetItemCount())
        return -1;
    mItemIds.insert(mItemIds.begin() + row, ++mIdCounter);
    return mIdCounter;
}

QString ListModelDropSort::SanitizeFileName(const QString& name) const
{
    static const QString refused = QStringLiteral("\"*:<>?\\/|%");
    QString safe = name.trimmed();
    for (QChar& c : safe)
        if (!c.isPrint() || refused.contains(c))
            c = QLatin1Char('_');
    // Joining only the non-empty parts turns "..a..b." into "a.b". The second trim removes a blank
    // that a dropped dot had shielded, as in "a .".
    safe = safe.split(QLatin1Char('.'), Qt::SkipEmptyParts).join(QLatin1Char('.')).trimmed();
    return safe.isEmpty() ? GetDefaultItemName() : safe;
}

QString ListModelDropSort::MakeUniqueFileName(const QString& name, const QString& suffix,
                                              const QString& folder, const QString& current_file_name) const
{
    QDir dir(folder);
    // The empty folder is tested apart because QDir takes an empty path for the current directory,
    // which exists.
    if (folder.isEmpty() || !dir.exists())
        return QString();
    // A name component is limited in bytes, not characters: a long name in a non-Latin script would
    // fail to be written at all.
    const int byte_room = kFileNameMaxBytes - suffix.toUtf8().size() - kUniqueNumberReserveBytes;
    const QString base = cut_to_utf8_bytes(SanitizeFileName(name).left(kFileBaseMaxCharacters), byte_room);
    const QStringList files = dir.entryList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Unsorted);
    return make_unique_file_name(base, files, QStringLiteral(" *\\d+ *$"), QStringLiteral("%1 %2"), 2, suffix,
                                 current_file_name);
}

bool ListModelDropSort::IsPlainFileName(const QString& name)
{
    // The backslash is tested by itself, as QFileInfo treats it as an ordinary character on Linux.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           QFileInfo(name).fileName() == name;
}

QStringList ListModelDropSort::SortByStoredOrder(const QStringList& stored_order,
                                                 const QStringList& found_files)
{
    // Each stored name resolves to a found file: the same name, else the one file that differs only in
    // letter case and no other stored name took (file names are case-sensitive here).
    std::set<QString> taken;
    QStringList resolved;
    for (const QString& stored : stored_order) {
        if (!IsPlainFileName(stored))
            continue;
        if (found_files.contains(stored)) {
            taken.insert(stored);
            resolved << stored;
            continue;
        }
        QString match;
        // Passing over names the stored order holds keeps a near match from taking a file that
        // another entry names exactly.
        for (const QString& found : found_files)
            if (!taken.count(found) && !stored_order.contains(found) &&
                found.compare(stored, Qt::CaseInsensitive) == 0) {
                match = found;
                break;
            }
        if (!match.isEmpty())
            taken.insert(match);
        resolved << (match.isEmpty() ? stored : match);
    }
    QStringList fresh;
    for (const QString& found : found_files)
        if (!taken.count(found))
            fresh << found;
    std::sort(fresh.begin(), fresh.end(), FileNameLess{Qt::CaseInsensitive});
    // With stored B.png, a.png, gone.png and found A.png, B.png, c.png the result is c.png, B.png,
    // A.png, gone.png.
    return fresh + resolved;
}

bool ListModelDropSort::FileNameLess::operator()(const QString& a, const QString& b) const
{
    const auto split = [](const QString& name, QString& base, QString& suffix) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        base = dot < 0 ? name : name.left(dot);
        suffix = dot < 0 ? QString() : name.mid(dot + 1);
    };
    QString base_a, suffix_a, base_b, suffix_b;
    split(a, base_a, suffix_a);
    split(b, base_b, suffix_b);
    // Comparing bases first puts "a.png" before "a-1.png"; as whole strings, "-" would sort ahead
    // of ".".
    const int bases = QString::compare(base_a, base_b, mCaseSensitivity);
    if (bases != 0)
        return bases < 0;
    return QString::compare(suffix_a, suffix_b, mCaseSensitivity) < 0;
}

void ListModelDropSort::SortItemIds(int row, int count, const std::function<bool(int, int)>& less)
{
    if (mItemIds.empty() || count < 2)
        return;
    // The empty test above is needed because clamp must not get an upper bound below its lower
    // one. With 5 items, row 3 and count 10 sort rows 3 and 4.
    const int first = std::clamp(row, 0, GetItemCount() - 1);
    const int n = std::clamp(count, 0, GetItemCount() - first);
    beginResetModel();
    const std::function<bool(int, int)> compare = less;
    std::sort(mItemIds.begin() + first, mItemIds.begin() + first + n, compare);
    endResetModel();
}
