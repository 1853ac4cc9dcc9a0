// The option frames of the aquarelle tools: parameter rows, loading and erase buttons, wet check boxes
// and the preset block.
#include "qt/panels/panel_controls.h"

#include "core/named_mutex.h"
#include "core/parameter_types.h"
#include "model/brushes/brush_aquarelle_blend.h"
#include "model/brushes/brush_aquarelle_blow.h"
#include "model/brushes/brush_aquarelle_dry.h"
#include "model/brushes/brush_aquarelle_eraser.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_smudge.h"
#include "model/brushes/brush_aquarelle_wet.h"
#include "model/vector/brush_vorle.h"
#include "painter/painter.h"
#include "qt/panels/ui_panel_controls.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/combo_box_base.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/help_hint_widget.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/widget_states.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <mutex>

namespace {

// A brush's live parameters are read by the painter thread under their set's lock: the value is stored
// and its change taken under it, and the observers, which may wait for that thread, are told once it is
// let go.
template <class P, class V> void store_brush_value(NamedMutex* lock, P* parameter, const V& value)
{
    // A parameter lookup may come back null, and callers such as the erase button's handler pass
    // its result straight in, so a null parameter makes the call do nothing.
    if (!parameter)
        return;
    // Without a lock the plain SetValue is enough. With one, the same work is split into store,
    // take and tell, so that the telling can happen outside the lock.
    if (!lock) {
        parameter->SetValue(value);
        return;
    }
    // Declared outside the block because it has to outlive the guard: the answer is taken under
    // the lock and acted on after it.
    bool changed = false;
    {
        // The guard ends with this block, before TellChange. Were it still held there, an observer
        // waiting for the painter thread and a painter thread waiting for this lock would block
        // each other for good.
        std::lock_guard<NamedMutex> held(*lock);
        parameter->StoreValue(value);
        changed = parameter->TakeChange();
    }
    if (changed)
        parameter->TellChange();
}

// An empty option frame of a tool: its main layout and, in it, the first column of rows.
QWidget* panel_controls_new_frame(QWidget* parent, ToolId::Enum id, QVBoxLayout** main, QVBoxLayout** first)
{
    // The panel owns the frame from the start. Both layouts go back to the caller through the out
    // pointers, already attached to the frame, which AddSliderRow relies on when it asks a column
    // for its widget.
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("FRAME_") + ToolId::ToString(id));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    *main = new QVBoxLayout(frame);
    (*main)->setContentsMargins(0, 0, 0, 0);
    (*main)->setSpacing(0);
    *first = new QVBoxLayout();
    (*first)->setContentsMargins(0, 0, 0, 0);
    (*first)->setSpacing(0);
    (*first)->addSpacing(8);
    (*main)->addLayout(*first);
    return frame;
}

// The tools whose erase mode is switched together by one click in CreateEraseButton. They are the
// same seven as paintOrder in CreateBrushFrames: a paint tool added there but not here would get
// an erase button that leaves its own brush unchanged.
constexpr ToolId::Enum kPanelControlsPaintTools[] = {
    ToolId::AQUARELLE_PAINT_WATERCOLOR, ToolId::AQUARELLE_PAINT_ACRYLIC, ToolId::AQUARELLE_PAINT_INK,
    ToolId::AQUARELLE_PAINT_PENCIL,     ToolId::AQUARELLE_PAINT_PASTEL,  ToolId::AQUARELLE_PAINT_MARKER,
    ToolId::AQUARELLE_PAINT_AIRBRUSH,
};

// Wraps a parameter's weak callback reference and the list it belongs to into one handle. The list
// type differs between bool and enum parameters, and the common base class lets mCallbackHandles
// hold both kinds.
template <class C>
std::unique_ptr<CallbackConnectionInterface> panel_controls_handle(const typename C::CallbackWeakPtr& weak,
                                                                   C* list)
{
    return std::make_unique<CallbackConnection<C>>(weak, list);
}

} // namespace

