#include "model/layers/canvas.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/selection_shapes.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include <cmath>
#include <memory>

namespace {

// Pointer input goes through the window (the widget overloads of QTest move the real cursor instead of
// sending moves); the windows here are top-level, so window and widget coordinates agree.

// A picture as the content: a gradient so that turns and mirrorings show in the screenshots.
class PictureBehaviour : public BitmapBehaviour {
public:
    PictureBehaviour(int w, int h)
    {
        mImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&mImage);
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        p.fillRect(mImage.rect(), g);
    }
    int GetType() const override { return 2; }
    void Cancel() override { ++cancels; }
    void Confirm(const AffineTransformMapper& m) override
    {
        ++confirms;
        confirmed = m;
    }
    int cancels = 0, confirms = 0;
    AffineTransformMapper confirmed;
};

// The canvas stand-in: a window that takes touches and pinches and paints the overlays it holds, as
// the canvas widget does.
class CanvasHost : public QWidget {
public:
    CanvasHost()
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        grabGesture(Qt::PinchGesture);
    }
    std::vector<GLWidgetOverlay*> overlays;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(60, 60, 60));
        for (GLWidgetOverlay* o : overlays)
            o->Paint(event, &p);
    }
};

struct OverlayWindow {
    OverlayWindow()
    {
        DpiManager::Instance().SetDpi(96.0f);
        host.setGeometry(100, 100, 600, 400);
        overlay.setParent(&host);
        host.overlays.push_back(&overlay);
        host.show();
        shown = QTest::qWaitForWindowExposed(&host, 60000);
        picture = std::make_shared<PictureBehaviour>(200, 100);
        // The picture at (100, 100) of the window.
        overlay.Open(picture, nullptr, AffineTransformMapper(), AffineTransformMapper(),
                     AffineTransform(0, 1, 1, 1, 1, 100, 100));
        overlay.GetSnapHandler()->mEnabled = false;
        QApplication::processEvents();
    }
    ~OverlayWindow() { overlay.setParent(nullptr); }
    QPointF Map(QPointF content) const { return overlay.GetTransform().ToQTransform().map(content); }
    void Shot(const char* name)
    {
        host.repaint();
        host.grab().save(test_support::output_dir() + "/" + name + ".png");
    }
    CanvasHost host;
    TransformOverlay overlay;
    std::shared_ptr<PictureBehaviour> picture;
    bool shown = false;
};

} // namespace

TEST(TransformOverlayWindow, MouseScalesRotatesMovesAndConfirms)
{
    OverlayWindow w;
    ASSERT_TRUE(w.shown);
    ASSERT_TRUE(w.overlay.isVisible());
    w.Shot("transform_overlay_1_opened");

    // The bottom-right handle (pulled one pixel inside) dragged out by half the size.
    QTest::mousePress(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(299, 199));
    QTest::mouseMove(w.host.windowHandle(), QPoint(350, 225));
    QTest::mouseMove(w.host.windowHandle(), QPoint(400, 250));
    w.Shot("transform_overlay_2_scaling");
    QTest::mouseRelease(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 250));
    EXPECT_NEAR(w.overlay.GetTransform().GetScaleX(), 1.5, 1e-9);
    EXPECT_NEAR(w.Map(QPointF(200, 100)).x(), 400.0, 1e-9);
    EXPECT_NEAR(w.Map(QPointF(0, 0)).x(), 100.0, 1e-9);

    // A drag in the band right of the frame turns the picture about its centre.
    const QPointF c = w.Map(QPointF(100, 50));
    QTest::mousePress(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier, (c + QPointF(175, 0)).toPoint());
    QTest::mouseMove(w.host.windowHandle(), (c + QPointF(175, 60)).toPoint());
    QTest::mouseMove(w.host.windowHandle(), (c + QPointF(160, 110)).toPoint());
    QTest::mouseRelease(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        (c + QPointF(160, 110)).toPoint());
    EXPECT_GT(w.overlay.GetTransform().GetRotation(), 20.0);
    EXPECT_NEAR(w.Map(QPointF(100, 50)).x(), c.x(), 1e-6);
    EXPECT_NEAR(w.Map(QPointF(100, 50)).y(), c.y(), 1e-6);

    // A drag inside moves it.
    QTest::mousePress(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
    QTest::mouseMove(w.host.windowHandle(), (c + QPointF(-20, 10)).toPoint());
    QTest::mouseMove(w.host.windowHandle(), (c + QPointF(-40, 20)).toPoint());
    QTest::mouseRelease(w.host.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        (c + QPointF(-40, 20)).toPoint());
    EXPECT_NEAR(w.Map(QPointF(100, 50)).x(), c.toPoint().x() - 40, 1.0);
    w.Shot("transform_overlay_3_scaled_turned_moved");

    // Return confirms once with what is shown.
    const QTransform shown = w.overlay.GetTransform().ToQTransform();
    QTest::keyClick(&w.host, Qt::Key_Return);
    EXPECT_EQ(w.picture->confirms, 1);
    EXPECT_FALSE(w.overlay.isVisible());
    EXPECT_EQ(to_qtransform(w.picture->confirmed), shown);
}

