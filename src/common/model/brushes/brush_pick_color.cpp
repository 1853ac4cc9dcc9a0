/*
 * Reads the colour under the pointer, from the current layer or the composed layers, and hands it
 * to the painter while the button is drawing. An update pass checks the position, averages a small
 * neighbourhood through GetAverageColor and GetPixelColor, and either sets the current colour or,
 * in mix mode, emits separate colour clicks. The cursor half works in view coordinates: it tests
 * the pointer against the mapped canvas rectangle and draws a two-colour disc above it.
 */
#include "model/brushes/brush_pick_color.h"

#include "model/brushes/tool_manager.h"
#include "model/brushes/tool_painter_interface.h"
#include "model/colors/paint_color_source.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/image/to_qcolor.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Only the ratios matter, since the sum is divided by the weights actually used. A complete 3 x 3
// sample weighs 800 and a complete 5 x 5 sample 1500.
const float kWeights3[3][3] = {{75, 100, 75}, {100, 100, 100}, {75, 100, 75}};
const float kWeights5[5][5] = {{25, 50, 50, 50, 25},
                               {50, 75, 100, 75, 50},
                               {50, 100, 100, 100, 50},
                               {50, 75, 100, 75, 50},
                               {25, 50, 50, 50, 25}};

// Truncation toward zero for cursor boxes; false when the value has no int.
bool trunc_to_int(float v, int& out)
{
    // Both limits are exactly representable floats inside the int range, and the negated form
    // makes NaN fail too. Converting a value outside that range would be undefined behaviour.
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return false;
    out = int(v);
    return true;
}

} // namespace

BrushPickColor::BrushPickColor(const Mouse* mouse, int width, int height, ToolPainterInterface* painter)
    : Brush(ToolId::PICK_COLOR, mouse, width, height), mPainter(painter),
      mMixModeActiveParameter(&mMixModeActive, 0, "MixModeActive", false)
{
    if (mouse)
        mLastPickPos = mouse->pos;
}

BrushPickColor::~BrushPickColor() = default;

void BrushPickColor::ResetBasicColor()
{
    if (!mPainter)
        return;
    // The colour and the painter pointer are copied so that the queued function does not reach
    // back into this brush.
    const QColor color = mBasicColor;
    ToolPainterInterface* painter = mPainter;
    painter->ExecuteInPainterThread([painter, color] { painter->SetCurrentColor(color); }, "");
}

// Returns false for a position outside the canvas, an unknown source or a missing layer; callers
// must then ignore out, which may be unwritten.
bool BrushPickColor::GetPixelColor(int x, int y, ColorAPremul& out) const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    if (!canvas || x < 0 || y < 0 || x >= canvas->GetWidth() || y >= canvas->GetHeight())
        return false;
    Fluid* fluid = mPainter->GetFluid();
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;
    LayerManager* layers = mPainter->GetLayerManager();
    // The engine's live wet paint is a fluid layer's: a vector or corona layer's stored pixels are all its
    // paint (its own brush draws them), and the engine's would hide them.
    Layer* current = layers ? layers->GetCurrentLayer() : nullptr;
    if (current && (current->GetType() == LayerType::EDITABLE || current->GetType() == LayerType::CORONA))
        engine = nullptr;
    // One read keeps the source the same through all the branches below, even if the setting
    // changes during the call.
    const int source = mPickSource.load();
    if (source == PickSource::CURRENT_LAYER) {
        if (engine) {
            out = engine->GetColorAt(x, y);
            return true;
        }
        // Without a fluid engine the current layer's own pixels are its live paint.
        auto* bitmap = dynamic_cast<LayerBitmap*>(current);
        return bitmap && bitmap->GetPixel(x, y, out);
    }
    if (source != PickSource::ALL_LAYERS && source != PickSource::ALL_LAYERS_AND_CANVAS)
        return false;
    if (!layers)
        return false;
    // The current layer contributes the engine's live wet paint instead of its stored pixels; without an
    // engine its stored pixels are the live ones.
    ColorAPremul replacement;
    int id = -1;
    if (engine) {
        replacement = engine->GetColorAt(x, y);
        id = current ? current->GetId() : -1;
    }
    out = source == PickSource::ALL_LAYERS ? layers->GetColorAtNoBackground(x, y, id, replacement)
                                           : layers->GetColorAt(x, y, id, replacement);
    return true;
}

// Gives the number of pixels the sample extends to each side of its centre; any size other than 1
// or 2 counts as a single pixel.
int BrushPickColor::GetSampleReach() const
{
    const int size = mSampleSize.load();
    return size == 1 ? 1 : (size == 2 ? 2 : 0);
}