// Builds the Vorle frame, then those of the aquarelle brushes, and needs the painter to be set
// first. A brush the painter does not have gets no frame, so GetFrame gives null for its tool. As
// each frame is inserted at index 0 of the settings layout, the build order is the reverse of the
// layout order: the Vorle frame, built first, ends up below the ones built after it.
void PanelControls::CreateBrushFrames()
{
    Painter* p = mpPainter;
    if (BrushVorle* vorle = p->GetBrushVorle())
        CreateVorleFrame(vorle);
    using P = BrushAquarellePaintParameterIds;
    // Acrylic, airbrush, ink, marker, pastel, pencil, watercolour: the order the frames are built in.
    const ToolId::Enum paintOrder[] = {ToolId::AQUARELLE_PAINT_ACRYLIC,   ToolId::AQUARELLE_PAINT_AIRBRUSH,
                                       ToolId::AQUARELLE_PAINT_INK,       ToolId::AQUARELLE_PAINT_MARKER,
                                       ToolId::AQUARELLE_PAINT_PASTEL,    ToolId::AQUARELLE_PAINT_PENCIL,
                                       ToolId::AQUARELLE_PAINT_WATERCOLOR};
    for (ToolId::Enum id : paintOrder) {
        BrushAquarellePaintInterface* brush = p->GetBrushAquarellePaint(id);
        if (!brush)
            continue;
        // The parameters and the lock are taken from the brush's set as plain pointers, and the
        // widgets' handlers keep them. The set therefore has to live for as long as the frame can
        // be used.
        auto& set = brush->GetParameterSet();
        ParametersBundle b;
        b.size = set.GetFloat(P::SIZE);
        b.pressure = set.GetFloat(P::PRESSURE);
        // Watercolour and acrylic get the full bundle: loading, water and loading type. Ink gets
        // water alone of these three, and the other paint tools none of them, so their fields stay
        // null.
        const bool loading =
            id == ToolId::AQUARELLE_PAINT_WATERCOLOR || id == ToolId::AQUARELLE_PAINT_ACRYLIC;
        // The row labelled Loading drives the brush's OPACITY parameter; there is no separate
        // loading strength.
        if (loading)
            b.loading = set.GetFloat(P::OPACITY);
        if (loading || id == ToolId::AQUARELLE_PAINT_INK)
            b.water = set.GetFloat(P::ADD_WATER);
        if (loading)
            b.loadingType = set.GetEnum(P::LOADING_TYPE);
        b.eraseMode = set.GetBool(P::ERASE_MODE);
        b.lock = &set.GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleBlend* brush = p->GetBrushAquarelleBlend()) {
        using I = BrushAquarelleBlendParameterIds;
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(I::SIZE);
        b.pressure = brush->GetParameterSet().GetFloat(I::PRESSURE);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleBlow* brush = p->GetBrushAquarelleBlow()) {
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(BrushAquarelleBlowParameterIds::SIZE);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleDry* brush = p->GetBrushAquarelleDry()) {
        using I = BrushAquarelleDryParameterIds;
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(I::SIZE);
        // For this brush the OPACITY parameter is shown under the name Absorbency, through the
        // bundle field that CreateBrushFrame reads for the dry tool.
        b.absorbency = brush->GetParameterSet().GetFloat(I::OPACITY);
        b.wetFlag = brush->GetParameterSet().GetBool(I::KEEP_LAYER_WET);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleEraser* brush = p->GetBrushAquarelleEraser()) {
        using I = BrushAquarelleEraserParameterIds;
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(I::SIZE);
        b.pressure = brush->GetParameterSet().GetFloat(I::PRESSURE);
        b.wetFlag = brush->GetParameterSet().GetBool(I::KEEP_LAYER_WET);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleSmudge* brush = p->GetBrushAquarelleSmudge()) {
        using I = BrushAquarelleSmudgeParameterIds;
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(I::SIZE);
        b.pressure = brush->GetParameterSet().GetFloat(I::PRESSURE);
        // The wetFlag field carries a different parameter here than for the dry brush and the
        // eraser, which put KEEP_LAYER_WET in it. CreateBrushFrame picks the matching caption by
        // tool id, so the two places have to agree.
        b.wetFlag = brush->GetParameterSet().GetBool(I::SMEAR_ONLY_WET);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
    if (BrushAquarelleWet* brush = p->GetBrushAquarelleWet()) {
        using I = BrushAquarelleWetParameterIds;
        ParametersBundle b;
        b.size = brush->GetParameterSet().GetFloat(I::SIZE);
        b.water = brush->GetParameterSet().GetFloat(I::ADD_WATER);
        b.lock = &brush->GetParameterSet().GetMutex();
        CreateBrushFrame(brush, b);
    }
}

// Builds one tool's frame from top to bottom: rows, buttons or check box, preset block. What is
// shown is decided by the tool id and not by which bundle fields are set, so a field filled for a
// tool without a branch for it stays invisible, and a branch whose field is null shows a control
// bound to nothing.
void PanelControls::CreateBrushFrame(BrushAquarelle* brush, const ParametersBundle& bundle)
{
    const ToolId::Enum id = brush->GetToolId();
    QVBoxLayout* main = nullptr;
    QVBoxLayout* first = nullptr;
    QWidget* frame = panel_controls_new_frame(this, id, &main, &first);

    AddSliderRow(QT_TR_NOOP("Size"), bundle.size, first, bundle.lock);
    // The second row depends on the tool: absorbency for dry, water for wet, nothing for blow,
    // which has a size only, and pressure for the remaining ones.
    if (id == ToolId::AQUARELLE_DRY)
        AddSliderRow(QT_TR_NOOP("Absorbency"), bundle.absorbency, first, bundle.lock);
    else if (id == ToolId::AQUARELLE_WET)
        AddSliderRow(QT_TR_NOOP("Water"), bundle.water, first, bundle.lock);
    else if (id != ToolId::AQUARELLE_BLOW)
        AddSliderRow(QT_TR_NOOP("Pressure"), bundle.pressure, first, bundle.lock);

    // The range test relies on the numeric order of ToolId::Enum. Inserting or moving a tool
    // between watercolour and eraser there changes which tools get a second column, and with it
    // the erase button or the wet check box.
    const bool secondColumn = (id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && id <= ToolId::AQUARELLE_ERASER) ||
                              id == ToolId::AQUARELLE_DRY;
    if (secondColumn) {
        auto* second = new QVBoxLayout();
        second->setContentsMargins(0, 0, 0, 0);
        second->setSpacing(0);
        // The column has to be attached before rows are added to it, because AddSliderRow finds
        // the parent of its widgets through the column.
        main->addLayout(second);
        if (id == ToolId::AQUARELLE_PAINT_WATERCOLOR || id == ToolId::AQUARELLE_PAINT_ACRYLIC) {
            AddSliderRow(QT_TR_NOOP("Loading"), bundle.loading, second, bundle.lock);
            AddSliderRow(QT_TR_NOOP("Water"), bundle.water, second, bundle.lock);
            AddLoadingButtons(frame, bundle.loadingType, main, bundle.lock);
            // AddLoadingButtons creates this layout under that name and leaves it empty, so it has
            // to run first. The search succeeds because the layout already hangs below the frame's
            // main layout.
            auto* eraseColumn = frame->findChild<QVBoxLayout*>(QStringLiteral("vlayoutButtonErase"));
            QAbstractButton* erase = CreateEraseButton(frame, bundle.eraseMode);
            if (eraseColumn) {
                eraseColumn->addWidget(erase);
                eraseColumn->addStretch();
            }
        } else if (ToolId::IsAquarellePaint(id)) {
            // Among the paint tools that reach this branch only ink has a water row. For pencil,
            // pastel, marker and airbrush the second column stays empty and the erase button
            // stands in a row of its own below it.
            if (id == ToolId::AQUARELLE_PAINT_INK)
                AddSliderRow(QT_TR_NOOP("Water"), bundle.water, second, bundle.lock);
            auto* row = new QHBoxLayout();
            row->setObjectName(QStringLiteral("hlayoutButtonErase"));
            row->setContentsMargins(4, 8, 4, 0);
            row->setSpacing(0);
            row->addStretch();
            row->addWidget(CreateEraseButton(frame, bundle.eraseMode));
            main->addLayout(row);
        } else if (id == ToolId::AQUARELLE_SMUDGE) {
            AddCheckboxRow(QT_TR_NOOP("Smudge Only Wet"), "checkboxSmudgeOnlyWet", bundle.wetFlag, second,
                           bundle.lock);
        } else {
            AddCheckboxRow(QT_TR_NOOP("Keep Layer Wet"), "checkboxLayerWet", bundle.wetFlag, second,
                           bundle.lock);
        }
    }

    // This range follows the enum order too. It runs up to the dry tool with blow taken out, since
    // blow gets no presets.
    if (id >= ToolId::AQUARELLE_PAINT_WATERCOLOR && id <= ToolId::AQUARELLE_DRY &&
        id != ToolId::AQUARELLE_BLOW)
        CreatePresetBlock(id, frame, main);

    // Comes after the rows, buttons and presets are in place: it looks through the frame's
    // children and takes their present values, so a widget added later would not be registered.
    RegisterFrameWidgetSettings(frame);
    mFrames.insert(id, frame);
    mpUi->layout_frameToolSettings->insertWidget(0, frame, 0);
    // Frames are created visible, so each one but the current tool's is hidden at once. At
    // construction the current tool is watercolour.
    if (id != mCurrentToolId)
        frame->hide();
}

void PanelControls::AddSliderRow(const char* name, Parameter* parameter, QVBoxLayout* column,
                                 NamedMutex* lock, float min, float max)
{
    // Gives the widget whose layout tree the column belongs to, or null for a column not yet
    // attached, which would leave the label, slider and spin box without a parent.
    QWidget* frame = column->parentWidget();
    const QString key = QString::fromLatin1(name);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row);
    auto* label = new QLabel(tr(name), frame);
    // Object names use the untranslated key, so they are the same in every language: the row
    // "Water" has labelWater and spinboxWater whatever its caption reads. The slider's name is the
    // same in each row.
    label->setObjectName(QStringLiteral("label") + key);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* slider = new QSliderClickNGo(Qt::Horizontal, frame);
    slider->setObjectName(QStringLiteral("sliderParameter"));
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* spinbox = new Spinbox(frame);
    spinbox->setObjectName(QStringLiteral("spinbox") + key);
    spinbox->setFocusPolicy(Qt::StrongFocus);
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinbox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A typed size reaches the brush once it is complete, not through each of its digits.
    spinbox->setKeyboardTracking(false);
    row->addWidget(label);
    row->addWidget(slider);
    row->addWidget(spinbox);
    // A missing parameter still leaves a visible row, but one that changes nothing. The lock goes
    // along because moving the slider writes to a value the painter thread may be reading.
    if (parameter)
        setup_slider_spinbox_param(slider, spinbox, parameter, min, max, &mParametersMap, lock);
}

