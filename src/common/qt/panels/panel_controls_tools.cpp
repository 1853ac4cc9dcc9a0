// The tool options of the pick-colour, fill, selection and transform tools.
#include "qt/panels/panel_controls.h"

#include "core/parameter_types.h"
#include "model/brushes/brush_fill.h"
#include "model/brushes/brush_pick_color_triple.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/panels/ui_panel_controls.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/widget_states.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>
#include <utility>

namespace {

// Returns null when there is no painter, so each caller has to test the result before it touches
// the tool.
BrushPickColor* panel_controls_pick_tool(Painter* painter)
{
    return painter ? painter->GetBrushPickColorTriple() : nullptr;
}

// Goes through the tool manager, which may be absent as well. The dynamic_cast turns a tool of
// another class, or no tool at all, into null, so callers need just one test.
BrushFill* panel_controls_fill_tool(Painter* painter)
{
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    return tools ? dynamic_cast<BrushFill*>(tools->GetTool(ToolId::FILL)) : nullptr;
}

} // namespace

// Sets up two independent exclusive groups, one for the source and one for the sample size, then
// ties the mix button to its parameter and lists the buttons with the widget settings. The initial
// checks on the canvas and 1x1 buttons are made before the settings are attached.
void PanelControls::InitFramePickColor()
{
    mFrames.insert(ToolId::PICK_COLOR, mpUi->framePickColor);
    mpPickSourceGroup = new QButtonGroup(this);
    mpPickSourceGroup->setExclusive(true);
    mpPickSourceGroup->addButton(mpUi->buttonPickColorLayer);
    mpPickSourceGroup->addButton(mpUi->buttonPickColorAllLayers);
    mpPickSourceGroup->addButton(mpUi->buttonPickColorCanvas);
    mpUi->buttonPickColorCanvas->setChecked(true);
    connect(mpPickSourceGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &PanelControls::OnButtonGroupButtonClicked);

    mpSampleSizeGroup = new QButtonGroup(this);
    mpSampleSizeGroup->setExclusive(true);
    mpSampleSizeGroup->addButton(mpUi->radioButton1x1);
    mpSampleSizeGroup->addButton(mpUi->radioButton3x3);
    mpSampleSizeGroup->addButton(mpUi->radioButton5x5);
    mpUi->radioButton1x1->setChecked(true);
    connect(mpSampleSizeGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &PanelControls::OnButtonGroupButtonClicked);

    // Without a pick tool the mix button gets no callback, but the groups and the settings are
    // still set up.
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter)) {
        ParameterBool* mix = pick->GetMixModeActiveParameter();
        // The callback holds a guarded pointer to the button and not the panel, so a parameter
        // change that arrives after the button is gone does nothing.
        QPointer<QPushButton> button(mpUi->buttonMixColor);
        auto weak = mix->AddTypedCallback(
            thread(),
            [button](ParameterBool* p) {
                if (!button)
                    return;
                // This is the parameter-to-button direction. Without the blocker, setChecked would
                // emit toggled and on_buttonMixColor_toggled would write the value straight back
                // into the parameter.
                const QSignalBlocker block(button.data());
                button->setChecked(p->GetValue());
            },
            true);
        KeepCallback(std::make_unique<CallbackConnection<ParameterBool::TypedCallbacks>>(
            weak, &mix->GetTypedCallbacks()));
    }

    // The flags given here agree with the checks made above: true for canvas and 1x1, false for
    // the others. Change both places together.
    if (const auto settings = ApplicationSettings::Instance().GetWidgetSettings(this)) {
        if (const auto child = settings->AddWidget(mpUi->framePickColor, true)) {
            child->AddButton(mpUi->buttonPickColorLayer, false);
            child->AddButton(mpUi->buttonPickColorAllLayers, false);
            child->AddButton(mpUi->buttonPickColorCanvas, true);
            child->AddButton(mpUi->radioButton1x1, true);
            child->AddButton(mpUi->radioButton3x3, false);
            child->AddButton(mpUi->radioButton5x5, false);
        }
    }
}

