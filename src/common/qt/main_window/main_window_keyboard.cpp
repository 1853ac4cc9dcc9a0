#include "qt/main_window/main_window.h"

#include "model/animation/animation_manager.h"
#include "model/brushes/brush_pick_color.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/gui_new_brush_icon.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/canvas/vector_path_editor.h"
#include "qt/panels/timeline_dock.h"
#include "qt/widgets/spinbox.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextEdit>

namespace {

bool matches_one(const std::vector<QKeySequence>& keys, int key, Qt::KeyboardModifiers modifiers)
{
    const QKeySequence pressed(key | int(modifiers));
    for (const QKeySequence& k : keys) {
        if (pressed.matches(k) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

// Qt offers a key to the application's shortcuts before the focused widget sees it; a spin box does
// not claim its digits, so "0" would zoom instead of being typed. Claimed here for the keys the
// window's focus rule gives the widget.
class EditorKeyClaim : public QObject {
public:
    explicit EditorKeyClaim(MainWindow* window) : QObject(window), mWindow(window) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && object == QApplication::focusWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool forWidget = key->key() == Qt::Key_unknown || mWindow->IsKeyForFocusedWidget(key);
            if (qobject_cast<QAbstractSpinBox*>(object) && !forWidget) {
                // A spin box hands the override to its text field, which would claim Undo, Redo and every
                // letter for its own text: the keys a number box does not keep go to the window's
                // shortcuts (a value's change is a step of the artwork's history).
                key->ignore();
                return true;
            }
            if (forWidget)
                key->accept();
        }
        return false;
    }

private:
    MainWindow* mWindow;
};

} // namespace

void MainWindow::KeepEditorKeysFromShortcuts()
{
    // Application-wide: panels build some of their editors later. Gone with the window.
    qApp->installEventFilter(new EditorKeyClaim(this));
}

bool MainWindow::IsKeyForFocusedWidget(QKeyEvent* event) const
{
    if (event->key() == Qt::Key_unknown)
        return true;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QTextEdit*>(focus))
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (qobject_cast<QSlider*>(focus))
        return matches_one(mSliderKeys, event->key(), modifiers);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(focus)) {
        // While its text is edited a spin box keeps the keys of a number field (the digits, a sign,
        // Ctrl+A, Return and Esc, which end the typing); Ctrl+S, Tab or a tool's key work as elsewhere.
        const QLineEdit* edit = box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (edit && !edit->isReadOnly() && !box->isReadOnly())
            return is_number_field_key(event);
        // Numbers typed on the keypad belong to the spin box.
        return matches_one(mSpinBoxKeys, event->key(), modifiers & ~Qt::KeypadModifier);
    }
    if (qobject_cast<QComboBox*>(focus))
        return matches_one(mComboBoxKeys, event->key(), modifiers);
    return false;
}

bool MainWindow::OnKeyPress(QKeyEvent* event)
{
    // A question or dialog in front takes its own keys (N for "No"), and so does a popup (a menu, the
    // tutorial, which Esc closes); the canvas shortcuts wait.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // While a new brush's icon is drawn, Esc cancels it and Return or Enter saves it.
    GuiNewBrushIcon* capture =
        mpCanvasWidget ? mpCanvasWidget->findChild<GuiNewBrushIcon*>(QString(), Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (capture && capture->IsActive()) {
        if (event->key() == Qt::Key_Escape) {
            capture->Cancel();
            event->accept();
            return true;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            capture->Save();
            event->accept();
            return true;
        }
    }
    if (event->key() == Qt::Key_Tab && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        if (IsKeyForFocusedWidget(event))
            return false;
        return TogglePanels();
    }
    if (IsKeyForFocusedWidget(event))
        return false;
    GLWidget* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    // A finger on the canvas owns the input: no shortcut may switch its tool under it.
    if (canvas && canvas->IsTouchActive())
        return false;
    // The open overlays come before the shortcuts: Shift held in a layer transform snaps its turn and
    // with the selection tool adds a shape, instead of reaching a hold-tool shortcut.
    if (OfferKeyToCanvasOverlays(event, true)) {
        event->accept();
        return true;
    }
    // Shown corona field handles take Shift and Control before the hold-tool and brush-size keys,
    // which have nothing to do on a corona layer.
    if (canvas && canvas->OfferModifierKeyToFields(event, true))
        return true;
    // The arrow keys nudge a vector stroke's frame in the transform mode, as a drag would, and Return and
    // Esc keep or give back the values typed into the tool options: not on a hidden or locked layer, nor
    // with another tool than the Vorle brush or the transform tool.
    if (canvas && canvas->PathEditorTakesInput())
        if (VectorPathEditor* editor = canvas->GetPathEditor())
            if (editor->NudgeKey(event->key(), event->modifiers()) || editor->TypedValuesKey(event->key())) {
                canvas->setFocus();
                event->accept();
                return true;
            }
    // Esc ends a stroke's frame, on a locked or hidden layer too: the tool and mode before it come back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canvas &&
        IsPainterCoreInitialized() && canvas->EndStrokeFrame()) {
        event->accept();
        return true;
    }
    bool handled = OfferKeyToShortcuts(event, true);
    if (event->key() == Qt::Key_Escape) {
        EscapeFallbacks();
        handled = true;
    }
    if (handled)
        event->accept();
    return handled;
}

