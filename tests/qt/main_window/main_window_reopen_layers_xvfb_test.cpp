// A ".tav" saved with any kind of layer current opens again as it was saved: a stroke on the watercolour
// layer, another layer added and made current, Save As, then File > Open of the file. The canvas shows
// what it showed before the save, a click on the painted layer's row shows it still, and a second Save As
// writes every layer's picture as the first one did.
#include "qt/main_window/main_window.h"

#include "main_window_key_router.h"
#include "main_window_painter_support.h"
#include "main_window_watercolour_presets.h"
#include "qt/panels/tool_panels_test_support.h"
#include "question_test_support.h"

#include "actions/actions.h"
#include "core/scoped_guard.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/brush_corona.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "qt/canvas/glwidget.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_layers.h"
#include "support/file_dialog_answer.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace reopen_layers_test {

const int kWidth = 320, kHeight = 240;

// The window on a small new artwork, active, its Layers dock at hand.
struct ReopenWindow {
    ReopenWindow() : router(window) {}

    // Fresh settings, a new artwork of 320 x 240.
    bool Open()
    {
        test_support::clear_settings();
        if (!Show())
            return false;
        window.SetupNewArtwork(kWidth, kHeight, 72, 0, 0);
        if (!wait_until([&]() { return window.windowTitle().contains("320 x 240"); }, 60000))
            return false;
        return main_window_test::ready_to_paint(window, kWidth, kHeight) && Activate();
    }
    // The window shown on whatever its start gives it.
    bool Show()
    {
        window.StartPeriodicUpdate();
        window.resize(1200, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 60000))
            return false;
        if (!wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000))
            return false;
        painter = painter_of(window);
        panel = window.GetLayersPanel();
        view = panel ? panel->findChild<LayersView*>() : nullptr;
        canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
        return view && canvas;
    }
    // Shortcuts reach only the active window, with no modal window in front.
    bool Activate()
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return false;
        return wait_until([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_TRUE(Activate());
        canvas->setFocus();
        QTest::keyClick(canvas, key, modifiers);
    }
    void Click(QWidget* parent, const char* button)
    {
        auto* b = parent->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A click on the name of the row of the layer at that position of the stack (position 0 and the first
    // row are the top layer), waited for until the layer is current.
    void ClickLayerRow(int position)
    {
        const int row = position;
        const QModelIndex index = view->model()->index(row, 2);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        ASSERT_TRUE(wait_until([&]() { return CurrentPosition() == position; }, 60000))
            << "the click on row " << row << " left layer " << CurrentPosition() << " current";
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    int LayerCount()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetLayerCount(); });
        return n;
    }
    int CurrentPosition()
    {
        int n = -1;
        in_painter(window, [&n](Painter* p) { n = p->GetLayerManager()->GetCurrentLayerIndex(); });
        return n;
    }
    LayerType::Enum CurrentKind()
    {
        LayerType::Enum kind = LayerType::Enum(-1);
        in_painter(window, [&kind](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetCurrentLayer())
                kind = layer->GetType();
        });
        return kind;
    }
    int Steps()
    {
        int n = 0;
        in_painter(window, [&n](Painter* p) { n = p->GetActions()->GetCurrentIndex() + 1; });
        return n;
    }
    // A stroke across the canvas with the tool in use; it is over once it is a step of the history.
    void Stroke(float x0, float y0, float x1, float y1)
    {
        ASSERT_TRUE(main_window_test::ready_to_paint(window, kWidth, kHeight));
        const int steps = Steps();
        ASSERT_NO_FATAL_FAILURE(main_window_test::stroke(canvas, painter, x0, y0, x1, y1));
        ASSERT_TRUE(wait_until([&]() { return Steps() > steps; }, 60000)) << "the stroke left no step";
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    bool CoronaDrawing()
    {
        bool drawing = false;
        in_painter(window, [&drawing](Painter* p) {
            drawing = p->GetBrushCorona() && p->GetBrushCorona()->IsDrawing();
        });
        return drawing;
    }
    std::vector<ColorAPremul> CanvasPixels()
    {
        std::vector<ColorAPremul> pixels;
        in_painter(window, [&pixels](Painter* p) {
            const Image* image = p->GetCanvas()->GetImage();
            pixels.assign(image->GetColors(), image->GetColors() + image->GetPixelCount());
        });
        return pixels;
    }
    // The composed canvas once three passes in a row leave it as it is.
    std::vector<ColorAPremul> SettledCanvas()
    {
        std::vector<ColorAPremul> last = CanvasPixels();
        int same = 0;
        const bool settled = wait_until(
            [&]() {
                if (!wait_passes(painter, 1))
                    return false;
                std::vector<ColorAPremul> now = CanvasPixels();
                same = now == last ? same + 1 : 0;
                last.swap(now);
                return same >= 3;
            },
            60000);
        EXPECT_TRUE(settled) << "the canvas kept changing";
        return last;
    }
    // Ctrl+Shift+S with the path typed into the Save As dialog; over once the file is written.
    void SaveAs(const QString& path)
    {
        const QDateTime before = QFileInfo(path).lastModified();
        const std::unique_ptr<QTimer> answer(test_support::answer_file_dialog("FileDialogSaveAs", path));
        ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        ASSERT_TRUE(wait_until(
            [&]() {
                QFileInfo file(path);
                file.refresh();
                // A layered picture is written as a copy; the title names a ".tav" only.
                return file.exists() && file.lastModified() != before && !window.IsProcessing() &&
                       (file.suffix() != "tav" || window.windowTitle().contains(file.fileName()));
            },
            60000))
            << "the save did not write " << path.toStdString() << "; the title says "
            << window.windowTitle().toStdString();
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    // Ctrl+O with the path typed into the open dialog; over once the file's layers are in.
    void OpenFile(const QString& path)
    {
        QSignalSpy ends(&window, &MainWindow::ProcessingEnd);
        const std::unique_ptr<QTimer> no(main_window_test::answer_no_to_questions(&window));
        const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogOpen", path));
        ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_O, Qt::ControlModifier));
        ASSERT_TRUE(wait_until(
            [&]() {
                return ends.count() > 0 && !window.IsProcessing() && !QApplication::activeModalWidget() &&
                       window.windowTitle().contains(QFileInfo(path).fileName());
            },
            60000))
            << "the open of " << path.toStdString() << " did not end; the title says "
            << window.windowTitle().toStdString();
        ASSERT_TRUE(main_window_test::ready_to_paint(window, kWidth, kHeight));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter));
    }
    void Shot(const std::string& name)
    {
        QCoreApplication::processEvents();
        window.grab().save(test_support::output_dir() + "/" + QString::fromStdString(name) + ".png");
    }

    MainWindow window;
    main_window_test::KeyRouter router;
    Painter* painter = nullptr;
    PanelLayers* panel = nullptr;
    LayersView* view = nullptr;
    GLWidget* canvas = nullptr;
    test_support::MessageRecorder messages;
};