// The four position and size boxes are whole numbers and the angle is a double, which is why the
// overloads differ. valueChanged is also emitted when code calls setValue, so
// UpdateTransformValues has to block signals while it fills these boxes.
void PanelControls::InitFrameTransform()
{
    mFrames.insert(ToolId::TRANSFORM, mpUi->frameTransform);
    connect(mpUi->spinboxPosX, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PanelControls::OnSpinboxPosXChanged);
    connect(mpUi->spinboxPosY, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PanelControls::OnSpinboxPosYChanged);
    connect(mpUi->spinboxWidth, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PanelControls::OnSpinboxWidthChanged);
    connect(mpUi->spinboxHeight, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PanelControls::OnSpinboxHeightChanged);
    connect(mpUi->spinboxAngle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PanelControls::OnSpinboxAngleChanged);
}

// Shape and join mode are separate groups, so choosing one leaves the other alone. A QButtonGroup
// is exclusive by default, and OnSelectionTypeChanged and OnSelectionJoinTypeChanged rely on that:
// they check one button and let the group uncheck the rest. The invert button is in neither group
// because it is an action and not a lasting choice.
void PanelControls::InitFrameSelection()
{
    mFrames.insert(ToolId::SELECTION, mpUi->frameSelection);
    auto* shapes = new QButtonGroup(this);
    for (QPushButton* b : {mpUi->buttonSelection_ellipse, mpUi->buttonSelection_free,
                           mpUi->buttonSelection_poly, mpUi->buttonSelection_rect})
        shapes->addButton(b);
    connect(shapes, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &PanelControls::OnButtonGroupButtonClicked);
    auto* joins = new QButtonGroup(this);
    for (QPushButton* b : {mpUi->buttonSelection_add, mpUi->buttonSelection_sub, mpUi->buttonSelection_new})
        joins->addButton(b);
    connect(joins, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &PanelControls::OnButtonGroupButtonClicked);
}

// Shared by the pick-colour and selection groups. It checks the clicked button again, so a click
// on the active choice cannot leave it unchecked, and lets the button take focus by mouse click
// but not by the Tab key.
void PanelControls::OnButtonGroupButtonClicked(QAbstractButton* button)
{
    if (!button)
        return;
    button->setChecked(true);
    button->setFocusPolicy(Qt::ClickFocus);
}

// A change of source toggles two buttons, the old one off and the new one on. Only the one going
// on writes mPickSource, so the result does not depend on which signal arrives first. The other
// source and sample size slots follow the same rule.
void PanelControls::on_buttonPickColorLayer_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mPickSource = BrushPickColor::PickSource::CURRENT_LAYER;
}

void PanelControls::on_buttonPickColorAllLayers_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mPickSource = BrushPickColor::PickSource::ALL_LAYERS;
}

void PanelControls::on_buttonPickColorCanvas_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mPickSource = BrushPickColor::PickSource::ALL_LAYERS_AND_CANVAS;
}

// The stored number is an index and not the side length: the 1x1, 3x3 and 5x5 buttons store 0, 1
// and 2. That fits a side of 2n + 1, so 2 goes with 5x5.
void PanelControls::on_radioButton1x1_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mSampleSize = 0;
}

void PanelControls::on_radioButton3x3_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mSampleSize = 1;
}

void PanelControls::on_radioButton5x5_toggled(bool on)
{
    if (BrushPickColor* pick = panel_controls_pick_tool(mpPainter); pick && on)
        pick->mSampleSize = 2;
}

// The button-to-parameter direction. Unlike the source slots it passes on both states, since off
// is a real value here. The callback from InitFramePickColor may set the button again, but with
// its signals blocked, so no loop starts.
void PanelControls::on_buttonMixColor_toggled(bool on)
{
    BrushPickColor* pick = panel_controls_pick_tool(mpPainter);
    if (!pick)
        return;
    ParameterBool* mix = pick->GetMixModeActiveParameter();
    mix->SetValue(on);
}

// Both fill slots write the same flag and need no test of the state. Going from horizontal to
// vertical, this slot stores !true and the horizontal one stores false, so either order ends with
// mHorizontal false.
void PanelControls::on_buttonFillVertical_toggled(bool on)
{
    if (BrushFill* fill = panel_controls_fill_tool(mpPainter))
        fill->mHorizontal = !on;
}

