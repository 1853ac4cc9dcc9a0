#pragma once

#include "core/affine_transform_mapper.h"
#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/color_a.h"
#include "core/coord2d.h"
#include "model/tool.h"

#include <QColor>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <vector>

class Image;
class ImageOneFrame;
class Mouse;
class ParameterFloat;
class QPainter;
class QThread;

// Whether a dab of radius r centred at (x, y) can touch a pixel of a w x h image; false for NaN. Keeps
// every later conversion of the centre to int in range.
inline bool dab_reaches_image(float x, float y, float r, int w, int h)
{
    return x > -r - 2.0f && x < float(w) + r + 2.0f && y > -r - 2.0f && y < float(h) + r + 2.0f;
}

// The base of every tool that paints along pointer input. The tool manager drives it: StartDrawing and
// MousePress at a press, Update once per main-loop pass (which runs UpdateInternal), MouseRelease or
// FinishDrawing at the end. Stroke work runs in the painter thread; the cursor (DrawCursor,
// UpdateCursorOutline, GetBoundingBox) in the GUI thread.
class Brush : public Tool {
public:
    using FrameDrawingHook = std::function<BoundingBox<int>(ImageOneFrame*, Brush*, bool)>;

    Brush(ToolId::Enum id, const Mouse* mouse, int width, int height);
    ~Brush() override;

    // Slot order of the brush operations.
    virtual void MouseRelease();
    virtual void FinishDrawing();
    virtual bool IsDrawing() const { return mDrawing; }
    // Whether the stroke still moves on its own, with no new pointer input: a smoothed point catching up
    // with a held pointer, or a release's tail. The painter runs a pass for it then (painter thread).
    virtual bool WantsPassWithoutInput() const { return false; }
    // Whether a released stroke is still being drawn to its release point: a new press waits for it.
    virtual bool IsFinishingRelease() const { return false; }
    // Run by the watercolour brushes when they flush a pending brush line.
    virtual void DrawBrushLine() {}
    // The cursor's box as last built, in view pixels; the empty box before any outline.
    virtual BoundingBox<int> GetBoundingBox(float x, float y, const AffineTransformMapper& canvasToView);
    virtual BoundingBox<int> DrawCursor(QPainter* painter, float x, float y,
                                        const AffineTransformMapper& canvasToView,
                                        const BoundingBox<int>& documentBox, const Image* viewImage,
                                        ColorA<unsigned char> background);
    virtual ParameterFloat* GetSizeParameter() { return nullptr; }
    virtual void UpdateParameterTargets() = 0;
    virtual void IncreaseSize() {}
    virtual void DecreaseSize() {}
    virtual void ChangeSize(float delta) { (void)delta; }
    virtual void SetPressure(float pressure);
    virtual void UpdateCursorOutline(float x, float y, const AffineTransformMapper& canvasToView);
    virtual void UpdateInternal(const AffineTransformMapper& mapper) = 0;
    virtual void MousePress(const Mouse& mouse) { (void)mouse; }

    void StartDrawing();
    // One pass: update rate, pass counter, pressures, then (with a layer image) its size and
    // UpdateInternal, then the drawing-finished list when a stroke has ended.
    void Update(const AffineTransformMapper& mapper);
    void SetLayerImage(Image* image);
    void SetTargetImage(ImageOneFrame* frame);
    void RefreshSizeFromLayerImage();
    float GetPressure() const;

    void AddDrawingStartedCallback(QThread* thread, const std::function<void()>& function, bool callNow);
    void AddDrawingFinishedCallback(QThread* thread, const std::function<void()>& function, bool callNow);
    void AddBrushChangedCallback(QThread* thread, const std::function<void()>& function, bool callNow);
    // Fires the brush-changed list (subclasses call it when their settings change).
    void NotifyBrushChanged();

    const Mouse* GetMouse() const { return mpMouse; }
    Image* GetLayerImage() const { return mpLayerImage; }
    ImageOneFrame* GetTargetImage() const { return mpTargetImage; }
    // The area changed since the stroke began; StartDrawing empties it.
    const BoundingBox<int>& GetStrokeBox() const { return mStrokeBox; }
    const std::vector<Coord2d<float>>& GetCursorOutline() const { return mCursorOutline; }
    const BoundingBox<float>& GetCursorBox() const { return mCursorBox; }
    int GetUpdateCount() const { return mUpdateCount; }
    float GetPressureValue() const { return mPressure; }
    float GetPreviousPressure() const { return mPreviousPressure; }
    bool IsPressureReceived() const { return mPressureReceived; }
    bool IsPointerWithoutPen() const { return mPointerWithoutPen; }
    void SetPointerWithoutPen(bool on) { mPointerWithoutPen = on; }
    float GetUpdatesPerSecond() const { return mUpdatesPerSecond; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    ParameterFloat* GetPressureParameter() const { return mpPressureParameter.get(); }

    // Outline colours over bright pixels and elsewhere.
    QColor mCursorColorBright = QColor(0, 0, 0, 255);
    QColor mCursorColorOther = QColor(255, 255, 255, 255);

    // Rounds a float box outward (floor, ceil); empty, or not representable in int, gives the empty box.
    static BoundingBox<int> OutwardIntBox(const BoundingBox<float>& box);

protected:
    // Radius source of the base outline, in canvas pixels: the size parameter's value, or a negative
    // value when there is none (then no outline is built).
    virtual float GetCursorSize();

    ImageOneFrame* mpTargetImage = nullptr;
    const Mouse* mpMouse;
    Image* mpLayerImage = nullptr;
    BoundingBox<int> mStrokeBox;
    std::vector<Coord2d<float>> mCursorOutline;
    BoundingBox<float> mCursorBox;
    int mUpdateCount = 0;
    std::unique_ptr<ParameterFloat> mpPressureParameter;
    float mPressure = 0.0f;
    float mPreviousPressure = 0.0f;
    bool mPressureReceived = false;
    bool mPointerWithoutPen = true;
    bool mDrawing = false;
    int mWidth;
    int mHeight;
    FrameDrawingHook mFrameDrawingHook;
    Callbacks<> mDrawingStartedCallbacks;
    Callbacks<> mDrawingFinishedCallbacks;
    Callbacks<> mBrushChangedCallbacks;
    QElapsedTimer mUpdateTimer;
    float mUpdatesPerSecond = 0.0f;
};
