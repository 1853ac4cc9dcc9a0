// Flat pictures (PNG, JPEG, BMP, TIFF, GIF, WebP) through the real window and its painter thread: exported,
// read by Pillow, opened and imported again; files that do not decode change nothing; a save that the system
// refuses half-way keeps the file it was to replace.
#include "qt/main_window/main_window.h"

#include "main_window_document_state.h"
#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/memory_status.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/transform_overlay.h"
#include "support/archive_test_support.h"
#include "support/file_size_limit.h"
#include "support/fixed_brush_preset.h"
#include "support/message_recorder.h"
#include "support/psd_header.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest/QTest>

#include <Magick++.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

using main_window_test::answer_no_to_questions;
using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// A dropped or imported picture waits in the canvas's transform overlay: a click on its "Ok" places it.
bool confirm_placement(MainWindow& window)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    if (!canvas || !wait_until(
                       [&]() {
                           auto* overlay = qobject_cast<TransformOverlay*>(canvas->GetTransformOverlay());
                           return overlay && overlay->isVisible() && overlay->GetOkButton()->isVisible();
                       },
                       60000))
        return false;
    QTest::mouseClick(static_cast<TransformOverlay*>(canvas->GetTransformOverlay())->GetOkButton(),
                      Qt::LeftButton);
    return true;
}

using Document = main_window_test::DocumentState;
using main_window_test::expect_same_document;

Document document_of(MainWindow& window)
{
    return main_window_test::document_state(window);
}

// The canvas as the window shows it, without the safe margin.
QImage canvas_picture(MainWindow& window)
{
    QImage picture;
    in_painter(window, [&picture](Painter* painter) {
        Canvas* canvas = painter->GetCanvas();
        // A view of the painter's opaque pixels, copied while the painter waits.
        picture = to_qimage_const_box_format(*canvas->GetImage(), QImage::Format_ARGB32, canvas->GetSafeBox())
                      .convertToFormat(QImage::Format_RGB888);
    });
    return picture;
}

// The top layer's pixels (premultiplied), as straight RGB over black.
QImage top_layer_picture(MainWindow& window)
{
    QImage picture;
    in_painter(window, [&picture](Painter* painter) {
        Image* image = static_cast<LayerBitmap*>(painter->GetLayerManager()->GetLayerByIndex(0))->GetImage();
        picture = to_qimage_const_format(*image, QImage::Format_ARGB32_Premultiplied)
                      .convertToFormat(QImage::Format_RGB888);
    });
    return picture;
}

struct Difference {
    int largest = 256;
    double mean = 256.0;
};

// Channel differences of two RGB pictures; the largest possible when their sizes differ.
Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size() || a.isNull())
        return d;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    d.largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const int v = std::abs(int(p[i]) - int(q[i]));
            d.largest = std::max(d.largest, v);
            sum += v;
        }
    }
    d.mean = sum / (double(x.width()) * x.height() * 3.0);
    return d;
}

// A file read by Pillow rather than by the Qt plugins that wrote it: its format, the largest step of its
// first JPEG quantisation table (1 to 2 at quality 99, far more at the usual 75) and its pixels as RGB.
struct Decoded {
    std::string format;
    int largestQuantStep = 0;
    QImage picture;
    std::string error;
};

Decoded read_with_pillow(const QString& path)
{
    static const char* script = R"(
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
q = getattr(im, "quantization", None) or {}
head = {"format": im.format, "width": im.size[0], "height": im.size[1],
        "quant": max(q[0]) if 0 in q else 0}
sys.stdout.buffer.write(json.dumps(head).encode() + b"\n" + im.convert("RGB").tobytes())
)";
    Decoded decoded;
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        decoded.error = python.readAllStandardError().toStdString();
        return decoded;
    }
    const QByteArray out = python.readAllStandardOutput();
    const int end = out.indexOf('\n');
    const QJsonObject head = QJsonDocument::fromJson(out.left(end)).object();
    decoded.format = head["format"].toString().toStdString();
    decoded.largestQuantStep = head["quant"].toInt();
    const int w = head["width"].toInt(), h = head["height"].toInt();
    const QByteArray pixels = out.mid(end + 1);
    if (w <= 0 || h <= 0 || pixels.size() != w * h * 3) {
        decoded.error = "unexpected output of the reader";
        return decoded;
    }
    decoded.picture = QImage(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(decoded.picture.scanLine(y), pixels.constData() + std::size_t(y) * w * 3,
                    std::size_t(w) * 3);
    return decoded;
}

// A file dropped on the window from a file manager: pictures are imported onto the canvas.
void drop_file(MainWindow& window, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MainWindowFormats : public ::testing::Test {
protected:
    // No new-artwork offer at start, whose modal dialog no one here answers.
    void SetUp() override { test_support::clear_settings(); }
    void TearDown() override { AutoSaver::Instance().RemoveFiles(); }

    void Start()
    {
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        answer_no_to_questions(&window);
    }

    // A new artwork of that size, ready for input.
    void NewArtwork(int width, int height)
    {
        window.SetupNewArtwork(float(width), float(height), 72, 0, 0);
        const QString size = QString("%1 x %2").arg(width).arg(height);
        ASSERT_TRUE(wait_until(
            [&]() {
                return window.windowTitle().contains(size) && !window.IsProcessing() &&
                       painter_of(window)->GetToolManager()->mEnabled.load();
            },
            60000));
        ASSERT_TRUE(wait_passes(painter_of(window), 2));
    }

    // Imports the picture file (dropped on the window) and waits for its layer and its one undo step (the
    // layer with its paint).
    void Import(const QString& path)
    {
        const Document before = document_of(window);
        drop_file(window, path);
        ASSERT_TRUE(confirm_placement(window));
        ASSERT_TRUE(wait_until(
            [&]() {
                const Document now = document_of(window);
                return now.layers == before.layers + 1 && now.steps == before.steps + 1;
            },
            60000))
            << "layers " << document_of(window).layers << ", steps " << document_of(window).steps;
        ASSERT_TRUE(wait_passes(painter_of(window), 2));
    }

    MainWindow window;
    test_support::MessageRecorder messages;
};

// An opaque picture of coloured noise, which no format can store in a few bytes.
QImage noise_picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 state = 12345u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb(int(state >> 24), int((state >> 16) & 255), int((state >> 8) & 255));
        }
    }
    return picture;
}

