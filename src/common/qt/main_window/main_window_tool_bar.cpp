// The floating tool bar over the canvas: New, Save, Undo and Redo within reach of the pen.
#include "qt/main_window/main_window.h"

#include "qt/canvas/glwidget.h"
#include "qt/widgets/tool_bar.h"
#include "qt/widgets/widget_states.h"

#include <QAction>

void MainWindow::CreateCanvasToolBar()
{
    auto* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    if (!canvas)
        return;
    // A sibling of the canvas lying over it, kept inside it.
    mpToolBar = new ToolBar(this, canvas);
    connect(canvas, &GLWidget::Resized, mpToolBar, &ToolBar::OnBoundaryWidgetResized);
    // The tool bar translates the group and button names in its own context; marked here, a catalogue
    // carries them.
    mpToolBar->Add(QStringLiteral("://icons/final/hires/add-2.png"), QT_TRANSLATE_NOOP("ToolBar", "File"),
                   QT_TRANSLATE_NOOP("ToolBar", "New"), [this]() { CreateNewArtwork(); });
    mpToolBar->Add(QStringLiteral("://icons/final/hires/save.png"), QT_TRANSLATE_NOOP("ToolBar", "File"),
                   QT_TRANSLATE_NOOP("ToolBar", "Save"), [this]() { SaveFile(); });
    mpToolBar->Add(QStringLiteral("://icons/final/hires/undo.png"), QT_TRANSLATE_NOOP("ToolBar", "Edit"),
                   QT_TRANSLATE_NOOP("ToolBar", "Undo"), [this]() { PainterUndo(); });
    mpToolBar->Add(QStringLiteral("://icons/final/hires/redo.png"), QT_TRANSLATE_NOOP("ToolBar", "Edit"),
                   QT_TRANSLATE_NOOP("ToolBar", "Redo"), [this]() { PainterRedo(); });
    if (auto entry = ApplicationSettings::Instance().GetWidgetSettings(mpToolBar))
        entry->Load();
    mpToolBar->Reload();
    // It starts hidden, whatever it was; the View menu's mark follows it.
    mpToolBar->hide();
    // (A minimised window hides it too, without hiding it for good.)
    connect(mpToolBar, &ToolBar::VisibilityChanged, this, [this](bool) {
        if (mpActionToolBar && mpToolBar)
            mpActionToolBar->setChecked(!mpToolBar->isHidden());
    });
}

void MainWindow::ShowCanvasToolBar(bool on)
{
    if (!mpToolBar)
        return;
    mpToolBar->setVisible(on);
    if (!on)
        return;
    mpToolBar->raise();
    // Never smaller than its buttons need (the first show has no remembered size).
    mpToolBar->resize(mpToolBar->size().expandedTo(mpToolBar->sizeHint()));
    // A remembered place outside the canvas (another window size, or none yet) comes back inside it.
    mpToolBar->MoveTo(QPoint(0, 0));
}
