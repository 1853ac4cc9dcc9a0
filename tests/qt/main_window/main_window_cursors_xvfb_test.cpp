// The cursor over the canvas as the user meets it: real pointer and key events on the real window.
#include "qt/main_window/main_window.h"

#include "main_window_canvas_window.h"
#include "main_window_key_router.h"
#include "main_window_painter_support.h"

#include "files/file_format_aquarelle.h"
#include "model/brushes/tool_manager.h"
#include "model/corona/brush_corona.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stroke_box_editor.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/main_window/recent_files.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"
#include "qt/widgets/cursors.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using main_window_test::in_painter;
using main_window_test::painter_of;
using main_window_test::wait_passes;
using test_support::wait_until;

namespace {

// Sees the window system bring the pointer to a point of the screen: a motion there, or an entry when
// the server last had the pointer outside the window (as after a busy open).
struct PointerArrival : QObject {
    explicit PointerArrival(QPoint at) : at(at) { qApp->installEventFilter(this); }
    ~PointerArrival() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->globalPos() == at) ||
            (event->type() == QEvent::Enter && static_cast<QEnterEvent*>(event)->globalPos() == at))
            seen = true;
        return false;
    }
    QPoint at;
    bool seen = false;
};

struct CursorWindow : main_window_test::CanvasWindow {
    CursorWindow() { Open(); }
    // The real pointer moves too: the cursor set looks where the pointer is, as under a user's hand. The
    // server's motion for it is waited for: it says no button is held, and on a busy machine it could
    // otherwise come after the press that follows and end the stroke there.
    void Move(double x, double y)
    {
        const QPoint global = window.mapToGlobal(At(x, y));
        if (QCursor::pos() == global || !window.frameGeometry().contains(global)) {
            QCursor::setPos(global);
        } else {
            PointerArrival arrival(global);
            QCursor::setPos(global);
            QElapsedTimer sinceMove;
            sinceMove.start();
            EXPECT_TRUE(wait_until("the real pointer's motion over the window", [&] {
                // A move the server made before the window was shown reaches no window (once on two busy
                // cores): the pointer is moved off the point and back, which the window then hears.
                if (!arrival.seen && sinceMove.elapsed() > 3000) {
                    QCursor::setPos(global + QPoint(1, 1));
                    QCursor::setPos(global);
                    sinceMove.restart();
                }
                return arrival.seen;
            }));
        }
        QTest::mouseMove(Handle(), At(x, y));
    }
    void Key(Qt::Key key)
    {
        QTest::keyPress(Handle(), key);
        QTest::keyRelease(Handle(), key);
    }
    // A new layer with a blue box over (300, 300)-(1699, 1199), opened in the Transform tool through the
    // window's key router; null where the overlay does not come.
    TransformOverlay* TransformABlueBox()
    {
        in_painter(window, [&](Painter* p) {
            LayerManager* lm = p->GetLayerManager();
            LayerBitmap* bitmap = lm->CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
            ASSERT_NE(bitmap, nullptr);
            bitmap->GetImage()->FillBox(BoundingBox<int>(300, 300, 1699, 1199), ColorAPremul(0, 0, 200, 255));
            lm->AddLayer(bitmap, 0);
            lm->SetCurrentLayerById(bitmap->GetId(), true);
            lm->InvalidateWholeCanvas();
        });
        EXPECT_TRUE(wait_passes(painter, 3));
        Key(Qt::Key_T);
        EXPECT_TRUE(wait_until(
            [&]() { return canvas->GetTransformOverlay() && canvas->GetTransformOverlay()->isVisible(); }));
        return qobject_cast<TransformOverlay*>(canvas->GetTransformOverlay());
    }

