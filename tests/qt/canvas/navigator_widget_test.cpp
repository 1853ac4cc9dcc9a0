#include "qt/canvas/navigator_widget.h"

#include "canvas_only_painter.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <memory>

namespace {

struct Signals {
    explicit Signals(NavigatorWidget* w)
    {
        QObject::connect(w, &NavigatorWidget::Scaled, [this](float v) { scaled.push_back(v); });
        QObject::connect(w, &NavigatorWidget::Moved, [this](int x, int y, int px, int py) {
            moved.push_back({x, y, px, py});
        });
        QObject::connect(w, &NavigatorWidget::MovingFinished, [this] { ++finished; });
        QObject::connect(w, &NavigatorWidget::Resized, [this](int, int) { ++resized; });
    }
    std::vector<float> scaled;
    std::vector<std::array<int, 4>> moved;
    int finished = 0;
    int resized = 0;
};

void wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent e(QPointF(10, 10), QPointF(w->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(NavigatorWidget, ThumbnailKeepsTheAspectRatioAndCentres)
{
    struct Case {
        QSize canvas;
        QSize thumbnail;
        QPointF pos;
    } cases[] = {{QSize(2000, 1000), QSize(311, 155), QPointF(0, 55)},
                 {QSize(1000, 2000), QSize(132, 265), QPointF(89.5, 0)}};
    for (const Case& c : cases) {
        CanvasOnlyPainter painter(c.canvas.width(), c.canvas.height());
        NavigatorWidget w;
        w.resize(311, 265);
        Signals s(&w);
        w.SetPainter(&painter);
        EXPECT_EQ(s.resized, 0); // no canvas rectangle yet
        w.SetCanvasRect(QRect(QPoint(0, 0), c.canvas));
        EXPECT_EQ(s.resized, 1);
        EXPECT_EQ(w.GetThumbnailSize(), c.thumbnail);
        EXPECT_EQ(w.GetThumbnailPosition(), c.pos);
    }
}

// A thumbnail sized while the widget had no height (or whose sizing job the painter never ran) must not
// stay empty once the widget and the canvas both have a size: the next refresh sizes it.
TEST(NavigatorWidget, AThumbnailSizedWhileTheCanvasHadNoSizeRecoversOnTheNextRefresh)
{
    CanvasOnlyPainter painter(0, 0);
    NavigatorWidget w;
    w.resize(311, 0);
    w.SetPainter(&painter);
    w.SetCanvasRect(QRect(0, 0, 2000, 1000)); // the job sees a canvas without pixels
    w.resize(311, 265);                       // hidden: the resize event waits for a show
    painter.canvas->Resize(2000.0f, 1000.0f, Units::PIXELS);
    w.UpdateCanvasThumbnail(); // the periodic refresh after the next render
    EXPECT_EQ(w.GetCanvasRect(), QRect(0, 0, 2000, 1000));
    EXPECT_EQ(w.GetThumbnailSize(), QSize(311, 155));
}

TEST(NavigatorWidget, ShowsTheCanvasScaledAndTheVisibleArea)
{
    CanvasOnlyPainter painter(400, 200);
    ColorA<unsigned char> red;
    red.r = 220, red.g = 0, red.b = 0, red.a = 255;
    painter.canvas->FillBox(BoundingBox<int>(0, 0, 199, 199), red);
    NavigatorWidget w;
    w.resize(200, 200);
    w.SetPainter(&painter);
    w.SetCanvasRect(QRect(0, 0, 400, 200));
    w.SetTransform(QTransform::fromScale(0.5, 0.5));
    w.SetViewportRect(QRectF(0, 0, 100, 100)); // the view shows the canvas's left half
    w.show();
    const QImage grab = w.grab().toImage();
    grab.save(test_support::output_dir() + "/navigator_thumbnail.png");
    ASSERT_EQ(w.GetThumbnailSize(), QSize(200, 100));
    // Left half red, right half transparent canvas over the widget's background.
    const QColor left = grab.pixelColor(50, 75);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.green(), 20);
    EXPECT_NE(grab.pixelColor(150, 75), left);
    // The outline of the visible area runs along x = 100 (white inside, black outside).
    bool bright = false;
    for (int x = 95; x <= 100; ++x)
        bright = bright || grab.pixelColor(x, 100).lightness() > 200;
    EXPECT_TRUE(bright);
}

TEST(NavigatorWidget, WheelStepsAndDragsAreReportedInCanvasPoints)
{
    CanvasOnlyPainter painter(2000, 1000);
    NavigatorWidget w;
    w.resize(200, 200);
    Signals s(&w);
    w.SetPainter(&painter);
    w.SetCanvasRect(QRect(0, 0, 2000, 1000));
    w.SetViewportRect(QRectF(0, 0, 100, 100));
    wheel(&w, 40);
    wheel(&w, 40);
    EXPECT_TRUE(s.scaled.empty());
    wheel(&w, 40);
    ASSERT_EQ(s.scaled.size(), 1u);
    EXPECT_EQ(s.scaled[0], 1.0f);
    wheel(&w, 240);
    EXPECT_EQ(s.scaled.back(), 2.0f);
    wheel(&w, -120);
    EXPECT_EQ(s.scaled.back(), -1.0f);
    wheel(&w, 120, Qt::ControlModifier);
    EXPECT_EQ(s.scaled.size(), 3u);
    wheel(&w, 119);
    EXPECT_EQ(s.scaled.size(), 3u);
    wheel(&w, -119); // back to zero for the next test
    wheel(&w, 120, Qt::AltModifier);
    EXPECT_EQ(s.scaled.size(), 4u);

    // Thumbnail 200 x 100 at (0, 50): 10 canvas pixels per thumbnail pixel.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 60), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QMouseEvent outside(QEvent::MouseMove, QPointF(250, 60), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &outside);
    EXPECT_TRUE(s.moved.empty());
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 65), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    ASSERT_EQ(s.moved.size(), 1u);
    EXPECT_EQ(s.moved[0], (std::array<int, 4>{200, 150, 100, 100}));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 65), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    QApplication::sendEvent(&w, &release);
    EXPECT_EQ(s.finished, 2);
}
