#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the older brush presets panel, built in code as a designer form would build it. It owns
// nothing: every widget belongs to the panel through the parent chain. The list is a plain list view set
// up for the preset icons.
class Ui_PanelBrushPresets {
public:
    QVBoxLayout* verticalLayout;
    QListView* tableView;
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
