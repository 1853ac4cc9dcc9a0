/*
 * Builds real windows and sends them synthetic drag-enter and drop events carrying files, markup,
 * links or raw image data, then checks what the window reports, fetches, opens or places. drop()
 * delivers the two events synchronously, but loading, downloading and placing go on afterwards, so
 * the tests poll with wait_until for a file name, a layer count, a server request or a message.
 * Pictures take one more step, confirm_placement(), before they become layers. A MessageRecorder
 * stands in for message boxes, and a local HTTP server lists the requests that reached it. The
 * last two tests reopen saved artworks and check the painter's state and pixels.
 */
#include "qt/main_window/main_window.h"

#include "core/parallel_team.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/file_format_psd.h"
#include "local_http_server.h"
#include "main_window_painter_support.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "painter/layers_model.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/panels/panel_brush_presets.h"
#include "qt/presets/brush_presets_model.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using test_support::wait_until;

namespace {

// Records the messages the window shows instead of opening boxes.
using test_support::MessageRecorder;

// As the toolkit delivers a drop: to the widget that accepted the drag's entry.
// A dropped or imported picture waits in the canvas's transform overlay: a click on its "Ok" places it.
bool confirm_placement(MainWindow& window)
{
    auto* canvas = qobject_cast<GLWidget*>(window.GetCanvasWidget());
    // The overlay is looked up afresh at each poll, because it may not exist yet when the drop
    // returns: a download or a file read can still be running. Both the overlay and its button
    // must be visible before the click. No overlay within 60000 ms gives false.
    if (!canvas || !wait_until(
                       [&]() {
                           auto* overlay = qobject_cast<TransformOverlay*>(canvas->GetTransformOverlay());
                           return overlay && overlay->isVisible() && overlay->GetOkButton()->isVisible();
                       },
                       60000))
        return false;
    // The plain cast is enough here, since the poll that ended the wait had just checked the same
    // object's type with qobject_cast.
    QTest::mouseClick(static_cast<TransformOverlay*>(canvas->GetTransformOverlay())->GetOkButton(),
                      Qt::LeftButton);
    // True says that the click was sent, not that the layer exists; callers still wait for the
    // layer count to rise.
    return true;
}

// Sends the enter event first and the drop only if that was accepted. False therefore means that
// either of the two was refused, and true does not mean that the picture or artwork has been
// loaded. The data stays the caller's, and the tests delete it right after this returns, so the
// window must have taken what it needs by then.
bool drop(MainWindow& window, QMimeData* data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the acceptance can be read on the next
    // line.
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

} // namespace

TEST(MainWindowDrop, BadDropsSayWhatIsWrongAndChangeNothing)
{
    {
        test_support::clear_settings();
    }
    QTemporaryDir dir;
    const QString empty = dir.path() + "/empty.png";
    {
        // Opening for writing creates the file and the end of the scope closes it, which leaves a
        // file of 0 bytes on the disk before any drop.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A directory that bears the artwork extension, so the name alone cannot tell that it is no
    // file.
    QDir(dir.path()).mkdir("folder.tav");
    MainWindow window;
    MessageRecorder recorder;
    struct Case {
        QString name;
        QUrl url;
        QString message;
    } cases[] = {
        {"folder", QUrl::fromLocalFile(dir.path() + "/folder.tav"), "Unable to open the file"},
        {"0-byte file", QUrl::fromLocalFile(empty), "Unable to open the file"},
        {"missing file", QUrl::fromLocalFile(dir.path() + "/gone.tav"), "Unable to open the file"},
        {"ftp address", QUrl("ftp://example.org/picture.png"),
         "Only pictures from files or from web addresses"},
        {"data address", QUrl("data:image/png;base64,AAAA"),
         "Only pictures from files or from web addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Emptied for each case, so that the count of exactly one below belongs to this drop
        // alone.
        recorder.messages.clear();
        auto* data = new QMimeData;
        data->setUrls({c.url});
        // The result is ignored on purpose: these cases are judged by the message and the
        // unchanged file name, whether or not the event was accepted.
        drop(window, data);
        delete data;
        // Stops the test when nothing was recorded, since first() on the next line needs a
        // non-empty list.
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_TRUE(recorder.messages.first().startsWith(c.message))
            << recorder.messages.first().toStdString();
        // A new window has no file name, so one appearing here would mean that a bad drop was
        // taken for an opened artwork.
        EXPECT_TRUE(window.GetCurrentFilename().isEmpty());
    }
}

TEST(MainWindowDrop, DragsFromOutsideWithFilesOrPicturesAreAccepted)
{
    MainWindow window;
    QMimeData files;
    // The test does not create this file: the enter is to be accepted for carrying a file address,
    // before anything is read.
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());

    QMimeData text;
    // Plain text gives the data neither addresses nor an image, so the same window must refuse it.
    text.setText("just words");
    QDragEnterEvent other(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST(MainWindowDrop, DataThatIsNoPictureIsRefusedWithoutCostingUndoSteps)
{
    test_support::clear_settings();
    MainWindow window;
    MessageRecorder recorder;
    auto* data = new QMimeData;
    // This is the format name by which QMimeData says it has an image, so hasImage() is true
    // although the bytes cannot be turned into one. The assertion below guards that premise:
    // without it the drop could be refused for a different reason.
    data->setData("application/x-qt-image", "these bytes are no picture");
    ASSERT_TRUE(data->hasImage());
    EXPECT_FALSE(drop(window, data));
    delete data;
    // Not taken for a shortage of memory, which would have freed the oldest undo steps first.
    EXPECT_EQ(recorder.messages, QStringList{"Unable to open the image."});
}

TEST(MainWindowDrop, PicturesOfWebPagesAreFetchedOverHttpOnly)
{
    test_support::clear_settings();
    test_support::LocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QByteArray png = test_support::LocalHttpServer::Png();
    server.Serve("/a.png", [png]() { return test_support::LocalHttpServer::Ok(png); });
    // Answers with success but with HTML, so the download itself works and the failure comes at
    // reading the picture. That is why its expected message speaks of opening, while the missing
    // and the huge picture speak of downloading.
    server.Serve("/page.png",
                 []() { return test_support::LocalHttpServer::Ok("<html>sorry</html>", "text/html"); });
    // Declares 1099511627776 bytes, which is 2^40 or 1 TiB, but sends four and closes. The case
    // thus tests a huge size without a huge transfer.
    server.Serve("/huge.png", []() {
        return QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\nConnection: close\r\n\r\nxxxx");
    });
    MainWindow window;
    MessageRecorder recorder;
    struct Case {
        const char* name;
        QString html;
        QList<QUrl> urls;
        QString request;
        // Empty where the picture should arrive: then no message with "Unable" may appear.
        // Otherwise this is the exact text expected first.
        QString message;
    } cases[] = {
        {"picture",
         "<p><IMG class=x SRC=\"" + server.Url("/a.png").toString() + "\"></p>",
         {QUrl("http://127.0.0.1:1/other.png")},
         "GET /a.png",
         ""},
        {"error page",
         "<img src='" + server.Url("/page.png").toString() + "'>",
         {},
         "GET /page.png",
         "Unable to open the image."},
        {"not found",
         "<img src='" + server.Url("/gone.png").toString() + "'>",
         {},
         "GET /gone.png",
         "Unable to download the image."},
        {"too large",
         "<img src='" + server.Url("/huge.png").toString() + "'>",
         {},
         "GET /huge.png",
         "Unable to download the image."},
        // A relative source without the page's address falls back to the URL list.
        {"relative", "<img src='/b.png'>", {server.Url("/a.png")}, "GET /a.png", ""},
    };
    // Requests of the cases already done; a late repeat of one of them is tolerated in the check
    // at the end of the loop.
    QStringList earlier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.messages.clear();
        server.requests.clear();
        auto* data = new QMimeData;
        data->setHtml(c.html);
        // A case without links of its own gets /unused.png on the same server, so following the
        // link list instead of the img source would show up among the requests. The first case
        // lists another address for the same purpose: only the markup's source leads to GET
        // /a.png.
        data->setUrls(c.urls.isEmpty() ? QList<QUrl>{server.Url("/unused.png")} : c.urls);
        EXPECT_TRUE(drop(window, data));
        delete data;
        // The drop returns before the download runs, and the data is already deleted, so the
        // request is awaited rather than checked at once.
        ASSERT_TRUE(wait_until([&]() { return server.requests.contains(c.request); }, 60000))
            << server.requests.join(", ").toStdString();
        if (c.message.isEmpty()) {
            // Nothing signals that no error came, so the test leaves 300 ms for a late one before
            // it looks.
            QTest::qWait(300);
            EXPECT_TRUE(recorder.messages.filter("Unable").isEmpty())
                << recorder.messages.join("\n").toStdString();
        } else {
            // The request reaches the server before the reply is judged, so the message needs a
            // wait of its own.
            ASSERT_TRUE(wait_until([&]() { return !recorder.messages.isEmpty(); }, 60000));
            EXPECT_EQ(recorder.messages.first(), c.message);
        }
        // Fetched once, and nothing else; a late copy of an earlier case's request (the network layer
        // sending again on a connection the server closed) is not this drop's.
        EXPECT_EQ(server.requests.count(c.request), 1) << server.requests.join(", ").toStdString();
        for (const QString& r : server.requests)
            EXPECT_TRUE(r == c.request || earlier.contains(r)) << r.toStdString();
        earlier.append(c.request);
    }
    // An img source of another scheme is not fetched.
    recorder.messages.clear();
    auto* data = new QMimeData;
    data->setHtml("<img src=\"ftp://127.0.0.1/x.png\">");
    // An http link that could be tried, in contrast to the relative source above: a source with a
    // scheme of its own that is not allowed is refused and does not fall back to the link list.
    data->setUrls({QUrl("http://127.0.0.1:1/x.png")});
    drop(window, data);
    delete data;
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages.first().startsWith("Only pictures from files or from web addresses"));
}

TEST(MainWindowDrop, ArtworksInCapitalsOpenLikeLowerCase)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    const QString saved = dir.path() + "/a.tav";
    window.SaveFile(saved, {}, false);
    // The file can exist while it is still being written, so the wait also asks for the end of
    // processing; a copy taken earlier could be cut short.
    ASSERT_TRUE(wait_until([&]() { return QFile::exists(saved) && !window.IsProcessing(); }, 60000));
    const QString capitals = dir.path() + "/SKETCH.TAV";
    // The copy has the same bytes as the saved artwork, so a failure to open it can come only from
    // the capitals in its name.
    ASSERT_TRUE(QFile::copy(saved, capitals));
    // Created after the save, so that it holds only what the drop has to say.
    MessageRecorder recorder;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(capitals)});
    EXPECT_TRUE(drop(window, data));
    delete data;
    ASSERT_TRUE(wait_until(
        [&]() { return window.GetCurrentFilename() == capitals && !window.IsProcessing(); }, 60000))
        << window.GetCurrentFilename().toStdString();
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
    window.close();
    // Closing may finish after close() returns, so the window is kept alive until it is hidden.
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

