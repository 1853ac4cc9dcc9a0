/*
 * Builds the form of the brush editor panel in code: small helpers create named widgets, setupUi
 * arranges them, and retranslateUi gives them their texts. The brush name, the change marker and
 * the stroke preview stay fixed at the top, while the pictures and the parameter grid sit in a
 * scroll area below. Widgets are stored in members of the form, through which retranslateUi
 * reaches them, so it can run only after setupUi has created them. The form sets no value ranges
 * and connects no parameter to a brush; its user does that through the same members.
 */
#include "qt/panels/panel_brush_editor_ui.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The text is left to retranslateUi, so a label added through this helper stays blank until a line
// is added there too. The name is converted as Latin-1, so it has to stay within that character
// set.
QLabel* brush_editor_form_label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFrame* brush_editor_form_rule(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The Expanding policy makes the slider claim the spare width of its grid row. Range and value are
// not set here, so whoever binds the slider has to set them.
QSliderClickNGo* brush_editor_form_slider(QWidget* parent, const char* name)
{
    auto* slider = new QSliderClickNGo(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setOrientation(Qt::Horizontal);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return slider;
}

// Without arrow buttons the box stays narrow and leaves more of the row to the slider. As with the
// slider, range and decimals are left to the code that binds it.
Spinbox* brush_editor_form_spinbox(QWidget* parent, const char* name)
{
    auto* spinbox = new Spinbox(parent, SpinboxStepMode::Linear);
    spinbox->setObjectName(QString::fromLatin1(name));
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spinbox;
}

QCheckBox* brush_editor_form_checkbox(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A section heading: its rule above its centred label.
QVBoxLayout* brush_editor_form_heading(const char* name, int top, QFrame* line, QLabel* label)
{
    // The layout starts without a parent, so the caller must add it to another layout, which then
    // owns it. The line and the label need their parent widget beforehand, because a layout
    // without a parent cannot give them one. The top margin sets the distance from the section
    // above: 6 for the first heading, 12 for the later ones.
    auto* layout = new QVBoxLayout();
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(8);
    layout->setContentsMargins(0, top, 0, 8);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    layout->addWidget(label);
    return layout;
}

// The Fixed vertical policy keeps the gap at exactly this height however tall the panel grows. The
// layout that receives the spacer owns it.
QSpacerItem* brush_editor_form_row_spacer(int height)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace

// Expects a panel that has no layout yet, and is meant to run once per panel. Qt's parent chain
// makes the panel own the widgets and layouts; the members are plain pointers that become invalid
// when the panel is destroyed.
void Ui_PanelBrushEditor::setupUi(QWidget* panel)
{
    // A name the caller has already given is kept.
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PanelBrushEditor"));
    panel->resize(300, 909);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only the width gets a lower bound of its own. Qt treats a minimum height of 0 as unset, so
    // vertically the layout's own minimum applies and the scroll area absorbs the shortage.
    panel->setMinimumSize(280, 0);

    // Passing the panel installs this as its top layout. The nested layouts are created without a
    // parent and are adopted when addLayout attaches them.
    verticalLayout_2 = new QVBoxLayout(panel);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 6, 0, 6);
    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    // This label keeps an empty text and takes the place left of the name, opposite the change
    // marker on the right.
    label_nameCenter = brush_editor_form_label(panel, "label_nameCenter");
    horizontalLayout_7->addWidget(label_nameCenter);
    label_brushName = brush_editor_form_label(panel, "label_brushName");
    label_brushName->setAlignment(Qt::AlignCenter);
    horizontalLayout_7->addWidget(label_brushName);
    label_brushChanged = brush_editor_form_label(panel, "label_brushChanged");
    horizontalLayout_7->addWidget(label_brushChanged);
    verticalLayout->addLayout(horizontalLayout_7);

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 8, 0, 8);
    label_brushStroke = brush_editor_form_label(panel, "label_brushStroke");
    label_brushStroke->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_brushStroke->setMinimumSize(0, 50);
    // Height is pinned to 50 while the width is practically unlimited, so the preview follows the
    // panel's width. Scaled contents stretch the pixmap to the label without keeping its
    // proportions: a 600 by 100 picture on a 300 by 50 label is halved both ways, but on a 450 by
    // 50 label it looks stretched sideways.
    label_brushStroke->setMaximumSize(100000, 50);
    label_brushStroke->setScaledContents(true);
    horizontalLayout_2->addWidget(label_brushStroke);
    horizontalLayout_5->addLayout(horizontalLayout_2);
    verticalLayout->addLayout(horizontalLayout_5);

    line_3 = brush_editor_form_rule(panel, "line_3");
    verticalLayout->addWidget(line_3);

    scrollArea = new QScrollArea(panel);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFrameShadow(QFrame::Plain);
    // Lets the contents follow the width of the viewport, so the sliders grow with the panel.
    // Without it the contents would keep their own size, and widening the panel would only add
    // empty space.
    scrollArea->setWidgetResizable(true);
    // Has no parent until setWidget hands it to the scroll area near the end of this method.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // Only a starting size; the scroll area resizes the contents once it is laid out.
    scrollAreaWidgetContents->setGeometry(QRect(0, 0, 298, 799));
    // Parent for the widgets that scroll; those that stay fixed are created with panel instead.
    QWidget* c = scrollAreaWidgetContents;
    verticalLayout_8 = new QVBoxLayout(c);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(0);
    verticalLayout_8->setContentsMargins(0, 0, 0, 6);
    verticalLayout_6 = new QVBoxLayout();
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setSpacing(0);
    verticalLayout_6->setContentsMargins(0, 0, 0, 6);
    verticalLayout_5 = new QVBoxLayout();
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 4, 0);
    verticalLayout_7 = new QVBoxLayout();
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(2);
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);

    // The shape and grain pictures, centred side by side.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 5);
    // This spacer and horizontalSpacer_2 have the same size and policy, so they share the spare
    // width equally and keep the pictures in the middle. With contents 298 wide, the right margin
    // of 4 leaves 294; the pictures and the gap take 100 + 25 + 100 = 225, and the remaining 69 is
    // split into about 34 on each side. Both can shrink to nothing, so they never force the panel
    // wider.
    horizontalSpacer = new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    verticalLayout_brushShape = new QVBoxLayout();
    verticalLayout_brushShape->setObjectName(QStringLiteral("verticalLayout_brushShape"));
    verticalLayout_brushShape->setSpacing(2);
    label = brush_editor_form_label(c, "label");
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(0, 15);
    verticalLayout_brushShape->addWidget(label);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    label_brushShape = brush_editor_form_label(c, "label_brushShape");
    // The fixed policy and equal minimum and maximum keep the picture at 100 by 100 whatever the
    // pixmap's size. A picture that is not square is distorted to fit.
    label_brushShape->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_brushShape->setMinimumSize(100, 100);
    label_brushShape->setMaximumSize(100, 100);
    label_brushShape->setScaledContents(true);
    horizontalLayout_3->addWidget(label_brushShape);
    verticalLayout_brushShape->addLayout(horizontalLayout_3);
    horizontalLayout->addLayout(verticalLayout_brushShape);
    horizontalSpacer_3 = new QSpacerItem(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    verticalLayout_brushTexture = new QVBoxLayout();
    verticalLayout_brushTexture->setObjectName(QStringLiteral("verticalLayout_brushTexture"));
    verticalLayout_brushTexture->setSpacing(2);
    label_2 = brush_editor_form_label(c, "label_2");
    label_2->setAlignment(Qt::AlignCenter);
    verticalLayout_brushTexture->addWidget(label_2);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    label_brushTexture = brush_editor_form_label(c, "label_brushTexture");
    label_brushTexture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_brushTexture->setMinimumSize(100, 100);
    label_brushTexture->setMaximumSize(100, 100);
    label_brushTexture->setScaledContents(true);
    horizontalLayout_4->addWidget(label_brushTexture);
    verticalLayout_brushTexture->addLayout(horizontalLayout_4);
    horizontalLayout->addLayout(verticalLayout_brushTexture);
    horizontalSpacer_2 = new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_2);

    // The parameter grid: label, slider and spin box per row, four headed sections.
    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    // Fills one grid row and stores the new widgets in the members passed by reference, so the
    // later code can use them. It needs gridLayout_2 to exist, and a row number not yet taken, or
    // widgets would overlap in the same cells. The object names are passed separately and have to
    // be kept equal to the member names by hand. Creating the slider before the spin box also sets
    // Qt's default tab order within the row.
    auto row = [this, c](int r, const char* labelName, QLabel*& l, QSliderClickNGo*& s,
                         const char* sliderName, Spinbox*& b, const char* boxName) {
        l = brush_editor_form_label(c, labelName);
        gridLayout_2->addWidget(l, r, 0);
        s = brush_editor_form_slider(c, sliderName);
        gridLayout_2->addWidget(s, r, 1);
        b = brush_editor_form_spinbox(c, boxName);
        gridLayout_2->addWidget(b, r, 2);
    };
    line_5 = brush_editor_form_rule(c, "line_5");
    label_pressure = brush_editor_form_label(c, "label_pressure");
    verticalLayout_3 = brush_editor_form_heading("verticalLayout_3", 6, line_5, label_pressure);
    // Row 0, one row high and three columns wide, so the heading spans label, slider and spin box.
    gridLayout_2->addLayout(verticalLayout_3, 0, 0, 1, 3);
    // Row numbers need not be consecutive: an empty grid row takes no height, since the spacing is
    // 0. Rows 1, 4 and 6, for example, are unused, so a parameter can be inserted there without
    // renumbering the rest.
    row(2, "label_3", label_3, slider_brushPressureSize, "slider_brushPressureSize",
        spinBox_brushPressureSize, "spinBox_brushPressureSize");
    row(3, "label_4", label_4, slider_brushPressureOpacity, "slider_brushPressureOpacity",
        spinBox_brushPressureOpacity, "spinBox_brushPressureOpacity");
    line = brush_editor_form_rule(c, "line");
    label_shape = brush_editor_form_label(c, "label_shape");
    verticalLayout_11 = brush_editor_form_heading("verticalLayout_11", 12, line, label_shape);
    gridLayout_2->addLayout(verticalLayout_11, 5, 0, 1, 3);
    row(7, "label_5", label_5, slider_splatSpacing, "slider_splatSpacing", spinBox_splatSpacing,
        "spinBox_splatSpacing");
    row(8, "label_6", label_6, slider_splatSpacingJitter, "slider_splatSpacingJitter",
        spinBox_splatSpacingJitter, "spinBox_splatSpacingJitter");
    row(9, "label_9", label_9, slider_splatScatterJitter, "slider_splatScatterJitter",
        spinBox_splatScatterJitter, "spinBox_splatScatterJitter");
    // Visible gaps come only from spacers like this one, which here parts the spacing and scatter
    // rows from the opacity rows.
    verticalSpacer_2 = brush_editor_form_row_spacer(12);
    gridLayout_2->addItem(verticalSpacer_2, 10, 1);
    row(11, "label_7", label_7, slider_splatOpacity, "slider_splatOpacity", spinBox_splatOpacity,
        "spinBox_splatOpacity");
    row(12, "label_8", label_8, slider_splatOpacityJitter, "slider_splatOpacityJitter",
        spinBox_splatOpacityJitter, "spinBox_splatOpacityJitter");
    verticalSpacer_3 = brush_editor_form_row_spacer(12);
    gridLayout_2->addItem(verticalSpacer_3, 14, 1);
    row(15, "label_10", label_10, slider_splatSizeJitter, "slider_splatSizeJitter", spinBox_splatSizeJitter,
        "spinBox_splatSizeJitter");
    verticalSpacer_4 = brush_editor_form_row_spacer(12);
    gridLayout_2->addItem(verticalSpacer_4, 16, 1);
    row(17, "label_11", label_11, slider_splatRotation, "slider_splatRotation", spinBox_splatRotation,
        "spinBox_splatRotation");
    row(19, "label_12", label_12, slider_splatRotationJitter, "slider_splatRotationJitter",
        spinBox_splatRotationJitter, "spinBox_splatRotationJitter");
    verticalSpacer_5 = brush_editor_form_row_spacer(12);
    gridLayout_2->addItem(verticalSpacer_5, 20, 1);
    horizontalLayout_6 = new QHBoxLayout();
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setSpacing(2);
    horizontalLayout_6->setContentsMargins(6, 0, 0, 0);
    checkBox_rotationByStroke = brush_editor_form_checkbox(c, "checkBox_rotationByStroke");
    // The stretch factors 3 and 2 divide the width between the two boxes, as far as their texts
    // allow: of 275 pixels the first gets 165 and the second 110. The grain check boxes use the
    // same ratio, so both groups line up roughly.
    horizontalLayout_6->addWidget(checkBox_rotationByStroke, 3);
    checkBox_splatSmudge = brush_editor_form_checkbox(c, "checkBox_splatSmudge");
    horizontalLayout_6->addWidget(checkBox_splatSmudge, 2);
    gridLayout_2->addLayout(horizontalLayout_6, 22, 0, 1, 3);
    line_2 = brush_editor_form_rule(c, "line_2");
    label_grain = brush_editor_form_label(c, "label_grain");
    verticalLayout_12 = brush_editor_form_heading("verticalLayout_12", 12, line_2, label_grain);
    gridLayout_2->addLayout(verticalLayout_12, 30, 0, 1, 3);
    row(31, "label_14", label_14, slider_grainScale, "slider_grainScale", spinBox_grainScale,
        "spinBox_grainScale");
    verticalSpacer_6 = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout_2->addItem(verticalSpacer_6, 33, 1);
    gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    // Sets the vertical spacing only; the horizontal one stays at the style's default.
    gridLayout_3->setVerticalSpacing(4);
    gridLayout_3->setContentsMargins(6, 0, 0, 0);
    checkBox_grainFollowShapeSize = brush_editor_form_checkbox(c, "checkBox_grainFollowShapeSize");
    gridLayout_3->addWidget(checkBox_grainFollowShapeSize, 0, 0);
    checkBox_grainRandomStart = brush_editor_form_checkbox(c, "checkBox_grainRandomStart");
    gridLayout_3->addWidget(checkBox_grainRandomStart, 0, 1);
    checkBox_grainFollowShapeRotation = brush_editor_form_checkbox(c, "checkBox_grainFollowShapeRotation");
    gridLayout_3->addWidget(checkBox_grainFollowShapeRotation, 1, 0);
    checkBox_grainRandomSplat = brush_editor_form_checkbox(c, "checkBox_grainRandomSplat");
    gridLayout_3->addWidget(checkBox_grainRandomSplat, 1, 1);
    gridLayout_3->setColumnStretch(0, 3);
    gridLayout_3->setColumnStretch(1, 2);
    gridLayout_2->addLayout(gridLayout_3, 34, 0, 1, 3);
    line_4 = brush_editor_form_rule(c, "line_4");
    label_canvas = brush_editor_form_label(c, "label_canvas");
    verticalLayout_4 = brush_editor_form_heading("verticalLayout_4", 12, line_4, label_canvas);
    gridLayout_2->addLayout(verticalLayout_4, 35, 0, 1, 3);
    // The last of twelve slider rows; with the six check boxes they make up the eighteen
    // parameters the panel edits.
    row(36, "label_13", label_13, slider_paperStructureInfluence, "slider_paperStructureInfluence",
        spinBox_paperStructureInfluence, "spinBox_paperStructureInfluence");

    // The layouts are joined from the inside out, and the order of the calls is the order on
    // screen: pictures first, then the grid.
    verticalLayout_7->addLayout(horizontalLayout);
    verticalLayout_7->addLayout(gridLayout_2);
    verticalLayout_5->addLayout(verticalLayout_7);
    verticalLayout_6->addLayout(verticalLayout_5);
    // Takes up the height left over when the panel is taller than its contents. Without it the
    // rows would be spread apart instead of staying together at the top.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_6->addItem(verticalSpacer);
    verticalLayout_8->addLayout(verticalLayout_6);
    // The scroll area becomes the owner of the contents here. Qt requires the contents to have
    // their layout before this call, otherwise they would not show; verticalLayout_8 was installed
    // on them at their creation.
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);
    verticalLayout_2->addLayout(verticalLayout);

    // Runs after the last widget is created, because it uses the member pointers without checking
    // them.
    retranslateUi(panel);
    // Qt matches slots of the panel named on_, object name, underscore, signal name against the
    // children's object names, so this has to follow the naming and parenting of the widgets.
    // Renaming an object would silently drop such a connection.
    QMetaObject::connectSlotsByName(panel);
}

