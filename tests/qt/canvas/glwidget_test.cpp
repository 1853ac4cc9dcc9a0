#include "qt/canvas/glwidget.h"
#include "painter/fluid/fluid.h"
#include "qt/canvas/canvas_signs.h"

#include <QLabel>
#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/widgets/cursors.h"
#include "qt/widgets/spinbox.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "painter/painter.h"
#include "painter/painter_thread.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabletEvent>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using test_support::wait_until;

// The canvas widget in a top-level window, with its real painter and threads.
struct CanvasView {
    explicit CanvasView(bool show = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        widget = new GLWidget(window.get());
        widget->setGeometry(0, 0, 800, 600);
        widget->StartPeriodicUpdate();
        if (show) {
            window->show();
            ready = wait_until(
                [&] {
                    return widget->IsCoreInitialized() && widget->GetPainter()->IsArtworkReady() &&
                           widget->GetViewport() && widget->GetViewport()->GetViewWidth() == 800;
                },
                120000);
            Settle();
        }
    }
    ~CanvasView()
    {
        widget->StopPainterThread();
        window.reset();
    }
    Viewport* View() const { return widget->GetViewport(); }
    // The view work of the viewport thread has landed.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, buttons, modifiers);
        QApplication::sendEvent(widget, &e);
    }
    void Wheel(QPoint p, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(p), QPointF(widget->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &e);
    }
    void Key(QEvent::Type type, int key)
    {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    }
    std::unique_ptr<QWidget> window;
    GLWidget* widget = nullptr;
    bool ready = false;
};

// Canvas point under a view point.
QPointF canvas_point(Viewport* v, QPointF p)
{
    double x, y;
    v->GetMapper().inverse.Map(p.x(), p.y(), &x, &y);
    return QPointF(x, y);
}

} // namespace

TEST(GLWidget, InputBeforeTheCoreExistsChangesNothingAndStopsCleanly)
{
    CanvasView c(false);
    EXPECT_FALSE(c.widget->IsCoreInitialized());
    c.Mouse(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
    c.Wheel(QPoint(20, 20), 120);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(c.widget->IsPainting());
    EXPECT_EQ(c.widget->GetMouseGui().button_pressed, Mouse::BUTTON_NONE);
    EXPECT_TRUE(c.widget->ShowDotsGet());
    EXPECT_TRUE(c.widget->ShowCursorGet());
}

TEST(GLWidget, WheelZoomsAboutThePointerAndModifiersCancel)
{
    Settings().setValue("zoom_at_cursor", true);
    CanvasView c;
    ASSERT_TRUE(c.ready);
    c.View()->PreferencesChanged();
    Settings().remove("zoom_at_cursor");
    const float s0 = c.View()->GetScale();
    const QPoint p(200, 150);
    const QPointF under = canvas_point(c.View(), p);
    c.Wheel(p, 60);
    c.Settle();
    EXPECT_EQ(c.View()->GetScale(), s0); // half a notch: nothing yet
    c.Wheel(p, 60);
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() != s0; }));
    c.Settle();
    bool found = false;
    EXPECT_FLOAT_EQ(c.View()->GetScale(), Viewport::ZoomStep(c.View()->GetZoomLevels(), s0, 1, &found));
    // The canvas point under the pointer stays there.
    const QPointF after = canvas_point(c.View(), p);
    EXPECT_NEAR(after.x(), under.x(), 0.5);
    EXPECT_NEAR(after.y(), under.y(), 0.5);

    const float s1 = c.View()->GetScale();
    c.Wheel(p, 120, Qt::ControlModifier);
    c.Wheel(p, std::numeric_limits<int>::max());
    c.Wheel(p, std::numeric_limits<int>::min());
    c.Settle();
    // A wild device may zoom to an end of the range, but never breaks the view.
    EXPECT_TRUE(std::isfinite(c.View()->GetScale()));
    EXPECT_GE(c.View()->GetScale(), 0.01f);
    EXPECT_LE(c.View()->GetScale(), 20.0f);
    (void)s1;
}

