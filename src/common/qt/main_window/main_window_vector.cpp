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
#include "painter/vector/brush_vorle.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_polygon_filler.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/recent_files.h"

#include <QFileDialog>
#include <QFileInfo>

void MainWindow::HiresRender()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter)
        return;
    LayerManager* layers = painter->GetLayerManager();
    auto* layer = layers ? dynamic_cast<LayerEditable*>(layers->GetCurrentLayer()) : nullptr;
    if (!layer) {
        show_info(tr("Hires renderer works only for vector layers."));
        return;
    }
    if (!layer->HasStrokePoints()) {
        show_info(tr("The selected layer is empty."));
        return;
    }
    if (!mpDialogPolygonFiller)
        return;
    // The polygon fill fills every Vorle stroke: strokes drawn as lines are filled only when the user agrees.
    bool lines = false;
    for (const EditorPath& stroke : layer->GetStrokes()) {
        const auto& values = stroke.GetPaintParams().vorleBrush;
        lines = lines || (BrushVorleParameterIds::DO_FILL < int(values.size()) &&
                          values[BrushVorleParameterIds::DO_FILL] == 0.0f);
    }
    if (lines && DialogQuestion::Ask(
                     this, tr("Would you like to render and fill the brush stroke with the HiRes renderer?"),
                     QuestionButton::YES | QuestionButton::NO, QuestionButton::YES) == QuestionButton::NO)
        return;
    // The detail and its polygon count first; accepting renders (DialogPolygonFillerAccepted).
    mpDialogPolygonFiller->SetPainter(mpPainter);
    mpDialogPolygonFiller->open();
}

void MainWindow::DialogPolygonFillerAccepted()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter || !mpDialogPolygonFiller)
        return;
    const int detail = mpDialogPolygonFiller->GetDetail();
    painter->ExecuteInPainterThread([painter, detail] { painter->RenderCurrentVectorLayer(true, detail); },
                                    "HiresRender");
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
    // The dialog's fill flag and estimates come from the live Vorle brush and the current vector layer.
    SvgExportSource& source = mpDialogExportSvg->mSource;
    if (!source.fillEnabled) {
        source.fillEnabled = [painter] {
            BrushVorle* brush = painter->GetBrushVorle();
            const auto* flag =
                brush ? brush->GetParameters().GetBool(BrushVorleParameterIds::DO_FILL) : nullptr;
            return flag && flag->GetValue();
        };
        source.stringCount = [painter] {
            BrushVorle* brush = painter->GetBrushVorle();
            const auto* parts =
                brush ? brush->GetStringsParameters().GetInt(StringsParameterIds::PART_NUM) : nullptr;
            return parts ? parts->GetValue() : 0;
        };
        source.mouseFollowMode = [painter] {
            BrushVorle* brush = painter->GetBrushVorle();
            const auto* mode =
                brush ? brush->GetStringsParameters().GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
                      : nullptr;
            return mode ? mode->GetValue() : 0;
        };
        // The mesh is sized for the layer's longest stroke.
        source.editablePathPoints = [painter] {
            LayerManager* current = painter->GetLayerManager();
            auto* layer = current ? dynamic_cast<LayerEditable*>(current->GetCurrentLayer()) : nullptr;
            if (!layer)
                return -1;
            int points = 0;
            for (const EditorPath& stroke : layer->GetStrokes())
                points = std::max(points, stroke.GetPointCount());
            return points;
        };
    }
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
        connect(mpFileDialogExportSvg, &QFileDialog::fileSelected, this, [this](const QString& path) {
            auto* painter = static_cast<Painter*>(mpPainter);
            if (!painter || path.isEmpty())
                return;
            // The next export starts in this folder.
            RecentFiles::SetExportFolderFromFile(path);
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
    // Exports start in the folder of the last export (the pictures folder at first).
    mpFileDialogExportSvg->setDirectory(RecentFiles::ExportFolder());
    mpFileDialogExportSvg->open();
}
