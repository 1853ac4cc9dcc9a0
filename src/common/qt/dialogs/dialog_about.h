#pragma once

#include <QDialog>
#include <QPixmap>

class QDialogButtonBox;
class QLabel;
class QPushButton;

// The About box: the version, the product logo, the program's name with its version, a button to the
// product's web page (where one is configured) and Close. It follows the interface scale, the logo always
// scaled from the unscaled original, and opens whole within the screen's free area.
class DialogAbout : public QDialog {
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent);
    ~DialogAbout() override;

    QLabel* GetLogoLabel() const { return label; }
    QLabel* GetVersionLabel() const { return labelVersion; }
    QLabel* GetTextLabel() const { return labelText; }
    QDialogButtonBox* GetButtonBox() const { return buttonBox; }

public slots:
    // Opens the product's web page with the desktop's browser; false when it is no web address or no
    // handler took it.
    bool on_buttonWebsite_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDpiChanged(int oldDpi);

    QLabel* labelVersion = nullptr;
    QLabel* label = nullptr;
    QLabel* labelText = nullptr;
    QPushButton* buttonWebsite = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QPixmap mLogoPixmap;
};