    // A vector layer added with the Layers panel's button and one wavy Vorle stroke across it, drawn with
    // the real pointer over the canvas; the stroke's count after it, or -1 where the layer did not come.
    int AddVectorStroke()
    {
        auto* add = window.findChild<QAbstractButton*>("buttonNewEditable");
        if (!add || !add->isVisible())
            return -1;
        QTest::mouseClick(add, Qt::LeftButton);
        VectorPathEditor* editor = canvas->GetPathEditor();
        if (!wait_until([&] {
                return editor->GetLayerId() >= 0 &&
                       painter->GetToolManager()->mSelectedToolId == ToolId::VORLE;
            }) ||
            !wait_passes(painter, 3))
            return -1;
        layer = editor->GetLayerId();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window, 60000))
            return -1;
        canvas->setFocus();
        const QPointF wave[] = {{400, 500}, {600, 900}, {800, 600}, {1000, 1000}, {1300, 700}, {1600, 560}};
        Move(wave[0].x(), wave[0].y());
        wait_until([&] { return canvas->GetCursorId() >= 0; });
        QTest::mousePress(Handle(), Qt::LeftButton, Qt::NoModifier, At(wave[0].x(), wave[0].y()));
        for (std::size_t i = 1; i < std::size(wave); ++i)
            for (int k = 1; k <= 4; ++k) {
                const QPointF a = wave[i - 1], b = wave[i];
                QTest::mouseMove(Handle(),
                                 At(a.x() + (b.x() - a.x()) * k / 4, a.y() + (b.y() - a.y()) * k / 4));
                wait_passes(painter, 1);
            }
        QTest::mouseRelease(Handle(), Qt::LeftButton, Qt::NoModifier, At(1600, 560));
        // The strings run on after the release until the stroke fades out.
        wait_until([&] { return Strokes().size() == 1; });
        wait_passes(painter, 5);
        return int(Strokes().size());
    }
    std::vector<EditorPath> Strokes()
    {
        std::vector<EditorPath> strokes;
        in_painter(window, [&](Painter* p) {
            if (auto* l = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetLayerById(layer)))
                strokes = l->GetStrokes();
        });
        return strokes;
    }

    main_window_test::KeyRouter router{window};
    int layer = -1;
};

// The angle in degrees (0 to 180) of the long axis of a cursor picture's opaque pixels.
double axis_degrees(const QCursor& cursor)
{
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y)) / 255.0;
            n += a;
            sx += a * x;
            sy += a * y;
            sxx += a * x * x;
            syy += a * y * y;
            sxy += a * x * y;
        }
    const double mx = sx / n, my = sy / n;
    const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
    double degrees = 0.5 * std::atan2(2.0 * cxy, cxx - cyy) * 180.0 / M_PI;
    return degrees < 0.0 ? degrees + 180.0 : degrees;
}

double axis_difference(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

} // namespace

// A layer box turned by its rotation band: the double arrow over its right edge lies along the box's
// turned horizontal, not upright on the screen.
TEST(MainWindowCursors, TheScaleCursorTurnsWithARotatedTransformBox)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    TransformOverlay* overlay = w.TransformABlueBox();
    ASSERT_NE(overlay, nullptr);

    // Upright: over the middle of the right edge the horizontal double arrow.
    w.Move(1699, 750);
    ASSERT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() == CursorId::SCALE_HORIZ; }))
        << "cursor " << w.canvas->GetCursorId() << ", handle " << overlay->GetHandleKind();
    EXPECT_LT(axis_difference(axis_degrees(overlay->cursor()), 0.0), 8.0);

    // Turn the box by dragging the band left of it, then point at the turned right edge again.
    w.Drag(QPointF(240, 1000), QPointF(240, 500), 8);
    const double angle = overlay->GetContentsRotationAngle();
    ASSERT_GT(std::fabs(std::remainder(angle, 90.0)), 10.0) << "the drag must turn the box well off the axes";
    const double r = angle * M_PI / 180.0;
    // The centre (1000, 750) and the right edge's middle 700 canvas pixels along the turned x axis.
    const double ex = 1000.0 + 699.0 * std::cos(r), ey = 750.0 + 699.0 * std::sin(r);
    w.Move(ex - 30.0 * std::cos(r), ey - 30.0 * std::sin(r));
    w.Move(ex, ey);
    ASSERT_TRUE(wait_until([&]() {
        return w.canvas->GetCursorId() == CursorId::SCALE_HORIZ &&
               axis_difference(axis_degrees(overlay->cursor()), 0.0) > 8.0;
    })) << "the cursor stays upright over a box turned by "
        << angle;
    EXPECT_LT(axis_difference(axis_degrees(overlay->cursor()), angle), 8.0);
    overlay->grab().save(test_support::output_dir() + "/cursor_over_turned_box.png");
    const QImage picture = overlay->cursor().pixmap().toImage();
    picture.scaled(picture.size() * 4).save(test_support::output_dir() + "/cursor_turned_scale.png");
}

