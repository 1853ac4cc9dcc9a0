#pragma once

#include "model/tool.h"

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The form of the import question, built in code as a designer form would build it.
class Ui_DialogBrushImportQuestion {
public:
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout;
    QLabel* label;
    QHBoxLayout* horizontalLayout;
    QPushButton* pushButton_currentTool;
    QPushButton* pushButton_presetTool;
    QHBoxLayout* horizontalLayout_2;
    QCheckBox* checkBox_applyToAll;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// Asked while brush presets are imported, for a preset made for another tool than the current one:
// add it to the current tool's list or to its own tool's list? exec() answers CurrentTool or
// PresetTool; any other way of closing the dialog answers PresetTool, which loses nothing. The caller
// builds it on the stack once per such preset. GUI thread only.
class DialogBrushImportQuestion : public QDialog {
    Q_OBJECT
public:
    enum Answer { CurrentTool = 1, PresetTool = 2 };

    DialogBrushImportQuestion(bool showApplyToAll, ToolId::Enum currentTool, ToolId::Enum presetTool,
                              const QString& presetName, QWidget* parent = nullptr);
    ~DialogBrushImportQuestion() override;

    // Whether the answer is to serve the rest of the import batch (false when the box was hidden).
    bool IsApplyToAll() const;
    Ui_DialogBrushImportQuestion* GetUi() const { return ui; }

public slots:
    // Every way of ending the dialog returns the recorded answer.
    void done(int r) override;
    void on_pushButton_currentTool_clicked();
    void on_pushButton_presetTool_clicked();

private:
    Ui_DialogBrushImportQuestion* ui;
    int answer = PresetTool;
};
