// Opens that do not read the file, by every road a user has into an open: the file never becomes the
// current one, and the next Ctrl+S asks for a name instead of writing the canvas over it.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "actions/fluid_undo_layout.h"
#include "core/memory_status.h"
#include "core/settings.h"
#include "files/archive_zip.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/main_window/recent_files.h"
#include "support/archive_test_support.h"
#include "support/message_recorder.h"
#include "support/psd_header.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>

using main_window_test::answer_no_to_questions;
using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the user could tell apart: the canvas, its layers, the title, the file and the recent list.
struct Seen {
    QSize size;
    int layers = 0;
    QString title;
    QString file;
    QStringList recent;
};

Seen seen(MainWindow& window)
{
    Seen s;
    in_painter(window, [&s](Painter* painter) {
        s.size = QSize(painter->GetCanvas()->GetWidth(), painter->GetCanvas()->GetHeight());
        s.layers = painter->GetLayerManager()->GetLayerCount();
    });
    s.title = window.windowTitle();
    s.file = window.GetCurrentFilename();
    s.recent = RecentFiles::Load();
    return s;
}

enum class Road { OPEN_DIALOG, FILE_ARGUMENT, DROP, RECENT, IMPORT };

const char* road_name(Road road)
{
    switch (road) {
    case Road::OPEN_DIALOG:
        return "File > Open";
    case Road::FILE_ARGUMENT:
        return "a file given to the program";
    case Road::DROP:
        return "a drop";
    case Road::RECENT:
        return "File > Open Recent";
    case Road::IMPORT:
        return "File > Import";
    }
    return "";
}

class MainWindowRefusedOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        RecentFiles::Clear();
    }
    void TearDown() override
    {
        FluidLayersBuffer::SetAllocationHookForTest({});
        set_available_physical_memory_for_test(std::nullopt);
        AutoSaver::Instance().RemoveFiles();
    }

    void Start()
    {
        ASSERT_TRUE(main_window_test::show_first_artwork(window));
        no.reset(answer_no_to_questions(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }

    // A window shortcut fires only in the active window with no modal dialog over it: the processing
    // dialog of a save that lasted stays up with its finish text for a moment, and after a message box the
    // display hands the focus back in its own time.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        QTest::keyClick(&window, key, modifiers);
    }

    // Opens path by that road and waits until the window has said something and is idle again.
    void OpenBy(Road road, const QString& path)
    {
        messages.messages.clear();
        std::unique_ptr<QTimer> dialog;
        switch (road) {
        case Road::OPEN_DIALOG:
            dialog.reset(main_window_test::answer_file_dialog("FileDialogOpen", path));
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier));
            break;
        case Road::FILE_ARGUMENT:
            // Where the start-up takes a file named on the command line, and the application a file the
            // desktop hands over.
            window.OpenArtwork(path, true);
            break;
        case Road::DROP: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
            break;
        }
        case Road::RECENT:
            ASSERT_NO_FATAL_FAILURE(ChooseRecent(path));
            break;
        case Road::IMPORT:
            dialog.reset(main_window_test::answer_file_dialog("FileDialogImport", path));
            ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier));
            break;
        }
        ASSERT_TRUE(wait_until(
            [&]() {
                return !messages.messages.isEmpty() && !window.IsProcessing() &&
                       QApplication::activeModalWidget() == nullptr;
            },
            60000))
            << messages.messages.join(" | ").toStdString() << "; processing " << window.IsProcessing()
            << "; modal "
            << (QApplication::activeModalWidget()
                    ? QApplication::activeModalWidget()->objectName().toStdString()
                    : std::string("none"));
        ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
    }

    void ChooseRecent(const QString& path) { main_window_test::choose_recent(window, path); }

    // Ctrl+S on an untitled document asks for a name: the Save As dialog shows, and is dismissed.
    void ExpectCtrlSAsksForAName()
    {
        std::atomic<bool> asked{false};
        std::unique_ptr<QTimer> cancel(new QTimer());
        QObject::connect(cancel.get(), &QTimer::timeout, [&asked] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->objectName() == "FileDialogSaveAs") {
                asked = true;
                dialog->reject();
            }
        });
        cancel->start(30);
        ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
        ASSERT_TRUE(wait_until(
            [&]() {
                return asked.load() && QApplication::activeModalWidget() == nullptr && !window.IsProcessing();
            },
            60000))
            << "Ctrl+S did not ask for a name";
    }

    MainWindow window;
    test_support::MessageRecorder messages;
    std::unique_ptr<QTimer> no;
};

} // namespace

