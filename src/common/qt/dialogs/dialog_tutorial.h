#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QStringList>

class QPushButton;

// The tutorial slide show: every file of the application folder's "Tutorial" folder is one picture, in
// name order, shown stretched over a frameless popup of fixed size with arrows to page and a cross to
// close; the window is dragged by the picture. Without pictures a built-in one shows.
class DialogTutorial : public QDialog {
    Q_OBJECT
public:
    // The main window is used only to centre the popup; it is not the popup's parent.
    explicit DialogTutorial(QWidget* mainWindow);
    ~DialogTutorial() override;

    // Reads the folder again; true when it holds at least one picture file.
    bool HasPages();
    int GetWidth() const;
    int GetHeight() const;
    const QStringList& GetPictures() const { return mPictures; }
    unsigned GetCurrentPage() const { return mCurrentPage; }
    QPushButton* GetPreviousButton() const { return buttonPrevious; }
    QPushButton* GetNextButton() const { return buttonNext; }
    QPushButton* GetCloseButton() const { return buttonClose; }
    // The picture drawn for the current page at the window's size (decoded once per page and size).
    QPixmap CurrentPicture();

public slots:
    // Starts again at the first page and shows the popup (centred on the screen or over the main
    // window); true when the folder holds pictures, false when the built-in picture stands in.
    bool Display(bool centreOnScreen);
    bool Display() { return Display(false); }
    void on_buttonPrevious_clicked();
    void on_buttonNext_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LoadImageList();
    void CreateButtons();
    void LayoutButtons();
    void UpdateButtons();
    void PageChanged();

    QWidget* mpMainWindow = nullptr;
    QStringList mPictures;
    unsigned mCurrentPage = 0;
    QString mDefaultPicture = ":/images/tutorial_default.png";
    QPushButton* buttonPrevious = nullptr;
    QPushButton* buttonNext = nullptr;
    QPushButton* buttonClose = nullptr;
    bool mDragging = false;
    QPoint mDragOffset;
    QPixmap mCache;
    int mCachePage = -1;
};
