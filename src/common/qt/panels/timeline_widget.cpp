/*
 * Shows the play range of the animation store on a ruler and plays through it with a QTimeLine.
 * Ruler, spin boxes and slider are views of one shared AnimationManager: a user's change of a
 * bound goes from box to slider or setter, is written to the store, and comes back through the
 * store's callbacks. These loops end because a box set to the value it already holds emits
 * nothing. Playback time is converted to frames by the timeline helpers, so a change of range or
 * frame rate must be followed by a new seek. The ruler has no paint or input code of its own here:
 * an event filter draws it and handles its keys and mouse.
 */
#include "qt/panels/timeline_widget.h"

#include "actions/action_keyframes.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/painter_interface.h"
#include "painter/keyframe_field_editor.h"
#include "qt/panels/timeline_widget_ui.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/span_slider.h"
#include "qt/widgets/spinbox.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeLine>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

AnimationManager& timeline_store()
{
    return AnimationManager::Instance();
}

// The playback interval in ms for the stored frame rate; a rate that is no usable number plays at 25.
int timeline_interval()
{
    // Read afresh at each call, so a changed setting takes effect once UpdateFps asks again.
    Settings settings;
    settings.beginGroup("animation");
    float fps = settings.ValueFloat("fps", 25.0f);
    settings.endGroup();
    if (!std::isfinite(fps) || fps < 1.0f || fps > 240.0f)
        fps = 25.0f;
    // QTimeLine takes whole milliseconds, so the rate is rounded: 25 fps gives 40 ms, while 24 fps
    // gives 41.67 and plays at 42 ms.
    return std::max(1, int(std::lround(1000.0 / double(fps))));
}

// A play range of up to a million frames at a long interval passes the int milliseconds of QTimeLine.
int timeline_duration(int first, int last, int interval)
{
    // Both ends of the range count, and the sum is done in 64 bits before it is clamped: frames 0
    // to 99 at 40 ms last 4000 ms.
    const qint64 ms = (qint64(last) - first + 1) * interval;
    return int(std::clamp<qint64>(ms, 1, INT_MAX));
}

// The time at which the timeline shows a frame is the end of that frame's slot, hence the + 1.
// QTimeLine cuts (last - first) * time / duration down to a whole frame. In the range 0 to 99 at
// 40 ms, frame 10 lies at 440 ms: 99 * 440 / 4000 = 10.89, so frame 10. At 400 ms it would be 9.9,
// one frame too early.
int timeline_time(int frame, int first, int interval)
{
    return int(std::clamp<qint64>((qint64(frame) - first + 1) * interval, 0, INT_MAX));
}

// Pixels per 96 dpi pixel, for the ruler's hand-drawn marks: 144 dpi gives 1.5.
float timeline_scale()
{
    return float(int(float(DpiManager::Instance().GetDpi()))) / 96.0f;
}

// Registers a store callback for the owner's thread and returns the function that removes it
// again. The returned function keeps a reference to the list, so the list must outlive it.
template <class List, class F>
std::function<void()> subscribe(List& list, QObject* owner, F function, bool callNow, int value)
{
    auto weak = list.AddAndExecute("", owner->thread(), function, callNow, value);
    return [&list, weak]() { list.Remove(weak.lock()); };
}

} // namespace

