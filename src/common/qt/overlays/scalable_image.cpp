/*
 * Shows an imported picture over the canvas, lets it be moved, stretched and mirrored, and hands
 * the final placement to a PictureImport. InitImage makes the import, and PrepareImage derives a
 * working picture and a starting box from it. The edit methods change mBox and the mirror flags,
 * DrawImage paints the result, and Ok turns the same box and flags into a transform for the
 * full-size picture, so both must read them alike. The mutex is locked again by nested calls, as
 * from InitImage into PrepareImage, so it has to be recursive.
 */
#include "qt/overlays/scalable_image.h"

#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "painter/painter.h"
#include "qt/canvas/picture_import.h"
#include "qt/overlays/bbox_editor_snap_handler.h"
#include "qt/overlays/bounding_box_editor.h"
#include "qt/overlays/transform_behaviour.h"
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
#include <new>
#include <stdexcept>
#include <utility>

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

void ScalableImage::OnPainterCoreInitialized()
{
    if (!mpPainter)
        return;
    mpEditor = std::make_unique<BoundingBoxEditor>(mpPainter->GetGuiMouse(), mpPainter->GetViewport());
    mpEditor->mCornerMode = 2;
    mpEditor->mCursorRefresh = true;
    mpEditor->mNoRotationRing = true;
    mpEditor->mPivotAtCenter = false;
    mpEditor->SetSnapHandler(std::make_shared<BboxEditorSnapHandler>(mpPainter->GetViewport(), mpEditor.get()));
    // A picture may have been prepared before the painter core was ready; AttachEditor did nothing
    // then, so it is repeated here.
    if (mHasImage)
        AttachEditor();
}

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

void ScalableImage::SetIsActive(bool active)
{
    mActive = active;
    // The lambda takes a guarded pointer and the flag instead of this, so a bar deleted before it
    // runs is skipped. The widget is touched in the application's thread, whichever thread calls.
    QPointer<QWidget> controls = mpControls;
    exec_in_thread(
        QApplication::instance() ? QApplication::instance()->thread() : thread(),
        [controls, active]() {
            if (controls)
                controls->setVisible(active);
        },
        true, "");
}

void ScalableImage::InitImage(const QImage& image, const QString& name)
{
    QMutexLocker lock(&mMutex.mutex);
    // Cleared first, so that an import without content or a failed preparation does not leave the
    // former picture on show.
    mHasImage = false;
    SetIsActive(true);
    if (!mpPainter)
        return;
    // The import reports a picture it cannot take and leaves itself empty.
    auto import = image.isNull() ? std::make_shared<PictureImport>(name, mpPainter)
                                 : std::make_shared<PictureImport>(image, name, mpPainter);
    mpImport = import;
    if (!import->HasContent())
        return;
    Viewport* viewport = mpPainter->GetViewport();
    // Without a viewport the picture's own size stands in for the canvas, which puts it at the
    // origin at full size.
    const QSize canvas = viewport ? viewport->GetCanvasSize() : import->GetImage().size();
    try {
        PrepareImage(import->GetImage(), name, canvas);
    } catch (const std::exception& e) {
        import->Cancel();
        mpImport.reset();
        show_error(tr("Unable to import the image.\n\nError: %1").arg(exception_message(e)));
    }
}

void ScalableImage::PrepareImage(const QImage& image, const QString& name, QSize canvas)
{
    QMutexLocker lock(&mMutex.mutex);
    if (image.isNull())
        throw std::runtime_error(tr("Invalid image").toStdString());
    const double limit = double(kPixelLimit - 1) * double(kPixelLimit - 1);
    float reduction = 1.0f;
    // Each halving quarters the pixel count. A picture with three times the limit stops at 0.5,
    // with 0.75 of the limit; one exactly at the limit is not reduced.
    while (double(image.width()) * image.height() * double(reduction) * reduction > limit)
        reduction *= 0.5f;
    std::unique_ptr<QImage> working, full;
    if (reduction != 1.0f) {
        full = std::make_unique<QImage>(image);
        working = std::make_unique<QImage>(image.scaled(int(std::lround(image.width() * reduction)),
                                                        int(std::lround(image.height() * reduction)),
                                                        Qt::IgnoreAspectRatio, Qt::FastTransformation));
    } else {
        working = std::make_unique<QImage>(image);
    }
    if (working->isNull() || (full && full->isNull()))
        throw std::bad_alloc();
    // Members change only from here on, after both pictures are known to exist; an exception above
    // leaves the former state whole.
    mReduction = reduction;
    mpImage = std::move(working);
    mpFullImage = std::move(full);
    mName = name.isEmpty() ? QStringLiteral("imported picture") : name;

    // Dividing by the reduction brings the box back to full-size units, so a reduced working
    // picture covers the same area.
    double w = mpImage->width() / double(reduction), h = mpImage->height() / double(reduction);
    const double cw = canvas.width(), ch = canvas.height();
    // Shrinks to fit and never enlarges. A 4000 x 1000 picture on a 1000 x 800 canvas becomes 1000
    // x 250 and is centred with its top at 275. The height test must use the h already corrected
    // for the width.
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
    AttachEditor();
}

