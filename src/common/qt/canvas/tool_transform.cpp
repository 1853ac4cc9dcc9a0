#include "qt/canvas/tool_transform.h"

#include "core/exec_in_thread.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/canvas/vector_path_editor.h"

namespace {

// The overlay for layers and pictures, when that is the one open (selection shapes have their own).
TransformOverlay* open_layer_overlay(GLWidget* canvas)
{
    TransformOverlayInterface* open = canvas->GetTransformOverlay();
    if (!open || !open->isVisible() || qobject_cast<SelectionTransformOverlayShape*>(open))
        return nullptr;
    return qobject_cast<TransformOverlay*>(open);
}

void in_canvas_thread(const QPointer<GLWidget>& canvas, const std::function<void(GLWidget*)>& work)
{
    if (!canvas)
        return;
    exec_in_thread(
        canvas->thread(),
        [canvas, work]() {
            if (canvas)
                work(canvas.data());
        },
        true, "");
}

} // namespace

ToolTransform::ToolTransform(GLWidget* glWidget) : Tool(ToolId::TRANSFORM), mpGLWidget(glWidget) {}

void ToolTransform::Activate()
{
    in_canvas_thread(mpGLWidget, [](GLWidget* canvas) {
        TransformOverlay* open = open_layer_overlay(canvas);
        // A layer or picture transform already under way is kept.
        if (open && open->GetBehaviourType() != 0)
            return;
        canvas->StartMovingLayer();
    });
}

void ToolTransform::Deactivate()
{
    Painter* painter = mpGLWidget ? mpGLWidget->GetPainter() : nullptr;
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    DeactivateFor(tools && tools->IsTemporaryToolActive());
}

void ToolTransform::DeactivateFor(bool lent)
{
    // A hold key (Shift for Blow, also pressed for Ctrl+Shift+Z) lends another tool only while it is held:
    // the path editor keeps its mode and the stroke's frame, whose refit on the return would lose its turn.
    in_canvas_thread(mpGLWidget, [lent](GLWidget* canvas) {
        Painter* painter = canvas->GetPainter();
        ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
        if (tools && tools->mSelectedToolId.load() == ToolId::TRANSFORM)
            return;
        if (TransformOverlay* open = open_layer_overlay(canvas))
            open->Confirm();
        // Values typed for a vector stroke's frame are kept as a confirmed transform is, and the path
        // editor goes back to the mode the tool took it from, so that the brush draws and edits again.
        if (VectorPathEditor* editor = canvas->GetPathEditor()) {
            if (lent)
                editor->KeepTypedValues();
            else
                editor->LeaveTransformTool();
        }
    });
}

bool ToolTransform::LeavingMovesPointer() const
{
    // Asked in the painter thread too (tool keys): both read what the canvas keeps where any thread reads it.
    GLWidget* canvas = mpGLWidget.data();
    if (!canvas)
        return false;
    const VectorPathEditor* editor = canvas->GetPathEditor();
    const int mode = editor ? editor->GetMode() : -1;
    return canvas->IsTransformOverlayVisible() || mode == VectorPathEditor::TRANSFORM ||
           mode == VectorPathEditor::TRANSFORM_STRINGS;
}

ToolSelection::ToolSelection(GLWidget* glWidget) : Tool(ToolId::SELECTION), mpGLWidget(glWidget) {}

void ToolSelection::Activate()
{
    in_canvas_thread(mpGLWidget, [](GLWidget* canvas) {
        if (SelectionOverlay* selection = canvas->GetSelectionOverlay())
            selection->Enable();
    });
}

void ToolSelection::Deactivate()
{
    in_canvas_thread(mpGLWidget, [](GLWidget* canvas) {
        if (SelectionOverlay* selection = canvas->GetSelectionOverlay())
            selection->Disable();
    });
}

bool ToolSelection::KeepsWorkFrom(ToolId::Enum next)
{
    // Asked in the painter thread too (tool keys): the overlay keeps the answer where any thread reads it.
    GLWidget* canvas = mpGLWidget.data();
    SelectionOverlay* selection = canvas ? canvas->GetSelectionOverlay() : nullptr;
    // A picture or pasted part placed meanwhile opened its overlay first: the tool goes to it.
    return next == ToolId::TRANSFORM && selection && selection->IsShapeBeingDrawnAnyThread() &&
           !canvas->IsTransformOverlayVisible();
}
