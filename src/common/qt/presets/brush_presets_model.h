#pragma once

#include "qt/presets/brush_preset.h"

#include <QAbstractListModel>
#include <QDir>

#include <memory>
#include <vector>

// The older-format presets of one folder, one PNG file each, listed by name in the order they were
// inserted (a new name goes before the first name sorting after it). Each row keeps the file it was
// read from or written to, so that deleting a row deletes that file and a new preset never overwrites
// another's file. GUI thread only.
class BrushPresetsModel : public QAbstractListModel {
    Q_OBJECT
public:
    BrushPresetsModel(const QDir& folder, QObject* parent = nullptr);
    ~BrushPresetsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void LoadAll();
    // Inserts a copy under a name no row carries; with save, writes its file, and when that fails takes
    // the row out again and throws std::runtime_error with the reason. The record stays valid until its
    // row goes.
    BrushPreset* AddPreset(const BrushPreset& preset, bool save, int* row = nullptr);
    // Deletes the row's file and then the row; a file that cannot be deleted keeps both.
    bool RemovePreset(int row);
    void Init() {}
    int IndexOfName(const QString& name) const;
    int InsertPosition(const QString& name) const;
    // "Name 02", "Name 03", ...: the first free number after the row's stem; the row moves behind the
    // numbered names of that stem.
    QString MakeUniqueName(const QString& name, int* row) const;
    QString NextFileName();

    const BrushPreset* GetPreset(int row) const;
    QString GetFilePath(int row) const;
    const QDir& GetFolder() const { return mFolder; }
    // A name turned into a file name of this folder: no separators or control characters, not empty,
    // not "." or "..", at most 200 bytes.
    static QString SafeFileName(const QString& name);

private:
    struct Entry {
        BrushPreset preset;
        QString path;
    };
    bool NameTaken(const QString& name) const;

    QDir mFolder;
    std::vector<std::unique_ptr<Entry>> mPresets;
};