void PanelControls::on_buttonFillHorizontal_toggled(bool on)
{
    if (BrushFill* fill = panel_controls_fill_tool(mpPainter))
        fill->mHorizontal = on;
}

// The selection click slots only pass the click on as a signal; the panel holds no selection state
// of its own. They react to clicked and not toggled, so checking a button from code sends nothing
// out.
void PanelControls::on_buttonSelection_rect_clicked()
{
    emit ButtonSelectionRectClicked();
}
void PanelControls::on_buttonSelection_ellipse_clicked()
{
    emit ButtonSelectionEllipseClicked();
}
void PanelControls::on_buttonSelection_poly_clicked()
{
    emit ButtonSelectionPolygonClicked();
}
void PanelControls::on_buttonSelection_free_clicked()
{
    emit ButtonSelectionFreeClicked();
}
void PanelControls::on_buttonSelection_invert_clicked()
{
    emit ButtonSelectionInvertClicked();
}
void PanelControls::on_buttonSelection_new_clicked()
{
    emit ButtonSelectionNewClicked();
}
void PanelControls::on_buttonSelection_add_clicked()
{
    emit ButtonSelectionAddClicked();
}
void PanelControls::on_buttonSelection_sub_clicked()
{
    emit ButtonSelectionSubClicked();
}

// Brings the buttons in line with a shape chosen elsewhere. setChecked does not emit clicked, so
// the matching ButtonSelection signal is not sent back.
void PanelControls::OnSelectionTypeChanged(SelectionShapeType::Type type)
{
    switch (type) {
    case SelectionShapeType::RECTANGLE:
        mpUi->buttonSelection_rect->setChecked(true);
        break;
    case SelectionShapeType::ELLIPSE:
        mpUi->buttonSelection_ellipse->setChecked(true);
        break;
    case SelectionShapeType::POLYGON:
        mpUi->buttonSelection_poly->setChecked(true);
        break;
    case SelectionShapeType::FREE_HAND:
        mpUi->buttonSelection_free->setChecked(true);
        break;
    }
}

void PanelControls::OnSelectionJoinTypeChanged(SelectionJoinType::Type type)
{
    switch (type) {
    case SelectionJoinType::APPEND:
        mpUi->buttonSelection_add->setChecked(true);
        break;
    case SelectionJoinType::SUBTRACT:
        mpUi->buttonSelection_sub->setChecked(true);
        break;
    case SelectionJoinType::NEW:
        mpUi->buttonSelection_new->setChecked(true);
        break;
    }
}

// The join mode cannot be switched while a selection is being drawn. The checked button keeps its
// state, and the shape and invert buttons stay enabled. OnSelectionFinished must follow, or the
// three buttons remain disabled.
void PanelControls::OnSelectionStarted()
{
    for (QPushButton* b : {mpUi->buttonSelection_new, mpUi->buttonSelection_add, mpUi->buttonSelection_sub})
        b->setEnabled(false);
}

void PanelControls::OnSelectionFinished()
{
    for (QPushButton* b : {mpUi->buttonSelection_new, mpUi->buttonSelection_add, mpUi->buttonSelection_sub})
        b->setEnabled(true);
}

void PanelControls::SetTransformOverlayProvider(const std::function<TransformOverlayInterface*()>& provider)
{
    mTransformOverlayProvider = provider;
}

// Asks the provider anew on each call and keeps no pointer, because the overlay comes and goes.
// Null means that no provider is set or that no overlay is open.
TransformOverlayInterface* PanelControls::GetTransformOverlay() const
{
    return mTransformOverlayProvider ? mTransformOverlayProvider() : nullptr;
}

void PanelControls::SetStrokeFrameProvider(const std::function<StrokeBoxEditor*()>& provider)
{
    mStrokeFrameProvider = provider;
}

// Because this returns null while an overlay is open, at most one of overlay and frame is the
// target at a time. The spin box handlers can therefore test the two in either order with the same
// result.
StrokeBoxEditor* PanelControls::GetStrokeFrame() const
{
    // An open overlay has the values; the stroke's frame only while the transform tool is chosen.
    if (GetTransformOverlay() || mCurrentToolId != ToolId::TRANSFORM)
        return nullptr;
    return mStrokeFrameProvider ? mStrokeFrameProvider() : nullptr;
}

