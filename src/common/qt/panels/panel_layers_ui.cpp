/*
 * Builds the layers panel in code: a row of simulation buttons, a grid with blending, opacity and
 * lock controls, the layer table, two background rows and a bottom row of layer commands. Small
 * helpers make the buttons and labels, so that sizes, icons and object names are handled alike.
 * setupUi creates the widgets from top to bottom, then has retranslateUi fill in the texts, and
 * connects slots by object name as its last step. The widgets belong to the Qt parent they are
 * given, while the class keeps plain pointers for the panel to use.
 */
#include "qt/panels/panel_layers_ui.h"

#include "painter/layer_row_icons.h"
#include "qt/panels/layers_view.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Asks for 48x48 pixels for every button image, more than the 20 to 28 pixel high buttons show, so
// QIcon scales down from a larger picture and does not have to enlarge a small one.
QPixmap panel_layers_ui_pixmap(const char* path)
{
    return layer_row_icon(QString::fromLatin1(path), QSize(48, 48));
}

// A fixed-size button with the form's icon images (On: shown while checked, Disabled: while disabled).
template <class Button>
Button* panel_layers_ui_button(QWidget* parent, const char* name, int w, int h, Qt::FocusPolicy focus,
                               const char* normal, const char* on = nullptr, const char* disabled = nullptr,
                               bool setFocus = true)
{
    // The class is a template parameter so that LayerDropButton and ColorButton get the same setup
    // as a plain QPushButton. It must be constructible from a parent widget alone, and that parent
    // then owns the button.
    auto* button = new Button(parent);
    // connectSlotsByName at the end of setupUi matches this name against on_<object>_<signal>
    // slots, so renaming a button here silently cuts its slot off.
    button->setObjectName(QString::fromLatin1(name));
    // A new policy starts without the height-for-width flag, so the flag is carried over from the
    // policy the button had before it is replaced.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
    button->setSizePolicy(policy);
    // Equal minimum and maximum pin the size, so no layout can stretch or squeeze the button.
    button->setMinimumSize(QSize(w, h));
    button->setMaximumSize(QSize(w, h));
    // With setFocus false the button keeps the focus policy of its own class, and the focus
    // argument is not read at all.
    if (setFocus)
        button->setFocusPolicy(focus);
    // Without a normal image no icon is set, and the on and disabled images are then ignored too.
    // buttonBgLayer and buttonBgColor are made this way.
    if (normal) {
        QIcon icon;
        icon.addPixmap(panel_layers_ui_pixmap(normal), QIcon::Normal, QIcon::Off);
        // QIcon falls back to the Off image when no On image is given, so a checkable button such
        // as buttonLockAlpha keeps one picture in both states.
        if (on)
            icon.addPixmap(panel_layers_ui_pixmap(on), QIcon::Normal, QIcon::On);
        // Without this image Qt derives the disabled look from the normal one, so a path is passed
        // just for the buttons that have a picture of their own for it.
        if (disabled)
            icon.addPixmap(panel_layers_ui_pixmap(disabled), QIcon::Disabled, QIcon::Off);
        button->setIcon(icon);
    }
    return button;
}

// Makes a label with no text, since retranslateUi supplies it later. A minimumWidth of 0 sets no
// minimum, and the label then takes its width from its text.
QLabel* panel_layers_ui_label(QWidget* parent, const char* name, int minimumWidth)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    if (minimumWidth > 0)
        label->setMinimumSize(QSize(minimumWidth, 0));
    return label;
}

} // namespace