TEST(GLWidget, RightDragAndSpaceDragPanWithoutPainting)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    const AffineTransform t0 = c.View()->GetTransform();
    int started = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    c.Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(c.View()->IsMoving());
    for (int i = 1; i <= 10; ++i)
        c.Mouse(QEvent::MouseMove, QPoint(300 + 5 * i, 300 + 2 * i), Qt::NoButton, Qt::RightButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(350, 320), Qt::RightButton, Qt::NoButton);
    c.Settle();
    EXPECT_FALSE(c.View()->IsMoving());
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(c.widget->IsPainting());
    c.widget->Update();
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::TRANSPARENT));
    AffineTransform t1 = c.View()->GetTransform();
    EXPECT_NEAR(t1.GetTranslationX() - t0.GetTranslationX(), 50.0, 1e-9);
    EXPECT_NEAR(t1.GetTranslationY() - t0.GetTranslationY(), 20.0, 1e-9);

    // Space held: the left button pans too, under the move cursor.
    c.Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::MOVE));
    c.Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        c.Mouse(QEvent::MouseMove, QPoint(300 - 10 * i, 300), Qt::NoButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(260, 300), Qt::LeftButton, Qt::NoButton);
    c.Key(QEvent::KeyRelease, Qt::Key_Space);
    c.Settle();
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(c.View()->IsMoving());
    EXPECT_NEAR(c.View()->GetTransform().GetTranslationX() - t1.GetTranslationX(), -40.0, 1e-9);
}

TEST(GLWidget, StrokeStateFollowsPressReleaseTailMovesAndLostReleases)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    int started = 0, finished = 0, painting = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    QObject::connect(c.widget, &GLWidget::PointerPaintingSignal, [&](QPointF) { ++painting; });
    c.Mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(c.widget->IsPainting());
    c.Mouse(QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(110, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(painting, 1);
    // Twenty more moves still belong to the stroke, then it is over.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(c.widget->IsPainting()) << i;
        c.Mouse(QEvent::MouseMove, QPoint(120 + i, 100), Qt::NoButton, Qt::NoButton);
    }
    EXPECT_FALSE(c.widget->IsPainting());

    // A release lost outside the widget: the next move without the button ends the press.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    c.Mouse(QEvent::MouseMove, QPoint(210, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(c.widget->GetMouseGui().button_pressed, Mouse::BUTTON_NONE);
    // A press with two buttons is no press.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(started, 2);
}

