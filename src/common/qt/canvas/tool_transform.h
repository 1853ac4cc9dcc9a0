#pragma once

#include "model/tool.h"

#include <QPointer>

class GLWidget;

// The two tools that do not paint: while one is current, an overlay of the canvas widget is the editor.
// The tool manager calls Deactivate when its tool is left and the selection tool's Activate when it is
// chosen; the canvas widget activates the transform tool itself (it checks the layer first). Any thread:
// the work runs in the canvas widget's thread.
class ToolTransform : public Tool {
public:
    explicit ToolTransform(GLWidget* glWidget);
    // Opens a transform of the current layer, unless a layer or picture transform is under way.
    void Activate() override;
    // Applies a pending layer or picture transform.
    void Deactivate() override;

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
