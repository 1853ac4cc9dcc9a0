/*
 * Shows the fluid simulation's numeric parameters as rows of sliders and spin boxes. The
 * constructor only lays out a titled frame with an empty grid; the rows come from
 * PainterInitializationFinished, which needs the painter to be set first. It gathers the
 * parameters under their lock, sorts them by name and hands the int and float ones to
 * add_parameter_slider_row, which binds the widgets to the parameter. The bindings live in one
 * map, which is emptied before new rows are made and again on destruction.
 */
#include "qt/panels/panel_debug.h"

#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "painter/painter.h"
#include "qt/widgets/parameter_binding.h"
#include "qt/widgets/parameters_ptr_map.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

void Ui_PanelDebug::setupUi(QWidget* PanelDebug)
{
    if (PanelDebug->objectName().isEmpty())
        PanelDebug->setObjectName(QStringLiteral("PanelDebug"));
    PanelDebug->resize(220, 451);
    PanelDebug->setMinimumSize(QSize(220, 0));
    // 16777215 is Qt's largest widget size, so the height has no limit of its own while the width
    // stops at 10000.
    PanelDebug->setMaximumSize(QSize(10000, 16777215));
    // The program's own font may be missing; the family then falls back.
    QFont font;
    font.setFamily(QStringLiteral("Ubuntu"));
    font.setPointSize(9);
    PanelDebug->setFont(font);
    PanelDebug->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(PanelDebug);
    verticalLayout->setSpacing(4);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(5, 5, 5, 5);
    frameFluid = new QWidget(PanelDebug);
    frameFluid->setObjectName(QStringLiteral("frameFluid"));
    QSizePolicy frame(QSizePolicy::Preferred, QSizePolicy::Minimum);
    frame.setHeightForWidth(frameFluid->sizePolicy().hasHeightForWidth());
    frameFluid->setSizePolicy(frame);
    verticalLayoutEraser_6 = new QVBoxLayout(frameFluid);
    verticalLayoutEraser_6->setSpacing(9);
    verticalLayoutEraser_6->setObjectName(QStringLiteral("verticalLayoutEraser_6"));
    verticalLayoutEraser_6->setContentsMargins(0, 0, 0, 0);
    line_10 = new QFrame(frameFluid);
    line_10->setObjectName(QStringLiteral("line_10"));
    line_10->setMinimumSize(QSize(0, 3));
    line_10->setMaximumSize(QSize(16777215, 3));
    line_10->setFrameShape(QFrame::HLine);
    line_10->setFrameShadow(QFrame::Sunken);
    verticalLayoutEraser_6->addWidget(line_10);
    label_6 = new QLabel(frameFluid);
    label_6->setObjectName(QStringLiteral("label_6"));
    QSizePolicy fixedHeight(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fixedHeight.setHeightForWidth(label_6->sizePolicy().hasHeightForWidth());
    label_6->setSizePolicy(fixedHeight);
    label_6->setMinimumSize(QSize(0, 15));
    label_6->setMaximumSize(QSize(16777215, 15));
    QFont labelFont;
    labelFont.setFamily(QStringLiteral("Ubuntu"));
    labelFont.setBold(false);
    labelFont.setItalic(false);
    labelFont.setWeight(50);
    label_6->setFont(labelFont);
    label_6->setAlignment(Qt::AlignCenter);
    verticalLayoutEraser_6->addWidget(label_6);
    // Created without a parent; addLayout below places it inside the frame's layout, which then
    // owns it.
    gridLayoutFluid = new QGridLayout();
    gridLayoutFluid->setObjectName(QStringLiteral("gridLayoutFluid"));
    gridLayoutFluid->setHorizontalSpacing(4);
    gridLayoutFluid->setVerticalSpacing(0);
    verticalLayoutEraser_6->addLayout(gridLayoutFluid);
    verticalLayout->addWidget(frameFluid);
    verticalSpacer = new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    // Index 1 is the spacer, as the frame was added first. It takes the spare height and keeps the
    // rows packed at the top.
    verticalLayout->setStretch(1, 1);
    // Needs label_6 to exist, so it comes after the widgets are built.
    retranslateUi(PanelDebug);
    QMetaObject::connectSlotsByName(PanelDebug);
}

void Ui_PanelDebug::retranslateUi(QWidget* PanelDebug)
{
    PanelDebug->setWindowTitle(QCoreApplication::translate("PanelDebug", "Form", nullptr));
    label_6->setText(QCoreApplication::translate("PanelDebug", "Fluid", nullptr));
}

PanelDebug::PanelDebug(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_PanelDebug>()), mBindings(std::make_unique<ParametersPtrMap>())
{
    ui->setupUi(this);
}

// The bindings go first, while the sliders and spin boxes still exist; the QWidget destructor
// deletes those children afterwards.
PanelDebug::~PanelDebug()
{
    mBindings->Clear();
}

QGridLayout* PanelDebug::GetGrid() const
{
    return ui->gridLayoutFluid;
}

// Without a painter or a fluid it stops after clearing the bindings, and no rows are added.
void PanelDebug::PainterInitializationFinished()
{
    mBindings->Clear();
    Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr;
    if (!fluid)
        return;
    FluidParams::Set& set = fluid->GetParams().GetParameters();
    ui->gridLayoutFluid->setColumnMinimumWidth(1, 30);
    std::vector<Parameter*> parameters;
    {
        // The lock covers only the copying of the pointers. Sorting and building widgets happen
        // after it is released, so the parameters themselves must outlive this call.
        QMutexLocker lock(&set.GetMutex().mutex);
        set.ForEach([&](FluidParameterIds::Enum, Parameter* p) { parameters.push_back(p); });
    }
    std::sort(parameters.begin(), parameters.end(),
              [](const Parameter* a, const Parameter* b) { return a->GetName() < b->GetName(); });
    for (Parameter* p : parameters) {
        // Only the label loses the prefix; the sorting above used the full name.
        const QString label =
            QString::fromStdString(p->GetName()).remove(QStringLiteral("FluidParameterIds::"));
        float min = 0, max = 0;
        if (p->GetType() == ParameterType::ParameterInt) {
            const RangeMap& map = static_cast<ParameterInt*>(p)->GetRangeMap();
            min = map.GetControlMin();
            max = map.GetControlMax();
        } else if (p->GetType() == ParameterType::ParameterFloat) {
            auto* f = static_cast<ParameterFloat*>(p);
            min = f->GetRangeMap().GetControlMin();
            max = f->GetRangeMap().GetControlMax();
            // One step is a thousandth of the control range: a range of 0 to 2 gives 0.002. Int
            // parameters keep the step they have.
            f->SetStep((max - min) * 0.001f);
        } else {
            // Parameters of other types get no row, since they have no range to put on a slider.
            continue;
        }
        add_parameter_slider_row(this, mBindings.get(), ui->gridLayoutFluid, p, label, min, max);
    }
}

void add_parameter_slider_row(QWidget* parent, ParametersPtrMap* bindings, QGridLayout* grid,
                              Parameter* parameter, const QString& label, float min, float max)
{
    auto* slider = new QSliderClickNGo(Qt::Horizontal, parent);
    auto* spinbox = new DoubleSpinbox(parent);
    spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Read before the first addWidget, because adding the label makes the count grow, and all
    // three widgets must share one row. An empty QGridLayout already reports one row, so the first
    // parameter lands in row 1.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spinbox, row, 2);
    setup_slider_spinbox_param(slider, spinbox, parameter, min, max, bindings);
}
