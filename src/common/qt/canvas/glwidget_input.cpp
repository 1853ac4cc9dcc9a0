#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_canvas.h"

#include "painter/wacom_controller.h"

#include "qt/canvas/gui_new_brush_icon.h"

#include "core/exec_in_thread.h"
#include "model/animation/animation_manager.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/stencil_overlay.h"
#include "qt/canvas/two_finger_gesture.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/widgets/pointer_sensitivity.h"
#include "view/viewport.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

Mouse::EButton to_button(Qt::MouseButtons buttons)
{
    if (buttons == Qt::LeftButton)
        return Mouse::BUTTON_LEFT;
    if (buttons == Qt::RightButton)
        return Mouse::BUTTON_RIGHT;
    if (buttons == Qt::MiddleButton)
        return Mouse::BUTTON_MIDDLE;
    return Mouse::BUTTON_NONE;
}

Qt::MouseButton to_qt(Mouse::EButton button)
{
    switch (button) {
    case Mouse::BUTTON_LEFT:
        return Qt::LeftButton;
    case Mouse::BUTTON_RIGHT:
        return Qt::RightButton;
    case Mouse::BUTTON_MIDDLE:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

Coord2d<float> map_point(const AffineTransformMapper::Matrix& m, Coord2d<float> p)
{
    double x = 0.0, y = 0.0;
    m.Map(double(p.x), double(p.y), &x, &y);
    return Coord2d<float>(float(x), float(y));
}

// The pointer state with every position and history sample in canvas pixels.
Mouse map_mouse(const Mouse& m, const AffineTransformMapper::Matrix& toCanvas)
{
    Mouse r = m;
    r.pos = map_point(toCanvas, m.pos);
    r.pos_prev = map_point(toCanvas, m.pos_prev);
    r.pos_press = map_point(toCanvas, m.pos_press);
    r.pos_release = map_point(toCanvas, m.pos_release);
    for (Mouse::Sample& s : r.history) {
        const Coord2d<float> p = map_point(toCanvas, Coord2d<float>(s.x, s.y));
        s.x = p.x;
        s.y = p.y;
    }
    return r;
}

// A pen pressure from the device; anything else than a number in 0..1 becomes the nearest such number.
float sane_pressure(qreal p)
{
    if (!std::isfinite(p))
        return 0.0f;
    return float(std::min(std::max(p, 0.0), 1.0));
}

} // namespace

Coord2d<float> GLWidget::ToCanvas(Coord2d<float> view_position) const
{
    // While a new brush's icon is drawn, the view shows its capture canvas centred at natural size.
    if (mpNewBrushIcon && mpNewBrushIcon->IsActive()) {
        const QPointF p = mpNewBrushIcon->MapFromView(QPointF(view_position.x, view_position.y));
        return Coord2d<float>(float(p.x()), float(p.y()));
    }
    Viewport* viewport = GetViewport();
    if (!viewport)
        return view_position;
    return map_point(viewport->GetMapper().inverse, view_position);
}

void GLWidget::PushRecord(int type, const std::function<void()>& painter_call)
{
    if (!mpPainter)
        return;
    Painter* painter = mpPainter;
    painter->PushToEventsBuffer(
        type, [painter, painter_call]() { painter->ExecuteInPainterThread(painter_call, ""); });
}

void GLWidget::ApplyPressureInPainter(QEvent::Type type, float pressure)
{
    // Painter thread: the controller hands the pressure to the current brush and the options' parameters.
    if (!mpPainter)
        return;
    if (WacomController* pen = mpPainter->GetWacomController())
        pen->ProcessTabletEvent(type, pressure);
    // A pen is there: the brush follows its pressure, also when Qt delivered the stroke as mouse events
    // after the pen's press.
    if (type != QEvent::TabletRelease)
        if (ToolManager* tools = mpPainter->GetToolManager())
            if (Brush* brush = tools->GetCurrentBrush())
                brush->SetPointerWithoutPen(false);
}

void GLWidget::StartMovingViewport()
{
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    if (!viewport->IsMoving()) {
        viewport->MovingStart();
        ViewportMovingStarted();
    }
    if (ToolManager* tools = mpPainter->GetToolManager())
        tools->mShowCursor.store(false);
}

void GLWidget::EndMovingViewport()
{
    Viewport* viewport = GetViewport();
    if (viewport && viewport->IsMoving()) {
        viewport->MovingEnd();
        ViewportMovingFinished();
    }
}

void GLWidget::SetMoveCanvasMode(bool on)
{
    mSpaceHeld = on;
    if (!on && mMouseGui.button_pressed == Mouse::BUTTON_NONE)
        EndMovingViewport();
    UpdateCursor();
}

void GLWidget::SetRotateMode(bool on)
{
    mRotating = on;
    if (ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr)
        if (on)
            tools->mShowCursor.store(false);
    UpdateCursor();
}

// ---- mouse -------------------------------------------------------------------------------------------

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    if (!mCoreInitialized || event->type() != QEvent::MouseButtonPress)
        return;
    if ((event->source() != Qt::MouseEventNotSynthesized && !mTabletViaMouse) || mTabletPressed ||
        IsTouchBusy()) {
        event->ignore();
        return;
    }
    mMousePressed = true;
    PointerPressEvent(event, nullptr, nullptr);
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!mCoreInitialized)
        return;
    if (!IsTouchBusy())
        mTouchHandler.ResetGesture();
    if (mTabletPressed || IsTouchBusy() ||
        (mMousePressed && event->source() != Qt::MouseEventNotSynthesized && !mTabletViaMouse)) {
        event->ignore();
        return;
    }
    PointerMoveEvent(event, nullptr, nullptr);
}

void GLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (mCoreInitialized && mpPainter && !(event->buttons() & Qt::LeftButton))
        mpPainter->SetStrokeCutByFocus(false);
    if (!mCoreInitialized || !mMousePressed)
        return;
    if (mTabletPressed || (event->source() != Qt::MouseEventNotSynthesized && !mTabletViaMouse) ||
        IsTouchBusy()) {
        event->ignore();
        return;
    }
    if (to_button(event->button()) != mMouseGui.button_pressed)
        return;
    mMousePressed = false;
    PointerReleaseEvent(event, nullptr, nullptr);
}

// ---- the common pointer path -------------------------------------------------------------------------

void GLWidget::PointerPressEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch)
{
    if (!mCoreInitialized)
        return;
    mRestingMoveSent = false;
    if (mpPainter)
        mpPainter->SetStrokeCutByFocus(false);
    // The pen's eraser end and a finger can hold a keyboard action for as long as they touch.
    KeyboardActionManager::Instance().PressPseudoKey(touch, tablet);
    Mouse::EButton button = Mouse::BUTTON_NONE;
    Coord2d<float> position = mMouseGui.pos;
    if (mouse) {
        button = to_button(mouse->buttons());
        const QPoint p = mouse->localPos().toPoint();
        position = Coord2d<float>(float(p.x()), float(p.y()));
    } else if (tablet) {
        button = to_button(tablet->buttons());
        position = Coord2d<float>(float(tablet->posF().x()), float(tablet->posF().y()));
    } else if (touch) {
        button = Mouse::BUTTON_LEFT;
        if (!touch->touchPoints().isEmpty()) {
            const QPointF p = touch->touchPoints().first().startPos();
            position = Coord2d<float>(float(p.x()), float(p.y()));
        }
    }
    if (button == Mouse::BUTTON_NONE || mMouseGui.button_pressed != Mouse::BUTTON_NONE)
        return;
    // The new-brush capture takes the presses on its fill areas first.
    if (mpNewBrushIcon && mpNewBrushIcon->IsActive() &&
        mpNewBrushIcon->PointerPress(QPoint(int(position.x), int(position.y))))
        return;
    // A stencil picked by this press is dragged, not painted on.
    if (mouse && mpStencils && mpStencils->HandleMousePress(mouse, mSpaceHeld))
        return;
    if (tablet && mpStencils && mpStencils->HandleTabletPress(tablet, mSpaceHeld))
        return;
    mMouseGui.SetButton(button);
    mMouseGui.Press(position);

    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    // The right button pans, except over shown field handles with Shift held: that press edits the
    // fields (Shift toggles the field under it).
    const Qt::KeyboardModifiers modifiers = mouse    ? mouse->modifiers()
                                            : tablet ? tablet->modifiers()
                                            : touch  ? touch->modifiers()
                                                     : QGuiApplication::keyboardModifiers();
    const bool shift = bool(modifiers & Qt::ShiftModifier);
    const bool rightToFields = button == Mouse::BUTTON_RIGHT && shift && CoronaEditorActive() &&
                               mpCoronaEditor->IsDragging() && !viewport->IsMoving() && !mSpaceHeld;
    if (button == Mouse::BUTTON_RIGHT && !rightToFields) {
        StartMovingViewport();
        return;
    }
    if (viewport->IsMoving() || mSpaceHeld) {
        StartMovingViewport();
        return;
    }
    if (button == Mouse::BUTTON_LEFT && mRotating) {
        const float a =
            std::atan2(position.y - height() * 0.5f, position.x - width() * 0.5f) * 57.2957763671875f;
        float r = std::fmod(viewport->GetAngle(), 360.0f);
        if (r > 180.0f)
            r -= 360.0f;
        if (r < -180.0f)
            r += 360.0f;
        mRotationDragOffset = a - r;
        return;
    }
    // On a vector layer the path editor takes the presses it edits with, from the mouse, the pen and a
    // finger alike: in its edit modes the brush never paints. Control is its key (pick a stroke, add or
    // remove a point) and also the default "Resize Brush" key: on a layer with strokes the editor has it.
    const bool toPathEditor = button == Mouse::BUTTON_LEFT && PathEditorTakesInput();
    if (toPathEditor && (modifiers & Qt::ControlModifier) && mpPathEditor->HasStrokes() &&
        mpPathEditor->MousePress(Qt::LeftButton, modifiers, QPointF(position.x, position.y))) {
        mPathEditorPress = true;
        return;
    }
    // With "Resize Brush" held a left drag sizes the brush and paints nothing.
    if (button == Mouse::BUTTON_LEFT && IsResizingBrush()) {
        if (tablet)
            mpPointerSensitivity->mTabletInput = true;
        mResizeDrag = true;
        mpPointerSensitivity->StartDrag(int(position.x), int(position.y));
        ChangeBrushSizeInPainter(0.0f);
        return;
    }
    // On a corona layer a press on its fields edits them; other presses go to the corona brush, except
    // while the timeline plays or renders, when every press only shows or hides the field handles.
    if (CoronaEditorActive() && mpCoronaEditor->WantsPress(mMouseGui)) {
        mCoronaPress = true;
        mpCoronaEditor->MousePress(mMouseGui);
        update();
        return;
    }
    if (toPathEditor &&
        mpPathEditor->MousePress(Qt::LeftButton, modifiers, QPointF(position.x, position.y))) {
        mPathEditorPress = true;
        return;
    }
    if (button != Mouse::BUTTON_LEFT)
        return;

    mPainting = true;
    // The layers show what is painted from now on, not a cached animation frame.
    AnimationManager::Instance().showCachedFrame = false;
    mStrokeReleased = false;
    mTailMoves = 20;
    emit PaintingStarted();
    const Mouse canvasMouse = map_mouse(mMouseGui, viewport->GetMapper().inverse);
    Painter* painter = mpPainter;
    if (tablet) {
        const float pressure = sane_pressure(tablet->pressure());
        PushRecord(2, [this, painter, canvasMouse, pressure]() {
            painter->mousePressEvent(canvasMouse);
            ApplyPressureInPainter(QEvent::TabletPress, pressure);
        });
    } else if (touch) {
        // The fluid around the finger is kept first, so that a second finger can undo the stroke. A
        // disc of 200 view pixels, in canvas pixels.
        const AffineTransformMapper mapper = viewport->GetMapper();
        const float radius = mapper.scale_x > 0.0 ? float(200.0 / mapper.scale_x) : 200.0f;
        PushRecord(2, [painter, canvasMouse, radius]() {
            painter->SaveFluidAroundTouch(canvasMouse.pos.x, canvasMouse.pos.y, radius);
            painter->mousePressEvent(canvasMouse);
        });
    } else if (mouse) {
        PushRecord(2, [painter, canvasMouse]() { painter->mousePressEvent(canvasMouse); });
    }
}

