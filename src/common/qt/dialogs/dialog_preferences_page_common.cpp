#include "qt/dialogs/dialog_preferences_page_common.h"

#include "qt/widgets/color_button.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>

namespace {
PreferencesColorPicker& preferences_color_picker()
{
    static PreferencesColorPicker picker;
    return picker;
}
} // namespace

void preferences_slider_row(QGridLayout* grid, int row, const QString& text, QSliderClickNGo*& slider,
                            Spinbox*& spinbox, int min, int max, int value, QWidget* parent, int labelWidth,
                            const char* labelName)
{
    auto* label = new QLabel(text, parent);
    if (labelName)
        label->setObjectName(labelName);
    label->setMinimumWidth(labelWidth);
    slider = new QSliderClickNGo(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setPageStep(1);
    slider->setFocusPolicy(Qt::ClickFocus);
    spinbox = new Spinbox(parent);
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinbox->setRange(min, max);
    setup_slider_spinbox(slider, spinbox, float(min), float(max), float(value), 1.0f);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spinbox, row, 2);
}

PreferencesColorPicker set_preferences_color_picker(PreferencesColorPicker picker)
{
    PreferencesColorPicker previous = preferences_color_picker();
    preferences_color_picker() = std::move(picker);
    return previous;
}

void preferences_pick_color(ColorButton* button)
{
    if (!button)
        return;
    const QColor initial = button->GetColor();
    const QColor chosen = preferences_color_picker() ? preferences_color_picker()(initial)
                                                     : QColorDialog::getColor(initial, nullptr, QString());
    if (chosen.isValid())
        button->SetColor(chosen);
}
