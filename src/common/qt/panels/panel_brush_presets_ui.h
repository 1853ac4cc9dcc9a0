#pragma once

#include "qt/panels/brush_presets_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the older brush presets panel, built in code as a designer form would build it. It owns
// nothing: every widget belongs to the panel through the parent chain.
class Ui_PanelBrushPresets {
public:
    QVBoxLayout* verticalLayout;
    BrushPresetsView* tableView;
    QHBoxLayout* horizontalLayout;
    QWidget* widget;
    QVBoxLayout* verticalLayout_2;
    QCheckBox* checkboxUseColor;
    QCheckBox* checkboxUseBlendingMode;
    QSpacerItem* horizontalSpacer;
    QPushButton* buttonShare;
    QPushButton* buttonNew;
    QPushButton* buttonDelete;

    void setupUi(QWidget* host);
    void retranslateUi(QWidget* host);
};
