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
#include <QPointer>
#include <QThread>

#include <algorithm>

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

namespace {

// What the SVG export's first dialog needs of the document, read in the painter thread that owns the
// layers and the Vorle brush.
struct SvgExportFacts {
    bool strokes = false;
    bool fill = false;
    // The longest stroke's control points on the current layer, -1 when it is not a vector layer.
    int pathPoints = -1;
    int stringCount = 0;
    int mouseFollowMode = 0;
};

SvgExportFacts read_svg_export_facts(Painter* painter)
{
    SvgExportFacts facts;
    LayerManager* layers = painter->GetLayerManager();
    if (!layers)
        return facts;
    for (int i = 0; i < layers->GetLayerCount() && !facts.strokes; ++i)
        if (auto* editable = dynamic_cast<LayerEditable*>(layers->GetLayerByIndex(i)))
            facts.strokes = editable->HasStrokePoints();
    if (BrushVorle* brush = painter->GetBrushVorle()) {
        const auto* flag = brush->GetParameters().GetBool(BrushVorleParameterIds::DO_FILL);
        facts.fill = flag && flag->GetValue();
        const auto* parts = brush->GetStringsParameters().GetInt(StringsParameterIds::PART_NUM);
        facts.stringCount = parts ? parts->GetValue() : 0;
        const auto* mode = brush->GetStringsParameters().GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE);
        facts.mouseFollowMode = mode ? mode->GetValue() : 0;
    }
    // The mesh is sized for the layer's longest stroke.
    if (auto* layer = dynamic_cast<LayerEditable*>(layers->GetCurrentLayer())) {
        facts.pathPoints = 0;
        for (const EditorPath& stroke : layer->GetStrokes())
            facts.pathPoints = std::max(facts.pathPoints, stroke.GetPointCount());
    }
    return facts;
}

} // namespace

void MainWindow::ExportToSvg()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter || !mpDialogExportSvg)
        return;
    // The layers and the brush belong to the painter thread, where a layer may go at any time: they are
    // read there, and the dialog opens here with what was read.
    QPointer<MainWindow> self(this);
    QThread* gui = thread();
    painter->ExecuteInPainterThread(
        [painter, self, gui] {
            const SvgExportFacts facts = read_svg_export_facts(painter);
            exec_in_thread(
                gui,
                [self, facts] {
                    if (!self || !self->mpDialogExportSvg)
                        return;
                    if (!facts.strokes) {
                        show_info(MainWindow::tr("There are no vector strokes to export. Draw with the Vorle "
                                                 "brush on a vector layer first."));
                        return;
                    }
                    SvgExportSource& source = self->mpDialogExportSvg->mSource;
                    source.fillEnabled = [facts] { return facts.fill; };
                    source.stringCount = [facts] { return facts.stringCount; };
                    source.mouseFollowMode = [facts] { return facts.mouseFollowMode; };
                    source.editablePathPoints = [facts] { return facts.pathPoints; };
                    self->mpDialogExportSvg->open();
                },
                false, "ExportToSvg");
        },
        "ExportToSvg");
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
