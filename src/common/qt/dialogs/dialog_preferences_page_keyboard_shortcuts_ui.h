#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class KeySequenceEdit;
class ListWidgetOneColumn;

// The form of the keyboard shortcuts page: "Reset all" on top, categories and their actions side by
// side in a splitter, the capture field with "Reset" and "Delete", the trigger types and the message
// line with "Change". The page's slots are connected by these object names.
class Ui_DialogPreferencesPageKeyboardShortcuts {
public:
    QGroupBox* groupMain = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QPushButton* buttonResetShortcut = nullptr;
    QWidget* widget = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* widget_2 = nullptr;
    ListWidgetOneColumn* categories = nullptr;
    QWidget* widget_3 = nullptr;
    QTableWidget* tableWidgetShortcuts = nullptr;
    KeySequenceEdit* keySequenceEdit = nullptr;
    QPushButton* buttonResetCurrent = nullptr;
    QPushButton* buttonDelete = nullptr;
    QRadioButton* radioButtonNone = nullptr;
    QRadioButton* radioButtonTouch = nullptr;
    QRadioButton* radioButtonEraser = nullptr;
    QLabel* labelShortcut = nullptr;
    QPushButton* buttonReplaceShortcut = nullptr;
    QButtonGroup* buttonGroupTypes = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

    // What the category slot does to the trigger-type buttons: shown for a category of pseudo keys,
    // hidden otherwise.
    static const std::function<void(QAbstractButton*)>& ShowButton();
    static const std::function<void(QAbstractButton*)>& HideButton();
};
