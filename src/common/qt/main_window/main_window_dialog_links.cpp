// The dialogs' links to the painter: the preferences and their effect on the engine, the effect
// dialogs, and the progress window of long operations.
#include "qt/main_window/main_window.h"
#include "qt/panels/panel_tilt.h"

#include "qt/panels/panel_gradients.h"

#include "core/settings.h"
#include "model/fluid/fluid.h"
#include "model/image/image_qt_conversions.h"
#include "model/painter_interface.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/stencil_canvas.h"
#include "qt/dialogs/dialog_effects.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_processing.h"
#include "qt/main_window/hand_tracker_pointer_sink.h"
#include "qt/panels/timeline_dock.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

void MainWindow::ConnectDialogsToPainter()
{
    mpHandTracker = apply_hand_tracker_settings(mpHandTracker, this);
    if (!mpPainter)
        return;
    if (mpDialogPreferences) {
        mpDialogPreferences->SetPainter(mpPainter);
        connect(mpDialogPreferences, &QDialog::accepted, this, &MainWindow::OnPreferencesAccepted);
        PainterQtInterface* painter = mpPainter;
        connect(mpDialogPreferences, &QDialog::accepted, painter,
                [painter]() { painter->PreferencesChanged(); });
    }
    if (mpDialogEffectBlur)
        mpDialogEffectBlur->mpPainter = mpPainter;
    if (mpDialogEffectGlow)
        mpDialogEffectGlow->mpPainter = mpPainter;
    if (DialogProcessing* dialog = mpDialogProcessing) {
        // Always queued: the modal run must never start inside the code that announced it.
        connect(
            mpPainter, &PainterQtInterface::ProcessingShow, dialog,
            [dialog](QString title, QString text, QString done, bool cancellable) {
                dialog->Exec(title, text, done, cancellable);
            },
            Qt::QueuedConnection);
        connect(mpPainter, &PainterQtInterface::ProcessingSetProgressMax, dialog,
                &DialogProcessing::SetMaximum, Qt::QueuedConnection);
        connect(mpPainter, &PainterQtInterface::ProcessingAddProgress, dialog, &DialogProcessing::AddProgress,
                Qt::QueuedConnection);
        connect(mpPainter, &PainterQtInterface::ProcessingFinish, dialog, &DialogProcessing::Finish,
                Qt::QueuedConnection);
        if (auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget))
            connect(dialog, &DialogProcessing::Canceled, canvas, &GLWidget::DialogProcessingCanceled);
    }
}

void MainWindow::OnPreferencesAccepted()
{
    // The hand-tracker page may have turned the tracker on or off.
    mpHandTracker = apply_hand_tracker_settings(mpHandTracker, this);
    // The palette page sets how far a colour-step key moves the colour.
    if (PanelGradients* gradients = GetGradientsPanel())
        gradients->LoadAdjustColorSensitivity();
    if (mpPanelTilt)
        mpPanelTilt->LoadSettings();
    // The palette page also sets the stencils' colour and opacity.
    if (auto* canvas = qobject_cast<GLWidget*>(GetCanvasWidget()))
        if (StencilCanvas* stencils = canvas->GetStencilCanvas())
            stencils->UpdateStencilsColor();
    // The timeline's buttons name their shortcuts, which the keyboard page may have changed.
    if (mpTimelineDock)
        mpTimelineDock->UpdateTooltips();
    if (auto* canvas = qobject_cast<GLWidget*>(GetCanvasWidget()))
        canvas->PreferencesChanged();
    if (!mpPainter)
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    // The palette page's "Show Wet" colour shows on the wet paint now, not at the next artwork.
    Settings settings;
    settings.beginGroup("fluid");
    QColor flow;
    flow.setNamedColor(settings.value("flow_color").toString());
    settings.endGroup();
    if (flow.isValid() && IsPainterCoreInitialized())
        painter->ExecuteInPainterThread(
            [painter, flow]() {
                if (Fluid* fluid = painter->GetFluid())
                    fluid->GetParams()
                        .GetParameters()
                        .GetColor(FluidParameterIds::flowColor)
                        ->SetValue(to_color(flow));
            },
            "");
    // Only an OK that changed the stored engine switches: any other keeps the engine this run has, which
    // "-fluid-engine" may have chosen. The switch copies the wet paint into the new engine.
    auto* general =
        mpDialogPreferences ? mpDialogPreferences->findChild<DialogPreferencesPageGeneral*>() : nullptr;
    const int engine = DialogPreferencesPageGeneral::LoadEngineType();
    if (general && general->IsEngineChoiceChanged() && engine != painter->GetEngineType()) {
        painter->SwitchEngine(engine);
        // The title names the OpenGL engine; queued behind the switch, which may also fall back.
        QPointer<MainWindow> self(this);
        painter->ExecuteInPainterThread(
            [self]() {
                if (self)
                    QMetaObject::invokeMethod(
                        self,
                        [self]() {
                            if (self)
                                self->RefreshTitle();
                        },
                        Qt::QueuedConnection);
            },
            "");
    }
}

void MainWindow::ScheduleProcessingDialog()
{
    if (!mpDialogProcessing)
        return;
    // A dialog still showing its finish text is taken over at once; otherwise only an operation that
    // lasts gets one, so that quick saves never block the window behind a modal flash.
    if (mpDialogProcessing->isVisible()) {
        ShowProcessingDialogNow();
        return;
    }
    if (!mpProcessingShowTimer) {
        mpProcessingShowTimer = new QTimer(this);
        mpProcessingShowTimer->setSingleShot(true);
        connect(mpProcessingShowTimer, &QTimer::timeout, this, &MainWindow::ShowProcessingDialogNow);
    }
    if (!mpProcessingShowTimer->isActive())
        mpProcessingShowTimer->start(kProcessingDialogDelayMs);
}

void MainWindow::ShowProcessingDialogNow()
{
    if (mpProcessingShowTimer)
        mpProcessingShowTimer->stop();
    if (mProcessingDepth > 0 && mpDialogProcessing) {
        if (!mpDialogProcessing->isVisible()) {
            QWidget* focus = QApplication::focusWidget();
            mpFocusBeforeProcessing = focus && focus->window() == this ? focus : nullptr;
        }
        mpDialogProcessing->SetMaximum(0);
        mpDialogProcessing->Open(mProcessingTitle, mProcessingText, mProcessingDoneText, false);
    }
}

void MainWindow::FinishProcessingDialog()
{
    if (mpProcessingShowTimer)
        mpProcessingShowTimer->stop();
    if (mpDialogProcessing && mpDialogProcessing->isVisible()) {
        mpDialogProcessing->SetMaximum(100);
        mpDialogProcessing->SetValue(100);
        mpDialogProcessing->Finish();
    }
}
