#include "model/brushes/tool_manager.h"

#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/brushes/brush.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/colors/paint_color_source.h"
#include "model/layers/canvas.h"

#include <QColor>
#include <QPointer>
#include <QThread>

namespace {

const QColor kDefaultResizeColor(200, 0, 0, 255);

} // namespace

ToolManager::ToolManager(ToolPainterInterface* painter) : mPainter(painter) {}

ToolManager::~ToolManager() = default;

void ToolManager::AddAndMaybeCall(Callbacks<ToolId::Enum>& list, QThread* thread,
                                  const ToolFunction& function, bool call)
{
    const ToolId::Enum id = mActiveToolId;
    list.Add(thread, function);
    if (call)
        list.Execute("", thread, function, id);
}

void ToolManager::AddTool(ToolId::Enum id, Tool* tool)
{
    mTools[id] = tool;
    auto* brush = dynamic_cast<Brush*>(tool);
    if (!brush)
        return;
    const ToolId::Enum brushId = brush->GetToolId();
    const std::weak_ptr<int> alive = mAlive;
    brush->AddDrawingFinishedCallback(
        kAnyThread,
        [this, alive, brushId] {
            if (alive.lock())
                mStrokeFinishedCallbacks.Process("", brushId);
        },
        true);
    brush->AddBrushChangedCallback(
        kAnyThread,
        [this, alive, brushId] {
            if (alive.lock())
                mCursorChangedCallbacks.Process("", brushId);
        },
        true);
    if (FollowsSizeOfBrush(brush)) {
        if (ParameterFloat* size = brush->GetSizeParameter())
            size->AddTypedCallback(
                kAnyThread,
                [this, alive, brushId](ParameterFloat*) {
                    if (alive.lock())
                        mCursorChangedCallbacks.Process("", brushId);
                },
                true);
    }
}

Tool* ToolManager::GetTool(ToolId::Enum id) const
{
    auto it = mTools.find(id);
    return it == mTools.end() ? nullptr : it->second;
}

Brush* ToolManager::GetBrush(ToolId::Enum id) const
{
    return dynamic_cast<Brush*>(GetTool(id));
}

ToolId::Enum ToolManager::GetCurrentToolId() const
{
    return mActiveToolId;
}

Brush* ToolManager::GetCurrentBrush() const
{
    return mActiveBrush;
}

