#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"

#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMetaObject>

void Ui_DialogPreferencesPageKeyboardShortcuts::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName("DialogPreferencesPageKeyboardShortcuts");
    form->resize(420, 500);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName("verticalLayout");
    horizontalLayoutTop = new QHBoxLayout();
    horizontalLayoutTop->setObjectName("horizontalLayoutTop");
    horizontalSpacerTop = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutTop->addItem(horizontalSpacerTop);
    buttonResetShortcut = new QPushButton(form);
    buttonResetShortcut->setObjectName("buttonResetShortcut");
    horizontalLayoutTop->addWidget(buttonResetShortcut);
    verticalLayout->addLayout(horizontalLayoutTop);

    splitter = new QSplitter(form);
    splitter->setObjectName("splitter");
    splitter->setOrientation(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    categories = new ListWidgetOneColumn(splitter);
    categories->setObjectName("categories");
    splitter->addWidget(categories);
    tableWidgetShortcuts = new QTableWidget(splitter);
    tableWidgetShortcuts->setObjectName("tableWidgetShortcuts");
    tableWidgetShortcuts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidgetShortcuts->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidgetShortcuts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidgetShortcuts->horizontalHeader()->setVisible(false);
    tableWidgetShortcuts->verticalHeader()->setVisible(false);
    tableWidgetShortcuts->horizontalHeader()->setStretchLastSection(true);
    splitter->addWidget(tableWidgetShortcuts);
    verticalLayout->addWidget(splitter, 1);

    horizontalLayoutEdit = new QHBoxLayout();
    horizontalLayoutEdit->setObjectName("horizontalLayoutEdit");
    keySequenceEdit = new KeySequenceEdit(form);
    keySequenceEdit->setObjectName("keySequenceEdit");
    horizontalLayoutEdit->addWidget(keySequenceEdit, 1);
    buttonResetCurrent = new QPushButton(form);
    buttonResetCurrent->setObjectName("buttonResetCurrent");
    horizontalLayoutEdit->addWidget(buttonResetCurrent);
    buttonDelete = new QPushButton(form);
    buttonDelete->setObjectName("buttonDelete");
    horizontalLayoutEdit->addWidget(buttonDelete);
    verticalLayout->addLayout(horizontalLayoutEdit);

    verticalLayoutTypes = new QVBoxLayout();
    verticalLayoutTypes->setObjectName("verticalLayoutTypes");
    buttonGroupTypes = new QButtonGroup(form);
    buttonGroupTypes->setObjectName("buttonGroupTypes");
    buttonGroupTypes->setExclusive(true);
    radioButtonNone = new QRadioButton(form);
    radioButtonNone->setObjectName("radioButtonNone");
    radioButtonTouch = new QRadioButton(form);
    radioButtonTouch->setObjectName("radioButtonTouch");
    radioButtonEraser = new QRadioButton(form);
    radioButtonEraser->setObjectName("radioButtonEraser");
    for (QRadioButton* radio : {radioButtonNone, radioButtonTouch, radioButtonEraser}) {
        buttonGroupTypes->addButton(radio);
        verticalLayoutTypes->addWidget(radio);
    }
    verticalLayout->addLayout(verticalLayoutTypes);

    horizontalLayoutMessage = new QHBoxLayout();
    horizontalLayoutMessage->setObjectName("horizontalLayoutMessage");
    labelShortcut = new QLabel(form);
    labelShortcut->setObjectName("labelShortcut");
    labelShortcut->setWordWrap(true);
    horizontalLayoutMessage->addWidget(labelShortcut, 1);
    buttonReplaceShortcut = new QPushButton(form);
    buttonReplaceShortcut->setObjectName("buttonReplaceShortcut");
    horizontalLayoutMessage->addWidget(buttonReplaceShortcut);
    verticalLayout->addLayout(horizontalLayoutMessage);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui_DialogPreferencesPageKeyboardShortcuts::retranslateUi(QWidget*)
{
    const char* context = "DialogPreferencesPageKeyboardShortcuts";
    buttonResetShortcut->setText(QCoreApplication::translate(context, "Reset all"));
    buttonResetCurrent->setText(QCoreApplication::translate(context, "Reset"));
    buttonDelete->setText(QCoreApplication::translate(context, "Delete"));
    radioButtonNone->setText(QCoreApplication::translate(context, "None"));
    radioButtonTouch->setText(QCoreApplication::translate(context, "Touch"));
    radioButtonEraser->setText(QCoreApplication::translate(context, "Pen (Eraser)"));
    buttonReplaceShortcut->setText(QCoreApplication::translate(context, "Change"));
}