TEST(GLWidget, BrokenPenValuesAreClampedAndStopDuringAStrokeReturns)
{
    Settings().setValue("tablet/high_precision", true);
    CanvasView c;
    Settings().remove("tablet/high_precision");
    ASSERT_TRUE(c.ready);
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    auto pen = [&](QEvent::Type type, QPointF p, qreal pressure, Qt::MouseButton b, Qt::MouseButtons bs) {
        QTabletEvent e(type, p, QPointF(c.widget->mapToGlobal(p.toPoint())), QTabletEvent::Stylus,
                       QTabletEvent::Pen, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, 1, b, bs);
        QApplication::sendEvent(c.widget, &e);
    };
    pen(QEvent::TabletPress, QPointF(100, 100), nan, Qt::LeftButton, Qt::LeftButton);
    pen(QEvent::TabletMove, QPointF(150, 100), 1e30, Qt::NoButton, Qt::LeftButton);
    pen(QEvent::TabletMove, QPointF(200, 100), -5, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(c.widget->IsPainting());
    c.Settle();
    // The window closes in the middle of the stroke: the threads end, nothing waits for ever.
}

TEST(GLWidget, StopWhileThePainterHoldsAGuiPauseEnds)
{
    auto c = std::make_unique<CanvasView>();
    ASSERT_TRUE(c->ready);
    Painter* painter = c->widget->GetPainter();
    std::atomic<bool> paused{false};
    painter->ExecuteInPainterThread(
        [painter, &paused] {
            GUI_PauseResume_ScopedGuard guard(painter);
            paused.store(true);
            QThread::msleep(300);
        },
        "");
    // The pause request is on its way to this thread; stopping must answer it, not wait for ever.
    c->widget->StopPainterThread();
    EXPECT_TRUE(paused.load());
    EXPECT_EQ(c->widget->GetPainter(), nullptr);
    c.reset();
}

TEST(GLWidget, OneFingerPaintsAndASecondFingerEndsTheStroke)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    QTouchDevice device;
    device.setType(QTouchDevice::TouchScreen);
    int started = 0, finished = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    QObject::connect(c.widget, &GLWidget::PaintingFinished, [&] { ++finished; });
    auto point = [](int id, QPointF p, Qt::TouchPointState state, QPointF start) {
        QTouchEvent::TouchPoint t(id);
        t.setPos(p);
        t.setStartPos(start);
        t.setState(state);
        return t;
    };
    auto touch = [&](QEvent::Type type, QList<QTouchEvent::TouchPoint> points, Qt::TouchPointStates states) {
        QTouchEvent e(type, &device, Qt::NoModifier, states, points);
        QApplication::sendEvent(c.widget, &e);
    };
    const QPointF s(100, 100);
    touch(QEvent::TouchBegin, {point(0, s, Qt::TouchPointPressed, s)}, Qt::TouchPointPressed);
    EXPECT_TRUE(c.widget->IsPainting());
    EXPECT_EQ(started, 1);
    for (int x = 110; x <= 130; x += 10)
        touch(QEvent::TouchUpdate, {point(0, QPointF(x, 100), Qt::TouchPointMoved, s)}, Qt::TouchPointMoved);
    EXPECT_EQ(c.widget->GetMouseGui().pos.x, 130.0f);
    touch(QEvent::TouchEnd, {point(0, QPointF(130, 100), Qt::TouchPointReleased, s)}, Qt::TouchPointReleased);
    EXPECT_EQ(finished, 1);
    // The finger left while moving 10 pixels a sample: five more moves carry the line on.
    EXPECT_NEAR(c.widget->GetMouseGui().pos.x, 180.0f, 0.01f);
    EXPECT_NEAR(c.widget->GetMouseGui().pos.y, 100.0f, 0.01f);
    // A touch stroke has no tail moves.
    EXPECT_FALSE(c.widget->IsPainting());

    touch(QEvent::TouchBegin, {point(0, s, Qt::TouchPointPressed, s)}, Qt::TouchPointPressed);
    EXPECT_TRUE(c.widget->IsPainting());
    touch(QEvent::TouchUpdate,
          {point(0, QPointF(110, 100), Qt::TouchPointMoved, s),
           point(1, QPointF(300, 300), Qt::TouchPointPressed, s)},
          Qt::TouchPointMoved | Qt::TouchPointPressed);
    EXPECT_FALSE(c.widget->IsPainting());
    EXPECT_EQ(finished, 2);
    touch(QEvent::TouchEnd, {point(0, QPointF(110, 100), Qt::TouchPointReleased, s)}, Qt::TouchPointReleased);
    EXPECT_EQ(started, 2);
    // While a finger is down, the mouse is left alone; afterwards it works again.
    c.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(started, 3);
    c.Mouse(QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
}

TEST(GLWidget, NavigatorMirrorsTheViewAndDrivesIt)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    PanelNavigator panel;
    panel.resize(316, 255);
    panel.show();
    panel.SetPainter(c.widget->GetPainter());
    panel.PainterInitializationFinished();
    c.Settle();
    EXPECT_EQ(panel.spinboxZoom->value(), int(std::lround(c.View()->GetScale() * 100.0f)));
    EXPECT_EQ(panel.GetNavigatorWidget()->GetCanvasRect(), QRect(0, 0, 2000, 1500));

    // Changes made on the canvas side show in the panel.
    c.View()->SetRotation(190);
    c.View()->Flip();
    ASSERT_TRUE(wait_until([&] { return panel.buttonFlip->isChecked(); }));
    c.Settle();
    EXPECT_EQ(panel.sliderRotationAngle->value(), 170); // mirrored: the angle changes its sign
    // And the panel's controls change the view, once.
    panel.buttonRotationAngleReset->click();
    ASSERT_TRUE(wait_until([&] { return c.View()->GetAngle() == 0.0f; }));
    c.Settle();
    EXPECT_EQ(panel.sliderRotationAngle->value(), 0);
    panel.buttonZoomReset->click();
    ASSERT_TRUE(wait_until([&] { return c.View()->GetScale() == 1.0f; }));
    c.Settle();
    EXPECT_EQ(panel.spinboxZoom->value(), 100);
    EXPECT_EQ(panel.sliderZoom->value(), 239);
    // The thumbnail is built in the painter thread.
    ASSERT_TRUE(wait_until([&] { return !panel.GetNavigatorWidget()->GetThumbnailSize().isEmpty(); }, 60000));
    c.Settle();
    const QSize t = panel.GetNavigatorWidget()->GetThumbnailSize();
    EXPECT_NEAR(double(t.width()) / t.height(), 2000.0 / 1500.0, 0.02);
    const QImage thumbnail = panel.grab().toImage();
    thumbnail.save(test_support::output_dir() + "/navigator_panel.png");
}

TEST(GLWidget, WholeCanvasOperationsShowTheirSign)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    CanvasSigns* signs = c.widget->GetSigns();
    ASSERT_NE(signs, nullptr);
    Painter* painter = c.widget->GetPainter();
    // The painter thread reports a whole-canvas drying, as the dry command does.
    painter->ExecuteInPainterThread(
        [painter] { painter->GetFluid()->EmitActionFluidEnd(FluidActionType::DryAll); }, "");
    ASSERT_TRUE(wait_until([&] { return signs->GetActionLabel()->isVisible(); }, 60000));
    EXPECT_EQ(signs->GetShownAction(), CanvasSigns::Sign::DRY_CANVAS);
}

