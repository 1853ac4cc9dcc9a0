/*
 * Turns buttons, keyboard signals and the timeline widget's playback into moves of the current
 * frame in the shared AnimationManager. FrameChanged from the widget leads to OnFrameChanged,
 * which moves the store and then applies the animated values through the writer installed by
 * SetPainter. Keyframe jumps and additions also need a field editor and a finished painter
 * initialization; until both are there they do nothing. Moving the frame by hand is refused in
 * render mode.
 */
#include "qt/panels/timeline_dock.h"

#include "core/user_messages.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/keyboard/keyboard_action.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/panels/timeline_dock_ui.h"
#include "qt/panels/timeline_widget.h"

#include <QPushButton>
#include <QScrollArea>

namespace {

// Current frame, range, render mode and the key switches live in this one process-wide store; the
// dock keeps no copies, so it reads them afresh on every use.
AnimationManager& dock_store()
{
    return AnimationManager::Instance();
}

} // namespace

TimelineDock::TimelineDock(QWidget* parent)
    : DockWidget("TimelineDock", tr("Timeline"), parent), ui(std::make_unique<Ui_TimelineDock>())
{
    // The form connects the on_ slots by name.
    ui->setupUi(this);
    mpTimeline = ui->timelineWidget;
    mpStartPos = ui->buttonStartPos;
    mpPrevKf = ui->buttonPrevKf;
    mpPrev = ui->buttonPrev;
    mpPlay = ui->buttonPlay;
    mpNext = ui->buttonNext;
    mpNextKf = ui->buttonNextKf;
    mpEndPos = ui->buttonEndPos;
    mpAddKeyframe = ui->buttonAddKeyframe;
    mpRemoveKeyframe = ui->buttonRemoveKeyframe;
    mpAutoKeyFrame = ui->buttonAutoKeyFrame;
    mpAllFields = ui->buttonAllFields;
    mpOpenSettings = ui->buttonOpenSettings;
    connect(mpTimeline, &TimelineWidget::FrameChanged, this, &TimelineDock::OnFrameChanged);
    // Playback that ends by itself flips the play button, so on_buttonPlay_toggled does the same
    // work as after a click.
    connect(mpTimeline, &TimelineWidget::Finished, mpPlay, &QPushButton::toggle);
    // If this changes the button, on_buttonAllFields_toggled runs immediately and uses mpTimeline,
    // so that pointer has to be set by now.
    mpAllFields->setChecked(dock_store().allFields);
    connect(mpOpenSettings, &QPushButton::clicked, this, &TimelineDock::OpenSceneSettings);
    SetWidget(ui->contentsScroll, true);
}

TimelineDock::~TimelineDock() = default;

void TimelineDock::SetPainter(PainterQtInterface* painter)
{
    mpPainter = painter;
    mpTimeline->SetPainter(painter);
    if (!painter)
        return;
    // A frame's end is told by the field source's poll (it knows when the target is reached), not by the
    // painter's run of updates.
    connect(painter, &PainterQtInterface::CoronaRenderStarted, this, &TimelineDock::OnCoronaRepaintStarted);
    // The keyboard actions run in the GUI thread, where the key presses arrive; each answers as its button.
    connect(painter, &PainterQtInterface::AddKeyframe_signal, this, [this]() { AddKeyframe(); });
    connect(painter, &PainterQtInterface::Remove_signal, this, [this]() { RemoveKeyframes(); });
    connect(painter, &PainterQtInterface::PrevKeyframe_signal, this, [this]() { JumpKeyframe(false); });
    connect(painter, &PainterQtInterface::NextKeyframe_signal, this, [this]() { JumpKeyframe(true); });
    connect(painter, &PainterQtInterface::PrevFrame_signal, this, [this]() { StepFrame(-1); });
    connect(painter, &PainterQtInterface::NextFrame_signal, this, [this]() { StepFrame(1); });
    connect(painter, &PainterQtInterface::PlayAnimation_signal, this, &TimelineDock::TogglePlay);
    connect(painter, &PainterQtInterface::StartFrame_signal, this, &TimelineDock::on_buttonStartPos_pressed);
    connect(painter, &PainterQtInterface::EndFrame_signal, this, &TimelineDock::on_buttonEndPos_pressed);
    // Animated values are written in the painter thread, where the fields are read.
    dock_store().SetParameterWriter([painter](const std::function<void()>& write) {
        painter->ExecuteInPainterThread(write, "ApplyCurrentFrame");
    });
    // A loader in the painter thread reaches the keys while the GUI thread is parked, so neither thread
    // waits on the other (a queued blocking call would hang while the GUI waits in a painter pause).
    AnimationKeyframeStore::Instance().SetForeignRunner([painter](const std::function<void()>& work) {
        painter->GuiPause();
        painter->RunInParkedGui(work);
        painter->GuiResume();
    });
    // The two callbacks above hold the painter as a raw pointer inside singletons, so they are
    // replaced by empty ones when it is destroyed.
    connect(painter, &QObject::destroyed, this, []() {
        dock_store().SetParameterWriter({});
        AnimationKeyframeStore::Instance().SetForeignRunner({});
    });
}

