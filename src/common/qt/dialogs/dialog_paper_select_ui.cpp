/*
 * Builds the widgets and layouts of the "Select Canvas" dialog and keeps pointers to them in the
 * form object, through which the dialog reaches them. setupUi creates them from top to bottom with
 * four small factory functions, has retranslateUi write the texts, and then connects OK, Cancel
 * and the dialog's named slots. The dialog is the parent of the widgets, so Qt deletes them with
 * it and the form object owns nothing. Object names are part of the wiring, since the last step of
 * setupUi looks widgets up by them.
 */
#include "qt/dialogs/dialog_paper_select_ui.h"

#include "qt/colors/colors_view.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The name has to equal the one in the dialog's slot: on_buttonAddColor_clicked is found only
// through a button named "buttonAddColor". Minimum and maximum are both 24 x 24, so the buttons
// never stretch and the spacer beside them takes the spare width.
QPushButton* paper_form_icon_button(QDialog* dialog, const char* name, const char* icon)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // Read from the button's default policy, so it has to come before setSizePolicy replaces that
    // policy.
    policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
    button->setSizePolicy(policy);
    button->setMinimumSize(QSize(24, 24));
    button->setMaximumSize(QSize(24, 24));
    button->setFocusPolicy(Qt::StrongFocus);
    QIcon picture;
    picture.addFile(QString::fromLatin1(icon), QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(picture);
    return button;
}

// With the arrows hidden, the number is changed by typing, the arrow keys or the wheel. The range
// is not set here: a QSpinBox starts with 0 to 99, and a caller that needs more has to widen it.
Spinbox* paper_form_spinbox(QDialog* dialog, const char* name)
{
    auto* spinbox = new Spinbox(dialog);
    spinbox->setObjectName(QString::fromLatin1(name));
    spinbox->setFocusPolicy(Qt::StrongFocus);
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spinbox;
}

// Click focus keeps the sliders out of the Tab order; the spin box in the same row can be reached
// by Tab instead.
QSliderClickNGo* paper_form_slider(QDialog* dialog, const char* name)
{
    auto* slider = new QSliderClickNGo(dialog);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setOrientation(Qt::Horizontal);
    return slider;
}

