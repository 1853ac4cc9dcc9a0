#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

// The About box: the version, the product logo, and a button to the product's web page. It follows the
// interface scale, the logo always scaled from the unscaled original.
class DialogAbout : public QDialog {
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent);
    ~DialogAbout() override;

    QLabel* GetLogoLabel() const { return label; }
    QLabel* GetVersionLabel() const { return labelVersion; }

public slots:
    // Opens the product's web page with the desktop's browser; false when it is no web address or no
    // handler took it.
    bool on_buttonWebsite_clicked();

private:
    void OnDpiChanged(int oldDpi);

    QLabel* labelVersion = nullptr;
    QLabel* label = nullptr;
    QPushButton* buttonWebsite = nullptr;
    QPixmap mLogoPixmap;
};
