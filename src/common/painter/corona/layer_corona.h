#pragma once

#include "painter/layers/layer_bitmap.h"

#include <atomic>
#include <memory>

class CoronaFields;
class Image;

// The corona layer: a bitmap layer whose pixels are rendered from its own corona field set by the
// corona brush, not painted. Every change of the fields or of their parameters becomes a request:
// render again, apply the effects again, rebuild the tint. The requests are raised in the layer's
// thread (the painter thread) and read there by the corona brush; they are atomics so that the
// field editor and the timeline may read them too.
class LayerCorona : public LayerBitmap {
    Q_OBJECT

public:
    LayerCorona(int width, int height, int id);
    ~LayerCorona() override;

    CoronaFields* GetCoronaFields() const { return mFields.get(); }

    // LayerBitmap's update; then the tint is rebuilt when it is stale.
    void Update() override;
    // Image and tint at the new full size (width and height plus both margins), the old pixels not
    // kept; the fields are scaled or shifted from the old full size to the new one.
    void Resize(int width, int height, bool scale_fields, int old_margin, int new_margin) override;
    // Pixels and layer parameters, and from another corona layer its fields too (a duplicate shows the
    // same corona, also when it renders again).
    void CopyFrom(const Layer* other) override;
    LayerType::Enum GetType() const override { return LayerType::CORONA; }
    void Clear() override;

    // Rebuilds the tint from TINT_STRENGTH, TINT_COLOR and TINT_DIRECTION.
    void UpdateTintImage();
    const Image* GetTintImage() const { return mTint.get(); }

    std::atomic<int> iterations{0};
    std::atomic<bool> render_requested{false};
    std::atomic<bool> effects_changed{false};
    std::atomic<bool> tint_stale{false};

private:
    void OnFieldSetParameter(int id);

    std::unique_ptr<CoronaFields> mFields;
    std::unique_ptr<Image> mTint;
    // Expires with the layer; posted reactions test it.
    std::shared_ptr<int> mLayerAlive = std::make_shared<int>(0);
};