struct Format {
    const char* suffix;
    const char* format;
    // Largest and mean channel difference allowed between what was shown and what the file holds.
    int largest;
    double mean;
};

} // namespace

// The painted canvas exported in each format, read back by Pillow, opened as a new artwork of its
// size and imported as a new layer.
TEST_F(MainWindowFormats, PicturesExportOpenAndImportInEveryFormat)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(NewArtwork(320, 240));
    // The brush paints with the fixed soft preset of the tests, whatever the preset list starts on: the
    // tolerances of the lossy format below are those of its even stroke.
    in_painter(window, [](Painter* p) {
        BrushAquarellePaintInterface* brush = p->GetBrushAquarellePaintWatercolor();
        brush->SetBrushPreset(fixed_watercolour_preset());
        brush->GetSizeParameter()->SetValue(40.0f);
    });
    QWidget* canvas = window.GetCanvasWidget();
    main_window_test::stroke(canvas, painter_of(window), 40, 60, 280, 180);
    main_window_test::stroke(canvas, painter_of(window), 60, 200, 260, 40);
    // The paint stops flowing, so that what is compared stays put.
    in_painter(window, [](Painter* p) {
        p->GetFluid()->GetParams().GetParameters().GetBool(FluidParameterIds::mPaused)->SetValue(true);
    });
    ASSERT_TRUE(wait_passes(painter_of(window), 3));

    const Format formats[] = {
        {"png", "PNG", 0, 0.0},
        // Quality 99; the colour is kept at half resolution, which shows at the stroke's dark rim.
        {"jpg", "JPEG", 48, 1.5},
        {"bmp", "BMP", 0, 0.0},
        {"tif", "TIFF", 0, 0.0},
    };
    QTemporaryDir folder;
    QImage shown;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.suffix);
        const QString path = folder.filePath(QString("painted.") + f.suffix);
        std::atomic<bool> done{false};
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000))
            << messages.messages.join("\n").toStdString();
        // The first save dries the paint into its layer: what the canvas shows after it is what is written.
        if (shown.isNull()) {
            shown = canvas_picture(window);
            shown.save(test_support::output_dir() + "/main_window_formats_painted.png");
        }
        const Decoded decoded = read_with_pillow(path);
        ASSERT_FALSE(decoded.picture.isNull()) << decoded.error;
        EXPECT_EQ(decoded.format, f.format);
        EXPECT_EQ(decoded.picture.size(), QSize(320, 240));
        if (std::string(f.suffix) == "jpg") {
            EXPECT_LE(decoded.largestQuantStep, 2) << "written at quality 99";
        }
        const Difference d = difference(decoded.picture, shown);
        EXPECT_LE(d.largest, f.largest);
        EXPECT_LE(d.mean, f.mean);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();

    for (const Format& f : formats) {
        SCOPED_TRACE(f.suffix);
        const QString path = folder.filePath(QString("painted.") + f.suffix);
        const QImage file = read_with_pillow(path).picture;

        window.OpenArtwork(path, true);
        // The last export made its file the current one: the open is over once the imported layer is gone.
        ASSERT_TRUE(wait_until(
            [&]() {
                return window.GetCurrentFilename() == path && !window.IsProcessing() &&
                       document_of(window).layers == 1;
            },
            60000))
            << messages.messages.join("\n").toStdString();
        ASSERT_TRUE(wait_passes(painter_of(window), 3));
        const Document opened = document_of(window);
        EXPECT_EQ(opened.size, QSize(320, 240));
        EXPECT_EQ(opened.layers, 1);
        EXPECT_EQ(opened.steps, -1) << "a fresh history";
        EXPECT_TRUE(opened.title.contains(QString("painted.") + f.suffix)) << opened.title.toStdString();
        // The opened picture is a fluid layer over the paper, which shows through it by a few levels.
        const Difference open = difference(canvas_picture(window), file);
        EXPECT_LE(open.largest, 8);
        EXPECT_LE(open.mean, 2.0);

        ASSERT_NO_FATAL_FAILURE(Import(path));
        // Of the canvas's size, the picture lands on whole pixels: the layer holds its bytes.
        const Difference imported = difference(top_layer_picture(window), file);
        EXPECT_LE(imported.largest, 2);
        EXPECT_LE(imported.mean, 0.5);
        EXPECT_EQ(window.GetCurrentFilename(), path);
    }
    window.grab().save(test_support::output_dir() + "/main_window_formats_imported.png");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}

