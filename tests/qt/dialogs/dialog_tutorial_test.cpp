// The tutorial slide show over a real application folder with picture files the test writes.
#include "qt/dialogs/dialog_tutorial.h"

#include "qt/startup/application.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An application folder whose "Tutorial" holds the given files; an empty colour writes a broken file.
class TutorialFolder {
public:
    // Writes the files first and switches the application path last, so a dialog created
    // afterwards finds the folder complete. Passing false for withFolder leaves out the Tutorial
    // directory itself, which differs from an empty one and is used with no files.
    explicit TutorialFolder(const std::vector<std::pair<QString, QColor>>& files, bool withFolder = true)
    {
        mPrevious = Application::GetApplicationPath();
        if (withFolder)
            QDir().mkpath(mDir.path() + "/Tutorial");
        for (const auto& [name, color] : files) {
            const QString path = mDir.path() + "/Tutorial/" + name;
            if (color.isValid()) {
                // Far smaller than the window and of another shape, so a page can only fill the
                // dialog if it is stretched.
                QImage image(40, 30, QImage::Format_ARGB32);
                image.fill(color);
                image.save(path, "PNG");
            } else {
                // The file exists and gets listed, but its content cannot be decoded as an image.
                QFile broken(path);
                broken.open(QIODevice::WriteOnly);
                broken.write("not a picture");
            }
        }
        Application::SetApplicationPathForTests(mDir.path());
    }
    // The destructor body runs before the members are destroyed, so the application path no longer
    // points at the temporary folder when QTemporaryDir deletes it.
    ~TutorialFolder() { Application::SetApplicationPathForTests(mPrevious); }

private:
    QTemporaryDir mDir;
    QString mPrevious;
};

QColor shown_colour(DialogTutorial& dialog)
{
    // Each test picture has a single colour, so one pixel from the middle identifies the page.
    return dialog.CurrentPicture().toImage().pixelColor(dialog.width() / 2, dialog.height() / 2);
}

} // namespace

