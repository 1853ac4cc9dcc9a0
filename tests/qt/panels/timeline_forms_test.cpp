// The timeline dock's and strip's forms offscreen, and the painter's timeline signals reaching the dock.
#include "timeline_test_support.h"

#include "qt/main_window/stylesheet_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using timeline_test::Rig;

// Finds each button by its object name, so renaming one in the form fails here. An empty text in
// the table marks a picture button, whose size is exact; a text marks a labelled one, whose width
// may grow.
TEST(TimelineDockForm, ButtonsHaveTheirSizesFocusAndFaces)
{
    Rig rig;
    // For a picture button the width is the exact one; for a labelled button it is only the lower
    // bound.
    struct Case {
        const char* name;
        int width;
        Qt::FocusPolicy focus;
        bool checkable;
        bool icon;
        const char* text;
        const char* tip;
    };
    const Case cases[] = {
        {"buttonStartPos", 28, Qt::ClickFocus, false, true, "", "Go to Start"},
        {"buttonPrevKf", 28, Qt::ClickFocus, false, true, "", "Previous Key"},
        {"buttonPrev", 28, Qt::ClickFocus, false, true, "", "Previous Frame"},
        {"buttonPlay", 28, Qt::NoFocus, true, true, "", "Play Animation"},
        {"buttonNext", 28, Qt::ClickFocus, false, true, "", "Next Frame"},
        {"buttonNextKf", 28, Qt::ClickFocus, false, true, "", "Next Key"},
        {"buttonEndPos", 28, Qt::ClickFocus, false, true, "", "Go to End"},
        {"buttonAddKeyframe", 28, Qt::ClickFocus, false, true, "", "Set Key"},
        {"buttonRemoveKeyframe", 28, Qt::ClickFocus, false, true, "", "Remove Keys"},
        {"buttonAutoKeyFrame", 60, Qt::ClickFocus, true, false, "Auto Key", "Auto-Keyframe"},
        {"buttonAllFields", 60, Qt::ClickFocus, true, false, "All Fields", "Keyframe All Fields"},
        {"buttonOpenSettings", 28, Qt::ClickFocus, false, true, "", "Open Scene Settings"},
    };
    for (const Case& c : cases) {
        auto* b = rig.dock->findChild<QPushButton*>(c.name);
        // Ends the test at the first missing button, because the checks below dereference the
        // pointer.
        ASSERT_NE(b, nullptr) << c.name;
        // The labelled buttons are 60 wide at the least and as wide as their labels in their font, with
        // room for the padding at both ends.
        if (*c.text) {
            EXPECT_GE(b->minimumWidth(), c.width) << c.name;
            EXPECT_EQ(b->minimumHeight(), 28) << c.name;
            // Maximum equals minimum, so a labelled button that had to grow past 60 still cannot
            // stretch with the dock.
            EXPECT_EQ(b->maximumSize(), QSize(b->minimumWidth(), 28)) << c.name;
            // Six pixels at each end: a label 70 pixels wide needs a button of at least 82.
            EXPECT_GE(b->minimumWidth() - b->fontMetrics().horizontalAdvance(b->text()), 2 * 6) << c.name;
            EXPECT_EQ(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed) << c.name;
        } else {
            EXPECT_EQ(b->minimumSize(), QSize(c.width, 28)) << c.name;
            EXPECT_EQ(b->maximumSize(), QSize(c.width, 28)) << c.name;
        }
        EXPECT_EQ(b->focusPolicy(), c.focus) << c.name;
        EXPECT_EQ(b->isCheckable(), c.checkable) << c.name;
        EXPECT_EQ(b->text(), QString(c.text)) << c.name;
        EXPECT_EQ(b->toolTip(), QString(c.tip)) << c.name << ": no action registered keeps the form's tip";
        // The images are real resources, not empty icons.
        EXPECT_EQ(!b->icon().pixmap(28, 28).isNull(), c.icon) << c.name;
    }
    auto* play = rig.dock->findChild<QPushButton*>("buttonPlay");
    // The same icon is asked for its two states. They are compared as images, since pixmaps have
    // no comparison by content.
    const QImage off = play->icon().pixmap(28, 28, QIcon::Normal, QIcon::Off).toImage();
    const QImage on = play->icon().pixmap(28, 28, QIcon::Normal, QIcon::On).toImage();
    EXPECT_NE(off, on) << "playing shows the stop face";
    EXPECT_TRUE(rig.dock->findChild<QPushButton*>("buttonAutoKeyFrame")->isChecked());
    EXPECT_EQ(rig.dock->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    EXPECT_EQ(rig.dock->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                        QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(rig.dock->objectName(), "TimelineDock");
    EXPECT_EQ(rig.dock->windowTitle(), "Timeline");
}

// With the program's style sheet the toggles show whether they are on: Auto Key and All Fields clicked off
// and on again look different, and the lit face is the one that is on.
TEST(TimelineDockForm, TheTogglesLookLitWhileOn)
{
    // The style sheet belongs to the whole application and would stay on for the tests that follow
    // in this process.
    StylesheetManager::Instance().Init();
    // Declared before the rig, so it is destroyed after it: the dock is gone when the plain style
    // returns. Being a destructor, it also runs when an ASSERT leaves the test early.
    struct PlainStyleAfter {
        ~PlainStyleAfter() { qApp->setStyleSheet(QString()); }
    } plainStyleAfter;
    Rig rig;
    rig.dock->resize(900, 120);
    rig.dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.dock.get()));
    // The mean brightness of the button's face, within its border.
    const auto face = [](QPushButton* b) {
        const QImage shot = b->grab().toImage();
        double sum = 0.0;
        int n = 0;
        // The four pixels left out on each side keep the border from weighing in. A 60 by 28 shot
        // is averaged over 52 by 20, or 1040 pixels.
        for (int y = 4; y < shot.height() - 4; ++y)
            for (int x = 4; x < shot.width() - 4; ++x) {
                sum += qGray(shot.pixel(x, y));
                ++n;
            }
        // A shot of eight pixels or fewer either way has no inner pixels and counts as black
        // instead of dividing by zero.
        return n > 0 ? sum / n : 0.0;
    };
    for (const char* name : {"buttonAutoKeyFrame", "buttonAllFields"}) {
        SCOPED_TRACE(name);
        auto* b = rig.dock->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr);
        // Brings either toggle to on, whatever state it starts in, so that the next click is sure
        // to turn it off.
        if (!b->isChecked())
            QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(b->isChecked());
        // Taken before the click that turns the button off; the comparison below needs both
        // states.
        const QImage onShot = b->grab().toImage();
        const double on = face(b);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_FALSE(b->isChecked());
        // The pointer left on the button would show its hover face.
        QTest::mouseMove(rig.dock.get(), QPoint(2, 2));
        const double off = face(b);
        EXPECT_NE(b->grab().toImage(), onShot) << "on and off look the same";
        // Grey runs from 0 to 255. Asking for ten levels more fixes the direction, which the
        // inequality above leaves open, and ignores slight differences.
        EXPECT_GT(on, off + 10.0) << "the face on is not the lit one: " << on << " against " << off;
        onShot.save(test_support::output_dir() + "/timeline_" + name + "_on.png");
        b->grab().save(test_support::output_dir() + "/timeline_" + name + "_off.png");
    }
}

