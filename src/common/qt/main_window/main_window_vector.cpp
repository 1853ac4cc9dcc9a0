// The main window's commands for vector layers: the HiRes rendering and the SVG export.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/vector/layer_editable.h"
#include "painter/vector/stroke_svg_export.h"
#include "qt/dialogs/dialog_export_svg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

void MainWindow::HiresRender()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter)
        return;
    LayerManager* layers = painter->GetLayerManager();
    if (!layers || !dynamic_cast<LayerEditable*>(layers->GetCurrentLayer())) {
        show_info(tr("Hires renderer works only for vector layers."));
        return;
    }
    painter->ExecuteInPainterThread([painter] { painter->RenderCurrentVectorLayer(true); }, "HiresRender");
}

void MainWindow::ExportToSvg()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!layers || !mpDialogExportSvg)
        return;
    bool strokes = false;
    for (int i = 0; i < layers->GetLayerCount() && !strokes; ++i)
        if (auto* editable = dynamic_cast<LayerEditable*>(layers->GetLayerByIndex(i)))
            strokes = editable->HasStrokePoints();
    if (!strokes) {
        show_info(
            tr("There are no vector strokes to export. Draw with the Vorle brush on a vector layer first."));
        return;
    }
    // The strokes of vector layers are filled ribbons: their surfaces are what the export writes.
    if (!mpDialogExportSvg->mSource.fillEnabled)
        mpDialogExportSvg->mSource.fillEnabled = [] { return true; };
    mpDialogExportSvg->open();
}

void MainWindow::DialogExportSvgAccepted()
{
    if (!mpFileDialogExportSvg) {
        mpFileDialogExportSvg =
            new QFileDialog(this, tr("Export SVG"), QString(), tr("SVG drawings (*.svg)"));
        mpFileDialogExportSvg->setObjectName(QStringLiteral("fileDialogExportSvg"));
        mpFileDialogExportSvg->setAcceptMode(QFileDialog::AcceptSave);
        mpFileDialogExportSvg->setDefaultSuffix(QStringLiteral("svg"));
        mpFileDialogExportSvg->setOption(QFileDialog::DontUseNativeDialog, true);
        mpFileDialogExportSvg->setDirectory(
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        connect(mpFileDialogExportSvg, &QFileDialog::fileSelected, this, [this](const QString& path) {
            auto* painter = static_cast<Painter*>(mpPainter);
            if (!painter || path.isEmpty())
                return;
            StrokeSvgExportOptions options;
            options.fill = mpDialogExportSvg->IsFillEnabled();
            options.detailLevel = mpDialogExportSvg->GetDetailLevel();
            options.columnsDetailLevel = mpDialogExportSvg->GetColumnsDetailLevel();
            options.shape = StrokeSvgExportOptions::Shape(mpDialogExportSvg->GetShape());
            // The dialog's opacities are percentages.
            options.constantOpacity = mpDialogExportSvg->IsConstantOpacity();
            options.opacity = mpDialogExportSvg->GetConstantOpacity() / 100.0f;
            options.outline = mpDialogExportSvg->IsStrokeEnabled();
            options.outlineWidth = mpDialogExportSvg->GetStrokeWidth();
            options.outlineOpacity = mpDialogExportSvg->GetStrokeOpacity() / 100.0f;
            // The strokes are read in the painter thread, which owns them; the file is written there too.
            QThread* gui = thread();
            painter->ExecuteInPainterThread(
                [painter, path, options, gui] {
                    LayerManager* layers = painter->GetLayerManager();
                    Canvas* canvas = painter->GetCanvas();
                    std::vector<VectorSvgWriter::Layer> out;
                    // Bottom layer first: later elements of the document paint over earlier ones.
                    const int count = layers ? layers->GetLayerCount() : 0;
                    for (int k = 0; k < count; ++k)
                        if (auto* editable = dynamic_cast<LayerEditable*>(
                                layers->GetLayerByIndex(layers->IsReverseOrder() ? count - 1 - k : k))) {
                            VectorSvgWriter::Layer l;
                            l.name = QString::fromStdString(editable->GetName());
                            l.opacity = editable->GetOpacity();
                            l.visible = editable->IsVisible();
                            l.strokes = editable->GetStrokes();
                            out.push_back(std::move(l));
                        }
                    const int w = canvas ? canvas->GetImage()->GetFullWidth() : 1;
                    const int h = canvas ? canvas->GetImage()->GetFullHeight() : 1;
                    QString error;
                    if (!write_strokes_svg(path, w, h, out, options, &error))
                        exec_in_thread(
                            gui, [error] { show_error(error); }, false, "");
                },
                "ExportToSvg");
        });
    }
    mpFileDialogExportSvg->open();
}
