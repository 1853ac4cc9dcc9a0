/*
 * Holds a picture or a layer's pixels floating over the canvas while the user fits it in a box,
 * then writes it into a fluid layer. InitImage posts PrepareJob to the painter thread, and its
 * three sources all end in PrepareImage, which sets the preview, the full-size copy and mBox. From
 * then on Translate, ScaleRotate and ScaleAxis change the box and Draw shows the preview in it,
 * until PlaceJob or CancelJob, again in the painter thread, ends the placement through Reset. The
 * mutex guards the box, the pictures and the taken layer; methods call each other while holding
 * it, so it has to allow the same thread to lock it again. Work on the button bar and the editor's
 * attachment is posted to the GUI thread.
 */
#include "qt/canvas/scalable_image.h"

#include "actions/action_new_layer.h"
#include "actions/actions.h"
#include "core/exec_in_thread.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/qimage_utils.h"
#include "model/image/resampling.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter.h"
#include "qt/canvas/bbox_editor_snap_handler.h"
#include "qt/canvas/bounding_box_editor.h"
#include "qt/canvas/transform_behaviour.h"
#include "qt/widgets/dpi_manager.h"
#include "view/viewport.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// The editor is not made here, because it needs the painter's mouse and viewport; that waits for
// PainterCoreInitialized. The button bar exists from the start but stays hidden until
// SetIsActive(true).
ScalableImage::ScalableImage(Painter* painter, QWidget* parent)
    : QObject(parent), mpParent(parent), mpPainter(painter)
{
    mpControls = new QWidget(parent);
    mpControls->setObjectName("mpScalableImageControls");
    auto* layout = new QHBoxLayout(mpControls);
    layout->setContentsMargins(2, 2, 2, 2);
    mpOk = new QPushButton(tr("Ok"), mpControls);
    mpCancel = new QPushButton(tr("Cancel"), mpControls);
    layout->addWidget(mpOk);
    layout->addWidget(mpCancel);
    connect(mpOk, &QPushButton::clicked, this, &ScalableImage::PlaceImage);
    connect(mpCancel, &QPushButton::clicked, this, &ScalableImage::CancelImage);
    mpControls->hide();
    if (mpPainter)
        connect(mpPainter, &PainterQtInterface::PainterCoreInitialized, this,
                &ScalableImage::OnPainterCoreInitialized);
}

// A picture may have been prepared before the editor exists. AttachEditor then returned without
// doing anything, so the attachment is made up for here when mHasImage is set.
void ScalableImage::OnPainterCoreInitialized()
{
    if (!mpPainter)
        return;
    mpEditor = std::make_unique<BoundingBoxEditor>(mpPainter->GetGuiMouse(), mpPainter->GetViewport());
    mpEditor->mCornerMode = 2;
    mpEditor->mCursorRefresh = true;
    mpEditor->mNoRotationRing = true;
    mpEditor->mPivotAtCenter = false;
    mpEditor->SetSnapHandler(
        std::make_shared<BboxEditorSnapHandler>(mpPainter->GetViewport(), mpEditor.get()));
    if (mHasImage)
        AttachEditor();
}

// Called both when the editor is made and after each successful PrepareImage, whichever comes
// second doing the real work. The angle goes back to 0 so that a new picture does not start with
// the turn of the previous one.
void ScalableImage::AttachEditor()
{
    if (!mpEditor)
        return;
    mpEditor->mObject = this;
    mpEditor->mAngle = 0.0f;
    // An inverted rectangle frames the object's own box.
    mpEditor->Update(1.0f, 1.0f, -1.0f, -1.0f);
    mpEditor->mOutlineColor = QColor("#000000");
}

ScalableImage::~ScalableImage()
{
    // Without a parent widget the bar belongs to this object.
    if (mpControls && !mpControls->parent())
        delete mpControls.data();
}

// The flag changes at once in the calling thread, while the bar follows later in the GUI thread.
// Code that tests mActive, such as PlaceJob, therefore need not wait for the widget.
void ScalableImage::SetIsActive(bool active)
{
    mActive = active;
    // Shown as the flag stands when the GUI thread runs this, so that an earlier job never undoes a later
    // change.
    QPointer<ScalableImage> self(this);
    InGuiThread([self]() {
        if (self && self->mpControls)
            self->mpControls->setVisible(self->mActive.load());
    });
}

