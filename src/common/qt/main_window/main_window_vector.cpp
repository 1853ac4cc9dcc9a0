// The main window's commands for vector layers: the HiRes rendering and the SVG export.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "model/vector/stroke_svg_export.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_polygon_filler.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/main_window/recent_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

// What the HiRes command needs of the current layer, read in the painter thread that owns it.
struct HiresFacts {
    bool vector = false;
    bool points = false;
    quint64 document = 0;
    int layerId = -1;
    std::vector<EditorPath> strokes;
};

HiresFacts read_hires_facts(Painter* painter)
{
    HiresFacts facts;
    LayerManager* layers = painter->GetLayerManager();
    auto* layer = layers ? dynamic_cast<LayerEditable*>(layers->GetCurrentLayer()) : nullptr;
    if (!layer)
        return facts;
    facts.vector = true;
    facts.points = layer->HasStrokePoints();
    facts.document = layers->GetSerial();
    facts.layerId = layer->GetId();
    facts.strokes = layer->GetStrokes();
    return facts;
}

} // namespace

void MainWindow::HiresRender()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter)
        return;
    // The layer belongs to the painter thread, which may remove it at any time: it is read there, and the
    // questions and the dialog come here with a copy of its strokes.
    QPointer<MainWindow> self(this);
    QThread* gui = thread();
    painter->ExecuteInPainterThread(
        [painter, self, gui] {
            // The render repaints the layer (and fills its lines): a locked or hidden one refuses it
            // before the dialog opens.
            LayerManager* layers = painter->GetLayerManager();
            Layer* current = layers ? layers->GetCurrentLayer() : nullptr;
            if (dynamic_cast<LayerEditable*>(current) && refuses_edits(painter, current))
                return;
            HiresFacts facts = read_hires_facts(painter);
            exec_in_thread(
                gui,
                [self, facts]() {
                    if (!self)
                        return;
                    if (!facts.vector) {
                        show_info(MainWindow::tr("Hires renderer works only for vector layers."));
                        return;
                    }
                    if (!facts.points) {
                        show_info(MainWindow::tr("The selected layer is empty."));
                        return;
                    }
                    if (!self->mpDialogPolygonFiller)
                        return;
                    // The polygon fill fills every Vorle stroke: strokes drawn as lines are filled only
                    // when the user agrees.
                    bool lines = false;
                    for (const EditorPath& stroke : facts.strokes) {
                        const auto& values = stroke.GetPaintParams().vorleBrush;
                        lines = lines || (BrushVorleParameterIds::DO_FILL < int(values.size()) &&
                                          values[BrushVorleParameterIds::DO_FILL] == 0.0f);
                    }
                    if (lines &&
                        DialogQuestion::Ask(self,
                                            MainWindow::tr("Would you like to render and fill the brush "
                                                           "stroke with the HiRes renderer?"),
                                            QuestionButton::YES | QuestionButton::NO,
                                            QuestionButton::YES) == QuestionButton::NO)
                        return;
                    // The detail and its polygon count first; accepting renders
                    // (DialogPolygonFillerAccepted).
                    if (!self || !self->mpDialogPolygonFiller)
                        return;
                    self->mpDialogPolygonFiller->SetLayer(facts.document, facts.layerId, facts.strokes);
                    self->mpDialogPolygonFiller->open();
                },
                false, "HiresRender");
        },
        "HiresRender");
}

void MainWindow::DialogPolygonFillerAccepted()
{
    auto* painter = static_cast<Painter*>(mpPainter);
    if (!painter || !mpDialogPolygonFiller)
        return;
    const int detail = mpDialogPolygonFiller->GetDetail();
    const quint64 document = mpDialogPolygonFiller->GetDocument();
    const int id = mpDialogPolygonFiller->GetLayerId();
    // The layer the dialog was opened for, wherever it stands now; one removed, or a document opened
    // meanwhile, renders nothing, and no other layer is rendered in its place.
    painter->ExecuteInPainterThread(
        [painter, detail, document, id] {
            LayerManager* layers = painter->GetLayerManager();
            if (layers && layers->GetSerial() == document)
                painter->RenderVectorLayer(id, true, detail);
        },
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
    // The document holds still while it is read and written, as for a save.
    StopTimelinePlayback();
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
    // Exports start in the folder of the last export (the pictures folder at first), with the artwork's
    // own name as a drawing ("forest.tav" proposes "forest.svg": the file's own name would write the
    // drawing over the artwork), or "VorleArtwork.svg" while it has none.
    mpFileDialogExportSvg->setDirectory(RecentFiles::ExportFolder());
    mpFileDialogExportSvg->selectFile(mCurrentFilename.isEmpty()
                                          ? QStringLiteral("VorleArtwork.svg")
                                          : QFileInfo(mCurrentFilename).completeBaseName() + ".svg");
    mpFileDialogExportSvg->open();
}
