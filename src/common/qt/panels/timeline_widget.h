#pragma once

#include "core/callbacks.h"
#include "model/animation/keyframe.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ActionRemoveKeyframes;
class KeyframeFieldEditor;
class PainterQtInterface;
class Parameter;
class QTimeLine;
class SpanSlider;
class Spinbox;
class Ui_TimelineWidget;

// The animation timeline: a ruler with the current frame, the keyframe marks of the animated fields and
// the cached frames, the play range as a span slider with its spin boxes, the bounds of the timeline,
// and the playback clock. Frame numbers live in the animation store; the widget writes them when the
// user changes them here and follows the store's lists otherwise. GUI thread.
class TimelineWidget : public QWidget {
    Q_OBJECT

public:
    using Entry = std::pair<Parameter*, Keyframe>;
    using Entries = std::vector<Entry>;
    // Opens a context menu at a global position; tests replace the modal exec.
    using MenuOpener = std::function<void(QMenu* menu, const QPoint& globalPos)>;

    explicit TimelineWidget(QWidget* parent = nullptr);
    ~TimelineWidget() override;

    void SetPainter(PainterQtInterface* painter) { mpPainter = painter; }
    void SetFieldEditor(KeyframeFieldEditor* editor) { mpEditor = editor; }
    void SetMenuOpener(MenuOpener opener) { mMenuOpener = std::move(opener); }
    void PainterInitializationFinished();
    // The fields' editor took another set (another layer made current, or none): the ruler shows that
    // set's keys, and frames chosen among the keys of the set before are let go.
    void FieldsReplaced();

    void UpdateFps();
    void UpdateTimeline();
    QTimeLine* GetTimeLine() const { return mpTimeLine; }
    QWidget* GetRuler() const { return mpRuler; }
    QMenu* GetKeyframeMenu() { return &mKeyframeMenu; }
    QMenu* GetPasteMenu() { return &mPasteMenu; }

    // The frame under a point of the ruler.
    int FrameAt(const QPoint& pos) const;
    // The label step of the ruler for its width and play range.
    int LabelStep() const;

    // Keyframe operations.
    void CopyKeyframes(bool cut);
    void PasteKeyframes();
    void RemoveSelectedKeyframes();
    Entries GetPastableKeyframes() const;
    const std::set<int>& GetSelectedFrames() const { return mSelectedFrames; }
    const Entries& GetClipboard() const { return mClipboard; }

signals:
    void Finished();
    void FrameChanged(int frame);

public slots:
    void SetCurrentFrame(int frame);
    void SetCurrentFrame() { SetCurrentFrame(-1); }
    void SetPaused(bool paused);
    void SetLooping(bool looping);
    void SetTotalMin(int value);
    void SetTotalMax(int value);
    void on_slider_lowerValueChanged(int value);
    void on_slider_upperValueChanged(int value);
    void on_slider_spanChanged(int lower, int upper);
    void on_spinboxCurrentFrame_valueChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    // Each frame box as wide as its value needs in the current style and interface scale, never narrower
    // than the form's 40 pixels (scaled).
    void FitFrameBoxes();
    void ApplyLoopCount();
    void SetTimeLineRange();
    // The bounds and the play range are saved with the artwork: one the user changes here (a box typed,
    // stepped or turned by the wheel, a handle dragged) marks the artwork changed, with no undo step of its
    // own. What the widget only follows from the store (a file opened, a render's range) marks nothing.
    template <class F> void FollowStore(F show);
    void StoredValueChanged();
    int Interval() const { return mInterval; }
    void PaintTimeline();
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void LongPress();
    void DragStep(int frame);
    // Every road to the key menus (a right click, a long press) opens them here: the entries that would
    // be refused now (a locked or hidden layer, nothing to paste) show disabled.
    void OpenMenu(QMenu* menu, const QPoint& globalPos);
    // Whether a taking-part field has a key at one of the chosen frames (what Copy, Cut and Delete take).
    bool SelectionHoldsKeys() const;
    void ClearSelection();

    // Edit operations over the fields' keys.
    std::vector<int> Fields(bool forceAll) const;
    std::vector<Parameter*> FieldParameters(int field) const;
    void CollectKeyframes(const std::set<int>& frames, Entries& out, bool forceAll, bool take,
                          bool invalidate);
    void CollectAllKeyframes(Entries& out);
    void PlaceKeyframes(const Entries& entries, int base, bool invalidate);
    void UpdateSelectedKeyframes();
    void RemoveKeyframesInRange(int first, int last, bool invalidate);
    void BeginRemoveAction();
    void CommitRemoveAction();
    void CommitKeyframeMove();
    // For the undo steps of the timeline's edits (paste, cut, delete, drag): their undo and redo drop the
    // selection, which would otherwise stand over frames the step emptied or filled.
    std::function<void()> DropSelectionWhenApplied();
    bool Ready() const;
    // The fields' gate for the user's key edits (KeyframeFieldEditor::TakesEdits): false, with the reason
    // in the status line, while their layer is locked or hidden.
    bool KeysTakeEdits() const;
    // The same gate asked without a word: whether an edit of the keys would be taken now.
    bool KeysWouldTakeEdits() const;
    // A press on selected keys starts their drag, which a locked or hidden layer refuses at the first
    // step that would move them (KeysMayMove), not at the press, which only selects.
    void StartKeyDrag();
    bool KeysMayMove();

    std::unique_ptr<Ui_TimelineWidget> ui;
    Spinbox* mpMinFrames = nullptr;
    Spinbox* mpCurrentFrame = nullptr;
    Spinbox* mpMaxFrames = nullptr;
    Spinbox* mpMinTotal = nullptr;
    Spinbox* mpMaxTotal = nullptr;
    SpanSlider* mpSlider = nullptr;
    QWidget* mpCurveWidget = nullptr;
    QWidget* mpRuler = nullptr;
    QTimeLine* mpTimeLine = nullptr;
    PainterQtInterface* mpPainter = nullptr;
    KeyframeFieldEditor* mpEditor = nullptr;
    QMenu mKeyframeMenu;
    QMenu mPasteMenu;
    QAction* mpCopyEntry = nullptr;
    QAction* mpCutEntry = nullptr;
    QAction* mpPasteEntry = nullptr;
    QAction* mpDeleteEntry = nullptr;
    QAction* mpPasteMenuEntry = nullptr;
    MenuOpener mMenuOpener;
    QTimer mLongPress;
    int mInterval = 40;
    int mFollowingStore = 0;

    bool mPainterInitialized = false;
    bool mPaused = true;
    bool mDragging = false;
    bool mRubberBand = false;
    bool mMoved = false;
    std::set<int> mSelectedFrames;
    std::set<int> mRubberBandFrames;
    std::set<int> mCopiedFrames;
    int mDragFrame = 0;
    int mPressFrame = 0;
    int mMovingOffset = 0;
    Entries mClipboard;
    Entries mMovingKeyframes;
    Entries mOtherKeyframes;
    // The moving keys where the drag found them, for the invalidation when it ends.
    Entries mMovingAtPress;
    QPoint mPressPos;
    std::vector<int> mTickSteps{1, 2, 4, 5};
    std::unique_ptr<ActionRemoveKeyframes> mpPendingRemoveAction;

    // The registrations on the store's lists, taken back when the widget goes.
    std::vector<std::function<void()>> mUnsubscribe;
};
