#pragma once

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

class KeySequenceEdit;
class ListWidgetOneColumn;

// The form of the keyboard shortcuts page: "Reset all" on top, categories and their actions side by side,
// the capture field with "Reset" and "Delete", the key types and the message line with "Change".
class Ui_DialogPreferencesPageKeyboardShortcuts {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayoutTop = nullptr;
    QSpacerItem* horizontalSpacerTop = nullptr;
    QPushButton* buttonResetShortcut = nullptr;
    QSplitter* splitter = nullptr;
    ListWidgetOneColumn* categories = nullptr;
    QTableWidget* tableWidgetShortcuts = nullptr;
    QHBoxLayout* horizontalLayoutEdit = nullptr;
    KeySequenceEdit* keySequenceEdit = nullptr;
    QPushButton* buttonResetCurrent = nullptr;
    QPushButton* buttonDelete = nullptr;
    QVBoxLayout* verticalLayoutTypes = nullptr;
    QRadioButton* radioButtonNone = nullptr;
    QRadioButton* radioButtonTouch = nullptr;
    QRadioButton* radioButtonEraser = nullptr;
    QButtonGroup* buttonGroupTypes = nullptr;
    QHBoxLayout* horizontalLayoutMessage = nullptr;
    QLabel* labelShortcut = nullptr;
    QPushButton* buttonReplaceShortcut = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
