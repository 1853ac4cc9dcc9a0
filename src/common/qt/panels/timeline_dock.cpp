#include "qt/panels/timeline_dock.h"

#include "core/user_messages.h"
#include "painter/animation/animation_frame_folder.h"
#include "painter/animation/animation_manager.h"
#include "painter/animation/keyframe_field_editor.h"
#include "painter/painter_interface.h"
#include "qt/main_window/keyboard_action.h"
#include "qt/main_window/keyboard_action_manager.h"
#include "qt/panels/timeline_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

AnimationManager& dock_store()
{
    return AnimationManager::Instance();
}

QPushButton* make_button(QWidget* parent, const char* name, const char* tooltip, QStyle::StandardPixmap icon,
                         int width, const char* text = "")
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(TimelineDock::tr(tooltip));
    button->setText(TimelineDock::tr(text));
    if (icon != QStyle::SP_CustomBase)
        button->setIcon(parent->style()->standardIcon(icon));
    button->setFixedSize(width, 28);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

} // namespace

TimelineDock::TimelineDock(QWidget* parent) : DockWidget("TimelineDock", tr("Timeline"), parent)
{
    BuildForm();
    setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    connect(mpTimeline, &TimelineWidget::FrameChanged, this, &TimelineDock::OnFrameChanged);
    connect(mpTimeline, &TimelineWidget::Finished, mpPlay, &QPushButton::toggle);
    mpAllFields->setChecked(dock_store().allFields);
    connect(mpOpenSettings, &QPushButton::clicked, this, &TimelineDock::OpenSceneSettings);
    connect(mpStartPos, &QPushButton::pressed, this, &TimelineDock::on_buttonStartPos_pressed);
    connect(mpPrevKf, &QPushButton::pressed, this, &TimelineDock::on_buttonPrevKf_pressed);
    connect(mpPrev, &QPushButton::pressed, this, &TimelineDock::on_buttonPrev_pressed);
    connect(mpPlay, &QPushButton::toggled, this, &TimelineDock::on_buttonPlay_toggled);
    connect(mpNext, &QPushButton::pressed, this, &TimelineDock::on_buttonNext_pressed);
    connect(mpNextKf, &QPushButton::pressed, this, &TimelineDock::on_buttonNextKf_pressed);
    connect(mpEndPos, &QPushButton::pressed, this, &TimelineDock::on_buttonEndPos_pressed);
    connect(mpAddKeyframe, &QPushButton::pressed, this, &TimelineDock::on_buttonAddKeyframe_pressed);
    connect(mpRemoveKeyframe, &QPushButton::pressed, this, &TimelineDock::on_buttonRemoveKeyframe_pressed);
    connect(mpAutoKeyFrame, &QPushButton::toggled, this, &TimelineDock::on_buttonAutoKeyFrame_toggled);
    connect(mpAllFields, &QPushButton::toggled, this, &TimelineDock::on_buttonAllFields_toggled);
    resize(652, 91);
}

TimelineDock::~TimelineDock() = default;

void TimelineDock::BuildForm()
{
    auto* content = new QWidget(this);
    content->setObjectName("dockWidgetContents");
    auto* row = new QHBoxLayout(content);
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    mpTimeline = new TimelineWidget(content);
    mpTimeline->setObjectName("timelineWidget");
    mpTimeline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(mpTimeline);
    auto* line = new QFrame(content);
    line->setObjectName("line");
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    auto* transport = new QHBoxLayout();
    transport->setSpacing(0);
    mpStartPos = make_button(content, "buttonStartPos", "Go to Start", QStyle::SP_MediaSkipBackward, 28);
    mpPrevKf = make_button(content, "buttonPrevKf", "Previous Key", QStyle::SP_MediaSeekBackward, 28);
    mpPrev = make_button(content, "buttonPrev", "Previous Frame", QStyle::SP_ArrowLeft, 28);
    mpPlay = make_button(content, "buttonPlay", "Play Animation", QStyle::SP_MediaPlay, 28);
    mpPlay->setCheckable(true);
    mpPlay->setFocusPolicy(Qt::NoFocus);
    mpNext = make_button(content, "buttonNext", "Next Frame", QStyle::SP_ArrowRight, 28);
    mpNextKf = make_button(content, "buttonNextKf", "Next Key", QStyle::SP_MediaSeekForward, 28);
    mpEndPos = make_button(content, "buttonEndPos", "Go to End", QStyle::SP_MediaSkipForward, 28);
    for (QPushButton* b : {mpStartPos, mpPrevKf, mpPrev, mpPlay, mpNext, mpNextKf, mpEndPos})
        transport->addWidget(b);
    auto* keys = new QHBoxLayout();
    keys->setSpacing(0);
    mpAddKeyframe = make_button(content, "buttonAddKeyframe", "Set Key", QStyle::SP_DialogApplyButton, 28);
    mpRemoveKeyframe = make_button(content, "buttonRemoveKeyframe", "Remove Keys", QStyle::SP_TrashIcon, 28);
    mpAutoKeyFrame =
        make_button(content, "buttonAutoKeyFrame", "Auto-Keyframe", QStyle::SP_CustomBase, 60, "Auto Key");
    mpAutoKeyFrame->setCheckable(true);
    mpAutoKeyFrame->setChecked(true);
    mpAllFields = make_button(content, "buttonAllFields", "Keyframe All Fields", QStyle::SP_CustomBase, 60,
                              "All Fields");
    mpAllFields->setCheckable(true);
    mpOpenSettings = make_button(content, "buttonOpenSettings", "Open Scene Settings",
                                 QStyle::SP_FileDialogDetailedView, 28);
    for (QPushButton* b : {mpAddKeyframe, mpRemoveKeyframe, mpAutoKeyFrame, mpAllFields, mpOpenSettings})
        keys->addWidget(b);
    auto* separator = new QFrame(content);
    separator->setObjectName("line_2");
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addLayout(transport);
    column->addWidget(separator);
    column->addLayout(keys);
    row->addLayout(column);
    setTabOrder(mpPrev, mpNext);
    setTabOrder(mpNext, mpNextKf);
    SetWidget(content, true);
}

