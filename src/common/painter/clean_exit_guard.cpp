#include "painter/clean_exit_guard.h"

#include "core/settings.h"
#include "painter/brush_manager_aquarelle.h"

#include <QCoreApplication>

// Marked for the catalogue: the notice is shown in the user's language.
const char* const CleanExitGuard::kRevertMessage = QT_TRANSLATE_NOOP(
    "CleanExitGuard",
    "Application was not closed properly. The brush engine is now reverting from GPU to CPU. You can try to "
    "change the engine back to GPU in File -> Preferences");

CleanExitGuard::CleanExitGuard(const std::function<void(const QString&)>& showInfo)
{
    if (!mInstance.IsOurs())
        return;
    bool wasClean = true;
    {
        Settings settings;
        wasClean = settings.value("clean_exit", true).toBool();
        settings.setValue("clean_exit", false);
    }
    if (!wasClean && BrushManagerAquarelle::ReadEngineSetting() == EngineType::OPENGL) {
        BrushManagerAquarelle::WriteEngineSetting(EngineType::CPP);
        if (showInfo)
            showInfo(QCoreApplication::translate("CleanExitGuard", kRevertMessage));
    }
}

CleanExitGuard::~CleanExitGuard()
{
    // Written before the lock goes with the member: a start in between reads the end.
    if (!mInstance.IsOurs())
        return;
    Settings settings;
    settings.setValue("clean_exit", true);
}