// A picture or artwork wider than any canvas can be (40000 x 100: few pixels, one side too long) is
// refused before the document goes, on every road into an open, in one text that names the file once.
// The document the user had stays untitled, the recent list is as it was, and Ctrl+S asks for a name:
// the file keeps its bytes.
TEST_F(MainWindowRefusedOpen, AFileWiderThanAnyCanvasIsRefusedOnEveryRoadAndNeverWrittenOver)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString png = QFileInfo(folder.filePath("strip.png")).absoluteFilePath();
    {
        QImage strip(40000, 100, QImage::Format_RGB32);
        strip.fill(qRgb(40, 90, 200));
        ASSERT_TRUE(strip.save(png));
    }
    const QString psd = QFileInfo(folder.filePath("strip.psd")).absoluteFilePath();
    ASSERT_TRUE(write_bytes(psd, psd_test::header(8, 3, 40000, 100)));
    // A saved artwork whose description says its canvas is 40000 x 100, written with the archive's own
    // zip library.
    const QString tav = QFileInfo(folder.filePath("strip.tav")).absoluteFilePath();
    {
        const QString small = folder.filePath("small.tav");
        bool saved = false;
        window.SaveFile(
            small, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
        std::vector<archive_test::Entry> entries;
        ASSERT_TRUE(archive_test::read_entries(small, &entries));
        bool edited = false;
        for (archive_test::Entry& e : entries) {
            if (e.name != "artwork.xml")
                continue;
            QString xml = QString::fromUtf8(e.data);
            const QRegularExpression canvas("<canvas [^>]*>");
            QString element = canvas.match(xml).captured(0);
            ASSERT_FALSE(element.isEmpty());
            element.replace(QRegularExpression(" width=['\"][^'\"]*['\"]"), " width=\"40000\"");
            element.replace(QRegularExpression(" height=['\"][^'\"]*['\"]"), " height=\"100\"");
            xml.replace(canvas, element);
            e.data = xml.toUtf8();
            edited = true;
        }
        ASSERT_TRUE(edited);
        ASSERT_TRUE(archive_test::write_entries(tav, entries));
        // Back to an untitled artwork that the recent list does not know.
        RecentFiles::Clear();
        window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
    }

    const auto tooLarge = [](const QString& path) {
        return QString(
                   "The picture in '%1' is too large to open (40000 x 100). Each side of a canvas is from 1 "
                   "to 32768 pixels, and a canvas has at most 536 million pixels.")
            .arg(path);
    };
    struct Case {
        Road road;
        QString path;
        QString message;
    };
    const std::vector<Case> cases = {
        {Road::OPEN_DIALOG, png, tooLarge(png)},
        {Road::OPEN_DIALOG, tav, tooLarge(tav)},
        {Road::OPEN_DIALOG, psd, tooLarge(psd)},
        {Road::FILE_ARGUMENT, png, tooLarge(png)},
        {Road::FILE_ARGUMENT, tav, tooLarge(tav)},
        {Road::DROP, tav, tooLarge(tav)},
        {Road::DROP, psd, tooLarge(psd)},
        // A dropped picture is imported onto the canvas, and refused in the import's words.
        {Road::DROP, png,
         QString(
             "Unable to import the file '%1'.\n\nError: The picture is too large (40000 x 100). A picture "
             "to import has at most 536 million pixels and at most 32768 pixels a side.")
             .arg(png)},
        // Listed from an earlier day when the file was smaller.
        {Road::RECENT, tav, tooLarge(tav)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(road_name(c.road)) + ": " + QFileInfo(c.path).fileName().toStdString());
        if (c.road == Road::RECENT) {
            RecentFiles::Add(c.path);
            window.UpdateRecentFiles();
        }
        const QByteArray bytes = read_bytes(c.path);
        const Seen before = seen(window);
        ASSERT_NO_FATAL_FAILURE(OpenBy(c.road, c.path));
        EXPECT_EQ(messages.messages, QStringList{c.message});
        const Seen after = seen(window);
        EXPECT_EQ(after.size, QSize(1000, 700)) << "the document was replaced";
        EXPECT_EQ(after.layers, before.layers);
        EXPECT_EQ(after.file, QString());
        EXPECT_TRUE(after.title.contains("TavrineArtwork.tav")) << after.title.toStdString();
        EXPECT_EQ(after.recent, before.recent);
        ASSERT_NO_FATAL_FAILURE(ExpectCtrlSAsksForAName());
        EXPECT_TRUE(read_bytes(c.path) == bytes) << "the file was written over";
        RecentFiles::Clear();
        window.UpdateRecentFiles();
    }
}