// Without an application object the work goes to the thread this object lives in. Callers capture
// a QPointer instead of this, since the object may be gone by the time the function runs.
void ScalableImage::InGuiThread(std::function<void()> f)
{
    QCoreApplication* app = QCoreApplication::instance();
    exec_in_thread(app ? app->thread() : thread(), std::move(f), true, "");
}

void ScalableImage::SetToolsEnabled(bool on)
{
    if (!mpPainter)
        return;
    // Given back as the current layer allows: a locked or hidden one stays closed to the brushes.
    if (on)
        mpPainter->UpdateToolsEnabled();
    else if (ToolManager* tools = mpPainter->GetToolManager())
        tools->mEnabled.store(false);
}

// mHasImage is cleared before the job is posted, so Draw shows no picture left from an earlier
// placement while the new one is loading. The bar already appears at this point. The layer is
// passed on as a bare pointer and must still exist when the job runs.
void ScalableImage::InitImage(const QImage& image, const QString& name, LayerBitmap* layer)
{
    QMutexLocker lock(&mMutex.mutex);
    mHasImage = false;
    SetIsActive(true);
    if (!mpPainter)
        return;
    mpPainter->ExecuteInPainterThread([this, image, name, layer] { PrepareJob(image, name, layer); }, "");
}

// The source is chosen in a fixed order: a non-null image wins, then a layer, and with neither the
// name is read as a file path. The error messages repeat the same tests, so a change to the order
// must be made in both places.
void ScalableImage::PrepareJob(const QImage& image, const QString& name, LayerBitmap* layer)
{
    try {
        if (image.isNull() && layer)
            SetLayer(layer);
        else if (image.isNull())
            LoadImage(name);
        else
            SetImage(image, name);
        // No brush may paint while the picture is being placed.
        SetToolsEnabled(false);
    } catch (const std::exception& e) {
        // An earlier placement may have switched the tools off, so a failed preparation hands them
        // back before reporting.
        SetToolsEnabled(true);
        const QString reason = exception_message(e);
        if (!image.isNull())
            show_error(tr("Unable to import the image.\n\nError: %1").arg(reason));
        else if (layer)
            show_error(tr("Unable to move the layer.\n\nError: %1").arg(reason));
        else if (QFileInfo(name).suffix().toLower() == QLatin1String("psd"))
            show_info(tr("PSD file can not be imported as a single layer.\nPlease use \"File -> "
                         "Open...\" instead."));
        else
            show_error(tr("Unable to import the file '%1'.\n\nError: %2")
                           .arg(QFileInfo(name).absoluteFilePath(), picture_failure_reason(e)));
    }
}

namespace {

// Gives the fallback when there is no painter, no viewport or an empty canvas. Callers pass the
// picture's own size, which makes PrepareImage put it at the origin unscaled instead of fitting it
// to a zero-sized canvas.
QSize canvas_size_of(Painter* painter, QSize fallback)
{
    Viewport* viewport = painter ? painter->GetViewport() : nullptr;
    const QSize canvas = viewport ? viewport->GetCanvasSize() : QSize();
    return canvas.isEmpty() ? fallback : canvas;
}

} // namespace

void ScalableImage::SetImage(const QImage& image, const QString& name)
{
    PrepareImage(image, name, canvas_size_of(mpPainter, image.size()));
}

// A loader that returns a null image without throwing is turned into an exception here, so that
// PrepareJob reports both kinds of failure. The path is kept as the name, and GetName later cuts
// it down.
void ScalableImage::LoadImage(const QString& path)
{
    QImage loaded;
    load_image(loaded, path);
    if (loaded.isNull())
        throw std::runtime_error(tr("Invalid image").toStdString());
    PrepareImage(loaded, path, canvas_size_of(mpPainter, loaded.size()));
}

// Does nothing when no layer is taken, so PrepareImage and SetLayer can call it without asking.
// The render flag is set before the redraw, which would otherwise compose the canvas without the
// layer.
void ScalableImage::ReleaseLayer()
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpLayer)
        return;
    mpLayer->SetDoRender(true);
    mpLayer = nullptr;
    if (LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr) {
        // The layers below the current one are composed from a cache that still lacks it.
        layers->SetNeedsFullComposite();
        layers->RedrawCurrentLayer();
    }
}