// The order matters: BuildForm sets the widget pointers that everything after it uses, bounds are
// set before values because a spin box clamps a value to its bounds, and the range boxes are
// connected to the slider only after they hold the store's values.
TimelineWidget::TimelineWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_TimelineWidget>()), mKeyframeMenu(this), mPasteMenu(this)
{
    mpTimeLine = new QTimeLine(1000, this);
    // The default opener blocks in exec until the menu is closed.
    mMenuOpener = [](QMenu* menu, const QPoint& pos) { menu->exec(pos); };
    BuildForm();
    AnimationManager& store = timeline_store();

    mpRuler->installEventFilter(this);
    mpCurveWidget->hide();

    mpSlider->setHandleMovementMode(SpanSlider::NoOverlapping);
    mpSlider->setMinimum(store.totalMin);
    mpSlider->setMaximum(store.totalMax);
    mpSlider->setSpan(store.min, store.max);

    mInterval = timeline_interval();
    {
        Settings settings;
        settings.beginGroup("animation");
        store.looping = settings.ValueBool("looping", true);
        settings.endGroup();
    }
    mpTimeLine->setUpdateInterval(mInterval);
    // One pass for now; SetPaused and SetLooping put the loop count in line with the store's
    // looping flag.
    mpTimeLine->setLoopCount(1);
    // QTimeLine eases in and out by default, which would give frames unequal times and break the
    // conversion in timeline_time.
    mpTimeLine->setEasingCurve(QEasingCurve::Linear);
    SetTimeLineRange();

    // The comparison keeps playback smooth: when the store's new frame came from the timeline
    // itself the two already agree, and a seek would jump the running time to the end of the
    // frame's slot.
    mUnsubscribe.push_back(subscribe(
        store.currentFrameCallbacks, this,
        [this](int frame) {
            if (frame != mpTimeLine->currentFrame())
                SetCurrentFrame(frame);
        },
        true, store.currentFrame));

    // The box is set with its signals blocked, or its slot would seek the timeline that is just
    // reporting this frame.
    connect(mpTimeLine, &QTimeLine::frameChanged, this, [this](int frame) {
        if (mpCurrentFrame->value() != frame) {
            const bool blocked = mpCurrentFrame->blockSignals(true);
            mpCurrentFrame->setValue(frame);
            mpCurrentFrame->blockSignals(blocked);
            // The blocked signal also skips the refit connected in BuildForm, so it is done by
            // hand.
            FitFrameBoxes();
        }
        mpRuler->update();
    });
    // Connected after the box's update: Qt calls slots in the order of connection, so listeners of
    // FrameChanged find the box already showing the new frame.
    connect(mpTimeLine, &QTimeLine::frameChanged, this, &TimelineWidget::FrameChanged);
    connect(mpTimeLine, &QTimeLine::finished, this, &TimelineWidget::Finished);

    mpCurrentFrame->setMinimum(store.totalMin);
    mpCurrentFrame->setMaximum(store.totalMax);
    // The lower bound stays at least one frame below the upper one, here and wherever the bounds
    // move.
    mpMinFrames->setMaximum(store.max - 1);
    mpMaxFrames->setMaximum(store.totalMax);
    mpMaxFrames->setMinimum(store.totalMin + 1);
    mpMinFrames->setValue(store.min);
    mpMaxFrames->setValue(store.max);
    {
        const bool blocked = mpCurrentFrame->blockSignals(true);
        mpCurrentFrame->setValue(store.currentFrame);
        mpCurrentFrame->blockSignals(blocked);
    }

    // A typed bound goes to the slider, whose slots write it to the store; the boxes never write
    // the play range themselves.
    connect(mpMinFrames, qOverload<int>(&QSpinBox::valueChanged), mpSlider, &SpanSlider::setLowerValue);
    connect(mpMaxFrames, qOverload<int>(&QSpinBox::valueChanged), mpSlider, &SpanSlider::setUpperValue);

    mUnsubscribe.push_back(subscribe(
        store.totalMaxCallbacks, this, [this](int v) { FollowStore([&] { mpMaxTotal->setValue(v); }); }, true,
        store.totalMax));
    mUnsubscribe.push_back(subscribe(
        store.totalMinCallbacks, this, [this](int v) { FollowStore([&] { mpMinTotal->setValue(v); }); }, true,
        store.totalMin));
    connect(mpMinTotal, qOverload<int>(&QSpinBox::valueChanged), this, &TimelineWidget::SetTotalMin);
    connect(mpMaxTotal, qOverload<int>(&QSpinBox::valueChanged), this, &TimelineWidget::SetTotalMax);
    // No call at once for these two, since the boxes were given the play range above.
    mUnsubscribe.push_back(subscribe(
        store.minCallbacks, this, [this](int v) { FollowStore([&] { mpMinFrames->setValue(v); }); }, false,
        0));
    mUnsubscribe.push_back(subscribe(
        store.maxCallbacks, this, [this](int v) { FollowStore([&] { mpMaxFrames->setValue(v); }); }, false,
        0));

    // The cached-frame lines follow the cache, whichever thread changed it.
    QPointer<QWidget> ruler = mpRuler;
    // The callback holds a guarded pointer to the ruler instead of this: a call passed on from
    // another thread may arrive after the ruler is gone, and then does nothing.
    auto changed = store.changedCallbacks.Add(thread(), [ruler]() {
        exec_in_thread(
            qApp->thread(),
            [ruler]() {
                if (ruler)
                    ruler->update();
            },
            true, "TimelineWidget::changed");
    });
    mUnsubscribe.push_back([changed]() { timeline_store().changedCallbacks.Remove(changed.lock()); });

    mpCopyEntry = mKeyframeMenu.addAction(tr("Copy"), this, [this]() { CopyKeyframes(false); });
    mpCutEntry = mKeyframeMenu.addAction(tr("Cut"), this, [this]() { CopyKeyframes(true); });
    mpPasteEntry = mKeyframeMenu.addAction(tr("Paste"), this, [this]() { PasteKeyframes(); });
    mpDeleteEntry = mKeyframeMenu.addAction(tr("Delete"), this, [this]() { RemoveSelectedKeyframes(); });
    mpPasteMenuEntry = mPasteMenu.addAction(tr("Paste"), this, [this]() { PasteKeyframes(); });
    // Cancel also empties the clipboard, beyond closing the menu.
    mPasteMenu.addAction(tr("Cancel"), this, [this]() { mClipboard.clear(); });

    mLongPress.setSingleShot(true);
    mLongPress.setInterval(500);
    connect(&mLongPress, &QTimer::timeout, this, &TimelineWidget::LongPress);
}

