/*
 * Builds and draws the canvas's debug text in the GUI thread, while the fluid cell values are read
 * in the painter thread. Drawing shows the stored cell line first and then requests the next one:
 * the pointer's canvas pixel is worked out in the GUI thread, the cell is formatted in the painter
 * thread, and the text is posted back to be stored. Layer and canvas pixels take the other road,
 * read directly in the GUI thread under the canvas lock if it is free at that moment.
 */
#include "qt/canvas/glwidget.h"

#include "core/exec_in_thread.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter.h"
#include "view/viewport.h"

#include <QCursor>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>

namespace {

// The stored bytes of one pixel, or false when the point lies outside the image.
bool pixel_at(const Image* image, int x, int y, int out[4])
{
    if (!image || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return false;
    // Rows are stored without padding, four bytes a pixel: in an image 100 wide, pixel (3, 2)
    // starts at byte (2 * 100 + 3) * 4 = 812.
    const unsigned char* p =
        image->GetPixels() + (std::size_t(y) * std::size_t(image->GetWidth()) + std::size_t(x)) * 4;
    // The first and third stored bytes change places on the way out, so callers print them in the
    // reverse of their memory order; the fourth stays last.
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = p[3];
    return true;
}

// One value of an engine layer's cell, whatever its layout; 0 when the engine has no such buffer.
double cell_value(FluidEngine* engine, FluidEngine_LayerType::Enum type, std::size_t index)
{
    // The index counts cells, not bytes; the cell type's size turns it into a byte offset. The
    // caller must have checked it against the grid, since no bound is tested here.
    const void* data = engine->GetLayer(type);
    const FluidEngine_CellType::Enum cell = engine->GetLayerCellType(type);
    if (!data || cell == FluidEngine_CellType::None)
        return 0.0;
    const auto* bytes = static_cast<const unsigned char*>(data) + index * FluidEngine_CellType::Size(cell);
    switch (cell) {
    case FluidEngine_CellType::UInt8:
        return *bytes;
    case FluidEngine_CellType::Int8:
        return *reinterpret_cast<const signed char*>(bytes);
    case FluidEngine_CellType::Int32:
        return *reinterpret_cast<const std::int32_t*>(bytes);
    default:
        // The remaining cell types are read as floats, and one cell may hold several: the layer's
        // channel picks the one that belongs to this layer type.
        return reinterpret_cast<const float*>(bytes)[engine->GetLayerChannel(type)];
    }
}

// The canvas pixel under a widget point, truncated toward zero (clamped so that the cast is defined).
QPoint canvas_pixel(const Viewport* viewport, const Canvas* canvas, QPoint m)
{
    double x = 0.0, y = 0.0;
    viewport->GetMapper().inverse.Map(double(float(m.x())), double(float(m.y())), &x, &y);
    // A sample factor of zero or less counts as 1, which keeps the division defined. With a factor
    // of 2, a mapped position of 300 becomes pixel 150.
    const float f = canvas->GetSampleFactor() > 0.0f ? canvas->GetSampleFactor() : 1.0f;
    const float fx = float(x) / f, fy = float(y) / f;
    return QPoint(int(std::max(-1e9f, std::min(1e9f, fx))), int(std::max(-1e9f, std::min(1e9f, fy))));
}

} // namespace

QString fluid_cell_debug_text(FluidEngine* engine, int engineType, int cx, int cy)
{
    // Only the plain engine keeps its cells in the layout read here.
    if (!engine || engineType != int(EngineType::CPP))
        return QString();
    // The cell grid includes a border, so canvas pixel 0 lies mBorder cells in: with a left border
    // of 4, cx = -4 gives column 0, still inside, and cx = -5 is refused. The sums are 64-bit
    // because canvas_pixel can return values up to a billion either way.
    const std::int64_t gx = std::int64_t(cx) + engine->mBorder[0];
    const std::int64_t gy = std::int64_t(cy) + engine->mBorder[2];
    if (gx < 0 || gy < 0 || gx >= engine->mGridWidth || gy >= engine->mGridHeight)
        return QString();
    const std::size_t i = std::size_t(gy) * std::size_t(engine->mGridWidth) + std::size_t(gx);
    using L = FluidEngine_LayerType;
    auto v = [&](L::Enum type) { return cell_value(engine, type, i); };
    return QStringLiteral("fluid[%1,%2] flow:%3 mass:%4 dens:%5,%6,%7,%8,%9 mid:%10,%11,%12,%13,%14")
        .arg(gx)
        .arg(gy)
        .arg(int(v(L::Flow)))
        .arg(v(L::Mass))
        .arg(v(L::DensR))
        .arg(v(L::DensG))
        .arg(v(L::DensB))
        .arg(v(L::DensA))
        .arg(v(L::DensS))
        .arg(v(L::MidR))
        .arg(v(L::MidG))
        .arg(v(L::MidB))
        .arg(v(L::MidA))
        .arg(v(L::MidS));
}

// Does nothing until the core, viewport and canvas exist, which leaves the previous line in place.
// Otherwise the read is handed to the painter thread and its text comes back to the GUI thread.
void GLWidget::RefreshDebugFluidLine()
{
    Viewport* viewport = GetViewport();
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!viewport || !canvas || !mCoreInitialized)
        return;
    // The pointer is mapped here, before the hand-over, because widget geometry and the view
    // belong to the GUI thread; the painter thread gets only the finished pixel.
    const QPoint c = canvas_pixel(viewport, canvas, mapFromGlobal(QCursor::pos()));
    Painter* painter = mpPainter;
    // A weak pointer does not prolong the widget's life, yet lets the posted call find out whether
    // it has ended.
    std::weak_ptr<int> alive = mAlive;
    QThread* gui = thread();
    // The cells change in the painter thread: they are read there, between its steps.
    painter->ExecuteInPainterThread(
        [this, painter, alive, gui, c]() {
            Fluid* fluid = painter->GetFluid();
            const BrushManagerAquarelle* brushes = painter->GetBrushManager();
            // A missing fluid or brush manager yields an empty text, which is still posted and so
            // clears a line left from an earlier cell.
            const QString text =
                fluid_cell_debug_text(fluid ? fluid->GetEngine() : nullptr,
                                      brushes ? int(brushes->mEngineType.load()) : 0, c.x(), c.y());
            exec_in_thread(
                gui,
                [this, alive, text]() {
                    // Checked before any member is touched, and in the GUI thread, where the line
                    // is also stored, so the store needs no lock.
                    if (alive.expired())
                        return;
                    mDebugFluidLine = text;
                },
                true, "");
        },
        "");
}