void ScalableImage::SetLayer(LayerBitmap* layer)
{
    QMutexLocker lock(&mMutex.mutex);
    // A layer taken before shows again; otherwise it would stay hidden with nothing placing it.
    ReleaseLayer();
    Image* pixels = layer ? layer->GetImage() : nullptr;
    if (!pixels || pixels->GetWidth() <= 0 || pixels->GetHeight() <= 0)
        throw std::runtime_error(tr("The layer has no pixels.").toStdString());
    const int w = pixels->GetWidth(), h = pixels->GetHeight();
    // The QImage constructor only wraps the layer's memory, with rows of w * 4 bytes; copy() gives
    // the preview pixels of its own, so mirroring it or changing the layer does not affect the
    // other.
    const QImage shown =
        QImage(pixels->GetPixels(), w, h, int(std::size_t(w) * 4), QImage::Format_ARGB32_Premultiplied)
            .copy();
    if (shown.isNull())
        throw std::bad_alloc();
    // The layer's own size serves as the canvas size, so the box starts at (0, 0) and covers the
    // layer exactly. PrepareImage releases any taken layer, hence mpLayer is set only afterwards;
    // if it throws, this layer has not been hidden yet.
    PrepareImage(shown, QString::fromStdString(layer->GetName()), QSize(w, h));
    mpLayer = layer;
    // The box shows the layer's pixels in its place.
    layer->SetDoRender(false);
    if (LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr) {
        // Also when it lies below the current layer, where the canvas keeps a cache of it.
        layers->SetNeedsFullComposite();
        layers->InvalidateWholeCanvas();
    }
}

// Makes the preview and the starting box. The copies are built in local variables and checked
// first, so a failure throws before any of the members set here has changed.
void ScalableImage::PrepareImage(const QImage& image, const QString& name, QSize canvas)
{
    QMutexLocker lock(&mMutex.mutex);
    if (image.isNull())
        throw std::runtime_error(tr("Invalid image").toStdString());
    const double limit = double(kPixelLimit - 1) * double(kPixelLimit - 1);
    float reduction = 1.0f;
    // Halves the side lengths until the area fits the limit. A picture with 5 times the allowed
    // pixels still has 1.25 times as many at 0.5 and about 0.31 times at 0.25, so it stops at
    // 0.25.
    while (double(image.width()) * image.height() * double(reduction) * reduction > limit)
        reduction *= 0.5f;
    std::unique_ptr<QImage> working, full;
    if (reduction != 1.0f) {
        // The full-size picture is kept only when the preview is reduced, so OkJob can place it
        // without the loss of detail. A null mpFullImage thus means that mpImage already has the
        // full resolution.
        full = std::make_unique<QImage>(image);
        working = std::make_unique<QImage>(image.scaled(int(std::lround(image.width() * reduction)),
                                                        int(std::lround(image.height() * reduction)),
                                                        Qt::IgnoreAspectRatio, Qt::FastTransformation));
    } else {
        working = std::make_unique<QImage>(image);
    }
    if (working->isNull() || (full && full->isNull()))
        throw std::bad_alloc();
    mReduction = reduction;
    mpImage = std::move(working);
    mpFullImage = std::move(full);
    mName = name.isEmpty() ? QStringLiteral("imported picture") : name;

    // Dividing by the reduction returns to full-size units, so the box does not depend on how
    // coarse the preview is. Fitting width and then height only ever shrinks: 2000 x 3000 on a
    // 1000 x 1000 canvas becomes 1000 x 1500, then about 667 x 1000, centred with x0 near 166.7
    // and y0 at 0.
    double w = mpImage->width() / double(reduction), h = mpImage->height() / double(reduction);
    const double cw = canvas.width(), ch = canvas.height();
    if (w > cw) {
        h = h * cw / w;
        w = cw;
    }
    if (h > ch) {
        w = w * ch / h;
        h = ch;
    }
    const float x0 = float((cw - w) / 2.0), y0 = float((ch - h) / 2.0);
    mBox = BoundingBox<float>(x0, y0, x0 + float(w), y0 + float(h));
    mMirroredX = mMirroredY = false;
    mHasImage = true;
    // A picture replaces a taken layer, which shows again (SetLayer takes its own layer after this).
    ReleaseLayer();
    // The editor belongs to the GUI thread.
    QPointer<ScalableImage> self(this);
    InGuiThread([self] {
        if (self)
            self->AttachEditor();
    });
}