// Changes to the frame are ignored while an overlay is open or another tool is chosen, as the
// boxes do not show the frame then.
void PanelControls::OnStrokeFrameChanged()
{
    if (GetStrokeFrame())
        UpdateTransformValues();
}

// Sends the typed value to the overlay if one is open, otherwise to the stroke's frame. Position
// has no edited flag, unlike width, height and angle, so the next update from the overlay always
// rewrites this box.
void PanelControls::OnSpinboxPosXChanged(int x)
{
    if (TransformOverlayInterface* overlay = GetTransformOverlay())
        overlay->SetContentsX(x);
    else if (StrokeBoxEditor* frame = GetStrokeFrame())
        // A value the frame refuses (its layer hidden or locked) shows the frame's own again.
        if (!frame->SetField(StrokeBoxEditor::FIELD_X, x))
            UpdateTransformValues();
}

void PanelControls::OnSpinboxPosYChanged(int y)
{
    if (TransformOverlayInterface* overlay = GetTransformOverlay())
        overlay->SetContentsY(y);
    else if (StrokeBoxEditor* frame = GetStrokeFrame())
        if (!frame->SetField(StrokeBoxEditor::FIELD_Y, y))
            UpdateTransformValues();
}

void PanelControls::OnSpinboxWidthChanged(int w)
{
    if (StrokeBoxEditor* frame = GetStrokeFrame()) {
        // A size the frame cannot take shows the frame's own again.
        if (!frame->SetField(StrokeBoxEditor::FIELD_WIDTH, w))
            UpdateTransformValues();
        return;
    }
    TransformOverlayInterface* overlay = GetTransformOverlay();
    if (!overlay)
        return;
    // Set before the overlay is changed, so that an update caused by the change already finds the
    // flag and leaves the box being typed in alone.
    mWidthEdited = true;
    overlay->SetContentsWidth(w);
}

void PanelControls::OnSpinboxHeightChanged(int h)
{
    if (StrokeBoxEditor* frame = GetStrokeFrame()) {
        if (!frame->SetField(StrokeBoxEditor::FIELD_HEIGHT, h))
            UpdateTransformValues();
        return;
    }
    TransformOverlayInterface* overlay = GetTransformOverlay();
    if (!overlay)
        return;
    mHeightEdited = true;
    overlay->SetContentsHeight(h);
}

// Works like the width and height handlers, but the angle is passed on as a double and keeps its
// fraction.
void PanelControls::OnSpinboxAngleChanged(double a)
{
    if (StrokeBoxEditor* frame = GetStrokeFrame()) {
        if (!frame->SetField(StrokeBoxEditor::FIELD_ANGLE, a))
            UpdateTransformValues();
        return;
    }
    TransformOverlayInterface* overlay = GetTransformOverlay();
    if (!overlay)
        return;
    mAngleEdited = true;
    overlay->SetContentsRotationAngle(a);
}

// The two targets number their axes differently: the overlay takes 1 here and 2 for the vertical
// flip, the frame takes 0 and 1. The arguments cannot be shared between the branches.
void PanelControls::on_buttonFlipHorizontal_pressed()
{
    if (TransformOverlayInterface* overlay = GetTransformOverlay())
        overlay->Flip(1);
    else if (StrokeBoxEditor* frame = GetStrokeFrame())
        // A vector stroke's frame mirrors it left to right along the frame's own axis, as one step.
        frame->Flip(0);
}

void PanelControls::on_buttonFlipVertical_pressed()
{
    if (TransformOverlayInterface* overlay = GetTransformOverlay())
        overlay->Flip(2);
    else if (StrokeBoxEditor* frame = GetStrokeFrame())
        frame->Flip(1);
}

// Subscribes the panel to changes of the current overlay, so the boxes follow it. The callback
// holds a guarded pointer, so one that runs after the panel is gone has no effect.
void PanelControls::OnTransformOverlayReset()
{
    if (!mpPainter)
        return;
    TransformOverlayInterface* overlay = GetTransformOverlay();
    // A second reset for the same overlay must not pile up callbacks.
    if (!overlay || overlay == mSubscribedOverlay)
        return;
    mSubscribedOverlay = overlay;
    QPointer<PanelControls> self(this);
    overlay->AddTransformationCallback(thread(), [self]() {
        if (self)
            self->UpdateTransformValues();
    });
}

