// The colour panel's title-bar menu (selector kind, rows, colour model, channel of the square selector),
// the rules that keep the actions and the shown areas consistent, and the (re)creation of the selector.
#include "qt/panels/panel_gradients.h"

#include "core/settings.h"
#include "qt/colors/color_selector.h"
#include "qt/panels/panel_gradients_ui.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/titlebar_widget.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QMenu>

// Works only when the parent is a dock whose title bar has a menu. Otherwise it returns false
// before anything is changed, so a later call can still succeed. On success it creates the
// actions, sets their checks from the stored state, and only then builds the selector, since
// RecreateColorSelector reads those checks. A call after a success returns true and adds nothing.
bool PanelGradients::SetupTitlebarMenu(QWidget* parent)
{
    if (mMenuBuilt)
        return true;
    auto* dock = qobject_cast<QDockWidget*>(parent);
    auto* titlebar = dock ? qobject_cast<TitlebarWidget*>(dock->titleBarWidget()) : nullptr;
    if (!titlebar || !titlebar->GetMenu())
        return false;
    mMenuBuilt = true;
    QMenu* menu = titlebar->GetMenu();
    mCircleAction = menu->addAction(tr("Circle"));
    mSquareAction = menu->addAction(tr("Square"));
    menu->addSeparator();
    mSlidersAction = menu->addAction(tr("Sliders"));
    menu->addSeparator();
    mHslAction = menu->addAction(tr("HSL"));
    mRgbAction = menu->addAction(tr("RGB"));
    menu->addSeparator();
    for (QAction*& action : mComponentActions)
        action = menu->addAction(QString());
    for (QAction* action : {mCircleAction, mSquareAction, mSlidersAction, mHslAction, mRgbAction})
        action->setCheckable(true);
    for (QAction* action : mComponentActions)
        action->setCheckable(true);
    UpdateComponentActionTexts();

    mSquareAction->setChecked(mSelectorKind == 1);
    mCircleAction->setChecked(mSelectorKind == 2);
    // isHidden() reports the frame's own state. isVisible() would be false as long as the dock
    // around it is not shown.
    mSlidersAction->setChecked(!mUi->frameSliders->isHidden());
    connect(mSlidersAction, &QAction::triggered, this, &PanelGradients::OnSlidersTriggered);
    ApplyColorButtonsRule();
    ApplyComponentActionsRule();
    ApplyColorModelRule();

    auto* modelGroup = new QActionGroup(this);
    modelGroup->setExclusive(true);
    modelGroup->addAction(mRgbAction);
    modelGroup->addAction(mHslAction);
    {
        Settings settings;
        settings.beginGroup("palette");
        const int mode = settings.ValueInt("radio_button_mode", 0);
        settings.endGroup();
        // A stored value other than 0 or 1 becomes 2, so the index into mComponentActions below
        // stays in range.
        mComponentMode = mode == 0 || mode == 1 ? mode : 2;
    }
    mComponentActions[std::size_t(mComponentMode)]->setChecked(true);
    mRgbAction->setChecked(mColorModel == MODEL_RGB);
    mHslAction->setChecked(mColorModel == MODEL_HSL);
    connect(mRgbAction, &QAction::triggered, this, [this](bool) { OnColorModelTriggered(MODEL_RGB); });
    connect(mHslAction, &QAction::triggered, this, [this](bool) { OnColorModelTriggered(MODEL_HSL); });
    auto* componentGroup = new QActionGroup(this);
    componentGroup->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        componentGroup->addAction(mComponentActions[std::size_t(i)]);
        connect(mComponentActions[std::size_t(i)], &QAction::triggered, this,
                [this, i](bool) { OnComponentTriggered(i); });
    }
    // An exclusive group does not let a click uncheck the checked action, but the click still
    // emits triggered. OnSelectorKindTriggered relies on this to notice the shown kind being
    // chosen again.
    auto* kindGroup = new QActionGroup(this);
    kindGroup->setExclusive(true);
    kindGroup->addAction(mSquareAction);
    kindGroup->addAction(mCircleAction);

    // The component action must be checked by now: for kind 1 the channel is taken from it.
    RecreateColorSelector();
    ApplyAllRules();
    connect(mSquareAction, &QAction::triggered, this, [this](bool) { OnSelectorKindTriggered(1); });
    connect(mCircleAction, &QAction::triggered, this, [this](bool) { OnSelectorKindTriggered(2); });
    return true;
}

