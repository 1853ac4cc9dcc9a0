#pragma once

#include "model/tool.h"

#include <QPointer>

class GLWidget;

// The two tools that do not paint: while one is current, an overlay of the canvas widget is the editor.
// The tool manager deactivates a tool when its turn ends and activates the selection tool when its turn
// comes (the queued activation, in the painter thread); the canvas widget activates the transform tool
// itself (it checks the layer first). Any thread: the work runs in the canvas widget's thread.
class ToolTransform : public Tool {
public:
    explicit ToolTransform(GLWidget* glWidget);
    // Opens a transform of the current layer, unless a layer or picture transform is under way.
    void Activate() override;
    // Applies a pending layer or picture transform.
    void Deactivate() override;
    // The same; a lent tool (a hold key) leaves the path editor's mode and its stroke's frame as they are.
    // Nothing when the tool is chosen again by the time it runs: the frame open then is the new choice's.
    void DeactivateFor(bool lent) override;
    // A layer or picture frame is open, or the path editor is in a transform mode.
    bool LeavingMovesPointer() const override;

private:
    QPointer<GLWidget> mpGLWidget;
};

class ToolSelection : public Tool {
public:
    explicit ToolSelection(GLWidget* glWidget);
    // The selection overlay takes the pointer.
    void Activate() override;
    // It stops taking it: a shape being drawn is dropped, one waiting in its overlay is joined.
    void Deactivate() override;
    // The transform tool moves the selected part: not chosen while a shape is being drawn, whose press
    // has emptied the selection (it would move the whole layer).
    bool KeepsWorkFrom(ToolId::Enum next) override;

private:
    QPointer<GLWidget> mpGLWidget;
};