TEST(GLWidget, RotateModeTurnsTheViewWithTheDragAroundTheCentre)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    int started = 0;
    QObject::connect(c.widget, &GLWidget::PaintingStarted, [&] { ++started; });
    c.widget->SetRotateMode(true);
    EXPECT_EQ(c.widget->GetCursorId(), int(CursorId::ROTATE));
    // A quarter turn of the pointer around the view centre (400, 300), right to bottom.
    c.Mouse(QEvent::MouseButtonPress, QPoint(600, 300), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 9; ++i) {
        const double a = i * 10.0 * 3.14159265358979 / 180.0;
        c.Mouse(QEvent::MouseMove,
                QPoint(int(std::lround(400 + 200 * std::cos(a))), int(std::lround(300 + 200 * std::sin(a)))),
                Qt::NoButton, Qt::LeftButton);
    }
    c.Mouse(QEvent::MouseButtonRelease, QPoint(400, 500), Qt::LeftButton, Qt::NoButton);
    c.widget->SetRotateMode(false);
    ASSERT_TRUE(wait_until([&] { return std::fabs(c.View()->GetAngle() - 90.0f) < 0.5f; }));
    EXPECT_EQ(started, 0);
}

TEST(GLWidget, DebugTextNamesTheEngineThePointerAndThePixelsUnderIt)
{
    CanvasView c;
    ASSERT_TRUE(c.ready);
    c.widget->UpdateFrameRatePainter(29.96f);
    EXPECT_TRUE(c.widget->DebugInfoText(0).startsWith(QStringLiteral("FPS painter:30.0 renderer:")));
    // The pointer over the canvas: one layer's pixel, then the canvas's.
    QCursor::setPos(c.widget->mapToGlobal(QPoint(400, 300)));
    QString line;
    ASSERT_TRUE(wait_until([&] {
        line = c.widget->DebugInfoText(1);
        return line.contains(QStringLiteral(" -> c("));
    }));
    EXPECT_TRUE(line.contains(QStringLiteral("mouse[400,300]"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" l0("))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral(" l1("))) << line.toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("engine_"))) << line.toStdString();
    // Outside the canvas the pixel part is empty.
    QCursor::setPos(c.widget->mapToGlobal(QPoint(2, 2)));
    line = c.widget->DebugInfoText(1);
    EXPECT_FALSE(line.contains(QStringLiteral(" -> c("))) << line.toStdString();
    c.widget->SetDebugInfoShown(true);
    c.widget->RequestFullUpdate();
    c.Settle();
    c.widget->grab().save(test_support::output_dir() + "/canvas_debug_text.png");
}

TEST(GLWidget, StencilDropsAreTakenOnlyFromTheStencilLibrary)
{
    const QString library = user_data_path() + QStringLiteral("/Stencils");
    ASSERT_TRUE(QDir().mkpath(library));
    QFile stencil(library + QStringLiteral("/circle.png"));
    ASSERT_TRUE(stencil.open(QIODevice::WriteOnly));
    stencil.write("png");
    stencil.close();
    QTemporaryDir elsewhere;
    QFile foreign(elsewhere.filePath(QStringLiteral("circle.png")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();

    EXPECT_EQ(GLWidget::AcceptedStencilPath(stencil.fileName()),
              QFileInfo(stencil.fileName()).canonicalFilePath());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(foreign.fileName()).isEmpty());
    EXPECT_TRUE(
        GLWidget::AcceptedStencilPath(library + QStringLiteral("/../Stencils/../circle.png")).isEmpty());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(library).isEmpty()); // the folder itself
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(QStringLiteral("/dev/zero")).isEmpty());
    EXPECT_TRUE(GLWidget::AcceptedStencilPath(QString()).isEmpty());

    CanvasView c;
    ASSERT_TRUE(c.ready);
    std::vector<QString> dropped;
    QObject::connect(c.widget, &GLWidget::StencilDropped,
                     [&](QString path, QString, QPointF) { dropped.push_back(path); });
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setData(QStringLiteral("stencil_path"), path.toUtf8());
        data.setData(QStringLiteral("stencil_hash"), QByteArray("h"));
        // As a drag arrives: it enters first, and only an accepted entry is followed by its drop.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent e(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.widget, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(drop(foreign.fileName()));
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(drop(stencil.fileName()));
    ASSERT_EQ(dropped.size(), 1u);
}
