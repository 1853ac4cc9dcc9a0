// Touch on the stencil overlay, as its filter on the canvas sees it: which touches drag the stencil,
// which open the menu, which are reported as beside the stencil, which go on to the canvas, and the
// hand-over of a running touch between the canvas and the overlay.
#include "qt/canvas/stencil_overlay.h"

#include "model/stencils/stencil_content.h"
#include "qt/canvas/stencil_behaviour.h"
#include "qt/widgets/dpi_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTouchEvent>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace {

QTouchDevice* touch_device(QTouchDevice::DeviceType type)
{
    // Devices are registered for the run; one of each kind is enough.
    static QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
    static QTouchDevice* pad = QTest::createTouchDevice(QTouchDevice::TouchPad);
    return type == QTouchDevice::TouchPad ? pad : screen;
}

struct Finger {
    QPointF start, now;
    Qt::TouchPointState state;
};

QTouchEvent touch(QEvent::Type type, QTouchDevice* device, const std::vector<Finger>& fingers)
{
    QList<QTouchEvent::TouchPoint> points;
    Qt::TouchPointStates states;
    int id = 0;
    for (const Finger& f : fingers) {
        QTouchEvent::TouchPoint p(id++);
        p.setStartPos(f.start);
        p.setPos(f.now);
        p.setLastPos(f.now);
        p.setState(f.state);
        states |= f.state;
        points.append(p);
    }
    return QTouchEvent(type, device, Qt::NoModifier, states, points);
}

// A 200 x 100 stencil at (100, 50) under an identity view, its overlay over a plain canvas widget.
struct TouchedOverlay {
    explicit TouchedOverlay(bool moveCanvasHeld = false) : held(moveCanvasHeld)
    {
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
        auto mask = std::make_shared<QImage>(200, 100, QImage::Format_Grayscale8);
        mask->fill(0);
        content = std::make_shared<StencilContent>(mask, QString(), QString());
        behaviour = std::make_shared<StencilBehaviour>(content, QColor(245, 40, 0), 0.6f);
        StencilOverlay::Hooks hooks;
        hooks.moveCanvasHeld = [this]() { return held; };
        hooks.canvasTouch = [this](bool on) { canvasTouch = on; };
        hooks.handTouchBack = [this]() { ++handedBack; };
        hooks.removeShortcut = [this]() { return removeKey; };
        canvas.resize(600, 400);
        canvas.setAttribute(Qt::WA_AcceptTouchEvents);
        overlay = new StencilOverlay(nullptr, hooks);
        overlay->setParent(&canvas);
        canvas.show();
        overlay->Open(behaviour, nullptr, AffineTransformMapper(), AffineTransformMapper(),
                      AffineTransform(0.0, 1.0, 1.0, 1.0, 1.0, 100.0, 50.0));
        overlay->LayoutHandlePanel(
            compose_mappers(mapper_of(overlay->GetTransform()), AffineTransformMapper()));
        QObject::connect(overlay, &StencilOverlay::StencilOutsidePressed,
                         [this](QPoint p) { outside.push_back(p); });
        started = std::make_unique<QSignalSpy>(overlay, &TransformOverlayInterface::TransformationStarted);
        finished = std::make_unique<QSignalSpy>(overlay, &TransformOverlayInterface::TransformationFinished);
    }
    // What the canvas would do with the event: true when the overlay withholds it.
    bool Send(QEvent::Type type, QTouchDevice::DeviceType device, const std::vector<Finger>& fingers)
    {
        QTouchEvent e = touch(type, touch_device(device), fingers);
        e.ignore();
        withheld = false;
        QCoreApplication::sendEvent(&canvas, &e);
        return withheld;
    }
    QPointF Offset() const { return overlay->GetTransform().ToQTransform().map(QPointF(0, 0)); }