// ------------------------------------------------------------------------------------ rules

bool PanelGradients::IsGraphicSelectorChosen() const
{
    // Once the menu exists its checks decide, not mSelectorKind. During a click the action has
    // already changed while mSelectorKind still holds the former kind.
    if (mCircleAction && mSquareAction)
        return mCircleAction->isChecked() || mSquareAction->isChecked();
    return mSelectorKind != 0;
}

bool PanelGradients::AreSlidersShown() const
{
    return mSlidersAction ? mSlidersAction->isChecked() : !mUi->frameSliders->isHidden();
}

void PanelGradients::ApplyColorButtonsRule()
{
    // The button column appears only with the rows on and no selector chosen.
    mUi->widgetColorButtons->setVisible(AreSlidersShown() && !IsGraphicSelectorChosen());
}

void PanelGradients::ApplyComponentActionsRule()
{
    // The channel matters to the kind 1 selector alone; kind 2 is created with a fixed type 0.
    const bool enabled = IsGraphicSelectorChosen() && mSelectorKind == 1;
    for (QAction* action : mComponentActions)
        if (action)
            action->setEnabled(enabled);
}

void PanelGradients::ApplyColorModelRule()
{
    // The model changes the rows and the kind 1 selector. With the rows off and kind 2 shown, a
    // switch would alter nothing visible, so both actions are greyed.
    const bool enabled = AreSlidersShown() || mSelectorKind == 1;
    for (QAction* action : {mHslAction, mRgbAction})
        if (action)
            action->setEnabled(enabled);
}

void PanelGradients::ApplySelectorAreaRule()
{
    const bool shown = IsGraphicSelectorChosen();
    if (mSelector)
        mSelector->setVisible(shown);
    // The spacer takes the selector's place, so exactly one of the two is meant to be shown.
    mUi->spacerWidget->setVisible(!shown);
}

void PanelGradients::ApplyAllRules()
{
    // The rules derive everything from the actions' checks and mSelectorKind, so both must be up
    // to date before this call. It also has to follow a change of selector, because the first rule
    // acts on the current mSelector.
    ApplySelectorAreaRule();
    ApplyColorButtonsRule();
    ApplyComponentActionsRule();
    ApplyColorModelRule();
}

void PanelGradients::UpdateComponentActionTexts()
{
    // The three actions are created together, so the first one being null stands for all of them.
    if (!mComponentActions[0])
        return;
    if (mColorModel == MODEL_RGB) {
        mComponentActions[0]->setText(tr("Red"));
        mComponentActions[1]->setText(tr("Green"));
        mComponentActions[2]->setText(tr("Blue"));
    } else if (mColorModel == MODEL_HSL) {
        mComponentActions[0]->setText(tr("Hue"));
        mComponentActions[1]->setText(tr("Saturation"));
        mComponentActions[2]->setText(tr("Lightness"));
    }
}

// ------------------------------------------------------------------------------------ handlers

void PanelGradients::OnSlidersTriggered(bool checked)
{
    if (!checked && !IsGraphicSelectorChosen()) {
        // The rows and the selector are never hidden together.
        mSlidersAction->setChecked(true);
        return;
    }
    mUi->frameSliders->setVisible(checked);
    ApplyColorButtonsRule();
    ApplyComponentActionsRule();
    ApplyColorModelRule();
    // Forced, because the width class has not changed and UpdateLayout would otherwise return
    // before renewing the spacer and the minimum height.
    UpdateLayout(true);
}

