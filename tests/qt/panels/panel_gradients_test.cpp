// The colour panel's construction, arrangement, colour road and lifetime, with a real painter thread
// where the palette is involved.
#include "panel_gradients_test_support.h"

#include "qt/main_window/main_window_painter_support.h"

#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/widget_states.h"
#include "support/test_support.h"

#include "qt/widgets/widget_test_support.h"

#include <QSignalSpy>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using gradients_test::GradientsDock;
using gradients_test::palette_colour;
using gradients_test::palette_setting;
using gradients_test::store_palette_setting;
using test_support::wait_until;

namespace {

class PanelGradientsTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { test_support::clear_settings(); }
};

// Joins a panel to a real painter in its thread, as the main window does.
struct JoinedPanel {
    painter_test::ThreadedPainter painter;
    GradientsDock dock;

    JoinedPanel()
    {
        EXPECT_TRUE(painter.InitializeSmall(64, 48));
        dock.panel->SetPainter(painter.painter);
        dock.panel->PainterInitializationFinished();
    }
    ~JoinedPanel()
    {
        // The painter goes first in the program too: the panel then writes no palette.
        dock.panel->SetPainter(nullptr);
    }
};

int trailing_spacers(QBoxLayout* layout)
{
    int n = 0;
    for (int i = layout->count() - 1; i >= 0 && layout->itemAt(i)->spacerItem(); --i)
        ++n;
    return n;
}

} // namespace