// Size 0 returns the pixel itself, 1 averages 3 x 3 and 2 averages 5 x 5 pixels. Other sizes give
// the default colour.
ColorAPremul BrushPickColor::GetAverageColor(int x, int y) const
{
    const int size = mSampleSize.load();
    if (size == 0) {
        ColorAPremul c;
        return GetPixelColor(x, y, c) ? c : ColorAPremul();
    }
    if (size != 1 && size != 2)
        return ColorAPremul();
    const int r = size;
    // Neighbours of a pixel at the int limits cannot be formed; such a pixel lies outside any canvas.
    if (x > 2147483645 || x < -2147483645 || y > 2147483645 || y < -2147483645)
        return ColorAPremul();
    float W = 0.0f, A = 0.0f, R = 0.0f, G = 0.0f, B = 0.0f;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const float w = r == 1 ? kWeights3[dy + 1][dx + 1] : kWeights5[dy + 2][dx + 2];
            ColorAPremul c;
            // Pixels outside the canvas or nearly transparent add neither colour nor weight, so
            // they do not darken the average at an edge.
            if (!GetPixelColor(x + dx, y + dy, c) || c.a <= 5)
                continue;
            const float a = float(c.a);
            // Colour is averaged unpremultiplied, so a faint pixel counts as much as a solid one
            // of equal weight. With alpha 51 the factor is 5, and a stored red of 40 becomes 200.
            const float q = float(255.0 / double(c.a));
            W += w;
            A += a * w;
            R += float(c.r) * q * w;
            G += float(c.g) * q * w;
            B += float(c.b) * q * w;
        }
    }
    // W stays 0 when every neighbour was skipped, and the divisions below need it positive.
    if (!(W > 0.0f))
        return ColorAPremul();
    // Results are truncated: red 200 at the centre and 40 at a corner of the 3 x 3 sample give
    // (200 * 100 + 40 * 75) / 175, stored as 131.
    const int a = int(A / W);
    const ColorA<unsigned char> straight((unsigned char)int(B / W), (unsigned char)int(G / W),
                                         (unsigned char)int(R / W), (unsigned char)a);
    return premultiplied(straight);
}

// The area is in canvas pixels, widened by the sample reach: an 800 x 600 canvas with size 2 gives
// (-2, -2) to (801, 601).
BoundingBox<float> BrushPickColor::GetPickArea() const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    if (!canvas)
        return BoundingBox<float>();
    const float r = float(GetSampleReach());
    return BoundingBox<float>(-r, -r, float(canvas->GetWidth() - 1) + r, float(canvas->GetHeight() - 1) + r);
}

// Takes a premultiplied colour and returns the straight one with its alpha kept. Alpha 0 is
// handled first to avoid dividing by zero.
QColor BrushPickColor::ToQColorPremultiplied(const ColorAPremul& color)
{
    if (color.a == 0)
        return QColor(0, 0, 0, 0);
    const float q = 255.0f / float(color.a);
    const auto channel = [q](unsigned char c) {
        const int v = int(float(c) * q);
        // A channel larger than its alpha would overflow the range: 120 at alpha 100 gives about
        // 306 and is held at 255.
        return v > 255 ? 255 : v;
    };
    return QColor(channel(color.r), channel(color.g), channel(color.b), color.a);
}

// A fully transparent input comes out as opaque black, so UpdateInternal checks the alpha before
// calling this.
QColor BrushPickColor::ToOpaqueColor(const ColorAPremul& color)
{
    QColor c = ToQColorPremultiplied(color);
    c.setAlpha(255);
    return c;
}

void BrushPickColor::UpdateInternal(const AffineTransformMapper& viewToCanvas)
{
    if (!mPainter || !mPainter->IsArtworkReady())
        return;
    if (mMixModeActiveParameter.GetValue() != mMixModeActive)
        mMixModeActive = mMixModeActiveParameter.GetValue();
    Canvas* canvas = mPainter->GetCanvas();
    if (!mpMouse || !canvas)
        return;
    const float px = mpMouse->pos.x, py = mpMouse->pos.y;
    // Also refuses NaN and positions without an int.
    if (!(px > -1.0f && py > -1.0f && px < float(canvas->GetWidth()) && py < float(canvas->GetHeight())))
        return;
    // Truncation goes toward zero, so a position of -0.5, which passes the test above, picks pixel
    // 0.
    const int x = int(px), y = int(py);
    if (x < 0 || y < 0 || x >= canvas->GetWidth() || y >= canvas->GetHeight())
        return;
    if (IsDrawing()) {
        const ColorAPremul c = GetAverageColor(x, y);
        // Over nearly transparent paint the earlier colour stays and no click is emitted.
        if (c.a > 5) {
            const QColor q = ToOpaqueColor(c);
            if (!mMixModeActive) {
                mLastPickPos = mpMouse->pos;
                mPainter->SetCurrentColor(q);
            } else if (mUpdateCount == 1) {
                mLastPickPos = mpMouse->pos;
                mPainter->EmitColorClicked(q);
            } else {
                const float dx = mpMouse->pos.x - mLastPickPos.x;
                const float dy = mpMouse->pos.y - mLastPickPos.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The threshold is a view distance converted to canvas units: if DpiScale(3) is 3
                // and the scale is 0.5, the pointer must move more than 1.5 units.
                const float t = float(mPainter->DpiScale(3)) * float(viewToCanvas.GetHorizontalScale());
                if (d > t) {
                    // The reference moves only when a click is emitted, so slow movement adds up
                    // until it passes the threshold.
                    mLastPickPos = mpMouse->pos;
                    mPainter->EmitColorClicked(q);
                }
            }
        }
    }
    // This does not depend on a colour having been picked, but the early returns above skip it,
    // for instance when the pointer is off the canvas.
    if (mUpdateCount == 1)
        if (ToolManager* manager = mPainter->GetToolManager())
            manager->MarkPaintEnginesDirty();
}

