/*
 * Builds the widgets of the SVG export dialog, lays them out and connects them. The small helpers
 * give lines, headers, sliders, spin boxes and hints a common look, and setupUi uses them section
 * by section. Widgets get their ranges and starting values first, then their grid places and
 * texts, and their signals last, so that no slot runs while the form is half built. Sliders and
 * spin boxes are joined in pairs, each setting the other. The dialog is the parent of the widgets
 * and deletes them; the form only keeps pointers to them.
 */
#include "qt/dialogs/dialog_export_svg_ui.h"

#include "qt/dialogs/dialog_export_svg.h"

namespace {

// The object name is what Qt's lookups by name, such as findChild, go by, so each helper sets it.
QFrame* make_line(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Created without text, which retranslateUi fills in later. The maximum width is Qt's own limit
// for widgets, so only the height is held, at 15 pixels.
QLabel* make_header(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    label->setMinimumSize(QSize(0, 15));
    label->setMaximumSize(QSize(16777215, 15));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Returned without a parent: the caller has to add it to another layout, which then takes
// ownership.
QVBoxLayout* make_header_layout(const char* name, int spacing, int margin)
{
    auto* layout = new QVBoxLayout();
    layout->setObjectName(QString::fromLatin1(name));
    // A negative spacing leaves the style's own spacing in place.
    if (spacing >= 0)
        layout->setSpacing(spacing);
    // For the left and right margins, -1 means Qt's default; only top and bottom are set.
    layout->setContentsMargins(-1, margin, -1, margin);
    return layout;
}

// Without arrow buttons the number has all of the 32 pixels to itself; the value can still be
// typed, stepped with the keys or set from the paired slider.
void fix_spinbox(QAbstractSpinBox* box)
{
    box->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    box->setMinimumSize(QSize(32, 22));
    box->setMaximumSize(QSize(32, 22));
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
}

// The range stays at Qt's default of 0 to 99, so a caller that needs more must set the maximum
// before the value.
QSlider* make_slider(QWidget* parent, const char* name)
{
    auto* slider = new QSlider(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setOrientation(Qt::Horizontal);
    return slider;
}

// Holds no text yet: the DialogExportSvg constructor sets the hints once setupUi has returned.
HelpHintWidget* make_hint(QWidget* parent, const char* name)
{
    auto* hint = new HelpHintWidget(parent);
    hint->setObjectName(QString::fromLatin1(name));
    return hint;
}

} // namespace

// Must be called once, from a DialogExportSvg, before any member of the form is used. The dialog
// type is not checked, although the connections at the end depend on it.
void Ui_DialogExportSvg::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DialogExportSvg"));
    dialog->resize(325, 361);
    verticalLayout_3 = new QVBoxLayout(dialog);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // Holds the dialog at the size its contents ask for, so the user cannot resize it and the size
    // given above does not last.
    verticalLayout_3->setSizeConstraint(QLayout::SetFixedSize);
    // The main grid has four columns: label, slider, spin box and hint. It gets its parent only
    // when it is added to the outer layout further down.
    gridLayout_4 = new QGridLayout();
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    gridLayout_4->setHorizontalSpacing(4);
    gridLayout_4->setVerticalSpacing(0);
    gridLayout_4->setContentsMargins(-1, -1, -1, 10);

    gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setHorizontalSpacing(4);
    gridLayout_3->setVerticalSpacing(0);
    gridLayout_3->setContentsMargins(-1, 0, -1, 0);
    rbVorleOpacity = new QRadioButton(dialog);
    rbVorleOpacity->setObjectName(QStringLiteral("rbVorleOpacity"));
    rbVorleOpacity->setChecked(true);
    // Radio buttons with the same parent exclude each other by default, and all five here are
    // children of the dialog. A group for opacity and another for shape let each set keep its own
    // choice.
    buttonGroup_2 = new QButtonGroup(dialog);
    buttonGroup_2->setObjectName(QStringLiteral("buttonGroup_2"));
    buttonGroup_2->addButton(rbVorleOpacity);
    rbConstantOpacity = new QRadioButton(dialog);
    rbConstantOpacity->setObjectName(QStringLiteral("rbConstantOpacity"));
    buttonGroup_2->addButton(rbConstantOpacity);
    sliderOpacityConstant = make_slider(dialog, "sliderOpacityConstant");
    // Starts disabled, as does the spin box below, because the other opacity option is the checked
    // one; toggling rbConstantOpacity changes both.
    sliderOpacityConstant->setEnabled(false);
    sliderOpacityConstant->setMaximum(100);
    sliderOpacityConstant->setValue(50);
    sbOpacityConstant = new QSpinBox(dialog);
    sbOpacityConstant->setObjectName(QStringLiteral("sbOpacityConstant"));
    sbOpacityConstant->setEnabled(false);
    fix_spinbox(sbOpacityConstant);
    sbOpacityConstant->setMaximum(100);
    sbOpacityConstant->setValue(50);
    gridLayout_3->addWidget(rbConstantOpacity, 0, 0);
    gridLayout_3->addWidget(sliderOpacityConstant, 0, 1);
    gridLayout_3->addWidget(sbOpacityConstant, 0, 2);
    gridLayout_3->addWidget(rbVorleOpacity, 1, 0);

    layoutSurfaceShapeHeader = make_header_layout("layoutSurfaceShapeHeader", 7, 6);
    line = make_line(dialog, "line");
    label_Bezier_Surfaces = make_header(dialog, "label_Bezier_Surfaces");
    layoutSurfaceShapeHeader->addWidget(line);
    layoutSurfaceShapeHeader->addWidget(label_Bezier_Surfaces);

    // Positions 1 to 5 match the five entries of the detail tables in the dialog. The starting
    // position 3 gives detail level 1 and columns level 0. A wider range here would only repeat
    // the last entry, since the lookup clamps.
    sbDetail = new Spinbox(dialog);
    sbDetail->setObjectName(QStringLiteral("sbDetail"));
    fix_spinbox(sbDetail);
    sbDetail->setMinimum(1);
    sbDetail->setMaximum(5);
    sbDetail->setValue(3);
    sliderDetail = make_slider(dialog, "sliderDetail");
    sliderDetail->setMinimum(1);
    sliderDetail->setMaximum(5);
    sliderDetail->setValue(3);
    label_5 = new QLabel(dialog);
    label_5->setObjectName(QStringLiteral("label_5"));

    layoutStrokeHeader = make_header_layout("layoutStrokeHeader", 7, 6);
    line_3 = make_line(dialog, "line_3");
    label_Stroke = make_header(dialog, "label_Stroke");
    layoutStrokeHeader->addWidget(line_3);
    layoutStrokeHeader->addWidget(label_Stroke);
    hintSurfaceShape = make_hint(dialog, "hintSurfaceShape");
    cbStrokeEnabled = new QCheckBox(dialog);
    cbStrokeEnabled->setObjectName(QStringLiteral("cbStrokeEnabled"));

    layoutOpacityHeader = make_header_layout("layoutOpacityHeader", 7, 6);
    line_2 = make_line(dialog, "line_2");
    label_Opacity = make_header(dialog, "label_Opacity");
    layoutOpacityHeader->addWidget(line_2);
    layoutOpacityHeader->addWidget(label_Opacity);

    labelStrokeWidth = new QLabel(dialog);
    labelStrokeWidth->setObjectName(QStringLiteral("labelStrokeWidth"));
    // The stroke fields start disabled because cbStrokeEnabled starts unchecked.
    labelStrokeWidth->setEnabled(false);
    sliderStrokeWidth = make_slider(dialog, "sliderStrokeWidth");
    sliderStrokeWidth->setEnabled(false);
    // This maximum and the spin box's maximum of 5.0 together set the scale: the dialog divides
    // one by the other to get 200 steps per unit. Either may change without touching the
    // conversion, as long as it is set inside setupUi.
    sliderStrokeWidth->setMaximum(1000);
    sliderStrokeWidth->setValue(20);
    sbStrokeWidth = new DoubleSpinbox(dialog);
    sbStrokeWidth->setObjectName(QStringLiteral("sbStrokeWidth"));
    sbStrokeWidth->setEnabled(false);
    fix_spinbox(sbStrokeWidth);
    // Two decimals make 0.01 the finest width, which is two slider steps.
    sbStrokeWidth->setDecimals(2);
    sbStrokeWidth->setMaximum(5.0);
    sbStrokeWidth->setSingleStep(0.5);
    sbStrokeWidth->setValue(0.2);
    labelStrokeOpacity = new QLabel(dialog);
    labelStrokeOpacity->setObjectName(QStringLiteral("labelStrokeOpacity"));
    labelStrokeOpacity->setEnabled(false);
    sliderStrokeOpacity = make_slider(dialog, "sliderStrokeOpacity");
    sliderStrokeOpacity->setEnabled(false);
    // Set before the value: with the default maximum of 99, the 100 below would be cut to 99.
    sliderStrokeOpacity->setMaximum(100);
    sliderStrokeOpacity->setValue(100);
    sbStrokeOpacity = new Spinbox(dialog);
    sbStrokeOpacity->setObjectName(QStringLiteral("sbStrokeOpacity"));
    sbStrokeOpacity->setEnabled(false);
    fix_spinbox(sbStrokeOpacity);
    sbStrokeOpacity->setMaximum(100);
    sbStrokeOpacity->setValue(100);
    hintStroke = make_hint(dialog, "hintStroke");
    hintOpacity = make_hint(dialog, "hintOpacity");
    hintDetail = make_hint(dialog, "hintDetail");

    // Takes the negative spacing branch; with a single label and no line there is nothing to space
    // apart.
    layoutDetailHeader = make_header_layout("layoutDetailHeader", -1, 4);
    label_Detail = make_header(dialog, "label_Detail");
    layoutDetailHeader->addWidget(label_Detail);

    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setVerticalSpacing(0);
    gridLayout_2->setContentsMargins(-1, 4, -1, -1);
    rbShapeLength = new QRadioButton(dialog);
    rbShapeLength->setObjectName(QStringLiteral("rbShapeLength"));
    // Holds the three shapes, of which Square starts checked. GetShape relies on just one being
    // checked: it tests the other two and takes Square as what remains.
    buttonGroup = new QButtonGroup(dialog);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->addButton(rbShapeLength);
    rbShapeSquare = new QRadioButton(dialog);
    rbShapeSquare->setObjectName(QStringLiteral("rbShapeSquare"));
    rbShapeSquare->setChecked(true);
    buttonGroup->addButton(rbShapeSquare);
    rbShapeWidth = new QRadioButton(dialog);
    rbShapeWidth->setObjectName(QStringLiteral("rbShapeWidth"));
    buttonGroup->addButton(rbShapeWidth);
    gridLayout_2->addWidget(rbShapeSquare, 0, 1);
    gridLayout_2->addWidget(rbShapeLength, 0, 2);
    gridLayout_2->addWidget(rbShapeWidth, 1, 2);

    // Row numbers follow the spans. The shape buttons start at row 3 and span two rows, so the
    // opacity header goes to row 5; the opacity controls take rows 6 and 7, so the stroke header
    // goes to row 8. A section that grows pushes all later rows down.
    gridLayout_4->addLayout(layoutDetailHeader, 0, 0, 1, 4);
    gridLayout_4->addWidget(label_5, 1, 0);
    gridLayout_4->addWidget(sliderDetail, 1, 1);
    gridLayout_4->addWidget(sbDetail, 1, 2);
    gridLayout_4->addWidget(hintDetail, 1, 3);
    gridLayout_4->addLayout(layoutSurfaceShapeHeader, 2, 0, 1, 4);
    gridLayout_4->addLayout(gridLayout_2, 3, 0, 2, 3);
    gridLayout_4->addWidget(hintSurfaceShape, 3, 3);
    gridLayout_4->addLayout(layoutOpacityHeader, 5, 0, 1, 4);
    gridLayout_4->addLayout(gridLayout_3, 6, 0, 2, 3);
    gridLayout_4->addWidget(hintOpacity, 6, 3);
    gridLayout_4->addLayout(layoutStrokeHeader, 8, 0, 1, 4);
    gridLayout_4->addWidget(cbStrokeEnabled, 9, 0, 1, 2);
    gridLayout_4->addWidget(hintStroke, 9, 3);
    gridLayout_4->addWidget(labelStrokeWidth, 10, 0);
    gridLayout_4->addWidget(sliderStrokeWidth, 10, 1);
    gridLayout_4->addWidget(sbStrokeWidth, 10, 2);
    gridLayout_4->addWidget(labelStrokeOpacity, 11, 0);
    gridLayout_4->addWidget(sliderStrokeOpacity, 11, 1);
    gridLayout_4->addWidget(sbStrokeOpacity, 11, 2);
    // Gives the whole grid a place in the dialog's layout, which owns it from here on.
    verticalLayout_3->addLayout(gridLayout_4);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    buttonBox->setCenterButtons(true);
    verticalLayout_3->addWidget(buttonBox);

    // Has to wait until all widgets exist, since it writes through their pointers.
    retranslateUi(dialog);

    // The stroke slots belong to DialogExportSvg, not QDialog. The cast holds because the dialog
    // passes itself in from its own constructor.
    auto* owner = static_cast<DialogExportSvg*>(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Moving the slider to 4 sets the spin box to 4, which sets the slider to 4 again; setting an
    // equal value emits nothing, so the loop stops there. The opacity pairs work the same way.
    QObject::connect(sliderDetail, &QSlider::valueChanged, sbDetail, &Spinbox::setValue);
    QObject::connect(sbDetail, QOverload<int>::of(&QSpinBox::valueChanged), sliderDetail, &QSlider::setValue);
    QObject::connect(sliderOpacityConstant, &QSlider::valueChanged, sbOpacityConstant, &QSpinBox::setValue);
    // The width pair goes through the dialog because its units differ: slider step 100 stands for
    // width 0.5. The int overload serves the slider and the double overload the spin box.
    QObject::connect(sliderStrokeWidth, &QSlider::valueChanged, owner,
                     QOverload<int>::of(&DialogExportSvg::OnStrokeWidthChanged));
    QObject::connect(sliderStrokeOpacity, &QSlider::valueChanged, sbStrokeOpacity, &Spinbox::setValue);
    QObject::connect(sbStrokeWidth, QOverload<double>::of(&QDoubleSpinBox::valueChanged), owner,
                     QOverload<double>::of(&DialogExportSvg::OnStrokeWidthChanged));
    // The signal carries the checked state, so choosing Constant enables the slider and the
    // group's unchecking of it disables the slider again.
    QObject::connect(rbConstantOpacity, &QRadioButton::toggled, sliderOpacityConstant, &QWidget::setEnabled);
    QObject::connect(rbConstantOpacity, &QRadioButton::toggled, sbOpacityConstant, &QWidget::setEnabled);
    QObject::connect(sbOpacityConstant, QOverload<int>::of(&QSpinBox::valueChanged), sliderOpacityConstant,
                     &QSlider::setValue);
    QObject::connect(sbStrokeOpacity, QOverload<int>::of(&QSpinBox::valueChanged), sliderStrokeOpacity,
                     &QSlider::setValue);
    // Covers clicks while the dialog is open; on each show UpdateUi calls the same slot with the
    // fill flag taken into account.
    QObject::connect(cbStrokeEnabled, &QCheckBox::toggled, owner, &DialogExportSvg::OnStrokeEnabledToggled);
    // Connects by object name, as a slot called on_sliderDetail_valueChanged would be, so the
    // names must be set by now. A slot of that form should not also be connected above, or it
    // would run twice.
    QMetaObject::connectSlotsByName(dialog);
}

// Sets texts only, so it can run again after a change of language without disturbing values or
// connections. The hints are not covered: their texts come from the dialog's constructor.
void Ui_DialogExportSvg::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("DialogExportSvg", "Export Layer to SVG"));
    rbVorleOpacity->setText(QCoreApplication::translate("DialogExportSvg", "Vorle"));
    rbConstantOpacity->setText(QCoreApplication::translate("DialogExportSvg", "Constant"));
    label_Bezier_Surfaces->setText(QCoreApplication::translate("DialogExportSvg", "Surface Shape"));
    label_5->setText(QCoreApplication::translate("DialogExportSvg", "Level"));
    label_Stroke->setText(QCoreApplication::translate("DialogExportSvg", "Stroke"));
    cbStrokeEnabled->setText(QCoreApplication::translate("DialogExportSvg", "Enabled"));
    label_Opacity->setText(QCoreApplication::translate("DialogExportSvg", "Opacity"));
    labelStrokeWidth->setText(QCoreApplication::translate("DialogExportSvg", "Width"));
    // The same source text and context as the section header above, so both share one translation.
    labelStrokeOpacity->setText(QCoreApplication::translate("DialogExportSvg", "Opacity"));
    label_Detail->setText(QCoreApplication::translate("DialogExportSvg", "Detail"));
    // The texts name the shapes by their look: rbShapeLength is the horizontal one, which GetShape
    // reports as 1, and rbShapeWidth the vertical one, reported as 2.
    rbShapeLength->setText(QCoreApplication::translate("DialogExportSvg", "Horizontal slices"));
    rbShapeSquare->setText(QCoreApplication::translate("DialogExportSvg", "Square"));
    rbShapeWidth->setText(QCoreApplication::translate("DialogExportSvg", "Vertical slices"));
}