void PanelGradients::OnSelectorKindTriggered(int kind)
{
    if (mSelectorKind == kind) {
        // With the rows off, the selector is all the panel shows, so choosing its kind again
        // leaves it on.
        if (!mSlidersAction->isChecked()) {
            UpdateLayout(true);
            return;
        }
        // The shown kind chosen again with the rows shown: the selector goes off.
        for (QAction* action : {mSquareAction, mCircleAction})
            if (action->isChecked())
                action->setChecked(false);
        mSelectorKind = 0;
    } else {
        mSelectorKind = kind;
    }
    // When the selector was just switched off, the old object is kept and only hidden by the
    // rules; OnCColorChanged goes on passing it the colour.
    if (IsGraphicSelectorChosen())
        RecreateColorSelector();
    ApplyAllRules();
    UpdateLayout(true);
}

void PanelGradients::OnColorModelTriggered(int model)
{
    // Stored first: SwitchColorModel, the creation of the selector and the action texts all read
    // mColorModel.
    mColorModel = model;
    SwitchColorModel(model == MODEL_RGB);
    RecreateColorSelector();
    UpdateComponentActionTexts();
}

void PanelGradients::OnComponentTriggered(int index)
{
    // The new channel comes from the checked action, so mComponentMode may follow afterwards; it
    // is the value the destructor saves.
    RecreateColorSelector();
    UpdateComponentActionTexts();
    mComponentMode = index;
}

// ------------------------------------------------------------------------------------ the selector

int PanelGradients::CheckedComponentAction() const
{
    if (!mComponentActions[0])
        return mComponentMode;
    for (int i = 0; i < 3; ++i)
        if (mComponentActions[std::size_t(i)]->isChecked())
            return i;
    return -1;
}

void PanelGradients::RecreateColorSelector()
{
    if (mSelectorKind == 2) {
        mSelector = mSquareFactory->CreateSelectorNamed(
            0, mUi->color->GetColor(), DpiManager::Instance().GetDpi(), mMixMode,
            QStringLiteral("colorSelectorC"), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding),
            nullptr);
        AttachColorSelector();
    } else if (mSelectorKind == 1) {
        // The result is -1 when no component action is checked; the present selector then stays as
        // it is.
        const int component = CheckedComponentAction();
        if (component >= 0)
            CreateClassicSelector(component);
    } else {
        // Kind 0 still gets a selector object, but a hidden one. The explicit hide() is needed
        // because Qt shows a widget newly added to a visible parent's layout unless it was hidden
        // on purpose.
        CreateClassicSelector(0);
        if (mSelector)
            mSelector->hide();
    }
}

void PanelGradients::CreateClassicSelector(int type)
{
    // Types 0 to 2 are the HSL channels and 3 to 5 the RGB ones. "Green" is index 1 and so becomes
    // type 4 in the RGB model, while "Saturation" stays 1.
    if (mColorModel == MODEL_RGB && type >= 0 && type <= 2)
        type += 3;
    mSelector = mClassicFactory->CreateSelectorNamed(
        type, mUi->color->GetColor(), DpiManager::Instance().GetDpi(), mMixMode,
        QStringLiteral("colorSelectorC"), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding),
        nullptr);
    AttachColorSelector();
}

void PanelGradients::AttachColorSelector()
{
    ColorSelectorInterface* selector = mSelector.get();
    if (!selector)
        return;
    // Unique connections keep each signal at one delivery even if the same selector object is
    // attached twice.
    connect(selector, &ColorSelectorInterface::ColorChanged, this,
            &PanelGradients::OnColorSelectorColorChanged, Qt::UniqueConnection);
    connect(selector, &ColorSelectorInterface::ColorClicked, this,
            &PanelGradients::OnColorSelectorColorClicked, Qt::UniqueConnection);
    connect(selector, &ColorSelectorInterface::MousePressed, this, &PanelGradients::OnMousePressed,
            Qt::UniqueConnection);
    // Insertion gives the selector a Qt parent inside the panel while mSelector holds it too. The
    // destructor therefore resets mSelector before the QWidget base deletes its children.
    mUi->layoutColorSelectorC->insertWidget(0, selector);
}