void TimelineDock::SetPainter(PainterQtInterface* painter)
{
    mpPainter = painter;
    mpTimeline->SetPainter(painter);
    if (!painter)
        return;
    connect(painter, &PainterQtInterface::RepaintFinished, this, &TimelineDock::OnCoronaRepaintFinished);
    connect(painter, &PainterQtInterface::RepaintStarted, this, &TimelineDock::OnCoronaRepaintStarted);
    // Animated values are written in the painter thread, where the fields are read.
    dock_store().SetParameterWriter([painter](const std::function<void()>& write) {
        painter->ExecuteInPainterThread(write, "ApplyCurrentFrame");
    });
    connect(painter, &QObject::destroyed, this, []() { dock_store().SetParameterWriter({}); });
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
    dock_store().SetCurrentFrame(frame);
}

void TimelineDock::StepFrame(int direction)
{
    AnimationManager& store = dock_store();
    if (store.renderMode)
        return;
    int f = store.currentFrame + direction;
    if (f > store.max)
        f = store.min;
    if (f < store.min)
        f = store.max;
    mpTimeline->SetPaused(true);
    GoToFrame(f);
    mpTimeline->SetPaused(mPaused);
}

void TimelineDock::JumpKeyframe(bool next)
{
    AnimationManager& store = dock_store();
    if (store.renderMode || !mPainterInitialized || !mpEditor || !mpEditor->GetSource())
        return;
    int best = 0;
    std::vector<int> candidates;
    for (int field : mpEditor->TakingPartFields()) {
        Parameter* pos =
            mpEditor->GetSource()->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
        const int a = next ? store.GetNextKeyframeFrame(pos) : store.GetPrevKeyframeFrame(pos);
        candidates.push_back(a);
        if (next && store.currentFrame < a && a <= store.max && (best == 0 || best > a))
            best = a;
        if (!next && store.min <= a && a < store.currentFrame && (best == 0 || best < a))
            best = a;
    }
    if (candidates.empty())
        return;
    int target = best;
    if (target == 0)
        target = next ? *std::min_element(candidates.begin(), candidates.end())
                      : *std::max_element(candidates.begin(), candidates.end());
    if (target == store.currentFrame)
        return;
    mpTimeline->SetPaused(true);
    GoToFrame(target);
    mpTimeline->SetPaused(mPaused);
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
    if (!mPainterInitialized || dock_store().renderMode || !mpEditor)
        return;
    mpEditor->BeginKeyframeAction(nullptr);
    mpEditor->AddKeyframes();
    mpEditor->EndKeyframeAction(nullptr);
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
    store.ApplyCurrentFrame();
    if (store.IsFrameCached(-1))
        mpEditor->GetSource()->SetRenderRequest(false);
}

void TimelineDock::on_buttonPlay_toggled(bool checked)
{
    mPaused = !checked;
    mpTimeline->SetPaused(mPaused);
    if (mpEditor)
        mpEditor->editEnabled = mPaused;
}

void TimelineDock::TogglePlay()
{
    if (!dock_store().renderMode)
        mpPlay->toggle();
}

void TimelineDock::StopPlayback()
{
    if (mpPlay->isChecked())
        mpPlay->toggle();
}

void TimelineDock::on_buttonAutoKeyFrame_toggled(bool on)
{
    dock_store().autoKeyFrame = on;
}

void TimelineDock::on_buttonAllFields_toggled(bool on)
{
    dock_store().allFields = on;
    mpTimeline->UpdateTimeline();
}