void PanelControls::AddCheckboxRow(const char* text, const char* name, ParameterBool* parameter,
                                   QVBoxLayout* column, NamedMutex* lock)
{
    // Created without a parent: adding the row to a column already attached to the frame hands the
    // box over to that frame.
    auto* box = new CheckboxOnPress(tr(text));
    box->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->setContentsMargins(5, 4, 0, 2);
    row->addWidget(box);
    column->addLayout(row);
    if (!parameter)
        return;
    // The box itself is the context object, so the connection goes when the box does and the
    // handler cannot run after it.
    connect(
        box, &QCheckBox::toggled, box, [parameter, lock](bool on) { store_brush_value(lock, parameter, on); },
        Qt::DirectConnection);
    // The box shows what the tool does: it starts from the parameter and follows it.
    QPointer<QCheckBox> guard(box);
    auto weak = parameter->AddTypedCallback(
        thread(),
        [guard](ParameterBool* p) {
            // The registration is kept by the panel and may outlast the box, so the callback
            // checks that the box still exists.
            if (!guard)
                return;
            // Without the blocker, setChecked would emit toggled and the handler above would store
            // the value into the parameter again, in the middle of that parameter's own
            // notification.
            const QSignalBlocker block(guard.data());
            guard->setChecked(p->GetValue());
        },
        true);
    KeepCallback(panel_controls_handle(weak, &parameter->GetTypedCallbacks()));
}