// While the artwork is written the document is busy: the canvas shows the wait cursor, and once the
// save has ended the tool's own cursor comes back.
TEST(MainWindowCursors, TheCanvasShowsTheWaitCursorWhileTheArtworkIsSaved)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    // Active, as for a user: menu shortcuts reach only an active window.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QTemporaryDir folder;
    w.window.SetCurrentFilename(folder.path() + "/busy.tav");
    w.Move(1000, 700);
    ASSERT_TRUE(wait_until(
        [&]() { return w.canvas->GetCursorId() != CursorId::WAIT && w.canvas->GetCursorId() >= 0; }));
    const int before = w.canvas->GetCursorId();

    // The save waits at its first archive entry until the test has seen the wait cursor.
    QSemaphore seen;
    std::atomic<bool> entered{false};
    FileFormatAquarelle::SetEntryHook([&](const QString&) {
        if (!entered.exchange(true))
            seen.tryAcquire(1, 60000);
    });
    QTest::keyClick(w.Handle(), Qt::Key_S, Qt::ControlModifier);
    const bool waiting = wait_until([&]() {
        return entered.load() && w.canvas->GetCursorId() == CursorId::WAIT &&
               w.canvas->cursor().shape() == Qt::WaitCursor;
    });
    seen.release();
    ASSERT_TRUE(waiting) << "save started " << entered.load() << ", cursor " << w.canvas->GetCursorId();
    EXPECT_TRUE(wait_until(
        [&]() {
            return !w.painter->GetLayerManager()->IsBusy() && QFile::exists(folder.path() + "/busy.tav");
        },
        60000));
    FileFormatAquarelle::SetEntryHook({});
    EXPECT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() == before; }));
    EXPECT_NE(w.canvas->cursor().shape(), Qt::WaitCursor);
}

// While an artwork is opened the document is busy as well. The picture comes through a pipe, so the open
// waits inside its read of the file until the test has seen the wait cursor; the open then goes on and
// replaces the document, and the tool's cursor comes back.
TEST(MainWindowCursors, TheCanvasShowsTheWaitCursorWhileAnArtworkIsOpened)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 60000));
    QTemporaryDir folder;
    const QString path = folder.path() + "/slow.png";
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QImage picture(640, 360, QImage::Format_ARGB32);
    picture.fill(QColor(30, 90, 200));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    w.Move(1000, 700);
    ASSERT_TRUE(wait_until(
        [&]() { return w.canvas->GetCursorId() != CursorId::WAIT && w.canvas->GetCursorId() >= 0; }));
    const int before = w.canvas->GetCursorId();

    // The pipe is a file opened before: the user picks it from File > Open Recent.
    RecentFiles::Add(path);
    w.window.UpdateRecentFiles();
    QAction* recent = nullptr;
    for (QAction* a : w.window.findChildren<QAction*>())
        if (a->data().toString() == path && a->isVisible())
            recent = a;
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    // The pipe opens for writing only once the open reads it.
    std::atomic<bool> stop{false};
    std::atomic<int> fd{-1};
    std::thread opener([&]() {
        while (!stop.load() && fd.load() < 0) {
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd.load() < 0)
                QThread::msleep(10);
        }
    });
    const bool waiting = wait_until(
        [&]() {
            return fd.load() >= 0 && w.canvas->GetCursorId() == CursorId::WAIT &&
                   w.canvas->cursor().shape() == Qt::WaitCursor;
        },
        60000);
    stop = true;
    opener.join();
    ASSERT_GE(fd.load(), 0) << "the open never read the file";
    // The rest of the picture lets the open go on.
    const int out = fd.load();
    ::fcntl(out, F_SETFL, 0);
    const bool written = ::write(out, png.constData(), size_t(png.size())) == png.size();
    ::close(out);
    ASSERT_TRUE(waiting) << "cursor " << w.canvas->GetCursorId();
    ASSERT_TRUE(written);
    ASSERT_TRUE(wait_until(
        [&]() {
            return w.painter->GetCanvas() && w.painter->GetCanvas()->GetWidth() == 640 &&
                   !w.painter->GetLayerManager()->IsBusy();
        },
        60000));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    w.Move(320, 180);
    EXPECT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() == before; }));
    EXPECT_NE(w.canvas->cursor().shape(), Qt::WaitCursor);
}

