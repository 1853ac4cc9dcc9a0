#pragma once

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "qt/widgets/list_model_drop_sort.h"

#include <QSize>
#include <QTimer>

#include <map>
#include <memory>

// The presets of one aquarelle tool: the preset files of "<data folder>/Brushes/<Category>", listed in
// the order kept under "presets_<category>" in "Brushes/presets.ini", with rendered thumbnails. Added,
// duplicated and imported presets are written at once, deleted ones deleted at once; edits mark the
// row and reach the file at the next SaveModified: at a preset switch, within half a minute and when
// the model goes. The order file is written after every change of the rows. GUI thread only.
class BrushPresetsAquarelleListModel : public ListModelDropSort {
    Q_OBJECT
public:
    enum Roles {
        ShapeRole = Qt::UserRole + 11,
        TextureRole,
        ThumbnailResetRole,
        ParamsRole,
        ToolIdRole,
        FileNameRole,
        ExportFileNameRole,
        FolderRole,
        ChangedRole,
        ResetChangesRole = Qt::UserRole + 20,
        AcceptChangesRole,
    };

    struct Data {
        std::shared_ptr<BrushPresetAquarelle> preset;
        QString fileName;
        std::shared_ptr<QPixmap> thumbnail;
        // The file may not hold the preset's saved state (edits were written, or it is still to be
        // written): a reset of the edits must then write the file again.
        bool fileStale = false;
    };

    // The data folder defaults to the user's.
    explicit BrushPresetsAquarelleListModel(ToolId::Enum tool, QObject* parent = nullptr,
                                            const QString& dataFolder = QString());
    ~BrushPresetsAquarelleListModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void Load();
    QStringList ReadStoredOrder() const;
    void WriteStoredOrder() const;
    // Adds a copy at the row, written to its own file; -1 (nothing added) for a row outside the list.
    int InsertPreset(const BrushPresetAquarelle& preset, int row);
    // As InsertPreset, but a preset whose file cannot be written is not kept: the user is told why and
    // -1 is returned. For a copy the user asked for, which would otherwise sit in the list without a file.
    int InsertPresetWritten(const BrushPresetAquarelle& preset, int row);
    int AddDefaultPreset();
    void ImportPresets(const std::vector<std::shared_ptr<BrushPresetAquarelle>>& presets);
    void SaveModified();
    bool SavePreset(int row);
    // How long an edit waits before it reaches the disk on its own.
    void SetSaveDelay(int milliseconds) { mSaveTimer.setInterval(milliseconds); }

    // Sample presets made from the eight "brush_shape_0N.png" and eight "brush_texture_0N.png" pictures
    // of the "Brushes" folder, paired at random, with random pressure influences and rotation following.
    // Nothing is added to the model or written; a pair that cannot be read is left out, its number kept.
    std::vector<std::shared_ptr<Data>> GenerateRandomPresets() const;

    std::shared_ptr<BrushPresetAquarelle> GetPreset(int row) const;
    const Data& FindData(int row) const;
    void SetIconSize(const QSize& size);
    QString FileNameForName(const QString& name) const;
    QString PresetNameFromFile(const QString& path) const;
    QString MakeUniqueName(const QString& name, const QStringList& names, const QString& ignored) const;
    QStringList GetFolderPresetNames() const;
    const QString& GetFolder() const { return mFolder; }
    ToolId::Enum GetToolId() const { return mToolId; }
    // The message of the last failed write (empty after a success); also shown to the user.
    const QString& GetLastError() const { return mLastError; }

private:
    int AddPreset(const BrushPresetAquarelle& preset, int row, bool* written = nullptr);
    bool WritePresetFile(Data& entry, const QString& path);
    bool RenamePreset(Data& entry, const QString& name);
    void ResetPreset(Data& entry);
    // A name made safe and short enough for a file name with the file type and a number.
    QString SafePresetName(const QString& name) const;
    QPixmap RenderThumbnail(const BrushPresetAquarelle& preset) const;
    void ReportWriteError(const QString& path);

    QSize mIconSize{40, 40};
    QString mSuffix = QStringLiteral(".png");
    QString mFileType = QStringLiteral("tavrine-brush");
    QString mFolder;
    QString mSettingsGroup = QStringLiteral("brushes");
    QString mSettingsKey;
    QString mOrderFilePath;
    std::map<int, std::shared_ptr<Data>> mItems;
    bool mLoaded = false;
    ToolId::Enum mToolId = ToolId::NONE;
    QString mLastError;
    // Set while the model goes: a failure then is logged, never shown in a window.
    bool mQuiet = false;
    QTimer mSaveTimer;
};
