#pragma once

#include "model/tool.h"
#include "qt/canvas/overlay_interfaces.h"
#include "qt/widgets/parameters_ptr_map.h"

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BrushAquarelle;
class BrushPresetAquarelle;
class BrushPresetAquarelleSelectionModel;
class BrushPresetsAquarelleListModel;
class CallbackConnectionInterface;
class ListViewDropSort;
class NamedMutex;
class BrushVorle;
class Painter;
class StrokeBoxEditor;
class ParameterBool;
class ParameterEnum;
class ParameterFloat;
class QAbstractButton;
class QAction;
class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QListView;
class QResizeEvent;
class QSizeGrip;
class QVBoxLayout;
class Ui_PanelControls;

// The tool options of the properties dock: one option frame per tool, only the current tool's shown.
// The aquarelle tools' frames are built at set-up from the tools' own parameters (sliders, loading and
// erase buttons, wet check boxes) and carry the tool's preset list; the pick-colour, transform and
// selection frames come from the form. The frames re-arrange with the panel's width. GUI thread only.
// The property of a label of a tool's frame that stands across the frame (a note), left out of the column
// the rows' names share.
inline constexpr const char* kPanelControlsOwnWidth = "panelControlsOwnWidth";

class PanelControls : public QWidget {
    Q_OBJECT
public:
    // The parameters a brush frame shows; a field the tool does not use is null.
    struct ParametersBundle {
        ParameterFloat* size = nullptr;
        ParameterFloat* pressure = nullptr;
        ParameterFloat* loading = nullptr;
        ParameterFloat* water = nullptr;
        void* unused = nullptr;
        ParameterFloat* absorbency = nullptr;
        ParameterBool* wetFlag = nullptr;
        ParameterEnum* loadingType = nullptr;
        ParameterBool* eraseMode = nullptr;
        // The lock of the brush's parameter set, which the painter thread holds while it reads them.
        NamedMutex* lock = nullptr;
    };

    // The dialogs the panel opens, replaceable so that they can be answered without a person.
    struct Dialogs {
        // The chosen save path, or empty when cancelled.
        std::function<QString(QWidget* parent, const QString& folder, const QString& fileName)> exportPath;
        // The chosen files, or empty when cancelled.
        std::function<QStringList(QWidget* parent, const QString& folder)> importPaths;
        // True for Yes.
        std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
        std::function<void(QWidget* parent, const QString& title, const QString& text)> warning;
        // 1: into the current tool, 2: into the preset's tool; the flag says whether to ask no more.
        std::function<int(QWidget* parent, bool showApplyToAll, ToolId::Enum current, ToolId::Enum presetTool,
                          const QString& name, bool* applyToAll)>
            importQuestion;
    };

    explicit PanelControls(QWidget* parent = nullptr);
    ~PanelControls() override;

    void SetPainter(Painter* painter) { mpPainter = painter; }
    void PainterInitializationFinished();
    void ArtworkInitializationFinished() {}
    void UpdateTooltips();
    // Where the transform values go; without a provider there is no overlay.
    void SetTransformOverlayProvider(const std::function<TransformOverlayInterface*()>& provider);
    // The frame of a vector stroke the transform tool moves, when no overlay is open.
    void SetStrokeFrameProvider(const std::function<StrokeBoxEditor*()>& provider);
    Dialogs& GetDialogs() { return mDialogs; }