// The layers' pictures a ".tav" holds, by entry name.
std::map<std::string, QImage> layer_pictures(const QString& path)
{
    std::map<std::string, QImage> pictures;
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << path.toStdString() << " is no archive";
    const QRegularExpression name(QStringLiteral("^layer[0-9]+\\.png$"));
    for (const QString& entry : zip.getFileNameList()) {
        if (!name.match(entry).hasMatch() || !zip.setCurrentFile(entry))
            continue;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        pictures[entry.toStdString()] =
            QImage::fromData(file.readAll(), "PNG").convertToFormat(QImage::Format_ARGB32);
        file.close();
    }
    zip.close();
    return pictures;
}

int worst_difference(const std::vector<ColorAPremul>& a, const std::vector<ColorAPremul>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1000;
    int worst = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        worst = std::max({worst, std::abs(a[k].a - b[k].a), std::abs(a[k].r - b[k].r),
                          std::abs(a[k].g - b[k].g), std::abs(a[k].b - b[k].b)});
    return worst;
}

int worst_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qAlpha(p[x]) - qAlpha(q[x])), std::abs(qRed(p[x]) - qRed(q[x])),
                              std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return worst;
}

// Pixels of the picture with any paint on them.
int painted(const QImage& picture)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            n += qAlpha(p[x]) > 0;
    }
    return n;
}

