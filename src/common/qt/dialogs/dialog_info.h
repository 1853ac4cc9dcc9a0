#pragma once

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A modal message the user can switch off for good: the choice is kept in the settings group
// "dialog_info" under the message's id. A switched-off message is not shown and exec() returns
// kNotShown, which callers count as confirmed.
class DialogInfo : public QDialog {
    Q_OBJECT
public:
    // Accepted with 4 added: not shown because the user switched the message off.
    static constexpr int kNotShown = QDialog::Accepted + 4;

    DialogInfo(int id, QWidget* parent = nullptr);
    ~DialogInfo() override;

    void SetText(const QString& text);
    int GetId() const { return mId; }

public slots:
    int exec() override;
    void on_buttonbox_clicked(QAbstractButton* button);

private:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QCheckBox* checkboxDontShowAgain = nullptr;
    QDialogButtonBox* buttonbox = nullptr;
    int mId = 0;
};