TEST(MainWindowDrop, PicturesLandOnTheCanvasAsNewLayers)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    const QString path = dir.path() + "/dot.png";
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 200));
    ASSERT_TRUE(picture.save(path));
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    PainterQtInterface* painter = window.GetPainter();
    auto layer_count = [&]() { return painter->GetLayerManager()->GetLayerCount(); };
    // The counts below build on this one layer: the dropped file makes 2, the dropped image data
    // 3.
    ASSERT_EQ(layer_count(), 1);
    MessageRecorder recorder;

    auto* file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(drop(window, file));
    delete file;
    EXPECT_TRUE(confirm_placement(window));
    EXPECT_TRUE(wait_until([&]() { return layer_count() == 2; }));

    auto* image = new QMimeData;
    // The same picture again, this time as image data without a file or an address behind it.
    image->setImageData(picture);
    EXPECT_TRUE(drop(window, image));
    delete image;
    EXPECT_TRUE(confirm_placement(window));
    EXPECT_TRUE(wait_until([&]() { return layer_count() == 3; }));
    // The artwork stays the one it was: a picture is placed, not opened.
    EXPECT_NE(window.GetCurrentFilename(), path);
    EXPECT_TRUE(recorder.messages.filter("Unable").isEmpty()) << recorder.messages.join("\n").toStdString();
}