// The eye and the padlock clicked in the Layers dock: over a hidden current layer the pointer shows the
// crossed eye, over a locked one the padlock, since the tool does nothing there. A pixel layer and a
// corona layer (whose field editor has cursors of its own) each get their own id of the sign.
TEST(MainWindowCursors, AHiddenOrLockedLayerShowsTheEyeOrThePadlockOverTheCanvas)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    PanelLayers* panel = w.window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    auto* view = panel->findChild<LayersView*>();
    ASSERT_NE(view, nullptr);
    auto click = [&](int row, int column) {
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index) & view->viewport()->rect();
        ASSERT_FALSE(rect.isEmpty()) << row << ", " << column;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    // The canvas chose the id and the pointer over it shows that picture.
    auto shows = [&](int id) {
        const QImage wanted = CursorManager::Instance().Get(id).pixmap().toImage();
        return wait_until([&]() {
            return w.canvas->GetCursorId() == id && w.canvas->cursor().pixmap().toImage() == wanted;
        });
    };
    auto current_row = [&]() {
        return view->GetSelectedRows().empty() ? -1 : view->GetSelectedRows().front();
    };
    auto current_type = [&]() {
        int type = -1;
        in_painter(w.window, [&type](Painter* p) {
            if (Layer* layer = p->GetLayerManager()->GetCurrentLayer())
                type = int(layer->GetType());
        });
        return type;
    };
    // Hidden and shown again, then locked and unlocked again, from the current layer's row.
    auto signs = [&](int eye, int padlock) {
        const int row = current_row();
        ASSERT_GE(row, 0);
        struct Case {
            int column;
            int sign;
            const char* what;
        };
        for (const Case& c : {Case{0, eye, "hidden"}, Case{3, padlock, "locked"}}) {
            SCOPED_TRACE(c.what);
            w.Move(1000, 700);
            ASSERT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() >= 0; }));
            const int tool = w.canvas->GetCursorId();
            ASSERT_NE(tool, c.sign);
            ASSERT_NO_FATAL_FAILURE(click(row, c.column));
            w.Move(1000, 700);
            EXPECT_TRUE(shows(c.sign)) << "cursor " << w.canvas->GetCursorId();
            w.Shot(QString("cursor_sign_%1_%2").arg(current_type()).arg(c.what));
            ASSERT_NO_FATAL_FAILURE(click(row, c.column));
            w.Move(1000, 700);
            EXPECT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() == tool; }))
                << "cursor " << w.canvas->GetCursorId();
        }
    };

    const int first = current_type();
    ASSERT_TRUE(first == LayerType::BITMAP || first == LayerType::FLUID) << first;
    ASSERT_NO_FATAL_FAILURE(signs(CursorId::EYE_INVISIBLE, CursorId::LAYER_LOCKED));

    auto* addCorona = w.window.findChild<QAbstractButton*>("buttonNewCorona");
    ASSERT_NE(addCorona, nullptr);
    QTest::mouseClick(addCorona, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&]() { return current_type() == LayerType::CORONA; }));
    auto rendering = [&]() {
        bool drawing = true;
        in_painter(w.window, [&drawing](Painter* p) {
            auto* layer = dynamic_cast<LayerCorona*>(p->GetLayerManager()->GetCurrentLayer());
            drawing =
                !layer || layer->iterations == 0 || (p->GetBrushCorona() && p->GetBrushCorona()->IsDrawing());
        });
        return drawing;
    };
    ASSERT_TRUE(wait_until([&]() { return !rendering(); }, 120000));
    ASSERT_TRUE(wait_until([&]() { return current_row() >= 0 && w.canvas->GetCoronaFieldEditor(); }));
    ASSERT_NO_FATAL_FAILURE(signs(CursorId::EYE_INVISIBLE_ALT, CursorId::LAYER_LOCKED_ALT));
}