// The registered callbacks capture this and the store is a shared instance, so they are removed
// before the widget's members go.
TimelineWidget::~TimelineWidget()
{
    for (auto& undo : mUnsubscribe)
        undo();
}

void TimelineWidget::BuildForm()
{
    // The form connects the slider's and the current frame box's on_ slots by name.
    ui->setupUi(this);
    mpMinFrames = ui->spinboxMinFrames;
    mpCurrentFrame = ui->spinboxCurrentFrame;
    mpMaxFrames = ui->spinboxMaxFrames;
    mpMinTotal = ui->spinboxMinTotal;
    mpMaxTotal = ui->spinboxMaxTotal;
    mpCurveWidget = ui->curveWidget;
    mpRuler = ui->timeline;
    mpSlider = ui->slider;
    // Each box is sized by its value, so any new value may need another width.
    for (Spinbox* box : {mpMinFrames, mpCurrentFrame, mpMaxFrames, mpMinTotal, mpMaxTotal})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this]() { FitFrameBoxes(); });
    FitFrameBoxes();
    // A new interface scale brings the style sheet and the font of its size first; the boxes are measured
    // once they are in place.
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { QTimer::singleShot(0, this, [this]() { FitFrameBoxes(); }); }, false);
}

void TimelineWidget::FitFrameBoxes()
{
    for (Spinbox* box : {mpMinFrames, mpCurrentFrame, mpMaxFrames, mpMinTotal, mpMaxTotal}) {
        // A box that was never shown may not have the style sheet's font yet, and would be
        // measured in the wrong one.
        box->ensurePolished();
        // The box's own hint holds the longer of its bounds' texts; the frame and padding around that
        // text are what the value's text needs around it too.
        const QFontMetrics metrics = box->fontMetrics();
        // The trailing space is the one Qt adds to the text in its own size hint, so that it
        // cancels out when the bounds' width is subtracted.
        auto advance = [&](int value) { return metrics.horizontalAdvance(box->textFromValue(value) + ' '); };
        const int bounds = std::max(advance(box->minimum()), advance(box->maximum()));
        const int around = box->minimumSizeHint().width() - bounds;
        // The width follows the value, with room for three digits at least. With bounds 0 and
        // 1000000 and the value 25, the box is as wide as "000 " needs and not as wide as the
        // upper bound; at 12500 it grows to that text.
        const int needed = around + std::max(advance(box->value()), metrics.horizontalAdvance("000 "));
        const int width = std::max(DpiManager::Scale(40), needed);
        // Setting an unchanged width is skipped, as this runs on every value change and would stir
        // the layout.
        if (box->minimumWidth() != width || box->maximumWidth() != width)
            box->setFixedWidth(width);
    }
}

