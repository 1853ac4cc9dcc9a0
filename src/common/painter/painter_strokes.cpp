// Pointer input in the painter thread: press, release, pointer state, and the end of drawing.

#include "painter/painter.h"

#include "core/dbg.h"
#include "core/scoped_guard.h"
#include "gl/scoped_gl_context.h"
#include "model/brushes/brush.h"
#include "model/brushes/brush_aquarelle.h"
#include "model/corona/brush_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/canvas_widget_interface.h"

#include <QObject>

#include <chrono>
#include <cmath>

namespace {

// The tools that work the fluid simulation, which lives on fluid layers only.
bool is_watercolour_tool(ToolId::Enum tool)
{
    return tool >= ToolId::AQUARELLE_PAINT_WATERCOLOR && tool <= ToolId::AQUARELLE_DRY;
}

// Why a press of this tool paints nothing on a layer of that kind; empty for the tools that do not paint
// (the selection and transform tools take their presses elsewhere, the colour picker changes no layer).
QString refused_press_text(ToolId::Enum tool, int type)
{
    if (tool == ToolId::NONE || tool == ToolId::TRANSFORM || tool == ToolId::SELECTION ||
        tool == ToolId::EDIT_VECTOR || tool == ToolId::PICK_COLOR)
        return QString();
    const QString name = Tool::GetToolName(tool);
    if (type == int(LayerType::EDITABLE))
        return QObject::tr("%1 does nothing on a vector layer, which takes the Vorle brush only.").arg(name);
    if (type == int(LayerType::CORONA))
        return QObject::tr("%1 does nothing on a corona layer, which takes the Norvalux brush only.")
            .arg(name);
    if (tool == ToolId::VORLE)
        return QObject::tr("The Vorle brush paints on vector layers only.");
    if (tool == ToolId::CORONA)
        return QObject::tr("The Norvalux brush paints on corona layers only.");
    if (type == int(LayerType::BITMAP) && is_watercolour_tool(tool))
        return QObject::tr(
                   "%1 does nothing on a bitmap layer: the watercolour tools work on fluid layers only.")
            .arg(name);
    return QString();
}

// Whether a press of the tool is turned away by the layer's lock or eye and says so. The tools that hand
// their presses to an editor of the canvas (transform, selection, path editing) and the colour picker,
// which takes colour from a locked layer, are left to their own answers.
bool refuses_closed_layer_press(ToolId::Enum tool, const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    return tool != ToolId::NONE && tool != ToolId::TRANSFORM && tool != ToolId::SELECTION &&
           tool != ToolId::EDIT_VECTOR && tool != ToolId::PICK_COLOR;
}

} // namespace

void Painter::UpdateMouse(const Coord2d<float>& position, Mouse::TimePoint time)
{
    mMouse.Update(position, time);
}

void Painter::PushMouseMove(Coord2d<float> position)
{
    const auto time = std::chrono::system_clock::now();
    PushToEventsBuffer(EventsBuffer::Type::MOVE, [this, position, time] { UpdateMouse(position, time); });
}

void Painter::PushMousePress(const Mouse& mouse)
{
    PushToEventsBuffer(EventsBuffer::Type::PRESS, [this, mouse] { mousePressEvent(mouse); });
}

void Painter::PushMouseRelease(Coord2d<float> position, Mouse::EButton button)
{
    PushMouseMove(position);
    PushToEventsBuffer(EventsBuffer::Type::RELEASE,
                       [this, position, button] { mouseReleaseEvent(position, button); });
}

void Painter::mousePressEvent(const Mouse& mouse)
{
    mMouse = mouse;
    Layer* referential = mLayerManager ? mLayerManager->GetReferentialLayer() : nullptr;
    auto* bitmap = dynamic_cast<LayerBitmap*>(referential);
    if (bitmap && mColorTracing.load() && mCanvas) {
        // Truncation toward zero: -0.5 samples column 0.
        const float fx = mMouse.pos.x, fy = mMouse.pos.y;
        if (std::isfinite(fx) && std::isfinite(fy) && fx > -1.0f && fy > -1.0f &&
            fx < float(mCanvas->GetWidth()) && fy < float(mCanvas->GetHeight())) {
            const int x = int(fx), y = int(fy);
            if (x >= 0 && y >= 0 && x < mCanvas->GetWidth() && y < mCanvas->GetHeight()) {
                const ColorAPremul c = bitmap->SampleTracingColor(x, y);
                if (c.a > 5) {
                    const int a = c.a;
                    const QColor color(c.r * 255 / a, c.g * 255 / a, c.b * 255 / a, a);
                    if (mHookPress)
                        mHookPress(color);
                    else
                        print_warning(std::string("Colour tracing has no receiver."));
                }
            }
        }
    }
    mousePressEvent();
}