void GLWidget::PointerMoveEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch)
{
    if (!mCoreInitialized)
        return;
    mRestingMoveSent = false;
    Qt::MouseButtons buttons = Qt::NoButton;
    Coord2d<float> position = mMouseGui.pos;
    if (mouse) {
        buttons = mouse->buttons();
        const QPoint p = mouse->localPos().toPoint();
        position = Coord2d<float>(float(p.x()), float(p.y()));
    } else if (tablet) {
        buttons = tablet->buttons();
        position = Coord2d<float>(float(tablet->posF().x()), float(tablet->posF().y()));
    } else if (touch) {
        buttons = to_qt(mMouseGui.button_pressed);
        if (!touch->touchPoints().isEmpty()) {
            const QPointF p = touch->touchPoints().first().pos();
            position = Coord2d<float>(float(p.x()), float(p.y()));
        }
    }
    mPointerMoved = true;
    mPointerInside = rect().contains(QPoint(int(position.x), int(position.y)));
    mMouseGui.Move(position);
    const Mouse::TimePoint time = mMouseGui.time;
    Update();

    // The path editor follows the pointer while nothing paints (its grab circle, the frame's handle under
    // it) and drags what its press took.
    const auto moveInPathEditor = [this, position]() {
        if (PathEditorTakesInput())
            mpPathEditor->MouseMove(QPointF(position.x, position.y));
    };
    if (!mPainting && !mMousePressed && !mTabletPressed && !IsTouchBusy()) {
        moveInPathEditor();
        return;
    }
    const Qt::MouseButton held = to_qt(mMouseGui.button_pressed);
    if ((held != Qt::NoButton && !(buttons & held)) ||
        (mMouseGui.button_pressed == Mouse::BUTTON_NONE && buttons != Qt::NoButton &&
         (mMousePressed || mTabletPressed))) {
        // The release was lost (outside the widget, or swallowed): end the action as if released.
        const QEvent::Type type =
            mouse ? QEvent::MouseButtonRelease : (tablet ? QEvent::TabletRelease : QEvent::TouchEnd);
        FinishPointerEvent(type, mMouseGui.pos, mMouseGui.button_pressed, true, true);
    }
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    const Mouse::EButton button = mMouseGui.button_pressed;
    if (viewport->IsMoving() && (button == Mouse::BUTTON_LEFT || button == Mouse::BUTTON_RIGHT)) {
        viewport->Move(int(mMouseGui.pos.x), int(mMouseGui.pos.y), int(mMouseGui.pos_prev.x),
                       int(mMouseGui.pos_prev.y));
        return;
    }
    if (mRotating && button == Mouse::BUTTON_LEFT) {
        const float a =
            std::atan2(position.y - height() * 0.5f, position.x - width() * 0.5f) * 57.2957763671875f;
        viewport->SetRotation(a - mRotationDragOffset);
        return;
    }
    if (mResizeDrag && button == Mouse::BUTTON_LEFT) {
        // The key let go while the button is still held: the drag stays a drag that paints nothing.
        if (!IsResizingBrush())
            return;
        const int x = int(position.x), y = int(position.y);
        mpPointerSensitivity->UpdateDrag(x, y);
        if (mpPointerSensitivity->mDragging) {
            const int p = mpPointerSensitivity->ReadSettings();
            const int q = mpPointerSensitivity->mAccumulatedSteps / p;
            if (q != 0) {
                mpPointerSensitivity->mAccumulatedSteps -= q * p;
                ChangeBrushSizeInPainter(float(q));
            }
            mpPointerSensitivity->mOriginX = x;
            mpPointerSensitivity->mOriginY = y;
        }
        return;
    }
    if (mCoronaPress) {
        if (CoronaEditorActive())
            mpCoronaEditor->MouseMove(mMouseGui);
        update();
        return;
    }
    if (mPathEditorPress || !mPainting) {
        moveInPathEditor();
        return;
    }
    const Coord2d<float> canvasPos = ToCanvas(position);
    Painter* painter = mpPainter;
    if (tablet) {
        const float pressure = sane_pressure(tablet->pressure());
        PushRecord(1, [this, painter, canvasPos, time, pressure]() {
            painter->UpdateMouse(canvasPos, time);
            ApplyPressureInPainter(QEvent::TabletMove, pressure);
        });
    } else if (mouse || touch) {
        PushRecord(1, [painter, canvasPos, time]() { painter->UpdateMouse(canvasPos, time); });
    }
    if (mStrokeReleased) {
        if (mTailMoves == 0)
            mPainting = false;
        else
            --mTailMoves;
    }
    if (mTailMoves == 0)
        mPainting = false;
    if (mMouseGui.button_pressed == Mouse::BUTTON_LEFT)
        emit PointerPaintingSignal(QPointF(position.x, position.y));
}