// Creates nothing, so it can be called again after a language change. It then also overwrites the
// brush name and the change marker with the default texts, and the caller has to show the current
// preset's state again.
void Ui_PanelBrushEditor::retranslateUi(QWidget* /*panel*/)
{
    label_nameCenter->setText(QString());
    label_brushName->setText(QCoreApplication::translate("PanelBrushEditor", "Brush name"));
    label_brushChanged->setText(QCoreApplication::translate("PanelBrushEditor", "Changed"));
    label_brushStroke->setText(QString());
    label->setText(QCoreApplication::translate("PanelBrushEditor", "Shape"));
    label_brushShape->setText(QString());
    label_2->setText(QCoreApplication::translate("PanelBrushEditor", "Grain"));
    label_brushTexture->setText(QString());
    label_pressure->setText(QCoreApplication::translate("PanelBrushEditor", "Pressure"));
    label_3->setText(QCoreApplication::translate("PanelBrushEditor", "Size"));
    // Clears the suffix of this spin box, so one set after setupUi is lost when the texts are
    // renewed.
    spinBox_brushPressureSize->setSuffix(QString());
    label_4->setText(QCoreApplication::translate("PanelBrushEditor", "Opacity"));
    // The same source text also captions the shape picture. Both calls use the same context and no
    // disambiguation, so they share one translation; the same holds for the two "Opacity" and the
    // two "Grain" labels.
    label_shape->setText(QCoreApplication::translate("PanelBrushEditor", "Shape"));
    label_5->setText(QCoreApplication::translate("PanelBrushEditor", "Spacing"));
    label_6->setText(QCoreApplication::translate("PanelBrushEditor", "Spacing Jitter"));
    label_9->setText(QCoreApplication::translate("PanelBrushEditor", "Scatter"));
    label_7->setText(QCoreApplication::translate("PanelBrushEditor", "Opacity"));
    label_8->setText(QCoreApplication::translate("PanelBrushEditor", "Opacity Jitter"));
    label_10->setText(QCoreApplication::translate("PanelBrushEditor", "Size Jitter"));
    label_11->setText(QCoreApplication::translate("PanelBrushEditor", "Angle"));
    label_12->setText(QCoreApplication::translate("PanelBrushEditor", "Angle Jitter"));
    checkBox_rotationByStroke->setText(QCoreApplication::translate("PanelBrushEditor", "Follow Stroke"));
    checkBox_splatSmudge->setText(QCoreApplication::translate("PanelBrushEditor", "Smudge"));
    label_grain->setText(QCoreApplication::translate("PanelBrushEditor", "Grain"));
    label_14->setText(QCoreApplication::translate("PanelBrushEditor", "Scale"));
    checkBox_grainFollowShapeSize->setText(
        QCoreApplication::translate("PanelBrushEditor", "Follow Shape Size"));
    checkBox_grainRandomStart->setText(QCoreApplication::translate("PanelBrushEditor", "Random Start"));
    checkBox_grainFollowShapeRotation->setText(
        QCoreApplication::translate("PanelBrushEditor", "Follow Shape Rotation"));
    checkBox_grainRandomSplat->setText(QCoreApplication::translate("PanelBrushEditor", "Random Splat"));
    label_canvas->setText(QCoreApplication::translate("PanelBrushEditor", "Canvas"));
    label_13->setText(QCoreApplication::translate("PanelBrushEditor", "Texture"));
}