// Builds the four loading buttons in two rows, with an empty column beside them for the erase
// button. Buttons and parameter are tied by fixed numbers used in both directions: clean is 1,
// permanent 2, dirty 3 and normal 4. Pressing dirty stores 3, and a parameter that becomes 3 from
// elsewhere checks dirty. A change to one mapping has to be made in the other as well.
void PanelControls::AddLoadingButtons(QWidget* frame, ParameterEnum* loadingType, QVBoxLayout* main,
                                      NamedMutex* lock)
{
    const auto make = [frame](const char* name, const char* icon) {
        auto* b = new QPushButton(frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(QIcon(QString::fromLatin1(icon)));
        b->setCheckable(true);
        return b;
    };
    QPushButton* clean = make("buttonClean", ":/icons/final/hires/brush-loading-empty.png");
    QPushButton* permanent = make("buttonPermanent", ":/icons/final/hires/brush-loading-full.png");
    QPushButton* dirty = make("buttonDirty", ":/icons/final/hires/brush-loading-dirty.png");
    QPushButton* normal = make("buttonNormal", ":/icons/final/hires/brush-loading-normal.png");
    auto* group = new QButtonGroup(this);
    // With an exclusive group, checking one button releases the others, so the code below only
    // ever has to check the new one.
    group->setExclusive(true);
    for (QPushButton* b : {permanent, normal, dirty, clean})
        group->addButton(b);
    // The state shown when there is no loading type parameter, or when its value matches none of
    // the four buttons.
    normal->setChecked(true);

    auto* block = new QHBoxLayout();
    block->setObjectName(QStringLiteral("hlayoutButtons"));
    auto* buttons = new QVBoxLayout();
    buttons->setObjectName(QStringLiteral("vlayoutButtons"));
    buttons->setContentsMargins(4, 8, 0, 0);
    buttons->setSpacing(0);
    auto* row1 = new QHBoxLayout();
    row1->setObjectName(QStringLiteral("hlayoutButtons1"));
    row1->setContentsMargins(0, 0, 0, 0);
    row1->setSpacing(0);
    row1->addWidget(permanent);
    row1->addWidget(normal);
    auto* row2 = new QHBoxLayout();
    row2->setObjectName(QStringLiteral("hlayoutButtons2"));
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(0);
    row2->addWidget(dirty);
    row2->addWidget(clean);
    buttons->addLayout(row1);
    buttons->addLayout(row2);
    block->addLayout(buttons);
    block->addItem(
        new QSpacerItem(DpiManager::Scale(4), DpiManager::Scale(4), QSizePolicy::Fixed, QSizePolicy::Fixed));
    // Left empty on purpose: CreateBrushFrame looks it up by its object name and puts the erase
    // button and a stretch into it.
    auto* eraseColumn = new QVBoxLayout();
    eraseColumn->setObjectName(QStringLiteral("vlayoutButtonErase"));
    eraseColumn->setContentsMargins(4, 8, 4, 0);
    eraseColumn->setSpacing(0);
    block->addLayout(eraseColumn);
    main->addLayout(block);

    if (!loadingType)
        return;
    connect(
        group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonPressed), group,
        [loadingType, lock, permanent, normal, dirty, clean](QAbstractButton* pressed) {
            // The zero is not stored: each known button replaces it, and an unknown one returns
            // before the store.
            int value = 0;
            if (pressed == permanent)
                value = 2;
            else if (pressed == normal)
                value = 4;
            else if (pressed == dirty)
                value = 3;
            else if (pressed == clean)
                value = 1;
            else
                return;
            store_brush_value(lock, loadingType, value);
            // The handler runs when the mouse goes down, while a button normally becomes checked
            // on release. Checking it here shows the choice at once, and the release does not undo
            // it, since a checked button of an exclusive group stays checked when clicked.
            pressed->setChecked(true);
        },
        Qt::DirectConnection);
    QPointer<QPushButton> p(permanent), n(normal), d(dirty), c(clean);
    auto weak = loadingType->AddTypedCallback(
        thread(),
        [p, n, d, c](ParameterEnum* parameter) {
            QPushButton* target = nullptr;
            switch (parameter->GetValue()) {
            case 2:
                target = p;
                break;
            case 4:
                target = n;
                break;
            case 3:
                target = d;
                break;
            case 1:
                target = c;
                break;
            default:
                break;
            }
            // No signal blocker is needed here, because setChecked does not emit the buttonPressed
            // signal that the storing handler listens to. A value outside 1 to 4 leaves the target
            // null and the buttons as they were.
            if (target)
                target->setChecked(true);
        },
        true);
    KeepCallback(panel_controls_handle(weak, &loadingType->GetTypedCallbacks()));
}

