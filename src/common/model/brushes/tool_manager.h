#pragma once

#include "core/affine_transform_mapper.h"
#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "model/tool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class Brush;
class Image;
class ImageOneFrame;
class Mouse;
class QObject;
class QPainter;
class QThread;
class ToolPainterInterface;

// The registry of the painter's tools and the switchboard between the user interface and the painter
// thread. The selected side (SelectBrush, the cursor, the size keys, resizing) changes at once in the
// calling thread; the active side (pointer input, the main-loop step, the overlay tools' own work on
// leaving and taking the turn, the water display) follows in the painter thread when the painter runs the
// queued selection event, in order with the pointer input queued there. The overlays take the window's
// pointer before it is queued: the canvas holds a press while such a turn is still on its way
// (GetOverlayTurnsAsked). The manager never owns or deletes a tool: the painter does.
// Both threads choose tools (the GUI thread by the panels, menus and layer-kind switches, the painter
// thread by the tool and hold keys): the selection is written under its own lock, one choice at a time,
// and read from its atomics anywhere.
class ToolManager {
public:
    using ToolFunction = std::function<void(ToolId::Enum)>;
    // Event type of the queued switch of the active tool.
    static constexpr int kSelectToolEventType = 8;

    explicit ToolManager(ToolPainterInterface* painter);
    virtual ~ToolManager();
    ToolManager(const ToolManager&) = delete;
    ToolManager& operator=(const ToolManager&) = delete;

    // Registers the tool under the id (replacing an earlier entry, which is neither deleted nor
    // unsubscribed) and, for a brush, follows its finished strokes and its changes.
    void AddTool(ToolId::Enum id, Tool* tool);
    Tool* GetTool(ToolId::Enum id) const;
    Brush* GetBrush(ToolId::Enum id) const;
    // The tool in use in the painter thread (the active one; the selection reaches it through the
    // events buffer). Painter thread.
    ToolId::Enum GetCurrentToolId() const;
    // Its brush, or null when it is no brush.
    Brush* GetCurrentBrush() const;
    const std::map<ToolId::Enum, Tool*>& GetTools() const { return mTools; }

    void SelectBrush(ToolId::Enum id);
    void SelectBrushOrLast(ToolId::Enum id);
    void SelectBrushTemporarily(ToolId::Enum id);
    void RestoreTemporaryBrush();
    bool IsTemporaryToolActive() const { return mSavedToolId != ToolId::NONE; }
    // While a hold key lends a tool: its release goes back to the last paint brush instead of the tool
    // before the key. False when no tool is lent.
    bool ReturnHeldToolToLastBrush();
    // The only tool the current layer takes (VORLE on a vector layer, CORONA on a corona layer), NONE on
    // the other kinds. Set by the painter on a layer change; any thread.
    void SetLayerOwnTool(ToolId::Enum id) { mLayerOwnToolId = id; }
    // The brush that "the last paint brush" means on the current layer: its own tool where it takes only
    // one, or a raster brush would take a vector or corona layer's brush away.
    ToolId::Enum GetPaintBrushId() const;
    // The choices so far whose turns change what takes the window's pointer: those that take or leave
    // the selection tool and those that leave the transform tool (their work comes with the activation,
    // in the painter's order). Any thread.
    std::uint64_t GetOverlayTurnsAsked() const { return mOverlayTurnsAsked.load(); }
    // A tool key posts its choice to the painter thread: AnnounceChoice before, AnnouncedChoiceMade there
    // once the key's work is done, whatever it chose. A press right after the key waits for its turn too.
    void AnnounceChoice() { mChoicesAnnounced.fetch_add(1); }
    void AnnouncedChoiceMade();
    bool IsAnnouncedChoicePending() const { return mChoicesAnnounced.load() > mAnnouncedChoicesMade.load(); }
    // Told in the painter thread after each activation, behind its overlay work, with the overlay turns
    // counted up to its choice (no work for any of them is still to come), and after each announced
    // choice is made, with 0. The canvas sets it once its painter is up (any thread).
    using TurnNotice = std::function<void(std::uint64_t overlayTurns)>;
    void SetTurnNotice(TurnNotice notice);

    // The tool chosen before the transform tool, for the transform's end or refusal to give back: a hold
    // key's lend is no choice of its own (its release back to the transform tool keeps the tool before).
    ToolId::Enum GetToolBeforeTransform() const { return mToolBeforeTransform.load(); }

    // Input forwarding to the active brush (painter thread).
    bool MousePress(const Mouse& mouse);
    void MouseRelease();
    void FinishDrawing();
    void Update(const AffineTransformMapper& mapper);

    // Size of the selected brush.
    void IncreaseBrushSize();
    void DecreaseBrushSize();
    void ChangeBrushSize(float delta);
    void SetResizingBrush(bool on);
    void ApplyStoredBrushSize();

