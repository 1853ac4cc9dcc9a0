/*
 * Builds the palette preferences page and moves its values between the controls and the settings
 * groups "palette", "fluid" and "stencils". Two free functions convert the mix sensitivity between
 * its stored scale of 2 to 100 and the positions of the slider; they depend on their arguments
 * alone, and Load and Save use one each. For the numeric settings the slider is what Load sets and
 * Save reads, with the spin box tied to it by the constructor. Colours live in their buttons
 * between Load and Save, and both buttons share one slot.
 */
#include "qt/dialogs/dialog_preferences_page_palette.h"

#include "core/settings.h"
#include "qt/dialogs/dialog_preferences_page_common.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/ui_utils.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Both conversions below round a distance
// from the upper end, which is zero or negative, so a half moves towards the lower end.
int palette_round_half_away(float value)
{
    return int(std::round(value));
}

} // namespace

// Maps 2..100 linearly onto minimum..maximum, measured down from the upper end. On a slider of 1
// to 100 the value 31 gives (31 - 100) / 98 * 99 = -69.7, rounded to -70, and so position 30; 2
// gives position 1 and 100 gives position 100.
int palette_mixmode_to_slider(double sensitivity, int minimum, int maximum)
{
    // Clamped before the conversion: a hand-edited value far out of range has no int. The slider's ends
    // stand for 2 and 100, so every value outside shows at the nearest end, an unreadable one at the
    // lower.
    const float clamped = std::isnan(sensitivity) ? 2.0f : float(std::clamp(sensitivity, 2.0, 100.0));
    // Nothing is divided by the slider's range, so equal ends are harmless here: the product is
    // zero and the result is maximum.
    const float product = (clamped - 100.0f) * (1.0f / 98.0f) * float(maximum - minimum);
    return palette_round_half_away(product) + maximum;
}

// The inverse of the conversion above: position 30 on a slider of 1 to 100 gives -70 * 98 / 99 =
// -69.3, rounded to -69, and so 31 again. The 100 positions share 99 whole values, so two of them
// meet: 50 and 51 both become 51, and one of the two comes back from the next Load at the other's
// place.
int palette_slider_to_mixmode(int position, int minimum, int maximum)
{
    // Equal ends would divide by zero below; the single position then stands for the top value.
    if (maximum == minimum)
        return 100;
    const float value = float(position - maximum) * 98.0f / float(maximum - minimum);
    return palette_round_half_away(value) + 100;
}