    ToolId::Enum GetCurrentToolId() const { return mCurrentToolId; }
    ToolId::Enum GetPreviousToolId() const { return mPreviousToolId; }
    int GetLayoutMode() const { return mLayoutMode; }
    QWidget* GetFrame(ToolId::Enum id) const { return mFrames.value(id, nullptr); }
    BrushPresetsAquarelleListModel* GetPresetModel(ToolId::Enum id) const
    {
        return mPresetModels.value(id, nullptr);
    }
    BrushPresetsAquarelleListModel* GetCurrentPresetModel() const { return mpCurrentPresetModel; }
    QListView* GetPresetList(ToolId::Enum id) const;
    QAction* GetResetAction() const { return mpResetAction; }
    QAction* GetImportAction() const { return mpImportAction; }
    QAction* GetExportAction() const { return mpExportAction; }

signals:
    void ParametersChanged();
    void SelectedToolChanged(ToolId::Enum id);
    void ButtonSelectionRectClicked();
    void ButtonSelectionEllipseClicked();
    void ButtonSelectionPolygonClicked();
    void ButtonSelectionFreeClicked();
    void ButtonSelectionInvertClicked();
    void ButtonSelectionNewClicked();
    void ButtonSelectionAddClicked();
    void ButtonSelectionSubClicked();

public slots:
    void Undock(bool floating);
    void DockLocationChanged(Qt::DockWidgetArea area);
    void DrawingBrushIconModeChanged(bool on);
    void OnTransformOverlayReset();
    void OnTransformOverlayStarted();
    void OnTransformOverlayFinished();
    // The stroke's frame moved or was bound: the transform values show it.
    void OnStrokeFrameChanged();
    void OnSelectionTypeChanged(SelectionShapeType::Type type);
    void OnSelectionJoinTypeChanged(SelectionJoinType::Type type);
    void OnSelectionStarted();
    void OnSelectionFinished();
    void OnDuplicateCurrentBrushPreset();
    // A copy of the current preset, with its edits, named as given (after the original when empty).
    void DuplicateCurrentBrushPresetAs(const QString& name);
    void OnPanelCollapsed(bool collapsed);
    void OnDpiChanged(int dpi);
    void on_buttonFillVertical_toggled(bool on);
    void on_buttonFillHorizontal_toggled(bool on);
    void on_buttonPickColorLayer_toggled(bool on);
    void on_buttonPickColorAllLayers_toggled(bool on);
    void on_buttonPickColorCanvas_toggled(bool on);
    void on_buttonMixColor_toggled(bool on);
    void on_radioButton1x1_toggled(bool on);
    void on_radioButton3x3_toggled(bool on);
    void on_radioButton5x5_toggled(bool on);
    void on_buttonFlipHorizontal_pressed();
    void on_buttonFlipVertical_pressed();
    void OnBrushPresetModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QVector<int>& roles);
    void OnBrushPresetCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnButtonGroupButtonClicked(QAbstractButton* button);
    void SelectTool(ToolId::Enum id);
    void OnSpinboxPosXChanged(int x);
    void OnSpinboxPosYChanged(int y);
    void OnSpinboxWidthChanged(int w);
    void OnSpinboxHeightChanged(int h);
    void OnSpinboxAngleChanged(double a);
    void on_buttonSelection_rect_clicked();
    void on_buttonSelection_ellipse_clicked();
    void on_buttonSelection_poly_clicked();
    void on_buttonSelection_free_clicked();
    void on_buttonSelection_invert_clicked();
    void on_buttonSelection_new_clicked();
    void on_buttonSelection_add_clicked();
    void on_buttonSelection_sub_clicked();
    void ImportBrushPresets();
    void ExportBrushPreset();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction and tool switching (panel_controls.cpp).
    void InitTitlebarMenu(QWidget* parent);
    void OnResetToDefault();
    void RefreshToolPanels();
    void UpdateTitle();
    bool IsFloating() const;
    // Shows the tool's options; with select, also makes it the tool manager's selected tool.
    void ShowTool(ToolId::Enum id, bool select);

    // The frames of the pick-colour, transform and selection tools (panel_controls_tools.cpp).
    void InitFramePickColor();
    void InitFrameTransform();
    void InitFrameSelection();
    TransformOverlayInterface* GetTransformOverlay() const;
    StrokeBoxEditor* GetStrokeFrame() const;
    void UpdateTransformValues();

    // The brush frames (panel_controls_frames.cpp).
    void CreateBrushFrames();
    void CreateBrushFrame(BrushAquarelle* brush, const ParametersBundle& bundle);
    // A labelled slider and spin box over the parameter's min..max (1 to 100 for a brush's strengths).
    void AddSliderRow(const char* name, Parameter* parameter, QVBoxLayout* column, NamedMutex* lock,
                      float min = 1.0f, float max = 100.0f);
    // The Vorle brush's settings: its look, its fill and its strings.
    void CreateVorleFrame(BrushVorle* brush);
    void AddCheckboxRow(const char* text, const char* name, ParameterBool* parameter, QVBoxLayout* column,
                        NamedMutex* lock);
    void AddLoadingButtons(QWidget* frame, ParameterEnum* loadingType, QVBoxLayout* main, NamedMutex* lock);
    QAbstractButton* CreateEraseButton(QWidget* frame, ParameterBool* eraseMode);
    void RegisterFrameWidgetSettings(QWidget* frame);
    void CreatePresetBlock(ToolId::Enum id, QWidget* frame, QVBoxLayout* main);
    void AddDefaultBrushPreset(BrushPresetsAquarelleListModel* model);
    void RemoveCurrentPreset(BrushPresetsAquarelleListModel* model,
                             BrushPresetAquarelleSelectionModel* selection);
    void ExecuteInPainterThread(const std::function<void()>& function, const char* name);
    void KeepCallback(std::unique_ptr<CallbackConnectionInterface> handle);

    // Sizes and arrangement by width (panel_controls_layout.cpp).
    void UpdateFrameLayout(bool force, ToolId::Enum tool = ToolId::NONE);
    void UpdateMinimumSize(bool floating, ToolId::Enum tool = ToolId::NONE);
    void UpdateMinimumHeight(bool floating, ToolId::Enum tool = ToolId::NONE);
    void UpdateMinimumWidth(bool floating);
    QSizeGrip* FindSizeGrip() const;
    void InitMinimumHeights();
    void ArrangeBrushFrame(ToolId::Enum id);
    void ArrangeFramePickColor();
    void ArrangeFrameSelection();
    void ArrangeFrameTransform();
    void ArrangeColumnsAndButtons();
    void SetLabelWidths(QWidget* frame, int width);
    QHBoxLayout* GetButtonsLayout() const;
    QListView* GetCurrentPresetList() const;
    QVBoxLayout* GetSliderColumn(int n) const;

    Ui_PanelControls* mpUi;
    Painter* mpPainter = nullptr;
    QAction* mpResetAction = nullptr;
    QAction* mpImportAction = nullptr;
    QAction* mpExportAction = nullptr;
    QButtonGroup* mpPickSourceGroup = nullptr;
    QButtonGroup* mpSampleSizeGroup = nullptr;
    bool mInitializationFinished = false;
    ParametersPtrMap mParametersMap;
    ToolId::Enum mCurrentToolId = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    ToolId::Enum mPreviousToolId = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    int mLayoutMode = 2;
    bool mDockedTopOrBottom = false;
    bool mWidthEdited = false;
    bool mHeightEdited = false;
    bool mAngleEdited = false;
    BrushPresetsAquarelleListModel* mpCurrentPresetModel = nullptr;
    QHash<int, QWidget*> mFrames;
    QHash<int, int> mMinimumHeightsMedium;
    QHash<int, int> mMinimumHeightsNarrow;
    QHash<int, BrushPresetsAquarelleListModel*> mPresetModels;
    QHash<int, BrushPresetAquarelleSelectionModel*> mPresetSelectionModels;
    QHash<int, ListViewDropSort*> mPresetLists;

    std::function<TransformOverlayInterface*()> mTransformOverlayProvider;
    std::function<StrokeBoxEditor*()> mStrokeFrameProvider;
    // The overlay the transformation callback was added to: an overlay is subscribed once.
    // Guarded: a new overlay may be made where a deleted one was, and must be followed all the same.
    QPointer<TransformOverlayInterface> mSubscribedOverlay;
    Dialogs mDialogs;
    // Registrations on the tools' parameters, removed when the panel goes.
    std::vector<std::unique_ptr<CallbackConnectionInterface>> mCallbackHandles;
};