    // Cursor of the selected brush (canvas view); the boxes are in view pixels.
    BoundingBox<int> DrawCursor(QPainter* painter, float x, float y,
                                const AffineTransformMapper& canvasToView, const Image* background,
                                ColorA<unsigned char> extra);
    BoundingBox<int> GetCursorBoundingBox(float x, float y, const AffineTransformMapper& canvasToView);

    // Drawing targets handed to every registered brush, in ascending id order.
    void SetTargetImage(ImageOneFrame* frame);
    void SetLayerImage(Image* image);

    // The palette's current colour, premultiplied.
    ColorAPremul GetCurrentColor() const;
    // The watercolour side marks its paint engines dirty after a colour pick; nothing here.
    virtual void MarkPaintEnginesDirty() {}

    void AddToolActivatedCallback(QThread* thread, const ToolFunction& function, bool callNow);
    void AddToolSelectedCallback(QThread* thread, const ToolFunction& function, bool callNow);
    // For a callback that belongs to an object: runs in the object's thread and is skipped once the
    // object is gone, so a destroyed panel is never reached.
    void AddToolSelectedCallback(QObject* context, const ToolFunction& function, bool callNow);
    void AddStrokeStartedCallback(QThread* thread, const ToolFunction& function, bool callNow);
    void AddStrokeFinishedCallback(QThread* thread, const ToolFunction& function, bool callNow);
    void AddCursorChangedCallback(QThread* thread, const ToolFunction& function, bool callNow);

    std::map<ToolId::Enum, Tool*> mTools;
    ToolPainterInterface* mPainter;
    // The selection: written under mSelectionMutex by SelectBrush and the temporary choice (the hold keys),
    // read anywhere.
    std::atomic<Brush*> mSelectedBrush{nullptr};
    std::atomic<ToolId::Enum> mSelectedToolId{ToolId::NONE};
    std::atomic<ToolId::Enum> mSavedToolId{ToolId::NONE};
    std::atomic<ToolId::Enum> mLastBrushId{ToolId::AQUARELLE_PAINT_WATERCOLOR};
    std::atomic<ToolId::Enum> mLayerOwnToolId{ToolId::NONE};
    std::atomic<ToolId::Enum> mToolBeforeTransform{ToolId::NONE};
    Brush* mActiveBrush = nullptr;
    ToolId::Enum mActiveToolId = ToolId::NONE;
    Callbacks<ToolId::Enum> mToolActivatedCallbacks;
    Callbacks<ToolId::Enum> mToolSelectedCallbacks;
    Callbacks<ToolId::Enum> mStrokeStartedCallbacks;
    Callbacks<ToolId::Enum> mStrokeFinishedCallbacks;
    Callbacks<ToolId::Enum> mCursorChangedCallbacks;
    // Written by one thread and read by another.
    std::atomic<bool> mEnabled{true};
    std::atomic<bool> mShowCursor{true};
    // The water display was switched on by the activation of a tool that wants it. Only the activation
    // writes it, in the painter thread; atomic all the same, since without a painter it runs at the choice.
    std::atomic<bool> mWaterShownAutomatically{false};
    std::atomic<bool> mResizingBrush{false};
    float mSizeBeforeResizing = 0.0f;

protected:
    // The watercolour side: whether the brush's size parameter is followed for cursor changes.
    virtual bool FollowsSizeOfBrush(Brush* brush) const
    {
        (void)brush;
        return false;
    }
    // The overlay tools, when registered: an open transform is confirmed when TRANSFORM is left; the
    // selection overlay is enabled while SELECTION is active. Run with the queued activation (painter
    // thread); lent when a hold key lends the next tool.
    virtual void DeactivateTransformTool(Tool* tool, bool lent) { tool->DeactivateFor(lent); }
    virtual void ActivateSelectionTool(Tool* tool) { tool->Activate(); }
    virtual void DeactivateSelectionTool(Tool* tool) { tool->Deactivate(); }

private:
    // Held only while a choice is decided and written, never while a tool, an observer or the painter is
    // called (leaving the transform tool may choose again).
    mutable std::mutex mSelectionMutex;
    // The count of choices made (under the lock) and the last one activated (painter thread).
    std::uint64_t mSelectionSerial = 0;
    std::uint64_t mActivatedSerial = 0;
    std::atomic<std::uint64_t> mOverlayTurnsAsked{0};
    std::mutex mNoticeMutex;
    TurnNotice mTurnNotice;
    void NoticeTurn(std::uint64_t overlayTurns);
    std::atomic<std::uint64_t> mChoicesAnnounced{0};
    std::atomic<std::uint64_t> mAnnouncedChoicesMade{0};

    void AddAndMaybeCall(Callbacks<ToolId::Enum>& list, QThread* thread, const ToolFunction& function,
                         bool call);

    // Expires with the manager; the subscriptions held by the brushes test it.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
