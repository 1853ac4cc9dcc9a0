#pragma once

#include "core/color_a.h"
#include "model/layers/layer_bitmap.h"

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CoronaFields;
class Image;

// The corona layer: a bitmap layer whose pixels are rendered from its own corona field set by the
// corona brush, not painted. Every change of the fields or of their parameters becomes a request:
// render again, apply the effects again, rebuild the tint. The requests are raised in the layer's
// thread (the painter thread) and read there by the corona brush; they are atomics so that the
// field editor and the timeline may read them too.
//
// The brush renders into the raw image; the layer image is built from it by ApplyEffects: blur, glow,
// the tint laid over the corona, then the field set's opacity. So an effect change builds the picture
// again without rendering the fields. A picture that came from elsewhere (a file, an undo step) has
// no raw render behind it: it stands as it is until an effect really changes, which renders again.
class LayerCorona : public LayerBitmap {
    Q_OBJECT

public:
    LayerCorona(int width, int height, int id);
    ~LayerCorona() override;

    CoronaFields* GetCoronaFields() const { return mFields.get(); }

    // Rebuilds a stale tint and applies changed effects (or asks for a render when the picture has no raw
    // render behind it), then LayerBitmap's update.
    void Update() override;
    // Image and tint at the new full size (width and height plus both margins), the old pixels not
    // kept; the fields are scaled or shifted from the old full size to the new one.
    void Resize(int width, int height, bool scale_fields, int old_margin, int new_margin) override;
    // Pixels and layer parameters, and from another corona layer its fields too (a duplicate shows the
    // same corona, also when it renders again).
    void CopyFrom(const Layer* other) override;
    LayerType::Enum GetType() const override { return LayerType::CORONA; }
    void Clear() override;
    // Holds the picture reduced by the factor (the memory stays at the full size), emptied; the fields
    // take the reduced size as their frame, scaled from the old one when scale_fields is set (a change of
    // the document's factor) or kept (fields read with the factor they were saved at).
    void SetSampleFactor(float factor, bool scale_fields);

    // Rebuilds the tint from TINT_STRENGTH, TINT_COLOR and TINT_DIRECTION.
    void UpdateTintImage();
    const Image* GetTintImage() const { return mTint.get(); }

    // The corona as the brush rendered it, before the effects: kept at the layer image's size. Painter
    // thread.
    Image* GetRawImage();
    const Image* GetRawImage() const { return mRaw.get(); }
    // Whether the layer image is built from the raw image (false for a picture that came from elsewhere).
    bool IsBuiltFromRaw() const { return mBuiltFromRaw; }
    // The layer image from the raw image and the field set's effects, in this order: blur (two box blurs
    // of BLUR_RADIUS), glow (GLOW_STRENGTH, GLOW_RADIUS), the tint laid over the corona's own pixels,
    // then OPACITY. Clears effects_changed. Painter thread. Without release_work_memory the effects keep
    // their work buffers for the next call (while the brush renders).
    void ApplyEffects(bool release_work_memory = true);
    // Blur or glow is on: the effects that cost more than a render of a large layer.
    bool HasCostlyEffects() const;

    // Any thread: `see` is handed the layer once, in the painter thread, when the next render of the fields
    // or stroke is about to change its picture (a record keeps the picture before a field edit so). Every
    // call waits for its own turn: two edits in quick succession each see the picture.
    void SeeBeforeNextRender(std::function<void(const LayerCorona&)> see);
    // Painter thread: a render is about to draw; hands the picture to what waits for it.
    void RenderStarts();

    // Painter thread: a picture was put in from an undo step. A render begun or asked for before it (the
    // brush follows RenderDrops) would paint over it: it is dropped.
    void DropRendersInFlight() { ++mRenderDrops; }
    int RenderDrops() const { return mRenderDrops.load(); }
    // Painter thread: an undo step put its picture back and writes COUNT after it (in the GUI thread):
    // that write of `count` asks for no render, the picture already shows the fields at that count.
    void KeepPictureOverCount(int count) { mCountKept = count; }

    std::atomic<int> iterations{0};
    std::atomic<bool> render_requested{false};
    // A render has drawn part of the picture and not finished it (or is asked for from the start): the
    // picture is none the user is to get back.
    std::atomic<bool> picture_unfinished{false};
    std::atomic<bool> effects_changed{false};
    std::atomic<bool> tint_stale{false};

private:
    // What ApplyEffects reads from the field set.
    struct Effects {
        float opacity = 1.0f;
        bool blur = false, glow = false, tint = false;
        int blurRadius = 0, glowRadius = 0;
        float glowStrength = 0.0f;
        float tintStrength = 0.0f;
        int tintDirection = 0;
        ColorA<unsigned char> tintColor;
        bool operator==(const Effects& o) const;
    };
    Effects ReadEffects() const;
    void OnFieldSetParameter(int id);
    // The raw image empty and behind the (empty) layer image again.
    void ResetRaw();

    std::unique_ptr<CoronaFields> mFields;
    std::unique_ptr<Image> mTint;
    std::unique_ptr<Image> mRaw;
    // The layer image is ApplyEffects' result; otherwise it came from elsewhere and shows mShown's
    // effects once they are taken over (mTakeOverEffects).
    std::atomic<bool> mBuiltFromRaw{false};
    std::atomic<bool> mTakeOverEffects{true};
    std::atomic<bool> mBuilding{false};
    Effects mShown;
    QMutex mWaitingMutex;
    std::vector<std::function<void(const LayerCorona&)>> mWaiting;
    std::atomic<bool> mHasWaiting{false};
    std::atomic<int> mRenderDrops{0};
    std::atomic<int> mCountKept{-1};
    // Expires with the layer; posted reactions test it.
    std::shared_ptr<int> mLayerAlive = std::make_shared<int>(0);
};