bool MainWindow::OfferKeyToCanvasOverlays(QKeyEvent* event, bool press)
{
    GLWidget* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    if (!canvas || !IsPainterCoreInitialized())
        return false;
    TransformOverlayInterface* overlay = canvas->GetTransformOverlay();
    SelectionOverlay* selection = canvas->GetSelectionOverlay();
    // The chosen tool decides, not the overlay's own state: its turn comes with the painter's activation,
    // and a Shift pressed right after the Selection tool's button adds to the selection (and right after a
    // brush's lends the Blow tool) while the painter is still busy.
    Painter* painter = canvas->GetPainter();
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    const bool selecting = selection && tools && tools->mSelectedToolId.load() == ToolId::SELECTION;
    if (overlay && overlay->isVisible() &&
        (press ? overlay->HandleKeyPress(event) : overlay->HandleKeyRelease(event))) {
        // Shift and Alt are state the selection overlay keeps as well (its join type follows them).
        if (selecting && (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt))
            press ? selection->OnKeyPress(event) : selection->OnKeyRelease(event);
        return true;
    }
    return selecting && (press ? selection->OnKeyPress(event) : selection->OnKeyRelease(event));
}

void MainWindow::EscapeFallbacks()
{
    // Esc ends what the user may be stuck in: an animation preview being rendered, a stroke, a picked
    // colour, full screen, a hidden menu bar. A final render has its own dialog and its own Cancel. The
    // tool in use and its stroke are the painter thread's: they are asked there.
    AnimationManager& animation = AnimationManager::Instance();
    if (mpTimelineDock && animation.renderMode && !animation.finalRender)
        mpTimelineDock->StartRender(false);
    GLWidget* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    if (canvas && IsPainterCoreInitialized()) {
        PainterQtInterface* painter = mpPainter;
        painter->ExecuteInPainterThread(
            [painter] {
                ToolManager* tools = painter->GetToolManager();
                Brush* brush = tools ? tools->GetCurrentBrush() : nullptr;
                if (!brush)
                    return;
                if (brush->IsDrawing())
                    painter->FinishDrawing();
                if (tools->GetCurrentToolId() == ToolId::PICK_COLOR)
                    if (auto* pick = dynamic_cast<BrushPickColor*>(brush))
                        pick->ResetBasicColor();
            },
            "MainWindow::EscapeFallbacks");
    }
    if (windowState().testFlag(Qt::WindowFullScreen))
        ToggleFullscreen();
    if (menuBar() && menuBar()->isHidden())
        HideAndShowMenuBars();
}

bool MainWindow::OnKeyRelease(QKeyEvent* event)
{
    if (QApplication::activeModalWidget())
        return false;
    if (IsKeyForFocusedWidget(event))
        return false;
    if (OfferKeyToCanvasOverlays(event, false)) {
        event->accept();
        return true;
    }
    // The shortcuts see the release too: a key held since before the handles showed ends its action.
    GLWidget* canvas = qobject_cast<GLWidget*>(mpCanvasWidget);
    if (canvas && canvas->OfferModifierKeyToFields(event, false)) {
        OfferKeyToShortcuts(event, false);
        return true;
    }
    return OfferKeyToShortcuts(event, false);
}
