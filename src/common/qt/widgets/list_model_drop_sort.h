#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <vector>

// The list model the asset libraries (brush presets, papers, colour sets, stencils) share. Rows show
// items by small integer ids that are never reused during the model's life; a subclass keeps each
// item's data keyed by id, loads and writes its folder, and answers data(). The base reorders rows by
// drag and drop, remembers which items still have to be written back, and makes safe, unique file
// names. GUI thread only.
class ListModelDropSort : public QAbstractListModel {
    Q_OBJECT
public:
    // The role under which data() answers a row's item id.
    static constexpr int ItemIdRole = Qt::UserRole + 10;
    // The drag format of library rows: the rows as big-endian 32-bit integers.
    static const char* const kRowListMimeType;
    // Names the model a drag came from, so that rows of another list are never applied to this one.
    static const char* const kRowSourceMimeType;

    explicit ListModelDropSort(QObject* parent = nullptr);
    ~ListModelDropSort() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // The base name given to an item whose wanted name is empty once made safe.
    virtual QString GetDefaultItemName() const;

    // The id at a row; -1 for a row outside the list.
    int GetItemId(int row) const;
    // The row showing an id; -1 when no row does.
    int GetItemRow(int id) const;
    int GetItemCount() const { return static_cast<int>(mItemIds.size()); }
    const std::vector<int>& GetItemIds() const { return mItemIds; }

    static QIcon MakeIcon(const QPixmap& pixmap);

    // Modified items still have to be written back to their files. Rows outside the list are ignored.
    void SetModified(int row);
    bool IsModified(int row) const;
    bool HasModified() const { return !mModifiedIds.empty(); }
    void ClearModified(int row);

    // The name made safe as a file base name: trimmed, characters that are not printable or that file
    // systems refuse become "_", runs of dots one dot, no leading or trailing dot; empty gives
    // GetDefaultItemName().
    QString SanitizeFileName(const QString& name) const;
    // A file name in the folder that no other file there has (compared case-insensitively): the safe
    // name, or its base with the lowest free number from 2 ("Paper 2.png"), with the suffix (".png").
    // The current file of the item being renamed does not count as taken. Empty when the folder is
    // missing.
    QString MakeUniqueFileName(const QString& name, const QString& suffix, const QString& folder,
                               const QString& current_file_name = QString()) const;

    // The order in which to load a folder: the found files not in the stored order first (sorted by
    // FileNameLess), then the stored order. A stored name is matched to the found file of that exact
    // name, else to the one found file that differs only in letter case and is not matched yet; a
    // stored name that is not a plain file name (a path, "." or "..") is dropped. Stored names whose
    // file is gone stay: the caller skips them.
    static QStringList SortByStoredOrder(const QStringList& stored_order, const QStringList& found_files);
    // Whether a stored name may be joined to the library folder: no folder part, not "." or "..".
    static bool IsPlainFileName(const QString& name);

    // Compares file names by base, then by suffix (split at the last dot), not number-aware.
    struct FileNameLess {
        Qt::CaseSensitivity mCaseSensitivity = Qt::CaseInsensitive;
        bool operator()(const QString& a, const QString& b) const;
    };

    // New ids: the counter rises by one and the new id is placed at the end, at the front or at a row.
    // The caller announces the row to views (beginInsertRows / endInsertRows) around the call.
    int AppendNewItemId();
    int PrependNewItemId();
    // -1, with nothing changed, for a row outside 0 ... item count.
    int InsertNewItemId(int row);
    // Erases count ids from the row on (clipped to the list).
    void RemoveItemIds(int row, int count);
    // Sorts the rows from row on (clamped to the list) by the comparison of their ids; resets views.
    void SortItemIds(int row, int count, const std::function<bool(int, int)>& less);

protected:
    // A subclass may give its rows a format of its own.
    QString mMimeType;

private:
    // Drop rows that are distinct rows of this list, from this model; false for anything else.
    bool ReadDropRows(const QMimeData* data, std::vector<int>& rows) const;

    std::vector<int> mItemIds;
    int mIdCounter = -1;
    std::set<int> mModifiedIds;
    // Identifies this model instance in its drags.
    QByteArray mSourceToken;
};