// Duration and frame range belong together, because timeline_time assumes one interval for each
// frame. The current time is not corrected for the new range: callers seek afterwards.
void TimelineWidget::SetTimeLineRange()
{
    const AnimationManager& store = timeline_store();
    mpTimeLine->setDuration(timeline_duration(store.min, store.max, mInterval));
    mpTimeLine->setFrameRange(store.min, store.max);
}

// Runs show while marking the box changes it causes as coming from the store. It counts instead of
// setting a flag because calls nest: setting a box may run a setter, whose store callbacks come
// back here, and the inner end must not clear the outer mark.
template <class F> void TimelineWidget::FollowStore(F show)
{
    ++mFollowingStore;
    ScopedGuard end([this]() { --mFollowingStore; });
    show();
}

// Tells the painter's actions of a change the user made in this widget. Values merely copied from
// the store are not reported, nor is anything before a painter is set.
void TimelineWidget::StoredValueChanged()
{
    if (mFollowingStore > 0 || !mpPainter)
        return;
    if (Actions* actions = mpPainter->GetActions())
        actions->ChangedWithoutStep();
}

// A loop count of 0 makes QTimeLine repeat without end, so it is used only while playing.
void TimelineWidget::ApplyLoopCount()
{
    mpTimeLine->setLoopCount(timeline_store().looping && !mPaused ? 0 : 1);
}

// Seeks the timeline to a frame within the play range; -1 stands for the store's current frame.
// The store is not written here: a changed frame goes out through frameChanged.
void TimelineWidget::SetCurrentFrame(int frame)
{
    const AnimationManager& store = timeline_store();
    if (frame == -1)
        frame = store.currentFrame;
    // std::clamp is undefined when its low bound exceeds its high one, so the two are put in order
    // first.
    const int lo = std::min(store.min, store.max);
    const int hi = std::max(store.min, store.max);
    frame = std::clamp(frame, lo, hi);
    mpTimeLine->setCurrentTime(timeline_time(frame, store.min, mInterval));
    mpRuler->update();
}

// A seek leaves the timeline's state alone, so starting has three cases: paused, stopped at the
// end, and stopped elsewhere. The loop count depends on mPaused and is therefore applied after it
// is set and before playback begins.
void TimelineWidget::SetPaused(bool paused)
{
    mPaused = paused;
    ApplyLoopCount();
    if (mpTimeLine->state() != QTimeLine::Running && !paused) {
        if (mpTimeLine->state() == QTimeLine::Paused)
            mpTimeLine->setPaused(false);
        else if (mpTimeLine->currentTime() >= mpTimeLine->duration())
            mpTimeLine->start(); // at the end, as a finished playback leaves it: the range again
        else
            mpTimeLine->resume(); // from the current time, not from the start
    } else if (mpTimeLine->state() != QTimeLine::NotRunning) {
        // A stopped timeline is left out, because QTimeLine refuses to pause one and prints a
        // warning.
        mpTimeLine->setPaused(paused);
    }
}

void TimelineWidget::SetLooping(bool looping)
{
    timeline_store().looping = looping;
    ApplyLoopCount();
}

// Moves the limits of the other controls before the store's. A control whose value falls below the
// new limit is pushed up to it and signals that, so the play range may follow through the slider's
// slots: with a range from 0, a total minimum of 10 lifts its start to 10.
void TimelineWidget::SetTotalMin(int v)
{
    mpSlider->setMinimum(v);
    mpMinFrames->setMinimum(v);
    mpCurrentFrame->setMinimum(v);
    mpMaxTotal->setMinimum(v + 1);
    mpMaxFrames->setMinimum(v + 1);
    AnimationManager& store = timeline_store();
    // Taken before the write. When the value came from the store itself it is already there, and
    // nothing is reported as changed.
    const bool changed = store.totalMin != v;
    store.totalMin = v;
    store.totalMinCallbacks.Process("", v);
    if (changed)
        StoredValueChanged();
}

// The mirror of SetTotalMin: lowering the limit may pull the play range's end and the current
// frame's box down with it.
void TimelineWidget::SetTotalMax(int v)
{
    mpSlider->setMaximum(v);
    mpMaxFrames->setMaximum(v);
    mpCurrentFrame->setMaximum(v);
    mpMinTotal->setMaximum(v - 1);
    mpMinFrames->setMaximum(v - 1);
    AnimationManager& store = timeline_store();
    const bool changed = store.totalMax != v;
    store.totalMax = v;
    store.totalMaxCallbacks.Process("", v);
    if (changed)
        StoredValueChanged();
}