enum class Kind { WATERCOLOUR, BITMAP, VECTOR, CORONA };

// A watercolour stroke on the first layer, then the layer of that kind added on top of it with a stroke
// of its own where it takes one, and current.
void paint_and_add(ReopenWindow& w, Kind kind)
{
    ASSERT_NO_FATAL_FAILURE(w.Click(w.window.GetBrushesPanel(), "buttonPaintWatercolor"));
    ASSERT_TRUE(wait_until(
        [&]() { return w.painter->GetToolManager()->mActiveToolId == ToolId::AQUARELLE_PAINT_WATERCOLOR; },
        60000));
    ASSERT_EQ(w.LayerCount(), 1);
    ASSERT_EQ(w.CurrentKind(), LayerType::FLUID);
    ASSERT_NO_FATAL_FAILURE(w.Stroke(40.0f, 60.0f, 280.0f, 180.0f));
    switch (kind) {
    case Kind::WATERCOLOUR:
        ASSERT_NO_FATAL_FAILURE(w.Click(w.panel, "buttonNew"));
        ASSERT_TRUE(wait_until([&]() { return w.LayerCount() == 2; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        break;
    case Kind::BITMAP:
    case Kind::VECTOR:
        ASSERT_NO_FATAL_FAILURE(w.Click(w.panel, "buttonNewEditable"));
        ASSERT_TRUE(wait_until(
            [&]() {
                return w.CurrentKind() == LayerType::EDITABLE &&
                       w.painter->GetToolManager()->mActiveToolId == ToolId::VORLE;
            },
            60000));
        ASSERT_NO_FATAL_FAILURE(w.Stroke(60.0f, 200.0f, 260.0f, 40.0f));
        // A bitmap layer is what Layer > Convert to Bitmap makes of the vector layer.
        if (kind == Kind::BITMAP) {
            QAction* convert = main_window_test::menu_action(w.window, "menuLayers_convert_to_bitmap");
            ASSERT_NE(convert, nullptr);
            ASSERT_TRUE(convert->isEnabled());
            convert->trigger();
            ASSERT_TRUE(wait_until([&]() { return w.CurrentKind() == LayerType::BITMAP; }, 60000))
                << "the vector layer was not converted";
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        }
        break;
    case Kind::CORONA:
        ASSERT_NO_FATAL_FAILURE(w.Click(w.panel, "buttonNewCorona"));
        ASSERT_TRUE(wait_until([&]() { return w.CurrentKind() == LayerType::CORONA; }, 60000));
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        ASSERT_TRUE(wait_until([&]() { return !w.CoronaDrawing(); }, 60000)) << "the render went on";
        break;
    }
    ASSERT_EQ(w.LayerCount(), 2);
}

} // namespace reopen_layers_test

using reopen_layers_test::ReopenWindow;

// With each kind of layer current at the save: a watercolour stroke on the first layer, the other layer
// added (with a stroke of its own where it takes one) and current, Ctrl+Shift+S, Ctrl+O of that file.
TEST(MainWindowReopenLayers, ATavSavedWithAnyKindOfLayerCurrentOpensAsSaved)
{
    using reopen_layers_test::Kind;
    using reopen_layers_test::layer_pictures;
    using reopen_layers_test::painted;
    using reopen_layers_test::worst_difference;
    const struct {
        const char* name;
        Kind kind;
    } rows[] = {{"watercolour", Kind::WATERCOLOUR},
                {"bitmap", Kind::BITMAP},
                {"vector", Kind::VECTOR},
                {"corona", Kind::CORONA}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString first = QFileInfo(dir.filePath("v.tav")).absoluteFilePath();
        const QString second = QFileInfo(dir.filePath("v2.tav")).absoluteFilePath();
        ReopenWindow w;
        ASSERT_TRUE(w.Open());
        // The other layer comes on top of the painted one.
        const int paintedPosition = 1;
        ASSERT_NO_FATAL_FAILURE(paint_and_add(w, r.kind));
        const LayerType::Enum savedWith = w.CurrentKind();
        const std::vector<ColorAPremul> shown = w.SettledCanvas();
        w.Shot(std::string("reopen_layers_") + r.name + "_saved");
        ASSERT_NO_FATAL_FAILURE(w.SaveAs(first));
        const std::map<std::string, QImage> saved = layer_pictures(first);
        ASSERT_EQ(saved.size(), 2u);
        const QImage& strokePicture = saved.at("layer" + std::to_string(paintedPosition) + ".png");
        ASSERT_GT(painted(strokePicture), 1000) << "the file lacks the watercolour stroke";

        ASSERT_NO_FATAL_FAILURE(w.OpenFile(first));
        // Bitmap layers are saved as watercolour layers; any other kind comes back current as it was.
        EXPECT_EQ(w.CurrentKind(), r.kind == Kind::BITMAP ? LayerType::FLUID : savedWith);
        const std::vector<ColorAPremul> opened = w.SettledCanvas();
        w.Shot(std::string("reopen_layers_") + r.name + "_opened");
        EXPECT_LE(worst_difference(opened, shown), 2) << "the canvas after the open";

        ASSERT_NO_FATAL_FAILURE(w.SaveAs(second));
        const std::map<std::string, QImage> again = layer_pictures(second);
        ASSERT_EQ(again.size(), saved.size());
        for (const auto& entry : saved) {
            SCOPED_TRACE(entry.first);
            ASSERT_EQ(again.count(entry.first), 1u);
            EXPECT_LE(worst_difference(again.at(entry.first), entry.second), 2)
                << "painted pixels: first save " << painted(entry.second) << ", second save "
                << painted(again.at(entry.first));
        }

        // The painted layer made current by its row: it shows as it did.
        ASSERT_NO_FATAL_FAILURE(w.ClickLayerRow(paintedPosition));
        const std::vector<ColorAPremul> picked = w.SettledCanvas();
        w.Shot(std::string("reopen_layers_") + r.name + "_row_clicked");
        EXPECT_LE(worst_difference(picked, shown), 2) << "the canvas after a click on the painted row";
        for (const QString& m : w.messages.messages)
            EXPECT_TRUE(m.contains("saved as watercolour layers") && r.kind == Kind::BITMAP)
                << m.toStdString();
    }
}

namespace reopen_layers_test {

// Pixels of two pictures of one size whose channels differ by more than 1 % (2 of 255).
int differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += std::max({std::abs(qAlpha(p[x]) - qAlpha(q[x])), std::abs(qRed(p[x]) - qRed(q[x])),
                           std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))}) > 2;
    }
    return n;
}

} // namespace reopen_layers_test

