/*
 * Pages through pictures from a folder in a frameless popup that the user can drag. Display starts
 * a showing: it rereads the folder, returns to the first page, fits the size to the screen, lays
 * out the buttons and places the window. The arrows change mCurrentPage and call PageChanged,
 * which drops the cached picture and asks for a repaint; paintEvent then fetches the picture
 * through CurrentPicture, which decodes it only when the cache does not fit. The mouse handlers
 * share mDragging with closeEvent, which refuses to close during a drag.
 */
#include "qt/dialogs/dialog_tutorial.h"

#include "qt/startup/application.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/ui_utils.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// Gives the style's standard icon when the picture cannot be loaded, so a button is never blank
// for want of a resource. An empty second path leaves Qt to derive the disabled look from the
// normal picture.
QIcon tutorial_icon(const QString& normal, const QString& off, QStyle::StandardPixmap fallback,
                    const QStyle* style)
{
    QIcon icon(normal);
    // An icon engine may report no sizes for a file that is readable, so the file is also tried as
    // a pixmap before it is given up.
    if (icon.availableSizes().isEmpty() && QPixmap(normal).isNull())
        return style->standardIcon(fallback);
    if (!off.isEmpty())
        icon.addFile(off, QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

// Without a parent, Qt does not delete this dialog along with the main window; its owner must. The
// main window is kept as a plain pointer and has to be alive whenever Display uses it.
DialogTutorial::DialogTutorial(QWidget* mainWindow) : QDialog(nullptr), mpMainWindow(mainWindow)
{
    setObjectName("DialogTutorial");
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Tutorial"));
    // The order matters: LayoutButtons and UpdateButtons use the button pointers, and
    // LayoutButtons reads the window size, so the buttons and the fixed size must both exist
    // first.
    CreateButtons();
    setFixedSize(GetWidth(), GetHeight());
    LayoutButtons();
    UpdateButtons();
}

DialogTutorial::~DialogTutorial() = default;

int DialogTutorial::GetWidth() const
{
    return DpiManager::Scale(1200);
}

int DialogTutorial::GetHeight() const
{
    return DpiManager::Scale(750);
}

void DialogTutorial::CreateButtons()
{
    const QString sheet = "QPushButton {background-color: none;  border-style: outset; border-width: 0px;}";
    buttonPrevious = new QPushButton(this);
    buttonPrevious->setObjectName("buttonPrevious");
    buttonPrevious->setIcon(tutorial_icon(":/icons/final/tutorial-previous.png",
                                          ":/icons/final/tutorial-previous-off.png", QStyle::SP_ArrowLeft,
                                          style()));
    buttonNext = new QPushButton(this);
    buttonNext->setObjectName("buttonNext");
    buttonNext->setIcon(tutorial_icon(":/icons/final/tutorial-next.png",
                                      ":/icons/final/tutorial-next-off.png", QStyle::SP_ArrowRight, style()));
    buttonClose = new QPushButton(this);
    buttonClose->setObjectName("buttonClose");
    buttonClose->setIcon(tutorial_icon(":/icons/final/tutorial-close.png", QString(),
                                       QStyle::SP_TitleBarCloseButton, style()));
    for (QPushButton* b : {buttonPrevious, buttonNext, buttonClose})
        b->setStyleSheet(sheet);
    connect(buttonPrevious, &QPushButton::clicked, this, &DialogTutorial::on_buttonPrevious_clicked);
    connect(buttonNext, &QPushButton::clicked, this, &DialogTutorial::on_buttonNext_clicked);
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::close);
}

// Positions follow from the current window size, so this must run again after every resize. With a
// 1200 by 750 window and unscaled measures, the arrows sit at x = 600 - 50 - 10 = 540 and x = 610,
// both at y = 750 - 50 - 20 = 680, and the cross at x = 1200 - 24 - 10 = 1166.
void DialogTutorial::LayoutButtons()
{
    const int w = width();
    const int h = height();
    const int arrow = DpiManager::Scale(50);
    const int gap = DpiManager::Scale(20);
    const int cross = DpiManager::Scale(24);
    const int edge = DpiManager::Scale(10);
    buttonPrevious->setGeometry(w / 2 - arrow - gap / 2, h - arrow - gap, arrow, arrow);
    buttonNext->setGeometry(w / 2 + gap / 2, h - arrow - gap, arrow, arrow);
    buttonClose->setGeometry(w - cross - edge, edge, cross, cross);
    buttonPrevious->setIconSize(QSize(arrow, arrow));
    buttonNext->setIconSize(QSize(arrow, arrow));
    buttonClose->setIconSize(QSize(cross, cross));
}

// The list is cleared first, so a missing folder leaves it empty. Names sort as text, which puts
// "10.png" before "2.png". Files are not checked for being pictures; one that cannot be decoded
// still takes a page and shows the default picture.
void DialogTutorial::LoadImageList()
{
    mPictures.clear();
    const QDir folder(Application::GetInstallationPath() + "/Tutorial");
    if (!folder.exists())
        return;
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        mPictures.append(file.absoluteFilePath());
}

// Replaces the list but leaves the page, the cache and the arrows alone; Display brings those in
// line.
bool DialogTutorial::HasPages()
{
    LoadImageList();
    return !mPictures.isEmpty();
}

void DialogTutorial::UpdateButtons()
{
    const int n = mPictures.size();
    if (n <= 1) {
        buttonPrevious->setEnabled(false);
        buttonNext->setEnabled(false);
        return;
    }
    buttonPrevious->setEnabled(mCurrentPage > 0);
    // With three pictures, page 0 enables only the right arrow, page 1 both, and page 2 only the
    // left, since 2 < 2 fails.
    buttonNext->setEnabled(int(mCurrentPage) < n - 1);
}

void DialogTutorial::PageChanged()
{
    mCache = QPixmap();
    mCachePage = -1;
    update();
    UpdateButtons();
}

bool DialogTutorial::Display(bool centreOnScreen)
{
    mCurrentPage = 0;
    LoadImageList();
    // The cache goes even if page and size stay the same, because the file behind page 0 may have
    // changed since the last showing.
    mCache = QPixmap();
    mCachePage = -1;
    UpdateButtons();
    // The designed size at the interface scale, made smaller in its proportions where the screen's free
    // area is smaller (a large scale on a small screen), so that the cross and the arrows stay in view.
    const QRect area = screen_area_of(centreOnScreen ? nullptr : mpMainWindow);
    const QSize designed(GetWidth(), GetHeight());
    setFixedSize(area.isEmpty() ? designed : size_within(designed, area.size()));
    LayoutButtons();
    QPoint at = pos();
    if (centreOnScreen) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            at = QPoint((g.width() - width()) / 2, (g.height() - height()) / 2);
        }
    } else if (mpMainWindow) {
        // For a frame at (100, 50), a 1600 by 900 window and a 1200 by 750 popup, this gives x =
        // 100 + 799 - 599 = 300 and y = 50 + 449 - 374 = 125.
        const QWidget* top = mpMainWindow->window();
        const QPoint topCentre((top->width() - 1) / 2, (top->height() - 1) / 2);
        const QPoint ownCentre((width() - 1) / 2, (height() - 1) / 2);
        at = top->frameGeometry().topLeft() + topCentre - ownCentre;
    }
    // Whole within the free area, even over a window that reaches past the screen.
    if (!area.isEmpty())
        at = QPoint(std::max(area.left(), std::min(at.x(), area.right() + 1 - width())),
                    std::max(area.top(), std::min(at.y(), area.bottom() + 1 - height())));
    // The limit uses right() + 1 because QRect::right() is the last column inside the area:
    // columns 0 to 1919 and a width of 1200 allow x up to 720. The outer maximum lets the left and
    // top edges win if the popup does not fit.
    move(at);
    show();
    return !mPictures.isEmpty();
}

