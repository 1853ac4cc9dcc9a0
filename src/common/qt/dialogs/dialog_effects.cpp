#include "qt/dialogs/dialog_effects.h"

#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/image/image_effects.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "qt/startup/exec_in_gui_thread.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdint>
#include <functional>

// What the dialog and its painter-thread jobs share. The GUI thread writes the values and counts the
// requests; the jobs read copies only and alone touch the pixels and the copy of the source.
struct EffectJobState {
    bool glow = false;
    std::atomic<int> radius{12};
    std::atomic<int> strength{33};
    std::atomic<bool> preview{true};
    std::atomic<std::uint64_t> requested{0};
    std::atomic<int> computedRuns{0};
    // Told in the GUI thread when a job found no memory; set by the dialog before any job runs.
    std::function<void()> outOfMemory;
    // Painter thread only.
    std::unique_ptr<Image> backup;
    int layerId = -1;
    bool showsEffect = false;
    std::uint64_t served = 0;
    // A job found no memory: the later ones of this showing do nothing.
    bool failed = false;
};

namespace {

std::function<void(const char*)>& effect_allocation_hook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

// Before each allocation of a job (the source's copy, the effect's planes).
void effect_before_allocation(const char* what)
{
    if (effect_allocation_hook())
        effect_allocation_hook()(what);
}

// The effect is not worth the user's undo history.
bool effect_keep_history()
{
    return false;
}

// The current layer when it is a plain bitmap layer. Vector, corona and fluid layers derive from the
// bitmap kind but keep their pixels elsewhere, and the history records no bitmap step for them: a
// filter on them would change pixels that no undo brings back.
LayerBitmap* effect_current_bitmap_layer(PainterInterface* painter)
{
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    Layer* current = layers ? layers->GetCurrentLayer() : nullptr;
    if (!current || current->GetType() != LayerType::BITMAP)
        return nullptr;
    return dynamic_cast<LayerBitmap*>(current);
}

// The layer the copy was taken from, while it is still the current one and has the copy's size.
LayerBitmap* effect_layer(PainterInterface* painter, const EffectJobState& state)
{
    LayerBitmap* layer = effect_current_bitmap_layer(painter);
    if (!layer || !state.backup || layer->GetId() != state.layerId)
        return nullptr;
    const Image* image = layer->GetImage();
    if (!image || image->GetWidth() != state.backup->GetWidth() ||
        image->GetHeight() != state.backup->GetHeight())
        return nullptr;
    return layer;
}

void effect_redraw(PainterInterface* painter)
{
    if (LayerManager* layers = painter->GetLayerManager())
        layers->RedrawCurrentLayer();
}

// Computes the effect of the latest request from the source pixels, unless the layer shows it already.
void effect_apply_job(PainterInterface* painter, EffectJobState& state)
{
    const std::uint64_t request = state.requested.load();
    if (state.showsEffect && state.served == request)
        return;
    LayerBitmap* layer = effect_layer(painter, state);
    if (!layer)
        return;
    Image* image = layer->GetImage();
    image->CopyFrom(*state.backup);
    const EffectRangeMaps& maps = EffectRangeMaps::Instance();
    const int radius = int(maps.GetRadiusMap().Unmap(float(state.radius.load())));
    effect_before_allocation("effect");
    if (state.glow) {
        ImageEffects::Glow(image, maps.GetStrengthMap().Unmap(float(state.strength.load())), radius);
    } else {
        ImageEffects::FastBlur(image, radius);
        ImageEffects::FastBlur(image, radius);
    }
    state.showsEffect = true;
    state.served = request;
    ++state.computedRuns;
    effect_redraw(painter);
}

void effect_restore_job(PainterInterface* painter, EffectJobState& state)
{
    LayerBitmap* layer = effect_layer(painter, state);
    if (!layer)
        return;
    layer->GetImage()->CopyFrom(*state.backup);
    state.showsEffect = false;
    effect_redraw(painter);
}

void effect_release_planes(const EffectJobState& state)
{
    if (state.glow)
        ImageEffects::FinishGlow();
    else
        ImageEffects::FinishFastBlur();
}

// Runs a job that allocates. Short of memory the layer gets its source pixels back, the planes go and the
// dialog is told (it says so and closes); false then.
bool effect_guarded(PainterInterface* painter, const std::shared_ptr<EffectJobState>& state,
                    const std::function<void()>& job)
{
    if (state->failed)
        return false;
    if (run_guarded(job, &effect_keep_history))
        return true;
    state->failed = true;
    effect_restore_job(painter, *state);
    effect_release_planes(*state);
    exec_in_gui_thread([state] {
        if (state->outOfMemory)
            state->outOfMemory();
    });
    return false;
}

} // namespace