// The box lies above the pointer and matches the 43 x 43 frame: (100, 200) gives (84, 134) to
// (127, 177). If one edge has no int, the default box is returned.
BoundingBox<int> BrushPickColor::GetBoundingBox(float x, float y, const AffineTransformMapper&)
{
    int x0, y0, x1, y1;
    if (!trunc_to_int(x - 16.0f, x0) || !trunc_to_int(y - 66.0f, y0) || !trunc_to_int(x + 27.0f, x1) ||
        !trunc_to_int(y - 23.0f, y1))
        return BoundingBox<int>();
    return BoundingBox<int>(x0, y0, x1, y1);
}

// Three mapped corners give the area's origin and its two edges in view coordinates, so the test
// also works on a rotated view.
bool BrushPickColor::IsOverPickArea(float x, float y, const AffineTransformMapper& canvasToView) const
{
    Canvas* canvas = mPainter ? mPainter->GetCanvas() : nullptr;
    if (!canvas)
        return false;
    const float r = float(GetSampleReach());
    const float w = float(canvas->GetWidth()), h = float(canvas->GetHeight());
    double ox, oy, ax, ay, bx, by;
    canvasToView.forward.Map(-r, -r, &ox, &oy);
    canvasToView.forward.Map(w - 1.0f + r, -r, &ax, &ay);
    canvasToView.forward.Map(-r, h - 1.0f + r, &bx, &by);
    const float pox = x - float(ox), poy = y - float(oy);
    const float aox = float(ax - ox), aoy = float(ay - oy);
    const float box = float(bx - ox), boy = float(by - oy);
    // The dot products project the pointer onto each edge. An unrotated edge 100 long has limit
    // 10000: an offset of 30 gives 3000 and is inside, 120 gives 12000 and is outside. Points
    // exactly on the border do not count.
    const float pa = pox * aox + poy * aoy;
    const float pb = pox * box + poy * boy;
    return 0.0f < pa && pa < aox * aox + aoy * aoy && 0.0f < pb && pb < box * box + boy * boy;
}

// The pixmap is built on the first call and shared afterwards; as a QPixmap it needs a running GUI
// application by then.
const QPixmap& BrushPickColor::FramePixmap()
{
    // Our own ring, painted once: a dark outer and a light inner circle around the 41 x 41 disc.
    static const QPixmap pixmap = [] {
        QImage image(43, 43, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(64, 64, 64), 1.5));
        p.drawEllipse(QRectF(1.0, 1.0, 41.0, 41.0));
        p.setPen(QPen(QColor(230, 230, 230), 1.0));
        p.drawEllipse(QRectF(2.5, 2.5, 38.0, 38.0));
        // Painting must be finished before the image is converted.
        p.end();
        return QPixmap::fromImage(image);
    }();
    return pixmap;
}

BoundingBox<int> BrushPickColor::DrawCursor(QPainter* painter, float x, float y,
                                            const AffineTransformMapper& canvasToView,
                                            const BoundingBox<int>&, const Image*, ColorA<unsigned char>)
{
    if (!IsOverPickArea(x, y, canvasToView))
        return BoundingBox<int>();
    const BoundingBox<int> box = GetBoundingBox(x, y, canvasToView);
    if (painter && !box.IsEmpty()) {
        PaintColorSource* palette = mPainter ? mPainter->GetPalette() : nullptr;
        const QColor current = palette ? to_qcolor(palette->GetCurrentColor()) : QColor(0, 0, 0, 0);
        QPen pen(Qt::transparent);
        pen.setCosmetic(true);
        pen.setWidth(0);
        painter->setPen(pen);
        // The disc starts one pixel inside the box, matching the outer circle's offset in the
        // frame.
        const QRectF disc(x - 15.0f, y - 65.0f, 41.0, 41.0);
        painter->setBrush(current);
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // 2880 is a half turn. The upper half shows the current colour and the lower half
        // mBasicColor.
        painter->drawPie(disc, 0, 2880);
        painter->setBrush(mBasicColor);
        painter->drawPie(disc, 2880, 2880);
        // The frame is drawn last so that its ring covers the rim of both halves.
        painter->drawPixmap(box.x0, box.y0, 43, 43, FramePixmap());
    }
    return box;
}
