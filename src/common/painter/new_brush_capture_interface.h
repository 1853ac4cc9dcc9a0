#pragma once

class Canvas;
class ImageOneFrame;

// The brush panel's new-brush capture as the painter sees it: while active, strokes land in the
// capture's own small canvas instead of the document. Without a capture the painter treats it as
// inactive.
class NewBrushCaptureInterface {
public:
    virtual ~NewBrushCaptureInterface() = default;

    virtual bool IsActive() const = 0;
    // Stores the flag; switching on empties the capture canvas.
    virtual void SetActive(bool active) = 0;
    virtual Canvas* GetCaptureCanvas() = 0;
    // The frame buffer of the frame-by-frame brushes while capturing.
    virtual ImageOneFrame* GetCaptureFrame() = 0;
    // Empties the capture canvas (the painter's "clear layer" while capturing); painter thread.
    virtual void ClearCapture() {}
};
