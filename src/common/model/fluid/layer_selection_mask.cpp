#include "model/fluid/layer_selection_mask.h"

#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A flow byte (read as an opacity) scaled by f in the amount domain.
std::uint8_t scaled_flow(std::uint8_t b, float f)
{
    const float* toAmount = LayerFluid::OpacityToAmount();
    const int i = int(b * 3000.0f / 255.0f + 0.5f);
    const float amount = i >= 3000 ? 2999.0f : toAmount[i];
    const float scaled = amount * f;
    if (!(scaled < 3000.0f))
        return 255;
    return std::uint8_t(255.0f * LayerFluid::AmountOpacity(scaled));
}

// A mid amount scaled by f in the opacity domain.
float scaled_mid_amount(float m, float f)
{
    const float* toAmount = LayerFluid::OpacityToAmount();
    const float o = LayerFluid::AmountOpacity(m);
    const float j = std::floor(o * f * 3000.0f + 0.5f);
    if (!(j >= 0.0f))
        return 0.0f;
    return j < 3000.0f ? toAmount[int(j)] : 2999.0f;
}

} // namespace

bool apply_selection_mask(LayerBitmap* layer, const QImage& mask, bool clearSelected)
{
    Image* image = layer ? layer->GetImage() : nullptr;
    if (!image)
        return false;
    const int W = image->GetWidth(), H = image->GetHeight();
    // A mask of another size (a resized canvas, a pending layer) would be read out of step.
    if (!mask.isNull() &&
        (mask.width() != W || mask.height() != H || mask.format() != QImage::Format_Grayscale8))
        return false;
    auto* fluid = dynamic_cast<LayerFluid*>(layer);
    if (fluid && fluid->GetMapSize() != std::int64_t(W) * H)
        fluid = nullptr;
    unsigned char* pixels = image->GetPixels();
    for (int y = 0; y < H; ++y) {
        const uchar* row = mask.isNull() ? nullptr : mask.constScanLine(y);
        for (int x = 0; x < W; ++x) {
            const int m = row ? row[x] : 255;
            const int v = clearSelected ? 255 - m : m;
            // Fully kept pixels stay exactly as they are: water and pigment are not sent through the
            // amount tables.
            if (v == 255)
                continue;
            const std::size_t i = std::size_t(y) * W + x;
            unsigned char* p = pixels + i * 4;
            const int a = p[3];
            // Unpainted paper keeps its water where it stays selected, scaled by the mask at the edge.
            const float f = a == 0 ? v / 255.0f : std::min((v / 255.0f) / (a / 255.0f), 1.0f);
            if (f >= 1.0f)
                continue;
            if (a == 0) {
                std::memset(p, 0, 4);
            } else {
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<unsigned char>(p[c] * f);
            }
            if (fluid) {
                fluid->mpFlow[i] = scaled_flow(fluid->mpFlow[i], f);
                fluid->mpMidA[i] = scaled_mid_amount(fluid->mpMidA[i], f);
                const float s = fluid->mpStructure[i];
                fluid->mpStructure[i] = std::isfinite(s) ? s * f : 0.0f;
            }
        }
    }
    return true;
}

int classify_selected_paint(const LayerBitmap* layer, const QImage& mask)
{
    const Image* image = layer ? layer->GetImage() : nullptr;
    if (!image)
        return 0;
    const int W = image->GetWidth(), H = image->GetHeight();
    if (!mask.isNull() && (mask.width() != W || mask.height() != H))
        return 0;
    const unsigned char* pixels = image->GetPixels();
    int flags = 0;
    for (int y = 0; y < H && flags != 3; ++y) {
        const uchar* row = mask.isNull() ? nullptr : mask.constScanLine(y);
        for (int x = 0; x < W; ++x) {
            if (pixels[(std::size_t(y) * W + x) * 4 + 3] == 0)
                continue;
            flags |= (!row || row[x] != 0) ? 1 : 2;
        }
    }
    return flags;
}
