#pragma once

class TransformOverlayInterface;

// What the canvas and the preferences ask of the main window, which sits above them and implements this.
// They find it as the window they are in or as GetMainWindow() (message_boxes.h); a window of another
// kind (a test's) is none.
class MainWindowInterface {
public:
    virtual ~MainWindowInterface() = default;

    // True from construction until a show finds this version's tutorial already seen (or none to
    // show); a show that presents the tutorial leaves it set.
    virtual bool IsFirstStartOfVersion() const = 0;
    // The canvas's open transform overlay; null while none is open.
    virtual TransformOverlayInterface* GetTransformOverlay() const = 0;
    // Whether the canvas may fit a fitted artwork to its new size again. Not while the window shows or
    // hides its own docks, nor while a saved layout waits to be restored: the artwork then only shifts
    // with the canvas, keeping the scale the user sees.
    virtual bool AllowsCanvasRefit() const = 0;
    // The canvas has taken the resize that the window's own dock change caused.
    virtual void ClearDocksRearranging() = 0;
};