// A flat picture keeps its resolution in whole dots per metre, rounded on the way out and snapped to
// the whole number on the way in: it reopens at the resolution it was made with.
TEST_F(MainWindowFormats, AFlatPictureReopensAtItsOwnResolution)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    for (const int dpi : {72, 150, 300}) {
        SCOPED_TRACE(dpi);
        window.SetupNewArtwork(200.0f, 100.0f, dpi, 0, 0);
        ASSERT_TRUE(wait_until(
            [&]() {
                float resolution = 0.0f;
                in_painter(window, [&](Painter* p) { resolution = p->GetCanvas()->mResolution; });
                return window.windowTitle().contains("200 x 100") && !window.IsProcessing() &&
                       resolution == float(dpi);
            },
            60000));
        const QString path = folder.filePath(QString("flat_%1.png").arg(dpi));
        std::atomic<bool> done{false};
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000));
        EXPECT_EQ(QImage(path).dotsPerMeterX(), int(std::lround(dpi / 0.0254)));

        window.SetupNewArtwork(300.0f, 300.0f, 96, 0, 0);
        ASSERT_TRUE(wait_until(
            [&]() { return window.windowTitle().contains("300 x 300") && !window.IsProcessing(); }, 60000));
        window.OpenArtwork(path, true);
        ASSERT_TRUE(wait_until(
            [&]() { return window.windowTitle().contains("200 x 100") && !window.IsProcessing(); }, 60000));
        float reopened = 0.0f;
        in_painter(window, [&](Painter* p) { reopened = p->GetCanvas()->mResolution; });
        EXPECT_FLOAT_EQ(reopened, float(dpi));
    }
}

namespace {

// A PNG's signature and header chunk, then a text chunk that declares 900 MB and holds a few bytes.
QByteArray png_with_chunk_past_its_end(const QByteArray& png)
{
    QByteArray bytes = png.left(8 + 25);
    const char length[4] = {char(0x35), char(0xa4), char(0xe9), char(0x00)}; // 900,000,000
    bytes.append(length, 4);
    bytes.append("tEXtComment", 11);
    bytes.append('\0');
    bytes.append("a few bytes");
    return bytes;
}

} // namespace

// Files named as pictures whose bytes are no picture, or only its first bytes: opened or imported, they
// leave the document as it was and say so.
TEST_F(MainWindowFormats, PicturesThatDoNotDecodeLeaveTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(NewArtwork(200, 150));
    QTemporaryDir folder;
    const QImage noise = noise_picture(120, 90);
    const QString content = folder.filePath("content.png");
    ASSERT_TRUE(noise.save(content));
    ASSERT_NO_FATAL_FAILURE(Import(content));
    const Document before = document_of(window);
    ASSERT_FALSE(before.saved);

    for (const char* suffix : {"png", "jpg", "bmp", "tif"}) {
        const QString whole = folder.filePath(QString("whole.") + suffix);
        ASSERT_TRUE(noise.save(whole, nullptr, 90));
        const QByteArray bytes = read_bytes(whole);
        struct Case {
            QString name;
            QByteArray bytes;
            QString reason = {};
        };
        // A file whose content is a picture that does not decode whole is told damaged, in the program's
        // words; one that is no picture at all, only that it cannot be opened.
        const QString damaged = QStringLiteral("The file is damaged or incomplete.");
        std::vector<Case> cases = {
            {"words", "these bytes are no picture at all"},
            // The first bytes only, cut before any pixel.
            {"truncated", bytes.left(40), damaged},
        };
        if (QLatin1String(suffix) == QLatin1String("png")) {
            // A header that reads and pixel data that end half-way: the decoder itself fails.
            cases.push_back({"cut in the pixels", bytes.left(bytes.size() / 2), damaged});
            // The header, then a text chunk that declares 900 MB and holds a few bytes: refused before the
            // PNG library takes what it declares.
            cases.push_back(
                {"a chunk longer than the file", png_with_chunk_past_its_end(bytes),
                 QStringLiteral("A part of the picture declares more data than the file holds.")});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(suffix) + " " + c.name.toStdString());
            const QString path = QFileInfo(folder.filePath(c.name + "." + suffix)).absoluteFilePath();
            write_bytes(path, c.bytes);

            messages.messages.clear();
            window.OpenArtwork(path, true);
            ASSERT_TRUE(
                wait_until([&]() { return !messages.messages.isEmpty() && !window.IsProcessing(); }, 60000));
            EXPECT_EQ(messages.messages.join(" | ").toStdString(),
                      (c.reason.isEmpty()
                           ? QString("Unable to open the file '%1'.").arg(path)
                           : QString("Unable to open the file '%1'.\n\nError: %2").arg(path, c.reason))
                          .toStdString());
            expect_same_document(before, document_of(window));

            messages.messages.clear();
            drop_file(window, path);
            ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty(); }, 60000));
            ASSERT_EQ(messages.messages.size(), 1);
            EXPECT_TRUE(messages.messages.first().startsWith(
                QString("Unable to import the file '%1'.\n\nError: %2").arg(path, c.reason)))
                << messages.messages.first().toStdString();
            // One text: the path and the reason once each, not the decoder's own sentence nested in it.
            EXPECT_EQ(messages.messages.first().count(path), 1) << messages.messages.first().toStdString();
            EXPECT_EQ(messages.messages.first().count("Error:"), 1)
                << messages.messages.first().toStdString();
            ASSERT_TRUE(wait_passes(painter_of(window), 2));
            expect_same_document(before, document_of(window));
            EXPECT_TRUE(painter_of(window)->GetToolManager()->mEnabled.load()) << "the tools are back on";
        }
    }
}