// The step buttons act when the mouse goes down, before the release.
TEST(TimelineDockForm, StepButtonsActOnThePress)
{
    Rig rig;
    rig.dock->resize(700, 100);
    rig.dock->show();
    auto* next = rig.dock->findChild<QPushButton*>("buttonNext");
    rig.store().SetCurrentFrame(5);
    // Sends the press alone, so the step to 6 is seen before any release. A second step on the
    // release would give 7.
    QTest::mousePress(next, Qt::LeftButton);
    EXPECT_EQ(rig.store().currentFrame, 6);
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_EQ(rig.store().currentFrame, 6) << "the release does not step again";
}

// The keyboard's timeline commands come as the painter's signals and do what the buttons do; nothing
// while a render runs.
TEST(TimelineDockControls, PainterSignalsStepPlayAndJumpUnlessRendering)
{
    Rig rig;
    AnimationManager& store = rig.store();
    PainterQtInterface& p = rig.painter;
    // The keys lie on different fields, so from frame 25 the next key, 40, and the previous one,
    // 20, are found only by looking across both fields.
    store.SetKeyframe(rig.pos(0), Keyframe(20, {20.0f, 0.0f}), false);
    store.SetKeyframe(rig.pos(1), Keyframe(40, {40.0f, 0.0f}), false);
    auto* play = rig.dock->findChild<QPushButton*>("buttonPlay");
    struct Case {
        // Qt signals are public member functions, so a table can hold pointers to them and the
        // test can emit them from outside the painter.
        void (PainterQtInterface::*signal)();
        int from;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {&PainterQtInterface::NextFrame_signal, 7, 8, "next frame"},
        {&PainterQtInterface::PrevFrame_signal, 1, 100, "previous frame wraps"},
        {&PainterQtInterface::NextKeyframe_signal, 25, 40, "next key"},
        {&PainterQtInterface::PrevKeyframe_signal, 25, 20, "previous key"},
        {&PainterQtInterface::StartFrame_signal, 50, 1, "start"},
        {&PainterQtInterface::EndFrame_signal, 50, 100, "end"},
    };
    for (const Case& c : cases) {
        store.SetCurrentFrame(c.from);
        // The frame is read straight after, with no event loop between, so the dock has to act
        // within the emit.
        emit(p.*c.signal)();
        EXPECT_EQ(store.currentFrame, c.expected) << c.what;
        // Back to the starting frame before the render flag goes up; otherwise the frame would
        // still be where the first emit left it.
        store.SetCurrentFrame(c.from);
        store.renderMode = true;
        emit(p.*c.signal)();
        EXPECT_EQ(store.currentFrame, c.from) << c.what << " while rendering";
        // The store is shared by the whole process, and a flag left up would block the next row.
        store.renderMode = false;
    }
    emit p.PlayAnimation_signal();
    EXPECT_TRUE(play->isChecked());
    emit p.PlayAnimation_signal();
    EXPECT_FALSE(play->isChecked()) << "the second press stops";
    store.renderMode = true;
    emit p.PlayAnimation_signal();
    EXPECT_FALSE(play->isChecked()) << "no playback while rendering";
    store.renderMode = false;

    // Frame 60 holds no key yet, as the test set them only at 20 and 40, so one found there comes
    // from the command.
    store.SetCurrentFrame(60);
    emit p.AddKeyframe_signal();
    EXPECT_TRUE(store.GetKeyframe(rig.pos(0), 60)) << "the add command keys the fields";
}

