// The dialogs of the parts of the program around the artwork (About, preferences, tutorial, online
// services, effects, polygon filler, SVG export options) and the commands that show them.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/layers/layer.h"
#include "model/layers/layer_edit_gate.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "qt/dialogs/dialog_about.h"
#include "qt/dialogs/dialog_effects.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_polygon_filler.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_processing.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/dialogs/unavailable_dialogs.h"
#include "qt/panels/panel_layers.h"

#include <QApplication>
#include <QFileDialog>

#include <mutex>

void MainWindow::createFeatureDialogs()
{
    mpDialogPublish = new DialogPublish(mpPainter, this);
    mpDialogPublishPreferences = new DialogPublishPreferences(this);
    mpDialogAbout = new DialogAbout(this);
    mpDialogUpdateChecker = new DialogUpdateChecker(this);
    mpDialogFeedback = new DialogFeedback(this);
    mpDialogTutorial = std::make_unique<DialogTutorial>(this);
    mpDialogPolygonFiller = new DialogPolygonFiller(this);
    connect(mpDialogPolygonFiller, SIGNAL(accepted()), this, SLOT(DialogPolygonFillerAccepted()));
    mpDialogPreferences = new DialogPreferences(this);
    mpDialogExportSvg = new DialogExportSvg(this);
    connect(mpDialogExportSvg, SIGNAL(accepted()), this, SLOT(DialogExportSvgAccepted()));
    mpDialogEffectBlur = new DialogEffectBlur(this);
    mpDialogEffectGlow = new DialogEffectGlow(this);
    mpDialogProcessing = new DialogProcessing(this);
    // The progress window takes the keyboard while it shows; at its close the window gets it back, on the
    // widget that had it (else the canvas), so that the keys work again at once.
    connect(mpDialogProcessing, &QDialog::finished, this, [this] {
        activateWindow();
        if (mpFocusBeforeProcessing && mpFocusBeforeProcessing->isVisible())
            mpFocusBeforeProcessing->setFocus(Qt::OtherFocusReason);
        else
            FocusCanvas();
        mpFocusBeforeProcessing = nullptr;
    });
}

void MainWindow::ExecFeatureDialog(QDialog* dialog)
{
    if (dialog)
        dialog->exec();
}

void MainWindow::ShowTutorial()
{
    if (mpDialogTutorial)
        mpDialogTutorial->Display(false);
}

int MainWindow::CurrentLayerType() const
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return -1;
    // The painter may replace the layer meanwhile; its type is read while the manager holds it.
    std::lock_guard<NamedMutex> lock(layers->GetMutex());
    Layer* layer = layers->GetCurrentLayer();
    return layer ? int(layer->GetType()) : -1;
}

bool MainWindow::CurrentLayerRefusesEdits()
{
    LayerManager* layers = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!layers)
        return false;
    std::lock_guard<NamedMutex> lock(layers->GetMutex());
    Layer* layer = layers->GetCurrentLayer();
    if (refuses_edits(mpPainter, layer))
        return true;
    // A filter spreads or lights paint into the parts Lock Transparency keeps transparent.
    if (!holds_transparency(layer))
        return false;
    emit mpPainter->PressRefused(transparency_filter_text());
    return true;
}

void MainWindow::EffectBlur()
{
    if (CurrentLayerType() != LayerType::BITMAP) {
        show_info(tr("Filters can be applied only on bitmap layers."));
        return;
    }
    // Refused before the dialog opens: its preview would already change the layer.
    if (CurrentLayerRefusesEdits())
        return;
    ExecFeatureDialog(mpDialogEffectBlur);
}

void MainWindow::EffectGlow()
{
    if (CurrentLayerType() != LayerType::BITMAP) {
        show_info(tr("Filters can be applied only on bitmap layers."));
        return;
    }
    if (CurrentLayerRefusesEdits())
        return;
    ExecFeatureDialog(mpDialogEffectGlow);
}

void MainWindow::ConvertLayerToBitmap()
{
    if (CurrentLayerType() != LayerType::EDITABLE) {
        show_info(tr("Only vector layers can be converted to bitmap layers."));
        return;
    }
    // The panel converts the selected vector layers as one undo step.
    if (mpPanelLayers && mpPanelLayers->GetLayersModel())
        mpPanelLayers->ConvertLayerToBitmap();
}

// HiresRender, DialogPolygonFillerAccepted, ExportToSvg and DialogExportSvgAccepted: main_window_vector.cpp.

void MainWindow::DontShowNewArtworkDialogAtStartup()
{
    mShowNewArtworkDialog = false;
}

void MainWindow::OfferTutorialOrNewArtwork()
{
    {
        Settings settings;
        settings.beginGroup("tutorial");
        const QString key = "shown_v" + detail::ApplicationInfo::Instance().GetVersionText();
        // A version without tutorial pages has nothing to present: it does not count as shown, and the
        // offer below is made on this show.
        if (!settings.ValueBool(key, false) && mpDialogTutorial && mpDialogTutorial->HasPages() &&
            mpDialogTutorial->Display(true)) {
            settings.setValue(key, true);
            settings.endGroup();
            return;
        }
        settings.endGroup();
    }
    mFirstShow = false;
    if (!mShowNewArtworkDialog)
        return;
    mShowNewArtworkDialog = false;
    // The dialog comes once the painter works through its queue, that is once its core exists. Whether
    // an artwork was named meanwhile is decided in the GUI thread, which is the one that names it.
    QueueBeforeMainLoop([this]() {
        exec_in_thread(
            qApp->thread(),
            [this]() {
                auto offer = [this]() {
                    if (!mStartupFilename.isEmpty() || mArtworkChosenAtStart || !mpDialogNewArtwork)
                        return;
                    mpDialogNewArtwork->exec();
                };
                // The recovery question of the core's set-up runs its own event loop, where this arrives
                // too: the offer waits for the answer, which may bring an artwork of its own.
                if (mCoreSetUpRunning)
                    mWaitingForCore.push_back(offer);
                else
                    offer();
            },
            true, "");
    });
}