    // The canvas stand-in notes whether an event got past the overlay's filter.
    class Canvas : public QWidget {
    public:
        explicit Canvas(TouchedOverlay* owner) : mOwner(owner) {}
        bool event(QEvent* e) override
        {
            // The canvas's own recogniser takes every touch that gets this far.
            if (e->type() >= QEvent::TouchBegin && e->type() <= QEvent::TouchEnd) {
                mOwner->reached = true;
                e->accept();
                return true;
            }
            return QWidget::event(e);
        }
        TouchedOverlay* mOwner;
    };

    bool held = false;
    bool canvasTouch = false;
    int handedBack = 0;
    QString removeKey = QStringLiteral("Backspace");
    bool withheld = false;
    bool reached = false;
    std::vector<QPoint> outside;
    std::shared_ptr<StencilContent> content;
    std::shared_ptr<StencilBehaviour> behaviour;
    Canvas canvas{this};
    StencilOverlay* overlay = nullptr;
    std::unique_ptr<QSignalSpy> started, finished;
};

} // namespace

TEST(StencilOverlayTouch, TheFirstTouchIsRoutedByWhereItLandsAndWhatIsHeld)
{
    enum Where { Pixels, MoveHandle, MenuHandle, PanelBackground, Beside };
    struct Case {
        const char* name;
        QTouchDevice::DeviceType device;
        Where where;
        bool held, deselected, viewMoving;
        // Expected: the canvas does not see the touch, a drag started, the menu waits for the
        // finger, the press was reported beside the stencil, the touch began beside it (touch pad).
        bool withheld, drag, menu, reported, beganOutside;
    };
    const auto S = QTouchDevice::TouchScreen, P = QTouchDevice::TouchPad;
    const Case cases[] = {
        {"finger on the pixels drags", S, Pixels, false, false, false, true, true, false, false, false},
        {"held key changes nothing outside the panel", S, Pixels, true, false, false, true, true, false,
         false, false},
        {"finger on the move handle drags", S, MoveHandle, false, false, false, true, true, false, false,
         false},
        {"finger on the menu handle waits to lift", S, MenuHandle, false, false, false, true, false, true,
         false, false},
        {"held key leaves the panel to the canvas", S, MenuHandle, true, false, false, true, false, false,
         false, false},
        {"panel background does nothing", S, PanelBackground, false, false, false, true, false, false, false,
         false},
        {"finger beside the stencil is reported", S, Beside, false, false, false, true, false, false, true,
         false},
        {"touch pad beside the stencil is only marked", P, Beside, false, false, false, true, false, false,
         false, true},
        {"touch pad on the pixels presses nothing yet", P, Pixels, false, false, false, true, false, false,
         false, false},
        {"deselected overlay lets the touch through", S, Pixels, false, true, false, false, false, false,
         false, false},
        {"a moving view leaves the touch to the canvas", S, Pixels, false, false, true, false, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchedOverlay o(c.held);
        if (c.deselected)
            o.overlay->Deselect();
        o.overlay->mViewportMoving = c.viewMoving;
        const QPoint panel = o.overlay->GetPanelRect().center();
        const QPointF at = c.where == Pixels            ? QPointF(150, 100)
                           : c.where == MoveHandle      ? QPointF(o.overlay->GetMoveHandleCentre())
                           : c.where == MenuHandle      ? QPointF(o.overlay->GetMenuHandleCentre())
                           : c.where == PanelBackground ? QPointF(panel.x() + 1, panel.y() + 1)
                                                        : QPointF(450.5, 320.25);
        o.reached = false;
        QTouchEvent e = touch(QEvent::TouchBegin, touch_device(c.device), {{at, at, Qt::TouchPointPressed}});
        QCoreApplication::sendEvent(&o.canvas, &e);
        EXPECT_EQ(!o.reached, c.withheld);
        EXPECT_EQ(o.started->count() > 0, c.drag);
        EXPECT_EQ(o.overlay->IsMenuPressedByTouch(), c.menu);
        EXPECT_EQ(!o.outside.empty(), c.reported);
        if (c.reported) {
            EXPECT_EQ(o.outside.front(), QPoint(451, 320));
        }
        EXPECT_EQ(o.overlay->IsTouchBeganOutside(), c.beganOutside);
        // While a finger drags the stencil the canvas's own recogniser sits out.
        EXPECT_EQ(o.canvasTouch, !c.drag);
        EXPECT_FALSE(o.overlay->GetMenu()->isVisible());
    }
}

TEST(StencilOverlayTouch, OneFingerMovesTheStencilWhileTheCanvasSitsOut)
{
    TouchedOverlay o;
    const QPointF a(150, 100);
    QTouchEvent begin =
        touch(QEvent::TouchBegin, touch_device(QTouchDevice::TouchScreen), {{a, a, Qt::TouchPointPressed}});
    QCoreApplication::sendEvent(&o.canvas, &begin);
    for (int i = 1; i <= 4; ++i) {
        o.reached = false;
        const QPointF b = a + QPointF(10.0 * i, 5.0 * i);
        QTouchEvent move = touch(QEvent::TouchUpdate, touch_device(QTouchDevice::TouchScreen),
                                 {{a, b, Qt::TouchPointMoved}});
        QCoreApplication::sendEvent(&o.canvas, &move);
        EXPECT_FALSE(o.reached);
    }
    EXPECT_FALSE(o.canvasTouch);
    const QPointF end = a + QPointF(40, 20);
    QTouchEvent release =
        touch(QEvent::TouchEnd, touch_device(QTouchDevice::TouchScreen), {{a, end, Qt::TouchPointReleased}});
    QCoreApplication::sendEvent(&o.canvas, &release);
    EXPECT_NEAR(o.Offset().x(), 140.0, 0.5);
    EXPECT_NEAR(o.Offset().y(), 70.0, 0.5);
    EXPECT_EQ(o.finished->count(), 1);
    EXPECT_TRUE(o.canvasTouch);
    EXPECT_EQ(o.handedBack, 0);
}

TEST(StencilOverlayTouch, DeselectingHandsOnlyARunningTouchThatMissedTheStencilBack)
{
    {
        // A finger beside the stencil: reported, deselected, and the canvas goes on with it.
        TouchedOverlay o;
        QObject::connect(o.overlay, &StencilOverlay::StencilOutsidePressed,
                         [&o](QPoint) { o.overlay->Deselect(); });
        const QPointF at(450, 320);
        QTouchEvent e = touch(QEvent::TouchBegin, touch_device(QTouchDevice::TouchScreen),
                              {{at, at, Qt::TouchPointPressed}});
        o.reached = false;
        QCoreApplication::sendEvent(&o.canvas, &e);
        EXPECT_TRUE(o.overlay->IsDeselected());
        EXPECT_EQ(o.handedBack, 1);
        // From now on the touch reaches the canvas.
        QTouchEvent move = touch(QEvent::TouchUpdate, touch_device(QTouchDevice::TouchScreen),
                                 {{at, at + QPointF(5, 5), Qt::TouchPointMoved}});
        o.reached = false;
        QCoreApplication::sendEvent(&o.canvas, &move);
        EXPECT_TRUE(o.reached);
    }
    {
        // A mouse press that deselects hands back nothing: the next touch starts as any other.
        TouchedOverlay o;
        o.overlay->Deselect();
        EXPECT_EQ(o.handedBack, 0);
    }
    {
        // A touch-pad touch beside the stencil keeps its gesture: a second finger reports the press
        // where the first one landed; the switch to another stencil there is no drag, and deselecting
        // hands nothing back.
        TouchedOverlay o;
        const QPointF a(450, 320), b(500, 330);
        QTouchEvent e =
            touch(QEvent::TouchBegin, touch_device(QTouchDevice::TouchPad), {{a, a, Qt::TouchPointPressed}});
        QCoreApplication::sendEvent(&o.canvas, &e);
        EXPECT_TRUE(o.overlay->IsTouchBeganOutside());
        EXPECT_TRUE(o.outside.empty());
        QTouchEvent two = touch(QEvent::TouchUpdate, touch_device(QTouchDevice::TouchPad),
                                {{a, a, Qt::TouchPointStationary}, {b, b, Qt::TouchPointPressed}});
        QCoreApplication::sendEvent(&o.canvas, &two);
        ASSERT_EQ(o.outside.size(), 1u);
        EXPECT_EQ(o.outside.front(), QPoint(450, 320));
        o.overlay->ContinuePressAsMove();
        EXPECT_EQ(o.outside.size(), 1u);
        EXPECT_EQ(o.started->count(), 0);
        o.overlay->Deselect();
        EXPECT_EQ(o.handedBack, 0);
    }
}

TEST(StencilOverlayTouch, ATouchTheCanvasBeganGoesOnAsTheOverlaysOwn)
{
    {
        // Forwarded by the canvas after the touch picked the stencil: the drag starts at once.
        TouchedOverlay o;
        const QPointF a(150, 100);
        QTouchEvent begin = touch(QEvent::TouchBegin, touch_device(QTouchDevice::TouchScreen),
                                  {{a, a, Qt::TouchPointPressed}});
        // The canvas took the touch's begin itself (Qt then sends it the rest of the touch).
        o.canvas.setAttribute(Qt::WA_WState_AcceptedTouchBeginEvent);
        o.overlay->ForwardCanvasTouch(&begin);
        EXPECT_EQ(o.started->count(), 1);
        QTouchEvent move = touch(QEvent::TouchUpdate, touch_device(QTouchDevice::TouchScreen),
                                 {{a, a + QPointF(-20, 10), Qt::TouchPointMoved}});
        QCoreApplication::sendEvent(&o.canvas, &move);
        QTouchEvent end = touch(QEvent::TouchEnd, touch_device(QTouchDevice::TouchScreen),
                                {{a, a + QPointF(-20, 10), Qt::TouchPointReleased}});
        QCoreApplication::sendEvent(&o.canvas, &end);
        EXPECT_NEAR(o.Offset().x(), 80.0, 0.5);
        EXPECT_NEAR(o.Offset().y(), 60.0, 0.5);
    }
    {
        // Handed over in the middle of a touch-pad gesture: the next event continues it here once.
        TouchedOverlay o;
        o.canvas.setAttribute(Qt::WA_WState_AcceptedTouchBeginEvent);
        o.overlay->SetTouchHandedOver(true);
        const QPointF a(150, 100), b(180, 100);
        QTouchEvent two = touch(QEvent::TouchUpdate, touch_device(QTouchDevice::TouchPad),
                                {{a, a, Qt::TouchPointMoved}, {b, b, Qt::TouchPointMoved}});
        o.reached = false;
        QCoreApplication::sendEvent(&o.canvas, &two);
        EXPECT_FALSE(o.reached);
        EXPECT_FALSE(o.overlay->IsTouchHandedOver());
        EXPECT_TRUE(o.overlay->GetTouchHandler().touchActive);
    }
}

TEST(StencilOverlayTouch, TheRemoveEntryShowsTheCanvasShortcutAndFollowsItsChange)
{
    TouchedOverlay o;
    QAction* remove = nullptr;
    for (QAction* a : o.overlay->GetMenu()->actions())
        if (a->text() == QLatin1String("Remove"))
            remove = a;
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Backspace));
    o.removeKey = QStringLiteral("Meta+Shift+R");
    o.overlay->UpdateShortcuts();
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_R));
    // No key at all leaves the entry without one.
    o.removeKey.clear();
    o.overlay->UpdateShortcuts();
    EXPECT_TRUE(remove->shortcut().isEmpty());
}
