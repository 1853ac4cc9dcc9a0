// The pictures File > Save As writes with the paper hidden, read back by readers of their own: a format with
// transparency keeps the clear ground the canvas shows, one without it gets a white ground, never black.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "files/psd_test_support.h"

#include "actions/actions.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/panel_layers.h"
#include "support/file_dialog_answer.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using main_window_test::in_painter;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

// A straight colour as the files hold it.
struct Straight {
    int r = 0, g = 0, b = 0, a = 0;
};

std::string text(const Straight& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

int worst(const Straight& x, const Straight& y)
{
    return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b), std::abs(x.a - y.a)});
}

Straight read_pixel(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

// The composite picture of a PSD file, as psd-tools reads it.
QImage psd_composite(const QString& path)
{
    const QJsonObject file = psd_test::psd_tools_read(path);
    const QByteArray rgba = QByteArray::fromHex(file["composite"].toString().toLatin1());
    const int w = file["width"].toInt(), h = file["height"].toInt();
    if (w <= 0 || h <= 0 || rgba.size() != w * h * 4)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(rgba.constData()), w, h, w * 4, QImage::Format_RGBA8888)
        .copy();
}

} // namespace

// A stroke, the Canvas row's eye clicked off, then Save As .jpg, .bmp, .png, .tif and .psd through the
// dialog. The corner, where no paint lies, is white in the JPEG and the BMP and clear in the others; the
// stroke's middle is the canvas's colour there, over white where the format has no transparency.
TEST(MainWindowFlatSave, APictureSavedWithThePaperHiddenHasAWhiteOrAClearGroundNeverBlack)
{
    test_support::clear_settings();
    MainWindow window;
    main_window_test::KeyRouter router(window);
    test_support::MessageRecorder messages;
    window.StartPeriodicUpdate();
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    window.SetupNewArtwork(320, 240, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 320, 240));
    Painter* painter = painter_of(window);
    QWidget* canvas = window.GetCanvasWidget();
    in_painter(window,
               [](Painter* p) { p->GetToolManager()->SelectBrush(ToolId::AQUARELLE_PAINT_WATERCOLOR); });
    ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(canvas, painter, 40.0f, 120.0f, 280.0f, 120.0f));

    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* eye = panel->findChild<QAbstractButton*>("checkboxBgLayer");
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(eye->isVisible());
    ASSERT_TRUE(eye->isChecked()) << "the paper shows at the start";
    QTest::mouseClick(eye, Qt::LeftButton);

    // What the canvas shows once the paper has gone: the corner clear, the stroke's middle painted.
    const auto canvas_at = [&](int x, int y) {
        Straight c;
        in_painter(window, [&](Painter* p) {
            const ColorAPremul pixel = p->GetCanvas()->GetImage()->GetColors()[std::size_t(y) * 320 + x];
            c.a = pixel.a;
            if (pixel.a > 0) {
                c.r = std::min(255, int(pixel.r * 255.0f / pixel.a + 0.5f));
                c.g = std::min(255, int(pixel.g * 255.0f / pixel.a + 0.5f));
                c.b = std::min(255, int(pixel.b * 255.0f / pixel.a + 0.5f));
            }
        });
        return c;
    };
    Straight corner;
    ASSERT_TRUE(wait_until(
        [&]() {
            corner = canvas_at(0, 0);
            return corner.a == 0;
        },
        60000))
        << "the paper still shows after the eye's click: the corner is " << text(corner);
    window.grab().save(test_support::output_dir() + "/flat_save_paper_hidden.png");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        bool clear;    // the format keeps transparency
        int tolerance; // a lossy format's drift
    };
    const Case cases[] = {
        {"hidden.jpg", false, 8}, {"hidden.bmp", false, 1}, {"hidden.png", true, 2},
        {"hidden.tif", true, 2},  {"hidden.psd", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        {
            const std::unique_ptr<QTimer> answer(test_support::answer_file_dialog("FileDialogSaveAs", path));
            window.activateWindow();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(
                wait_until([&]() { return QFileInfo::exists(path) && !window.IsProcessing(); }, 60000))
                << "Save As wrote no " << c.name;
            ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        }
        // The save dried the wet paint: this is the canvas the file holds.
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
        const Straight paint = canvas_at(160, 120);
        ASSERT_GT(paint.a, 0) << "the stroke is not on the canvas";
        ASSERT_LT(paint.a, 255) << "the stroke lets no ground through";
        // The stroke's colour laid on white, as a sheet shows it.
        const auto on_white = [&](int v) { return (v * paint.a + 255 * (255 - paint.a) + 127) / 255; };
        const Straight paintOnWhite{on_white(paint.r), on_white(paint.g), on_white(paint.b), 255};
        const QImage read = QFileInfo(path).suffix() == "psd" ? psd_composite(path) : QImage(path);
        ASSERT_FALSE(read.isNull()) << "the file cannot be read back";
        ASSERT_EQ(read.size(), QSize(320, 240));
        const Straight fileCorner = read_pixel(read, 0, 0);
        const Straight filePaint = read_pixel(read, 160, 120);
        if (c.clear) {
            EXPECT_EQ(fileCorner.a, 0) << "the corner is " << text(fileCorner);
            EXPECT_LE(worst(filePaint, paint), c.tolerance)
                << "the stroke is " << text(filePaint) << " in the file, " << text(paint) << " on the canvas";
        } else {
            EXPECT_LE(worst(fileCorner, Straight{255, 255, 255, 255}), c.tolerance)
                << "the corner is " << text(fileCorner);
            EXPECT_LE(worst(filePaint, paintOnWhite), c.tolerance)
                << "the stroke is " << text(filePaint) << " in the file, " << text(paintOnWhite)
                << " on white";
        }
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}