// Ends a placement and gives a taken layer back its visibility. Unlike ReleaseLayer it only marks
// the composite as stale and does not redraw; CancelJob does that after the call.
void ScalableImage::Reset()
{
    QMutexLocker lock(&mMutex.mutex);
    SetIsActive(false);
    mHasImage = false;
    mpImage.reset();
    mpFullImage.reset();
    if (mpLayer) {
        mpLayer->SetDoRender(true);
        mpLayer = nullptr;
        if (LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr)
            layers->SetNeedsFullComposite();
    }
    QPointer<ScalableImage> self(this);
    // mHasImage is tested when the GUI thread gets here: if a new picture has been prepared in the
    // meantime, the editor must stay attached to it.
    InGuiThread([self] {
        if (self && self->mpEditor && self->mpEditor->mObject == self.data() && !self->mHasImage)
            self->mpEditor->mObject = nullptr;
    });
}

// Drops the folder and everything from the first dot, so a path ending in "sky.final.png" gives
// "sky". OkJob uses this for the new layer, after making it unique.
QString ScalableImage::GetName() const
{
    QMutexLocker lock(&mMutex.mutex);
    return QFileInfo(mName).baseName();
}

// The box size is cut to whole pixels, so a width of 10.9 gives 10. Without a picture or with an
// empty box the result is a null image.
QImage ScalableImage::GetScaledImage() const
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpImage || mBox.IsEmpty())
        return QImage(0, 0, QImage::Format_ARGB32_Premultiplied);
    return mpImage->scaled(int(mBox.x1 - mBox.x0), int(mBox.y1 - mBox.y0), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

// Turns the four corners about centre and takes the box around them. The result is relative to
// centre, which is not added back: a box from (0, 0) to (4, 2) turned by 90 degrees about (2, 1)
// gives -1 to 1 across and -2 to 2 down. With centred set, it is also shifted so that its own
// middle lies at 0.
BoundingBox<float> ScalableImage::GetRotatedBoundingBox(float angle, Coord2d<int> centre, bool centred) const
{
    QMutexLocker lock(&mMutex.mutex);
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    const double corners[4][2] = {
        {mBox.x0, mBox.y0}, {mBox.x1, mBox.y0}, {mBox.x1, mBox.y1}, {mBox.x0, mBox.y1}};
    BoundingBox<float> out;
    for (const auto& p : corners) {
        const double dx = p[0] - centre.x, dy = p[1] - centre.y;
        out.Add(float(c * dx - s * dy), float(s * dx + c * dy));
    }
    if (centred) {
        const float mx = (out.x0 + out.x1) / 2.0f, my = (out.y0 + out.y1) / 2.0f;
        out = BoundingBox<float>(out.x0 - mx, out.y0 - my, out.x1 - mx, out.y1 - my);
    }
    return out;
}

void ScalableImage::Translate(float dx, float dy)
{
    QMutexLocker lock(&mMutex.mutex);
    mBox = BoundingBox<float>(mBox.x0 + dx, mBox.y0 + dy, mBox.x1 + dx, mBox.y1 + dy);
}

// Distances from the pivot are divided by the ratio, so a ratio below 1 enlarges: with the pivot
// at 10 and a ratio of 0.5, an edge at 30 moves to 50. The angle is ignored. The point at the
// pivot stays where it is.
void ScalableImage::ScaleRotate(float ratio, float, float pivotX, float pivotY)
{
    QMutexLocker lock(&mMutex.mutex);
    // A ratio of 0 would put the box at infinity.
    if (!(std::isfinite(ratio) && ratio != 0.0f))
        return;
    auto f = [ratio](float v, float p) { return p + (v - p) / ratio; };
    mBox = BoundingBox<float>(f(mBox.x0, pivotX), f(mBox.y0, pivotY), f(mBox.x1, pivotX), f(mBox.y1, pivotY));
    // A negative ratio turns the box inside out on both axes. The preview pixels are flipped and
    // the edges swapped back, because DrawImage draws a box with x0 > x1 at scale 0. The flags
    // remember the flip for sources that are not flipped themselves.
    if (ratio < 0.0f) {
        mMirroredX = !mMirroredX;
        mMirroredY = !mMirroredY;
        if (mpImage)
            *mpImage = mpImage->mirrored(true, true);
        std::swap(mBox.x0, mBox.x1);
        std::swap(mBox.y0, mBox.y1);
    }
}

// The same division as in ScaleRotate, on one axis: 0 is x, 1 is y, and other values are ignored.
// With y from 0 to 100, the pivot at 100 and a ratio of -2, the edges become 150 and 100, are
// swapped to 100 and 150, and the preview is flipped vertically.
void ScalableImage::ScaleAxis(float ratio, int axis, float, float pivotX, float pivotY)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!(std::isfinite(ratio) && ratio != 0.0f) || (axis != 0 && axis != 1))
        return;
    const bool x = axis == 0;
    const float p = x ? pivotX : pivotY;
    float& a = x ? mBox.x0 : mBox.y0;
    float& b = x ? mBox.x1 : mBox.y1;
    a = p + (a - p) / ratio;
    b = p + (b - p) / ratio;
    if (ratio < 0.0f) {
        bool& flag = x ? mMirroredX : mMirroredY;
        flag = !flag;
        if (mpImage)
            *mpImage = mpImage->mirrored(x, !x);
        std::swap(a, b);
    }
}