DialogEffect::DialogEffect(const char* name, bool glow, QWidget* parent)
    : QDialog(parent), mState(std::make_shared<EffectJobState>())
{
    mState->glow = glow;
    // Short of memory the layer keeps its pixels, the dialog closes and says why.
    QPointer<DialogEffect> self(this);
    const QString outOfMemory =
        glow ? tr("Not enough memory to make the layer glow.") : tr("Not enough memory to blur the layer.");
    mState->outOfMemory = [self, outOfMemory] {
        if (self && self->isVisible())
            self->reject();
        show_error(outOfMemory);
    };
    setObjectName(name);
    resize(316, glow ? 144 : 109);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    gridLayout = new QGridLayout;
    gridLayout->setObjectName("gridLayout");
    auto* label = new QLabel(tr("Radius"), this);
    label->setObjectName("label");
    sliderRadius = new QSliderClickNGo(Qt::Horizontal, this);
    sliderRadius->setObjectName("sliderRadius");
    spinboxRadius = new Spinbox(this);
    spinboxRadius->setObjectName("spinboxRadius");
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(sliderRadius, 0, 1);
    gridLayout->addWidget(spinboxRadius, 0, 2);
    verticalLayout->addLayout(gridLayout);
    checkboxPreview = new QCheckBox(tr("Preview"), this);
    checkboxPreview->setObjectName("checkboxPreview");
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName("buttonBox");
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogEffect::~DialogEffect() = default;

void DialogEffect::SetAllocationHookForTest(std::function<void(const char* what)> hook)
{
    effect_allocation_hook() = std::move(hook);
}

int DialogEffect::GetComputedRuns() const
{
    return mState->computedRuns.load();
}

void DialogEffect::RequestPreview()
{
    if (!mpPainter || !mpPainter->IsArtworkInitialized())
        return;
    ++mState->requested;
    std::shared_ptr<EffectJobState> state = mState;
    PainterInterface* painter = mpPainter;
    mpPainter->ExecuteInPainterThread(
        [painter, state]() { effect_guarded(painter, state, [&] { effect_apply_job(painter, *state); }); },
        "");
}

void DialogEffect::Apply()
{
    RequestPreview();
}

void DialogEffect::on_spinboxRadius_valueChanged(int value)
{
    mState->radius = value;
    if (checkboxPreview->isChecked())
        Apply();
}

void DialogEffect::on_checkboxPreview_toggled(bool on)
{
    mState->preview = on;
    if (!mpPainter || !mpPainter->IsArtworkInitialized())
        return;
    if (on) {
        Apply();
        return;
    }
    std::shared_ptr<EffectJobState> state = mState;
    PainterInterface* painter = mpPainter;
    mpPainter->ExecuteInPainterThread([painter, state]() { effect_restore_job(painter, *state); }, "");
}

void DialogEffect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!mpPainter || !mpPainter->IsArtworkInitialized()) {
        // Rejected once the modal loop runs: a dialog hidden before it starts would leave it waiting.
        QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
        return;
    }
    if (mLastPosition.x() >= 0 && mLastPosition.y() >= 0)
        move(mLastPosition);
    mState->radius = spinboxRadius->value();
    mState->preview = checkboxPreview->isChecked();
    ++mState->requested;
    std::shared_ptr<EffectJobState> state = mState;
    PainterInterface* painter = mpPainter;
    mpPainter->ExecuteInPainterThread(
        [painter, state]() {
            state->backup.reset();
            state->layerId = -1;
            state->showsEffect = false;
            state->failed = false;
            LayerBitmap* layer = effect_current_bitmap_layer(painter);
            // A locked or hidden layer, or one whose transparency is locked, takes no effect: the menu
            // refuses it before the dialog opens, and a layer closed on the way gets no copy, so neither the
            // preview nor OK reaches it.
            if (!layer || !layer->GetImage() || !layer->IsVisible() || layer->IsLocked() ||
                holds_transparency(layer))
                return;
            const Image* image = layer->GetImage();
            const bool copied = effect_guarded(painter, state, [&] {
                effect_before_allocation("copy");
                state->backup = std::make_unique<Image>(image->GetWidth(), image->GetHeight());
                state->backup->CopyFrom(*image);
            });
            if (!copied)
                return;
            state->layerId = layer->GetId();
            if (state->preview.load())
                effect_guarded(painter, state, [&] { effect_apply_job(painter, *state); });
        },
        "");
}