// The order matters in three places: controls need their object names before the connection by
// name, sliders need their range and value before they are paired with the spin boxes, and the
// groups appear on the page in the order they are added to verticalLayout_8.
DialogPreferencesPagePalette::DialogPreferencesPagePalette(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    preferences_form_page(this, "DialogPreferencesPagePalette", 505, 482);
    QVBoxLayout* verticalLayout = preferences_column("verticalLayout", this);
    verticalLayout->setContentsMargins(-1, 0, -1, 0);
    auto* groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    QSizePolicy mainPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The new policy replaces the old one entirely, so the height-for-width flag is copied over
    // first.
    mainPolicy.setHeightForWidth(groupMain->sizePolicy().hasHeightForWidth());
    groupMain->setSizePolicy(mainPolicy);
    QVBoxLayout* verticalLayout_8 = preferences_column("verticalLayout_8", groupMain);
    verticalLayout_8->setSpacing(4);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);

    // A titled group with its own column holding one row, added to the page's column.
    auto group = [&](const char* name, const QString& title, bool expandingWidth, const char* columnName,
                     const char* rowName) {
        // At this point the box is just a child of groupMain. The caller fills the returned row
        // and then adds the box to verticalLayout_8, which gives it its place.
        auto* box = new QGroupBox(title, groupMain);
        box->setObjectName(name);
        if (expandingWidth) {
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            policy.setHeightForWidth(box->sizePolicy().hasHeightForWidth());
            box->setSizePolicy(policy);
        }
        QVBoxLayout* column = preferences_column(columnName, box);
        return std::make_pair(box, preferences_row(rowName, column));
    };
    // A square swatch without text, so that the colour is all it shows.
    auto color_button = [](QWidget* parent, const char* name) {
        auto* button = new ColorButton(parent);
        button->setObjectName(name);
        button->setFixedSize(20, 20);
        button->setText(QString());
        return button;
    };
    // Click focus keeps these sliders out of the Tab chain, as it does the radio buttons below.
    auto click_focus_slider = [](QWidget* parent, const char* name, int minimum, int maximum, int pageStep) {
        QSliderClickNGo* slider = preferences_slider(parent, name, minimum, maximum, pageStep);
        slider->setFocusPolicy(Qt::ClickFocus);
        return slider;
    };

    auto [groupTracing, horizontalLayout_1] = group("groupTracingSampleSize", tr("Tracing Color Sample Size"),
                                                    true, "verticalLayout_3", "horizontalLayout_1");
    QVBoxLayout* verticalLayout_1 = preferences_column("verticalLayout_1", nullptr, horizontalLayout_1);
    verticalLayout_1->setSpacing(0);
    verticalLayout_1->setContentsMargins(-1, -1, 0, -1);
    radioButton1x1 = new QRadioButton(tr("1 pixel"), groupTracing);
    radioButton1x1->setObjectName("radioButton1x1");
    radioButton3x3 = new QRadioButton(tr("3x3 pixels"), groupTracing);
    radioButton3x3->setObjectName("radioButton3x3");
    radioButton5x5 = new QRadioButton(tr("5x5 pixels"), groupTracing);
    radioButton5x5->setObjectName("radioButton5x5");
    // The three buttons share groupTracing as parent, which makes them exclude each other.
    for (QRadioButton* b : {radioButton1x1, radioButton3x3, radioButton5x5}) {
        b->setFocusPolicy(Qt::ClickFocus);
        verticalLayout_1->addWidget(b);
    }
    // Matches the fallback of 1 for "tracing_size" in Load. With none checked, Save would store 2.
    radioButton3x3->setChecked(true);
    horizontalLayout_1->addItem(preferences_row_spacer());
    verticalLayout_8->addWidget(groupTracing);
    verticalLayout_8->addWidget(preferences_line(groupMain, "line"));

    auto [groupMix, horizontalLayout_2] =
        group("groupMixMode", tr("Mix Color"), true, "verticalLayout_4", "horizontalLayout_2");
    horizontalLayout_2->addWidget(preferences_label(groupMix, "label", tr("Sensitivity"), 60));
    sliderMixmodeSensitivity = click_focus_slider(groupMix, "sliderMixmodeSensitivity", 1, 100, 10);
    // The starting value has to be set before the pairing loop at the end, which reads it from the
    // slider.
    sliderMixmodeSensitivity->setValue(1);
    horizontalLayout_2->addWidget(sliderMixmodeSensitivity);
    spinboxMixmodeSensitivity = preferences_spinbox(groupMix, "spinboxMixmodeSensitivity", 1, 100);
    fit_box_to_values(spinboxMixmodeSensitivity, QSize(36, 22));
    spinboxMixmodeSensitivity->setValue(1);
    horizontalLayout_2->addWidget(spinboxMixmodeSensitivity);
    horizontalLayout_2->addItem(preferences_fixed_spacer(94));
    verticalLayout_8->addWidget(groupMix);
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_2"));

    auto [groupKeys, horizontalLayout] =
        group("groupBoxChangeColorsByKey", tr("Adjust color with keyboard shortcut"), false,
              "verticalLayout_5", "horizontalLayout");
    horizontalLayout->addWidget(preferences_label(groupKeys, "label_2", tr("Sensitivity"), 60));
    // Gets no value of its own here, so the pairing loop takes whatever position the new slider
    // has.
    sliderChangeColorsByKey = click_focus_slider(groupKeys, "sliderChangeColorsByKey", 1, 10, 1);
    horizontalLayout->addWidget(sliderChangeColorsByKey);
    spinboxChangeColorsByKey = preferences_spinbox(groupKeys, "spinboxChangeColorsByKey", 1, 10);
    horizontalLayout->addWidget(spinboxChangeColorsByKey);
    horizontalLayout->addItem(preferences_fixed_spacer(94));
    verticalLayout_8->addWidget(groupKeys);
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_3"));

    auto [groupWet, horizontalLayout_3] =
        group("groupBoxShowWet", tr("Show Wet"), false, "verticalLayout_6", "horizontalLayout_3");
    horizontalLayout_3->addWidget(preferences_label(groupWet, "labelColor", tr("Color"), 60));
    buttonShowWetColor = color_button(groupWet, "buttonShowWetColor");
    horizontalLayout_3->addWidget(buttonShowWetColor);
    horizontalLayout_3->addItem(preferences_row_spacer());
    verticalLayout_8->addWidget(groupWet);
    verticalLayout_8->addWidget(preferences_line(groupMain, "line_4"));

    auto [groupStencils, horizontalLayout_4] =
        group("groupBoxStencils", tr("Stencils"), false, "verticalLayout_7", "horizontalLayout_4");
    horizontalLayout_4->addWidget(preferences_label(groupStencils, "labelStencilColor", tr("Color"), 60));
    buttonStencilColor = color_button(groupStencils, "buttonStencilColor");
    horizontalLayout_4->addWidget(buttonStencilColor);
    horizontalLayout_4->addItem(preferences_fixed_spacer(30));
    horizontalLayout_4->addWidget(preferences_label(groupStencils, "labelStencilOpacity", tr("Opacity"), 60));
    sliderStencilOpacity = click_focus_slider(groupStencils, "sliderStencilOpacity", 1, 100, 1);
    // Slider and spin box both start at 50; Load then replaces it with the stored opacity.
    sliderStencilOpacity->setValue(50);
    horizontalLayout_4->addWidget(sliderStencilOpacity);
    spinboxStencilOpacity = preferences_spinbox(groupStencils, "spinboxStencilOpacity", 1, 100);
    spinboxStencilOpacity->setValue(50);
    horizontalLayout_4->addWidget(spinboxStencilOpacity);
    verticalLayout_8->addWidget(groupStencils);
    verticalLayout_8->addItem(preferences_column_spacer());
    verticalLayout->addWidget(groupMain);
    QMetaObject::connectSlotsByName(this);

    groupMain->resize(415, groupMain->height());
    // Range and start value come from the slider, so its limits are written down once, where it is
    // created, and a change there carries over to the pairing.
    for (auto [slider, spinbox] : {std::make_pair(sliderMixmodeSensitivity, spinboxMixmodeSensitivity),
                                   std::make_pair(sliderChangeColorsByKey, spinboxChangeColorsByKey),
                                   std::make_pair(sliderStencilOpacity, spinboxStencilOpacity)})
        setup_slider_spinbox(slider, spinbox, float(slider->minimum()), float(slider->maximum()),
                             float(slider->value()), 1.0f);
    // OnColorButtonPressed does not follow the on_ naming pattern, so both colour buttons are
    // connected explicitly. The signal is pressed, so the slot runs when the mouse button goes
    // down, not on release.
    connect(buttonShowWetColor, &QPushButton::pressed, this,
            &DialogPreferencesPagePalette::OnColorButtonPressed);
    connect(buttonStencilColor, &QPushButton::pressed, this,
            &DialogPreferencesPagePalette::OnColorButtonPressed);
}