// The given eraseMode serves only to keep this button in step with its own brush. The click does
// not use it but looks up the parameter of each paint tool, and the buttons in the other frames
// then follow through their own callbacks.
QAbstractButton* PanelControls::CreateEraseButton(QWidget* frame, ParameterBool* eraseMode)
{
    auto* button = new QPushButton(frame);
    button->setObjectName(QStringLiteral("buttonErase"));
    button->setIcon(QIcon(QStringLiteral(":/icons/final/hires/brush-loading-erase.png")));
    button->setCheckable(true);
    // Connected to clicked rather than toggled: clicked comes from a click and not from
    // setChecked, so the callback below can update the button without starting another round of
    // stores.
    connect(
        button, &QPushButton::clicked, button,
        [this](bool checked) {
            if (!mpPainter)
                return;
            // One click switches the erase mode of every paint kind.
            for (ToolId::Enum id : kPanelControlsPaintTools)
                if (BrushAquarellePaintInterface* brush = mpPainter->GetBrushAquarellePaint(id))
                    store_brush_value(
                        &brush->GetParameterSet().GetMutex(),
                        brush->GetParameterSet().GetBool(BrushAquarellePaintParameterIds::ERASE_MODE),
                        checked);
        },
        Qt::DirectConnection);
    if (eraseMode) {
        QPointer<QPushButton> guard(button);
        auto weak = eraseMode->AddTypedCallback(
            thread(),
            [guard](ParameterBool* p) {
                if (guard)
                    guard->setChecked(p->GetValue());
            },
            true);
        KeepCallback(panel_controls_handle(weak, &eraseMode->GetTypedCallbacks()));
    }
    return button;
}

// Enters the frame's spin boxes, check boxes and preset list into the panel's widget settings,
// each box with the value it has at this moment. If the settings give no entry for the panel or
// the frame, nothing is registered and the frame works without them.
void PanelControls::RegisterFrameWidgetSettings(QWidget* frame)
{
    const auto settings = ApplicationSettings::Instance().GetWidgetSettings(this);
    if (!settings)
        return;
    const auto child = settings->AddWidget(frame, true);
    if (!child)
        return;
    for (Spinbox* box : frame->findChildren<Spinbox*>())
        child->AddSpinbox(box, box->value());
    for (QCheckBox* box : frame->findChildren<QCheckBox*>())
        child->AddCheckbox(box, box->isChecked());
    // Found only in frames that went through CreatePresetBlock; the Vorle frame, for one, has no
    // such block and skips this.
    if (auto* presets = frame->findChild<QWidget*>(QStringLiteral("frameBrushPresets"))) {
        if (const auto presetSettings = child->AddWidget(presets, false))
            if (auto* list = presets->findChild<QListView*>(QStringLiteral("listBrushPresets")))
                presetSettings->AddListView(list, 0);
    }
}