TEST_F(PanelGradientsTest, FormKeepsItsNamesOrderAndGrid)
{
    QWidget named;
    named.setObjectName("SomethingElse");
    Ui_PanelGradients form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), "SomethingElse");
    QWidget unnamed;
    Ui_PanelGradients form2;
    form2.setupUi(&unnamed);
    EXPECT_EQ(unnamed.objectName(), "PanelGradients");
    EXPECT_EQ(unnamed.minimumWidth(), 214);

    // Column 0 stays empty; the rows are label, slider, spin box.
    struct Cell {
        QWidget* widget;
        int row, column;
    } cells[] = {{form2.labelHueRed, 0, 1},   {form2.sliderHueRed, 0, 2},   {form2.spinboxHueRed, 0, 3},
                 {form2.labelSatGreen, 1, 1}, {form2.sliderSatGreen, 1, 2}, {form2.spinboxSatGreen, 1, 3},
                 {form2.labelLumBlue, 2, 1},  {form2.sliderLumBlue, 2, 2},  {form2.spinboxLumBlue, 2, 3},
                 {form2.spacerWidget, 3, 2}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        const int index = form2.gridLayout_2->indexOf(c.widget);
        ASSERT_GE(index, 0);
        int row = -1, column = -1, rs = 0, cs = 0;
        form2.gridLayout_2->getItemPosition(index, &row, &column, &rs, &cs);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
    // Tab goes hue or red, saturation or green, lightness or blue (a box's own line edit aside).
    auto nextBox = [&](QWidget* from) -> QWidget* {
        for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
            if (w == form2.spinboxHueRed || w == form2.spinboxSatGreen || w == form2.spinboxLumBlue)
                return w;
        return nullptr;
    };
    EXPECT_EQ(nextBox(form2.spinboxHueRed), form2.spinboxSatGreen);
    EXPECT_EQ(nextBox(form2.spinboxSatGreen), form2.spinboxLumBlue);
    EXPECT_EQ(form2.color->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(form2.sliderHueRed->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(form2.spinboxHueRed->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(form2.layoutColorSelectorC->contentsMargins().top(), 160);
}

TEST_F(PanelGradientsTest, StartsFromTheStoredViewAndWritesItBack)
{
    struct Case {
        QVariant kind, model;
        int wantKind, wantModel;
    } cases[] = {
        {QVariant(), QVariant(), 2, 1}, {7, 0, 2, 0}, {-1, 1, 2, 1}, {1, 5, 1, 1}, {0, QVariant("x"), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toString().toStdString() + " / " + c.model.toString().toStdString());
        test_support::clear_settings();
        if (c.kind.isValid())
            store_palette_setting("color_selector_type", c.kind);
        if (c.model.isValid())
            store_palette_setting("color_type", c.model);
        {
            GradientsDock dock;
            EXPECT_EQ(dock.panel->GetSelectorKind(), c.wantKind);
            EXPECT_EQ(dock.panel->GetColorModel(), c.wantModel);
            ASSERT_TRUE(dock.panel->GetColorSelector());
            EXPECT_EQ(dock.panel->GetColorSelector()->objectName(), "colorSelectorC");
            EXPECT_EQ(dock.panel->GetRgbAction()->isChecked(), c.wantModel == 0);
            EXPECT_EQ(dock.ui()->labelHueRed->text(), c.wantModel == 0 ? "R" : "H");
            // Kind 0 with the rows hidden would show nothing: the rows come up.
            EXPECT_FALSE(c.wantKind == 0 && dock.ui()->frameSliders->isHidden());
        }
        EXPECT_EQ(palette_setting("color_selector_type").toInt(), c.wantKind);
        EXPECT_EQ(palette_setting("color_type").toInt(), c.wantModel);
    }
    EXPECT_EQ(GradientsDock().panel->sizeHint(), QSize(200, 300));
}

TEST_F(PanelGradientsTest, WithoutTitlebarTheStoredSelectorStillShows)
{
    store_palette_setting("color_selector_type", 1);
    store_palette_setting("radio_button_mode", 1);
    store_palette_setting("color_type", 0);
    GradientsDock dock(false);
    EXPECT_EQ(dock.panel->GetCircleAction(), nullptr);
    ColorSelectorInterface* selector = dock.panel->GetColorSelector();
    ASSERT_TRUE(selector);
    EXPECT_TRUE(dynamic_cast<ColorSelectorClassicG*>(selector)) << "green: channel 2 of RGB";
    EXPECT_FALSE(selector->isHidden());
    EXPECT_TRUE(dock.panel->IsGraphicSelectorChosen());
    // It is still laid out by width.
    dock.SetPanelWidth(150);
    EXPECT_EQ(dock.panel->GetLayoutMode(), 1);
    dock.SetPanelWidth(300);
    EXPECT_EQ(dock.panel->GetLayoutMode(), 2);
    EXPECT_EQ(dock.panel->minimumHeight(), 150);
}

TEST_F(PanelGradientsTest, ArrangementFollowsWidthAndDpi)
{
    store_palette_setting("visible_sliders", true);
    store_palette_setting("color_selector_type", 0);
    struct Case {
        float dpi;
        int width;
        int mode;
        int minimumHeight;
    } cases[] = {{96, 183, 1, 138}, {96, 184, 2, 88}, {192, 367, 1, 276}, {192, 368, 2, 176}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.width));
        DpiScope dpi(1.0f, c.dpi);
        GradientsDock dock(true, QSize(500, 500));
        dock.SetPanelWidth(c.width);
        ASSERT_EQ(dock.panel->width(), c.width);
        EXPECT_EQ(dock.panel->GetLayoutMode(), c.mode);
        EXPECT_EQ(dock.panel->minimumHeight(), c.minimumHeight);
        EXPECT_EQ(dock.ui()->sliderHueRed->isHidden(), c.mode == 1);
        EXPECT_EQ(dock.ui()->spinboxSatGreen->IsValueBarEnabled(), c.mode == 1);
        EXPECT_EQ(dock.ui()->horizontalLayoutSliders->direction(),
                  c.mode == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // Rows only, wide: one stretch ends the button column, never two; narrow: none.
        EXPECT_EQ(trailing_spacers(dock.ui()->verticalLayoutColorButtons), c.mode == 1 ? 0 : 1);
        dock.panel->UpdateLayout(true);
        EXPECT_EQ(trailing_spacers(dock.ui()->verticalLayoutColorButtons), c.mode == 1 ? 0 : 1);
        EXPECT_EQ(dock.panel->sizeHint(), QSize(200, 300));
    }
    // With a selector the column ends in no spacer and the minimum height is that of the selector.
    store_palette_setting("color_selector_type", 2);
    GradientsDock dock;
    dock.SetPanelWidth(300);
    EXPECT_EQ(trailing_spacers(dock.ui()->verticalLayoutColorButtons), 0);
    EXPECT_EQ(dock.panel->minimumHeight(), 150);
}

TEST_F(PanelGradientsTest, ColourRoadReachesRowsSelectorAndPalette)
{
    JoinedPanel joined;
    PanelGradients* panel = joined.dock.panel;
    Painter* painter = joined.painter.painter;
    EXPECT_EQ(joined.dock.colour(), QColor("#1765B3"));
    EXPECT_EQ(palette_colour(painter).rgb(), QColor("#1765B3").rgb());
    EXPECT_EQ(panel->GetColorSelector()->GetColor().rgb(), QColor("#1765B3").rgb());

    QSignalSpy written(panel, &PanelGradients::ParametersChanged);
    QSignalSpy changed(panel, &PanelGradients::CColorChanged);
    struct Case {
        QColor colour;
        std::array<int, 3> rows;
    } cases[] = {
        {QColor(255, 0, 0), {0, 255, 255}},
        {QColor(0, 0, 255), {240, 255, 255}},
        // A grey has no hue: the hue row stays at 0.
        {QColor(128, 128, 128), {0, 0, 128}},
        {QColor::fromHsv(300, 100, 200), {300, 100, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        written.clear();
        changed.clear();
        panel->SetBasicColor(c.colour);
        EXPECT_EQ(joined.dock.rows(), c.rows);
        EXPECT_EQ(joined.dock.sliders(), c.rows);
        EXPECT_EQ(palette_colour(painter).rgb(), c.colour.rgb());
        EXPECT_EQ(palette_colour(painter).alpha(), 255);
        EXPECT_EQ(written.count(), 1);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().first().value<QColor>().rgb(), c.colour.rgb());
        // The same colour again changes nothing and says nothing.
        panel->SetBasicColor(c.colour);
        EXPECT_EQ(written.count(), 1);
        EXPECT_EQ(changed.count(), 1);
    }

    // A user's edit of a row becomes the colour, the palette and the selector's colour.
    panel->SetBasicColor(QColor(255, 0, 0));
    joined.dock.ui()->sliderLumBlue->setValue(128);
    EXPECT_EQ(joined.dock.colour().rgb(), QColor::fromHsv(0, 255, 128).rgb());
    EXPECT_EQ(palette_colour(painter).rgb(), QColor::fromHsv(0, 255, 128).rgb());
    joined.dock.ui()->spinboxHueRed->setValue(120);
    EXPECT_EQ(joined.dock.colour().rgb(), QColor::fromHsv(120, 255, 128).rgb());
    EXPECT_EQ(joined.dock.ui()->sliderHueRed->value(), 120);
    EXPECT_EQ(panel->GetColorSelector()->GetColor().rgb(), QColor::fromHsv(120, 255, 128).rgb());

    // The painter's signals, emitted in its thread, arrive queued: a clicked colour (mix mode off) and
    // a step of the hue row.
    joined.painter.Run([painter] { emit painter->ColorClicked(QColor::fromHsv(200, 100, 150)); });
    ASSERT_TRUE(
        wait_until([&] { return joined.dock.colour().rgb() == QColor::fromHsv(200, 100, 150).rgb(); }));
    joined.painter.Run([painter] { emit painter->ColorValueChanged(1, 0, -1); });
    ASSERT_TRUE(wait_until([&] { return joined.dock.rows() == std::array<int, 3>{222, 100, 135}; }));
    EXPECT_EQ(palette_colour(painter).rgb(), QColor::fromHsv(222, 100, 135).rgb());
}

TEST_F(PanelGradientsTest, PaletteWriteKeepsAlphaAndWaitsForThePainter)
{
    painter_test::ThreadedPainter painter;
    ASSERT_TRUE(painter.InitializeSmall(64, 48));
    painter.Run([&] { painter.painter->GetColors().SetBasicColor(ColorA<unsigned char>(1, 2, 3, 77)); });
    GradientsDock dock;
    dock.panel->SetPainter(painter.painter);
    QSignalSpy written(dock.panel, &PanelGradients::ParametersChanged);
    // Before the set-up the panel edits only itself.
    dock.panel->SetBasicColor(QColor(10, 20, 30));
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(palette_colour(painter.painter), QColor(3, 2, 1, 77));
    dock.panel->PainterInitializationFinished();
    EXPECT_EQ(palette_colour(painter.painter), QColor(0x17, 0x65, 0xB3, 77));
    dock.panel->SetPainter(nullptr);
}

TEST_F(PanelGradientsTest, ModelSwitchesNeverSwallowTheNextEdit)
{
    JoinedPanel joined;
    PanelGradients* panel = joined.dock.panel;
    Ui_PanelGradients* ui = joined.dock.ui();
    // HSL hue 300 to RGB: the hue row is clamped and then shows red; the colour itself stays.
    const QColor violet = QColor::fromHsv(300, 200, 200);
    panel->SetBasicColor(violet);
    panel->GetRgbAction()->trigger();
    EXPECT_EQ(joined.dock.colour().rgb(), violet.rgb());
    EXPECT_EQ(joined.dock.rows(), (std::array<int, 3>{violet.red(), violet.green(), violet.blue()}));
    EXPECT_EQ(ui->labelHueRed->text(), "R");
    EXPECT_EQ(ui->spinboxHueRed->toolTip(), "Red");
    EXPECT_EQ(ui->sliderHueRed->maximum(), 255);

    // Black from HSL to RGB changes no row; typing red afterwards must still give red.
    panel->GetHslAction()->trigger();
    panel->SetBasicColor(QColor(0, 0, 0));
    panel->GetRgbAction()->trigger();
    ui->spinboxHueRed->setValue(255);
    EXPECT_EQ(joined.dock.colour().rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(palette_colour(joined.painter.painter).rgb(), QColor(255, 0, 0).rgb());

    // A grey's hue write leaves the hue row at 0; the next user edit of that row is a colour.
    panel->GetHslAction()->trigger();
    panel->SetBasicColor(QColor(100, 100, 100));
    ui->spinboxSatGreen->setValue(255);
    ui->spinboxHueRed->setValue(120);
    EXPECT_EQ(joined.dock.colour().rgb(), QColor::fromHsv(120, 255, 100).rgb());
}

TEST_F(PanelGradientsTest, SettersFromOtherThreadsArriveThroughTheEventLoop)
{
    JoinedPanel joined;
    PanelGradients* panel = joined.dock.panel;
    std::atomic<bool> posted{false};
    joined.painter.Run([&] {
        panel->SetBasicColor(QColor(1, 200, 3));
        panel->SetBasicColorWithoutUndo(QColor(4, 5, 250));
        posted = true;
    });
    ASSERT_TRUE(posted);
    // Runs in the GUI thread, in posting order.
    ASSERT_TRUE(wait_until([&] { return joined.dock.colour().rgb() == QColor(4, 5, 250).rgb(); }));
    EXPECT_EQ(palette_colour(joined.painter.painter).rgb(), QColor(4, 5, 250).rgb());

    // Gradient slots change nothing; the undo history keeps recording.
    QSignalSpy changed(panel, &PanelGradients::CColorChanged);
    panel->SetGradient(Gradient(QColor(0, 0, 0, 0)));
    panel->SwitchOnGradient();
    panel->SetGradientWithoutUndo(Gradient(QColor(0, 0, 0, 0)));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(joined.painter.painter->IsRecordingBlocked());
    EXPECT_EQ(joined.dock.colour().rgb(), QColor(4, 5, 250).rgb());
}

TEST_F(PanelGradientsTest, ColourButtonsSwapAndTheDialogCancelKeepsTheColour)
{
    JoinedPanel joined;
    PanelGradients* panel = joined.dock.panel;
    QSignalSpy clicked(panel, &PanelGradients::ColorClicked);
    panel->SetBgColor(QColor(9, 9, 9));
    panel->SetBasicColor(QColor(200, 10, 10));
    joined.dock.ui()->colorBg->click();
    EXPECT_EQ(joined.dock.colour().rgb(), QColor(9, 9, 9).rgb());
    EXPECT_EQ(joined.dock.ui()->colorBg->GetColor().rgb(), QColor(200, 10, 10).rgb());
    EXPECT_TRUE(joined.dock.ui()->colorBg->isHidden());
    EXPECT_EQ(clicked.count(), 1);

    // The colour dialog, cancelled by the user.
    QTimer::singleShot(50, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    joined.dock.ui()->color->click();
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(joined.dock.colour().rgb(), QColor(9, 9, 9).rgb());
}

TEST_F(PanelGradientsTest, RemembersTheBasicColour)
{
    {
        JoinedPanel joined;
        joined.dock.panel->SetBasicColor(QColor(12, 34, 56));
        ApplicationSettings::Instance().SaveAll();
    }
    JoinedPanel joined;
    EXPECT_EQ(joined.dock.colour(), QColor("#1765B3"));
    ApplicationSettings::Instance().GetWidgetSettings(joined.dock.panel)->Load();
    EXPECT_EQ(joined.dock.colour().rgb(), QColor(12, 34, 56).rgb());
    EXPECT_EQ(palette_colour(joined.painter.painter).rgb(), QColor(12, 34, 56).rgb());
}

TEST_F(PanelGradientsTest, CallbacksEndWithThePanel)
{
    painter_test::ThreadedPainter painter;
    ASSERT_TRUE(painter.InitializeSmall(64, 48));
    auto dock = std::make_unique<GradientsDock>();
    PanelGradients* panel = dock->panel;
    panel->SetPainter(painter.painter);
    panel->PainterInitializationFinished();
    QPointer<PanelGradients> watch(panel);
    // A colour posted from the painter thread that arrives after the panel has gone.
    painter.Run([&] { panel->SetBasicColor(QColor(7, 8, 9)); });
    dock.reset();
    ASSERT_FALSE(watch);

    // Every road that reached the panel, fired after it has gone (AddressSanitizer watches).
    {
        DpiScope dpi(1.0f, 144.0f);
        QCoreApplication::processEvents();
    }
    painter.Run([&] {
        emit painter.painter->ColorValueChanged(1, -1, 1);
        emit painter.painter->ColorClicked(QColor(1, 2, 3));
        painter.painter->SetCurrentColor(QColor(4, 5, 6));
    });
    emit painter.painter->ColorValueChanged(1, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(palette_colour(painter.painter).rgb(), QColor(4, 5, 6).rgb());
}

TEST_F(PanelGradientsTest, WindowCallbacksEndWithThePanel)
{
    auto window = std::make_unique<MainWindow>();
    window->StartPeriodicUpdate();
    window->show();
    ASSERT_TRUE(wait_until([&] { return window->windowTitle().contains("TavrineArtwork.tav"); }));
    QPointer<PanelGradients> panel(window->GetGradientsPanel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(wait_until([&] { return panel->IsPainterReady(); }));
    auto* painter = static_cast<Painter*>(window->GetPainter());
    // A picked colour reaches the panel ...
    main_window_test::in_painter(*window, [](Painter* p) { p->SetCurrentColor(QColor(30, 60, 90)); });
    ASSERT_TRUE(wait_until([&] { return panel->GetBasicColor().rgb() == QColor(30, 60, 90).rgb(); }));
    // ... and nothing once the panel has gone: a pick, the step keys' signal, a DPI change.
    delete panel.data();
    ASSERT_FALSE(panel);
    EXPECT_EQ(window->GetGradientsPanel(), nullptr);
    main_window_test::in_painter(*window, [](Painter* p) {
        p->SetCurrentColor(QColor(1, 2, 3));
        emit p->ColorValueChanged(1, 1, 1);
        emit p->ColorClicked(QColor(4, 5, 6));
    });
    emit painter->ColorValueChanged(-1, 0, 0);
    {
        DpiScope dpi(1.0f, 144.0f);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(palette_colour(painter).rgb(), QColor(1, 2, 3).rgb());
    main_window_test::answer_no_to_questions(window.get());
    window->close();
    window.reset();
}

TEST_F(PanelGradientsTest, TheWindowBringsBackTheLastColourAtTheNextStart)
{
    auto run = [](const std::function<void(MainWindow&, PanelGradients*)>& step) {
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&] { return window.windowTitle().contains("TavrineArtwork.tav"); }));
        PanelGradients* panel = window.GetGradientsPanel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(wait_until([&] { return panel->IsPainterReady(); }));
        step(window, panel);
        main_window_test::answer_no_to_questions(&window);
        window.close();
        // The close asks about the artwork first and ends a turn later: the settings are written then.
        ASSERT_TRUE(wait_until([&] { return !window.isVisible(); }, 60000));
    };
    run([](MainWindow&, PanelGradients* panel) {
        EXPECT_EQ(panel->GetBasicColor(), QColor("#1765B3"));
        panel->SetBasicColor(QColor(200, 120, 40));
    });
    run([](MainWindow& window, PanelGradients* panel) {
        EXPECT_EQ(panel->GetBasicColor().rgb(), QColor(200, 120, 40).rgb());
        EXPECT_EQ(palette_colour(static_cast<Painter*>(window.GetPainter())).rgb(),
                  QColor(200, 120, 40).rgb());
    });
}

// The panel's entry is top-level and so not resettable: a reset of every widget state to its default
// leaves the colour the user chose.
TEST_F(PanelGradientsTest, AResetOfAllWidgetStatesLeavesTheChosenColour)
{
    GradientsDock dock;
    ColorButton* button = dock.ui()->color;
    dock.panel->SetBasicColor(QColor(12, 34, 56));
    QCoreApplication::processEvents();
    ASSERT_EQ(button->GetColor().rgb(), QColor(12, 34, 56).rgb());
    ApplicationSettings::Instance().ResetAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->GetColor().rgb(), QColor(12, 34, 56).rgb());
    EXPECT_EQ(dock.colour().rgb(), QColor(12, 34, 56).rgb());
}
