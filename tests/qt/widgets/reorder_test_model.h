/*
 * Offers a flat list whose drags carry row numbers, not ids. mimeData writes the rows as 32-bit
 * integers under mFormat, and dropMimeData reads them back and rebuilds mIds, so the rows hold
 * good only while the order is the one they were taken from. The order and both counters are
 * public, so a test can read them directly.
 */
#pragma once

#include "qt/widgets/list_view_drop_sort.h"

#include <QAbstractListModel>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <vector>

// A library model in miniature: items known by id, reordered by a drop of its own row list inside a model
// reset, as the library models do; removeRows is counted (and honoured), so a lost item shows.
class ReorderTestModel : public QAbstractListModel {
public:
    explicit ReorderTestModel(int count, const QString& format = QStringLiteral("application/vnd.row.list"))
        : mFormat(format)
    {
        // Ids start out equal to the rows, so after a move mIds tells where each item came from.
        for (int i = 0; i < count; ++i)
            mIds.push_back(i);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(mIds.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(mIds.size()))
            return QVariant();
        if (role == kItemIdRole)
            return mIds[std::size_t(index.row())];
        if (role == Qt::DisplayRole)
            return QStringLiteral("Item %1").arg(mIds[std::size_t(index.row())]);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Drops are also allowed at an invalid index, the space outside the items; only real items
        // can be dragged.
        const Qt::ItemFlags base = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
        return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override { return {mFormat}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        auto* data = new QMimeData;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (const QModelIndex& index : indexes)
            stream << qint32(index.row());
        data->setData(mFormat, bytes);
        return data;
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex&) override
    {
        // row is the gap to insert at, so the item count itself is valid and means after the last
        // item. The -1 that Qt passes for a drop without a position is refused.
        if (row < 0 || row > int(mIds.size()) || !data->hasFormat(mFormat) || column > 0)
            return false;
        if (action == Qt::IgnoreAction)
            return true;
        QDataStream stream(data->data(mFormat));
        std::vector<int> rows;
        while (!stream.atEnd()) {
            qint32 r = 0;
            stream >> r;
            if (r >= 0 && r < int(mIds.size()))
                rows.push_back(r);
        }
        beginResetModel();
        std::vector<int> moved, kept;
        int insertAt = row;
        for (int r = 0; r < int(mIds.size()); ++r) {
            // Going through the list by row keeps the moved items in list order, whatever order
            // they were dragged in, and takes a row listed twice only once.
            if (std::find(rows.begin(), rows.end(), r) != rows.end()) {
                moved.push_back(mIds[std::size_t(r)]);
                // row counts in the old list, so each moved item above it shifts the gap up by
                // one. Ids 0 to 4 with rows 0 and 1 dropped at 4: insertAt falls to 2, kept is 2 3
                // 4, and the result is 2 3 0 1 4.
                if (r < row)
                    --insertAt;
            } else {
                kept.push_back(mIds[std::size_t(r)]);
            }
        }
        kept.insert(kept.begin() + insertAt, moved.begin(), moved.end());
        mIds = kept;
        endResetModel();
        ++mDrops;
        return true;
    }
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override
    {
        ++mRemoveCalls;
        // The last row is inclusive, hence the - 1; the range must lie within the list.
        beginRemoveRows(parent, row, row + count - 1);
        mIds.erase(mIds.begin() + row, mIds.begin() + row + count);
        endRemoveRows();
        return true;
    }

    std::vector<int> mIds;
    int mDrops = 0;
    int mRemoveCalls = 0;
    QString mFormat;
};