TEST(DialogTutorial, PagesInCaseInsensitiveNameOrderWithTheArrowsAtTheEnds)
{
    // Fixes the scaling at 96 dpi and factor 1, because the sizes below are expected in unscaled
    // pixels.
    DpiManager::Instance().SetDpi(96);
    DpiManager::Instance().SetMultiplier(1.0f);
    TutorialFolder folder({{"b.png", Qt::green}, {"A.png", Qt::red}, {"c.txt", QColor()}});
    QWidget main;
    main.resize(400, 300);
    DialogTutorial dialog(&main);
    EXPECT_TRUE(dialog.GetPictures().isEmpty()) << "the folder is read only when shown";
    EXPECT_TRUE(dialog.Display(false));
    // The list takes every file by name, c.txt included; whether a file can be decoded matters
    // only when its page is shown.
    ASSERT_EQ(dialog.GetPictures().size(), 3);
    EXPECT_TRUE(dialog.GetPictures()[0].endsWith("/A.png"));
    EXPECT_EQ(QSize(dialog.GetWidth(), dialog.GetHeight()), QSize(1200, 750));
    // The designed 1200 x 750, in its proportions no larger than the screen's free area (the test
    // platform's screen is smaller), with the arrows under the middle and the cross at the top right.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    QSize shown(1200, 750);
    // Scales down only when one side does not fit. For example, a free area of 800 x 800 turns
    // 1200 x 750 into 800 x 500, while a larger screen leaves the size alone.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown.scale(room, Qt::KeepAspectRatio);
    const int w = shown.width();
    const int h = shown.height();
    EXPECT_EQ(dialog.size(), shown);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.frameGeometry()));
    // The two 50 pixel arrows keep a 20 pixel gap around the middle and 20 pixels below them. At
    // 800 x 500, Previous starts at (340, 430) and Next at (410, 430). The 24 pixel cross sits 10
    // pixels from the top and right edges, at (766, 10).
    EXPECT_EQ(dialog.GetPreviousButton()->geometry(), QRect(w / 2 - 60, h - 70, 50, 50));
    EXPECT_EQ(dialog.GetNextButton()->geometry(), QRect(w / 2 + 10, h - 70, 50, 50));
    EXPECT_EQ(dialog.GetCloseButton()->geometry(), QRect(w - 34, 10, 24, 24));

    // The steps build on each other: each row starts on the page where the one before it ended.
    // Five clicks forward from page 1 stop at 2, and five back from page 1 stop at 0.
    const struct {
        int clicks; // +n next, -n previous
        unsigned page;
        bool previous, next;
        QColor colour;
    } steps[] = {
        {0, 0, false, true, Qt::red},   {+1, 1, true, true, Qt::green}, {+5, 2, true, false, QColor()},
        {-1, 1, true, true, Qt::green}, {-5, 0, false, true, Qt::red},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clicks);
        // The slots are called directly, so a disabled button does not stop the surplus clicks.
        // The slots have to hold the limits themselves, and the unsigned page number must not wrap
        // below zero.
        for (int i = 0; i < std::abs(step.clicks); ++i)
            (step.clicks > 0 ? dialog.on_buttonNext_clicked() : dialog.on_buttonPrevious_clicked());
        EXPECT_EQ(dialog.GetCurrentPage(), step.page);
        EXPECT_EQ(dialog.GetPreviousButton()->isEnabled(), step.previous);
        EXPECT_EQ(dialog.GetNextButton()->isEnabled(), step.next);
        const QColor shown = shown_colour(dialog);
        if (step.colour.isValid())
            EXPECT_EQ(shown, step.colour);
        else
            EXPECT_NE(shown, QColor(Qt::red)) << "a broken file shows the built-in page";
        EXPECT_EQ(dialog.CurrentPicture().size(), dialog.size()) << "stretched to the window";
    }
    // The steps ended on page 0, so this moves to page 1. Otherwise the check that Display goes
    // back to the first page would prove nothing.
    dialog.on_buttonNext_clicked();
    dialog.grab().save(test_support::output_dir() + "/tutorial_page.png");
    // Showing again starts at the first page.
    dialog.Display(false);
    EXPECT_EQ(dialog.GetCurrentPage(), 0u);
    dialog.close();
}

TEST(DialogTutorial, WithoutPicturesTheBuiltInPageShowsAndDisplaySaysSo)
{
    for (bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder);
        TutorialFolder folder({}, withFolder);
        DialogTutorial dialog(nullptr);
        EXPECT_FALSE(dialog.HasPages());
        // The result tells whether there are pictures, not whether the window opened: it shows in
        // both cases.
        EXPECT_FALSE(dialog.Display(true));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.GetPreviousButton()->isEnabled());
        EXPECT_FALSE(dialog.GetNextButton()->isEnabled());
        EXPECT_FALSE(dialog.CurrentPicture().isNull());
        dialog.close();
    }
    TutorialFolder one({{"only.png", Qt::blue}});
    DialogTutorial dialog(nullptr);
    EXPECT_TRUE(dialog.HasPages());
    dialog.Display(true);
    // With a single picture the first page is also the last, so Next is disabled from the start.
    EXPECT_FALSE(dialog.GetNextButton()->isEnabled());
    EXPECT_EQ(shown_colour(dialog), QColor(Qt::blue));
    dialog.close();
}

TEST(DialogTutorial, ADraggedWindowFollowsThePointerAndCannotCloseMeanwhile)
{
    TutorialFolder folder({{"a.png", Qt::red}});
    DialogTutorial dialog(nullptr);
    dialog.Display(true);
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    // The position inside the window stays the same while the global one moves by (40, 25), and
    // the window must follow the global change. A move event names no button as its cause, but the
    // left one is listed as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200),
                     QPointF(dialog.mapToGlobal(QPoint(300, 200)) + QPoint(40, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    EXPECT_FALSE(close.isAccepted()) << "closed during a drag";
    // Letting go ends the drag, and the same dialog then accepts the close it has just refused.
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}