void GLWidget::PointerReleaseEvent(QMouseEvent* mouse, QTabletEvent* tablet, QTouchEvent* touch)
{
    Coord2d<float> position = mMouseGui.pos;
    Mouse::EButton button = Mouse::BUTTON_NONE;
    QEvent::Type type = QEvent::TouchEnd;
    if (mouse) {
        const QPoint p = mouse->localPos().toPoint();
        position = Coord2d<float>(float(p.x()), float(p.y()));
        button = to_button(mouse->button());
        type = QEvent::MouseButtonRelease;
    } else if (tablet) {
        position = Coord2d<float>(float(tablet->posF().x()), float(tablet->posF().y()));
        button = to_button(tablet->button());
        type = QEvent::TabletRelease;
    } else {
        button = Mouse::BUTTON_LEFT;
        if (touch && !touch->touchPoints().isEmpty()) {
            const QPointF p = touch->touchPoints().first().pos();
            position = Coord2d<float>(float(p.x()), float(p.y()));
        }
    }
    FinishPointerEvent(type, position, button, true, false);
    KeyboardActionManager::Instance().ReleasePseudoKey(touch, tablet);
}

bool GLWidget::PathEditorTakesInput() const
{
    if (!mpPathEditor || !mpPainter || (mpNewBrushIcon && mpNewBrushIcon->IsActive()))
        return false;
    ToolManager* tools = mpPainter->GetToolManager();
    // The enabled flag lets the colour picker through on a locked layer: the editor reads the lock itself.
    if (!tools || !tools->mEnabled.load() || !mpPathEditor->IsLayerOpen())
        return false;
    // The Vorle brush edits its strokes in every mode; the transform tool moves them with the editor's
    // frames, which it chose on a vector layer.
    const int tool = mChosenToolId->load();
    const int mode = mpPathEditor->GetMode();
    return tool == int(ToolId::VORLE) ||
           (tool == int(ToolId::TRANSFORM) &&
            (mode == VectorPathEditor::TRANSFORM || mode == VectorPathEditor::TRANSFORM_STRINGS));
}

bool GLWidget::IsResizingBrush() const
{
    if (mResizeKeyHeld)
        return true;
    ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr;
    return tools && tools->mResizingBrush.load();
}

void GLWidget::StartResizingBrush()
{
    Painter* painter = mpPainter;
    if (!painter)
        return;
    mResizeKeyHeld = true;
    painter->ExecuteInPainterThread(
        [painter]() {
            if (ToolManager* tools = painter->GetToolManager())
                tools->SetResizingBrush(true);
        },
        "");
    // A press the path editor or the corona fields own stays theirs to its release: their drag would be
    // left holding a point, and the release the painter waits for would go to them.
    if (mMouseGui.button_pressed != Mouse::BUTTON_LEFT || mResizeDrag || mPathEditorPress || mCoronaPress)
        return;
    // The key came with the button held: the stroke ends here and the rest of the drag sizes the brush.
    painter->FinishDrawing();
    mPainting = false;
    mResizeDrag = true;
    mpPointerSensitivity->StartDrag(int(mMouseGui.pos.x), int(mMouseGui.pos.y));
    ChangeBrushSizeInPainter(0.0f);
}

void GLWidget::StopResizingBrush()
{
    mResizeKeyHeld = false;
    if (Painter* painter = mpPainter)
        painter->ExecuteInPainterThread(
            [painter]() {
                if (ToolManager* tools = painter->GetToolManager())
                    tools->SetResizingBrush(false);
            },
            "");
    mpPointerSensitivity->EndDrag(int(mMouseGui.pos.x), int(mMouseGui.pos.y));
}

void GLWidget::ChangeBrushSizeInPainter(float steps)
{
    Painter* painter = mpPainter;
    if (!painter)
        return;
    painter->ExecuteInPainterThread(
        [painter, steps]() {
            if (ToolManager* tools = painter->GetToolManager())
                tools->ChangeBrushSize(steps);
        },
        "");
}