// The program's own PSD opens as the picture it holds: a stroke, a new layer at Opacity 50 with a stroke,
// Save As p.png and p.psd, Ctrl+O p.psd, Save As pre.png: the two pictures are the same, on the grained
// paper the artwork was painted on, and the top layer's Opacity box says 50 again.
TEST(MainWindowReopenLayers, ItsOwnPsdOpensAsThePictureItHolds)
{
    using reopen_layers_test::differing;
    QTemporaryDir dir;
    const QString png = QFileInfo(dir.filePath("p.png")).absoluteFilePath();
    const QString psd = QFileInfo(dir.filePath("p.psd")).absoluteFilePath();
    const QString reopened = QFileInfo(dir.filePath("pre.png")).absoluteFilePath();
    ReopenWindow w;
    ASSERT_TRUE(w.Open());
    ASSERT_NO_FATAL_FAILURE(paint_and_add(w, reopen_layers_test::Kind::WATERCOLOUR));
    auto* opacity = w.panel->findChild<QSpinBox*>("spinboxOpacity");
    ASSERT_NE(opacity, nullptr);
    QTest::mouseClick(opacity, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return opacity->hasFocus(); }, 60000));
    QTest::keyClick(opacity, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(opacity, "50");
    QTest::keyClick(opacity, Qt::Key_Return);
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    ASSERT_NO_FATAL_FAILURE(w.Stroke(60.0f, 200.0f, 260.0f, 40.0f));
    w.SettledCanvas();
    ASSERT_NO_FATAL_FAILURE(w.SaveAs(png));
    ASSERT_NO_FATAL_FAILURE(w.SaveAs(psd));
    ASSERT_NO_FATAL_FAILURE(w.OpenFile(psd));
    ASSERT_EQ(w.LayerCount(), 2);
    w.SettledCanvas();
    w.Shot("reopen_layers_own_psd_opened");
    ASSERT_NO_FATAL_FAILURE(w.SaveAs(reopened));

    const QImage before = QImage(png).convertToFormat(QImage::Format_ARGB32);
    const QImage after = QImage(reopened).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(before.size(), QSize(reopen_layers_test::kWidth, reopen_layers_test::kHeight));
    EXPECT_EQ(differing(before, after), 0) << "of " << before.width() * before.height() << " pixels";
    EXPECT_EQ(opacity->value(), 50) << "the top layer's opacity";
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join(" | ").toStdString();
}