// Over an open layer transform the canvas shows the overlay's cursor for the handle under the pointer:
// the two kinds of corner, the two edges, the band, the inside, and the plain arrow away from the box.
TEST(MainWindowCursors, TheTransformBoxShowsEachHandlesCursor)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    TransformOverlay* overlay = w.TransformABlueBox();
    ASSERT_NE(overlay, nullptr);
    const struct {
        double x, y;
        int id;
    } cases[] = {
        {300, 300, CursorId::SCALE_CROSS1},  {1699, 1199, CursorId::SCALE_CROSS1},
        {1699, 300, CursorId::SCALE_CROSS2}, {300, 1199, CursorId::SCALE_CROSS2},
        {1000, 300, CursorId::SCALE_VERT},   {1699, 750, CursorId::SCALE_HORIZ},
        {240, 750, CursorId::ROTATE},        {1000, 750, CursorId::MOVE},
        {1000, 1450, CursorId::BASIC},
    };
    for (const auto& c : cases) {
        w.Move(c.x, c.y);
        EXPECT_TRUE(wait_until([&]() { return w.canvas->GetCursorId() == c.id; }))
            << c.x << "," << c.y << ": cursor " << w.canvas->GetCursorId() << ", handle "
            << overlay->GetHandleKind();
    }
}

// The transform tool on a vector layer frames the stroke: over each part of the frame the canvas shows the
// cursor of what a press there would do, the turning arrow over a corner, the double arrows over the edges'
// handles, the cross of arrows inside, and away from the frame the arrow of the editor's transform mode.
TEST(MainWindowCursors, TheTransformToolShowsTheCursorOfTheVectorStrokesHandleUnderThePointer)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    ASSERT_EQ(w.AddVectorStroke(), 1);
    w.window.FocusCanvas();
    QTest::keyClick(w.canvas, Qt::Key_T, Qt::ControlModifier);
    VectorPathEditor* editor = w.canvas->GetPathEditor();
    ASSERT_TRUE(wait_until([&] {
        return w.painter->GetToolManager()->mSelectedToolId == ToolId::TRANSFORM &&
               editor->GetMode() == VectorPathEditor::TRANSFORM && editor->GetModeFrame() != nullptr;
    }));
    ASSERT_TRUE(wait_passes(w.painter, 3));
    QCoreApplication::processEvents();
    // The pointer goes over to the frame as a hand moves it: the moves just after a stroke still belong to
    // its tail, the later ones to the frame.
    for (int i = 0; i <= 40; ++i)
        w.Move(1000 + 10 * i, 1450 - 5 * i);
    const std::vector<Coord2d<float>> handles = editor->GetModeFrame()->GetFrame().mHandles;
    ASSERT_GE(handles.size(), 9u);
    // The edge handles (5 to 8): the top one scales up and down, the left one sideways.
    int top = 5, left = 5;
    for (int i = 6; i <= 8; ++i) {
        if (handles[std::size_t(i)].y < handles[std::size_t(top)].y)
            top = i;
        if (handles[std::size_t(i)].x < handles[std::size_t(left)].x)
            left = i;
    }
    const Coord2d<float> centre = handles[4];
    const struct {
        const char* what;
        double x, y;
        int id;
    } cases[] = {
        {"a corner", handles[0].x, handles[0].y, CursorId::ROTATE},
        {"the opposite corner", handles[3].x, handles[3].y, CursorId::ROTATE},
        {"the top edge's handle", handles[std::size_t(top)].x, handles[std::size_t(top)].y,
         CursorId::SCALE_VERT},
        {"the left edge's handle", handles[std::size_t(left)].x, handles[std::size_t(left)].y,
         CursorId::SCALE_HORIZ},
        {"inside", centre.x + (handles[std::size_t(left)].x - centre.x) * 0.5, centre.y, CursorId::MOVE},
        {"far from the frame", 1000, 1450, CursorId::BASIC_TRANS_CURVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.Move(c.x + 40, c.y + 40);
        w.Move(c.x, c.y);
        EXPECT_TRUE(wait_until([&] { return w.canvas->GetCursorId() == c.id; }))
            << c.x << "," << c.y << ": cursor " << w.canvas->GetCursorId() << ", wanted " << c.id;
    }
    w.Shot("cursor_vector_frame");
}