void GLWidget::FinishPointerEvent(QEvent::Type type, Coord2d<float> position, Mouse::EButton button,
                                  bool send_release, bool reset_touch_gesture)
{
    if (mFinishing)
        return;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{mFinishing = true};
    if (reset_touch_gesture)
        mTouchHandler.ResetGesture();

    mMouseGui.SetButton(Mouse::BUTTON_NONE);
    mMouseGui.SetPosRelease(position);
    Viewport* viewport = GetViewport();
    if (viewport && viewport->IsMoving() && !mSpaceHeld && button == Mouse::BUTTON_RIGHT) {
        EndMovingViewport();
        return;
    }
    if (viewport && viewport->IsMoving() && !mSpaceHeld && button == Mouse::BUTTON_LEFT) {
        // A pan under a released Space key ends with the press that drove it.
        EndMovingViewport();
    }
    if (mResizeDrag) {
        // The drag sized the brush: no stroke to end.
        mResizeDrag = false;
        if (type == QEvent::MouseButtonRelease)
            mMousePressed = false;
        else if (type == QEvent::TabletRelease)
            mTabletPressed = false;
        mpPointerSensitivity->EndDrag(int(position.x), int(position.y));
        return;
    }
    if (mCoronaPress) {
        mCoronaPress = false;
        if (type == QEvent::MouseButtonRelease)
            mMousePressed = false;
        else if (type == QEvent::TabletRelease)
            mTabletPressed = false;
        if (CoronaEditorActive())
            mpCoronaEditor->MouseRelease(mMouseGui);
        update();
        return;
    }
    if (mPathEditorPress) {
        // The editor's drag ends (one undo step); nothing was painted, so there is no stroke to end.
        mPathEditorPress = false;
        if (type == QEvent::MouseButtonRelease)
            mMousePressed = false;
        else if (type == QEvent::TabletRelease)
            mTabletPressed = false;
        if (mpPathEditor)
            mpPathEditor->MouseRelease(QPointF(position.x, position.y));
        return;
    }
    if (mPainting)
        mStrokeReleased = true;
    // Hidden field handles come back with the release of a press that painted.
    if (mPainting && CoronaEditorActive() && mpCoronaEditor->IsEnabled() && !mpCoronaEditor->IsDragging())
        mpCoronaEditor->SetDragging(true);
    emit PaintingFinished();
    const Coord2d<float> canvasPos = ToCanvas(position);
    Painter* painter = mpPainter;
    if (!painter)
        return;
    if (type == QEvent::MouseButtonRelease) {
        mMousePressed = false;
        if (send_release)
            PushRecord(3, [painter, canvasPos, button]() { painter->mouseReleaseEvent(canvasPos, button); });
    } else if (type == QEvent::TabletRelease) {
        mTabletPressed = false;
        PushRecord(3, [this, painter, canvasPos, button]() {
            painter->mouseReleaseEvent(canvasPos, button);
            ApplyPressureInPainter(QEvent::TabletRelease, 0.0f);
        });
    } else {
        // The finger's continuation moves below carry the line on past the lift.
        PushRecord(3,
                   [painter, canvasPos, button]() { painter->mouseReleaseEvent(canvasPos, button, true); });
        if (mPainting)
            PushTouchContinuation();
    }
}

void GLWidget::PushTouchContinuation()
{
    // A finger leaves the glass while still moving: five more moves carry the line on at its pace.
    Viewport* viewport = GetViewport();
    if (!viewport || mMouseGui.history.size() < 4)
        return;
    const AffineTransformMapper mapper = viewport->GetMapper();
    const AffineTransformMapper::Matrix& inv = mapper.inverse;
    const auto& h = mMouseGui.history;
    const std::size_t n = h.size();
    const Mouse::Sample s0 = h[n - 4], s1 = h[n - 3], s2 = h[n - 2], s3 = h[n - 1];
    const double vx = double(s3.x) - s2.x, vy = double(s3.y) - s2.y;
    double dx = inv.m11 * vx + inv.m21 * vy;
    double dy = inv.m12 * vx + inv.m22 * vy;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    dx /= length;
    dy /= length;
    auto dist = [](const Mouse::Sample& a, const Mouse::Sample& b) {
        return std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y));
    };
    const double canvasStep = (dist(s0, s1) + dist(s1, s2) + dist(s2, s3)) * 0.33333334 *
                              (mapper.scale_x != 0.0 ? 1.0 / mapper.scale_x : 1.0);
    const Mouse::TimePoint t = std::chrono::system_clock::now();
    double cx = 0.0, cy = 0.0;
    inv.Map(s3.x, s3.y, &cx, &cy);
    Painter* painter = mpPainter;
    for (int i = 0; i < 5; ++i) {
        cx += dx * canvasStep;
        cy += dy * canvasStep;
        double wx = 0.0, wy = 0.0;
        mapper.forward.Map(cx, cy, &wx, &wy);
        mMouseGui.Move(Coord2d<float>(float(wx), float(wy)));
        const Coord2d<float> canvasPos{float(cx), float(cy)};
        PushRecord(1, [painter, canvasPos, t]() { painter->UpdateMouse(canvasPos, t); });
    }
}

void GLWidget::SimulateMouseMove()
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    const Qt::MouseButton b =
        (mMouseGui.button_pressed == Mouse::BUTTON_LEFT || mMouseGui.button_pressed == Mouse::BUTTON_RIGHT)
            ? to_qt(mMouseGui.button_pressed)
            : Qt::NoButton;
    QMouseEvent move(QEvent::MouseMove, QPointF(p), b, b, QGuiApplication::keyboardModifiers());
    mSimulatedCursorPos = Coord2d<float>(float(p.x()), float(p.y()));
    PointerMoveEvent(&move, nullptr, nullptr);
}

