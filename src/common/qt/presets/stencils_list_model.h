#pragma once

#include "core/named_mutex.h"
#include "qt/widgets/list_model_drop_sort.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>

// The stencil library: the PNG files below the data folder's "Stencils" folder (subfolders included,
// never a folder whose name ends in "Thumbs"), as a drag-sortable list with a 256 x 256 thumbnail per
// stencil. Each thumbnail lives in a "Thumbs" folder beside its stencil and carries the stencil's MD5
// under the text key "HashMd5", so a load reads one small picture per stencil. A stencil removed from
// the library moves into the process's private stencil folder under its hash, where stencils already
// on the canvas or in the undo history still find it. Qt::UserRole answers the stencil's absolute path.
//
// The GUI thread lists and changes it; the artwork loader asks GetPathByHash from the painter thread,
// hence the lock.
class StencilsListModel : public ListModelDropSort {
    Q_OBJECT
public:
    struct Data {
        QString name;
        QString path;
        QString hash;
        QString thumbnailPath;
        QImage thumbnail;
    };

    static constexpr int kThumbnailSide = 256;

    // The folder defaults to "<data folder>/Stencils".
    explicit StencilsListModel(QObject* parent = nullptr, const QString& folder = QString());
    ~StencilsListModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QString GetDefaultItemName() const override { return QStringLiteral("Stencil"); }

    // Refills the list from the folder; false, with the list unchanged, when the folder cannot be made.
    // Files that cannot be read as stencils are left out; GetSkippedFiles names them with the reason.
    bool Load();
    const QStringList& GetSkippedFiles() const { return mSkipped; }

    void SetIconSize(const QSize& size);
    QSize GetIconSize();

    // Writes the 8-bit grey mask as a new PNG under a free name made from the wanted one and lists it
    // as row 0. False when the folder is missing or the file cannot be written and read back.
    bool AddImage(const QString& wantedName, const QImage& image);
    // Asks the user (the question can be replaced for runs without a person) and removes on OK.
    bool RemoveWithQuestion(const QModelIndex& index);
    using Question = std::function<bool(const QString& title, const QString& text)>;
    void SetQuestion(const Question& question) { mQuestion = question; }

    QString GetHash(const QModelIndex& index);
    QImage GetThumbnail(const QModelIndex& index);
    // The library file of a hash; empty when none has it (or the text is no hash).
    QString GetPathByHash(const QString& hash);
    bool ContainsHash(const QString& hash);

    // The library folder, made when missing.
    QDir GetLibraryDir();
    const QString& GetLibraryPath() const { return mFolder; }
    // The "Thumbs" folder beside a stencil file, made when missing.
    static QDir GetThumbsDir(const QFileInfo& stencil);
    // The process's private folder of removed stencils.
    static QDir GetTempDir();
    // The path relative to the library folder ("/" separators); empty when it lies outside.
    QString ToRelativePath(const QString& absolutePath) const;

    // The stored order ("current_stencils" of the group "stencils"), relative paths in display order.
    void WriteStoredOrder();

    // The order in which to list found files: those the stored order does not name first, sorted by
    // name, then the stored entries in their order. A stored entry that is absolute, climbs out of the
    // folder or names a thumbnail is dropped; one whose file is gone stays (the load skips it).
    static QStringList SortByStoredPaths(const QStringList& stored, const QStringList& found);

private:
    std::shared_ptr<Data> GetData(int row) const;
    QStringList ListFilesInOrder();
    // The record of one file, or null with the reason in *error.
    std::shared_ptr<Data> LoadItem(const QString& path, QString* error);
    static bool MakeThumbnail(const QString& stencilPath, const QString& hash, const QString& thumbnailPath,
                              QImage* thumbnail, QString* error);
    bool RenameItem(int row, const QString& newName);

    mutable NamedMutex mMutex{QStringLiteral("StencilsListModel_mutex")};
    std::unordered_map<int, std::shared_ptr<Data>> mItems;
    QString mFolder;
    QSize mIconSize{-1, -1};
    QStringList mSkipped;
    // The stored order is written only once the folder was listed, never over it with an empty list.
    bool mLoaded = false;
    Question mQuestion;
};
