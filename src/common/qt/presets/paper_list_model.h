#pragma once

#include "qt/widgets/list_model_drop_sort.h"

#include <QFileInfo>
#include <QPixmap>
#include <QSize>

#include <functional>
#include <map>

// The papers of the "Papers" folder in the data folder, as the paper chooser lists them: a thumbnail
// (the image's top-left corner at the icon size) and the name of each PNG, in the order stored in the
// settings. Adding copies a file in, renaming renames the file, removing deletes it. Qt::UserRole
// answers a paper's absolute path. GUI thread only.
class PaperListModel : public ListModelDropSort {
public:
    struct Data {
        QPixmap thumbnail;
        QString name;
        QString path;
        bool IsComplete() const { return !thumbnail.isNull() && !name.isEmpty() && !path.isEmpty(); }
    };

    // A paper picture with a longer side is not listed: it would take gigabytes to decode.
    static constexpr int kMaxPaperSide = 16384;

    // The folder defaults to "<data folder>/Papers".
    explicit PaperListModel(QObject* parent = nullptr, const QString& folder = QString());
    ~PaperListModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QString GetDefaultItemName() const override { return QStringLiteral("Paper"); }

    void SetIconSize(const QSize& size) { mIconSize = size; }
    void Load();
    // Copies the file in under a free name and lists it first: row 0, or -1 when nothing was listed.
    int AddPaper(const QString& source);
    void RemovePaper(int row) { removeRows(row, 1); }
    void WriteStoredOrder() const;
    QStringList ReadStoredOrder() const;
    static Data LoadPaper(const QFileInfo& file, const QSize& size);
    const QString& GetPapersFolder() const { return mFolder; }

    // Called after a paper's file got its new name, with the row and both absolute paths.
    std::function<void(int row, const QString& oldPath, const QString& newPath)> renamed;

private:
    std::map<int, Data> mPapers;
    QString mSuffix = QStringLiteral(".png");
    QString mFolder;
    QSize mIconSize{-1, -1};
};
