// The colour panel's construction, settings, arrangement by width and DPI, and destruction.
#include "qt/panels/panel_gradients.h"

#include "core/settings.h"
#include "qt/colors/color_selector.h"
#include "qt/panels/panel_gradients_ui.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/widget_states.h"

#include <QResizeEvent>
#include <QSpacerItem>

PanelGradients::PanelGradients(QWidget* parent) : QWidget(parent), mUi(std::make_unique<Ui_PanelGradients>())
{
    mUi->setupUi(this);
    CreateSelectorFactories();

    {
        Settings settings;
        settings.beginGroup("palette");
        mSelectorKind = settings.ValueInt("color_selector_type", 2);
        if (mSelectorKind < 0 || mSelectorKind > 2)
            mSelectorKind = 2;
        mUi->frameSliders->setVisible(settings.ValueBool("visible_sliders", false));
        // Only RGB (0) and HSL (1) exist; anything else would leave labels and menu disagreeing.
        mColorModel = settings.ValueInt("color_type", MODEL_HSL) == MODEL_RGB ? MODEL_RGB : MODEL_HSL;
        settings.endGroup();
    }
    // Neither a selector nor the rows would leave the panel empty.
    if (mSelectorKind == 0 && mUi->frameSliders->isHidden())
        mUi->frameSliders->setVisible(true);

    mUi->colorBg->SetColor(QColor(0, 0, 0));
    mUi->colorBg->hide();
    connect(mUi->colorBg, &ColorButton::ColorChanged, this, &PanelGradients::OnBgColorChanged);

    if (!SetupTitlebarMenu(parent)) {
        // Without a title-bar menu the panel still shows the selector of the stored kind.
        {
            Settings settings;
            settings.beginGroup("palette");
            const int mode = settings.ValueInt("radio_button_mode", 0);
            settings.endGroup();
            mComponentMode = mode == 0 || mode == 1 ? mode : 2;
        }
        RecreateColorSelector();
        ApplyAllRules();
    }
    UpdateSliderLabels();
    UpdateSliderRanges();
    if (mSelectorKind == 0 && mSelector)
        mSelector->hide();
    if (mSelector) {
        mSelector->setObjectName(QStringLiteral("colorSelectorC"));
        mSelector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    mUi->layoutColorSelectorC->setContentsMargins(0, 0, 0, 0);

    // Guarded by the panel: a DPI change after the panel is gone reaches nothing.
    DpiManager::Instance().AddCallback(
        this,
        [this](int, int dpi) {
            ApplyMinimumWidth();
            if (mSelector)
                mSelector->SetDpi(dpi);
            UpdateLayout(true);
        },
        true);
    RegisterWidgetSettings();
    LoadAdjustColorSensitivity();
    UpdateLayout(true);
}

PanelGradients::~PanelGradients()
{
    {
        Settings settings;
        settings.beginGroup("palette");
        settings.setValue("color_selector_type", mSelectorKind);
        settings.setValue("color_type", mColorModel);
        settings.setValue("radio_button_mode", mComponentMode);
        settings.setValue("visible_sliders", !mUi->frameSliders->isHidden());
        settings.endGroup();
    }
    mSelector.reset();
    mSquareFactory.reset();
    mClassicFactory.reset();
    mUi.reset();
}

QSize PanelGradients::sizeHint() const
{
    return QSize(200, 300);
}

void PanelGradients::CreateSelectorFactories()
{
    mClassicFactory = std::make_shared<ClassicColorSelectorFactory>();
    mSquareFactory = std::make_shared<SquareColorSelectorFactory>();
    // Every selector paints the current colour itself, which is why the button column hides beside it.
    mClassicFactory->withColorComponent = true;
    mSquareFactory->withColorComponent = true;
}

void PanelGradients::RegisterWidgetSettings()
{
    // Not resettable, as every top-level entry: a reset to defaults leaves the user's choice here alone.
    if (auto entry = ApplicationSettings::Instance().AddWidget(this, false))
        entry->AddColorButton(mUi->color, QColor("#1765B3"));
}

// The form's minimum width (214) lies above the width at which the rows stack (184): the narrow
// arrangement could never be reached. The panel keeps room for the stacked rows and a selector only.
void PanelGradients::ApplyMinimumWidth()
{
    setMinimumWidth(DpiManager::Scale(100));
}

void PanelGradients::OnDpiChanged(int dpi)
{
    ApplyMinimumWidth();
    if (mSelector)
        mSelector->SetDpi(dpi);
    UpdateLayout(true);
}

void PanelGradients::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout(false);
}

void PanelGradients::UpdateLayout(bool force)
{
    if (!mUi || width() < 1 || height() < 1)
        return;
    const int mode = width() < DpiManager::Scale(184) ? 1 : 2;
    if (mode == mLayoutMode && !force)
        return;
    mLayoutMode = mode;
    Spinbox* boxes[] = {mUi->spinboxHueRed, mUi->spinboxSatGreen, mUi->spinboxLumBlue};
    QSlider* sliders[] = {mUi->sliderHueRed, mUi->sliderSatGreen, mUi->sliderLumBlue};
    QVBoxLayout* column = mUi->verticalLayoutColorButtons;
    auto removeTrailingSpacer = [column]() {
        const int last = column->count() - 1;
        if (last >= 0 && column->itemAt(last)->spacerItem())
            delete column->takeAt(last);
    };
    if (mode == 1) {
        for (QSlider* s : sliders)
            s->hide();
        for (Spinbox* b : boxes) {
            b->SetHorizontalPolicyMinimumExpanding();
            b->SetValueBarEnabled(true);
        }
        removeTrailingSpacer();
        mUi->horizontalLayoutSliders->setDirection(QBoxLayout::TopToBottom);
    } else {
        for (QSlider* s : sliders)
            s->show();
        for (Spinbox* b : boxes) {
            b->SetHorizontalPolicyFixed();
            b->SetValueBarEnabled(false);
        }
        if (IsGraphicSelectorChosen()) {
            removeTrailingSpacer();
        } else {
            const int last = column->count() - 1;
            if (last >= 0 && !column->itemAt(last)->spacerItem())
                column->addStretch(0);
        }
        mUi->horizontalLayoutSliders->setDirection(QBoxLayout::LeftToRight);
    }
    UpdateMinimumHeight();
}

void PanelGradients::UpdateMinimumHeight()
{
    int height = mLayoutMode == 1 ? 138 : 88;
    if (IsGraphicSelectorChosen())
        height = 150;
    setMinimumHeight(DpiManager::Scale(height));
}

QColor PanelGradients::GetBasicColor() const
{
    return mUi->color->GetColor();
}
