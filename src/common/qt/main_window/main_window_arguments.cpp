// The command line, applied once the painter core exists (the start-up has already warned about what it
// did not understand).
#include "qt/main_window/main_window.h"

#include "core/parameter_types.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "painter/painter.h"
#include "qt/main_window/start_up_arguments.h"

void MainWindow::ParseArgs_InitializationStart(const QStringList& args)
{
    if (!mpPainter)
        return;
    const StartUpArguments parsed = StartUpArguments::Parse(args);
    if (!parsed.startupFilename.isEmpty()) {
        mStartupFilename = parsed.startupFilename;
        return;
    }
    auto* painter = static_cast<Painter*>(mpPainter);
    // The engine holds for this run only; the stored choice stays as it is.
    for (const QString& engine : parsed.engines)
        painter->SwitchEngine(engine);
    for (int size : parsed.brushSizes) {
        painter->QueueBeforeMainLoop(
            [painter, size]() {
                BrushAquarellePaintInterface* brush = painter->GetBrushAquarellePaintWatercolor();
                ParameterFloat* parameter = brush ? brush->GetSizeParameter() : nullptr;
                if (parameter)
                    parameter->SetValueOutClamped(float(size));
            },
            true);
    }
}

void MainWindow::ParseArgs_InitializationEnd(const QStringList& args)
{
    if (!mpPainter)
        return;
    const StartUpArguments parsed = StartUpArguments::Parse(args);
    if (!parsed.startupFilename.isEmpty())
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    for (const QString& path : parsed.replayPaths) {
        painter->QueueBeforeMainLoop(
            [this, painter, path]() {
                // A replay is a test run: the window closes without asking once it is played back.
                connect(painter, &PainterQtInterface::ReplayMouseFinished, this, [this]() {
                    mCloseConfirmed = true;
                    PausePainterForGood();
                    close();
                });
                painter->ReplayMouse(path);
            },
            false);
    }
}