bool Painter::ToolPress()
{
    if (!mToolManager)
        return false;
    const bool started = mToolManager->MousePress(mMouse);
    if (started)
        emit DrawingStarted();
    return started;
}

void Painter::mousePressEvent()
{
    struct End {
        Painter* p;
        ~End() { emit p->MouseClicked(); }
    } end{this};
    bool drawing = IsBrushDrawing();
    if (mMouse.button_pressed != Mouse::BUTTON_LEFT || !mToolManager || !mLayerManager)
        return;
    const ToolId::Enum tool = mToolManager->mActiveToolId;
    // The layer's lock and eye are asked here too: the tools' permission follows them only on the roads
    // that update it, and a tool given back by a refused transform found it still open.
    const bool closed =
        refuses_closed_layer_press(tool, mLayerManager->GetCurrentLayer()) && !IsNewBrushCaptureActive();
    if (!mToolManager->mEnabled.load() || closed) {
        // Every brush's and tool's press comes here: on a locked or hidden layer the status line says why
        // nothing is painted, in the words of Del, Cut and Clear. The cursor keeps its sign.
        if (closed)
            emit PressRefused(refused_edit_text(mLayerManager->GetCurrentLayer()));
        return;
    }
    // Drawing a new brush's icon: only the Vorle brush paints into the capture alone; the others would
    // wet and colour the document's fluid under it.
    if (IsNewBrushCaptureActive() && tool != ToolId::VORLE)
        return;
    Layer* layer = mLayerManager->GetCurrentLayer();
    if (!layer)
        return;
    const int type = int(layer->GetType());
    // Vector layers take the Vorle brush only, corona layers the corona brush only, and those two
    // brushes paint nowhere else; the watercolour tools need the fluid of a fluid layer. The status
    // line says why nothing is painted. The colour picker paints nothing: it picks on every kind.
    if (tool != ToolId::PICK_COLOR &&
        ((type == int(LayerType::EDITABLE) ? tool != ToolId::VORLE : tool == ToolId::VORLE) ||
         (type == int(LayerType::CORONA) ? tool != ToolId::CORONA : tool == ToolId::CORONA) ||
         (type == int(LayerType::BITMAP) && is_watercolour_tool(tool)))) {
        const QString why = refused_press_text(tool, type);
        if (!why.isEmpty())
            emit PressRefused(why);
        return;
    }
    if (type != int(LayerType::BITMAP) && type != int(LayerType::FLUID) && type != int(LayerType::EDITABLE) &&
        type != int(LayerType::CORONA))
        return;
    GetGlobalStatistics() = Statistics();
    // The corona brush drawing a render the fields asked for is no stroke of the user's: the press ends
    // it and begins a stroke of its own. The layer still counts its picture as unfinished, so the
    // stroke's undo renders the fields afresh. The render of a layer just left is finished first, at
    // once: its picture must not be cut short.
    if (drawing && mBrushCorona && mToolManager->mActiveBrush == mBrushCorona.get()) {
        if (mBrushCorona->IsLeaving())
            mBrushCorona->ContinueLeaving(std::chrono::steady_clock::time_point::max());
        if (!mBrushCorona->IsLeaving() && mBrushCorona->GetCoronaLayerId() == layer->GetId() &&
            mBrushCorona->IsRunningRequestedRender())
            mBrushCorona->FinishDrawing();
        drawing = IsBrushDrawing();
    }
    if (drawing) {
        // A press within the aquarelle brush's end delay continues the same stroke.
        if (auto* aquarelle = dynamic_cast<BrushAquarelle*>(mToolManager->mActiveBrush))
            aquarelle->CancelStrokeEnd();
        return;
    }
    if (!ToolPress())
        return;
    // The colour picker changes no layer: a step of its own would count as a change of the artwork (and
    // on a fluid layer take in what the wet paint did meanwhile, which belongs to the stroke before).
    if (tool != ToolId::PICK_COLOR)
        OpenStrokeAction(layer);
}

void Painter::mouseReleaseEvent(const Coord2d<float>& position, Mouse::EButton button, bool carriesOn)
{
    mMouse.SetButton(Mouse::BUTTON_NONE);
    mMouse.SetPosRelease(position);
    if (button != Mouse::BUTTON_LEFT)
        return;
    mouseReleaseEvent();
    // The pointer moved on after the release (the canvas hands on a few hover moves) is no part of the
    // stroke: it ends where the button was let go.
    if (!carriesOn && mToolManager)
        if (auto* aquarelle = dynamic_cast<BrushAquarelle*>(mToolManager->mActiveBrush))
            aquarelle->EndAtReleasePoint(position);
}

