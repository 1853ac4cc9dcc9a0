// One window holding every custom widget in a typical state, at multiplier 1 and 1.5, written as
// pictures into test-output/ so that a person can look at them.

#include "qt/startup/general_style.h"
#include "qt/startup/resources.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/help_hint_widget.h"
#include "qt/widgets/label_dial.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/span_slider.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/tool_bar.h"

#include "core/settings.h"
#include "reorder_test_model.h"
#include "support/test_support.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The looks the application style sheet gives these widgets, with pixel sizes scaled by the multiplier.
QString gallery_style_sheet(float multiplier)
{
    // Joins the application's sheet with the rules below, then scales the pixel sizes of both. If
    // the resource cannot be opened, the rules below are used alone.
    QString sheet;
    QFile file(QStringLiteral(":/stylesheets/out/stylesheet_tavrine.qss"));
    if (file.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(file.readAll());
    // Appended after the file's rules, because of two rules of equal weight the later one wins.
    sheet += QStringLiteral(
        "QWidget#gallery { background-color: #3c3f41; color: #e0e0e0; }"
        "QLabel { color: #e0e0e0; }"
        "TitlebarWidget { color: #429bdf; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #666666,"
        " stop:0.05 #262626, stop:0.95 #262626, stop:1 #1a1a1a); }"
        "TitlebarWidget #title { color: #429bdf; background: none; }"
        "QPushButton[objectName=\"menu-button\"], QPushButton[objectName=\"collapse-button\"] {"
        " min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px; padding: 0px;"
        " background: #505355; border: none; border-radius: 3px; }"
        "QPushButton[objectName=\"collapse-button\"]:checked { background: #429bdf; }"
        "Spinbox, DoubleSpinbox { background-color: #252525; color: #e0e0e0; border: 1px solid #202020; }"
        "ToolBar { background-color: #2b2b2b; }"
        "HelpHintWidget { background-color: #4a6d8c; color: white; qproperty-alignment: AlignCenter;"
        " min-width: 15px; max-width: 15px; min-height: 15px; max-height: 15px; border-radius: 7px; }"
        "HelpHintWidget > QLabel { border: 1px solid #202020; border-radius: 2px; background: #595959;"
        " padding: 3px; font-size: 10px; color: #d0d0d0; }"
        "ListViewDropSort { background-color: #2b2b2b; color: #e0e0e0; }");
    // Matches whole numbers directly followed by px, so colours and gradient stops such as 0.05
    // keep their values.
    const QRegularExpression px(QStringLiteral("(\\d+)px"));
    QString scaled;
    int last = 0;
    // Copies the text between matches unchanged and puts the scaled number in place of the old
    // one. Halves round away from zero: at 1.5, 16px becomes 24px, 15px becomes 23px and 1px
    // becomes 2px. The text after the last match is added on return.
    for (auto it = px.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        scaled += sheet.mid(last, m.capturedStart() - last);
        scaled += QString::number(int(std::round(m.captured(1).toInt() * multiplier))) + QStringLiteral("px");
        last = m.capturedEnd();
    }
    return scaled + sheet.mid(last);
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class SwatchModel : public ReorderTestModel {
public:
    SwatchModel() : ReorderTestModel(5) {}
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The validity check comes first because the row is used as an index into mIds. The hue
        // comes from the row's id, not its position, so a row keeps its colour when it is moved.
        if (role == Qt::DecorationRole && index.isValid())
            return swatch(QColor::fromHsv(mIds[std::size_t(index.row())] * 60, 160, 200));
        return ReorderTestModel::data(index, role);
    }
};

// Builds the gallery and writes its picture; returns the picture.
QImage build_and_grab(float multiplier, const QString& file)
{
    // Declared before the window, so the scale holds while the widgets are built, drawn and
    // destroyed.
    DpiScope dpi(multiplier);
    use_fusion_style();
    // The resources have to be registered before the style sheet is read, since its path points
    // into them.
    init_tavrine_resources();
    // QApplication takes ownership of the style.
    QApplication::setStyle(new GeneralStyle);
    qApp->setStyleSheet(gallery_style_sheet(multiplier));

    QMainWindow window;
    window.setObjectName(QStringLiteral("GalleryWindow"));
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("gallery"));
    window.setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);

    // The canvas area with its tool bar.
    auto* canvasHolder = new QWidget;
    // 320 by 150 at multiplier 1, 480 by 225 at 1.5. The canvas gets the same size by hand because
    // no layout manages the inside of the holder, which leaves the bar free to float over it.
    canvasHolder->setMinimumSize(DpiManager::Scale(320), DpiManager::Scale(150));
    auto* canvas = new QLabel(QStringLiteral("canvas"), canvasHolder);
    canvas->setAlignment(Qt::AlignCenter);
    canvas->setStyleSheet(QStringLiteral("background-color: #f4efe4; color: #999;"));
    canvas->setGeometry(0, 0, DpiManager::Scale(320), DpiManager::Scale(150));
    auto* bar = new ToolBar(canvasHolder, canvas);
    for (const char* name : {"New", "Save"})
        bar->Add(QString(), QStringLiteral("File"), QString::fromLatin1(name), [] {});
    for (const char* name : {"Undo", "Redo"})
        bar->Add(QString(), QStringLiteral("Edit"), QString::fromLatin1(name), [] {});
    bar->Reload();
    bar->SetDirection(QBoxLayout::LeftToRight);
    // The size depends on the direction, so it is adjusted after the direction is set and before
    // the bar is placed.
    bar->adjustSize();
    bar->move(DpiManager::Scale(40), DpiManager::Scale(40));
    layout->addWidget(canvasHolder);

    auto* form = new QFormLayout;
    auto* size = new Spinbox;
    size->setRange(1, 100);
    size->setValue(35);
    size->SetHorizontalPolicyMinimumExpanding();
    size->SetValueBarEnabled(true);
    size->setMinimumHeight(DpiManager::Scale(22));
    form->addRow(QStringLiteral("Size"), size);
    auto* zoom = new Spinbox;
    // The range comes before the value: a Qt spin box clamps to the range in force, 0 to 99 by
    // default, and would cut 2400 down to 99.
    zoom->setRange(1, 3200);
    zoom->setSuffix(QStringLiteral(" %"));
    zoom->setValue(2400);
    zoom->SetHorizontalPolicyMinimumExpanding();
    zoom->SetValueBarEnabled(true);
    zoom->setMinimumHeight(DpiManager::Scale(22));
    form->addRow(QStringLiteral("Zoom"), zoom);
    auto* angle = new DoubleSpinbox(nullptr, SpinboxStepMode::Cyclic);
    angle->setRange(0, 360);
    angle->setValue(42.5);
    form->addRow(QStringLiteral("Angle"), angle);
    auto* colours = new QHBoxLayout;
    auto* paper = new ColorButton;
    paper->SetColor(QColor(QStringLiteral("#1765B3")));
    auto* none = new ColorButton;
    none->SetTransparent();
    // Shows an opaque and a transparent button side by side at the same minimum size.
    for (ColorButton* b : {paper, none}) {
        b->setMinimumSize(DpiManager::Scale(48), DpiManager::Scale(24));
        colours->addWidget(b);
    }
    auto* hint = new HelpHintWidget;
    hint->setHint(QStringLiteral("<b>Colours</b><br>drag one button onto another"));
    colours->addWidget(hint);
    colours->addStretch();
    form->addRow(QStringLiteral("Colours"), colours);
    auto* frames = new SpanSlider(Qt::Horizontal);
    frames->setRange(0, 100);
    frames->setSpan(20, 65);
    form->addRow(QStringLiteral("Frames"), frames);
    auto* dial = new LabelDial;
    dial->setRange(0, 99);
    dial->setNotchesVisible(true);
    dial->setValue(30);
    dial->SetLabel(QStringLiteral("Flow"));
    dial->setFixedSize(DpiManager::Scale(64), DpiManager::Scale(64));
    form->addRow(QStringLiteral("Dial"), dial);
    auto* wet = new CheckboxOnPress(QStringLiteral("Keep Layer Wet"));
    wet->setChecked(true);
    form->addRow(QString(), wet);
    layout->addLayout(form);

    auto* list = new ListViewDropSort;
    // The view does not own its model. The model is declared after the window and is destroyed
    // before it; a Qt item view notices this and lets go of the model.
    SwatchModel model;
    list->setModel(&model);
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setIconSize(QSize(DpiManager::Scale(32), DpiManager::Scale(32)));
    // Five cells of 64 need a width of 320. A cell is 56 high and the list at most 70, so one row
    // fits in full and a second does not.
    list->setGridSize(QSize(DpiManager::Scale(64), DpiManager::Scale(56)));
    list->setMaximumHeight(DpiManager::Scale(70));
    // Needs the model in place, since the index comes from it; the third swatch is shown as the
    // current one.
    list->setCurrentIndex(model.index(2, 0));
    layout->addWidget(list);

    // A dock with its title bar, one collapsed below it.
    auto* dock = new DockWidget(QStringLiteral("DockProperties"), QStringLiteral("Properties"), &window);
    auto* titlebar = new TitlebarWidget(dock);
    titlebar->SetContentsMargins(DpiManager::Scale(3), DpiManager::Scale(3), DpiManager::Scale(3),
                                 DpiManager::Scale(3));
    // The title bar is created for the dock and handed over before the dock joins the window.
    dock->SetTitlebar(titlebar);
    auto* content = new QWidget(dock);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(new QLabel(QStringLiteral("Brush options")));
    auto* opacity = new Spinbox;
    opacity->setRange(0, 100);
    opacity->setValue(80);
    opacity->SetHorizontalPolicyMinimumExpanding();
    opacity->SetValueBarEnabled(true);
    contentLayout->addWidget(opacity);
    contentLayout->addStretch();
    dock->SetWidget(content, true);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    auto* colorsDock = new DockWidget(QStringLiteral("DockColors"), QStringLiteral("Color Set"), &window);
    auto* colorsTitle = new TitlebarWidget(colorsDock);
    colorsDock->SetTitlebar(colorsTitle);
    auto* colorsContent = new QWidget(colorsDock);
    // A layout built with a widget as its parent installs itself there and is owned by it, so no
    // pointer is kept.
    new QVBoxLayout(colorsContent);
    colorsDock->SetWidget(colorsContent, false);
    window.addDockWidget(Qt::RightDockWidgetArea, colorsDock);
    // Collapsed last, once title bar, content and place in the window are settled.
    colorsDock->SetCollapsed(true);

    // 560 by 520 at multiplier 1, 840 by 780 at 1.5, which is why the second picture must come out
    // larger in both directions.
    window.resize(DpiManager::Scale(560), DpiManager::Scale(520));
    window.show();
    // Showing only queues layout and paint work; handling the events gives the widgets their final
    // places. The second round does the same after the bar is raised above the canvas.
    QCoreApplication::processEvents();
    bar->raise();
    QCoreApplication::processEvents();
    // The image holds its own pixels and stays valid after the window is destroyed on return.
    const QImage picture = window.grab().toImage();
    picture.save(test_support::output_dir() + QLatin1Char('/') + file);
    // The style sheet belongs to the whole application, so it is cleared to keep it from restyling
    // widgets of later tests.
    qApp->setStyleSheet(QString());
    Settings().remove(QStringLiteral("app_settings"));
    return picture;
}

} // namespace

TEST(WidgetGallery, EveryWidgetAtTwoScales)
{
    // The first scale ends when its call returns, so the two runs do not mix. The file names carry
    // the resulting DPI: 96 * 1.5 = 144.
    const QImage normal = build_and_grab(1.0f, QStringLiteral("widget_gallery_96dpi.png"));
    const QImage large = build_and_grab(1.5f, QStringLiteral("widget_gallery_144dpi.png"));
    // A null image has width and height 0, so this is checked before the sizes are compared.
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_GT(large.width(), normal.width());
    EXPECT_GT(large.height(), normal.height());
}