void TimelineWidget::on_slider_lowerValueChanged(int v)
{
    // A lower bound that meets or passes the upper one is ignored, so the range keeps at least two
    // frames.
    if (mpMaxFrames->value() <= v)
        return;
    AnimationManager& store = timeline_store();
    const bool changed = store.min != v;
    store.min = v;
    store.minCallbacks.Process("", v);
    mpMinFrames->setValue(v);
    mpMaxFrames->setMinimum(v + 1);
    // The current frame is pushed along by the bound: with frame 10 shown, a lower bound of 20
    // makes it 20.
    if (v > store.currentFrame) {
        store.currentFrame = v;
        store.currentFrameCallbacks.Process("", v);
    }
    // The seek must follow the new range, because times count from the lower bound. At 40 ms,
    // frame 50 lies at 2040 ms in a range from 0, but at 1240 ms in one from 20.
    SetTimeLineRange();
    SetCurrentFrame(store.currentFrame);
    if (changed)
        StoredValueChanged();
}

void TimelineWidget::on_slider_upperValueChanged(int v)
{
    if (mpMinFrames->value() >= v)
        return;
    AnimationManager& store = timeline_store();
    const bool changed = store.max != v;
    store.max = v;
    store.maxCallbacks.Process("", v);
    mpMaxFrames->setValue(v);
    mpMinFrames->setMaximum(v - 1);
    // Pulled back when the range now ends before it.
    if (v < store.currentFrame) {
        store.currentFrame = v;
        store.currentFrameCallbacks.Process("", v);
    }
    SetTimeLineRange();
    SetCurrentFrame(store.currentFrame);
    if (changed)
        StoredValueChanged();
}

// An end whose box already shows the slider's value has been handled, so only an end that differs
// is passed on.
void TimelineWidget::on_slider_spanChanged(int lower, int upper)
{
    if (mpMinFrames->value() != lower)
        on_slider_lowerValueChanged(lower);
    if (mpMaxFrames->value() != upper)
        on_slider_upperValueChanged(upper);
}

void TimelineWidget::on_spinboxCurrentFrame_valueChanged(int v)
{
    const AnimationManager& store = timeline_store();
    // A frame outside the play range shifts the whole span by the distance from the current frame,
    // keeping its length. With the span 0 to 99 and frame 90 shown, typing 120 moves it by 30 to
    // 30 to 129. This comes before the seek, which would otherwise clamp the frame to the old
    // range.
    if (v < store.min || v > store.max)
        mpSlider->setSpanPosition(mpSlider->spanPosition() + (v - store.currentFrame));
    SetCurrentFrame(v);
}

void TimelineWidget::UpdateFps()
{
    mInterval = timeline_interval();
    mpTimeLine->setUpdateInterval(mInterval);
    const AnimationManager& store = timeline_store();
    mpTimeLine->setDuration(timeline_duration(store.min, store.max, mInterval));
    // The same frame lies at another time under the new interval: frame 10 of a range from 0 moves
    // from 440 ms at 25 fps to 220 ms at 50 fps.
    mpTimeLine->setCurrentTime(timeline_time(store.currentFrame, store.min, mInterval));
}

void TimelineWidget::UpdateTimeline()
{
    mpRuler->update();
}

// Returning true ends an event here, so the ruler's own handler does not see it.
bool TimelineWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mpRuler)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        PaintTimeline();
        return true;
    case QEvent::ShortcutOverride: {
        // Edit > Copy, Cut and Paste hold the same keys as window shortcuts: while the ruler has the
        // focus, the keys are the ruler's and act on the keys of the timeline.
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt sends an accepted key on as an ordinary KeyPress instead of triggering the shortcut;
        // the case below then acts on it.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste))
            event->accept();
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy))
            CopyKeyframes(false);
        else if (key->matches(QKeySequence::Cut))
            CopyKeyframes(true);
        else if (key->matches(QKeySequence::Paste))
            PasteKeyframes();
        // Other keys end here too, whether or not they did anything.
        return true;
    }
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click; treating it as a press keeps
    // it from being lost.
    case QEvent::MouseButtonDblClick:
        if (isEnabled())
            MousePress(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        if (isEnabled())
            MouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        if (isEnabled())
            MouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    default:
        return false;
    }
}