// Meant to run once for a panel: a second run would overwrite all the pointers and try to put a
// second top layout on the same widget. The rows appear in the order in which they are added to
// verticalLayout, so moving a block here moves it on screen.
void Ui_PanelLayers::setupUi(QWidget* PanelLayers)
{
    // A name the caller has already given to the panel is kept.
    if (PanelLayers->objectName().isEmpty())
        PanelLayers->setObjectName(QStringLiteral("PanelLayers"));
    PanelLayers->resize(214, 526);
    // The vertical stretch of 100 gives the panel a larger share of spare height than neighbours
    // with a lower stretch in the same layout or splitter.
    QSizePolicy topPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    topPolicy.setHorizontalStretch(0);
    topPolicy.setVerticalStretch(100);
    topPolicy.setHeightForWidth(PanelLayers->sizePolicy().hasHeightForWidth());
    PanelLayers->setSizePolicy(topPolicy);
    PanelLayers->setMinimumSize(QSize(214, 240));
    PanelLayers->setStyleSheet(QString());

    // Passing the panel to the constructor installs this as its top layout. Spacing and margins
    // are zero, so gaps between rows come from the rows' own margins and the fixed spacers below.
    verticalLayout = new QVBoxLayout(PanelLayers);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // A widget of its own, not a bare layout, so the whole row can be hidden or disabled through
    // one pointer. frameBgLayer and frameBgColor are built the same way, while the bottom row is a
    // layout alone.
    buttons_28x28 = new QWidget(PanelLayers);
    buttons_28x28->setObjectName(QStringLiteral("buttons_28x28"));
    horizontalLayout_2 = new QHBoxLayout(buttons_28x28);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(2, 0, 2, 1);
    buttonShowWet =
        panel_layers_ui_button<QPushButton>(buttons_28x28, "buttonShowWet", 28, 28, Qt::ClickFocus,
                                            ":/icons/final/hires/tav-tools-show_wet-2.png");
    buttonShowWet->setCheckable(true);
    horizontalLayout_2->addWidget(buttonShowWet);
    // The expanding spacer takes the free width, which keeps buttonShowWet at the left edge and
    // the buttons added after it at the right. The layout owns the spacer once it is added.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    // Shows the play image while unchecked and the pause image while checked, so the checked state
    // alone switches the picture.
    buttonPlaySimulation = panel_layers_ui_button<QPushButton>(
        buttons_28x28, "buttonPlaySimulation", 28, 28, Qt::NoFocus, ":/icons/final/hires/timeline-play.png",
        ":/icons/final/hires/timeline-pause.png");
    buttonPlaySimulation->setCheckable(true);
    buttonPlaySimulation->setChecked(false);
    horizontalLayout_2->addWidget(buttonPlaySimulation);
    buttonWetAll = panel_layers_ui_button<QPushButton>(buttons_28x28, "buttonWetAll", 28, 28, Qt::ClickFocus,
                                                       ":/icons/final/hires/tav-tools-wet-canvas.png");
    horizontalLayout_2->addWidget(buttonWetAll);
    buttonDryAll = panel_layers_ui_button<QPushButton>(buttons_28x28, "buttonDryAll", 28, 28, Qt::ClickFocus,
                                                       ":/icons/final/hires/tav-tools-dry-canvas.png");
    horizontalLayout_2->addWidget(buttonDryAll);
    buttonFastDry = panel_layers_ui_button<QPushButton>(
        buttons_28x28, "buttonFastDry", 28, 28, Qt::ClickFocus, ":/icons/final/hires/tav-tools-fast-dry.png");
    horizontalLayout_2->addWidget(buttonFastDry);
    verticalLayout->addWidget(buttons_28x28);

    lineLayer = new QFrame(PanelLayers);
    lineLayer->setObjectName(QStringLiteral("lineLayer"));
    lineLayer->setFrameShape(QFrame::HLine);
    lineLayer->setFrameShadow(QFrame::Sunken);
    lineLayer->setLineWidth(1);
    lineLayer->setMidLineWidth(0);
    verticalLayout->addWidget(lineLayer);

    // Created without a parent and adopted by verticalLayout through addLayout further down. Its
    // widgets therefore name PanelLayers as their parent themselves.
    gridLayout = new QGridLayout();
    gridLayout->setSpacing(0);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // The top margin of -1 leaves that side unset, so Qt chooses its value, while the other three
    // sides are fixed.
    gridLayout->setContentsMargins(1, -1, 0, 0);
    // Grid positions decide where a control stands, not the order of the calls: blending is row 1,
    // opacity row 2 and lock row 5, with the labels in column 0. Unused rows and columns take no
    // room because the spacing is 0. The equal minimum of 45 keeps the labels from making the
    // column narrower than that.
    label_2 = panel_layers_ui_label(PanelLayers, "label_2", 45);
    gridLayout->addWidget(label_2, 2, 0, 1, 1);
    comboboxBlending = new ComboBoxBase(PanelLayers);
    comboboxBlending->setObjectName(QStringLiteral("comboboxBlending"));
    // With a fixed policy the combo box gets just the width of its size hint, and AdjustToContents
    // below makes that hint follow the entries. The height is held at 18 by equal minimum and
    // maximum.
    QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fixed.setHeightForWidth(comboboxBlending->sizePolicy().hasHeightForWidth());
    comboboxBlending->setSizePolicy(fixed);
    comboboxBlending->setMinimumSize(QSize(0, 18));
    comboboxBlending->setMaximumSize(QSize(1000, 18));
    comboboxBlending->setFocusPolicy(Qt::ClickFocus);
    // The popup shows up to 50 entries before it needs to scroll.
    comboboxBlending->setMaxVisibleItems(50);
    comboboxBlending->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboboxBlending->setFrame(true);
    // Row 1, column 2, one row high and three columns wide: the combo box covers columns 2 to 4,
    // the same stretch that the slider in column 2 and the spin box in column 4 share in the row
    // below.
    gridLayout->addWidget(comboboxBlending, 1, 2, 1, 3);
    spinboxOpacity = new Spinbox(PanelLayers);
    spinboxOpacity->setObjectName(QStringLiteral("spinboxOpacity"));
    QSizePolicy minimum(QSizePolicy::Minimum, QSizePolicy::Minimum);
    minimum.setHeightForWidth(spinboxOpacity->sizePolicy().hasHeightForWidth());
    spinboxOpacity->setSizePolicy(minimum);
    spinboxOpacity->setMinimumSize(QSize(32, 22));
    spinboxOpacity->setMaximumSize(QSize(32, 22));
    // StrongFocus lets the user reach the field by Tab as well as by click, whereas the slider and
    // the combo box take focus on a click only. Up and down buttons are left out because the field
    // is just 32 pixels wide.
    spinboxOpacity->setFocusPolicy(Qt::StrongFocus);
    spinboxOpacity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    gridLayout->addWidget(spinboxOpacity, 2, 4, 1, 1);
    label = panel_layers_ui_label(PanelLayers, "label", 45);
    label->setMargin(0);
    gridLayout->addWidget(label, 1, 0, 1, 1);
    labelLock = panel_layers_ui_label(PanelLayers, "labelLock", 45);
    gridLayout->addWidget(labelLock, 5, 0, 1, 1);
    // The slider and spinboxOpacity show the same quantity, but this method neither links them nor
    // sets their ranges. Code that uses the form has to keep the two in step.
    sliderOpacity = new QSliderClickNGo(PanelLayers);
    sliderOpacity->setObjectName(QStringLiteral("sliderOpacity"));
    // Expanding in width, so the slider takes the space that the fixed 32 pixel spin box and the
    // label leave in its row.
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Minimum);
    expanding.setHeightForWidth(sliderOpacity->sizePolicy().hasHeightForWidth());
    sliderOpacity->setSizePolicy(expanding);
    sliderOpacity->setMinimumSize(QSize(0, 0));
    sliderOpacity->setMaximumSize(QSize(100000, 16777215));
    sliderOpacity->setFocusPolicy(Qt::ClickFocus);
    sliderOpacity->setOrientation(Qt::Horizontal);
    gridLayout->addWidget(sliderOpacity, 2, 2, 1, 1);
    // The lock buttons share the single grid cell at row 5, column 2. The spacer at the end of
    // this inner row holds them at its left side.
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    // Unchecked shows the open lock and checked the closed one, so code that changes the lock
    // state needs to set the checked state and not the icon.
    buttonLock = panel_layers_ui_button<QPushButton>(PanelLayers, "buttonLock", 20, 20, Qt::NoFocus,
                                                     ":/icons/final/hires/layer-unlocked-small-B.png",
                                                     ":/icons/final/hires/layer-locked-small.png");
    // The icon is drawn at 12 pixels inside a 20 pixel button, which leaves 4 pixels on each side.
    buttonLock->setIconSize(QSize(12, 12));
    buttonLock->setCheckable(true);
    horizontalLayout_4->addWidget(buttonLock);
    buttonLockAlpha = panel_layers_ui_button<QPushButton>(PanelLayers, "buttonLockAlpha", 20, 20, Qt::NoFocus,
                                                          ":/icons/final/hires/layer-locked-alpha.png");
    buttonLockAlpha->setIconSize(QSize(12, 12));
    buttonLockAlpha->setCheckable(true);
    horizontalLayout_4->addWidget(buttonLockAlpha);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_2);
    gridLayout->addLayout(horizontalLayout_4, 5, 2, 1, 1);
    verticalLayout->addLayout(gridLayout);

    // A gap that stays 5 pixels high, here above the table and again below it with
    // verticalSpacer_2.
    verticalSpacer = new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer);
    tableView = new LayersView(PanelLayers);
    tableView->setObjectName(QStringLiteral("tableView"));
    // The table expands in both directions. Since the rows around it hold controls of fixed
    // height, extra panel height goes to the layer list.
    QSizePolicy both(QSizePolicy::Expanding, QSizePolicy::Expanding);
    both.setHeightForWidth(tableView->sizePolicy().hasHeightForWidth());
    tableView->setSizePolicy(both);
    tableView->setMinimumSize(QSize(0, 0));
    tableView->setMaximumSize(QSize(16777215, 10000));
    tableView->setFocusPolicy(Qt::ClickFocus);
    tableView->setAutoScroll(true);
    // Qt's mode for dragging items within one view: rows can be moved inside the table, and drops
    // from other widgets are not part of it.
    tableView->setDragDropMode(QAbstractItemView::InternalMove);
    // Scrolls by pixels, so a tall row can stand partly in view; scrolling per item would jump by
    // whole rows.
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No column of the table can be made narrower than 30 pixels, by the user or by code.
    tableView->horizontalHeader()->setMinimumSectionSize(30);
    verticalLayout->addWidget(tableView);
    verticalSpacer_2 = new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer_2);

    frameBgLayer = new QWidget(PanelLayers);
    frameBgLayer->setObjectName(QStringLiteral("frameBgLayer"));
    horizontalLayout_3 = new QHBoxLayout(frameBgLayer);
    horizontalLayout_3->setSpacing(2);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(2, 0, 2, 1);
    // Checked means visible here: the On image is the open eye and the Off image the closed one.
    checkboxBgLayer = panel_layers_ui_button<QPushButton>(
        frameBgLayer, "checkboxBgLayer", 28, 28, Qt::NoFocus, ":/icons/final/hires/tav-eye-invisible.png",
        ":/icons/final/hires/tav-eye-visible.png");
    checkboxBgLayer->setCheckable(true);
    // Starts as visible. The slots are connected by name at the end of setupUi, so this early
    // change of state does not call an on_checkboxBgLayer slot.
    checkboxBgLayer->setChecked(true);
    horizontalLayout_3->addWidget(checkboxBgLayer);
    // Has no icon and is wider than the others at 38x28, and retranslateUi leaves its text empty,
    // so what it displays has to be set by the code that uses the form.
    buttonBgLayer =
        panel_layers_ui_button<QPushButton>(frameBgLayer, "buttonBgLayer", 38, 28, Qt::ClickFocus, nullptr);
    horizontalLayout_3->addWidget(buttonBgLayer);
    label_5 = panel_layers_ui_label(frameBgLayer, "label_5", 0);
    // AlignLeading and AlignLeft are the same flag in Qt, so the text starts at the left and moves
    // to the right side under a right-to-left layout.
    label_5->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_3->addWidget(label_5);
    // The last argument is false, so the Qt::StrongFocus passed here is not applied and the button
    // keeps QPushButton's own focus policy.
    buttonSelection_showMask = panel_layers_ui_button<QPushButton>(
        frameBgLayer, "buttonSelection_showMask", 28, 28, Qt::StrongFocus,
        ":/icons/final/hires/selection/selection-visible.png", nullptr, nullptr, false);
    buttonSelection_showMask->setCheckable(true);
    horizontalLayout_3->addWidget(buttonSelection_showMask);
    verticalLayout->addWidget(frameBgLayer);

    // Repeats the structure of frameBgLayer for the background colour, with the same margins and
    // sizes so that the two rows line up under each other.
    frameBgColor = new QWidget(PanelLayers);
    frameBgColor->setObjectName(QStringLiteral("frameBgColor"));
    horizontalLayout = new QHBoxLayout(frameBgColor);
    horizontalLayout->setSpacing(2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(2, 0, 2, 1);
    checkboxBgColor = panel_layers_ui_button<QPushButton>(
        frameBgColor, "checkboxBgColor", 28, 28, Qt::NoFocus, ":/icons/final/hires/tav-eye-invisible.png",
        ":/icons/final/hires/tav-eye-visible.png");
    checkboxBgColor->setCheckable(true);
    checkboxBgColor->setChecked(true);
    horizontalLayout->addWidget(checkboxBgColor);
    // A ColorButton in place of a plain button, again with no icon image.
    buttonBgColor =
        panel_layers_ui_button<ColorButton>(frameBgColor, "buttonBgColor", 38, 28, Qt::ClickFocus, nullptr);
    horizontalLayout->addWidget(buttonBgColor);
    label_3 = panel_layers_ui_label(frameBgColor, "label_3", 0);
    label_3->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout->addWidget(label_3);
    verticalLayout->addWidget(frameBgColor);

    lineLayer_2 = new QFrame(PanelLayers);
    lineLayer_2->setObjectName(QStringLiteral("lineLayer_2"));
    lineLayer_2->setFrameShape(QFrame::HLine);
    lineLayer_2->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(lineLayer_2);

    // Adopted by verticalLayout at the end of this block. As there is no container widget, the
    // buttons are children of the panel itself, and hiding the row means hiding each button.
    layoutButtons = new QHBoxLayout();
    layoutButtons->setSpacing(0);
    layoutButtons->setObjectName(QStringLiteral("layoutButtons"));
    layoutButtons->setContentsMargins(2, 0, 2, -1);
    // The commands made as LayerDropButton are clean, new, duplicate, collapse and delete; the
    // others in this row are plain QPushButtons. The pointer types in the class must match the
    // template argument used here.
    buttonClean = panel_layers_ui_button<LayerDropButton>(PanelLayers, "buttonClean", 24, 24, Qt::ClickFocus,
                                                          ":/icons/final/hires/layer-clean.png");
    layoutButtons->addWidget(buttonClean);
    // The null pointer stands for the On image, which this button does not use, so that the next
    // argument is taken as the Disabled image.
    buttonExportToLayeredImage = panel_layers_ui_button<QPushButton>(
        PanelLayers, "buttonExportToLayeredImage", 24, 24, Qt::ClickFocus,
        ":/icons/final/layer-export-layered.png", nullptr, ":/icons/final/disabled/layer-export-layered.png");
    layoutButtons->addWidget(buttonExportToLayeredImage);
    // Splits the row into clean and export at the left and the remaining commands at the right.
    // With a width hint of 1 it gives way almost fully when the panel is narrow.
    horizontalSpacer_3 = new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    layoutButtons->addItem(horizontalSpacer_3);
    buttonNew = panel_layers_ui_button<LayerDropButton>(PanelLayers, "buttonNew", 24, 24, Qt::ClickFocus,
                                                        ":/icons/final/hires/layer-add-2.png");
    layoutButtons->addWidget(buttonNew);
    buttonNewEditable = panel_layers_ui_button<QPushButton>(
        PanelLayers, "buttonNewEditable", 24, 24, Qt::ClickFocus, ":/icons/final/layer-add-vector-3.png",
        nullptr, ":/icons/final/disabled/layer-add-vector-3.png");
    layoutButtons->addWidget(buttonNewEditable);
    buttonNewCorona = panel_layers_ui_button<QPushButton>(
        PanelLayers, "buttonNewCorona", 24, 24, Qt::ClickFocus, ":/icons/final/layer-add-corona.png", nullptr,
        ":/icons/final/disabled/layer-add-corona.png");
    layoutButtons->addWidget(buttonNewCorona);
    buttonDuplicate = panel_layers_ui_button<LayerDropButton>(
        PanelLayers, "buttonDuplicate", 24, 24, Qt::ClickFocus, ":/icons/final/hires/layer-duplicate-5.png");
    layoutButtons->addWidget(buttonDuplicate);
    buttonCollapse = panel_layers_ui_button<LayerDropButton>(
        PanelLayers, "buttonCollapse", 24, 24, Qt::ClickFocus, ":/icons/final/hires/layer-collapse-2.png");
    layoutButtons->addWidget(buttonCollapse);
    // Carries the same picture as buttonCollapse, so the tooltip from retranslateUi is what tells
    // the two apart.
    buttonBlendToLayerBelow =
        panel_layers_ui_button<QPushButton>(PanelLayers, "buttonBlendToLayerBelow", 24, 24, Qt::ClickFocus,
                                            ":/icons/final/hires/layer-collapse-2.png");
    layoutButtons->addWidget(buttonBlendToLayerBelow);
    buttonDelete = panel_layers_ui_button<LayerDropButton>(
        PanelLayers, "buttonDelete", 24, 24, Qt::ClickFocus, ":/icons/final/hires/layer-remove-2.png");
    layoutButtons->addWidget(buttonDelete);
    buttonImportImage = panel_layers_ui_button<QPushButton>(
        PanelLayers, "buttonImportImage", 24, 24, Qt::ClickFocus, ":/icons/final/hires/layer-import.png");
    layoutButtons->addWidget(buttonImportImage);
    verticalLayout->addLayout(layoutButtons);

    // Must come after every widget is created, because retranslateUi uses the pointers without
    // checking them. The name-based connection comes last, since it finds only children that exist
    // by then.
    retranslateUi(PanelLayers);
    QMetaObject::connectSlotsByName(PanelLayers);
}