void TimelineDock::SetFieldEditor(KeyframeFieldEditor* editor)
{
    mpEditor = editor;
    mpTimeline->SetFieldEditor(editor);
}

void TimelineDock::PainterInitializationFinished()
{
    mPainterInitialized = true;
    mpTimeline->PainterInitializationFinished();
}

void TimelineDock::UpdateTooltips()
{
    struct Row {
        const char* id;
        const char* text;
        QPushButton* button;
    };
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop translates them at each
    // call. A row whose action is not found keeps its present tooltip.
    const Row rows[] = {
        {"add_keyframe", QT_TR_NOOP("Add Keyframe"), mpAddKeyframe},
        {"remove", QT_TR_NOOP("Remove Keyframes"), mpRemoveKeyframe},
        {"prev_keyframe", QT_TR_NOOP("Previous Keyframe"), mpPrevKf},
        {"next_keyframe", QT_TR_NOOP("Next Keyframe"), mpNextKf},
        {"prev_frame", QT_TR_NOOP("Previous Frame"), mpPrev},
        {"next_frame", QT_TR_NOOP("Next Frame"), mpNext},
        {"play_anim", QT_TR_NOOP("Play"), mpPlay},
        {"menuTools_canvas", QT_TR_NOOP("Scene Settings"), mpOpenSettings},
    };
    const KeyboardActionManager& manager = KeyboardActionManager::Instance();
    for (const Row& row : rows)
        if (auto action = manager.GetAction(QString::fromLatin1(row.id)))
            row.button->setToolTip(tr(row.text) + " " + action->GetShortcutHint());
}

void TimelineDock::SetLooping(bool looping)
{
    mpTimeline->SetLooping(looping);
}
void TimelineDock::UpdateFps()
{
    mpTimeline->UpdateFps();
}
void TimelineDock::CopyKeyframes()
{
    mpTimeline->CopyKeyframes(false);
}
void TimelineDock::PasteKeyframes()
{
    mpTimeline->PasteKeyframes();
}

void TimelineDock::GoToFrame(int frame)
{
    // Moves the store's frame without a render mode check and without applying values here. The
    // callers in this class test render mode first, and JumpKeyframe and OnFrameChanged apply the
    // values afterwards.
    dock_store().SetCurrentFrame(frame);
}

void TimelineDock::StepFrame(int direction)
{
    AnimationManager& store = dock_store();
    if (store.renderMode)
        return;
    // Stepping wraps around the range: with min 0 and max 100, a step forward from 100 gives 101
    // and lands on 0, and a step back from 0 gives -1 and lands on 100.
    int f = store.currentFrame + direction;
    if (f > store.max)
        f = store.min;
    if (f < store.min)
        f = store.max;
    // Playback is held while the frame moves, then returned to the state in mPaused, so a running
    // animation goes on from the new frame.
    mpTimeline->SetPaused(true);
    GoToFrame(f);
    mpTimeline->SetPaused(mPaused);
}