// A picture this machine has not the memory to paint on is refused before the document goes, a
// picture, a saved artwork and a PSD alike, in a text that names the file, its size, what painting on it
// takes and what is free: the document the user had stays. A new canvas of that size is refused in the
// same words without a file. Here the machine is given 600 MB above the floor the undo history keeps free.
TEST_F(MainWindowRefusedOpen, APictureTooLargeForTheMemoryIsRefusedWithWhatItWouldTake)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const int w = 3200, h = 2400;
    const QString png = QFileInfo(folder.filePath("large.png")).absoluteFilePath();
    {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(qRgb(120, 60, 30));
        ASSERT_TRUE(picture.save(png));
    }
    const QString psd = QFileInfo(folder.filePath("large.psd")).absoluteFilePath();
    ASSERT_TRUE(write_bytes(psd, psd_test::header(8, 3, w, h)));
    const QString tav = QFileInfo(folder.filePath("large.tav")).absoluteFilePath();
    {
        window.SetupNewArtwork(float(w), float(h), 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, w, h));
        bool saved = false;
        window.SaveFile(
            tav, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
        RecentFiles::Clear();
        window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
    }
    set_available_physical_memory_for_test(ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory()) +
                                           std::uint64_t(600) * 1000 * 1000);

    // The figures, in GB with one decimal: what painting takes above what is free.
    const auto expect_refusal = [&](const QString& text, const QString& file) {
        const QString head =
            file.isEmpty()
                ? QString("A canvas of %1 x %2 pixels is too large for the memory of this computer: "
                          "painting on it takes about ")
                      .arg(w)
                      .arg(h)
                : QString("The picture in '%1' is too large for the memory of this computer: "
                          "painting on its %2 x %3 pixels takes about ")
                      .arg(file)
                      .arg(w)
                      .arg(h);
        const QRegularExpression tail("^(\\d+\\.\\d) GB, and only about (\\d+\\.\\d) GB are free\\.$");
        ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
        const QRegularExpressionMatch m = tail.match(text.mid(head.size()));
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble()) << text.toStdString();
        EXPECT_LT(m.captured(2).toDouble(), 1.0) << "600 MB and the small canvas's share are free";
    };
    for (const QString& path : {png, tav, psd}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const QByteArray bytes = read_bytes(path);
        const Seen before = seen(window);
        ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, path));
        ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
        expect_refusal(messages.messages.front(), path);
        const Seen after = seen(window);
        EXPECT_EQ(after.size, QSize(1000, 700)) << "the document was replaced";
        EXPECT_EQ(after.layers, before.layers);
        EXPECT_EQ(after.file, QString());
        EXPECT_EQ(after.recent, before.recent);
        EXPECT_TRUE(read_bytes(path) == bytes);
    }
    messages.messages.clear();
    EXPECT_FALSE(window.SetupNewArtwork(float(w), float(h), 72, 0, 0));
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
    expect_refusal(messages.messages.front(), QString());
    EXPECT_EQ(seen(window).size, QSize(1000, 700));

    // With the machine's own figures the same picture opens.
    set_available_physical_memory_for_test(std::nullopt);
    messages.messages.clear();
    window.OpenArtwork(png, true);
    ASSERT_TRUE(
        wait_until([&]() { return seen(window).size == QSize(w, h) && !window.IsProcessing(); }, 60000));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
}