TEST(TimelineWidgetForm, OnlyTheStripAndTheSliderGrow)
{
    // The strip stands alone here, outside the rig's dock. The rig still matters: its constructor
    // sets 96 DPI and resets the store before the strip is built.
    Rig rig;
    TimelineWidget strip;
    TimelineWidget* w = &strip;
    // Asked before the strip is shown: a child merely waiting for its parent does not count as
    // hidden, so this one was hidden explicitly.
    EXPECT_TRUE(w->findChild<QWidget*>("curveWidget")->isHidden());
    const char* boxes[] = {"spinboxMinFrames", "spinboxCurrentFrame", "spinboxMaxFrames", "spinboxMinTotal",
                           "spinboxMaxTotal"};
    const char* tips[] = {"Playback Range Start Time", "Current Time", "Playback Range End Time",
                          "Animation Start Time", "Animation End Time"};
    w->show();
    int rulerWidth[2] = {0, 0};
    int sliderWidth[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        // The two widths differ by 400, so the fixed parts cancel out when the passes are
        // subtracted.
        w->resize(pass == 0 ? 505 : 905, 103);
        // Lets the pending resize and layout events run before the widths are read.
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i) {
            auto* b = w->findChild<QSpinBox*>(boxes[i]);
            // At least 40 pixels, as wide as three figures need in the style: a fixed width, whatever the
            // room.
            EXPECT_GE(b->width(), 40) << boxes[i];
            EXPECT_EQ(b->width(), w->findChild<QSpinBox*>(boxes[4])->width()) << boxes[i];
            EXPECT_EQ(b->minimumWidth(), b->maximumWidth()) << boxes[i];
            EXPECT_EQ(b->toolTip(), tips[i]);
            // Without tracking, typing 120 does not report 1 and 12 as values on the way.
            EXPECT_FALSE(b->keyboardTracking());
            EXPECT_EQ(b->buttonSymbols(), QAbstractSpinBox::NoButtons);
        }
        rulerWidth[pass] = w->GetRuler()->width();
        sliderWidth[pass] = w->findChild<QWidget*>("slider")->width();
    }
    // The ruler and the slider each gain the full 400 pixels, so neither gives up room to the
    // other or to the boxes.
    EXPECT_EQ(rulerWidth[1] - rulerWidth[0], 400);
    EXPECT_EQ(sliderWidth[1] - sliderWidth[0], 400);
    // A 4-pixel gap on either side of the strip, beside the boxes.
    EXPECT_EQ(w->GetRuler()->x(), w->findChild<QSpinBox*>(boxes[0])->width() + 4);
}