// Copies values from the overlay, or from the stroke's frame if no overlay is open, into the
// boxes. With neither, the boxes keep what they show. Every setValue runs under a blocker;
// otherwise the box's handler would send the shown value back as if the user had typed it.
void PanelControls::UpdateTransformValues()
{
    TransformOverlayInterface* overlay = GetTransformOverlay();
    if (!overlay) {
        if (StrokeBoxEditor* frame = GetStrokeFrame()) {
            const std::pair<Spinbox*, StrokeBoxEditor::Field> boxes[] = {
                {mpUi->spinboxPosX, StrokeBoxEditor::FIELD_X},
                {mpUi->spinboxPosY, StrokeBoxEditor::FIELD_Y},
                {mpUi->spinboxWidth, StrokeBoxEditor::FIELD_WIDTH},
                {mpUi->spinboxHeight, StrokeBoxEditor::FIELD_HEIGHT}};
            for (const auto& [box, field] : boxes) {
                const QSignalBlocker b(box);
                // The frame's values can have fractions but these boxes hold whole numbers.
                // Rounding shows 10.6 as 11, where a plain cast would show 10. The blocker also
                // keeps that rounded number from reaching the frame.
                box->setValue(int(std::lround(frame->GetField(field))));
            }
            const QSignalBlocker b(mpUi->spinboxAngle);
            mpUi->spinboxAngle->setValue(frame->GetField(StrokeBoxEditor::FIELD_ANGLE));
        }
        return;
    }
    const QPoint position = overlay->GetContentsPosition();
    {
        const QSignalBlocker bx(mpUi->spinboxPosX);
        mpUi->spinboxPosX->setValue(position.x());
    }
    {
        const QSignalBlocker by(mpUi->spinboxPosY);
        mpUi->spinboxPosY->setValue(position.y());
    }
    const QSize size = overlay->GetContentsSize();
    // Skips a box the user has just changed. After typing a width of 200, this pass refreshes
    // position, height and angle but leaves the 200 in place.
    if (!mWidthEdited) {
        const QSignalBlocker b(mpUi->spinboxWidth);
        mpUi->spinboxWidth->setValue(size.width());
    }
    if (!mHeightEdited) {
        const QSignalBlocker b(mpUi->spinboxHeight);
        mpUi->spinboxHeight->setValue(size.height());
    }
    if (!mAngleEdited) {
        const QSignalBlocker b(mpUi->spinboxAngle);
        mpUi->spinboxAngle->setValue(overlay->GetContentsRotationAngle());
    }
    // The flags last for one pass only. The next change, such as a drag on the overlay, updates
    // all the boxes again.
    mWidthEdited = mHeightEdited = mAngleEdited = false;
}

void PanelControls::OnTransformOverlayStarted()
{
    SelectTool(ToolId::TRANSFORM);
}

// Leaves the transform tool once its overlay has closed, and only if transform is still the chosen
// tool both in this panel and in the tool manager.
void PanelControls::OnTransformOverlayFinished()
{
    if (mCurrentToolId != ToolId::TRANSFORM)
        return;
    // A switch to another tool closes the overlay on its way: the tool the user chose stays.
    if (mpPainter && mpPainter->GetToolManager() &&
        mpPainter->GetToolManager()->mSelectedToolId != ToolId::TRANSFORM)
        return;
    // The tool chosen before the transform, not a hold key's lent one, and one the current layer takes.
    ToolId::Enum back = mPreviousToolId;
    if (mpPainter && mpPainter->GetToolManager()) {
        const ToolId::Enum before = mpPainter->GetToolManager()->GetToolBeforeTransform();
        // The manager's record of the earlier tool comes first, and mPreviousToolId stands in when
        // that is NONE. Without a painter or a tool manager, mPreviousToolId is used as it is,
        // with no check against the layer.
        back = mpPainter->ToolTakenByCurrentLayer(before != ToolId::NONE ? before : mPreviousToolId);
    }
    SelectTool(back);
}
