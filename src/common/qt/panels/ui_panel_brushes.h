#pragma once

#include <QCoreApplication>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The form of the tool buttons panel: every widget, layout and spacer it shows, built on the panel.
// Widgets are owned by their parents, layouts by their widgets, spacers by their layouts.
class Ui_PanelBrushes {
    Q_DECLARE_TR_FUNCTIONS(PanelBrushes)
public:
    QWidget* frame = nullptr;
    QVBoxLayout* horizontalLayoutPanelBrushes = nullptr;
    QFrame* framePaintModes = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* buttonPaintWatercolor = nullptr;
    QPushButton* buttonPaintAcrylic = nullptr;
    QPushButton* buttonPaintPastel = nullptr;
    QPushButton* buttonPaintPencil = nullptr;
    QPushButton* buttonPaintInk = nullptr;
    QPushButton* buttonPaintMarker = nullptr;
    QPushButton* buttonPaintAirbrush = nullptr;
    QPushButton* buttonToolEraser = nullptr;
    QSpacerItem* verticalSpacerPaintModes = nullptr;
    QWidget* PanelTools = nullptr;
    QHBoxLayout* horizontalLayoutTools = nullptr;
    QHBoxLayout* horizontalLayout_G1 = nullptr;
    QPushButton* buttonToolBlend = nullptr;
    QPushButton* buttonToolSmudge = nullptr;
    QPushButton* buttonToolWet = nullptr;
    QPushButton* buttonToolDry = nullptr;
    QHBoxLayout* horizontalLayout_G2 = nullptr;
    QPushButton* buttonToolBlow = nullptr;
    QPushButton* buttonToolPickColor = nullptr;
    QPushButton* buttonTransform = nullptr;
    QPushButton* buttonSelection = nullptr;
    QSpacerItem* horizontalSpacerTools = nullptr;
    QVBoxLayout* verticalLayoutActions = nullptr;
    QSpacerItem* verticalSpacerActionsTop = nullptr;
    QPushButton* buttonUndo = nullptr;
    QPushButton* buttonRedo = nullptr;
    // The panel removes this one at its first size update; the member is cleared then.
    QSpacerItem* verticalSpacerActionsBottom = nullptr;
    QSpacerItem* horizontalSpacerRight = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};
