#pragma once

#include "model/tool.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class BrushPresetAquarelle;
class BrushPresetsAquarelleListModel;
class QAction;
class QItemSelectionModel;
class QImage;
class Ui_PanelBrushEditor;

// The "Brush Creator": edits the eighteen parameters, the shape and the grain of the current preset of
// the current tool, always through that tool's preset list, so that every change is marked for saving,
// reaches the brush through the list's dataChanged and refreshes the list's thumbnail. It owns no preset.
class PanelBrushEditor : public QWidget {
    Q_OBJECT
public:
    struct ValueRange {
        ValueRange() = default;
        ValueRange(double a, double b) : min(std::min(a, b)), max(std::max(a, b)) {}
        double min = 0.0;
        double max = 1.0;
    };

    using PresetModels = QHash<ToolId::Enum, BrushPresetsAquarelleListModel*>;
    using SelectionModels = QHash<ToolId::Enum, QItemSelectionModel*>;
    // Opens one existing picture; an empty answer is a cancel. Tests put their own answer here.
    using OpenPictureProvider = std::function<QString(QWidget* parent, const QString& caption,
                                                      const QString& folder, const QString& filter)>;

    explicit PanelBrushEditor(QWidget* parent = nullptr);
    ~PanelBrushEditor() override;

    void SetPresetModels(const PresetModels& models, const SelectionModels& selectionModels);
    void SetExtraActions(QList<QAction*> actions);
    void SetOpenPictureProvider(OpenPictureProvider provider) { mOpenPicture = std::move(provider); }

    Ui_PanelBrushEditor* GetForm() const { return ui; }
    const std::shared_ptr<BrushPresetAquarelle>& GetPreset() const { return mPreset; }
    int GetPresetRow() const { return mPresetRow; }
    BrushPresetsAquarelleListModel* GetPresetModel() const { return mPresetModel; }
    const QImage* GetStrokeImage() const { return mStrokeImage; }
    bool IsUiReady() const { return mUiReady; }
    QAction* GetSaveAsNewAction() const { return mSaveAsNewAction; }
    QAction* GetResetAction() const { return mResetAction; }

    // The position a value takes on a control of the given position and value ranges (halves away from
    // zero), and the values the editor writes for a position; public for their tests.
    static int PositionForValue(double value, const ValueRange& values, int pMin, int pMax);

signals:
    void SetUI();
    // The user chose "Save as New Brush Preset" and named the copy.
    void DuplicateBrushPreset(const QString& name);

public slots:
    void BrushPresetChanged(int row);
    void ToolChanged(ToolId::Enum tool);
    void Release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The parameters' area takes the width its rows need.
    void FitParametersWidth();
    // Asks the new preset's name, offering the suggested one; empty when the user cancels.
    QString AskNewPresetName(const QString& suggested);
    void Refresh();
    void BindNumeric();
    void BindCheckboxes();
    void SetPresetParams(const QVariant& params);
    void ApplyPresetData(const QVariant& value, int role);
    void SetPresetData(const QVariant& value, int role);
    void UpdateStrokePreview();
    void SetChangedMarker(bool changed);
    void ReloadCurrentPreset();
    void PickPresetImage(QObject* label);
    void SetupTitlebarMenu(QList<QAction*> actions);
    void ResetBrushChanges();
    // Asks for a copy of the edited preset; once the copy is current, the original loses its edits.
    void SaveAsNewBrushPreset();
    void DisconnectModels();
    // Writes a list's edited presets once the current signal has been handled.
    void SaveModifiedLater(BrushPresetsAquarelleListModel* model);

    Ui_PanelBrushEditor* ui = nullptr;
    PresetModels mPresetModels;
    SelectionModels mPresetSelectionModels;
    BrushPresetsAquarelleListModel* mPresetModel = nullptr;
    QItemSelectionModel* mPresetSelectionModel = nullptr;
    std::shared_ptr<BrushPresetAquarelle> mPreset;
    QImage* mStrokeImage = nullptr;
    int mPresetRow = -1;
    bool mUiReady = false;
    int mItemIdAtHide = -1;
    int mToolIdAtHide = -1;
    std::map<QString, ValueRange> mRanges;

    // One numeric binding: its widgets by member, range key and value range.
    struct NumericBinding;
    std::vector<NumericBinding> mNumeric;
    std::vector<QMetaObject::Connection> mModelConnections;
    QAction* mSaveAsNewAction = nullptr;
    QAction* mResetAction = nullptr;
    bool mMenuBuilt = false;
    OpenPictureProvider mOpenPicture;
    // The form's own least width; the parameters' rows may ask for more.
    int mLeastWidth = 0;
};