void ToolManager::SelectBrush(ToolId::Enum id)
{
    ToolId::Enum leaving = ToolId::NONE;
    std::uint64_t serial = 0;
    std::uint64_t overlayTurns = 0;
    bool autoShowWater = true;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mSelectionMutex);
            leaving = mSelectedToolId.load();
        }
        if (id == leaving)
            return;
        Tool* current = GetTool(leaving);
        if (current && current->KeepsWorkFrom(id)) {
            // The panels that showed the other tool as chosen show this one again.
            mToolSelectedCallbacks.Process("", leaving);
            return;
        }
        // The turns whose work changes what takes the window's pointer: the selection overlay on or off,
        // the transform tool's open frame confirmed (its frame is opened by the canvas, not by its turn).
        const bool overlayTurn = id == ToolId::SELECTION || leaving == ToolId::SELECTION ||
                                 (leaving == ToolId::TRANSFORM && current && current->LeavingMovesPointer());
        // The choice is written only over the one it was decided on: another thread's choice made
        // meanwhile is decided on again.
        std::lock_guard<std::mutex> lock(mSelectionMutex);
        if (mSelectedToolId.load() != leaving)
            continue;
        // The tool being left sees the new choice: a transform it confirms on leaving must not hand the
        // tool back to the one before it.
        mSelectedToolId = id;
        mSelectedBrush = id == ToolId::NONE ? nullptr : GetBrush(id);
        // A lent tool stands for the tool its key lent it from; a lend's return to the transform tool
        // (the saved tool) keeps the tool before the transform.
        const ToolId::Enum saved = mSavedToolId.load();
        if (id == ToolId::TRANSFORM && leaving != ToolId::TRANSFORM && saved != ToolId::TRANSFORM)
            mToolBeforeTransform = saved != ToolId::NONE ? saved : leaving;
        if (ToolId::IsAquarellePaint(id))
            mLastBrushId = id;
        serial = ++mSelectionSerial;
        if (overlayTurn)
            mOverlayTurnsAsked.fetch_add(1);
        overlayTurns = mOverlayTurnsAsked.load();
        // Read with the choice: the settings' sharing inside Qt is no hand-over between the two threads
        // that choose.
        Settings settings;
        settings.beginGroup(QStringLiteral("tools"));
        autoShowWater = settings.ValueBool(QStringLiteral("auto_show_water"), true);
        settings.endGroup();
        break;
    }
    // The choice as it stands now: another thread's, made meanwhile, is the one to show.
    mToolSelectedCallbacks.Process("", mSelectedToolId.load());
    mCursorChangedCallbacks.Process("", mSelectedToolId.load());

    const std::weak_ptr<int> alive = mAlive;
    // In the events buffer the activation keeps its place among the pointer events (a hold key's tool takes
    // the clicks made while it is held). Two threads' choices may reach the buffer in the other order
    // than they were made: one older than the last activated is no longer the choice.
    // The tools' own work on leaving and taking the turn, and the water display, come with it too, in the
    // order the turns are taken whichever thread chose: run at the choice, a choice in the painter thread
    // (the tool keys) had its work posted behind a later one made in the window's thread, and both threads
    // wrote the water display's flag. The overlays' work reaches the window's thread after the input the
    // canvas handed on before the choice, and before the press it held since. A lend (a hold key) is read
    // at the choice: its return may come before this runs.
    const bool lent = mSavedToolId.load() != ToolId::NONE;
    auto activate = [this, alive, id, serial, overlayTurns, lent, autoShowWater] {
        if (!alive.lock())
            return;
        // Choices are counted in the order they are made: one skipped here has no work still to come.
        struct Notice {
            ToolManager* manager;
            std::uint64_t turns;
            ~Notice() { manager->NoticeTurn(turns); }
        } notice{this, overlayTurns};
        if (serial < mActivatedSerial)
            return;
        mActivatedSerial = serial;
        // The stroke ends with its tool even when the tools are off meanwhile (a transform frame opened
        // by the switch itself): left drawing, it would hold the painter busy until the next stroke.
        if (mActiveBrush && mActiveBrush->IsDrawing())
            mActiveBrush->FinishDrawing();
        const ToolId::Enum left = mActiveToolId;
        if (left != id) {
            if (left == ToolId::TRANSFORM)
                if (Tool* transform = GetTool(ToolId::TRANSFORM))
                    DeactivateTransformTool(transform, lent);
            if (left == ToolId::SELECTION)
                if (Tool* selection = GetTool(ToolId::SELECTION))
                    DeactivateSelectionTool(selection);
            if (id == ToolId::SELECTION)
                if (Tool* selection = GetTool(ToolId::SELECTION))
                    ActivateSelectionTool(selection);
        }
        const bool wanted = autoShowWater && (id == ToolId::AQUARELLE_WET || id == ToolId::AQUARELLE_DRY);
        if (mPainter) {
            if (wanted) {
                if (!mPainter->IsWaterShown()) {
                    mPainter->SetWaterShown(true);
                    mWaterShownAutomatically = true;
                }
            } else if (mWaterShownAutomatically) {
                mPainter->SetWaterShown(false);
                mWaterShownAutomatically = false;
            }
        }
        mActiveBrush = id == ToolId::NONE ? nullptr : GetBrush(id);
        mActiveToolId = id;
        mToolActivatedCallbacks.Process("", id);
    };
    if (mPainter)
        mPainter->PushToEventsBuffer(kSelectToolEventType, activate);
    else
        activate();
}

void ToolManager::AnnouncedChoiceMade()
{
    mAnnouncedChoicesMade.fetch_add(1);
    NoticeTurn(0);
}

void ToolManager::SetTurnNotice(TurnNotice notice)
{
    std::lock_guard<std::mutex> lock(mNoticeMutex);
    mTurnNotice = std::move(notice);
}