// The editor's frame is drawn over the picture, and only while the editor is attached to this
// object. The bar is laid out again on each draw while active, so it follows changes in the
// parent's size.
void ScalableImage::Draw(QPainter* painter)
{
    if (mHasImage && painter) {
        DrawImage(*painter);
        if (mpEditor && mpEditor->mObject == this)
            mpEditor->Draw(painter);
    }
    if (mActive)
        UpdateControlsGeometry();
}

void ScalableImage::Resize(int)
{
    if (mActive)
        UpdateControlsGeometry();
}

void ScalableImage::DrawImage(QPainter& painter)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpImage || mpImage->isNull())
        return;
    // The scale comes from the preview's own size, so a reduced preview still fills the box: 500
    // preview pixels in a box 1000 wide are drawn at 2.
    const double sx = mBox.x0 > mBox.x1 ? 0.0 : (mBox.x1 - mBox.x0) / double(mpImage->width());
    const double sy = mBox.y0 > mBox.y1 ? 0.0 : (mBox.y1 - mBox.y0) / double(mpImage->height());
    QTransform picture;
    picture.translate(mBox.x0, mBox.y0);
    picture.scale(sx, sy);
    QTransform view;
    QRectF document;
    if (Viewport* viewport = mpPainter ? mpPainter->GetViewport() : nullptr) {
        view = to_qtransform(viewport->GetMapper());
        const QSize canvas = viewport->GetCanvasSize();
        document = QRectF(0, 0, canvas.width(), canvas.height());
    }
    painter.save();
    // The canvas outline is already mapped through the view, so the clip must be set before
    // setTransform; afterwards the view would be applied to it a second time.
    if (!document.isEmpty())
        painter.setClipPath(view.map([&] {
            QPainterPath p;
            p.addRect(document);
            return p;
        }()),
                            Qt::IntersectClip);
    // With Qt's order of multiplication the picture is first put into canvas pixels and then into
    // the view.
    painter.setTransform(picture * view);
    // The root of the determinant is the linear zoom: halving both axes gives 0.25 and thus 0.5.
    // Smoothing is used only when zoomed out; at 1 and above the pixels stay sharp.
    const double viewScale = std::sqrt(std::abs(view.determinant()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, viewScale < 1.0);
    painter.drawImage(QPointF(0, 0), *mpImage);
    painter.restore();
}

void ScalableImage::UpdateControlsGeometry()
{
    if (!mpParent || !mpControls)
        return;
    const int w = std::max(1, DpiManager::Scale(150)), h = std::max(1, DpiManager::Scale(26));
    mpControls->setGeometry(mpParent->width() / 2 - w / 2, mpParent->height() - h, w, h);
}