DialogPreferencesPagePalette::~DialogPreferencesPagePalette() = default;

// Each control is set from its own key, and the groups are opened one after another: an endGroup
// has to come before the next beginGroup, or the keys would be looked up in a nested group.
void DialogPreferencesPagePalette::Load()
{
    Settings settings;
    settings.beginGroup("palette");
    // 0 stands for 1 pixel, 1 for 3x3, and other numbers for 5x5, so a stored 7 is shown as 5x5
    // and saved as 2. Without a stored value 1 applies; unreadable text becomes 0 through toInt.
    const int tracing = settings.value("tracing_size", 1).toInt();
    (tracing == 0 ? radioButton1x1 : tracing == 1 ? radioButton3x3 : radioButton5x5)->setChecked(true);
    // The fallback of 31 puts the slider at position 30. Text that is no number reads as 0 and
    // ends at the lower end of the slider, like other values under 2.
    const double mix = settings.value("mixmode_sensitivity", 31).toDouble();
    sliderMixmodeSensitivity->setValue(palette_mixmode_to_slider(mix, sliderMixmodeSensitivity->minimum(),
                                                                 sliderMixmodeSensitivity->maximum()));
    sliderChangeColorsByKey->setValue(settings.value("adjust_color_sensitivity").toInt());
    settings.endGroup();
    settings.beginGroup("fluid");
    // This colour is kept as text, while the stencil colour below is read as a QColor value. Text
    // that names no colour gives an invalid QColor.
    buttonShowWetColor->SetColor(QColor(settings.value("flow_color").toString()));
    settings.endGroup();
    settings.beginGroup("stencils");
    buttonStencilColor->SetColor(settings.value("color").value<QColor>());
    sliderStencilOpacity->setValue(settings.value("opacity").toInt());
    settings.endGroup();
}

// Writes what the controls show, whether or not it was changed, so stored values that Load had to
// bring into range are replaced by the ones shown.
void DialogPreferencesPagePalette::Save()
{
    Settings settings;
    settings.beginGroup("palette");
    settings.setValue("tracing_size", radioButton1x1->isChecked() ? 0 : radioButton3x3->isChecked() ? 1 : 2);
    // Stores a whole number from 2 to 100, not the slider position: position 30 is written as 31.
    // A stored 250, shown at the upper end, is written back as 100.
    settings.setValue("mixmode_sensitivity", palette_slider_to_mixmode(sliderMixmodeSensitivity->value(),
                                                                       sliderMixmodeSensitivity->minimum(),
                                                                       sliderMixmodeSensitivity->maximum()));
    settings.setValue("adjust_color_sensitivity", sliderChangeColorsByKey->value());
    settings.endGroup();
    settings.beginGroup("fluid");
    // name() gives the form #rrggbb, which Load parses again; an alpha value is not part of it.
    // The stencil colour is stored as a QColor, alpha included.
    settings.setValue("flow_color", buttonShowWetColor->GetColor().name());
    settings.endGroup();
    settings.beginGroup("stencils");
    settings.setValue("color", buttonStencilColor->GetColor());
    settings.setValue("opacity", sliderStencilOpacity->value());
    settings.endGroup();
    settings.sync();
}

// sender() tells which of the two buttons was pressed. It is set just while a signal is being
// delivered, so a direct call of this slot would pass on a null pointer. Save later takes the
// colour from the button itself.
void DialogPreferencesPagePalette::OnColorButtonPressed()
{
    preferences_pick_color(qobject_cast<ColorButton*>(sender()));
}