void DialogEffect::OnFinished(int result)
{
    mLastPosition = pos();
    if (!mpPainter)
        return;
    std::shared_ptr<EffectJobState> state = mState;
    PainterInterface* painter = mpPainter;
    mpPainter->ExecuteInPainterThread(
        [painter, state, result]() {
            if (effect_layer(painter, *state)) {
                if (result == QDialog::Accepted && !state->failed) {
                    // The pixels kept are those of the values the dialog showed last.
                    if (effect_guarded(painter, state, [&] { effect_apply_job(painter, *state); }))
                        painter->AddBitmapEffectAction(state->glow);
                } else {
                    effect_restore_job(painter, *state);
                }
            }
            state->backup.reset();
            state->layerId = -1;
            state->showsEffect = false;
            state->failed = false;
            effect_release_planes(*state);
        },
        "");
}

DialogEffectBlur::DialogEffectBlur(QWidget* parent) : DialogEffect("DialogEffectBlur", false, parent)
{
    setWindowTitle(tr("Blur"));
    verticalLayout->addWidget(checkboxPreview);
    verticalLayout->addWidget(buttonBox);
    setTabOrder(sliderRadius, spinboxRadius);
    setTabOrder(spinboxRadius, checkboxPreview);
    setTabOrder(checkboxPreview, buttonBox);
    checkboxPreview->setChecked(true);
    setup_slider_spinbox(sliderRadius, spinboxRadius, 0, 100, 12, 1);
    connect(spinboxRadius, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DialogEffect::on_spinboxRadius_valueChanged);
    connect(checkboxPreview, &QCheckBox::toggled, this, &DialogEffect::on_checkboxPreview_toggled);
    connect(this, &QDialog::finished, this, &DialogEffect::OnFinished);
}

DialogEffectBlur::~DialogEffectBlur() = default;

DialogEffectGlow::DialogEffectGlow(QWidget* parent) : DialogEffect("DialogEffectGlow", true, parent)
{
    setWindowTitle(tr("Glow"));
    auto* label = new QLabel(tr("Strength"), this);
    label->setObjectName("label_2");
    sliderStrength = new QSliderClickNGo(Qt::Horizontal, this);
    sliderStrength->setObjectName("sliderStrength");
    spinboxStrength = new Spinbox(this);
    spinboxStrength->setObjectName("spinboxStrength");
    gridLayout->addWidget(label, 1, 0);
    gridLayout->addWidget(sliderStrength, 1, 1);
    gridLayout->addWidget(spinboxStrength, 1, 2);
    verticalLayout->addWidget(checkboxPreview);
    verticalLayout->addWidget(buttonBox);
    setTabOrder(sliderRadius, spinboxRadius);
    setTabOrder(spinboxRadius, sliderStrength);
    setTabOrder(sliderStrength, spinboxStrength);
    setTabOrder(spinboxStrength, checkboxPreview);
    setTabOrder(checkboxPreview, buttonBox);
    checkboxPreview->setChecked(true);
    setup_slider_spinbox(sliderRadius, spinboxRadius, 0, 100, 12, 1);
    setup_slider_spinbox(sliderStrength, spinboxStrength, 0, 100, 33, 1);
    mState->strength = spinboxStrength->value();
    connect(spinboxRadius, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DialogEffect::on_spinboxRadius_valueChanged);
    connect(spinboxStrength, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DialogEffectGlow::on_spinboxStrength_valueChanged);
    connect(checkboxPreview, &QCheckBox::toggled, this, &DialogEffect::on_checkboxPreview_toggled);
    connect(this, &QDialog::finished, this, &DialogEffect::OnFinished);
}

DialogEffectGlow::~DialogEffectGlow() = default;

void DialogEffectGlow::on_spinboxStrength_valueChanged(int value)
{
    mState->strength = value;
    if (checkboxPreview->isChecked())
        Apply();
}