// A canvas the machine has no memory for (the undo snapshot's allocation fails, once) falls back to the
// small default canvas with the memory text: the open ends untitled, the file is not current nor on the
// recent list, and Ctrl+S asks for a name.
TEST_F(MainWindowRefusedOpen, AnOpenWithoutMemoryForItsCanvasEndsUntitled)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString png = QFileInfo(folder.filePath("photo.png")).absoluteFilePath();
    {
        QImage photo(1200, 900, QImage::Format_RGB32);
        photo.fill(qRgb(200, 120, 40));
        ASSERT_TRUE(photo.save(png));
    }
    const QString tav = QFileInfo(folder.filePath("photo.tav")).absoluteFilePath();
    {
        window.SetupNewArtwork(1200.0f, 900.0f, 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1200, 900));
        bool saved = false;
        window.SaveFile(
            tav, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
    }
    for (const QString& path : {png, tav}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        // An untitled artwork of another size, which the recent list does not know.
        RecentFiles::Clear();
        window.UpdateRecentFiles();
        window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
        const QByteArray bytes = read_bytes(path);

        auto failures = std::make_shared<std::atomic<int>>(1);
        FluidLayersBuffer::SetAllocationHookForTest([failures](std::size_t) {
            if (failures->fetch_sub(1) > 0)
                throw std::bad_alloc();
        });
        ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, path));
        FluidLayersBuffer::SetAllocationHookForTest({});
        EXPECT_LE(failures->load(), 0) << "no allocation failed";
        EXPECT_EQ(messages.messages,
                  QStringList{"Could not allocate enough memory for a new canvas (1200 x 900 "
                              "pixels), changing to default settings."});
        const Seen after = seen(window);
        EXPECT_EQ(after.size, QSize(800, 600));
        EXPECT_EQ(after.file, QString());
        EXPECT_TRUE(after.title.contains("TavrineArtwork.tav")) << after.title.toStdString();
        EXPECT_TRUE(after.recent.isEmpty()) << after.recent.join(" | ").toStdString();
        ASSERT_NO_FATAL_FAILURE(ExpectCtrlSAsksForAName());
        EXPECT_TRUE(read_bytes(path) == bytes) << "the file was written over";
    }
}

// A PSD whose header and size read well but whose layers do not decode (the file cut short) is refused
// while the document the user had is still there: every layer is decoded before the canvas is set up.
TEST_F(MainWindowRefusedOpen, APsdWhoseLayersDoNotDecodeLeavesTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString psd = QFileInfo(folder.filePath("cut.psd")).absoluteFilePath();
    {
        window.SetupNewArtwork(900.0f, 500.0f, 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 900, 500));
        bool saved = false;
        window.SaveFile(
            psd, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
    }
    QByteArray bytes = read_bytes(psd);
    ASSERT_GT(bytes.size(), 4000);
    bytes.truncate(bytes.size() / 2);
    ASSERT_TRUE(write_bytes(psd, bytes));

    RecentFiles::Clear();
    window.UpdateRecentFiles();
    window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
    const Seen before = seen(window);
    ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, psd));
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.messages.front().startsWith("Unable to open the file '" + psd + "'.\n\nError: "))
        << messages.messages.front().toStdString();
    const Seen after = seen(window);
    EXPECT_EQ(after.size, QSize(1000, 700)) << "the document went before the layers were read";
    EXPECT_EQ(after.layers, before.layers);
    EXPECT_EQ(after.file, QString());
    EXPECT_EQ(after.recent, before.recent);
    ASSERT_NO_FATAL_FAILURE(ExpectCtrlSAsksForAName());
    EXPECT_TRUE(read_bytes(psd) == bytes) << "the file was written over";
}

namespace {

// A picture of strong colours, different in every part, so that a part left grey shows.
QImage banded_picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 5) % 200 + 40, (y * 3) % 200 + 20, ((x + y) * 2) % 180 + 60));
    return picture;
}

// Whether the row of the current layer is one grey: the colour a JPEG decoder fills a cut-off part with.
bool row_is_grey(MainWindow& window, int y)
{
    bool grey = false;
    in_painter(window, [&](Painter* p) {
        const Image* image = p->GetCanvas()->GetImage();
        const ColorAPremul* row = image->GetColors() + std::size_t(y) * image->GetWidth();
        grey = true;
        for (int x = 0; x < image->GetWidth() && grey; ++x)
            grey = std::abs(int(row[x].r) - int(row[0].r)) <= 3 &&
                   std::abs(int(row[x].r) - int(row[x].g)) <= 3 &&
                   std::abs(int(row[x].g) - int(row[x].b)) <= 3;
    });
    return grey;
}

} // namespace

