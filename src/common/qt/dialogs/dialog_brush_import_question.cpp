/*
 * Builds a small fixed-size modal question with two answer buttons and an optional check box, and
 * turns each way of closing it into one of two results. The constructor has the form class create
 * the widgets, then puts the real question in the label. A button slot records its answer and
 * closes the dialog; the close comes back through done(), which hands the recorded answer to
 * QDialog as the result of exec().
 */
#include "qt/dialogs/dialog_brush_import_question.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_DialogBrushImportQuestion::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DialogBrushImportQuestion"));
    dialog->resize(300, 125);
    dialog->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    dialog->setMinimumSize(QSize(300, 125));
    // The same size as the minimum, so the dialog cannot be resized and its contents must fit in
    // 300 by 125.
    dialog->setMaximumSize(QSize(300, 125));
    gridLayout = new QGridLayout(dialog);
    gridLayout->setSpacing(5);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(5, 5, 5, 5);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(5);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(5, -1, 5, -1);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(label);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(15);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButton_currentTool = new QPushButton(dialog);
    pushButton_currentTool->setObjectName(QStringLiteral("pushButton_currentTool"));
    pushButton_currentTool->setMinimumSize(QSize(100, 24));
    pushButton_currentTool->setMaximumSize(QSize(100, 24));
    horizontalLayout->addWidget(pushButton_currentTool);
    pushButton_presetTool = new QPushButton(dialog);
    pushButton_presetTool->setObjectName(QStringLiteral("pushButton_presetTool"));
    pushButton_presetTool->setMinimumSize(QSize(100, 24));
    pushButton_presetTool->setMaximumSize(QSize(100, 24));
    horizontalLayout->addWidget(pushButton_presetTool);
    verticalLayout->addLayout(horizontalLayout);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(25, -1, -1, -1);
    checkBox_applyToAll = new QCheckBox(dialog);
    checkBox_applyToAll->setObjectName(QStringLiteral("checkBox_applyToAll"));
    checkBox_applyToAll->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    horizontalLayout_2->addWidget(checkBox_applyToAll);
    verticalLayout->addLayout(horizontalLayout_2);
    // Item 0 is the question, 1 the button row, 2 the check box row: spare height is shared 3:1:1.
    // Qt ignores a stretch for an index without an item, so this comes after the items are added.
    verticalLayout->setStretch(0, 3);
    verticalLayout->setStretch(1, 1);
    verticalLayout->setStretch(2, 1);
    gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
    retranslateUi(dialog);
    // Connects the on_<object name>_<signal> slots, so the buttons must already exist under their
    // names here. Renaming a button or its slot breaks the link without a compile error.
    QMetaObject::connectSlotsByName(dialog);
}

// The label gets only a placeholder here; a later call would overwrite the question set by the
// constructor.
void Ui_DialogBrushImportQuestion::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("DialogBrushImportQuestion", "Import Brush Preset"));
    label->setText(QCoreApplication::translate("DialogBrushImportQuestion", "TextLabel"));
    pushButton_currentTool->setText(QCoreApplication::translate("DialogBrushImportQuestion", "Current Tool"));
    pushButton_presetTool->setText(QCoreApplication::translate("DialogBrushImportQuestion", "Preset Tool"));
    checkBox_applyToAll->setText(QCoreApplication::translate("DialogBrushImportQuestion", "Apply to All"));
}

DialogBrushImportQuestion::DialogBrushImportQuestion(bool showApplyToAll, ToolId::Enum /*currentTool*/,
                                                     ToolId::Enum presetTool, const QString& presetName,
                                                     QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogBrushImportQuestion)
{
    ui->setupUi(this);
    ui->checkBox_applyToAll->setVisible(showApplyToAll);
    // Shown as plain text: a preset name such as "<b>x" is the user's, not markup.
    ui->label->setTextFormat(Qt::PlainText);
    // In the fixed 300 px a long preset or tool name would be cut off; it wraps instead.
    ui->label->setWordWrap(true);
    // Both values go into one arg() call, so a preset named "%2" is shown as it is and not
    // replaced by the tool name.
    ui->label->setText(tr("Preset '%1' is from tool %2.\nWhere should it be imported?")
                           .arg(presetName, Tool::GetToolName(presetTool)));
}

DialogBrushImportQuestion::~DialogBrushImportQuestion()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

bool DialogBrushImportQuestion::IsApplyToAll() const
{
    // Uses isHidden() because the caller asks after exec(), when isVisible() is false for every
    // child of the closed dialog.
    return !ui->checkBox_applyToAll->isHidden() && ui->checkBox_applyToAll->isChecked();
}

void DialogBrushImportQuestion::done(int /*r*/)
{
    // The argument is dropped: Esc arrives as 0, yet exec() returns 2 (PresetTool) unless a button
    // chose otherwise.
    QDialog::done(answer);
}

void DialogBrushImportQuestion::on_pushButton_currentTool_clicked()
{
    // Must be set before close(), which reaches done() through reject() and reads it there.
    answer = CurrentTool;
    close();
}

void DialogBrushImportQuestion::on_pushButton_presetTool_clicked()
{
    answer = PresetTool;
    close();
}