QString GLWidget::DebugInfoText(int line) const
{
    if (line == 2)
        return mDebugFluidLine;
    if (line == 0)
        return QStringLiteral("FPS painter:%1 renderer:%2")
            .arg(mPainterFps, 0, 'f', 1)
            .arg(mRendererFps, 0, 'f', 1);
    Viewport* viewport = GetViewport();
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (!viewport || !canvas)
        return QString();
    const QPoint m = mapFromGlobal(QCursor::pos());
    const QPoint c = canvas_pixel(viewport, canvas, m);
    const int cx = c.x(), cy = c.y();
    QString pixels;
    // Only a glance: when the painter holds its canvas, the pixel part stays empty this time.
    if (canvas->GetMutex().mutex.tryLock()) {
        // The canvas bounds gate the layers too: outside the canvas no pixel is listed, even if a
        // layer reaches further.
        if (cx >= 0 && cy >= 0 && cx < canvas->GetWidth() && cy < canvas->GetHeight()) {
            int v[4];
            if (LayerManager* layers = mpPainter->GetLayerManager())
                for (int i = 0; i < layers->GetLayerCount(); ++i) {
                    // Layers that are not bitmaps give null and are skipped, but the printed
                    // number remains the layer's index, so the list can jump from l0 to l2.
                    auto* bitmap = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
                    // Each layer's own size: a layer may differ from the canvas.
                    if (bitmap && pixel_at(bitmap->GetImage(), cx, cy, v))
                        pixels += QStringLiteral(" l%1(%2,%3,%4,%5)")
                                      .arg(i)
                                      .arg(v[0])
                                      .arg(v[1])
                                      .arg(v[2])
                                      .arg(v[3]);
                }
            if (pixel_at(canvas->GetImageConst(), cx, cy, v))
                pixels += QStringLiteral(" -> c(%1,%2,%3,%4)").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
        }
        // Pairs with the successful tryLock; a return added inside the block above would leave the
        // canvas locked.
        canvas->GetMutex().mutex.unlock();
    }
    QString shown = QStringLiteral("LayerNone");
    int result = 0;
    if (Fluid* fluid = mpPainter->GetFluid()) {
        shown = QString::fromStdString(FluidEngine::LayerTypeName(fluid->mShownLayer));
        result = fluid->mLastUpdateResult;
    }
    const BrushManagerAquarelle* brushes = mpPainter->GetBrushManager();
    const QString engine = QString::fromLatin1(
        BrushManagerAquarelle::EngineTypeToString(brushes ? brushes->mEngineType.load() : EngineType::NONE));
    // Markers are filled by number, not by position: the engine name is passed last, as %8, yet
    // opens the line, and the shown layer and last update result (%6, %7) stand before the
    // coordinates.
    return QStringLiteral("%8: %6 %7; mouse[%1,%2] -> canvas[%3,%4] %5")
        .arg(m.x())
        .arg(m.y())
        .arg(cx)
        .arg(cy)
        .arg(pixels)
        .arg(shown)
        .arg(result)
        .arg(engine);
}

// Pen, background and background mode stay changed on the given painter afterwards, so whatever is
// drawn next with it must set its own.
void GLWidget::DrawDebugInfo(QPainter* painter)
{
    painter->setPen(Qt::white);
    painter->setBackground(QBrush(Qt::black, Qt::SolidPattern));
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->drawText(QPoint(10, 10), DebugInfoText(0));
    painter->drawText(QPoint(10, 30), DebugInfoText(1));
    const QString cells = DebugInfoText(2);
    if (!cells.isEmpty())
        painter->drawText(QPoint(10, 50), cells);
    RefreshDebugFluidLine();
}