void Painter::mouseReleaseEvent()
{
    if (!IsBrushDrawing())
        return;
    mToolManager->MouseRelease();
}

void Painter::DrawQueuedStrokeInput()
{
    if (mInIteration || mPauseCount.load() > 0 || !mCoreInitialized.load() || mEndedByCriticalError.load())
        return;
    if (!IsBrushDrawing() && mEventsBuffer.IsEmpty())
        return;
    // Another thread holding the main loop (a save reading the layers) keeps the document as it is.
    if (!mMainLoopMutex.tryLock())
        return;
    struct Unlock {
        NamedMutex& m;
        ~Unlock() { m.unlock(); }
    } unlock{mMainLoopMutex};
    struct InIteration {
        bool& f;
        const bool was;
        explicit InIteration(bool& flag) : f(flag), was(flag) { f = true; }
        ~InIteration() { f = was; }
    } inIteration{mInIteration};
    ScopedGuard notDraining([this] { mDraining = false; });
    mDraining = true;
    GLPassHold glHold;
    // Queued work draws the input handed over before it, not a stroke begun after it.
    std::uint32_t last = mEventsBuffer.GetLastId();
    if (mInputAfterWork != EventsBuffer::kNoId && last != EventsBuffer::kNoId && last >= mInputAfterWork)
        last = mInputAfterWork == 0 ? EventsBuffer::kNoId : mInputAfterWork - 1;
    // The smoothed point comes within a hundredth of a pixel of a still pointer in a few dozen steps at
    // the strongest smoothing; the bound keeps a brush that never says it is there from holding the end.
    constexpr int kCatchUpSteps = 200;
    int catchUp = 0;
    // A stroke the painter had not begun when the end came (it was busy, the press still queued) is the
    // user's too: dropped with the queued input, it would be lost.
    while (IsBrushDrawing() || TakeRecordsBeforeQueuedPress(last)) {
        const std::uint32_t front = mEventsBuffer.GetFrontId();
        const bool input = last != EventsBuffer::kNoId && front != EventsBuffer::kNoId && front <= last;
        bool stepped = false;
        if (input) {
            bool reached = false;
            stepped = ProcessEvents(false, last, &reached);
            // Free records only (a tool switch, a pen's pressure): their iteration follows.
            if (!stepped && mEventsBuffer.GetFrontId() != front) {
                RunIteration(false, false);
                continue;
            }
        }
        // No record to take (or a press waiting for the stroke's end): the brush catches up.
        if (!stepped && (!BrushWantsPassWithoutInput() || ++catchUp > kCatchUpSteps))
            break;
        RunIteration(false, false);
    }
}

void Painter::FinishDrawing()
{
    ExecuteInPainterThread(
        [this] {
            // On a busy machine the painter may not have reached the drag's moves yet: they are drawn
            // first, or the stroke would end at its first dab, or be lost before it.
            DrawQueuedStrokeInput();
            // A press handed over after the queued work that ends here begins a later stroke: the
            // window's button stays down for it, and the input from it on stays queued.
            const std::uint32_t later = mInputAfterWork == EventsBuffer::kNoId
                                            ? EventsBuffer::kNoId
                                            : mEventsBuffer.FirstPressFrom(mInputAfterWork);
            if (mCanvasWidget && later == EventsBuffer::kNoId)
                mCanvasWidget->ClearPointerPressed();
            // The pointer input still queued before it belongs to the stroke that ends here; a tool
            // chosen meanwhile (the transform tool given back at a lock) still takes over.
            mEventsBuffer.ClearPointerInput(later);
            if (mToolManager)
                mToolManager->FinishDrawing();
            FinishPendingStrokeAction();
        },
        "");
}

void Painter::FinishPendingStrokeAction()
{
    if (mPendingFluidAction)
        FinishActionBrushStrokeFluid();
    else if (mPendingBitmapAction)
        FinishActionBrushStrokeBitmap();
    FinishActionBrushStrokeCorona();
}

void Painter::UpdateOldSnapPix()
{
    if (!mLayerManager || !mCanvas)
        return;
    const int type = CurrentLayerType();
    if (type == int(LayerType::FLUID)) {
        FluidEngine* engine = mFluid ? mFluid->GetEngine() : nullptr;
        if (engine)
            UpdateOldSnapPix(BoundingBox<int>(0, 0, engine->mGridWidth - 1, engine->mGridHeight - 1));
    } else if (type >= 0) {
        UpdateOldSnapPix(BoundingBox<int>(0, 0, mCanvas->GetWidth() - 1, mCanvas->GetHeight() - 1));
    }
}