void ToolManager::NoticeTurn(std::uint64_t overlayTurns)
{
    TurnNotice notice;
    {
        std::lock_guard<std::mutex> lock(mNoticeMutex);
        notice = mTurnNotice;
    }
    if (notice)
        notice(overlayTurns);
}

ToolId::Enum ToolManager::GetPaintBrushId() const
{
    const ToolId::Enum own = mLayerOwnToolId.load();
    return own != ToolId::NONE ? own : mLastBrushId.load();
}

void ToolManager::SelectBrushOrLast(ToolId::Enum id)
{
    SelectBrush(id == ToolId::NONE ? GetPaintBrushId() : id);
}

void ToolManager::SelectBrushTemporarily(ToolId::Enum id)
{
    {
        std::lock_guard<std::mutex> lock(mSelectionMutex);
        if (mSavedToolId.load() != ToolId::NONE)
            return;
        mSavedToolId = mSelectedToolId.load();
    }
    SelectBrush(id);
}

void ToolManager::RestoreTemporaryBrush()
{
    ToolId::Enum saved = ToolId::NONE;
    {
        std::lock_guard<std::mutex> lock(mSelectionMutex);
        saved = mSavedToolId.load();
    }
    if (saved == ToolId::NONE)
        return;
    SelectBrush(saved);
    std::lock_guard<std::mutex> lock(mSelectionMutex);
    mSavedToolId = ToolId::NONE;
}

bool ToolManager::ReturnHeldToolToLastBrush()
{
    std::lock_guard<std::mutex> lock(mSelectionMutex);
    if (mSavedToolId.load() == ToolId::NONE)
        return false;
    mSavedToolId = GetPaintBrushId();
    return true;
}

bool ToolManager::MousePress(const Mouse& mouse)
{
    if (!mActiveBrush || !mEnabled.load() || mActiveBrush->IsDrawing())
        return false;
    mActiveBrush->StartDrawing();
    mActiveBrush->MousePress(mouse);
    return true;
}

// The tools being off turns new strokes away; a stroke already begun still ends, or its brush would
// stay drawing after the tools come back.
void ToolManager::MouseRelease()
{
    if (mActiveBrush && (mEnabled.load() || mActiveBrush->IsDrawing()))
        mActiveBrush->MouseRelease();
}

void ToolManager::FinishDrawing()
{
    if (mActiveBrush && (mEnabled.load() || mActiveBrush->IsDrawing()))
        mActiveBrush->FinishDrawing();
}

void ToolManager::Update(const AffineTransformMapper& mapper)
{
    if (mActiveBrush && mEnabled.load())
        mActiveBrush->Update(mapper);
}

void ToolManager::IncreaseBrushSize()
{
    if (Brush* brush = mSelectedBrush.load())
        brush->IncreaseSize();
}

void ToolManager::DecreaseBrushSize()
{
    if (Brush* brush = mSelectedBrush.load())
        brush->DecreaseSize();
}

void ToolManager::ChangeBrushSize(float delta)
{
    if (Brush* brush = mSelectedBrush.load())
        brush->ChangeSize(delta);
}

void ToolManager::SetResizingBrush(bool on)
{
    // The key handlers run this in the painter thread while the GUI thread may select another tool
    // (Ctrl held for sizing, then Ctrl+T): one read of the selected brush, which outlives the call.
    Brush* brush = mSelectedBrush;
    // Without a brush (Ctrl+T chose the transform tool while Ctrl was held) nothing is sized: the key's
    // release still ends the sizing, or every later press would size instead of reaching the canvas.
    if (!brush) {
        mResizingBrush = false;
        return;
    }
    mResizingBrush = on;
    if (on) {
        QColor color;
        {
            Settings settings;
            settings.beginGroup(QStringLiteral("tools"));
            color = settings.ValueColor(QStringLiteral("resize_color"), kDefaultResizeColor);
            settings.endGroup();
        }
        // An unreadable stored colour must not become the outline colour.
        if (!color.isValid())
            color = kDefaultResizeColor;
        brush->mCursorColorBright = color;
        brush->mCursorColorOther = QColor(255, 255, 255, 255);
        if (ParameterFloat* size = brush->GetSizeParameter())
            mSizeBeforeResizing = size->GetValue();
    } else {
        brush->mCursorColorBright = QColor(0, 0, 0, 255);
        brush->mCursorColorOther = QColor(255, 255, 255, 255);
    }
}

