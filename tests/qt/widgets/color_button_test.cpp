/*
 * Drives a colour button through its setters and through sent Qt events, and compares what it
 * stores, emits and paints. Signals are turned into lines of text in one list, so a single
 * comparison covers which ones came, with what values and in what order. The transparent state is
 * followed through all of this: it is reported as a zero colour, while the last real colour stays
 * readable. Pictures are read pixel by pixel at the borders where they change.
 */
#include "qt/widgets/color_button.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// The lambdas hold the list by reference, so the caller's list must outlive the emissions. The
// returned copy is taken before anything was emitted; the list passed in is the one to read.
QStringList record(ColorButton& b, QStringList& log)
{
    QObject::connect(&b, &ColorButton::ColorHueChanged,
                     [&log](int v) { log << QStringLiteral("hue %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorSatChanged,
                     [&log](int v) { log << QStringLiteral("sat %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorValChanged,
                     [&log](int v) { log << QStringLiteral("val %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorRedChanged,
                     [&log](int v) { log << QStringLiteral("red %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorGreenChanged,
                     [&log](int v) { log << QStringLiteral("green %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorBlueChanged,
                     [&log](int v) { log << QStringLiteral("blue %1").arg(v); });
    QObject::connect(&b, &ColorButton::ColorChanged,
                     [&log](QColor c) { log << QStringLiteral("colour ") + c.name(QColor::HexArgb); });
    return log;
}

} // namespace

TEST(ColorButton, ColoursAndTheTransparentState)
{
    use_fusion_style();
    ColorButton b;
    b.resize(60, 30);
    EXPECT_EQ(b.GetColor(), QColor(Qt::white));
    QStringList log;
    record(b, log);
    // Sets the starting colour; its signals are cleared so that the repeat below is judged alone.
    b.SetColor(QColor(255, 0, 0));
    log.clear();
    b.SetColor(QColor(255, 0, 0)); // the same colour: nothing
    EXPECT_TRUE(log.isEmpty());
    b.SetColor(QColor(255, 0, 0, 100)); // only alpha differs: stored, nothing emitted
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(b.GetColor().alpha(), 100);
    b.SetColor(QColor()); // invalid: ignored
    EXPECT_TRUE(log.isEmpty());

    b.SetColor(QColor(255, 0, 0));
    log.clear();
    // From (255, 0, 0) hue goes 0 to -1, saturation, value and red go 255 to 0. Green and blue
    // were 0 already, so they send nothing.
    b.SetTransparent();
    EXPECT_EQ(log.join(QStringLiteral(", ")),
              QStringLiteral("hue -1, sat 0, val 0, red 0, colour #00000000"));
    EXPECT_TRUE(b.IsTransparent());
    // The transparent state does not overwrite the stored colour.
    EXPECT_EQ(b.GetColor(), QColor(255, 0, 0));
    log.clear();
    b.SetTransparent();
    EXPECT_TRUE(log.isEmpty());
    // The stored colour was red all along, so no component differs and only the combined signal is
    // due.
    b.SetColor(QColor(255, 0, 0)); // back from transparent: only ColorChanged
    EXPECT_EQ(log, QStringList{QStringLiteral("colour #ffff0000")});
    b.SetColor(QColor(10, 20, 30, 0)); // alpha 0 enters the transparent state
    EXPECT_TRUE(b.IsTransparent());
}

TEST(ColorButton, PictureOfTheColourArea)
{
    use_fusion_style();
    ColorButton b;
    b.resize(60, 30);
    b.SetColor(QColor(200, 100, 50, 128));
    const QImage colour = b.GetPixmap().toImage();
    ASSERT_FALSE(colour.isNull());
    EXPECT_EQ(colour.size(), b.ColorRect().size());
    // Sampled one pixel in from the corner; the alpha of 128 does not reach the picture.
    EXPECT_EQ(colour.pixelColor(1, 1), QColor(200, 100, 50)); // shown opaque
    b.setEnabled(false);
    EXPECT_EQ(b.GetPixmap().toImage().pixelColor(1, 1), QColor(58, 58, 58)); // (200+100+50)/6

    b.setEnabled(true);
    b.SetTransparent();
    const QImage checker = b.GetPixmap().toImage();
    // Cells of 6 pixels, the first row and column 5 wide, the top-left one dark.
    EXPECT_EQ(checker.pixelColor(0, 0), QColor(102, 102, 102));
    // Column 4 ends the 5 pixel wide first cell, columns 5 to 10 form the next one, and column 11
    // starts the third, dark again.
    EXPECT_EQ(checker.pixelColor(4, 0), QColor(102, 102, 102));
    EXPECT_EQ(checker.pixelColor(5, 0), QColor(153, 153, 153));
    EXPECT_EQ(checker.pixelColor(10, 0), QColor(153, 153, 153));
    EXPECT_EQ(checker.pixelColor(11, 0), QColor(102, 102, 102));
    // Disabling greys a colour, but the checker keeps its light and dark values.
    b.setEnabled(false);
    EXPECT_EQ(b.GetPixmap().toImage().pixelColor(5, 0), QColor(153, 153, 153));
}

TEST(ColorButton, DropsDoubleClicksAndDragStarts)
{
    ColorButton b;
    b.resize(60, 30);
    b.show();
    QSignalSpy dropped(&b, &ColorButton::ColorDropped);
    QSignalSpy doubleClicked(&b, &ColorButton::MouseDoubleClicked);
    QSignalSpy dragStarted(&b, &ColorButton::DragStarted);
    QMimeData data;
    data.setColorData(QColor(0, 128, 255));
    // The enter event goes before the drop, as in a real drag, because Qt hands a drop to the
    // widget that accepted the enter.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &drop);
    EXPECT_EQ(b.GetColor(), QColor(0, 128, 255));
    ASSERT_EQ(dropped.count(), 1);
    // The signal carries the colour the button had before the drop, here the initial white; the
    // new one is read with GetColor.
    EXPECT_EQ(qvariant_cast<QColor>(dropped.at(0).at(0)), QColor(Qt::white));
    QMimeData text;
    text.setText(QStringLiteral("no colour"));
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &plain);
    EXPECT_FALSE(plain.isAccepted());

    QTest::mouseDClick(&b, Qt::LeftButton);
    EXPECT_EQ(doubleClicked.count(), 1);

    // Offscreen the drag ends at once: DragStarted comes after it.
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Moves far enough from the press at (10, 10), but with the right button held, which must not
    // start a drag.
    QMouseEvent right(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &right);
    EXPECT_EQ(dragStarted.count(), 0);
    const int d = QApplication::startDragDistance();
    // Moves exactly the start distance along one axis, so reaching the threshold is enough; it
    // need not be exceeded.
    QMouseEvent move(QEvent::MouseMove, QPointF(10 + d, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
    EXPECT_EQ(dragStarted.count(), 1);
}