int TimelineWidget::FrameAt(const QPoint& pos) const
{
    const AnimationManager& store = timeline_store();
    const float n = float(qint64(store.max) - store.min + 1);
    const float w = float(std::max(1, mpRuler->width()));
    // With 100 frames from 0 on 500 pixels, x = 123 gives 24.6 and so frame 24. The result is not
    // clamped: a position beyond the ruler's ends can give a frame outside the play range.
    return store.min + int(float(pos.x()) / w * n);
}

// The number of frames between two labelled ticks: the first candidate step whose width in pixels
// holds a label. The label is measured with an extra "X" as spacing.
int TimelineWidget::LabelStep() const
{
    const AnimationManager& store = timeline_store();
    const float n = float(qint64(store.max) - store.min + 1);
    const float p = float(mpRuler->width()) / n;
    const float label = float(mpRuler->fontMetrics().horizontalAdvance(QString::number(store.max - 1) + "X"));
    if (label <= p)
        return 1;
    for (int i = 1; i < 40; ++i) {
        // Each group of four rounds uses the four table entries with the next power of ten: i = 6
        // takes entry 2 times 10.
        const qint64 step = qint64(mTickSteps[std::size_t(i % 4)]) * qint64(std::pow(10.0, i / 4));
        if (float(step) * p >= label)
            return int(std::min<qint64>(step, INT_MAX));
    }
    // Reached when no step is wide enough, as on a ruler without width; at most the multiples of
    // INT_MAX are then labelled.
    return INT_MAX;
}

