/*
 * Shows the safe boundary's visibility, size and opacity and keeps them in the "safe_boundary"
 * settings group. Load fills the widgets from the settings, and Refresh then replaces the stored
 * visibility with the one the viewport has at the moment. No widget signal is connected here, so
 * an edit has no effect until Save writes it.
 */
#include "qt/dialogs/dialog_preferences_page_safe_boundary.h"

#include "core/settings.h"
#include "model/painter_interface.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/ui_utils.h"
#include "view/viewport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

DialogPreferencesPageSafeBoundary::DialogPreferencesPageSafeBoundary(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    if (objectName().isEmpty())
        setObjectName("DialogPreferencesPageSafeBoundary");
    resize(543, 537);
    auto* verticalLayout = new QVBoxLayout(this);
    groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    groupMain->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    auto* verticalLayout_9 = new QVBoxLayout(groupMain);
    verticalLayout_9->setSpacing(4);
    {
        // Keeps the margins the layout already has on three sides and replaces only the top one
        // with 9.
        int l = 0, r = 0, b = 0;
        verticalLayout_9->getContentsMargins(&l, nullptr, &r, &b);
        verticalLayout_9->setContentsMargins(l, 9, r, b);
    }
    auto* verticalLayout_7 = new QVBoxLayout();
    verticalLayout_7->setSpacing(10);
    {
        int l = 0, r = 0;
        verticalLayout_7->getContentsMargins(&l, nullptr, &r, nullptr);
        verticalLayout_7->setContentsMargins(l, 10, r, 10);
    }
    checkboxSafeBoundaryVisible = new QCheckBox(tr("Visible"), groupMain);
    checkboxSafeBoundaryVisible->setObjectName("checkboxSafeBoundaryVisible");
    verticalLayout_7->addWidget(checkboxSafeBoundaryVisible);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // The names in the first column get a minimum size, so both rows line up at 22 pixels high;
    // the percent signs take only the room they need.
    const auto label = [this](const QString& text, bool fixed) {
        auto* l = new QLabel(text, groupMain);
        if (fixed)
            l->setMinimumSize(50, 22);
        return l;
    };
    spinboxSafeBoundaryOpacity = new Spinbox(groupMain, SpinboxStepMode::Linear);
    spinboxSafeBoundaryOpacity->setObjectName("spinboxSafeBoundaryOpacity");
    // Also the upper limit Load clamps a stored opacity to, as it asks the box for its range.
    spinboxSafeBoundaryOpacity->setMaximum(100);
    spinboxSafeBoundaryOpacity->setSingleStep(10);
    fit_box_to_values(spinboxSafeBoundaryOpacity, QSize(45, 22));
    spinboxSafeBoundarySize = new Spinbox(groupMain, SpinboxStepMode::Linear);
    spinboxSafeBoundarySize->setObjectName("spinboxSafeBoundarySize");
    spinboxSafeBoundarySize->setMaximum(100);
    fit_box_to_values(spinboxSafeBoundarySize, QSize(45, 22));
    grid->addWidget(label(tr("Size"), true), 0, 0);
    grid->addWidget(spinboxSafeBoundarySize, 0, 1);
    grid->addWidget(label(tr("%"), false), 0, 2);
    grid->addWidget(label(tr("Opacity"), true), 1, 0);
    grid->addWidget(spinboxSafeBoundaryOpacity, 1, 1);
    grid->addWidget(label(tr("%"), false), 1, 2);
    verticalLayout_7->addLayout(grid);
    verticalLayout_9->addLayout(verticalLayout_7);
    label_26 = new QLabel(tr("New size will be visible in a new canvas."), groupMain);
    label_26->setObjectName("label_26");
    verticalLayout_9->addWidget(label_26);
    // A tall, expanding spacer pushes the controls and the note to the top of the group.
    verticalLayout_9->addItem(new QSpacerItem(20, 1000, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addWidget(groupMain);
}

DialogPreferencesPageSafeBoundary::~DialogPreferencesPageSafeBoundary() = default;

void DialogPreferencesPageSafeBoundary::Load()
{
    Settings settings;
    settings.beginGroup("safe_boundary");
    // The value is read as a whole number; an empty variant gives 0, and below it an unticked box.
    spinboxSafeBoundarySize->setValue(settings.value("size_percent", QVariant()).toInt());
    checkboxSafeBoundaryVisible->setChecked(settings.value("visible", QVariant()).toBool());
    // Clamped before the conversion: a hand-edited value beyond the int range has no int.
    const double opacity = settings.value("opacity", QVariant()).toDouble();
    // Drops the fraction, then limits the value to the box's range: 62.9 becomes 62 and 250
    // becomes 100. Infinity and NaN both give 0 rather than an end of the range; NaN would pass
    // through std::clamp unchanged, and converting it to int is undefined.
    const double whole = std::isfinite(opacity)
                             ? std::clamp(std::trunc(opacity), double(spinboxSafeBoundaryOpacity->minimum()),
                                          double(spinboxSafeBoundaryOpacity->maximum()))
                             : 0.0;
    spinboxSafeBoundaryOpacity->setValue(int(whole));
    settings.endGroup();
}

void DialogPreferencesPageSafeBoundary::Save()
{
    Settings settings;
    settings.beginGroup("safe_boundary");
    settings.setValue("size_percent", spinboxSafeBoundarySize->value());
    settings.setValue("visible", checkboxSafeBoundaryVisible->isChecked());
    settings.setValue("opacity", QString::number(double(spinboxSafeBoundaryOpacity->value()), 'f', 6));
    settings.endGroup();
    settings.sync();
}

// Touches only the check box; size and opacity keep what Load or the user gave them. It belongs
// after Load, which would put the stored visibility back. A Save that follows stores the
// visibility taken over here.
void DialogPreferencesPageSafeBoundary::Refresh()
{
    // Before the painter is handed over the check box keeps what Load gave it.
    if (!mpPainter)
        return;
    // With no viewport the box stays as it is.
    if (Viewport* viewport = mpPainter->GetViewport())
        checkboxSafeBoundaryVisible->setChecked(viewport->IsSafeBoundaryVisible());
}
