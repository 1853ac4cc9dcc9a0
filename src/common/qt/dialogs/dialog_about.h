#pragma once

#include <QDialog>

class QLabel;

// The About box: the logo, the product with its version and build date, and a way to the product's
// web page.
class DialogAbout : public QDialog {
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent);

public slots:
    // Opens the product's web page with the desktop's browser; false when no handler took it.
    bool on_buttonWebsite_clicked();

private:
    QLabel* mpLabelLogo = nullptr;
    QLabel* mpLabelText = nullptr;
};