// Pictures cut short, as a copy or a download that stopped leaves them: a PNG, a TIFF and a PSD say on
// every road that the file is damaged or incomplete, in the program's words, and the document the user
// had stays. A JPEG so cut decodes with its lower part grey: it opens only with that warning, untitled,
// off the recent list, so that Ctrl+S asks for a name and the file keeps its bytes; imported, it is
// placed with the same warning.
TEST_F(MainWindowRefusedOpen, APictureCutShortSaysItIsDamagedOnEveryRoad)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QImage picture = banded_picture(400, 300);
    const auto cut = [&](const QString& name, const QByteArray& whole) {
        const QString path = QFileInfo(folder.filePath(name)).absoluteFilePath();
        EXPECT_TRUE(write_bytes(path, whole.left(whole.size() / 2)));
        return path;
    };
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, format, 90)) << format;
        return bytes;
    };
    const QString png = cut("cut.png", encoded("png"));
    const QString tif = cut("cut.tif", encoded("tif"));
    const QString jpg = cut("cut.jpg", encoded("jpg"));
    // The program's own PSD of a painted artwork.
    QString psd;
    {
        window.SetupNewArtwork(600.0f, 400.0f, 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 600, 400));
        const QString whole = QFileInfo(folder.filePath("whole.psd")).absoluteFilePath();
        bool saved = false;
        window.SaveFile(
            whole, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
        psd = cut("cut.psd", read_bytes(whole));
    }
    RecentFiles::Clear();
    window.UpdateRecentFiles();
    window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));

    const auto refused = [](const QString& path) {
        return QString("Unable to open the file '%1'.\n\nError: The file is damaged or incomplete.")
            .arg(path);
    };
    const auto notImported = [](const QString& path) {
        return QString("Unable to import the file '%1'.\n\nError: The file is damaged or incomplete.")
            .arg(path);
    };
    const QString warned =
        QString("The file '%1' is damaged or incomplete: the part of its picture that could not be read is "
                "left plain.")
            .arg(jpg);
    struct Case {
        Road road;
        QString path;
        QString message;
        bool opens = false;
    };
    const std::vector<Case> cases = {
        {Road::OPEN_DIALOG, png, refused(png)},
        {Road::OPEN_DIALOG, tif, refused(tif)},
        {Road::OPEN_DIALOG, psd, refused(psd)},
        {Road::FILE_ARGUMENT, png, refused(png)},
        {Road::FILE_ARGUMENT, tif, refused(tif)},
        {Road::FILE_ARGUMENT, psd, refused(psd)},
        {Road::RECENT, png, refused(png)},
        {Road::RECENT, psd, refused(psd)},
        {Road::DROP, psd, refused(psd)},
        // Dropped or imported, a picture goes onto the canvas, and is refused in the import's words.
        {Road::DROP, png, notImported(png)},
        {Road::DROP, tif, notImported(tif)},
        {Road::IMPORT, png, notImported(png)},
        {Road::IMPORT, tif, notImported(tif)},
        {Road::OPEN_DIALOG, jpg, warned, true},
        {Road::FILE_ARGUMENT, jpg, warned, true},
        {Road::RECENT, jpg, warned, true},
        {Road::IMPORT, jpg, warned, true},
        {Road::DROP, jpg, warned, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(road_name(c.road)) + ": " + QFileInfo(c.path).fileName().toStdString());
        if (c.road == Road::RECENT) {
            RecentFiles::Add(c.path);
            window.UpdateRecentFiles();
        }
        const QByteArray bytes = read_bytes(c.path);
        const Seen before = seen(window);
        ASSERT_NO_FATAL_FAILURE(OpenBy(c.road, c.path));
        EXPECT_EQ(messages.messages.join(" | ").toStdString(), c.message.toStdString());
        const Seen after = seen(window);
        const bool imported = c.road == Road::IMPORT || c.road == Road::DROP;
        if (c.opens && !imported) {
            // The part that decoded, and the grey below it; under no name of the file's.
            EXPECT_EQ(after.size, QSize(400, 300)) << "the cut picture did not open";
            EXPECT_FALSE(row_is_grey(window, 10)) << "the upper part is missing";
            EXPECT_TRUE(row_is_grey(window, 290)) << "the lower part is not the decoder's grey";
            EXPECT_FALSE(after.title.contains("cut.jpg")) << after.title.toStdString();
            window.grab().save(test_support::output_dir() + "/refused_open_cut_jpeg.png");
        } else if (c.opens) {
            // Placed as far as it decoded; given up with Esc here.
            auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
            ASSERT_NE(canvas, nullptr);
            ASSERT_TRUE(wait_until(
                [&] { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); },
                60000))
                << "the cut picture was not placed";
            ASSERT_TRUE(wait_passes(painter_of(window), 3));
            window.activateWindow();
            QTest::keyClick(canvas->GetTransformOverlay(), Qt::Key_Escape);
            ASSERT_TRUE(wait_until(
                [&] { return !canvas->GetTransformOverlay() || !canvas->GetTransformOverlay()->isVisible(); },
                60000))
                << "Esc left the overlay open";
            ASSERT_TRUE(main_window_test::painter_caught_up(painter_of(window)));
            EXPECT_EQ(seen(window).layers, before.layers);
        } else {
            EXPECT_EQ(after.size, before.size) << "the document was replaced";
            EXPECT_EQ(after.layers, before.layers);
        }
        EXPECT_EQ(after.file, QString());
        EXPECT_TRUE(after.title.contains("TavrineArtwork.tav")) << after.title.toStdString();
        EXPECT_EQ(after.recent, before.recent);
        if (!imported) {
            ASSERT_NO_FATAL_FAILURE(ExpectCtrlSAsksForAName());
        }
        EXPECT_TRUE(read_bytes(c.path) == bytes) << "the file was written over";
        RecentFiles::Clear();
        window.UpdateRecentFiles();
        if (c.opens && !imported) {
            window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
            ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
            ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
        }
    }
}

