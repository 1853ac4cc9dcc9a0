#pragma once
// The tool buttons and tool options panels around a real painter in its own thread, each panel in a dock
// with the program's title bar, and the shipped brush presets in the test's data folder.
#include "painter/painter_test_support.h"
#include "qt/widgets/widget_test_support.h"

#include "model/brushes/tool_manager.h"
#include "qt/panels/dock_widget_tools.h"
#include "qt/panels/panel_brushes.h"
#include "qt/panels/panel_controls.h"
#include "qt/startup/application.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>

#include <memory>

namespace tool_panels_test {

// The shipped presets of the listed tool folders (all when empty), copied into the data folder.
inline void install_shipped_brushes(const QStringList& categories = {})
{
    const QString from = test_support::source_path(QStringLiteral("resources/install/Brushes"));
    const QString to = Application::GetUserDataPath() + QStringLiteral("/Brushes");
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(from).relativeFilePath(path);
        const QString category = relative.section('/', 0, 0);
        if (!categories.isEmpty() && relative.contains('/') && !categories.contains(category))
            continue;
        QDir().mkpath(QFileInfo(to + "/" + relative).absolutePath());
        QFile::copy(path, to + "/" + relative);
    }
}

inline void clear_brushes()
{
    QDir(Application::GetUserDataPath() + QStringLiteral("/Brushes")).removeRecursively();
}

struct ToolPanels {
    painter_test::ThreadedPainter painter;
    std::unique_ptr<QMainWindow> window;
    DockWidgetTools* toolsDock = nullptr;
    DockWidget* propertiesDock = nullptr;
    TitlebarWidget* propertiesTitlebar = nullptr;
    PanelBrushes* brushes = nullptr;
    PanelControls* controls = nullptr;

    // The panels are built before the painter is ready, as the main window builds them.
    explicit ToolPanels(QSize propertiesSize = QSize(220, 520))
    {
        window = std::make_unique<QMainWindow>();
        toolsDock = new DockWidgetTools(QStringLiteral("DockTools"), QStringLiteral("Tools"), window.get());
        toolsDock->SetTitlebar(new TitlebarWidget(toolsDock));
        brushes = new PanelBrushes(toolsDock);
        toolsDock->setWidget(brushes);
        propertiesDock =
            new DockWidget(QStringLiteral("DockProperties"), QStringLiteral("Properties"), window.get());
        propertiesTitlebar = new TitlebarWidget(propertiesDock);
        propertiesDock->SetTitlebar(propertiesTitlebar);
        controls = new PanelControls(propertiesDock);
        propertiesDock->setWidget(controls);
        window->addDockWidget(Qt::LeftDockWidgetArea, toolsDock);
        window->addDockWidget(Qt::LeftDockWidgetArea, propertiesDock);
        window->setCentralWidget(new QWidget(window.get()));
        window->resize(900, 800);
        controls->resize(propertiesSize);
    }
    ~ToolPanels() { window.reset(); }

    bool Start()
    {
        if (!painter.InitializeSmall())
            return false;
        controls->SetPainter(painter.painter);
        controls->PainterInitializationFinished();
        brushes->SetPainter(painter.painter);
        brushes->PainterInitializationFinished();
        QCoreApplication::processEvents();
        return true;
    }

    ToolManager* Tools() const { return painter.painter->GetToolManager(); }
    ToolId::Enum Selected() const { return Tools()->mSelectedToolId; }
};

} // namespace tool_panels_test
