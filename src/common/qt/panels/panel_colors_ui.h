#pragma once
// The colours panel's form.

#include "painter/layer_row_icons.h"
#include "qt/colors/colors_view.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/list_view_drop_sort.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

// The colours panel's widget tree, written by hand in the way a Designer form is generated.
class Ui_PanelColors {
public:
    QVBoxLayout* verticalLayout;
    QSplitter* splitter;
    QWidget* frameColors;
    QVBoxLayout* verticalLayoutColors;
    QHBoxLayout* horizontalLayoutRecent;
    ColorButton* buttonBasicColor;
    ColorsView* colorsViewRecent;
    ColorsView* colorsView;
    QHBoxLayout* hlayoutColorsView;
    QHBoxLayout* horizontalLayout_0;
    QPushButton* buttonMixColor;
    QPushButton* buttonUseColorTracing;
    QHBoxLayout* horizontalLayout_1;
    QPushButton* buttonColorOrder;
    QPushButton* buttonSaveColor;
    QPushButton* buttonRemoveColor;
    QWidget* frameColorSets;
    QVBoxLayout* verticalLayoutSets;
    ListViewDropSort* colorSetsView;
    QHBoxLayout* horizontalLayoutSets;
    QPushButton* buttonColorSetCreate;
    QPushButton* buttonColorSetDuplicate;
    QPushButton* buttonColorSetRemove;

    static QPushButton* MakeButton(QWidget* parent, const char* name, const char* icon, const char* tip,
                                   bool checkable)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(24, 24);
        button->setFocusPolicy(Qt::ClickFocus);
        button->setIcon(QIcon(layer_row_icon(QString::fromLatin1(icon), QSize(48, 48))));
        button->setCheckable(checkable);
        button->setToolTip(QCoreApplication::translate("PanelColors", tip));
        return button;
    }

    void setupUi(QWidget* PanelColors)
    {
        if (PanelColors->objectName().isEmpty())
            PanelColors->setObjectName(QStringLiteral("PanelColors"));
        PanelColors->resize(178, 447);
        PanelColors->setMinimumWidth(67);
        verticalLayout = new QVBoxLayout(PanelColors);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout->setSpacing(0);
        splitter = new QSplitter(Qt::Vertical, PanelColors);
        splitter->setObjectName(QStringLiteral("splitter"));
        verticalLayout->addWidget(splitter);

        frameColors = new QWidget(splitter);
        frameColors->setObjectName(QStringLiteral("frameColors"));
        verticalLayoutColors = new QVBoxLayout(frameColors);
        verticalLayoutColors->setContentsMargins(2, 2, 2, 2);
        verticalLayoutColors->setSpacing(2);
        horizontalLayoutRecent = new QHBoxLayout();
        horizontalLayoutRecent->setSpacing(2);
        buttonBasicColor = new ColorButton(frameColors);
        buttonBasicColor->setObjectName(QStringLiteral("buttonBasicColor"));
        buttonBasicColor->setFixedSize(24, 18);
        horizontalLayoutRecent->addWidget(buttonBasicColor);
        colorsViewRecent = new ColorsView(frameColors);
        colorsViewRecent->setObjectName(QStringLiteral("colorsViewRecent"));
        colorsViewRecent->setMaximumHeight(18);
        horizontalLayoutRecent->addWidget(colorsViewRecent);
        verticalLayoutColors->addLayout(horizontalLayoutRecent);
        colorsView = new ColorsView(frameColors);
        colorsView->setObjectName(QStringLiteral("colorsView"));
        // Small floors: the dock shares its column with the navigator and the layers.
        colorsView->setMinimumSize(24, 24);
        verticalLayoutColors->addWidget(colorsView);
        hlayoutColorsView = new QHBoxLayout();
        hlayoutColorsView->setObjectName(QStringLiteral("hlayoutColorsView"));
        horizontalLayout_0 = new QHBoxLayout();
        horizontalLayout_0->setObjectName(QStringLiteral("horizontalLayout_0"));
        buttonMixColor = MakeButton(frameColors, "buttonMixColor", ":/icons/final/hires/tav-mix-color.png",
                                    "Mix Color (X)", true);
        horizontalLayout_0->addWidget(buttonMixColor);
        buttonUseColorTracing =
            MakeButton(frameColors, "buttonUseColorTracing", ":/icons/final/hires/tav-trace-image.png",
                       "Use Color Tracing (select tracing layer first)", true);
        horizontalLayout_0->addWidget(buttonUseColorTracing);
        hlayoutColorsView->addLayout(horizontalLayout_0);
        hlayoutColorsView->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_1 = new QHBoxLayout();
        horizontalLayout_1->setObjectName(QStringLiteral("horizontalLayout_1"));
        buttonColorOrder = MakeButton(frameColors, "buttonColorOrder", ":/icons/final/hires/list-order.png",
                                      "Order by Hue", true);
        horizontalLayout_1->addWidget(buttonColorOrder);
        buttonSaveColor =
            MakeButton(frameColors, "buttonSaveColor", ":/icons/final/hires/add-2.png", "Add Color", false);
        horizontalLayout_1->addWidget(buttonSaveColor);
        buttonRemoveColor = MakeButton(frameColors, "buttonRemoveColor", ":/icons/final/hires/remove-2.png",
                                       "Remove Color", false);
        horizontalLayout_1->addWidget(buttonRemoveColor);
        hlayoutColorsView->addLayout(horizontalLayout_1);
        verticalLayoutColors->addLayout(hlayoutColorsView);

        frameColorSets = new QWidget(splitter);
        frameColorSets->setObjectName(QStringLiteral("frameColorSets"));
        verticalLayoutSets = new QVBoxLayout(frameColorSets);
        verticalLayoutSets->setContentsMargins(2, 2, 2, 2);
        verticalLayoutSets->setSpacing(2);
        colorSetsView = new ListViewDropSort(frameColorSets);
        colorSetsView->setObjectName(QStringLiteral("colorSetsView"));
        colorSetsView->setViewMode(QListView::IconMode);
        colorSetsView->setIconSize(QSize(49, 49));
        colorSetsView->setResizeMode(QListView::Adjust);
        colorSetsView->setMovement(QListView::Snap);
        colorSetsView->setMinimumSize(24, 24);
        verticalLayoutSets->addWidget(colorSetsView);
        horizontalLayoutSets = new QHBoxLayout();
        horizontalLayoutSets->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        buttonColorSetCreate = MakeButton(frameColorSets, "buttonColorSetCreate",
                                          ":/icons/final/hires/layer-add-2.png", "Add New Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetCreate);
        buttonColorSetDuplicate =
            MakeButton(frameColorSets, "buttonColorSetDuplicate", ":/icons/final/hires/layer-duplicate-5.png",
                       "Duplicate Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetDuplicate);
        buttonColorSetRemove =
            MakeButton(frameColorSets, "buttonColorSetRemove", ":/icons/final/hires/layer-remove-2.png",
                       "Remove Color Set", false);
        horizontalLayoutSets->addWidget(buttonColorSetRemove);
        verticalLayoutSets->addLayout(horizontalLayoutSets);
        PanelColors->setWindowTitle(QCoreApplication::translate("PanelColors", "Form"));
        QMetaObject::connectSlotsByName(PanelColors);
    }
};