// A file is weighed whole before the document goes: a saved artwork and a PSD of sixty layers are refused
// with their layers counted where the same artwork with one layer opens, and File > Import says what
// placing a picture would take when memory is its reason. Here the machine is given 250 MB (then 60 MB)
// above the floor the undo history keeps free.
TEST_F(MainWindowRefusedOpen, AManyLayeredFileAndALargeImportAreWeighedWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const int w = 600, h = 400, layers = 60;
    const QString single = QFileInfo(folder.filePath("single.tav")).absoluteFilePath();
    const QString tav = QFileInfo(folder.filePath("layers.tav")).absoluteFilePath();
    const QString psd = QFileInfo(folder.filePath("layers.psd")).absoluteFilePath();
    const auto save = [&](const QString& path) {
        bool saved = false;
        window.SaveFile(
            path, [&saved]() { saved = true; }, false);
        return wait_until([&]() { return saved && !window.IsProcessing(); }, 60000);
    };
    window.SetupNewArtwork(float(w), float(h), 72, 0, 0);
    ASSERT_TRUE(main_window_test::ready_to_paint(window, w, h));
    ASSERT_TRUE(save(single));
    in_painter(window, [&](Painter* p) {
        auto* model = dynamic_cast<LayersModel*>(p->GetLayersModel());
        ASSERT_NE(model, nullptr);
        while (p->GetLayerManager()->GetLayerCount() < layers)
            model->CreateNewLayer(LayerType::FLUID, 0, false);
    });
    ASSERT_EQ(seen(window).layers, layers);
    ASSERT_TRUE(save(tav));
    ASSERT_TRUE(save(psd));
    const QString picture = QFileInfo(folder.filePath("large.png")).absoluteFilePath();
    {
        QImage large(3000, 2000, QImage::Format_RGB32);
        large.fill(qRgb(30, 120, 200));
        ASSERT_TRUE(large.save(picture));
    }
    RecentFiles::Clear();
    window.UpdateRecentFiles();
    window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
    const std::uint64_t floor = ActionsMemoryStatus::FreeMemoryFloor(get_total_physical_memory());
    set_available_physical_memory_for_test(floor + std::uint64_t(250) * 1000 * 1000);

    const QRegularExpression figures("^(\\d+\\.\\d) GB, and only about (\\d+\\.\\d) GB are free\\.$");
    const auto expect_figures = [&](const QString& text, const QString& head) {
        ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
        const QRegularExpressionMatch m = figures.match(text.mid(head.size()));
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble()) << text.toStdString();
    };
    for (const QString& path : {tav, psd}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const Seen before = seen(window);
        ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, path));
        ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
        expect_figures(
            messages.messages.front(),
            QString("The artwork in '%1' is too large for the memory of this computer: painting on "
                    "its %2 layers of %3 x %4 pixels takes about ")
                .arg(path)
                .arg(layers)
                .arg(w)
                .arg(h));
        const Seen after = seen(window);
        EXPECT_EQ(after.size, QSize(1000, 700)) << "the document was replaced";
        EXPECT_EQ(after.layers, before.layers);
        EXPECT_EQ(after.file, QString());
        EXPECT_EQ(after.recent, before.recent);
    }
    // The same artwork in one layer fits: the layers are what was weighed.
    messages.messages.clear();
    window.OpenArtwork(single, true);
    ASSERT_TRUE(
        wait_until([&]() { return window.GetCurrentFilename() == single && !window.IsProcessing(); }, 60000))
        << messages.messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(" | ").toStdString();
    EXPECT_EQ(seen(window).size, QSize(w, h));

    set_available_physical_memory_for_test(floor + std::uint64_t(60) * 1000 * 1000);
    const Seen before = seen(window);
    ASSERT_NO_FATAL_FAILURE(OpenBy(Road::IMPORT, picture));
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
    expect_figures(
        messages.messages.front(),
        QString("Unable to import the file '%1'.\n\nError: The picture is too large for the memory "
                "of this computer: placing its 3000 x 2000 pixels takes about ")
            .arg(picture));
    EXPECT_EQ(seen(window).layers, before.layers);
}