void GLWidget::SimulateRestingMove()
{
    if (!mPainting || mRestingMoveSent || !mCoreInitialized)
        return;
    const double rest =
        std::chrono::duration<double>(std::chrono::system_clock::now() - mMouseGui.time).count();
    if (!(rest > 0.1))
        return;
    if (!IsTouchBusy()) {
        QMouseEvent move(QEvent::MouseMove, QPointF(mMouseGui.pos.x, mMouseGui.pos.y), Qt::LeftButton,
                         Qt::LeftButton, QGuiApplication::keyboardModifiers());
        // The old position says nothing of where the pointer is now: after a release and a quick exit
        // it would bring the outline back at the stroke's end.
        const bool inside = mPointerInside;
        PointerMoveEvent(&move, nullptr, nullptr);
        mPointerInside = inside;
    } else {
        // A resting finger keeps the stroke going as a resting mouse does (the paint keeps flowing).
        QTouchEvent::TouchPoint point(0);
        point.setState(Qt::TouchPointStationary);
        point.setPos(QPointF(mMouseGui.pos.x, mMouseGui.pos.y));
        QTouchEvent move(QEvent::TouchUpdate, mTouchHandler.device, QGuiApplication::keyboardModifiers(),
                         Qt::TouchPointStationary, {point});
        PointerMoveEvent(nullptr, nullptr, &move);
    }
    mRestingMoveSent = true;
}

// ---- tablet ------------------------------------------------------------------------------------------

void GLWidget::tabletEvent(QTabletEvent* event)
{
    if (OverlayTakesTablet()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!mCoreInitialized)
        return;
    if (!mTabletViaMouse) {
        switch (event->type()) {
        case QEvent::TabletPress:
            // The pen takes over from a finger or the mouse.
            if (IsTouchBusy())
                FinishPointerEvent(mMousePressed ? QEvent::MouseButtonRelease : QEvent::TouchEnd,
                                   mMouseGui.pos, mMouseGui.button_pressed, !mMousePressed, true);
            else if (mMousePressed)
                FinishPointerEvent(QEvent::MouseButtonRelease, mMouseGui.pos, mMouseGui.button_pressed, false,
                                   true);
            mTabletPressed = true;
            PointerPressEvent(nullptr, event, nullptr);
            break;
        case QEvent::TabletMove:
            PointerMoveEvent(nullptr, event, nullptr);
            break;
        case QEvent::TabletRelease:
            // A pen stroke that something else ended (the focus going, a finger) is over already.
            if (!mTabletPressed) {
                KeyboardActionManager::Instance().ReleasePseudoKey(nullptr, event);
                break;
            }
            mTabletPressed = false;
            PointerReleaseEvent(nullptr, event, nullptr);
            break;
        default:
            break;
        }
        return;
    }
    // Positions come from the mouse events Qt makes of the pen; the pen itself only feeds pressure.
    // While the view moves those mouse events drive the pan and end it, and no pressure goes to the brush.
    Viewport* viewport = GetViewport();
    if (viewport && viewport->IsMoving()) {
        // The eraser end let go during a pan gives the tool back all the same.
        if (event->type() == QEvent::TabletRelease)
            KeyboardActionManager::Instance().ReleasePseudoKey(nullptr, event);
        event->ignore();
        return;
    }
    const float pressure = event->type() == QEvent::TabletRelease ? 0.0f : sane_pressure(event->pressure());
    const QEvent::Type type = event->type();
    if (type == QEvent::TabletPress) {
        KeyboardActionManager::Instance().PressPseudoKey(nullptr, event);
        // The brush-size drag that the pen's mouse press starts steps at the pen's pace.
        if (IsResizingBrush() && (event->buttons() & Qt::LeftButton))
            mpPointerSensitivity->mTabletInput = true;
    } else if (type == QEvent::TabletRelease) {
        KeyboardActionManager::Instance().ReleasePseudoKey(nullptr, event);
    }
    if (type == QEvent::TabletPress || type == QEvent::TabletMove || type == QEvent::TabletRelease)
        PushRecord(4, [this, type, pressure]() { ApplyPressureInPainter(type, pressure); });
    // Qt makes the mouse event only when the tablet event is ignored.
    event->ignore();
}

// ---- touch ------------------------------------------------------------------------------------------

bool GLWidget::sTwoFingerGestureSeen = false;

void GLWidget::SetUpTouchHandler()
{
    mTouchHandler.onPress = [this](QTouchEvent* event) {
        // A touch on a stencil picks it and drags it; the overlay goes on with the touch.
        if (!SelectionInProgress() && mpStencils && mpStencils->HandleTouchBegin(event)) {
            mTouchHandler.ResetGesture();
            return;
        }
        mTouchOnStencil = false;
        PointerPressEvent(nullptr, nullptr, event);
    };
    mTouchHandler.onMove = [this](QTouchEvent* event) { PointerMoveEvent(nullptr, nullptr, event); };
    mTouchHandler.onRelease = [this](QTouchEvent* event) {
        PointerReleaseEvent(nullptr, nullptr, event);
        // A touch stroke has no tail moves.
        mPainting = false;
        mStrokeReleased = false;
        mTailMoves = 0;
        CloseStencilOverlayIfDeselected();
    };
    mTouchHandler.onCancel = [this](QTouchEvent* event) { OnTouchStrokeCancelled(event); };
    // Two fingers that began on a stencil (on a touch pad) scale and turn it: its overlay opens and
    // takes the running gesture over.
    mTouchHandler.onMultiTouch = [this]() {
        if (!mTouchOnStencil)
            return;
        mTouchHandler.ResetGesture();
        if (!mpStencils)
            return;
        mpStencils->OpenPickedStencil();
        if (StencilOverlay* overlay = mpStencils->GetOverlay())
            if (overlay->isVisible() && overlay == mpTransformOverlay)
                overlay->SetTouchHandedOver(true);
    };
}

