// New artwork, scene settings and crop through the real window and its painter thread, the dialogs
// driven as a user would drive them.
#include "qt/main_window/main_window.h"

#include "actions/fluid_undo_layout.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/auto_saver.h"
#include "qt/canvas/corona_field_editor.h"
#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/panel_navigator.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <new>

using test_support::wait_until;

namespace {

using test_support::MessageRecorder;

// Runs the action once the dialog shows, polling without blocking its modal loop.
void when_shown(DialogNewArtworkBase* dialog, std::function<void(Ui_DialogNewArtworkBase*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, action]() {
        if (!dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog->GetUi());
    });
    timer->start();
}

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

// Reads the document in the painter thread and waits for the answer.
template <class T> T in_painter(MainWindow& window, std::function<T(PainterQtInterface*)> read)
{
    PainterQtInterface* painter = window.GetPainter();
    std::atomic<bool> done{false};
    T result{};
    painter->ExecuteInPainterThread(
        [&]() {
            result = read(painter);
            done = true;
        },
        "");
    EXPECT_TRUE(wait_until([&]() { return done.load(); }, 60000));
    return result;
}

struct Frame {
    int width = 0, height = 0, margin = 0, layers = 0;
    float resolution = 0.0f;
    int units = -1;
    bool layerSizesMatch = false;
};

Frame frame_of(MainWindow& window)
{
    return in_painter<Frame>(window, [](PainterQtInterface* p) {
        Frame f;
        Canvas* canvas = p->GetCanvas();
        LayerManager* layers = p->GetLayerManager();
        f.width = canvas->GetWidth();
        f.height = canvas->GetHeight();
        f.margin = canvas->mSafeBoundary;
        f.resolution = canvas->mResolution;
        f.units = int(canvas->mUnits);
        f.layers = layers->GetLayerCount();
        f.layerSizesMatch = true;
        for (int i = 0; i < f.layers; ++i) {
            auto* layer = dynamic_cast<LayerFluid*>(layers->GetLayerByIndex(i));
            if (!layer || layer->GetImage()->GetWidth() != f.width ||
                layer->GetImage()->GetHeight() != f.height)
                f.layerSizesMatch = false;
        }
        return f;
    });
}

void new_artwork(MainWindow& window, double width, double height, int dpi)
{
    when_shown(window.GetNewArtworkDialog(), [=](Ui_DialogNewArtworkBase* ui) {
        ui->radiobuttonPx->click();
        ui->spinboxDpi->setValue(dpi);
        ui->spinboxWidth->setValue(width);
        ui->spinboxHeight->setValue(height);
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    window.CreateNewArtwork();
    const QString size = QString("%1 x %2 pixels").arg(width).arg(height);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains(size); }, 60000))
        << window.windowTitle().toStdString();
}

class MainWindowArtwork : public ::testing::Test {
protected:
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }
};

} // namespace

