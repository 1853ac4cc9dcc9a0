/*
 * Builds the colour panel's widget tree and leaves pointers to its parts in the public members of
 * Ui_PanelGradients. Three helpers create the labels, sliders and spin boxes with the size and
 * focus rules each kind shares, and setupUi sets them into nested layouts on the host. setupUi
 * then has retranslateUi fill in the texts and connects the host's slots by object name, so both
 * steps must come after the widgets exist and are named. retranslateUi can run again later, for
 * instance after a change of language, but not before setupUi, because it uses the pointers made
 * there.
 */
#include "qt/panels/panel_gradients_ui.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The same value as Qt's QWIDGETSIZE_MAX, (1 << 24) - 1, which is a widget's default maximum;
// setting it leaves that direction without an upper bound.
constexpr int kGradientsUiNoLimit = 16777215;

// Returns a label owned by its parent and still without text, which retranslateUi supplies. The
// name is read as Latin-1, so keep it plain ASCII.
QLabel* gradients_ui_label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setSizePolicy(policy);
    label->setMinimumSize(10, 0);
    // With the minimum also at 10, the width is pinned whatever the text says. There is room for
    // about one letter; a longer translation would be cut.
    label->setMaximumSize(10, 100);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The slider is the part of a row that stretches: its label is pinned in width and its spin box