// Holds all user-visible texts, so it can be called again after a language change without
// rebuilding the panel. The context "PanelLayers" is part of the lookup key, and changing it would
// lose the existing translations. Buttons with an icon get an empty text, so nothing is drawn
// beside the picture.
void Ui_PanelLayers::retranslateUi(QWidget* PanelLayers)
{
    PanelLayers->setWindowTitle(QCoreApplication::translate("PanelLayers", "Form"));
    buttonShowWet->setToolTip(QCoreApplication::translate("PanelLayers", "Show Wet (H)"));
    buttonShowWet->setText(QString());
    // No tooltip is given to this button here, and a later call of this method also clears one
    // that was set elsewhere.
    buttonPlaySimulation->setToolTip(QString());
    buttonPlaySimulation->setText(QString());
    buttonWetAll->setToolTip(QCoreApplication::translate("PanelLayers", "Wet the Layer"));
    buttonWetAll->setText(QString());
    buttonDryAll->setToolTip(QCoreApplication::translate("PanelLayers", "Dry the Layer"));
    buttonDryAll->setText(QString());
    buttonFastDry->setToolTip(
        QCoreApplication::translate("PanelLayers", "Fast Dry (F) (water is removed, but layer remains wet)"));
    buttonFastDry->setText(QString());
    label_2->setText(QCoreApplication::translate("PanelLayers", "Opacity"));
    comboboxBlending->setToolTip(QCoreApplication::translate("PanelLayers", "Layer Blending Mode"));
    label->setText(QCoreApplication::translate("PanelLayers", "Blending"));
    labelLock->setText(QCoreApplication::translate("PanelLayers", "Lock"));
    buttonLock->setToolTip(QCoreApplication::translate("PanelLayers", "Lock Layer"));
    buttonLock->setText(QString());
    buttonLockAlpha->setToolTip(QCoreApplication::translate("PanelLayers", "Lock Transparency"));
    buttonLockAlpha->setText(QString());
    checkboxBgLayer->setToolTip(QCoreApplication::translate("PanelLayers", "Show | Hide Canvas"));
    checkboxBgLayer->setText(QString());
    buttonBgLayer->setToolTip(QCoreApplication::translate("PanelLayers", "Select Canvas"));
    buttonBgLayer->setText(QString());
    label_5->setText(QCoreApplication::translate("PanelLayers", "Canvas"));
    buttonSelection_showMask->setToolTip(QCoreApplication::translate("PanelLayers", "Show Selection"));
    buttonSelection_showMask->setText(QString());
    checkboxBgColor->setToolTip(QCoreApplication::translate("PanelLayers", "Show | Hide Background Color"));
    checkboxBgColor->setText(QString());
    buttonBgColor->setToolTip(QCoreApplication::translate("PanelLayers", "Select Background Color"));
    buttonBgColor->setText(QString());
    label_3->setText(QCoreApplication::translate("PanelLayers", "Background Color"));
    buttonClean->setToolTip(QCoreApplication::translate("PanelLayers", "Clear Layer (Del)"));
    buttonClean->setText(QString());
    buttonExportToLayeredImage->setToolTip(
        QCoreApplication::translate("PanelLayers", "Export as Layered Image"));
    buttonExportToLayeredImage->setText(QString());
    buttonNew->setToolTip(QCoreApplication::translate("PanelLayers", "Add Layer"));
    buttonNew->setText(QString());
    buttonNewEditable->setToolTip(QCoreApplication::translate("PanelLayers", "Add Vector Layer"));
    buttonNewEditable->setText(QString());
    buttonNewCorona->setToolTip(QCoreApplication::translate("PanelLayers", "Add Corona Layer"));
    buttonNewCorona->setText(QString());
    buttonDuplicate->setToolTip(QCoreApplication::translate("PanelLayers", "Duplicate Layer"));
    buttonDuplicate->setText(QString());
    buttonCollapse->setToolTip(QCoreApplication::translate("PanelLayers", "Merge Layers"));
    buttonCollapse->setText(QString());
    buttonBlendToLayerBelow->setToolTip(QCoreApplication::translate("PanelLayers", "Blend to Layer Below"));
    buttonBlendToLayerBelow->setText(QString());
    buttonDelete->setToolTip(QCoreApplication::translate("PanelLayers", "Remove Layer"));
    buttonDelete->setText(QString());
    buttonImportImage->setToolTip(QCoreApplication::translate("PanelLayers", "Import Image..."));
    buttonImportImage->setText(QString());
}