// An open that runs short of memory in the checks made before the document goes (reading the archive's
// description, or a layer picture the check decodes) leaves the document the user had: its size, layers,
// title and recent list stay, the message says why, and Ctrl+S asks for a name as before.
TEST_F(MainWindowRefusedOpen, AnOpenShortOfMemoryInItsChecksLeavesTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QTemporaryDir folder;
    const QString tav = QFileInfo(folder.filePath("checked.tav")).absoluteFilePath();
    {
        window.SetupNewArtwork(1200.0f, 900.0f, 72, 0, 0);
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1200, 900));
        bool saved = false;
        window.SaveFile(
            tav, [&saved]() { saved = true; }, false);
        ASSERT_TRUE(wait_until([&]() { return saved && !window.IsProcessing(); }, 60000));
    }
    struct Case {
        const char* name;
        int failingRead; // 1: the description; 2: the first layer picture the check decodes
    };
    for (const Case& c : {Case{"the description", 1}, Case{"a layer picture", 2}}) {
        SCOPED_TRACE(c.name);
        RecentFiles::Clear();
        window.UpdateRecentFiles();
        window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
        ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
        ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
        const Seen before = seen(window);

        auto reads = std::make_shared<std::atomic<int>>(0);
        const int failing = c.failingRead;
        set_read_capped_hook_for_test([reads, failing]() {
            if (reads->fetch_add(1) + 1 == failing)
                throw std::bad_alloc();
        });
        ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, tav));
        set_read_capped_hook_for_test({});
        EXPECT_GE(reads->load(), failing) << "the read did not fail";
        EXPECT_EQ(messages.messages,
                  QStringList{QString("Unable to open the file '%1'.\n\nError: Not enough memory").arg(tav)});
        const Seen after = seen(window);
        EXPECT_EQ(after.size, QSize(1000, 700)) << "an untitled canvas took the document's place";
        EXPECT_EQ(after.layers, before.layers);
        EXPECT_EQ(after.title, before.title);
        EXPECT_EQ(after.file, QString());
        EXPECT_EQ(after.recent, before.recent);
        ASSERT_NO_FATAL_FAILURE(ExpectCtrlSAsksForAName());
    }
}

