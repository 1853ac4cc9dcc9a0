/*
 * Renders a dab brush's mask as a grey picture, and ends an update step by merging its clamped box
 * into the stroke's box and notifying the layer image.
 */
#include "model/brushes/dab_brush.h"

#include "model/brushes/brush_eraser.h"
#include "model/brushes/brush_simple.h"
#include "model/image/image.h"

template <class Derived, class Ids> std::unique_ptr<Image> DabBrush<Derived, Ids>::GetMaskImage() const
{
    const Derived& self = static_cast<const Derived&>(*this);
    const float R = self.GetEffectiveRadius();
    const int side = int(2.0f * R);
    // R = 10.7 gives side 21 and offsets -10 to 10; R = 10.2 gives side 20, so they stop at 9.
    const int half = int(R);
    auto image = std::make_unique<Image>(side, side);
    ColorAPremul* pixels = image->GetColors();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const unsigned char c = (unsigned char)(int(255.0f * self.GetMaskValue(x - half, y - half)));
            pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] = ColorAPremul(c, c, c, 255);
        }
    }
    return image;
}

template <class Derived, class Ids> void DabBrush<Derived, Ids>::NotifyStep()
{
    if (!mpLayerImage)
        return;
    mStepBox = mStepBox.Intersected(
        BoundingBox<int>(0, 0, mpLayerImage->GetWidth() - 1, mpLayerImage->GetHeight() - 1));
    // A step wholly outside the image leaves the stroke box as it was.
    if (mStepBox.IsEmpty())
        return;
    mStrokeBox.Add(mStepBox);
    mpLayerImage->NotifyChanged(mStepBox);
}

// The member bodies live here, so another Derived needs its own instantiation to link.
template class DabBrush<BrushEraser, BrushEraserParameterIds>;
template class DabBrush<BrushSimple, BrushSimpleParameterIds>;