void ToolManager::ApplyStoredBrushSize()
{
    Brush* brush = mSelectedBrush;
    if (!brush || !mResizingBrush.load())
        return;
    if (ParameterFloat* size = brush->GetSizeParameter())
        size->SetValueOutClamped(mSizeBeforeResizing);
}

BoundingBox<int> ToolManager::DrawCursor(QPainter* painter, float x, float y,
                                         const AffineTransformMapper& canvasToView, const Image* background,
                                         ColorA<unsigned char> extra)
{
    Brush* brush = mSelectedBrush.load();
    if (!brush || !mShowCursor.load() || !mEnabled.load())
        return BoundingBox<int>();
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    const BoundingBox<int> documentBox = canvas ? canvas->GetDocumentBox() : BoundingBox<int>();
    return brush->DrawCursor(painter, x, y, canvasToView, documentBox, background, extra);
}

BoundingBox<int> ToolManager::GetCursorBoundingBox(float x, float y,
                                                   const AffineTransformMapper& canvasToView)
{
    Brush* brush = mSelectedBrush.load();
    if (!brush || !mShowCursor.load() || !mEnabled.load())
        return BoundingBox<int>();
    return brush->GetBoundingBox(x, y, canvasToView);
}

void ToolManager::SetTargetImage(ImageOneFrame* frame)
{
    for (auto& entry : mTools)
        if (auto* brush = dynamic_cast<Brush*>(entry.second))
            brush->SetTargetImage(frame);
}

void ToolManager::SetLayerImage(Image* image)
{
    for (auto& entry : mTools)
        if (auto* brush = dynamic_cast<Brush*>(entry.second))
            brush->SetLayerImage(image);
}

ColorAPremul ToolManager::GetCurrentColor() const
{
    PaintColorSource* palette = mPainter ? mPainter->GetPalette() : nullptr;
    return palette ? premultiplied(palette->GetCurrentColor()) : ColorAPremul();
}

void ToolManager::AddToolActivatedCallback(QThread* thread, const ToolFunction& function, bool callNow)
{
    AddAndMaybeCall(mToolActivatedCallbacks, thread, function, callNow);
}

void ToolManager::AddToolSelectedCallback(QThread* thread, const ToolFunction& function, bool callNow)
{
    const ToolId::Enum id = mSelectedToolId.load();
    mToolSelectedCallbacks.Add(thread, function);
    if (callNow)
        mToolSelectedCallbacks.Execute("", thread, function, id);
}

void ToolManager::AddToolSelectedCallback(QObject* context, const ToolFunction& function, bool callNow)
{
    if (!context)
        return;
    QPointer<QObject> guard(context);
    AddToolSelectedCallback(
        context->thread(),
        [guard, function](ToolId::Enum id) {
            if (guard)
                function(id);
        },
        callNow);
}

void ToolManager::AddStrokeStartedCallback(QThread* thread, const ToolFunction& function, bool callNow)
{
    AddAndMaybeCall(mStrokeStartedCallbacks, thread, function,
                    callNow && mActiveBrush && mActiveBrush->IsDrawing());
}

void ToolManager::AddStrokeFinishedCallback(QThread* thread, const ToolFunction& function, bool callNow)
{
    AddAndMaybeCall(mStrokeFinishedCallbacks, thread, function,
                    callNow && mActiveBrush && !mActiveBrush->IsDrawing());
}

void ToolManager::AddCursorChangedCallback(QThread* thread, const ToolFunction& function, bool callNow)
{
    AddAndMaybeCall(mCursorChangedCallbacks, thread, function, callNow && mActiveBrush);
}