// The import is not touched here: Ok and CancelImage finish it and drop mpImport before they call
// this.
void ScalableImage::Reset()
{
    QMutexLocker lock(&mMutex.mutex);
    SetIsActive(false);
    mHasImage = false;
    mpImage.reset();
    mpFullImage.reset();
    if (mpEditor && mpEditor->mObject == this)
        mpEditor->mObject = nullptr;
}

QString ScalableImage::GetName() const
{
    QMutexLocker lock(&mMutex.mutex);
    // Drops the folder and everything from the first dot, so "a/photo.v2.png" gives "photo".
    return QFileInfo(mName).baseName();
}

QImage ScalableImage::GetScaledImage() const
{
    QMutexLocker lock(&mMutex.mutex);
    if (!mpImage || mBox.IsEmpty())
        return QImage(0, 0, QImage::Format_ARGB32_Premultiplied);
    return mpImage->scaled(int(mBox.x1 - mBox.x0), int(mBox.y1 - mBox.y0), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

// The result is relative to centre, which is not added back. A box from (0, 0) to (200, 100)
// turned by a quarter about the origin spans x -100 to 0 and y 0 to 200; centred then shifts it to
// -50 to 50 and -100 to 100.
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

void ScalableImage::ScaleRotate(float ratio, float, float pivotX, float pivotY)
{
    QMutexLocker lock(&mMutex.mutex);
    // A ratio of 0 would put the box at infinity.
    if (!(std::isfinite(ratio) && ratio != 0.0f))
        return;
    // The ratio divides, so values below 1 enlarge: an edge at 30 with the pivot at 10 and ratio
    // 0.5 moves to 50. The pivot itself stays put.
    auto f = [ratio](float v, float p) { return p + (v - p) / ratio; };
    mBox = BoundingBox<float>(f(mBox.x0, pivotX), f(mBox.y0, pivotY), f(mBox.x1, pivotX), f(mBox.y1, pivotY));
    // A negative ratio turns the box inside out. The working picture is mirrored and the edges
    // swapped back, which keeps x0 <= x1 for the drawing and the size checks; the flags record the
    // mirroring for Ok, which starts from the unmirrored picture.
    if (ratio < 0.0f) {
        mMirroredX = !mMirroredX;
        mMirroredY = !mMirroredY;
        if (mpImage)
            *mpImage = mpImage->mirrored(true, true);
        std::swap(mBox.x0, mBox.x1);
        std::swap(mBox.y0, mBox.y1);
    }
}

void ScalableImage::ScaleAxis(float ratio, int axis, float, float pivotX, float pivotY)
{
    QMutexLocker lock(&mMutex.mutex);
    if (!(std::isfinite(ratio) && ratio != 0.0f) || (axis != 0 && axis != 1))
        return;
    const bool x = axis == 0;
    const float p = x ? pivotX : pivotY;
    // References into mBox, so the lines below edit the chosen axis of the box in place.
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
    // Canvas units per working pixel: a box 1000 wide over a working picture 500 wide gives 2, so
    // the reduction needs no separate factor.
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
    // The clip keeps the picture inside the canvas. Its path is already mapped by the view and
    // must be set before setTransform, or the painter would map it a second time.
    painter.save();
    if (!document.isEmpty())
        painter.setClipPath(view.map([&] {
            QPainterPath p;
            p.addRect(document);
            return p;
        }()),
                            Qt::IntersectClip);
    // Qt applies the left factor first: picture pixels to canvas, then canvas to widget.
    painter.setTransform(picture * view);
    // The root of the determinant is the zoom whatever the view's rotation: 0.5 on both axes gives
    // 0.25, hence 0.5. Smoothing is used only when zoomed out, so enlarged pixels keep hard edges.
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

void ScalableImage::Ok()
{
    std::shared_ptr<PictureImport> import = mpImport;
    QTransform place;
    {
        QMutexLocker lock(&mMutex.mutex);
        if (!import || !import->HasContent() || !mHasImage || mBox.IsEmpty())
            return;
        // The full-size picture is placed, mirrored as the working picture is shown.
        const QImage& full = import->GetImage();
        const double w = mBox.x1 - mBox.x0, h = mBox.y1 - mBox.y0;
        // A mirrored axis starts at the far edge and runs backwards. With a box from 100 to 300
        // and a 400 pixel wide picture, column 0 lands on 300 and the right end on 300 - 400 * 0.5
        // = 100.
        place.translate(mMirroredX ? mBox.x1 : mBox.x0, mMirroredY ? mBox.y1 : mBox.y0);
        place.scale((mMirroredX ? -w : w) / full.width(), (mMirroredY ? -h : h) / full.height());
    }
    import->Confirm(place);
    mpImport.reset();
    Reset();
}

void ScalableImage::PlaceImage()
{
    // The signal below is sent even when nothing is active, so listeners hear of each click.
    if (mActive)
        Ok();
    emit ImagePlaced();
}

void ScalableImage::CancelImage()
{
    if (mActive) {
        if (std::shared_ptr<PictureImport> import = mpImport) {
            import->Cancel();
            mpImport.reset();
        }
        Reset();
    }
    emit ImageCanceled();
}