void DialogTutorial::on_buttonPrevious_clicked()
{
    if (mCurrentPage > 0)
        --mCurrentPage;
    PageChanged();
}

void DialogTutorial::on_buttonNext_clicked()
{
    // An empty list is handled apart because size() - 1 would be -1, which as unsigned is a huge
    // page number. Otherwise the last page is the limit: with three pictures, page 2 stays at
    // min(3, 2) = 2.
    if (mPictures.isEmpty())
        mCurrentPage = 0;
    else
        mCurrentPage = std::min<unsigned>(mCurrentPage + 1, unsigned(mPictures.size() - 1));
    PageChanged();
}

// Tries the page's file, then the default picture, then a drawn page, so the result is a usable
// picture even when both loads fail.
QPixmap DialogTutorial::CurrentPicture()
{
    // A cache page of -1 equals no real page and so forces a decode; the size test catches a
    // window resized since.
    if (mCachePage == int(mCurrentPage) && mCache.size() == size())
        return mCache;
    QImage picture;
    if (int(mCurrentPage) < mPictures.size())
        picture.load(mPictures[int(mCurrentPage)]);
    if (picture.isNull())
        picture.load(mDefaultPicture);
    if (picture.isNull()) {
        // Not even the built-in picture: a plain page with the title keeps the window usable.
        picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(48, 52, 60));
        // The painter lives in this block only, so it has finished with the image before the image
        // is scaled below.
        QPainter p(&picture);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(DpiManager::Scale(40));
        p.setFont(font);
        p.drawText(picture.rect(), Qt::AlignCenter, tr("Tutorial"));
    }
    mCache = QPixmap::fromImage(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    mCachePage = int(mCurrentPage);
    return mCache;
}

void DialogTutorial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), CurrentPicture());
}

void DialogTutorial::mousePressEvent(QMouseEvent* event)
{
    // The base handler comes first: for a popup it closes the window on a press outside it, and
    // closeEvent would refuse that if mDragging were already set.
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        mDragging = true;
        mDragOffset = event->localPos().toPoint();
    }
}

void DialogTutorial::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    // Subtracting the grab point keeps it under the cursor: grabbed at (30, 40) with the cursor
    // now at (500, 300), the window moves to (470, 260).
    if ((event->buttons() & Qt::LeftButton) && mDragging)
        move(event->globalPos() - mDragOffset);
}

void DialogTutorial::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && mDragging)
        mDragging = false;
}

void DialogTutorial::closeEvent(QCloseEvent* event)
{
    if (mDragging) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogTutorial::showEvent(QShowEvent* event)
{
    // A press outside the popup closes it and still sets mDragging, and the matching release may
    // not arrive here. Left set, the flag would make the next showing refuse to close.
    mDragging = false;
    QDialog::showEvent(event);
}
