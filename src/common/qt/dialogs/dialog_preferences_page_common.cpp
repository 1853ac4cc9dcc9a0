/*
 * Builds the small parts of a preferences form, such as lines, spacers, labels, sliders and
 * layouts, and hands each one back for the caller to place. Widgets take the parent passed in,
 * which then owns them. The colour choice goes through a single replaceable picker that all pages
 * share.
 */
#include "qt/dialogs/dialog_preferences_page_common.h"

#include "qt/widgets/color_button.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QSpacerItem>

namespace {
PreferencesColorPicker& preferences_color_picker()
{
    // Empty until a picker is set; returned by reference so that the setter can replace it in
    // place.
    static PreferencesColorPicker picker;
    return picker;
}
} // namespace

QFrame* preferences_line(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A spacer has no parent: the caller owns it until a layout takes it with addItem.
QSpacerItem* preferences_fixed_spacer(int width)
{
    return new QSpacerItem(width, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSpacerItem* preferences_row_spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* preferences_column_spacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QLabel* preferences_label(QWidget* parent, const char* name, const QString& text, int minimumWidth)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumWidth(minimumWidth);
    return label;
}

QSliderClickNGo* preferences_slider(QWidget* parent, const char* name, int minimum, int maximum, int pageStep)
{
    auto* slider = new QSliderClickNGo(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    slider->setRange(minimum, maximum);
    slider->setPageStep(pageStep);
    return slider;
}

Spinbox* preferences_spinbox(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* spinbox = new Spinbox(parent, SpinboxStepMode::Linear);
    spinbox->setObjectName(name);
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinbox->setRange(minimum, maximum);
    return spinbox;
}

void preferences_form_page(QWidget* page, const char* name, int width, int height)
{
    if (page->objectName().isEmpty())
        page->setObjectName(name);
    page->resize(width, height);
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A new QSizePolicy starts with height-for-width off, so the page's own flag is carried over
    // before its policy is replaced.
    expanding.setHeightForWidth(page->sizePolicy().hasHeightForWidth());
    page->setSizePolicy(expanding);
    QFont kerned = page->font();
    kerned.setKerning(true);
    page->setFont(kerned);
    page->setWindowTitle("Form");
}

QVBoxLayout* preferences_column(const char* name, QWidget* owner, QBoxLayout* into)
{
    // Pass either owner or into: with an owner the column becomes that widget's layout, and a
    // layout that already has a parent cannot be added to another. With neither, the caller owns
    // it.
    auto* column = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    column->setObjectName(name);
    if (into)
        into->addLayout(column);
    return column;
}

QHBoxLayout* preferences_row(const char* name, QBoxLayout* into)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(name);
    // Unlike in preferences_column, into must not be null here.
    into->addLayout(row);
    return row;
}

// Returns the picker it replaces, so that a test can put it back; an empty function brings back
// the Qt dialog.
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
    // QColorDialog returns an invalid colour on cancel; a replacement picker can signal the same.
    if (chosen.isValid())
        button->SetColor(chosen);
}
