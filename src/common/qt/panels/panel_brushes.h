#pragma once

#include "model/tool.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <utility>

class Painter;
class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QResizeEvent;
class Ui_PanelBrushes;

struct LayoutOrientation {
    enum Enum {
        HORIZONTAL = 0,
        VERTICAL = 1,
        INTERMEDIATE = 2,
        // Older names of the same arrangements.
        ROW = HORIZONTAL,
        COLUMN = VERTICAL,
        BLOCK = INTERMEDIATE,
    };
};

// The tool buttons of the tools dock: the paint kinds and the eraser in one row, eight tools in a block,
// undo and redo. A press selects the tool through the painter's tool manager; the checked button follows
// the current tool however it was chosen. The arrangement follows the panel's width. GUI thread only.
class PanelBrushes : public QWidget {
    Q_OBJECT
public:
    explicit PanelBrushes(QWidget* parent = nullptr, bool freezeLayout = false);
    ~PanelBrushes() override;

    void SetPainter(Painter* painter) { mpPainter = painter; }
    // The window's own undo and redo for the two buttons (true for undo); without it they undo in the
    // painter directly.
    void SetHistoryStep(std::function<void(bool)> step) { mHistoryStep = std::move(step); }
    void PainterInitializationFinished();
    void UpdateTooltips();
    // The button of a tool, null for a tool without one.
    QPushButton* GetButton(ToolId::Enum id) const;

    // Held by the hosting dock while its title bar is pressed, and by the main window until it has given
    // the docks their default sizes: while set, the width does not change the arrangement.
    bool mLayoutFrozen;
    // The arrangement last applied (a LayoutOrientation::Enum); the tools dock reads it for its size.
    int mOrientation = LayoutOrientation::INTERMEDIATE;

signals:
    void BrushChanged(ToolId::Enum id);
    void LayoutChanged(LayoutOrientation::Enum orientation);

public slots:
    void SetCheckedBrush(ToolId::Enum id);
    void SelectTransform();
    void Undock(bool floating);
    void DockLocationChanged(Qt::DockWidgetArea area);
    void OnDpiChanged(int dpi);
    void on_buttonToolEraser_pressed();
    void on_buttonToolBlend_pressed();
    void on_buttonToolBlow_pressed();
    void on_buttonToolWet_pressed();
    void on_buttonToolDry_pressed();
    void on_buttonToolSmudge_pressed();
    void on_buttonToolPickColor_pressed();
    void on_buttonTransform_pressed();
    void on_buttonPaintWatercolor_pressed();
    void on_buttonPaintAcrylic_pressed();
    void on_buttonPaintInk_pressed();
    void on_buttonPaintPencil_pressed();
    void on_buttonPaintPastel_pressed();
    void on_buttonPaintMarker_pressed();
    void on_buttonPaintAirbrush_pressed();
    void on_buttonUndo_clicked();
    void on_buttonRedo_clicked();
    void ButtonGroupToolsButton_clicked(QAbstractButton* button);
    void on_buttonSelection_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectTool(ToolId::Enum id);
    void UpdateOrientation(bool force);
    void SetOrientation(LayoutOrientation::Enum orientation);
    void UpdateSizes();
    void UpdatePaintButtonStyles(LayoutOrientation::Enum orientation);
    void ApplyDpi();
    void ApplyDockedMinimumWidth();
    bool PaintRowIsHorizontal() const;

    Ui_PanelBrushes* mpUi;
    QButtonGroup* mpButtonGroup = nullptr;
    QSize mPaintButtonSize;
    QSize mPaintIconSize;
    int mSpacing;
    Painter* mpPainter = nullptr;
    bool mPainterReady = false;
    bool mDockedTopOrBottom = false;
    std::function<void(bool)> mHistoryStep;
};