bool GLWidget::SelectionInProgress() const
{
    return mpSelectionOverlay && mpSelectionOverlay->IsSelectionInProgress();
}

void GLWidget::CloseStencilOverlayIfDeselected()
{
    if (!mpStencils)
        return;
    QPointer<StencilCanvas> stencils(mpStencils);
    QTimer::singleShot(0, this, [stencils]() {
        if (stencils)
            stencils->CloseOverlayIfDeselected();
    });
}

void GLWidget::OnTouchStrokeCancelled(QTouchEvent* event)
{
    // A second finger turned the stroke into a view gesture: it is undone, after the moves already
    // queued, as if it had never been painted.
    const bool wasPainting = mPainting;
    mPainting = false;
    if (wasPainting && mpPainter) {
        Painter* painter = mpPainter;
        PushRecord(3, [painter]() {
            if (ToolManager* tools = painter->GetToolManager())
                tools->FinishDrawing();
            painter->CancelStroke();
        });
    }
    KeyboardActionManager::Instance().ReleasePseudoKey(event, nullptr);
    FinishPointerEvent(QEvent::TouchEnd, mMouseGui.pos, mMouseGui.button_pressed, true, false);
}

bool GLWidget::event(QEvent* e)
{
    if (!mCoreInitialized)
        return QWidget::event(e);
    const QEvent::Type type = e->type();
    const bool touch = type == QEvent::TouchBegin || type == QEvent::TouchUpdate ||
                       type == QEvent::TouchEnd || type == QEvent::TouchCancel;
    if ((touch || type == QEvent::Gesture) && !mMultitouchEnabled)
        return QWidget::event(e);
    // An open overlay (not a deselected stencil overlay) has had the touches through its filter: the
    // canvas's recogniser sees only the updates the stencil overlay leaves it, and the gestures.
    if (mpTransformOverlay && mpTransformOverlay->isVisible()) {
        auto* stencil = qobject_cast<StencilOverlay*>(mpTransformOverlay.data());
        if (!stencil || !stencil->IsDeselected()) {
            if (type == QEvent::Gesture)
                return gestureEvent(static_cast<QGestureEvent*>(e));
            if (type != QEvent::TouchUpdate || !mStencilTouchEnabled)
                return QWidget::event(e);
        }
    }
    if (type == QEvent::TouchBegin) {
        auto* t = static_cast<QTouchEvent*>(e);
        if (t->device() && t->device()->type() == QTouchDevice::TouchScreen) {
            // A finger on the screen ends what the mouse or the pen was doing.
            if (mMousePressed)
                FinishPointerEvent(QEvent::MouseButtonRelease, mMouseGui.pos, mMouseGui.button_pressed, true,
                                   false);
            else if (mTabletPressed)
                FinishPointerEvent(QEvent::TabletRelease, mMouseGui.pos, mMouseGui.button_pressed, true,
                                   false);
        } else if (!t->touchPoints().isEmpty()) {
            // A touch pad moves before it clicks: a second finger then may turn the stencil under it.
            mTouchOnStencil = !SelectionInProgress() && mpStencils &&
                              mpStencils->PickStencilAt(t->touchPoints().first().pos());
        } else {
            mTouchOnStencil = false;
        }
    }
    if (mTouchStartAtOnce) {
        if (mTouchHandler.HandleTouchEvent(e, true)) {
            mTouchStartAtOnce = false;
            return true;
        }
    } else if (mTouchHandler.HandleTouchEvent(e, false)) {
        return true;
    }
    if (type == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent*>(e));
    return QWidget::event(e);
}