// The recovery copy of an artwork with a vector layer current, taken back at the next start ("Open"
// in the start's question): the canvas shows what it showed when the copy was written.
TEST(MainWindowReopenLayers, ARecoveryCopyWrittenWithAVectorLayerCurrentComesBackAsItWas)
{
    using reopen_layers_test::worst_difference;
    QTemporaryDir dir;
    const QString path = QFileInfo(dir.filePath("v.tav")).absoluteFilePath();
    std::vector<ColorAPremul> shown;
    {
        ReopenWindow w;
        ASSERT_TRUE(w.Open());
        ASSERT_NO_FATAL_FAILURE(paint_and_add(w, reopen_layers_test::Kind::VECTOR));
        shown = w.SettledCanvas();
        ASSERT_NO_FATAL_FAILURE(w.SaveAs(path));
        w.window.close();
        ASSERT_TRUE(wait_until([&]() { return !w.window.isVisible(); }, 60000));
    }
    // What a run that ended without its normal end leaves behind.
    const QString copy = AutoSaver::Instance().GetFilePath();
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(path, copy));
    const ScopedGuard removeCopy([]() { AutoSaver::Instance().RemoveFiles(); });

    bool offered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&offered]() {
        QWidget* box = question_test::visible_dialog_named("AutosaveQuestion");
        if (QAbstractButton* open = question_test::button_of(box, "Open")) {
            offered = true;
            open->click();
        }
    });
    answer.start(30);
    ReopenWindow w;
    ASSERT_TRUE(w.Show());
    ASSERT_TRUE(wait_until([&]() { return offered; }, 60000)) << "the start offered no copy";
    ASSERT_TRUE(wait_until(
        [&]() {
            return !w.window.IsProcessing() && w.window.windowTitle().contains("*") && w.LayerCount() == 2;
        },
        60000))
        << "the copy did not open: " << w.window.windowTitle().toStdString();
    ASSERT_TRUE(
        main_window_test::ready_to_paint(w.window, reopen_layers_test::kWidth, reopen_layers_test::kHeight));
    ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
    EXPECT_EQ(w.CurrentKind(), LayerType::EDITABLE);
    const std::vector<ColorAPremul> opened = w.SettledCanvas();
    w.Shot("reopen_layers_recovery_copy");
    EXPECT_LE(worst_difference(opened, shown), 2) << "the canvas of the recovered copy";
    EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
}

namespace reopen_layers_test {

// The mean colour of the canvas over the pixels the picture paints, straight, per channel.
std::array<double, 3> mean_colour_under(const std::vector<ColorAPremul>& canvas, const QImage& picture)
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    std::int64_t n = 0;
    if (canvas.size() != std::size_t(picture.width()) * std::size_t(picture.height()))
        return sum;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const ColorAPremul& c = canvas[std::size_t(y) * std::size_t(picture.width()) + std::size_t(x)];
            if (qAlpha(p[x]) == 0 || c.a == 0)
                continue;
            sum[0] += 255.0 * c.r / c.a;
            sum[1] += 255.0 * c.g / c.a;
            sum[2] += 255.0 * c.b / c.a;
            ++n;
        }
    }
    for (double& s : sum)
        s = n ? s / double(n) : 0.0;
    return sum;
}

} // namespace reopen_layers_test