namespace {

// The paper the fluid holds: file, colour, texture strength, scale and paint structure.
struct Paper {
    QString file;
    QColor color;
    float strength = 0.0f, scale = 0.0f, structure = 0.0f;
};

Paper fluid_paper_of(MainWindow& window)
{
    Paper p;
    in_painter(window, [&p](Painter* painter) {
        FluidParams::Set& set = painter->GetFluid()->GetParams().GetParameters();
        p.file = QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
        const ColorA<unsigned char> c = set.GetColor(FluidParameterIds::mPaperColor)->GetValue();
        p.color = QColor(c.r, c.g, c.b, c.a);
        p.strength = set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
        p.scale = set.GetFloat(FluidParameterIds::mPaperScale)->GetValue();
        p.structure = set.GetFloat(FluidParameterIds::plasterShiness)->GetValue();
    });
    return p;
}

} // namespace

// An open whose file the loader finds damaged, once the document is gone, ends in an untitled artwork on
// the fluid's default paper: neither the paper of the document that went nor the one the new-artwork
// dialog would give.
TEST_F(MainWindowRefusedOpen, TheFailedOpensFallbackTakesTheFluidsDefaultPaper)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The fluid's defaults, and another paper for new artworks.
    {
        Settings settings;
        settings.beginGroup("fluid");
        settings.setValue("bg_paper_color", "#ffe0d0c0");
        settings.setValue("paper_texture_strength", "0.70");
        settings.setValue("paper_scale", "1.5");
        settings.setValue("paint_structure_strength", "0.004");
        settings.endGroup();
        settings.beginGroup("new");
        settings.setValue("bg_paper_color", "#ff336699");
        settings.setValue("paper_texture_strength", "0.25");
        settings.setValue("paper_scale", "2.5");
        settings.setValue("paint_structure_strength", "0.01");
        settings.endGroup();
    }
    window.GetNewArtworkDialog()->LoadSettings();
    window.SetupNewArtwork(1000.0f, 700.0f, 72, 0, 0);
    ASSERT_TRUE(wait_until([&]() { return window.GetCurrentFilename().isEmpty(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 1000, 700));
    const Paper chosen = fluid_paper_of(window);
    ASSERT_EQ(chosen.color, QColor(0x33, 0x66, 0x99));
    ASSERT_FLOAT_EQ(chosen.scale, 2.5f);

    // Strokes that do not read: found by the loader only, after the document went.
    QTemporaryDir folder;
    const QString strokes = QFileInfo(folder.filePath("strokes.tav")).absoluteFilePath();
    QByteArray picture;
    {
        QBuffer buffer(&picture);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImage clear(800, 500, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        ASSERT_TRUE(clear.save(&buffer, "PNG"));
    }
    ASSERT_TRUE(archive_test::write_entries(
        strokes, {{"artwork.xml",
                   "<?xml version='1.0' encoding='UTF-8'?>\n<aquarelle_artwork file_format_version='2'>\n"
                   "\t<canvas width='800' height='500'/>\n\t<paper name='x'/>\n"
                   "\t<layers active_pos='0'>\n\t\t<layer type='vector' width='800' height='500'>"
                   "<path viewport_scale='abc'/></layer>\n\t</layers>\n</aquarelle_artwork>\n"},
                  {"layer0.png", picture}}));
    ASSERT_NO_FATAL_FAILURE(OpenBy(Road::OPEN_DIALOG, strokes));
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.messages.front().startsWith("Unable to open the file '" + strokes + "'.\n\nError: "))
        << messages.messages.front().toStdString();
    const Seen after = seen(window);
    ASSERT_EQ(after.size, QSize(2000, 1500)) << "no default artwork took the document's place";
    EXPECT_EQ(after.file, QString());

    const Paper fallback = fluid_paper_of(window);
    EXPECT_EQ(fallback.file, QString(":images/tavrine/Aquarelle.png"));
    EXPECT_EQ(fallback.color, QColor(0xe0, 0xd0, 0xc0));
    EXPECT_FLOAT_EQ(fallback.strength, 0.7f);
    EXPECT_FLOAT_EQ(fallback.scale, 1.5f);
    EXPECT_FLOAT_EQ(fallback.structure, 0.004f);
}