// Before initialization has finished, or without a painter, the function is dropped and not kept
// for later, so callers cannot count on it having run.
void PanelControls::ExecuteInPainterThread(const std::function<void()>& function, const char* name)
{
    if (mInitializationFinished && mpPainter)
        mpPainter->ExecuteInPainterThread(function, name);
}

// Builds the preset list with its model, selection and buttons, and loads the presets last. The
// order matters: the signals are connected and the lookup tables filled before Load, so that the
// first selection is handled like a later one.
void PanelControls::CreatePresetBlock(ToolId::Enum id, QWidget* frame, QVBoxLayout* main)
{
    main->addSpacing(8);
    // Starts as a child of the panel and moves into the tool's frame when it is added to the
    // frame's layout, which is why RegisterFrameWidgetSettings finds it there.
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("frameBrushPresets"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    main->addWidget(block, 0);

    auto* list = new ListViewDropSort(block);
    list->setObjectName(QStringLiteral("listBrushPresets"));
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setWrapping(true);
    list->setViewMode(QListView::IconMode);
    list->setSpacing(0);
    list->setFlow(QListView::LeftToRight);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::Batched);
    list->setDropIndicatorShown(false);
    list->setWordWrap(true);
    list->setIconSize(QSize(DpiManager::Scale(49), DpiManager::Scale(70)));

    auto* model = new BrushPresetsAquarelleListModel(id, this);
    // The model goes in before the selection model, because setModel on a Qt item view installs a
    // fresh selection model and would replace one set earlier.
    list->setModel(model);
    auto* selection = new BrushPresetAquarelleSelectionModel(model);
    list->SetSelectionModel(selection);
    list->SetItemDelegate(new EditorPositionItemDelegate(list));
    layout->addWidget(list);
    layout->setSpacing(4);

    connect(selection, &QItemSelectionModel::currentChanged, this,
            &PanelControls::OnBrushPresetCurrentChanged);
    // Queued, so the save runs from the event loop after the selection change and its direct
    // handlers are finished, not in the midst of them.
    connect(
        selection, &QItemSelectionModel::currentChanged, this, [model]() { model->SaveModified(); },
        Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::dataChanged, this, &PanelControls::OnBrushPresetModelDataChanged);
    if (id == mCurrentToolId)
        mpCurrentPresetModel = model;

    // Applies the style to the list now instead of when it is first shown, now that it has its
    // object name. An icon size changed by the style is then already in place when it is passed on
    // to the model.
    list->style()->unpolish(list);
    list->style()->polish(list);
    model->SetIconSize(list->iconSize());
    mPresetModels.insert(id, model);
    mPresetSelectionModels.insert(id, selection);
    mPresetLists.insert(id, list);

    const auto makeButton = [frame](const char* name, const char* tip, const char* icon, bool checkable) {
        auto* b = new QPushButton(frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tr(tip));
        b->setIcon(QIcon(QString::fromLatin1(icon)));
        b->setCheckable(checkable);
        return b;
    };
    QPushButton* showEditor = makeButton("buttonBrushPresetShowEditor", QT_TR_NOOP("Show Brush Creator"),
                                         ":/icons/final/hires/brush-editor.png", true);
    QPushButton* duplicate = makeButton("buttonBrushPresetDuplicate", QT_TR_NOOP("Duplicate Brush Preset"),
                                        ":/icons/final/hires/layer-duplicate-5.png", false);
    QPushButton* remove = makeButton("buttonBrushPresetRemove", QT_TR_NOOP("Remove Brush Preset"),
                                     ":/icons/final/hires/layer-remove-2.png", false);
    auto* buttons = new QVBoxLayout();
    buttons->setObjectName(QStringLiteral("layoutButtonsPresets"));
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->setSpacing(0);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* row = new QHBoxLayout();
    row->addWidget(showEditor);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(duplicate);
    row->addWidget(remove);
    buttons->addLayout(row);
    layout->addLayout(buttons);

    // The handler keeps this tool's own model and selection, so the button acts on the list it
    // stands under, whichever model is the current one.
    connect(remove, &QPushButton::clicked, this,
            [this, model, selection]() { RemoveCurrentPreset(model, selection); });
    connect(duplicate, &QPushButton::clicked, this, &PanelControls::OnDuplicateCurrentBrushPreset);
    // The editor's show action is the brush creator dock's; without a main window there is none.
    QAction* editorAction = nullptr;
    // The action is recognised by its "id" property and not by its text, which may be translated.
    if (QWidget* window = GetMainWindow()) {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->property("id").toString() == QLatin1String("menuWindow_panel_brush_editor")) {
                editorAction = a;
                break;
            }
    }
    if (editorAction) {
        showEditor->setChecked(editorAction->isChecked());
        // The button triggers the action, and the action's toggled signal sets the button, so the
        // button also follows when the dock is opened or closed elsewhere. This does not circle,
        // as setChecked emits no clicked signal.
        connect(showEditor, &QPushButton::clicked, editorAction, &QAction::trigger);
        connect(editorAction, &QAction::toggled, showEditor, &QPushButton::setChecked);
        QPointer<QAction> guard(editorAction);
        // Slots run in the order they were connected, so the preset is duplicated first and the
        // brush creator is opened after it. If the creator is already shown, triggering the action
        // would close it, hence the check.
        connect(duplicate, &QPushButton::clicked, this, [guard]() {
            if (guard && !guard->isChecked())
                guard->activate(QAction::Trigger);
        });
    } else {
        showEditor->setEnabled(false);
    }

    model->Load();
    // The list does not start empty as long as a default preset can be added: with no stored
    // presets one is created and selected, otherwise the first row becomes current.
    if (model->rowCount() == 0)
        AddDefaultBrushPreset(model);
    else
        list->setCurrentIndex(model->index(0, 0));
}