// The first start's artwork, its tool and its first preset ("Wet Wash") as they come, one drag and
// Ctrl+Shift+S while the stroke is still wet, then Ctrl+O of the file: the stroke shows in the colour it
// had, on the program's engine and on the SIMD one. The paint goes on flowing meanwhile, so the
// stroke's mean colour is judged, not each pixel.
TEST(MainWindowReopenLayers, AWetStrokeOfTheFirstArtworkReopensInItsColour)
{
    using reopen_layers_test::layer_pictures;
    using reopen_layers_test::mean_colour_under;
    using reopen_layers_test::painted;
    for (const char* engine : {"", "simdmp"}) {
        SCOPED_TRACE(*engine ? engine : "the engine of the first start");
        QTemporaryDir dir;
        const QString path = QFileInfo(dir.filePath("v.tav")).absoluteFilePath();
        test_support::clear_settings();
        tool_panels_test::install_shipped_brushes({QStringLiteral("Watercolor")});
        const ScopedGuard brushes([]() { tool_panels_test::clear_brushes(); });
        ReopenWindow w;
        ASSERT_TRUE(w.Show());
        ASSERT_TRUE(main_window_test::ready_to_paint(w.window, 2000, 1500));
        if (*engine) {
            w.painter->SwitchEngine(QString::fromLatin1(engine));
            ASSERT_TRUE(wait_until([&]() { return w.painter->GetEngineType() == 3; }, 60000))
                << "the engine is still " << w.painter->GetEngineType();
            ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        }
        ASSERT_TRUE(w.Activate());
        ASSERT_EQ(w.CurrentKind(), LayerType::FLUID);
        ASSERT_EQ(w.painter->GetToolManager()->mActiveToolId, ToolId::AQUARELLE_PAINT_WATERCOLOR);
        int row = -1;
        ASSERT_NO_FATAL_FAILURE(main_window_test::pick_watercolour_preset(w.window, "Wet Wash", &row));
        ASSERT_EQ(row, 0) << "the first preset is not the wash";
        const int steps = w.Steps();
        ASSERT_NO_FATAL_FAILURE(
            main_window_test::stroke(w.canvas, w.painter, 400.0f, 600.0f, 1400.0f, 750.0f));
        ASSERT_TRUE(wait_until([&]() { return w.Steps() > steps; }, 60000)) << "the stroke left no step";
        ASSERT_TRUE(main_window_test::painter_caught_up(w.painter));
        const std::vector<ColorAPremul> shown = w.CanvasPixels();
        w.Shot(std::string("reopen_layers_wet_saved") + engine);
        ASSERT_NO_FATAL_FAILURE(w.SaveAs(path));
        const std::map<std::string, QImage> saved = layer_pictures(path);
        ASSERT_EQ(saved.count("layer0.png"), 1u);
        const QImage& stroke = saved.at("layer0.png");
        ASSERT_GT(painted(stroke), 1000) << "the file lacks the stroke";

        ASSERT_NO_FATAL_FAILURE(w.OpenFile(path));
        const std::vector<ColorAPremul> opened = w.CanvasPixels();
        w.Shot(std::string("reopen_layers_wet_opened") + engine);
        const std::array<double, 3> before = mean_colour_under(shown, stroke);
        const std::array<double, 3> after = mean_colour_under(opened, stroke);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(after[std::size_t(c)], before[std::size_t(c)], 3.0)
                << "channel "
                << "RGB"[c] << ": the stroke showed (" << before[0] << ", " << before[1] << ", " << before[2]
                << ") before the save, (" << after[0] << ", " << after[1] << ", " << after[2]
                << ") after the open";
        EXPECT_TRUE(w.messages.messages.isEmpty()) << w.messages.messages.join("\n").toStdString();
    }
}