// Each repaint of the canvas that cuts the cursor's outline holds all of it: the Vorle brush's outline
// (its strings, which run on after the pointer) is asked to be repainted where it will be drawn, from the
// first pass of a stroke to its fade-out. The canvas writes "ASSERT FAILED!" to the log for a repaint
// that cuts it.
TEST(MainWindowCursors, AVorleStrokesOutlineIsRepaintedWholeWhereItIsDrawn)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    testing::internal::CaptureStderr();
    const int strokes = w.AddVectorStroke();
    // Two more strokes, each starting from the strings at rest.
    const QPointF lines[][2] = {{{500, 1200}, {1500, 1100}}, {{1500, 300}, {300, 400}}};
    for (const auto& line : lines) {
        const std::size_t before = w.Strokes().size();
        w.Move(line[0].x(), line[0].y());
        w.Drag(line[0], line[1], 24);
        wait_until([&] { return w.Strokes().size() == before + 1; });
        wait_passes(w.painter, 5);
    }
    QCoreApplication::processEvents();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(strokes, 1);
    EXPECT_EQ(w.Strokes().size(), 3u);
    const std::size_t at = log.find("ASSERT FAILED! event->rect()");
    EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 200);
}

// A repaint of part of the resting cursor's box (here the area a small widget over the canvas gives back as
// it goes, as the canvas's tool bar does) draws the same cursor again: the canvas shows it whole as before,
// and the log has no "ASSERT FAILED! event->rect()" for it, which a cursor drawn in part at a new place
// would write.
TEST(MainWindowCursors, ARepaintOfPartOfTheRestingCursorKeepsItWholeAndLogsNoMiss)
{
    CursorWindow w;
    ASSERT_TRUE(w.ready);
    w.Move(1000, 750);
    ASSERT_TRUE(wait_passes(w.painter, 10));
    QCoreApplication::processEvents();
    const QPoint pointer = w.canvas->mapFrom(&w.window, w.At(1000, 750));
    const QRect around(pointer - QPoint(60, 60), QSize(121, 121));
    const QImage before = w.canvas->grab(around).toImage();
    testing::internal::CaptureStderr();
    // Small widgets over each side of the pointer's outline, shown and gone again.
    const QPoint offsets[] = {{-30, -30}, {10, -30}, {-30, 10}, {10, 10}, {-4, -40}, {-40, -4}};
    for (const QPoint& offset : offsets) {
        QWidget cover(w.canvas);
        cover.setGeometry(QRect(pointer + offset, QSize(20, 20)));
        cover.show();
        QCoreApplication::processEvents();
        cover.hide();
        QCoreApplication::processEvents();
        wait_passes(w.painter, 2);
    }
    QCoreApplication::processEvents();
    const std::string log = testing::internal::GetCapturedStderr();
    const QImage after = w.canvas->grab(around).toImage();
    before.save(test_support::output_dir() + "/cursor_partial_repaint_before.png");
    after.save(test_support::output_dir() + "/cursor_partial_repaint_after.png");
    EXPECT_EQ(after, before) << "the cursor looks otherwise after the repaints of its parts";
    const std::size_t at = log.find("ASSERT FAILED! event->rect()");
    EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 200);
}
