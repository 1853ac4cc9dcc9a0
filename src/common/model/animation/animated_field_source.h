#pragma once

#include <functional>
#include <memory>
#include <mutex>

class Parameter;

// The ids of the animated parameters of one field. The numbers are the corona field parameters' ids, so the
// corona field set answers them as they are.
struct AnimatedFieldParameterIds {
    enum Enum {
        FIELD_POS = 63,
        FIELD_MASS = 64,
        FIELD_DIST_Z = 65,
        FIELD_DIST_LENGTH = 66,
    };
};

// What the timeline animates: fields by index, each with its four animated parameters by id, and the
// render state the frame loop drives. The corona field set implements it; the timeline knows only this.
class AnimatedFieldSource {
public:
    virtual ~AnimatedFieldSource() { CloseGate(); }
    // The call wrapped for another thread to run: it reaches this source only while the source lives,
    // and the source's destructor waits for a call that is running.
    std::function<void()> GuardedCall(std::function<void(AnimatedFieldSource&)> call);
    virtual int FieldCount() const = 0;
    // The field's parameter of that id; null for a field index out of range.
    virtual Parameter* GetFieldParameter(int field, AnimatedFieldParameterIds::Enum id) const = 0;

    // The iteration count at which a frame is complete and how far the present image has got.
    virtual int GetTargetIterations() const = 0;
    // The iteration count a final render asks for each frame; 0 gives the source's own count back.
    virtual void SetTargetIterations(int iterations) = 0;
    virtual int GetRenderedIterations() const = 0;
    // Render the frame again from the start on the next update.
    virtual void SetRenderRequest(bool request) = 0;
    // Painter thread: the values just written show a frame taken from the cache, which needs no render.
    virtual void WithdrawRenderRequest() {}
    // Go on iterating the present image.
    virtual void ContinueRender() = 0;
    // While the user scrubs, frames are drawn at preview quality; false restores full quality. Run in the
    // painter thread for false.
    virtual void SetPreviewRendering(bool preview) { (void)preview; }
    // Whether the user may edit the fields on the canvas now.
    virtual void SetEditEnabled(bool on) { (void)on; }
    // Whether the user's key edits may change the fields now: false while their layer is locked or hidden,
    // and then, with say, the status line says why. GUI thread.
    virtual bool TakesEdits(bool say)
    {
        (void)say;
        return true;
    }
    // Whether the current layer holds keys at all; when it does not, with say, the status line says which
    // layers do. GUI thread.
    virtual bool HoldsKeys(bool say)
    {
        (void)say;
        return true;
    }

protected:
    // The most derived destructor closes the gate first, so that no call from another thread reaches a
    // source half destroyed.
    void CloseGate();

private:
    struct Gate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<Gate> mGate = std::make_shared<Gate>();
};
