#include "qt/dialogs/dialog_preferences_page_palette.h"

#include "core/settings.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

int palette_round_half_away(float value)
{
    return int(std::round(value));
}

ColorButton* palette_color_row(QGridLayout* grid, int row, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(60);
    auto* button = new ColorButton(parent);
    button->setFixedSize(20, 20);
    grid->addWidget(label, row, 0);
    grid->addWidget(button, row, 1, Qt::AlignLeft);
    return button;
}

} // namespace

int palette_mixmode_to_slider(int sensitivity, int minimum, int maximum)
{
    const float product = float(sensitivity - 100) * (1.0f / 98.0f) * float(maximum - minimum);
    return palette_round_half_away(product) + maximum;
}

int palette_slider_to_mixmode(int position, int minimum, int maximum)
{
    if (maximum == minimum)
        return 100;
    const float value = float(position - maximum) * 98.0f / float(maximum - minimum);
    return palette_round_half_away(value) + 100;
}

DialogPreferencesPagePalette::DialogPreferencesPagePalette(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPagePalette");
    auto* outer = new QVBoxLayout(this);
    auto* groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    outer->addWidget(groupMain);
    auto* main = new QVBoxLayout(groupMain);

    auto* groupTracing = new QGroupBox(tr("Tracing Color Sample Size"), groupMain);
    groupTracing->setObjectName("groupTracingSampleSize");
    auto* tracing = new QVBoxLayout(groupTracing);
    radioButton1x1 = new QRadioButton(tr("1 pixel"), groupTracing);
    radioButton1x1->setObjectName("radioButton1x1");
    radioButton3x3 = new QRadioButton(tr("3x3 pixels"), groupTracing);
    radioButton3x3->setObjectName("radioButton3x3");
    radioButton5x5 = new QRadioButton(tr("5x5 pixels"), groupTracing);
    radioButton5x5->setObjectName("radioButton5x5");
    for (QRadioButton* b : {radioButton1x1, radioButton3x3, radioButton5x5}) {
        b->setFocusPolicy(Qt::ClickFocus);
        tracing->addWidget(b);
    }
    radioButton3x3->setChecked(true);
    main->addWidget(groupTracing);

    auto* groupMix = new QGroupBox(tr("Mix Color"), groupMain);
    groupMix->setObjectName("groupMixMode");
    auto* mix = new QGridLayout(groupMix);
    preferences_slider_row(mix, 0, tr("Sensitivity"), sliderMixmodeSensitivity, spinboxMixmodeSensitivity, 1,
                           100, 1, groupMix);
    sliderMixmodeSensitivity->setObjectName("sliderMixmodeSensitivity");
    spinboxMixmodeSensitivity->setObjectName("spinboxMixmodeSensitivity");
    main->addWidget(groupMix);

    auto* groupKeys = new QGroupBox(tr("Adjust color with keyboard shortcut"), groupMain);
    groupKeys->setObjectName("groupBoxChangeColorsByKey");
    auto* keys = new QGridLayout(groupKeys);
    preferences_slider_row(keys, 0, tr("Sensitivity"), sliderChangeColorsByKey, spinboxChangeColorsByKey, 1,
                           10, 1, groupKeys);
    sliderChangeColorsByKey->setObjectName("sliderChangeColorsByKey");
    spinboxChangeColorsByKey->setObjectName("spinboxChangeColorsByKey");
    main->addWidget(groupKeys);

    auto* groupWet = new QGroupBox(tr("Show Wet"), groupMain);
    groupWet->setObjectName("groupBoxShowWet");
    auto* wet = new QGridLayout(groupWet);
    buttonShowWetColor = palette_color_row(wet, 0, tr("Color"), groupWet);
    buttonShowWetColor->setObjectName("buttonShowWetColor");
    main->addWidget(groupWet);

    auto* groupStencils = new QGroupBox(tr("Stencils"), groupMain);
    groupStencils->setObjectName("groupBoxStencils");
    auto* stencils = new QGridLayout(groupStencils);
    buttonStencilColor = palette_color_row(stencils, 0, tr("Color"), groupStencils);
    buttonStencilColor->setObjectName("buttonStencilColor");
    preferences_slider_row(stencils, 1, tr("Opacity"), sliderStencilOpacity, spinboxStencilOpacity, 1, 100,
                           50, groupStencils, 60, "labelStencilOpacity");
    sliderStencilOpacity->setObjectName("sliderStencilOpacity");
    spinboxStencilOpacity->setObjectName("spinboxStencilOpacity");
    main->addWidget(groupStencils);
    main->addStretch(1);

    connect(buttonShowWetColor, &QPushButton::pressed, this,
            &DialogPreferencesPagePalette::OnColorButtonPressed);
    connect(buttonStencilColor, &QPushButton::pressed, this,
            &DialogPreferencesPagePalette::OnColorButtonPressed);
}

DialogPreferencesPagePalette::~DialogPreferencesPagePalette() = default;

void DialogPreferencesPagePalette::Load()
{
    Settings settings;
    settings.beginGroup("palette");
    const int tracing = settings.value("tracing_size", 1).toInt();
    (tracing == 0 ? radioButton1x1 : tracing == 1 ? radioButton3x3 : radioButton5x5)->setChecked(true);
    const int mix = settings.value("mixmode_sensitivity", 31).toInt();
    sliderMixmodeSensitivity->setValue(palette_mixmode_to_slider(mix, sliderMixmodeSensitivity->minimum(),
                                                                 sliderMixmodeSensitivity->maximum()));
    sliderChangeColorsByKey->setValue(settings.value("adjust_color_sensitivity").toInt());
    settings.endGroup();
    settings.beginGroup("fluid");
    buttonShowWetColor->SetColor(QColor(settings.value("flow_color").toString()));
    settings.endGroup();
    settings.beginGroup("stencils");
    buttonStencilColor->SetColor(settings.value("color").value<QColor>());
    sliderStencilOpacity->setValue(settings.value("opacity").toInt());
    settings.endGroup();
}

void DialogPreferencesPagePalette::Save()
{
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("tracing_size", radioButton1x1->isChecked() ? 0 : radioButton3x3->isChecked() ? 1 : 2);
    settings.setValue("mixmode_sensitivity", palette_slider_to_mixmode(sliderMixmodeSensitivity->value(),
                                                                       sliderMixmodeSensitivity->minimum(),
                                                                       sliderMixmodeSensitivity->maximum()));
    settings.setValue("adjust_color_sensitivity", sliderChangeColorsByKey->value());
    settings.endGroup();
    settings.beginGroup("fluid");
    settings.setValue("flow_color", buttonShowWetColor->GetColor().name());
    settings.endGroup();
    settings.beginGroup("stencils");
    settings.setValue("color", buttonStencilColor->GetColor());
    settings.setValue("opacity", sliderStencilOpacity->value());
    settings.endGroup();
    settings.sync();
}

void DialogPreferencesPagePalette::OnColorButtonPressed()
{
    preferences_pick_color(qobject_cast<ColorButton*>(sender()));
}