void PanelControls::AddDefaultBrushPreset(BrushPresetsAquarelleListModel* model)
{
    if (!model)
        return;
    // A negative row means that no preset was added, and the selection is then left alone.
    const int row = model->AddDefaultPreset();
    if (row < 0)
        return;
    // The tool is read back from the new row, and the selection model is looked up by it.
    // CreatePresetBlock must therefore have entered that model in the table before it calls this.
    const int tool = model->data(model->index(row, 0), BrushPresetsAquarelleListModel::ToolIdRole).toInt();
    BrushPresetAquarelleSelectionModel* selection = mPresetSelectionModels.value(tool, nullptr);
    if (selection)
        selection->setCurrentIndex(model->index(row, 0), QItemSelectionModel::SelectCurrent);
}

void PanelControls::RemoveCurrentPreset(BrushPresetsAquarelleListModel* model,
                                        BrushPresetAquarelleSelectionModel* selection)
{
    // The last preset cannot be removed: with two rows one may go, and after that the button does
    // nothing and asks nothing.
    if (model->rowCount() <= 1)
        return;
    const QModelIndex current = selection->currentIndex();
    if (!current.isValid())
        return;
    const QString name = "'" + model->data(current, Qt::DisplayRole).toString() + "'";
    if (!mDialogs.question(this, tr("Remove existing brush preset"),
                           tr("Do you want to remove brush preset %1?").arg(name)))
        return;
    model->removeRows(current.row(), 1);
}

