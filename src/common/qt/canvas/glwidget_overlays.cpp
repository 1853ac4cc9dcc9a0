// What opens a transform overlay on the canvas: the transform tool, picture import and stencil drops.

#include "qt/canvas/glwidget.h"

#include "core/exec_in_thread.h"
#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "painter/layers/layer.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/canvas/picture_import.h"
#include "view/viewport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

void GLWidget::OpenOverlay(const std::shared_ptr<PlacementBehaviour>& behaviour,
                           const AffineTransform& transform)
{
    if (!behaviour)
        return;
    std::weak_ptr<int> alive = mAlive;
    exec_in_thread(
        thread(),
        [this, alive, behaviour, transform]() {
            if (alive.expired())
                return;
            // An overlay given nothing to show closes at once.
            if (!behaviour->HasContent())
                return;
            Viewport* viewport = GetViewport();
            const QSize canvas = viewport ? viewport->GetCanvasSize() : QSize();
            AffineTransform placement = behaviour->InitialPlacement(canvas.width(), canvas.height());
            placement.Combine(transform);
            // No overlay to edit it in: the placement it would have opened with is the one confirmed.
            behaviour->Confirm(placement.ToQTransform());
            mFullRepaintRequested = true;
            update();
        },
        true, "");
}

void GLWidget::StartMovingLayer()
{
    Painter* painter = mpPainter;
    if (!painter || !mCoreInitialized)
        return;
    painter->ExecuteInPainterThread(
        [painter]() {
            // The active fluid layer holds the engine's paint before it would be moved.
            painter->DryFluidToActiveLayer(false);
            LayerManager* layers = painter->GetLayerManager();
            Layer* layer = layers ? layers->GetCurrentLayer() : nullptr;
            if (!layer || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::FLUID))
                return;
            // Moving the pixels needs the layer transform overlay, which the canvas does not have yet.
            layers->RedrawCurrentLayer();
        },
        "");
}

void GLWidget::ImportPicture(const QString& path)
{
    if (!mpPainter || !mCoreInitialized)
        return;
    OpenOverlay(std::make_shared<PictureImport>(path, mpPainter), AffineTransform());
}

void GLWidget::ImportPicture(const QImage& image, const QString& name)
{
    if (!mpPainter || !mCoreInitialized)
        return;
    OpenOverlay(std::make_shared<PictureImport>(image, name, mpPainter), AffineTransform());
}

void GLWidget::ImportPicture(const QImage& image)
{
    ImportPicture(image, QString());
}

// ---- drops -------------------------------------------------------------------------------------------

namespace {

// A drag value as text: up to its first zero byte, UTF-8.
QString drag_text(const QMimeData* data, const QString& format)
{
    QByteArray bytes = data->data(format);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool is_stencil_drag(const QMimeData* data)
{
    return data && data->hasFormat(QStringLiteral("stencil_path")) &&
           data->hasFormat(QStringLiteral("stencil_hash"));
}

} // namespace

QString GLWidget::AcceptedStencilPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString library = QFileInfo(user_data_path() + QStringLiteral("/Stencils")).canonicalFilePath();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    // Drags from other programs may name anything: devices and pipes would block, others are not ours.
    if (library.isEmpty() || canonical.isEmpty() || !file.isFile())
        return QString();
    if (!canonical.startsWith(library + QLatin1Char('/')))
        return QString();
    return canonical;
}

void GLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (mCoreInitialized && is_stencil_drag(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    // Everything else is the main window's (files and pictures).
    event->ignore();
}

void GLWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!mCoreInitialized || !is_stencil_drag(data)) {
        event->ignore();
        return;
    }
    const QString given = drag_text(data, QStringLiteral("stencil_path"));
    const QString path = AcceptedStencilPath(given);
    if (path.isEmpty()) {
        event->ignore();
        show_warning(tr("Only stencils of the stencil library can be dropped on the canvas: '%1' is not one.")
                         .arg(given));
        return;
    }
    Viewport* viewport = GetViewport();
    if (!viewport) {
        event->ignore();
        return;
    }
    double x = 0.0, y = 0.0;
    viewport->GetMapper().inverse.Map(event->posF().x(), event->posF().y(), &x, &y);
    event->acceptProposedAction();
    emit StencilDropped(path, drag_text(data, QStringLiteral("stencil_hash")), QPointF(x, y));
}