TEST(TransformOverlayWindow, TwoFingerPinchScalesThePictureAndFoldsAtTheEnd)
{
    OverlayWindow w;
    ASSERT_TRUE(w.shown);
    QSignalSpy finished(&w.overlay, &TransformOverlayInterface::TransformationFinished);
    QSignalSpy changed(&w.overlay, &TransformOverlayInterface::TransformationChanged);
    QTouchDevice* device = QTest::createTouchDevice();
    // Two fingers on the picture, spread to twice their distance about their middle (200, 150).
    const QPoint a(170, 150), b(230, 150);
    QTest::touchEvent(&w.host, device).press(0, a, &w.host).press(1, b, &w.host);
    for (int i = 1; i <= 10; ++i) {
        const QPoint d(3 * i, 0);
        QTest::touchEvent(&w.host, device).move(0, a - d, &w.host).move(1, b + d, &w.host);
    }
    w.Shot("transform_overlay_4_pinching");
    QTest::touchEvent(&w.host, device)
        .release(0, a - QPoint(30, 0), &w.host)
        .release(1, b + QPoint(30, 0), &w.host);
    ASSERT_TRUE(test_support::wait_until([&]() { return finished.count() > 0; }));
    const AffineTransform t = w.overlay.GetTransform();
    EXPECT_NEAR(t.GetScaleX(), 2.0, 0.05);
    EXPECT_NEAR(t.GetScaleY(), t.GetScaleX(), 1e-9);
    // Scaled about the fingers' middle: that point stays where it was.
    const QPointF middle = t.ToQTransform().map(QPointF(100, 50));
    EXPECT_NEAR(middle.x(), 200.0, 2.0);
    EXPECT_NEAR(middle.y(), 150.0, 2.0);
    EXPECT_GE(changed.count(), 1);
    w.Shot("transform_overlay_5_pinched");

    // The gesture is folded in: Esc restores the content through the behaviour and closes (keys wait
    // until the fingers are seen gone).
    ASSERT_TRUE(test_support::wait_until([&]() { return !w.overlay.GetTouchHandler().multiTouch; }));
    QTest::keyClick(&w.host, Qt::Key_Escape);
    EXPECT_EQ(w.picture->cancels, 1);
    EXPECT_FALSE(w.overlay.isVisible());
}

TEST(SelectionPolygonWindow, ClosedPolygonVertexIsDraggedThenAccepted)
{
    DpiManager::Instance().SetDpi(96.0f);
    Canvas canvas(300.0f, 200.0f, QStringLiteral("Test"));
    Viewport viewport(&canvas, nullptr);
    CanvasHost host;
    host.setGeometry(100, 100, 300, 200);
    SelectionOverlay selection(
        nullptr, [&viewport]() { return &viewport; }, nullptr, nullptr, nullptr);
    selection.setParent(&host);
    host.overlays.push_back(&selection);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60000));
    viewport.Resize(300, 200, 0, 0);
    viewport.Update();
    selection.Reset(300, 200);
    selection.Enable();
    selection.CreateSelectionPolygon();
    const AffineTransformMapper m = viewport.GetMapper();
    auto view = [&m](double x, double y) {
        double vx = 0.0, vy = 0.0;
        m.forward.Map(x, y, &vx, &vy);
        return QPoint(int(std::lround(vx)), int(std::lround(vy)));
    };
    for (const QPoint& p : {view(50, 50), view(250, 50), view(150, 150)})
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::keyClick(&host, Qt::Key_Return);
    EXPECT_FALSE(selection.HasSelection()) << "the closed polygon is still being edited";

    // The bottom vertex dragged down by 40, then a click away accepts.
    QTest::mouseMove(host.windowHandle(), view(150, 150));
    QTest::mousePress(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, view(150, 150));
    QTest::mouseMove(host.windowHandle(), view(150, 170));
    QTest::mouseMove(host.windowHandle(), view(150, 190));
    QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, view(150, 190));
    host.repaint();
    host.grab().save(test_support::output_dir() + "/selection_polygon_1_vertex_dragged.png");
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, view(20, 180));
    ASSERT_TRUE(selection.HasSelection());
    const QImage mask = selection.GetSelectionMask();
    EXPECT_EQ(qGray(mask.pixel(150, 175)), 255) << "inside the dragged tip";
    EXPECT_EQ(qGray(mask.pixel(150, 100)), 255);
    EXPECT_EQ(qGray(mask.pixel(40, 150)), 0);
    host.repaint();
    host.grab().save(test_support::output_dir() + "/selection_polygon_2_accepted.png");
    selection.setParent(nullptr);
}