// stops at 64, so extra width goes here. Range and value are not set in this helper.
QSliderClickNGo* gradients_ui_slider(QWidget* parent, const char* name)
{
    auto* slider = new QSliderClickNGo(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    slider->setMinimumSize(20, 0);
    slider->setMaximumSize(10000, kGradientsUiNoLimit);
    // Click focus lets the mouse give the slider the keyboard but leaves it out of the Tab chain,
    // so Tab moves between spin boxes.
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setOrientation(Qt::Horizontal);
    return slider;
}

Spinbox* gradients_ui_spinbox(QWidget* parent, const char* name)
{
    auto* box = new Spinbox(parent, SpinboxStepMode::Linear);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    box->setMinimumSize(32, 22);
    box->setMaximumSize(64, 100);
    box->setFocusPolicy(Qt::StrongFocus);
    // Only the arrow buttons disappear, which leaves the narrow box to the digits; stepping with
    // the keyboard still works.
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

} // namespace

// Needs a live host and is meant to run once per form object: a second run would overwrite the
// members with new widgets, and Qt refuses a second top-level layout on the same host.
void Ui_PanelGradients::setupUi(QWidget* host)
{
    // A name the host already has is kept, so style sheet selectors or lookups that use it go on
    // matching.
    if (host->objectName().isEmpty())
        host->setObjectName(QStringLiteral("PanelGradients"));
    host->resize(468, 397);
    QSizePolicy hostPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The stretch counts only when the host itself sits in a layout, where it claims a share of
    // the spare height over neighbours with stretch 0.
    hostPolicy.setVerticalStretch(1);
    host->setSizePolicy(hostPolicy);
    host->setMinimumSize(214, 0);
    host->setMaximumSize(kGradientsUiNoLimit, kGradientsUiNoLimit);
    host->setStyleSheet(QString());

    verticalLayout = new QVBoxLayout(host);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    panelBasicColor = new QWidget(host);
    panelBasicColor->setObjectName(QStringLiteral("panelBasicColor"));
    panelBasicColor->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    panelBasicColor->setMinimumSize(0, 0);
    panelBasicColor->setMaximumSize(kGradientsUiNoLimit, kGradientsUiNoLimit);
    verticalLayout_2 = new QVBoxLayout(panelBasicColor);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    // Made without a parent, this layout is owned by nobody until addLayout hands it to
    // verticalLayout_2 below; a return in between would leak it.
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    layoutColorSelectorC = new QHBoxLayout();
    layoutColorSelectorC->setObjectName(QStringLiteral("layoutColorSelectorC"));
    layoutColorSelectorC->setSpacing(0);
    // The top margin pushes whatever is put into this row down by 160. The -1 leaves the bottom
    // margin unset, which Qt counts as 0 for a layout nested in another.
    layoutColorSelectorC->setContentsMargins(0, 160, 0, -1);
    verticalLayout_3->addLayout(layoutColorSelectorC);
    verticalLayout_2->addLayout(verticalLayout_3);

    verticalLayout_16 = new QVBoxLayout();
    verticalLayout_16->setObjectName(QStringLiteral("verticalLayout_16"));
    horizontalLayoutSliders = new QHBoxLayout();
    horizontalLayoutSliders->setObjectName(QStringLiteral("horizontalLayoutSliders"));
    horizontalLayoutSliders->setSpacing(4);
    horizontalLayoutSliders->setContentsMargins(-1, -1, 0, 0);
    verticalLayoutColorButtons = new QVBoxLayout();
    verticalLayoutColorButtons->setObjectName(QStringLiteral("verticalLayoutColorButtons"));
    verticalLayoutColorButtons->setSpacing(0);
    verticalLayoutColorButtons->setContentsMargins(-1, -1, 0, -1);

    widgetColorButtons = new QWidget(panelBasicColor);
    widgetColorButtons->setObjectName(QStringLiteral("widgetColorButtons"));
    verticalLayout_12 = new QVBoxLayout(widgetColorButtons);
    verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
    verticalLayout_12->setSpacing(0);
    verticalLayout_12->setContentsMargins(0, 0, 0, 0);
    color = new ColorButton(widgetColorButtons);
    color->setObjectName(QStringLiteral("color"));
    color->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    color->setMinimumSize(36, 36);
    color->setMaximumSize(36, 36);
    color->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_12->addWidget(color);
    colorBg = new ColorButton(widgetColorButtons);
    colorBg->setObjectName(QStringLiteral("colorBg"));
    colorBg->setMinimumSize(36, 20);
    colorBg->setMaximumSize(36, 20);
    colorBg->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_12->addWidget(colorBg);
    verticalLayoutColorButtons->addWidget(widgetColorButtons);
    // Takes up the spare height under the two buttons, so they stay at the top of the column
    // instead of spreading out when the panel grows.
    verticalSpacerColorButtons = new QSpacerItem(0, 1, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayoutColorButtons->addItem(verticalSpacerColorButtons);
    horizontalLayoutSliders->addLayout(verticalLayoutColorButtons);

    frameSliders = new QWidget(panelBasicColor);
    frameSliders->setObjectName(QStringLiteral("frameSliders"));
    frameSliders->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    gridLayout_2 = new QGridLayout(frameSliders);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(1, 0, 0, 1);
    // The grid position decides where a widget appears, not the order of creation: row 0 is hue or
    // red, row 1 saturation or green, row 2 lightness or blue, with label, slider and spin box in
    // columns 1, 2 and 3. Column 0 stays empty.
    labelSatGreen = gradients_ui_label(frameSliders, "labelSatGreen");
    gridLayout_2->addWidget(labelSatGreen, 1, 1, 1, 1);
    spinboxSatGreen = gradients_ui_spinbox(frameSliders, "spinboxSatGreen");
    gridLayout_2->addWidget(spinboxSatGreen, 1, 3, 1, 1);
    spinboxLumBlue = gradients_ui_spinbox(frameSliders, "spinboxLumBlue");
    gridLayout_2->addWidget(spinboxLumBlue, 2, 3, 1, 1);
    sliderLumBlue = gradients_ui_slider(frameSliders, "sliderLumBlue");
    gridLayout_2->addWidget(sliderLumBlue, 2, 2, 1, 1);
    sliderHueRed = gradients_ui_slider(frameSliders, "sliderHueRed");
    gridLayout_2->addWidget(sliderHueRed, 0, 2, 1, 1);
    labelHueRed = gradients_ui_label(frameSliders, "labelHueRed");
    gridLayout_2->addWidget(labelHueRed, 0, 1, 1, 1);
    labelLumBlue = gradients_ui_label(frameSliders, "labelLumBlue");
    gridLayout_2->addWidget(labelLumBlue, 2, 1, 1, 1);
    sliderSatGreen = gradients_ui_slider(frameSliders, "sliderSatGreen");
    gridLayout_2->addWidget(sliderSatGreen, 1, 2, 1, 1);
    spinboxHueRed = gradients_ui_spinbox(frameSliders, "spinboxHueRed");
    gridLayout_2->addWidget(spinboxHueRed, 0, 3, 1, 1);
    spacerWidget = new QWidget(frameSliders);
    spacerWidget->setObjectName(QStringLiteral("spacerWidget"));
    gridLayout_5 = new QGridLayout(spacerWidget);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    gridLayout_5->setSpacing(0);
    gridLayout_5->setContentsMargins(0, 0, 0, 0);
    // Row 3 holds just this stretching spacer, which absorbs spare height and keeps the three
    // slider rows together at the top.
    verticalSpacerSliders = new QSpacerItem(0, 1, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout_5->addItem(verticalSpacerSliders, 0, 0, 1, 1);
    gridLayout_2->addWidget(spacerWidget, 3, 2, 1, 1);
    horizontalLayoutSliders->addWidget(frameSliders);
    verticalLayout_16->addLayout(horizontalLayoutSliders);
    verticalLayout_2->addLayout(verticalLayout_16);
    verticalLayout->addWidget(panelBasicColor);

    // Qt's default Tab order follows creation, which here would be saturation, lightness, hue.
    // These calls make it follow the rows from top to bottom.
    QWidget::setTabOrder(spinboxHueRed, spinboxSatGreen);
    QWidget::setTabOrder(spinboxSatGreen, spinboxLumBlue);

    retranslateUi(host);
    // Matches host slots of the form on_<object name>_<signal>, such as
    // on_sliderHueRed_valueChanged, to the children found now. Renaming an object breaks such a
    // link without a compile error.
    QMetaObject::connectSlotsByName(host);
}

// The context string "PanelGradients" is the lookup key in the translation files and must stay the
// same in each call. Running this again also overwrites texts or tips that were set elsewhere in
// the meantime.
void Ui_PanelGradients::retranslateUi(QWidget* host)
{
    host->setWindowTitle(QCoreApplication::translate("PanelGradients", "Form"));
    color->setText(QCoreApplication::translate("PanelGradients", "FG"));
    colorBg->setText(QCoreApplication::translate("PanelGradients", "BG"));
    // The label tips name both colour models, while the letters and the spin box tips speak of
    // hue, saturation and lightness alone.
    labelHueRed->setToolTip(QCoreApplication::translate("PanelGradients", "Hue | Red"));
    labelHueRed->setText(QCoreApplication::translate("PanelGradients", "H"));
    labelSatGreen->setToolTip(QCoreApplication::translate("PanelGradients", "Saturation | Green"));
    labelSatGreen->setText(QCoreApplication::translate("PanelGradients", "S"));
    labelLumBlue->setToolTip(QCoreApplication::translate("PanelGradients", "Lightness | Blue"));
    labelLumBlue->setText(QCoreApplication::translate("PanelGradients", "L"));
    spinboxHueRed->setToolTip(QCoreApplication::translate("PanelGradients", "Hue"));
    spinboxSatGreen->setToolTip(QCoreApplication::translate("PanelGradients", "Saturation"));
    spinboxLumBlue->setToolTip(QCoreApplication::translate("PanelGradients", "Lightness"));
}