namespace {

// How the GUI thread is scheduled while the painter thread fails the save.
struct Schedule {
    enum Enum {
        // The GUI thread goes on with its events throughout.
        FREE,
        // The GUI thread handles no event until the painter thread is through with the save, as when the
        // system gives it no time meanwhile: all the save posted to it is still queued.
        HELD
    };
};

// Saves the window's artwork to path while the process may write no file beyond limit bytes, and checks
// that the save failed as a user would see it: told so with the system's reason (by default the one for
// a file beyond the limit), the old file byte for byte, no temporary file beside it, the document as it
// was.
void expect_failed_save(MainWindow& window, test_support::MessageRecorder& messages, const QString& path,
                        rlim_t limit, Schedule::Enum schedule,
                        const QString& reason = QString::fromLocal8Bit(strerror(EFBIG)))
{
    const QByteArray old = read_bytes(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    const QStringList files =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const Document before = document_of(window);
    messages.messages.clear();
    std::atomic<bool> done{false};
    {
        // The limit is low only while the painter thread runs this one save.
        test_support::FileSizeLimit guard;
        Painter* painter = painter_of(window);
        // The save's outcome reaches the GUI thread through its queue; so does the word that the limit
        // is lifted, posted behind it: once that word is in, everything the save had to tell is.
        auto lifted = std::make_shared<std::atomic<bool>>(false);
        auto liftedInPainter = std::make_shared<std::atomic<bool>>(false);
        painter->ExecuteInPainterThread([&guard, limit]() { guard.Lower(limit); }, "");
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        painter->ExecuteInPainterThread(
            [&guard, lifted, liftedInPainter]() {
                guard.Lift();
                *liftedInPainter = true;
                exec_in_thread(
                    qApp->thread(), [lifted]() { *lifted = true; }, false, "");
            },
            "");
        if (schedule == Schedule::HELD) {
            QElapsedTimer held;
            held.start();
            while (!liftedInPainter->load() && held.elapsed() < 60000)
                QThread::msleep(1);
            ASSERT_TRUE(liftedInPainter->load()) << "the save waited for the GUI thread";
        }
        ASSERT_TRUE(wait_until([&]() { return lifted->load() && !window.IsProcessing(); }, 60000));
    }
    EXPECT_FALSE(done.load()) << "a failed save does not go on as if it had worked";
    EXPECT_EQ(messages.messages.size(), 1) << messages.messages.join("\n").toStdString();
    const QString told = messages.messages.value(0);
    EXPECT_TRUE(told.startsWith(QString("Unable to save the file into '%1'.\n\nError: ").arg(path)))
        << told.toStdString();
    EXPECT_FALSE(told.contains("Unknown error")) << told.toStdString();
    EXPECT_TRUE(told.endsWith(reason)) << told.toStdString();
    EXPECT_TRUE(read_bytes(path) == old) << "the old file changed";
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), files);
    expect_same_document(before, document_of(window));
}

} // namespace

// The new file does not fit under the file-size limit: the save fails, the old file stays byte for byte,
// no temporary file is left, the user is told, and the document keeps its unsaved changes. Once the limit
// is lifted the same save works.
TEST_F(MainWindowFormats, ASaveThatCannotBeWrittenKeepsTheOldFile)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir root;
    const QString content = root.filePath("noise.png");
    ASSERT_TRUE(noise_picture(400, 300).save(content));

    for (const char* suffix : {"tav", "psd", "png", "jpg", "bmp", "tif"}) {
        SCOPED_TRACE(suffix);
        QDir folder(root.path());
        ASSERT_TRUE(folder.mkdir(suffix));
        ASSERT_TRUE(folder.cd(suffix));
        const QString path = folder.absoluteFilePath(QString("artwork.") + suffix);

        // The old file: a small, empty artwork.
        ASSERT_NO_FATAL_FAILURE(NewArtwork(160, 120));
        std::atomic<bool> done{false};
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000))
            << messages.messages.join("\n").toStdString();
        const QByteArray old = read_bytes(path);
        ASSERT_FALSE(old.isEmpty());

        // A bigger painting with unsaved changes.
        ASSERT_NO_FATAL_FAILURE(NewArtwork(400, 300));
        ASSERT_NO_FATAL_FAILURE(Import(content));
        ASSERT_FALSE(painter_of(window)->IsSaved());

        const rlim_t limit = rlim_t(old.size()) * 2;
        ASSERT_NO_FATAL_FAILURE(expect_failed_save(window, messages, path, limit, Schedule::HELD));

        // Without the limit the same save works, and needed more than the limit allowed.
        messages.messages.clear();
        done = false;
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000))
            << messages.messages.join("\n").toStdString();
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        EXPECT_GT(QFileInfo(path).size(), qint64(limit));
        // The imported picture is a layer of its own: a flat picture holds the two flattened, not the
        // layers, and the artwork stays changed.
        const bool flat = QString(suffix) != "tav" && QString(suffix) != "psd";
        EXPECT_EQ(painter_of(window)->IsSaved(), !flat);
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QString("artwork.") + suffix});

        // The same save elsewhere, over a copy of the old file, short of only its last byte: what the file
        // still held in memory when it was committed fails to reach the disk.
        const QString copy = folder.absoluteFilePath(QString("copy.") + suffix);
        write_bytes(copy, old);
        const rlim_t whole = rlim_t(QFileInfo(path).size());
        ASSERT_NO_FATAL_FAILURE(expect_failed_save(window, messages, copy, whole - 1, Schedule::FREE));
    }
}