// Posts the placement alone. PlaceImage also gives the tools back and emits ImagePlaced.
void ScalableImage::Ok()
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread([this] { OkJob(); }, "");
}

namespace {

int round_half_away(float v)
{
    return int(std::lround(double(v)));
}

} // namespace

// Copies what it needs from the shared state under the lock, then resamples without it, so that
// DrawImage is not held up. A taken fluid layer is rewritten in place, while a picture gets a new
// layer of its own. The exits without a target also go through Reset.
void ScalableImage::OkJob()
{
    Painter* painter = mpPainter;
    if (!painter)
        return;
    GUI_PauseResume_ScopedGuard pause(painter);
    LayerManager* layers = painter->GetLayerManager();
    auto* model = dynamic_cast<LayersModel*>(painter->GetLayersModel());
    Fluid* fluid = painter->GetFluid();
    FluidEngine* engine = fluid ? fluid->GetEngine() : nullptr;

    QMutexLocker lock(&mMutex.mutex);
    // After a failed preparation there is nothing to place.
    if (!mHasImage || !layers || !engine) {
        lock.unlock();
        Reset();
        return;
    }
    LayerFluid* target = dynamic_cast<LayerFluid*>(mpLayer);
    const bool taken = target != nullptr;
    if (!target && model) {
        target = dynamic_cast<LayerFluid*>(model->CreateNewLayer(LayerType::FLUID, 0, false));
        if (target)
            model->setData(model->index(0, 2), layers->MakeUniqueLayerName(GetName()), Qt::EditRole);
    }
    if (!target) {
        lock.unlock();
        Reset();
        return;
    }
    const BoundingBox<float> box = mBox;
    // Turns the float box into inclusive pixel bounds, hence the -1 on the far edges. From 0.4 to
    // 10.5 gives X0 = 0 and X1 = 10, a width of 11; from 2.0 to 2.3 gives X1 = 1, below X0 = 2, so
    // the width is 0 and nothing is resampled.
    const int X0 = round_half_away(box.x0), Y0 = round_half_away(box.y0);
    const int X1 = round_half_away(box.x1) - 1, Y1 = round_half_away(box.y1) - 1;
    const int BW = X1 < X0 || Y1 < Y0 ? 0 : X1 - X0 + 1;
    const int BH = X1 < X0 || Y1 < Y0 ? 0 : Y1 - Y0 + 1;
    const bool mirrorX = mMirroredX, mirrorY = mMirroredY;
    // The preview is mirrored as shown; an unreduced picture is placed from it as it is, a reduced one
    // from its full-size copy with the flags.
    QImage picture;
    if (!taken)
        picture =
            (mpFullImage ? *mpFullImage : *mpImage).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool pictureMirrorX = mpFullImage && mirrorX, pictureMirrorY = mpFullImage && mirrorY;
    // A second PlaceJob already waiting in the queue finds the flag cleared and does not place
    // again.
    mActive = false;
    SetIsActive(false);
    lock.unlock();

    // The target becomes current first, so that the undo step records it.
    if (layers->GetCurrentLayerId() != target->GetId())
        layers->SetCurrentLayerById(target->GetId(), true);
    engine->LoadFromLayerFluid(target);
    fluid->SetTarget(target->GetImage(), target->mpStructure.get());
    if (taken)
        painter->UpdateOldSnapPix();

    Image* image = target->GetImage();
    const int W = image->GetWidth(), H = image->GetHeight();
    const std::size_t pixels = std::size_t(W) * std::size_t(H);
    {
        // The buffer covers the whole layer and starts transparent, then replaces the layer's
        // pixels entirely. That is what clears the old position of a moved layer.
        std::vector<unsigned char> buffer(pixels * 4, 0);
        if (BW > 0 && BH > 0) {
            if (taken) {
                // The layer's own pixels were never flipped, only the preview was, so the flags
                // are applied here.
                const std::vector<unsigned char> source(image->GetPixels(), image->GetPixels() + pixels * 4);
                resample_bilinear_rgba8(source.data(), buffer.data(), W, H, BW, BH, X0, Y0, W, H, mirrorX,
                                        mirrorY);
            } else if (!picture.isNull()) {
                // Rows without padding, as the resampler reads them.
                std::vector<unsigned char> source(std::size_t(picture.width()) * picture.height() * 4);
                for (int y = 0; y < picture.height(); ++y)
                    std::memcpy(source.data() + std::size_t(y) * picture.width() * 4,
                                picture.constScanLine(y), std::size_t(picture.width()) * 4);
                resample_bilinear_rgba8(source.data(), buffer.data(), picture.width(), picture.height(), BW,
                                        BH, X0, Y0, W, H, pictureMirrorX, pictureMirrorY);
            }
        }
        std::memcpy(image->GetPixels(), buffer.data(), buffer.size());
    }
    if (taken) {
        {
            // Flow and mpMidA are resampled with the same box and flags as the pixels, so the
            // three stay aligned. An array the layer lacks is written as zeros.
            std::vector<std::uint8_t> flow(pixels, 0);
            if (BW > 0 && BH > 0 && target->mpFlow)
                resample_bilinear_u8(target->mpFlow.get(), flow.data(), W, H, BW, BH, X0, Y0, W, H, mirrorX,
                                     mirrorY);
            target->CopyFlowFromBuffer(flow.data(), 0, 0, W);
        }
        {
            std::vector<float> midA(pixels, 0.0f);
            if (BW > 0 && BH > 0 && target->mpMidA)
                resample_bilinear_float(target->mpMidA.get(), midA.data(), W, H, BW, BH, X0, Y0, W, H,
                                        mirrorX, mirrorY);
            target->CopyMidAFromBuffer(midA.data(), 0, 0, W);
        }
        // The engine was loaded before the pixels, flow and mpMidA were replaced, so it has to
        // read the layer again before the action is closed.
        engine->LoadFromLayerFluid(target);
        engine->InvalidateAll();
        painter->ActionFluidEnd(0);
    } else {
        // A picture brings no mpMidA data to resample, so it is derived from the pixels just
        // written.
        target->UpdateMidAFromImage();
        if (Actions* actions = painter->GetActions())
            actions->Add(new ActionNewLayer(target->GetId(), layers, model));
        engine->LoadFromLayerFluid(target);
        engine->InvalidateAll();
        // The next stroke's undo starts from the placed picture.
        painter->UpdateOldSnapPix();
    }
    // The reported change is clipped to the canvas, since the box may reach past it: X0 = -20
    // becomes the canvas's left edge. The redraw below still takes the whole layer, because a
    // moved layer also changes where it used to be.
    BoundingBox<int> changed(X0, Y0, X1, Y1);
    Viewport* viewport = painter->GetViewport();
    if (Canvas* canvas = viewport ? viewport->GetCanvas() : nullptr) {
        const BoundingBox<int> c = canvas->GetImageBox();
        changed =
            BoundingBox<int>(std::max(X0, c.x0), std::max(Y0, c.y0), std::min(X1, c.x1), std::min(Y1, c.y1));
    }
    image->NotifyChanged(changed);
    layers->RedrawBox(BoundingBox<int>(0, 0, W - 1, H - 1), nullptr);
    Reset();
}

