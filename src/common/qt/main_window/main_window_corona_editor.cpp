// The main window and the canvas's corona field editor: Layer > Corona Fields > Show Field Handles
// follows the editor's handles (a click on empty canvas hides them), and the menu's check marks follow
// every pointer gesture the editor ends.
#include "qt/main_window/main_window.h"

#include "core/exec_in_thread.h"
#include "core/lambda_connector.h"
#include "qt/canvas/corona_field_editor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

void MainWindow::AddShowFieldHandlesAction(QMenu* menu)
{
    mpActionShowFieldHandles = AddMenuAction(menu, QT_TR_NOOP("Show Field &Handles"),
                                             "menuLayers_show_field_handles", QList<QKeySequence>(), true);
    mpActionShowFieldHandles->setCheckable(true);
    QAction* action = mpActionShowFieldHandles;
    new LambdaConnectorHelper(action, SIGNAL(triggered()), [this, action]() {
        CoronaFieldEditor* editor = GetCoronaFieldEditor();
        if (editor && editor->GetCoronaFields())
            editor->SetDragging(action->isChecked());
        else
            action->setChecked(editor && editor->IsDragging());
    });
}

void MainWindow::ConnectCoronaFieldEditor()
{
    CoronaFieldEditor* editor = GetCoronaFieldEditor();
    if (!editor)
        return;
    // The editor goes with the canvas, after this window's own members: the subscriptions end first.
    QPointer<MainWindow> self(this);
    auto dragging = editor->GetDraggingCallbacks().AddAndExecute(
        "", thread(),
        [self](bool shown) {
            if (self && self->mpActionShowFieldHandles)
                self->mpActionShowFieldHandles->setChecked(shown);
        },
        true, editor->IsDragging());
    auto finished = editor->GetEditFinishedCallbacks().AddAndExecute(
        "", thread(),
        [self]() {
            // After the release has run its course (a crop, a click that hid the handles).
            exec_in_thread(
                qApp->thread(),
                [self]() {
                    if (self)
                        self->UpdateCoronaFieldActions();
                },
                false, "");
        },
        false);
    mUnlinkCoronaFieldEditor = [editor, dragging, finished]() {
        if (auto callback = dragging.lock())
            editor->GetDraggingCallbacks().Remove(callback);
        if (auto callback = finished.lock())
            editor->GetEditFinishedCallbacks().Remove(callback);
    };
}

void MainWindow::UpdateCoronaFieldActions()
{
    CoronaFieldEditor* editor = GetCoronaFieldEditor();
    if (mpActionCrop)
        mpActionCrop->setChecked(editor && editor->IsCropMode());
    if (mpActionShowFieldHandles)
        mpActionShowFieldHandles->setChecked(editor && editor->IsDragging());
}