namespace {

// A folder on a file system of its own, 256 KiB in all, as a nearly full disk is: a save larger than that
// runs out of space half-way. Where the process may not mount (no such right), the same folder lies on
// the ordinary disk and the save is held under a file-size limit instead, which fails as for real too.
class MainWindowFullDisk : public MainWindowFormats {
protected:
    void TearDown() override
    {
        for (const QByteArray& folder : mMounted)
            EXPECT_EQ(umount2(folder.constData(), MNT_DETACH), 0)
                << folder.constData() << ": " << strerror(errno);
        MainWindowFormats::TearDown();
    }

    // Makes the folder small; false when the system refuses to mount here.
    bool MakeSmall(const QString& folder)
    {
        const QByteArray name = QFile::encodeName(folder);
        if (mount("tmpfs", name.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            EXPECT_TRUE(errno == EPERM || errno == EACCES) << strerror(errno);
            return false;
        }
        mMounted << name;
        return true;
    }

    QTemporaryDir root;

private:
    QList<QByteArray> mMounted;
};

} // namespace

// The disk fills up while a bigger painting is saved over a small one, in the native format, as a PSD and
// as a flat picture: the user reads the system's reason after the save's own words, the old file stays
// byte for byte and no temporary file is left beside it.
TEST_F(MainWindowFullDisk, ASaveOntoAFullDiskSaysTheSystemsReasonAndKeepsTheOldFile)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(root.isValid());
    const QString content = root.filePath("noise.png");
    ASSERT_TRUE(noise_picture(400, 300).save(content));
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);

    for (const char* suffix : {"tav", "psd", "png"}) {
        SCOPED_TRACE(suffix);
        QDir folder(root.path());
        ASSERT_TRUE(folder.mkdir(suffix));
        ASSERT_TRUE(folder.cd(suffix));
        const bool small = MakeSmall(folder.absolutePath());
        const QString path = folder.absoluteFilePath(QString("artwork.") + suffix);

        ASSERT_NO_FATAL_FAILURE(NewArtwork(64, 48));
        std::atomic<bool> done{false};
        window.SaveFile(
            path, [&done]() { done = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return done.load() && !window.IsProcessing(); }, 60000))
            << messages.messages.join("\n").toStdString();
        const QByteArray old = read_bytes(path);
        ASSERT_FALSE(old.isEmpty());

        ASSERT_NO_FATAL_FAILURE(NewArtwork(400, 300));
        ASSERT_NO_FATAL_FAILURE(Import(content));
        const rlim_t limit = small ? unlimited.rlim_cur : rlim_t(old.size()) * 2;
        // The reason as the system words it, after the words of the step that failed.
        const QString reason = QString::fromLocal8Bit(strerror(small ? ENOSPC : EFBIG));
        ASSERT_NO_FATAL_FAILURE(expect_failed_save(window, messages, path, limit, Schedule::FREE, reason));
        const QString told = messages.messages.value(0);
        if (QString(suffix) != "png") {
            const QRegularExpression words("Error: Can not [^\n]+: " + QRegularExpression::escape(reason) +
                                           "$");
            EXPECT_TRUE(told.contains(words)) << told.toStdString();
        }
    }
}

namespace {

// Set in the second program of the test below: the folder it saves into.
constexpr const char* kLimitedChildVariable = "TAVRINE_LIMITED_SAVE_FOLDER";
constexpr const char* kLimitedSaveLine = "limited-save: ";

} // namespace

// A user whose shell limits the size of files (ulimit -f) saves a picture larger than the limit: the
// save fails and says so, and the program goes on. The system's default for such a write is to end the
// program, so this runs as a second program started with that default.
TEST(MainWindowFileSizeLimit, ASaveBeyondItIsReportedAndTheProgramGoesOn)
{
    const QString childFolder = qEnvironmentVariable(kLimitedChildVariable);
    if (!childFolder.isEmpty()) {
        // As the user's shell leaves it, before the window is made.
        ASSERT_NE(std::signal(SIGXFSZ, SIG_DFL), SIG_ERR);
        test_support::clear_settings();
        test_support::MessageRecorder messages;
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        window.SetupNewArtwork(400.0f, 300.0f, 72, 0, 0);
        ASSERT_TRUE(wait_until(
            [&]() { return window.windowTitle().contains("400 x 300") && !window.IsProcessing(); }, 60000));
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit previous = limit;
        limit.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        window.SaveFile(childFolder + "/big.bmp", {}, false);
        const bool told =
            wait_until([&]() { return !messages.messages.isEmpty() && !window.IsProcessing(); }, 60000);
        setrlimit(RLIMIT_FSIZE, &previous);
        ASSERT_TRUE(told);
        std::cout << "\n"
                  << kLimitedSaveLine << messages.messages.join(" | ").replace('\n', ' ').toStdString()
                  << std::endl;
        return;
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kLimitedChildVariable, folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
    const bool finished = child.waitForFinished(180000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(finished);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << "the program was ended; it said:\n"
                                                        << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QString target = QDir(folder.path()).absoluteFilePath("big.bmp");
    EXPECT_TRUE(output.contains(
        QString("%1Unable to save the file into '%2'.  Error: ").arg(kLimitedSaveLine, target)))
        << output.toStdString();
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "nothing is left of the failed save";
}

// A TIFF picture in a file named as a PSD is refused by the PSD reader in its words (no damaged PSD); a
// TIFF that does not decode, opened after it, is refused as damaged, and the program goes on.
TEST_F(MainWindowFormats, ATiffNamedAsPsdIsRefusedAndLaterTiffErrorsStayHarmless)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(NewArtwork(200, 150));
    const Document before = document_of(window);
    QTemporaryDir folder;
    const QString whole = folder.filePath("whole.tif");
    ASSERT_TRUE(noise_picture(60, 40).save(whole));
    const QString named = QFileInfo(folder.filePath("scan.psd")).absoluteFilePath();
    write_bytes(named, read_bytes(whole));
    const QString broken = QFileInfo(folder.filePath("broken.tif")).absoluteFilePath();
    write_bytes(broken, read_bytes(whole).left(40));

    window.OpenArtwork(named, true);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty() && !window.IsProcessing(); }, 60000));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages.first().startsWith(
        QString("Unable to open the file '%1'.\n\nError: The image library reported: ").arg(named)))
        << messages.messages.first().toStdString();
    expect_same_document(before, document_of(window));

    messages.messages.clear();
    window.OpenArtwork(broken, true);
    ASSERT_TRUE(wait_until([&]() { return !messages.messages.isEmpty() && !window.IsProcessing(); }, 60000));
    EXPECT_EQ(
        messages.messages,
        QStringList{QString("Unable to open the file '%1'.\n\nError: The file is damaged or incomplete.")
                        .arg(broken)});
    expect_same_document(before, document_of(window));
}