bool GLWidget::gestureEvent(QGestureEvent* event)
{
    // A committed stroke keeps its finger; a second finger no longer moves the view.
    if (mTouchHandler.committed)
        return true;
    Viewport* viewport = GetViewport();
    const Qt::GestureType twoFinger = TwoFingerTransformGestureRecognizer::registeredType;
    if (QGesture* g = twoFinger != Qt::CustomGesture ? event->gesture(twoFinger) : nullptr) {
        sTwoFingerGestureSeen = true;
        auto* gesture = static_cast<TwoFingerTransformGesture*>(g);
        if (viewport) {
            Viewport::GestureState state;
            state.start[0] = gesture->startLine.p1();
            state.start[1] = gesture->startLine.p2();
            state.current[0] = gesture->currentLine.p1();
            state.current[1] = gesture->currentLine.p2();
            // The gesture's end is its state; a restart within one touch is its start mark. The
            // recogniser sets the mark at the end too, which is no restart. A restart keeps what the
            // segments did so far and starts afresh from where the fingers are.
            state.finished =
                gesture->state() == Qt::GestureFinished || gesture->state() == Qt::GestureCanceled;
            state.start_pending = gesture->startPending && !state.finished;
            if (state.start_pending) {
                state.start[0] = state.current[0];
                state.start[1] = state.current[1];
            }
            viewport->GestureTransform(state);
        }
        if (gesture->state() == Qt::GestureFinished || gesture->state() == Qt::GestureCanceled)
            CloseStencilOverlayIfDeselected();
        return true;
    }
    if (sTwoFingerGestureSeen)
        return false;
    if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
        if (viewport) {
            // Qt gives the centre in screen coordinates.
            const QPointF c = pinch->centerPoint() - QPointF(mapToGlobal(QPoint(0, 0)));
            const Coord2d<float> centre(float(c.x()), float(c.y()));
            if (pinch->changeFlags() & QPinchGesture::RotationAngleChanged)
                viewport->AddRotation(float(pinch->rotationAngle() - pinch->lastRotationAngle()), centre);
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                const float factor = float(pinch->scaleFactor());
                // A broken device must not turn the view into nothing.
                if (std::isfinite(factor) && factor > 0.0f)
                    viewport->AddScale(factor, centre);
            }
        }
        if (pinch->state() == Qt::GestureFinished)
            CloseStencilOverlayIfDeselected();
        return true;
    }
    return false;
}

// ---- wheel, keys, focus ------------------------------------------------------------------------------

void GLWidget::wheelEvent(QWheelEvent* event)
{
    if (!mCoreInitialized || IsTouchBusy())
        return;
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    if (event->source() != Qt::MouseEventNotSynthesized) {
        const QPoint d = event->pixelDelta();
        // A pan step never goes further than the view is wide: a wild device cannot throw the canvas
        // out of all reach.
        const int limit = std::max(width(), height());
        if (!d.isNull())
            viewport->Move(std::max(-limit, std::min(limit, d.x())),
                           std::max(-limit, std::min(limit, d.y())));
        return;
    }
    // Clamped: a wild delta from a broken device must not overflow the sum.
    const int dy = std::max(-1200000, std::min(1200000, event->angleDelta().y()));
    mWheelDelta = std::max(-12000000, std::min(12000000, mWheelDelta + dy));
    const float s = float(mWheelDelta) * 0.008333334f;
    if (std::fabs(s) < 1.0f)
        return;
    if (event->modifiers() & ~Qt::KeyboardModifiers(Qt::AltModifier)) {
        mWheelDelta = 0;
        return;
    }
    const QPointF p = event->position();
    viewport->AddScale(int(s), Coord2d<float>(float(p.x()), float(p.y())));
    mWheelDelta = 0;
}

bool GLWidget::OfferModifierKeyToFields(QKeyEvent* event, bool press)
{
    // Only while a corona layer's field handles show; hidden handles take no key.
    if (!mCoreInitialized || !CoronaEditorActive() || !mpCoronaEditor->IsDragging())
        return false;
    const int key = event->key();
    if (key != Qt::Key_Shift && key != Qt::Key_Control)
        return false;
    // The frame around several fields turns (Control) or scales (Shift) only its corners; letting go
    // of one of the two keys keeps the code of the other while it is still held.
    if (press) {
        if (key == Qt::Key_Shift)
            mpCoronaEditor->SetShiftPressed(true);
        mpCoronaEditor->SetModifierKey(key == Qt::Key_Shift ? 2 : 1);
    } else {
        const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
        if (key == Qt::Key_Shift) {
            mpCoronaEditor->SetShiftPressed(false);
            mpCoronaEditor->SetModifierKey((held & Qt::ControlModifier) ? 1 : 0);
        } else {
            mpCoronaEditor->SetModifierKey((held & Qt::ShiftModifier) ? 2 : 0);
        }
    }
    event->accept();
    return true;
}

void GLWidget::keyPressEvent(QKeyEvent* event)
{
    if (!mCoreInitialized)
        return;
    OfferModifierKeyToFields(event, true);
    // Space held pans the view with the left button, as painting programs do.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        SetMoveCanvasMode(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GLWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (!mCoreInitialized)
        return;
    OfferModifierKeyToFields(event, false);
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        SetMoveCanvasMode(false);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void GLWidget::focusOutEvent(QFocusEvent*)
{
    if (!mCoreInitialized)
        return;
    // The open overlay taking the focus is part of the same action (its buttons, its menu).
    if (mpTransformOverlay && QApplication::focusWidget() == mpTransformOverlay.data())
        return;
    QEvent::Type type;
    if (mMousePressed)
        type = QEvent::MouseButtonRelease;
    else if (mTabletPressed)
        type = QEvent::TabletRelease;
    else if (IsTouchBusy())
        type = QEvent::TouchEnd;
    else
        return;
    // The finger may stay on the glass: its touch is forgotten, so that the rest of its sequence neither
    // paints nor ends the stroke again. A touch stroke has no tail moves.
    const bool touch = type == QEvent::TouchEnd;
    if (mPainting && !mStrokeReleased && mpPainter)
        mpPainter->SetStrokeCutByFocus(true);
    FinishPointerEvent(type, mMouseGui.pos, mMouseGui.button_pressed, true, touch);
    if (touch) {
        mPainting = false;
        mStrokeReleased = false;
        mTailMoves = 0;
        QTouchEvent end(QEvent::TouchEnd);
        KeyboardActionManager::Instance().ReleasePseudoKey(&end, nullptr);
    }
}