// The tools come back and ImagePlaced is emitted even if the placement had already ended, so
// listeners are answered for each request.
void ScalableImage::PlaceJob()
{
    if (mActive)
        OkJob();
    SetToolsEnabled(true);
    QPointer<ScalableImage> self(this);
    InGuiThread([self] {
        if (self)
            emit self->ImagePlaced();
    });
}

// Reset comes before the redraw, because a taken layer is visible again only after it. As in
// PlaceJob, the tools and the signal do not depend on mActive.
void ScalableImage::CancelJob()
{
    if (mActive) {
        QMutexLocker lock(&mMutex.mutex);
        Reset();
        if (LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr)
            layers->RedrawCurrentLayer();
    }
    SetToolsEnabled(true);
    QPointer<ScalableImage> self(this);
    InGuiThread([self] {
        if (self)
            emit self->ImageCanceled();
    });
}

// Without a painter the job runs directly: OkJob then returns at once, and ImagePlaced is still
// emitted.
void ScalableImage::PlaceImage()
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread([this] { PlaceJob(); }, "");
    else
        PlaceJob();
}

void ScalableImage::CancelImage()
{
    if (mpPainter)
        mpPainter->ExecuteInPainterThread([this] { CancelJob(); }, "");
    else
        CancelJob();
}