namespace {

// The window's own way to a command: its key, as the user presses it on the main window.
void press(MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window.activateWindow();
    QTest::keyClick(&window, key, modifiers);
}

// Saves under path through the window and waits for the end of the save.
void save_as(MainWindow& window, const QString& path)
{
    bool saved = false;
    window.SaveFile(
        path, [&saved]() { saved = true; }, false);
    ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
}

// Opens path by File > Open (Ctrl+O and the Open dialog) and waits until the window has told something
// and is idle again.
void open_by_dialog(MainWindow& window, test_support::MessageRecorder& messages, const QString& path)
{
    messages.messages.clear();
    const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogOpen", path));
    press(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(wait_until(
        [&]() {
            return !messages.messages.isEmpty() && !window.IsProcessing() &&
                   QApplication::activeModalWidget() == nullptr;
        },
        60000));
    ASSERT_TRUE(wait_passes(painter_of(window), 2));
}

} // namespace

// An artwork that is damaged where the check before opening can see it (a layer picture whose first
// bytes are sound and whose body is not) is refused before the document goes: the document, its title
// and its file stay, and Ctrl+S writes the document's own file, never the damaged one. One damaged where
// only the loader sees it (strokes that do not read) ends in an untitled artwork, never under the damaged
// file's name. Neither is taken for a lack of memory.
TEST_F(MainWindowFormats, ADamagedArtworkNeverOpensUnderItsOwnName)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString own = QFileInfo(folder.filePath("own.tav")).absoluteFilePath();
    const QString content = folder.filePath("content.png");
    ASSERT_TRUE(noise_picture(300, 200).save(content));
    // The default 2000 x 1500 artwork, larger than the small canvas a lack of memory falls back to.
    ASSERT_NO_FATAL_FAILURE(Import(content));
    ASSERT_NO_FATAL_FAILURE(save_as(window, own));
    ASSERT_EQ(window.GetCurrentFilename(), own);

    // The same artwork with the body of its largest layer picture overwritten past the first 4096 bytes.
    std::vector<archive_test::Entry> entries;
    ASSERT_TRUE(archive_test::read_entries(own, &entries));
    archive_test::Entry* largest = nullptr;
    for (archive_test::Entry& e : entries)
        if (QRegularExpression("^layer\\d+\\.png$").match(e.name).hasMatch() &&
            (!largest || e.data.size() > largest->data.size()))
            largest = &e;
    ASSERT_NE(largest, nullptr);
    ASSERT_GT(largest->data.size(), 8192);
    largest->data = largest->data.left(4096) + QByteArray(largest->data.size() - 4096, 'x');
    const QString picture = QFileInfo(folder.filePath("picture.tav")).absoluteFilePath();
    ASSERT_TRUE(archive_test::write_entries(picture, entries));