QLabel* paper_form_label(QDialog* dialog, const char* name)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Call it once, on a dialog that has no layout yet, and before anything reads a member: the
// pointers hold no valid value until they are assigned here.
void Ui_DialogPaperSelect::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DialogPaperSelect"));
    dialog->resize(892, 596);
    // Constructed with the dialog, this becomes its top-level layout. The nested layouts are
    // created without a parent and get their owner when addLayout puts them into another layout.
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(0);
    // A margin of -1 counts as not set. For a nested layout like this one Qt then uses 0; only a
    // top-level layout would take the style's margin.
    gridLayout->setContentsMargins(-1, 0, -1, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(4);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(-1, -1, 0, 0);
    label = paper_form_label(dialog, "label");
    verticalLayout_2->addWidget(label);
    papers = new ListViewDropSort(dialog);
    papers->setObjectName(QStringLiteral("papers"));
    papers->setFocusPolicy(Qt::ClickFocus);
    papers->setProperty("showDropIndicator", QVariant(false));
    papers->setDragDropOverwriteMode(true);
    // InternalMove accepts only drags that start in this list, so dragging reorders the textures
    // and files dropped from outside are refused.
    papers->setDragDropMode(QAbstractItemView::InternalMove);
    papers->setDefaultDropAction(Qt::MoveAction);
    papers->setMovement(QListView::Snap);
    papers->setProperty("isWrapping", QVariant(true));
    papers->setResizeMode(QListView::Adjust);
    papers->setLayoutMode(QListView::Batched);
    papers->setSpacing(0);
    // Switching to icon mode changes only the list properties nobody has set yet. Snap movement,
    // wrapping, Adjust and the zero spacing from above therefore survive; left unset, movement
    // would become Free and the resize mode Fixed.
    papers->setViewMode(QListView::IconMode);
    // The view measures one item and uses its size for the rest, which keeps long lists quick but
    // requires items of equal size.
    papers->setUniformItemSizes(true);
    papers->setWordWrap(true);
    papers->setSelectionRectVisible(true);
    // The style sheet sets these too; without one the thumbnails keep their size.
    papers->setIconSize(QSize(DpiManager::Scale(82), DpiManager::Scale(82)));
    // The cell exceeds the 82-unit picture by 6 units in width and 24 in height, the latter
    // leaving room for a line of text below it. Change both sizes together.
    papers->setGridSize(QSize(DpiManager::Scale(88), DpiManager::Scale(106)));
    verticalLayout_2->addWidget(papers);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
    // The expanding spacer comes first and so pushes the two buttons to the right edge, under the
    // list.
    horizontalLayout_2->addItem(new QSpacerItem(50, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonAddTexture =
        paper_form_icon_button(dialog, "buttonAddTexture", ":/icons/final/hires/layer-import.png");
    horizontalLayout_2->addWidget(buttonAddTexture);
    buttonRemoveTexture =
        paper_form_icon_button(dialog, "buttonRemoveTexture", ":/icons/final/hires/layer-remove-2.png");
    horizontalLayout_2->addWidget(buttonRemoveTexture);
    verticalLayout_2->addLayout(horizontalLayout_2);
    gridLayout->addLayout(verticalLayout_2, 0, 0, 1, 1);
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setSpacing(4);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(-1, -1, 0, 0);
    label_2 = paper_form_label(dialog, "label_2");
    verticalLayout_3->addWidget(label_2);
    // The right column repeats the left one: label, view, then a spacer with two buttons. It goes
    // into column 1 of the same grid row, so the two views stand side by side.
    colorsView = new ColorsView(dialog);
    colorsView->setObjectName(QStringLiteral("colorsView"));
    colorsView->setFocusPolicy(Qt::ClickFocus);
    colorsView->setIconSize(QSize(DpiManager::Scale(52), DpiManager::Scale(52)));
    verticalLayout_3->addWidget(colorsView);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(-1, 0, -1, -1);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonAddColor = paper_form_icon_button(dialog, "buttonAddColor", ":/icons/final/hires/layer-add-2.png");
    horizontalLayout_3->addWidget(buttonAddColor);
    buttonRemoveColor =
        paper_form_icon_button(dialog, "buttonRemoveColor", ":/icons/final/hires/layer-remove-2.png");
    horizontalLayout_3->addWidget(buttonRemoveColor);
    verticalLayout_3->addLayout(horizontalLayout_3);
    gridLayout->addLayout(verticalLayout_3, 0, 1, 1, 1);
    verticalLayout->addLayout(gridLayout);
    // Columns 0 to 2 hold label, slider and spin box, column 3 a gap, and columns 4 to 6 a second
    // such group. Row 0 uses both groups, for visibility and paint structure; row 1 uses only the
    // first, for the scale. Widgets are added out of visual order, so only the row and column
    // arguments decide their place.
    gridLayout_2 = new QGridLayout();
    gridLayout_2->setSpacing(2);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(10, -1, 10, 0);
    spinboxTextureStrength = paper_form_spinbox(dialog, "spinboxTextureStrength");
    // The default maximum of 99 would make 100 impossible to enter.
    spinboxTextureStrength->setMaximum(100);
    gridLayout_2->addWidget(spinboxTextureStrength, 0, 2, 1, 1);
    sliderTextureStrength = paper_form_slider(dialog, "sliderTextureStrength");
    gridLayout_2->addWidget(sliderTextureStrength, 0, 1, 1, 1);
    spinboxPaintStructureStrength = paper_form_spinbox(dialog, "spinboxPaintStructureStrength");
    spinboxPaintStructureStrength->setMaximum(100);
    gridLayout_2->addWidget(spinboxPaintStructureStrength, 0, 6, 1, 1);
    sliderPaintStructureStrength = paper_form_slider(dialog, "sliderPaintStructureStrength");
    gridLayout_2->addWidget(sliderPaintStructureStrength, 0, 5, 1, 1);
    labelTextureStrength = paper_form_label(dialog, "labelTextureStrength");
    gridLayout_2->addWidget(labelTextureStrength, 0, 0, 1, 1);
    sliderPaperScale = paper_form_slider(dialog, "sliderPaperScale");
    // One slider step stands for 5 percent: 10 is 50 %, 20 is 100 % and 80 is 400 %, the same
    // limits as the spin box below. A typed 137 % lies between the steps 27 and 28, so the slider
    // is the coarser of the two.
    sliderPaperScale->setMinimum(10);
    sliderPaperScale->setMaximum(80);
    sliderPaperScale->setSingleStep(1);
    sliderPaperScale->setPageStep(1);
    sliderPaperScale->setValue(20);
    gridLayout_2->addWidget(sliderPaperScale, 1, 1, 1, 1);
    spinboxPaperScale = paper_form_spinbox(dialog, "spinboxPaperScale");
    spinboxPaperScale->setMinimum(50);
    spinboxPaperScale->setMaximum(400);
    spinboxPaperScale->setSingleStep(5);
    // Has to follow setMaximum, because the default maximum would cut 100 down to 99. It matches
    // the slider's 20, and both are set by hand since nothing links them yet.
    spinboxPaperScale->setValue(100);
    gridLayout_2->addWidget(spinboxPaperScale, 1, 2, 1, 1);
    labelPaperScale = paper_form_label(dialog, "labelPaperScale");
    gridLayout_2->addWidget(labelPaperScale, 1, 0, 1, 1);
    labelPaintStructure = paper_form_label(dialog, "labelPaintStructure");
    gridLayout_2->addWidget(labelPaintStructure, 0, 4, 1, 1);
    // A fixed 15-pixel gap keeps the first group's spin box apart from the second group's label.
    gridLayout_2->addItem(new QSpacerItem(15, 10, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3, 1, 1);
    verticalLayout->addLayout(gridLayout_2);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setFocusPolicy(Qt::StrongFocus);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    // Each call places its second widget right after the first, so the chain is built from head to
    // tail. It brings the button box ahead of the spin boxes, which were created earlier.
    QWidget::setTabOrder(buttonAddTexture, buttonRemoveTexture);
    QWidget::setTabOrder(buttonRemoveTexture, buttonAddColor);
    QWidget::setTabOrder(buttonAddColor, buttonRemoveColor);
    QWidget::setTabOrder(buttonRemoveColor, buttonBox);

    // Has to wait until the widgets exist, because it writes through the member pointers without
    // checking them.
    retranslateUi(dialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));
    // Connects slots such as on_buttonAddTexture_clicked to the child with that object name, so it
    // has to run after the children are created and named. Connecting the same slots again
    // elsewhere would run them twice per click. A renamed widget still compiles but loses its
    // slot, with only a warning at run time.
    QMetaObject::connectSlotsByName(dialog);
}

// Touches only texts, so it can run again after a language change without disturbing values or
// selections. The context string "DialogPaperSelect" is part of the lookup key: changing it loses
// the existing translations.
void Ui_DialogPaperSelect::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("DialogPaperSelect", "Select Canvas"));
    label->setText(QCoreApplication::translate("DialogPaperSelect", "Canvas Texture"));
    buttonAddTexture->setToolTip(QCoreApplication::translate("DialogPaperSelect", "Import Canvas Texture"));
    buttonAddTexture->setText(QString());
    buttonRemoveTexture->setToolTip(
        QCoreApplication::translate("DialogPaperSelect", "Remove Canvas Texture"));
    buttonRemoveTexture->setText(QString());
    label_2->setText(QCoreApplication::translate("DialogPaperSelect", "Canvas Color"));
    buttonAddColor->setToolTip(QCoreApplication::translate("DialogPaperSelect", "Add Canvas Color"));
    buttonAddColor->setText(QString());
    buttonRemoveColor->setToolTip(QCoreApplication::translate("DialogPaperSelect", "Remove Canvas Color"));
    buttonRemoveColor->setText(QString());
    labelTextureStrength->setText(QCoreApplication::translate("DialogPaperSelect", "Texture Visibility:"));
    // The suffix is only displayed; value() still returns the plain number, such as 100.
    spinboxPaperScale->setSuffix(QCoreApplication::translate("DialogPaperSelect", "%"));
    labelPaperScale->setText(QCoreApplication::translate("DialogPaperSelect", "Texture Scale:"));
    labelPaintStructure->setText(QCoreApplication::translate("DialogPaperSelect", "Paint Structure:"));
}
