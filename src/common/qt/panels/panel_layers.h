#pragma once

#include "model/layers/layer.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Action;
class LayersModel;
class LayersSelectionModel;
class FluidEngine;
class LayersView;
class Painter;
class Ui_PanelLayers;

// The content of the Layers dock: the list of layers over the layers model, the opacity, blend mode
// and lock controls of the selected layers, the watercolour controls (show wet, pause, wet, dry, fast
// dry), the paper and background controls and the layer command buttons. The Layer menu of the main
// window calls the same commands. Every change of the stack runs as a task in the painter thread.
class PanelLayers : public QWidget {
    Q_OBJECT

public:
    explicit PanelLayers(QWidget* parent = nullptr);
    ~PanelLayers() override;
    // Modest: the navigator above keeps its own share of a small screen; the list grows into the rest.
    QSize sizeHint() const override { return QSize(200, 120); }
    // The panel's least height at which its list shows `rows` whole rows: its buttons and rows above and
    // below the list at their least heights.
    int HeightForRows(int rows) const;
    // On a short screen the gaps and rules above and below the list close up, for one more of its rows.
    void SetCompact(bool compact);

    void SetPainter(Painter* painter);
    // Before the painter is deleted: the list empties and no part of the panel reaches the painter.
    void ReleasePainter();
    // Installs the subscriptions through which the controls follow the painter; GUI thread, once.
    void PainterInitializationFinished();
    void ArtworkInitializationFinished();

    void CreateNewLayer(LayerType::Enum type);
    void DuplicateLayers(const std::vector<int>& rows);
    void CollapseLayers(std::vector<int> rows);
    void DeleteLayers(std::vector<int> rows);
    void UpdatePaperButton();
    void UpdateTooltips();
    void AddTitleBarAction();
    void ToggleShowWet();

    LayersModel* GetLayersModel() const { return mpLayersModel; }
    LayersView* GetLayersView() const { return mpLayersView; }
    LayersSelectionModel* GetSelectionModel() const { return mpSelectionModel; }
    // The paper choice the paper button edits; a dialog runs on it and says whether it was accepted.
    struct PaperChoice {
        QString file;
        QColor colour;
        float textureStrength = 0.0f;
        float scale = 1.0f;
        float structureStrength = 0.0f;
    };
    using PaperDialog = std::function<bool(PaperChoice& choice)>;
    // The main window's paper dialog; none leaves the paper button without effect.
    void SetPaperDialog(const PaperDialog& dialog) { mPaperDialog = dialog; }
    // Writes the choice into the paper as one undo step (painter thread).
    void ApplyPaperChoice(const PaperChoice& choice);
    // The colour dialog of the background button; replaceable for runs without a person.
    using ColorDialog = std::function<QColor(const QColor& initial, QWidget* parent)>;
    void SetColorDialog(const ColorDialog& dialog) { mColorDialog = dialog; }
    // The paper preview of the paper button; none until the paper dialog's preview exists.
    using PaperPreview = std::function<QPixmap(const QString& file, const QColor& colour, int width,
                                               int height, float contrast, float lightness)>;
    void SetPaperPreview(const PaperPreview& preview) { mPaperPreview = preview; }
    // The blend modes' rows of the blending list (both ways); a missing key yields 0.
    int BlendModeToIndex(int mode) const { return mBlendModeToIndex.value(mode, 0); }
    int IndexToBlendMode(int row) const { return mIndexToBlendMode.value(row, 0); }

signals:
    void LayersCountChanged();
    void ImportPicture();
    void ExportLayerToLayeredImage();
    void ButtonSelectionShowMaskClicked(bool on);
    // A short text for the status line, when a command is refused.
    void StatusMessage(const QString& text);

public slots:
    void LayerChanged(int layerId);
    void SelectCurrentLayer();
    void DuplicateLayer();
    void CollapseLayer();
    void DeleteLayer();
    void ConvertLayerToBitmap();
    void CreateProgressBar(int value, int maximum, int layerId, bool running);
    void ChangeCurrentLayerVisibility();
    void OnLayersCountChanged();
    void OnSelectionChanged();
    void OnSelectionMaskShown(bool shown);
    void on_buttonNew_clicked();
    void on_buttonNewEditable_clicked();
    void on_buttonNewCorona_clicked();
    void on_buttonDuplicate_clicked();
    void DuplicateSelectedLayer();
    void on_buttonCollapse_clicked();
    void CollapseSelectedLayers();
    void on_buttonDelete_clicked();
    void DeleteSelectedLayers();
    void on_comboboxBlending_currentIndexChanged(int index);
    void on_spinboxOpacity_valueChanged(int value);
    void OnStrokeRepaintThreadStarted();
    void OnStrokeRepaintThreadFinished(bool, bool, bool);
    void on_buttonClean_clicked();
    void on_buttonImportImage_clicked();
    void on_buttonBlendToLayerBelow_clicked();
    void on_buttonExportToLayeredImage_clicked();
    void on_buttonBgColor_clicked();
    void on_checkboxBgColor_toggled(bool on);
    void on_buttonBgLayer_clicked();
    void on_checkboxBgLayer_clicked();
    void on_buttonShowWet_clicked();
    void on_buttonWetAll_clicked();
    void on_buttonDryAll_clicked();
    void on_buttonFastDry_clicked();
    void on_buttonLock_clicked();
    void on_buttonLockAlpha_clicked();
    void on_buttonPlaySimulation_toggled(bool checked);
    void on_buttonSelection_showMask_clicked(bool checked);

private:
    // The opacity box as wide as "100" needs in the current style and interface scale.
    void FitOpacityBox();
    // Runs the task in the painter thread (at once there); nothing before the painter is set.
    void PostToPainter(const std::function<void()>& task);
    // Records a change made here in the painter thread, where undo recording is blocked only by what the
    // painter itself runs then: recorded here, it was dropped whenever the click came while the painter
    // was inside an undo, a redo or a dry. A step for a document that has gone meanwhile is dropped.
    void RecordInPainter(Action* action);
    // The current-layer test of wet, dry and fast dry; a refusal is told on the status line.
    bool CurrentLayerTakesWater();
    void RunOnFluidEngine(void (FluidEngine::*operation)());
    void OnCurrentLayerParameter(int layerId, Parameter* parameter);
    // The opacity and blend handlers' common part: one undo group over the selected layers.
    void ChangeSelectedLayers(LayerParameterIds::Enum id, const std::function<void(Parameter*)>& write,
                              bool repaintOpacity);
    // The Lock, Lock Alpha and Show Layer commands on the selected layers (no undo step, as the rows').
    void ChangeSelectedLayersFlag(LayerParameterIds::Enum id);

    std::unique_ptr<Ui_PanelLayers> ui;
    LayersModel* mpLayersModel = nullptr;
    LayersView* mpLayersView = nullptr;
    Painter* mpPainter = nullptr;
    LayersSelectionModel* mpSelectionModel = nullptr;
    PaperDialog mPaperDialog;
    QHash<int, int> mBlendModeToIndex;
    QHash<int, int> mIndexToBlendMode;
    ColorDialog mColorDialog;
    PaperPreview mPaperPreview;
    // Set while the panel mirrors the current layer into its controls: the handlers then write nothing.
    bool mMirroring = false;
    bool mInitialized = false;
};