    // Strokes that do not read, on a vector layer of an artwork of 1000 x 800 (its picture is sound, so the
    // check before the document goes lets it through).
    const QString strokes = QFileInfo(folder.filePath("strokes.tav")).absoluteFilePath();
    QByteArray strokesPicture;
    {
        QBuffer buffer(&strokesPicture);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImage clear(1000, 800, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        ASSERT_TRUE(clear.save(&buffer, "PNG"));
    }
    ASSERT_TRUE(archive_test::write_entries(
        strokes, {{"artwork.xml",
                   "<?xml version='1.0' encoding='UTF-8'?>\n<aquarelle_artwork file_format_version='2'>\n"
                   "\t<canvas width='1000' height='800'/>\n\t<paper name='x'/>\n"
                   "\t<layers active_pos='0'>\n\t\t<layer type='vector' width='1000' height='800'>"
                   "<path viewport_scale='abc'/></layer>\n\t</layers>\n</aquarelle_artwork>\n"},
                  {"layer0.png", strokesPicture}}));

    // A change since the save: the user is asked about it (No here) before the damaged file is read.
    ASSERT_NO_FATAL_FAILURE(Import(content));
    const Document before = document_of(window);
    ASSERT_FALSE(before.saved);
    ASSERT_TRUE(before.title.contains("own.tav"));
    const QByteArray pictureBytes = read_bytes(picture), strokesBytes = read_bytes(strokes);

    ASSERT_NO_FATAL_FAILURE(open_by_dialog(window, messages, picture));
    EXPECT_EQ(messages.messages,
              QStringList{QString("Unable to open the file '%1'.\n\nDamaged layer picture: %2")
                              .arg(picture, largest->name)});
    expect_same_document(before, document_of(window));
    EXPECT_FALSE(window.windowTitle().contains("picture.tav")) << window.windowTitle().toStdString();

    // Ctrl+S writes the document into its own file. The save is over once one of the two files changed.
    const QByteArray ownBytes = read_bytes(own);
    press(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(wait_until(
        [&]() {
            return (read_bytes(own) != ownBytes || read_bytes(picture) != pictureBytes) &&
                   !window.IsProcessing() && painter_of(window)->IsSaved();
        },
        60000));
    ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
    EXPECT_TRUE(read_bytes(picture) == pictureBytes) << "the damaged file was written over";
    EXPECT_EQ(window.GetCurrentFilename(), own);
    std::vector<archive_test::Entry> written;
    ASSERT_TRUE(archive_test::read_entries(own, &written));
    EXPECT_EQ(written.size(), entries.size() + 4) << "the own file holds the new layer too";

    // Found only by the loader: the document is gone by then, and an untitled default artwork takes its
    // place. Saving it asks for a name.
    ASSERT_NO_FATAL_FAILURE(open_by_dialog(window, messages, strokes));
    EXPECT_EQ(
        messages.messages,
        QStringList{QString("Unable to open the file '%1'.\n\nError: The strokes are damaged: the value "
                            "'abc' of viewport_scale is not a usable number.")
                        .arg(strokes)});
    const Document untitled = document_of(window);
    EXPECT_EQ(untitled.file, QString());
    EXPECT_TRUE(untitled.title.contains("TavrineArtwork.tav")) << untitled.title.toStdString();
    EXPECT_EQ(untitled.size, QSize(2000, 1500));
    EXPECT_EQ(untitled.layers, 1);
    bool askedForAName = false;
    std::unique_ptr<QTimer> cancel(new QTimer());
    QObject::connect(cancel.get(), &QTimer::timeout, [&askedForAName] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == "FileDialogSaveAs") {
            askedForAName = true;
            dialog->reject();
        }
    });
    cancel->start(30);
    press(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(
        wait_until([&]() { return askedForAName && QApplication::activeModalWidget() == nullptr; }, 60000));
    EXPECT_TRUE(read_bytes(strokes) == strokesBytes) << "the damaged file was written over";
}

namespace {

// A PNG file of a signature, an 8-bit RGB header declaring that size, a few bytes of image data and its
// end, each chunk with its checksum: a sound header of a picture far larger than the file.
QByteArray png_header(quint32 width, quint32 height)
{
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body +
               be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray("\x78\x9c\x63\x60\x40\x05\x00\x00\x10\x00\x01", 11)) +
           chunk("IEND", QByteArray());
}

} // namespace

// File > Open of a picture (PNG or PSD) whose header declares a size a canvas can have (each side 1 to 32768
// pixels, at most 536 million pixels) is weighed by what painting on it takes, and refused, when it does not
// fit, with the figures; a size beyond those limits is refused with them. Either way before anything is
// decoded, one text that names the file once, and the document stays. Here the machine is given 600 MB above
// the floor the undo history keeps free.
TEST_F(MainWindowFormats, FileOpenOfAHugePictureSaysWhatRefusesIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const Document before = document_of(window);
    set_available_physical_memory_for_test(ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory()) +
                                           std::uint64_t(600) * 1000 * 1000);
    const QString limits =
        " Each side of a canvas is from 1 to 32768 pixels, and a canvas has at most 536 million pixels.";
    struct Case {
        int width, height;
        bool withinLimits;
    };
    const Case cases[] = {{20000, 15000, true}, {20000, 20000, true},  {23000, 23000, true},
                          {32768, 16000, true}, {32768, 32768, false}, {24000, 24000, false},
                          {40000, 100, false},  {100, 32769, false}};
    for (const Case& c : cases) {
        for (const char* suffix : {"png", "psd"}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + suffix);
            const QString path =
                QFileInfo(folder.filePath(QString("huge_%1x%2.%3").arg(c.width).arg(c.height).arg(suffix)))
                    .absoluteFilePath();
            write_bytes(path, QByteArray(suffix) == "png"
                                  ? png_header(quint32(c.width), quint32(c.height))
                                  : psd_test::header(8, 3, quint32(c.width), quint32(c.height)));
            ASSERT_NO_FATAL_FAILURE(open_by_dialog(window, messages, path));
            ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
            const QString text = messages.messages.front();
            if (c.withinLimits) {
                const QRegularExpression memory(
                    QString(
                        "^The picture in '%1' is too large for the memory of this computer: painting on its "
                        "%2 x %3 pixels takes about (\\d+\\.\\d) GB, and only about (\\d+\\.\\d) GB are "
                        "free\\.$")
                        .arg(QRegularExpression::escape(path))
                        .arg(c.width)
                        .arg(c.height));
                // A PSD goes through the image library, which may have limits of its own below the
                // canvas's: those are said, with the library's figures.
                const QRegularExpression library(
                    QString("^Unable to open the file '%1'\\.\n\nError: The picture \\(%2 x %3\\) is larger "
                            "than the image library allows \\(\\d+ x \\d+, \\d+ megapixels\\)\\.$")
                        .arg(QRegularExpression::escape(path))
                        .arg(c.width)
                        .arg(c.height));
                const QRegularExpressionMatch m = memory.match(text);
                if (!(QByteArray(suffix) == "psd" && library.match(text).hasMatch())) {
                    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
                    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
                }
            } else {
                EXPECT_EQ(text, QString("The picture in '%1' is too large to open (%2 x %3).")
                                        .arg(path)
                                        .arg(c.width)
                                        .arg(c.height) +
                                    limits);
            }
            expect_same_document(before, document_of(window));
        }
    }
    set_available_physical_memory_for_test(std::nullopt);
}