// Asks each field taking part for its neighbouring key, found through the field's position
// parameter, and goes to the nearest one on the wanted side. If there is none on that side it
// wraps to the far end of the candidates.
void TimelineDock::JumpKeyframe(bool next)
{
    AnimationManager& store = dock_store();
    if (store.renderMode || !mPainterInitialized || !mpEditor || !mpEditor->GetSource())
        return;
    // Zero means that no key on the wanted side has been found yet.
    int best = 0;
    std::vector<int> candidates;
    for (int field : mpEditor->TakingPartFields()) {
        Parameter* pos =
            mpEditor->GetSource()->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
        const int a = next ? store.GetNextKeyframeFrame(pos) : store.GetPrevKeyframeFrame(pos);
        candidates.push_back(a);
        // Keeps the smallest frame ahead: from frame 10 with candidates 25 and 15, best becomes 25
        // and then 15. The backward case below mirrors it and keeps the largest frame behind.
        if (next && store.currentFrame < a && a <= store.max && (best == 0 || best > a))
            best = a;
        if (!next && store.min <= a && a < store.currentFrame && (best == 0 || best < a))
            best = a;
    }
    // No field takes part. The wrap below dereferences min_element or max_element, which needs at
    // least one candidate.
    if (candidates.empty())
        return;
    int target = best;
    // Wraps around: from frame 40 with candidates 5 and 12, a forward jump finds nothing ahead and
    // goes to 5.
    if (target == 0)
        target = next ? *std::min_element(candidates.begin(), candidates.end())
                      : *std::max_element(candidates.begin(), candidates.end());
    if (target == store.currentFrame)
        return;
    mpTimeline->SetPaused(true);
    GoToFrame(target);
    mpTimeline->SetPaused(mPaused);
    // Comes after the move, because the values applied are those of the store's current frame.
    store.ApplyCurrentFrame();
}

void TimelineDock::on_buttonStartPos_pressed()
{
    if (!dock_store().renderMode)
        GoToFrame(dock_store().min);
}

void TimelineDock::on_buttonEndPos_pressed()
{
    if (!dock_store().renderMode)
        GoToFrame(dock_store().max);
}

void TimelineDock::AddKeyframe()
{
    if (!mPainterInitialized || dock_store().renderMode || !mpEditor || !mpEditor->TakesEdits())
        return;
    mpEditor->BeginKeyframeAction(nullptr);
    mpEditor->AddKeyframes();
    mpEditor->EndKeyframeAction(nullptr);
    // The keys were added through the editor, so the timeline widget has to be told to refresh.
    mpTimeline->UpdateTimeline();
}

void TimelineDock::RemoveKeyframes()
{
    mpTimeline->RemoveSelectedKeyframes();
}

void TimelineDock::OnFrameChanged(int frame)
{
    AnimationManager& store = dock_store();
    if (!mPainterInitialized || store.renderMode || !mpEditor || !mpEditor->GetSource())
        return;
    GoToFrame(frame);
    // A cached frame is shown as it was rendered, not rendered again. The writes of its values request
    // a render: it is withdrawn in their own job, or a painter pass between two jobs could start it.
    const bool cached = store.IsFrameCached(-1);
    AnimatedFieldSource* source = mpEditor->GetSource();
    // For a frame that is not cached an empty function is passed, and the render requested by the
    // writes goes ahead.
    store.ApplyCurrentFrame(
        cached ? source->GuardedCall([](AnimatedFieldSource& s) { s.WithdrawRenderRequest(); })
               : std::function<void()>());
    if (cached) {
        source->SetRenderRequest(false);
        // Read by on_buttonPlay_toggled, which requests a real render when playback stops on such
        // a frame.
        store.showCachedFrame = true;
    }
}

void TimelineDock::on_buttonPlay_toggled(bool checked)
{
    // Kept as the state that StepFrame and JumpKeyframe restore after their own short pause.
    // Editing is enabled only while paused.
    mPaused = !checked;
    mpTimeline->SetPaused(mPaused);
    if (mpEditor)
        mpEditor->SetEditEnabled(mPaused);
    // Stopped on a frame shown from the cache: the layers render it, so that they hold what is shown.
    AnimationManager& store = dock_store();
    if (mPaused && store.showCachedFrame && !store.renderMode && mpEditor && mpEditor->GetSource())
        mpEditor->GetSource()->SetRenderRequest(true);
}

void TimelineDock::TogglePlay()
{
    if (!dock_store().renderMode)
        mpPlay->toggle();
}

void TimelineDock::StopPlayback()
{
    // Toggling an unchecked button would start playback, hence the test. Unlike TogglePlay this
    // also works in render mode.
    if (mpPlay->isChecked())
        mpPlay->toggle();
}

void TimelineDock::on_buttonAutoKeyFrame_toggled(bool on)
{
    dock_store().autoKeyFrame = on;
}

void TimelineDock::on_buttonAllFields_toggled(bool on)
{
    // Stored before the refresh, so that the timeline is updated with the new choice already in
    // place.
    dock_store().allFields = on;
    mpTimeline->UpdateTimeline();
}