// Paints from back to front: current frame, key marks, ticks, numbers, cached lines, then the
// selection's tint. Later parts cover earlier ones, so their order is part of the look.
void TimelineWidget::PaintTimeline()
{
    QPainter painter(mpRuler);
    const AnimationManager& store = timeline_store();
    const float W = float(mpRuler->width());
    const float H = float(mpRuler->height());
    const qint64 n = qint64(store.max) - store.min + 1;
    if (n <= 0)
        return;
    const float p = W / float(n);
    // Marks stay at least a pixel wide, or they would vanish when a long range gives each frame a
    // fraction of one.
    const float w = std::max(p, 1.0f);
    const float s = timeline_scale();

    const int step = LabelStep();
    const int c = mpTimeLine->currentFrame();
    const float x = float(c - store.min) * p;
    painter.fillRect(QRectF(x, s, w, (H / 2 - s / 2) - s), QColor("#c03010"));
    // The lower half is half transparent; a key on the current frame is painted over it later.
    painter.fillRect(QRectF(x, H / 2 - s / 2, w, (H - s) - (H / 2 - s / 2)), QColor(0xc0, 0x30, 0x10, 0x80));
    // A number starts just right of its frame's place; near the right end it moves left so that it shows
    // whole.
    const QFontMetricsF metrics(painter.font());
    auto numberX = [&](float at, const QString& text) {
        return std::max(0.0f, std::min(at + s, W - float(metrics.horizontalAdvance(text)) - s));
    };
    // The current frame's number stands beside its red mark, never on it (it would not read there): right of
    // it, or left of it where the ruler ends.
    const QString number = QString::number(store.currentFrame);
    const float numberWidth = float(metrics.horizontalAdvance(number));
    float currentX = x + w + s;
    if (currentX + numberWidth > W - s)
        currentX = std::max(0.0f, x - numberWidth - s);
    painter.drawText(QPointF(currentX, 15 * s), number);

    // The marks light the selection together with the band being drawn: the band's release selects that
    // union, so the strip shows the result before it is made.
    std::set<int> highlighted = mSelectedFrames;
    highlighted.insert(mRubberBandFrames.begin(), mRubberBandFrames.end());

    if (mPainterInitialized && mpEditor && mpEditor->GetSource()) {
        int dragDistance = 0;
        const bool dragShown = mDragging && !mSelectedFrames.empty() && !mMovingKeyframes.empty();
        // How far the dragged keys have moved, measured on the first of them. With no offset, a
        // first key taken from frame 10 and a selection now starting at 13 give 3, so the entry
        // taken from frame 15 lights the mark at 18.
        if (dragShown)
            dragDistance = mMovingOffset + *mSelectedFrames.begin() - mMovingKeyframes.front().second.frame;
        for (int field : Fields(false)) {
            Parameter* pos =
                mpEditor->GetSource()->GetFieldParameter(field, AnimatedFieldParameterIds::FIELD_POS);
            const AnimationManager::Keys keys = store.GetKeys(pos);
            // The keys are sorted by frame, so the walk starts at the play range's first key and
            // stops after its last.
            for (auto it = keys.lowerBound(store.min); it != keys.end() && it.key() <= store.max; ++it) {
                const int k = it.key();
                bool lit = false;
                if (!mDragging) {
                    lit = highlighted.count(k) > 0;
                } else if (dragShown) {
                    for (const Entry& e : mMovingKeyframes)
                        if (e.first == pos && e.second.frame + dragDistance == k)
                            lit = true;
                }
                painter.fillRect(
                    QRectF(float(k - store.min) * p, H / 2 + s / 2, w, (H - s) - (H / 2 + s / 2)),
                    QColor(lit ? "#e15f2b" : "#cc8b1c"));
            }
        }
    }

    // Ticks at the multiples of the label step only, and cached lines at the stored frames only: a play
    // range may hold a million frames.
    painter.setPen(QColor("#707070"));
    // Rounds the range's start up to a multiple of the step: 7 with step 5 gives 10. The 64 bits
    // are needed because the step can be as large as INT_MAX.
    const qint64 firstTick = ((qint64(store.min) + step - 1) / step) * step;
    std::vector<std::pair<float, QString>> labels;
    for (qint64 f = std::max<qint64>(firstTick, store.min); f <= store.max; f += step) {
        const float tx = float(f - store.min) * p;
        painter.drawLine(QPointF(tx, s), QPointF(tx, H - 1.5f * s));
        const QString text = QString::number(f);
        labels.emplace_back(numberX(tx, text), text);
    }
    // The last number moved left may reach the one before: that one gives way, so that the last frame's
    // number always shows. The numbers are written in the ruler's text colour, which the style sheet gives
    // so that they read on the window's ground.
    painter.setPen(mpRuler->palette().color(QPalette::WindowText));
    const float gap = float(metrics.horizontalAdvance(QStringLiteral("X"))) / 2;
    float limit = W;
    // Goes from right to left, with limit as the left edge of the last number written, less half
    // an "X". A number that would cross it is left out, while its tick stays.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        if (it->first + float(metrics.horizontalAdvance(it->second)) > limit)
            continue;
        painter.drawText(QPointF(it->first, H - 1.5f * s - 6 * s), it->second);
        limit = it->first - gap;
    }
    painter.setPen(Qt::green);
    const int firstKey = store.GetFirstKeyframeFrame(-1);
    const int lastKey = store.GetLastKeyframeFrame();
    // Both frames are included: the line runs to the right edge of the last one, so a single frame
    // gets its full width.
    auto cachedLine = [&](qint64 from, qint64 to) {
        painter.drawLine(QPointF(float(from - store.min) * p, s), QPointF(float(to - store.min + 1) * p, s));
    };
    for (int f : store.frameCache.Frames()) {
        // A stored frame need not count as cached, which also depends on the iterations it was
        // rendered with.
        if (f < store.min || f > store.max || !store.frameCache.IsFrameCached(f))
            continue;
        if (f >= firstKey && f <= lastKey)
            cachedLine(f, f);
    }
    // Frames outside the keyed span show the first or last keyed frame's image.
    if (store.frameCache.IsFrameCached(firstKey) && firstKey > store.min)
        cachedLine(store.min, std::min<qint64>(firstKey, store.max + 1) - 1);
    // The inner maximum keeps the line on the ruler when the last key lies before the range: with
    // that key at 5 and a range of 20 to 99, it starts at 20.
    if (store.frameCache.IsFrameCached(lastKey) && lastKey < store.max)
        cachedLine(std::max<qint64>(lastKey, store.min - 1) + 1, store.max);

    // The colour's leading 50 is its alpha, so the tint lets the marks beneath show through.
    for (int f : highlighted)
        painter.fillRect(QRectF(float(f - store.min) * p, H / 2, p, H), QColor("#50ff6d40"));
}