// A picture whose header declares more pixels than the picture loader takes (20000 x 15000, above its cap
// of 2^28 pixels) is refused alike by File > Import and by the loader: one text with the size it declares,
// never a lack of memory; the document stays.
TEST_F(MainWindowFormats, APictureTooLargeForTheLoaderIsRefusedByImportAndTheLoader)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString path = QFileInfo(folder.filePath("huge.png")).absoluteFilePath();
    write_bytes(path, png_header(30000, 20000));
    const QString tooLarge = QString("The picture in '%1' is too large to open (30000 x 20000).").arg(path);
    const Document before = document_of(window);

    messages.messages.clear();
    {
        const std::unique_ptr<QTimer> dialog(main_window_test::answer_file_dialog("FileDialogImport", path));
        press(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(wait_until(
            [&]() { return !messages.messages.isEmpty() && QApplication::activeModalWidget() == nullptr; },
            60000));
    }
    EXPECT_EQ(messages.messages,
              QStringList{QString("Unable to import the file '%1'.\n\nError: The picture is "
                                  "too large (30000 x 20000). A picture to import has at most 536 million "
                                  "pixels and at most 32768 pixels a side.")
                              .arg(path)});
    ASSERT_TRUE(wait_passes(painter_of(window), 2));
    expect_same_document(before, document_of(window));
    EXPECT_TRUE(painter_of(window)->GetToolManager()->mEnabled.load()) << "the tools are back on";

    QImage target;
    try {
        load_image(target, path);
        ADD_FAILURE() << "the loader took it";
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "refused as a lack of memory";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), tooLarge);
    }
}

namespace {

// Four flat blocks of colour, which GIF's palette and lossless WebP keep exactly.
QImage block_picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(200, 30, 40), qRgb(20, 160, 60), qRgb(30, 60, 210), qRgb(240, 220, 20)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, colours[(x * 2 / width) + 2 * (y * 2 / height)]);
    return picture;
}

// Qt reads GIF but cannot write it: ImageMagick writes the file.
void write_gif(const QImage& picture, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    Magick::Image image(Magick::Blob(png.constData(), std::size_t(png.size())));
    image.magick("GIF");
    image.write(QFile::encodeName(path).toStdString());
}

} // namespace

// A GIF and a WebP are pictures on every road: File > Import (Ctrl+Shift+O) places each as a layer with
// its pixels, as File > Open (Ctrl+O) opens it, and the Import dialog offers them as Open does.
TEST_F(MainWindowFormats, GifAndWebpImportAsTheyOpen)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(NewArtwork(160, 120));
    QTemporaryDir folder;
    const QImage picture = block_picture(160, 120);
    const QString gif = QFileInfo(folder.filePath("blocks.gif")).absoluteFilePath();
    const QString webp = QFileInfo(folder.filePath("blocks.webp")).absoluteFilePath();
    ASSERT_NO_FATAL_FAILURE(write_gif(picture, gif));
    // Quality 100 is Qt's lossless WebP.
    ASSERT_TRUE(picture.save(webp, "WEBP", 100));
    ASSERT_EQ(QImageReader(gif).format(), QByteArray("gif"));
    ASSERT_EQ(QImageReader(webp).format(), QByteArray("webp"));

    for (const char* name : {"FileDialogOpen", "FileDialogImport"}) {
        auto* dialog = window.findChild<QFileDialog*>(name);
        ASSERT_NE(dialog, nullptr) << name;
        const QString filters = dialog->nameFilters().join(";;");
        EXPECT_TRUE(filters.contains("*.gif") && filters.contains("*.webp")) << filters.toStdString();
    }

    for (const QString& path : {gif, webp}) {
        SCOPED_TRACE(path.toStdString());
        messages.messages.clear();
        const Document before = document_of(window);
        {
            const std::unique_ptr<QTimer> dialog(
                main_window_test::answer_file_dialog("FileDialogImport", path));
            press(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(confirm_placement(window)) << messages.messages.join("\n").toStdString();
        }
        ASSERT_TRUE(wait_until(
            [&]() {
                const Document now = document_of(window);
                return now.layers == before.layers + 1 && now.steps == before.steps + 1;
            },
            60000))
            << messages.messages.join("\n").toStdString();
        ASSERT_TRUE(wait_passes(painter_of(window), 2));
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
        const Difference imported = difference(top_layer_picture(window), picture);
        EXPECT_LE(imported.largest, 2);
        EXPECT_LE(imported.mean, 0.5);

        {
            const std::unique_ptr<QTimer> dialog(
                main_window_test::answer_file_dialog("FileDialogOpen", path));
            press(window, Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(wait_until(
                [&]() {
                    return window.GetCurrentFilename() == path && !window.IsProcessing() &&
                           document_of(window).layers == 1 && QApplication::activeModalWidget() == nullptr;
                },
                60000))
                << messages.messages.join("\n").toStdString();
        }
        ASSERT_TRUE(wait_passes(painter_of(window), 3));
        const Difference opened = difference(canvas_picture(window), picture);
        EXPECT_LE(opened.largest, 8);
        EXPECT_LE(opened.mean, 2.0);
        window.grab().save(test_support::output_dir() + "/main_window_formats_" + QFileInfo(path).suffix() +
                           ".png");
    }
}