TEST_F(MainWindowArtwork, NewArtworkHasTheChosenSizeAndCancelKeepsTheOldOne)
{
    MainWindow window;
    start(window);
    new_artwork(window, 1000, 800, 300);
    Frame f = frame_of(window);
    EXPECT_EQ(f.width, 1000);
    EXPECT_EQ(f.height, 800);
    EXPECT_EQ(f.margin, 0);
    EXPECT_FLOAT_EQ(f.resolution, 300.0f);
    EXPECT_EQ(f.units, 0);
    EXPECT_EQ(f.layers, 1);
    EXPECT_TRUE(f.layerSizesMatch);
    // A new artwork has nothing to save.
    EXPECT_FALSE(window.windowTitle().contains("*"));
    window.grab().save(test_support::output_dir() + "/main_window_new_artwork.png");

    // Cancel in the dialog changes nothing.
    bool shown = false;
    when_shown(window.GetNewArtworkDialog(), [&](Ui_DialogNewArtworkBase* ui) {
        shown = true;
        ui->spinboxWidth->setValue(300);
        ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    window.CreateNewArtwork();
    ASSERT_TRUE(wait_until([&]() { return shown; }));
    QTest::qWait(300);
    f = frame_of(window);
    EXPECT_EQ(f.width, 1000);
    EXPECT_EQ(f.height, 800);
}

TEST_F(MainWindowArtwork, SceneSettingsResizeEveryLayerAndMarkTheArtworkChanged)
{
    MainWindow window;
    start(window);
    new_artwork(window, 1000, 800, 72);
    in_painter<bool>(window, [](PainterQtInterface* p) {
        p->GetLayerManager()->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
        return true;
    });

    bool shown = false;
    when_shown(window.GetResizeArtworkDialog(), [&](Ui_DialogNewArtworkBase* ui) {
        shown = true;
        // The dialog starts from the picture, with the aspect lock on.
        EXPECT_EQ(ui->spinboxWidth->text(), "1000");
        EXPECT_EQ(ui->spinboxHeight->text(), "800");
        EXPECT_TRUE(ui->checkboxKeepAspectRatio->isChecked());
        ui->spinboxWidth->setValue(500);
        EXPECT_EQ(ui->spinboxHeight->text(), "400");
        ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    window.ResizeArtwork();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("500 x 400 pixels"); }, 60000))
        << window.windowTitle().toStdString();
    const Frame f = frame_of(window);
    EXPECT_EQ(f.width, 500);
    EXPECT_EQ(f.height, 400);
    EXPECT_EQ(f.layers, 2);
    EXPECT_TRUE(f.layerSizesMatch);
    EXPECT_TRUE(wait_until([&]() { return window.windowTitle().contains("*"); }));
    // The resize took a safety copy first.
    EXPECT_TRUE(AutoSaver::Instance().Exists());

    // Cancel in the scene settings changes nothing.
    shown = false;
    when_shown(window.GetResizeArtworkDialog(), [&](Ui_DialogNewArtworkBase* ui) {
        shown = true;
        ui->spinboxWidth->setValue(100);
        ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    window.ResizeArtwork();
    ASSERT_TRUE(shown);
    QTest::qWait(300);
    EXPECT_EQ(frame_of(window).width, 500);
}

// The scene settings start from the picture's own resolution, not from the one the last new artwork
// was made with: a picture opened at 150 DPI after a new artwork at 300, and a new artwork whose
// centimetres are shown at its own 300 DPI while the stored one is the default 72. Accepted unchanged,
// the dialog leaves the picture as it was.
TEST_F(MainWindowArtwork, SceneSettingsShowThePicturesOwnResolution)
{
    MainWindow window;
    start(window);
    new_artwork(window, 1000, 800, 300);
    QTemporaryDir folder;
    const QString picture = folder.filePath("scan.png");
    {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(qRgb(200, 180, 120));
        const int dotsPerMeter = int(std::lround(150 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        ASSERT_TRUE(image.save(picture));
    }

    struct Case {
        const char* name;
        std::function<void()> make;
        int dpi;
        QString width, height;
        int units;
    };
    const Case cases[] = {
        {"opened at 150 DPI after a new artwork at 300",
         [&]() {
             window.OpenArtwork(picture, true);
             ASSERT_TRUE(
                 wait_until([&]() { return window.windowTitle().contains("600 x 400 pixels"); }, 60000))
                 << window.windowTitle().toStdString();
         },
         150, "600", "400", 0},
        {"a new artwork at 300 DPI in centimetres, 72 stored",
         [&]() {
             Settings settings;
             settings.beginGroup("new");
             settings.setValue("dpi", 72);
             settings.endGroup();
             window.SetupNewArtwork(1200.0f, 600.0f, 300, 1, 0);
             ASSERT_TRUE(wait_until([&]() { return frame_of(window).width == 1200; }, 60000));
         },
         300, "10.16", "5.08", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.make());
        ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing(); }, 60000));
        const Frame before = frame_of(window);
        // A picture file keeps its resolution in whole dots per metre: 150 DPI reads back as 150.01.
        ASSERT_NEAR(before.resolution, float(c.dpi), 0.05f);
        bool shown = false;
        when_shown(window.GetResizeArtworkDialog(), [&](Ui_DialogNewArtworkBase* ui) {
            shown = true;
            EXPECT_EQ(ui->spinboxDpi->value(), c.dpi);
            EXPECT_EQ(ui->spinboxWidth->text(), c.width);
            EXPECT_EQ(ui->spinboxHeight->text(), c.height);
            window.GetResizeArtworkDialog()->grab().save(
                test_support::output_dir() + QString("/main_window_scene_settings_%1dpi.png").arg(c.dpi));
            ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        window.ResizeArtwork();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(wait_until([&]() { return !window.IsProcessing(); }, 60000));
        const Frame after = frame_of(window);
        EXPECT_NEAR(after.resolution, float(c.dpi), 0.05f) << "an unchanged dialog keeps the resolution";
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(after.units, c.units);
    }
}

// A size no canvas can have is refused before anything changes and said as such; a size the machine has
// no memory for (the undo snapshot's allocation fails once) goes back to the previous size with the memory
// text. Either way the document keeps its layers at the size it had.
TEST_F(MainWindowArtwork, AnImpossibleSizeIsRefusedAndALackOfMemoryRevertsAndSaysSo)
{
    struct Case {
        const char* name;
        bool failAllocation;
        float width, height;
        QString message;
        bool keepsSavedState;
    };
    const Case cases[] = {
        {"a side beyond the limit", false, 40000.0f, 40000.0f,
         "A canvas of 40000 x 40000 pixels cannot be made: each side is from 1 to 32768 pixels, and the "
         "canvas at most 536 million pixels.",
         true},
        {"no memory", true, 1200.0f, 900.0f,
         "Could not allocate enough memory for a new canvas (1200 x 900 pixels), reverting to previous size "
         "(1000 x 800 pixels).",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        MainWindow window;
        start(window);
        new_artwork(window, 1000, 800, 72);
        in_painter<bool>(window, [](PainterQtInterface* p) {
            p->GetLayerManager()->CreateNewLayerFluid(ColorA<unsigned char>(0, 0, 0, 0));
            p->SetSaved(false);
            return true;
        });
        const bool savedBefore = window.GetPainter()->IsSaved();
        auto failures = std::make_shared<std::atomic<int>>(c.failAllocation ? 1 : 0);
        FluidLayersBuffer::SetAllocationHookForTest([failures](std::size_t) {
            if (failures->fetch_sub(1) > 0)
                throw std::bad_alloc();
        });
        const bool taken = window.ResizeArtwork(c.width, c.height, 72, 0, 0);
        EXPECT_EQ(taken, c.failAllocation);
        ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
        // The painter's work is over once a call queued behind it has run.
        in_painter<bool>(window, [](PainterQtInterface*) { return true; });
        FluidLayersBuffer::SetAllocationHookForTest({});
        EXPECT_EQ(messages.messages, QStringList{c.message});
        const Frame f = frame_of(window);
        EXPECT_EQ(f.width, 1000);
        EXPECT_EQ(f.height, 800);
        EXPECT_EQ(f.layers, 2);
        EXPECT_TRUE(f.layerSizesMatch);
        if (c.keepsSavedState) {
            EXPECT_EQ(window.GetPainter()->IsSaved(), savedBefore);
        }
        AutoSaver::Instance().RemoveFiles();
    }
}

TEST_F(MainWindowArtwork, CropCommandTogglesAndKeepsItsCheckMark)
{
    MainWindow window;
    start(window);
    CoronaFieldEditor* editor = window.GetCoronaFieldEditor();
    ASSERT_NE(editor, nullptr);
    QAction crop(nullptr);
    crop.setCheckable(true);
    window.SetCropAction(&crop);
    // The mark shows the field editor's own mode, switched by each command.
    window.CropPicture();
    EXPECT_TRUE(editor->IsCropMode());
    EXPECT_TRUE(crop.isChecked());
    window.CropPicture();
    EXPECT_FALSE(editor->IsCropMode());
    EXPECT_FALSE(crop.isChecked());
    window.SetCropAction(nullptr);
}

TEST_F(MainWindowArtwork, TheMarginIsAddedOnEverySide)
{
    MainWindow window;
    start(window);
    // A resolution of 0 keeps the one the set-up gives the canvas.
    window.SetupNewArtwork(1000.0f, 800.0f, 0, 2, 50);
    ASSERT_TRUE(wait_until([&]() { return frame_of(window).width == 1100; }, 60000));
    Frame f = frame_of(window);
    EXPECT_EQ(f.height, 900);
    EXPECT_EQ(f.margin, 50);
    EXPECT_FLOAT_EQ(f.resolution, 72.0f);
    EXPECT_EQ(f.units, 2);

    window.ResizeArtwork(3000.0f, 2000.0f, 150, 1, 10);
    ASSERT_TRUE(wait_until([&]() { return frame_of(window).width == 3020; }, 60000));
    f = frame_of(window);
    EXPECT_EQ(f.height, 2020);
    EXPECT_EQ(f.margin, 10);
    EXPECT_FLOAT_EQ(f.resolution, 150.0f);
    EXPECT_EQ(f.units, 1);
    EXPECT_TRUE(f.layerSizesMatch);
}

TEST_F(MainWindowArtwork, NavigatorDockShowsTheCanvasAndFollowsANewArtwork)
{
    MainWindow window;
    start(window);
    PanelNavigator* panel = window.GetNavigatorPanel();
    ASSERT_NE(panel, nullptr);
    // Docked, the panel sits in a scroll area inside its dock.
    EXPECT_EQ(DockWidget::Around(panel), window.GetDocks()[2]);
    NavigatorWidget* navigator = panel->GetNavigatorWidget();
    ASSERT_TRUE(wait_until([&]() { return navigator->GetCanvasRect() == QRect(0, 0, 2000, 1500); }));
    ASSERT_TRUE(wait_until([&]() { return !navigator->GetThumbnailSize().isEmpty(); }))
        << "navigator " << navigator->width() << "x" << navigator->height();

    // The rotation row mirrors the view, and a new artwork's size reaches the thumbnail.
    window.GetPainter()->GetViewport()->SetRotation(30);
    ASSERT_TRUE(wait_until([&]() { return panel->spinboxRotationAngle->value() == 30; }));
    new_artwork(window, 1000, 800, 72);
    EXPECT_TRUE(wait_until([&]() { return navigator->GetCanvasRect() == QRect(0, 0, 1000, 800); }));
}