TEST(MainWindowDrop, DownloadsGoToAnOlderPresetsListFirstAndLocalFilesNeverComeFromMarkup)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    const QString local = dir.path() + "/local.png";
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(200, 120, 20));
    ASSERT_TRUE(picture.save(local));
    BrushPreset preset;
    preset.text = QStringLiteral("V|150|C|10|20|30|END");
    preset.thumbnail = QPixmap::fromImage(picture);
    const QString presetFile = dir.path() + "/preset.png";
    // Writes one PNG that is both a picture and a preset. Its bytes are served below, so the same
    // download can end as a layer or as a row in the presets list, depending on whether the window
    // has such a list.
    ASSERT_TRUE(preset.Save(presetFile));
    QFile presetBytes(presetFile);
    ASSERT_TRUE(presetBytes.open(QIODevice::ReadOnly));
    const QByteArray presetPng = presetBytes.readAll();

    test_support::LocalHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QByteArray png = test_support::LocalHttpServer::Png();
    server.Serve("/picture.png", [png]() { return test_support::LocalHttpServer::Ok(png); });
    server.Serve("/soft_wash.png", [presetPng]() { return test_support::LocalHttpServer::Ok(presetPng); });

    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    PainterQtInterface* painter = window.GetPainter();
    auto layer_count = [&]() { return painter->GetLayerManager()->GetLayerCount(); };
    ASSERT_EQ(layer_count(), 1);
    MessageRecorder recorder;

    // A page's markup naming a local file: refused, whatever the link list says.
    auto* marked = new QMimeData;
    marked->setHtml("<img src=\"" + QUrl::fromLocalFile(local).toString() + "\">");
    // This link alone would be a valid drop of a local file; beside markup that names the same
    // file it must not rescue the drop.
    marked->setUrls({QUrl::fromLocalFile(local)});
    EXPECT_FALSE(drop(window, marked));
    delete marked;
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages.first().startsWith("Only pictures from files or from web addresses"));
    QTest::qWait(300);
    EXPECT_EQ(layer_count(), 1);

    // The standard window has no older presets list: a downloaded preset is a picture like any other.
    recorder.messages.clear();
    auto* first = new QMimeData;
    first->setUrls({server.Url("/soft_wash.png")});
    EXPECT_TRUE(drop(window, first));
    delete first;
    EXPECT_TRUE(confirm_placement(window));
    EXPECT_TRUE(wait_until([&]() { return layer_count() == 2; }));

    // A window with one offers the download to its list; only what the list refuses is imported.
    auto* panel = new PanelBrushPresets(&window);
    BrushPresetsModel* model = panel->GetModel();
    // Taken before the download, as the list need not start empty; the checks below count from
    // here.
    const int rows = model->rowCount();
    auto* second = new QMimeData;
    second->setUrls({server.Url("/soft_wash.png")});
    EXPECT_TRUE(drop(window, second));
    delete second;
    ASSERT_TRUE(wait_until([&]() { return model->rowCount() == rows + 1; }));
    // The list derives the shown name from the file name: soft_wash.png is found as "Soft Wash".
    const int row = model->IndexOfName(QStringLiteral("Soft Wash"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(QFile::exists(model->GetFilePath(row)));
    // Gives a wrong second use of the download time to show: a preset taken by the list must not
    // become a layer too, so the count stays at 2.
    QTest::qWait(300);
    EXPECT_EQ(layer_count(), 2);

    auto* third = new QMimeData;
    // An ordinary PNG without a preset in it: the list refuses it, its rows stay as they were, and
    // the picture goes on to the canvas as layer 3.
    third->setUrls({server.Url("/picture.png")});
    EXPECT_TRUE(drop(window, third));
    delete third;
    EXPECT_TRUE(confirm_placement(window));
    EXPECT_TRUE(wait_until([&]() { return layer_count() == 3; }));
    EXPECT_EQ(model->rowCount(), rows + 1);
    // The panel stands alone here, without a Vorle brush to apply the new preset to; nothing failed
    // to download or to be read.
    EXPECT_TRUE(recorder.messages.filter("Unable").isEmpty()) << recorder.messages.join("\n").toStdString();
    EXPECT_TRUE(recorder.messages.filter("not valid").isEmpty())
        << recorder.messages.join("\n").toStdString();
}

// An artwork read while the painter runs refuses strokes only while it loads: afterwards the drawing
// block count is back where it was, so the next block (a pen's calibration, a state snapshot) is not
// eaten by a count left below zero.
TEST(MainWindowDrop, DroppedArtworksLeaveDrawingAllowedOnceLoaded)
{
    test_support::clear_settings();
    QTemporaryDir dir;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    Painter* painter = main_window_test::painter_of(window);
    ASSERT_TRUE(painter->CanDraw());
    // A PSD is no complete save: opening over it asks whether to save first.
    main_window_test::answer_no_to_questions(&window);
    for (const char* name : {"drawn.tav", "drawn.psd"}) {
        SCOPED_TRACE(name);
        const QString path = dir.path() + "/" + name;
        window.SaveFile(path, {}, false);
        ASSERT_TRUE(wait_until([&]() { return QFile::exists(path) && !window.IsProcessing(); }, 60000));
        // Each file is loaded twice, so that an imbalance left by one load would meet the next.
        for (int load = 0; load < 2; ++load) {
            MessageRecorder recorder;
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(path)});
            EXPECT_TRUE(drop(window, data));
            delete data;
            ASSERT_TRUE(wait_until(
                [&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000));
            ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
            EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
            EXPECT_TRUE(painter->CanDraw());
            // A block taken now is a block: the count did not sit below zero.
            painter->ChangeCanDrawCounter(false);
            // CanDraw() being true is not proof enough. With a count left at -1, this block would
            // only bring it to 0 and drawing would still be allowed here.
            EXPECT_FALSE(painter->CanDraw());
            // Gives the block back, so that the next load starts from a balanced count.
            painter->ChangeCanDrawCounter(true);
            EXPECT_TRUE(painter->CanDraw());
        }
    }
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// The painter thread sizes its OpenMP team to the free processors: one smaller than the team the image
// library started with still saves a PSD and opens it by a drop, pixels and all, without aborting.
TEST(MainWindowDrop, PsdsSaveAndOpenWhileThePainterRunsASmallerTeam)
{
    test_support::clear_settings();
    // The library starts here, with this thread's team of all the processors.
    use_fixed_team_size(parallel_team_size());
    // Must follow the choice of the full team and precede the window, or the painter's team of one
    // set below would not be the smaller of the two.
    init_magick();
    QTemporaryDir dir;
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
    main_window_test::answer_no_to_questions(&window);
    // With alpha 255 the premultiplied channels equal the plain ones, so the values read back from
    // the PSD can be compared directly.
    const ColorAPremul painted(10, 60, 220, 255);
    // A layer of its own, which no painter pass redraws as it does the live fluid layer.
    LayersModel* model = window.GetLayersModel();
    main_window_test::in_painter(window, [&](Painter* painter) {
        // Set inside the painter's job because an OpenMP team size belongs to the thread that sets
        // it; set in the test's thread it would not reach the painter.
        use_fixed_team_size(1);
        LayerBitmap* layer = model->CreateNewLayer(LayerType::BITMAP, 0, false);
        // A failed assertion returns from this lambda only, not from the test.
        ASSERT_TRUE(layer);
        // The name is how the layer is found again after the PSD is opened, when its pointer and
        // index can no longer be relied on.
        layer->SetName("blue");
        layer->GetImage()->FillBox(BoundingBox<int>(400, 300, 1199, 899), painted);
        painter->GetLayerManager()->RedrawCurrentLayer();
        painter->AddBitmapAction();
    });
    const QString path = dir.path() + "/team.psd";
    MessageRecorder recorder;
    window.SaveFile(path, {}, false);
    ASSERT_TRUE(wait_until([&]() { return QFile::exists(path) && !window.IsProcessing(); }, 60000));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(drop(window, data));
    delete data;
    ASSERT_TRUE(
        wait_until([&]() { return window.GetCurrentFilename() == path && !window.IsProcessing(); }, 60000));
    ASSERT_TRUE(main_window_test::ready_to_paint(window, 2000, 1500));
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join("\n").toStdString();
    main_window_test::in_painter(window, [&](Painter* painter) {
        // Ends the fixed team of one on the painter's thread, and only now, after both the save
        // and the load have run.
        use_parallel_team_size();
        LayerManager* manager = painter->GetLayerManager();
        LayerBitmap* layer = nullptr;
        // Stops at the first bitmap layer called "blue"; a layer of that name but of another kind
        // casts to null and the search goes on.
        for (int i = 0; i < manager->GetLayerCount() && !layer; ++i)
            if (manager->GetLayerByIndex(i)->GetName() == "blue")
                layer = dynamic_cast<LayerBitmap*>(manager->GetLayerByIndex(i));
        ASSERT_TRUE(layer);
        const Image& image = *layer->GetImage();
        // Pixels lie row by row, so x 800, y 600 is at 600 * width + 800, which is 1200800 for a
        // width of 2000. The point is near the middle of the filled box, away from its edges. The
        // cast makes the product be computed in std::size_t.
        const ColorAPremul read = image.GetColors()[std::size_t(600) * image.GetWidth() + 800];
        // One step of difference per channel is allowed for rounding on the way through the file:
        // red 10 may come back as 9 to 11.
        EXPECT_NEAR(read.a, painted.a, 1);
        EXPECT_NEAR(read.r, painted.r, 1);
        EXPECT_NEAR(read.g, painted.g, 1);
        EXPECT_NEAR(read.b, painted.b, 1);
    });
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}