// Builds the frame from two parameter sets, the brush's and its strings', each with a lock of its
// own. A row has to be given the lock of the set its parameter comes from: Polygons stands among
// the strings' rows but belongs to the brush's set, so it takes the brush's lock. Passing the
// other one would leave the value unguarded against the painter thread.
void PanelControls::CreateVorleFrame(BrushVorle* brush)
{
    using B = BrushVorleParameterIds;
    using S = StringsParameterIds;
    auto& set = brush->GetParameters();
    auto& strings = brush->GetStringsParameters();
    NamedMutex* lock = &set.GetMutex();
    NamedMutex* stringsLock = &strings.GetMutex();
    QVBoxLayout* main = nullptr;
    QVBoxLayout* first = nullptr;
    QWidget* frame = panel_controls_new_frame(this, ToolId::VORLE, &main, &first);
    auto* second = new QVBoxLayout();
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(0);
    main->addLayout(second);
    // Whole-number settings keep their own range: a step of the slider is one of them.
    const auto whole = [&](const char* name, ParameterInt* p, QVBoxLayout* column, NamedMutex* l) {
        // The range is read from the parameter itself, so a missing one gets no row at all, unlike
        // in AddSliderRow, which would still show an unbound one.
        if (p)
            AddSliderRow(name, p, column, l, p->GetRangeMap().GetControlMin(),
                         p->GetRangeMap().GetControlMax());
    };
    AddSliderRow(QT_TR_NOOP("Opacity"), set.GetFloat(B::OPACITY), first, lock);
    AddSliderRow(QT_TR_NOOP("Fade"), set.GetFloat(B::FADE), first, lock);
    whole(QT_TR_NOOP("Detail"), set.GetInt(B::DETAIL), first, lock);
    whole(QT_TR_NOOP("Strings"), strings.GetInt(S::PART_NUM), first, stringsLock);
    AddSliderRow(QT_TR_NOOP("Mass"), strings.GetFloat(S::MASS_1), first, stringsLock);
    AddSliderRow(QT_TR_NOOP("Spread"), strings.GetFloat(S::MASS_2), first, stringsLock);
    AddSliderRow(QT_TR_NOOP("Chaos"), strings.GetFloat(S::RANDD), second, stringsLock);
    AddSliderRow(QT_TR_NOOP("Damping"), strings.GetFloat(S::SLOW_1), second, stringsLock);
    AddSliderRow(QT_TR_NOOP("Length"), strings.GetFloat(S::NORM_LEN), second, stringsLock);
    AddSliderRow(QT_TR_NOOP("Speed"), strings.GetFloat(S::VEL_INF), second, stringsLock);
    AddSliderRow(QT_TR_NOOP("Depth"), strings.GetFloat(S::DIST_Z), second, stringsLock);
    whole(QT_TR_NOOP("Polygons"), set.GetInt(B::FILL_POLYGONS_DETAIL), second, lock);

    // The follow mode swaps in the values the brush keeps for that mode; the sliders follow them.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(5, 4, 0, 2);
    auto* follow = new ComboBoxBase(frame);
    follow->setObjectName(QStringLiteral("comboFollowMode"));
    // The item's index is stored directly as the mode's value, 0 to 2, so reordering or inserting
    // entries here changes the mode that a choice selects.
    follow->addItems({tr("Free Strings"), tr("Follow Pointer"), tr("Follow Smoothly")});
    row->addWidget(new QLabel(tr("Follow"), frame));
    row->addWidget(follow);
    main->addLayout(row);
    if (ParameterEnum* mode = strings.GetEnum(S::MOUSE_FOLLOW_MODE)) {
        // The activated signal comes from a person's choice and not from setCurrentIndex, so
        // showing a mode that was changed elsewhere does not write it back.
        connect(
            follow, QOverload<int>::of(&QComboBox::activated), follow,
            [mode, stringsLock](int index) { store_brush_value(stringsLock, mode, index); },
            Qt::DirectConnection);
        QPointer<QComboBox> guard(follow);
        auto weak = mode->AddTypedCallback(
            thread(),
            [guard](ParameterEnum* p) {
                if (!guard)
                    return;
                const QSignalBlocker block(guard.data());
                // Keeps the index within the list: with three entries a value of 5 shows the last
                // one, index 2, and a value of -1 the first, while 1 is shown as it is.
                guard->setCurrentIndex(std::max(0, std::min(p->GetValue(), guard->count() - 1)));
            },
            true);
        KeepCallback(panel_controls_handle(weak, &mode->GetTypedCallbacks()));
    }
    // The check boxes go straight into the main layout, below both columns and the follow row, and
    // use the brush's lock because their parameters belong to its set.
    AddCheckboxRow(QT_TR_NOOP("Fill"), "checkboxVorleFill", set.GetBool(B::DO_FILL), main, lock);
    AddCheckboxRow(QT_TR_NOOP("Fill with Polygons"), "checkboxVorleFillPolygons",
                   set.GetBool(B::DO_FILL_POLYGONS), main, lock);
    AddCheckboxRow(QT_TR_NOOP("Anti-aliasing"), "checkboxVorleAntiAliasing",
                   set.GetBool(B::USE_ANTI_ALIASING), main, lock);
    AddCheckboxRow(QT_TR_NOOP("Show Strings"), "checkboxVorleShowStrings", set.GetBool(B::DRAW_STRINGS), main,
                   lock);
    // The settings are the brush's: a stroke keeps the ones it was drawn with (its repaint after an edit
    // uses them), so a tick here does not change the stroke picked for editing.
    auto* note =
        new QLabel(tr("These settings are for the next stroke: the strokes drawn keep their own."), frame);
    note->setObjectName(QStringLiteral("labelVorleNextStroke"));
    note->setWordWrap(true);
    // A note across the frame, not a row's name: the labels' column leaves it its width.
    note->setProperty(kPanelControlsOwnWidth, true);
    note->setContentsMargins(5, 6, 5, 4);
    main->addWidget(note);

    // The closing steps match those of CreateBrushFrame: register once the frame is complete,
    // enter it in the table under its tool, and hide it unless that tool is the current one.
    RegisterFrameWidgetSettings(frame);
    mFrames.insert(ToolId::VORLE, frame);
    mpUi->layout_frameToolSettings->insertWidget(0, frame, 0);
    if (mCurrentToolId != ToolId::VORLE)
        frame->hide();
}
