/*
 * Keeps three maps beside a bitmap layer's image, one entry per pixel: flow bytes, settled paint
 * amounts and structure heights. The maps share one length, are packed row by row without padding,
 * and travel to and from an engine's larger grid through two copy templates. Two lookup tables
 * convert between paint amount and opacity, which ties the amounts to the image's alpha. Resizing,
 * merging, copying and saving let the bitmap base handle the image and treat the maps alongside.
 * Loading has two stages: ReadRecord parses and checks sizes without touching the layer, then
 * ApplyRecord installs the result.
 */
#include "model/fluid/layer_fluid.h"

#include "core/array_limits.h"
#include "core/dbg.h"
#include "core/debug_session.h"
#include "core/zeroed_array.h"
#include "debug/array_dump.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_render_cell.h"
#include "model/image/blend_pixel.h"
#include "model/image/image.h"
#include "model/image/resampling.h"
#include "model/layers/layer_record.h"

#include <QDataStream>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// toOpacity is indexed by a whole paint amount, toAmount by an opacity in steps of 1/3000; the
// lookups in this file stay within 0 to 2999.
struct AmountTables {
    float toOpacity[kAmountTableSize];
    float toAmount[kAmountTableSize];
};

// Built by the engines' own builder, so that layers convert the same way without an engine.
const AmountTables& amount_tables()
{
    // Static storage keeps the returned table pointers valid from call to call. call_once lets the
    // first caller build the tables while other threads wait for it.
    static AmountTables tables;
    static std::once_flag once;
    std::call_once(once, [] { FluidEngine::BuildAmountTables(tables.toOpacity, tables.toAmount); });
    return tables;
}

// Pages of a map that stays zero (a layer never painted, or dried where it was not) are never written.
template <class T> ZeroedArray<T> new_zeroed(std::int64_t count)
{
    check_array_length(std::size_t(count));
    return make_zeroed_array<T>(std::size_t(count));
}

} // namespace

const float* LayerFluid::AmountToOpacity()
{
    return amount_tables().toOpacity;
}

const float* LayerFluid::OpacityToAmount()
{
    return amount_tables().toAmount;
}

// The negated test sends NaN to 0 along with negative amounts. With the upper bound it keeps the
// index between 0 and 2999; the fraction is cut off, so 1234.9 reads entry 1234.
float LayerFluid::AmountOpacity(float amount)
{
    if (!(amount >= 0.0f))
        return 0.0f;
    if (amount >= 3000.0f)
        return 1.0f;
    return AmountToOpacity()[int(amount)];
}

// The maps take their size from the image the base made, not from the arguments, so both agree.
LayerFluid::LayerFluid(int width, int height, int id) : LayerBitmap(width, height, id)
{
    AllocateMaps(std::int64_t(mpImage->GetWidth()) * mpImage->GetHeight());
}

// Allocates no maps; ApplyRecord does that when a record brings them.
LayerFluid::LayerFluid(int id) : LayerBitmap(id) {}

LayerFluid::~LayerFluid()
{
    mpStructure.reset();
    mpMidA.reset();
    mpFlow.reset();
}

void LayerFluid::AllocateMaps(std::int64_t count)
{
    // All three first, then swap in: a failure leaves the old maps.
    auto flow = new_zeroed<std::uint8_t>(count);
    auto midA = new_zeroed<float>(count);
    auto structure = new_zeroed<float>(count);
    mpFlow = std::move(flow);
    mpMidA = std::move(midA);
    mpStructure = std::move(structure);
    // The clears, copies and merges take this as the length of each of the three maps, so it may
    // change only together with them.
    mMapSize = count;
}

// zero_large_block takes a size in bytes. A flow cell is one byte, so the count serves directly;
// the two float maps multiply by sizeof(float).
void LayerFluid::ClearFlow()
{
    if (mpFlow)
        zero_large_block(mpFlow.get(), std::size_t(mMapSize));
}

void LayerFluid::ClearMidA()
{
    if (mpMidA)
        zero_large_block(mpMidA.get(), std::size_t(mMapSize) * sizeof(float));
}

void LayerFluid::ClearStructure()
{
    if (mpStructure)
        zero_large_block(mpStructure.get(), std::size_t(mMapSize) * sizeof(float));
}

void LayerFluid::Clear()
{
    LayerBitmap::Clear();
    ClearFlow();
    ClearMidA();
    ClearStructure();
}

// Copies the rectangle of the layer's size whose top left corner is cell (x, y) of a grid into the
// packed map. The stride counts cells, not bytes: with x 10, y 20 and stride 100 the first row
// starts at cell 2010. The grid must cover the whole rectangle, as only the map's own size is
// checked; a missing or too small map is skipped silently.
template <class T> void LayerFluid::CopyFromGrid(T* map, const T* src, int x, int y, int stride)
{
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    if (!map || !src || std::int64_t(w) * h > mMapSize)
        return;
    for (int r = 0; r < h; ++r)
        std::memcpy(map + std::size_t(r) * w, src + (std::size_t(y + r) * stride + x),
                    std::size_t(w) * sizeof(T));
}

// The reverse of CopyFromGrid, with the same offsets, units and silent return.
template <class T> void LayerFluid::CopyToGrid(const T* map, T* dst, int x, int y, int stride) const
{
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    if (!map || !dst || std::int64_t(w) * h > mMapSize)
        return;
    // Into a cleared engine most cells receive what they hold: their pages stay unwritten.
    for (int r = 0; r < h; ++r)
        copy_sparing_pages(dst + (std::size_t(y + r) * stride + x), map + std::size_t(r) * w,
                           std::size_t(w) * sizeof(T));
}

void LayerFluid::CopyFlowFromEngine(const std::uint8_t* src, int x, int y, int stride)
{
    CopyFromGrid(mpFlow.get(), src, x, y, stride);
}

void LayerFluid::CopyFlowFromBuffer(const std::uint8_t* src, int x, int y, int stride)
{
    CopyFromGrid(mpFlow.get(), src, x, y, stride);
}

void LayerFluid::CopyMidAFromEngine(const float* src, int x, int y, int stride)
{
    CopyFromGrid(mpMidA.get(), src, x, y, stride);
}

void LayerFluid::CopyMidAFromBuffer(const float* src, int x, int y, int stride)
{
    CopyFromGrid(mpMidA.get(), src, x, y, stride);
}

void LayerFluid::CopyFlowToEngine(std::uint8_t* dst, int x, int y, int stride) const
{
    CopyToGrid(mpFlow.get(), dst, x, y, stride);
}

void LayerFluid::CopyMidAToEngine(float* dst, int x, int y, int stride) const
{
    CopyToGrid(mpMidA.get(), dst, x, y, stride);
}

void LayerFluid::CopyStructureToEngine(float* dst, int x, int y, int stride) const
{
    CopyToGrid(mpStructure.get(), dst, x, y, stride);
}

// Writes the unpremultiplied colours into cells of three floats, so each of r, g and b advances by
// 3 per cell: with x 2, y 0 the first pixel goes to index 6. Transparent pixels write zeros, which
// clears colours left in the grid.
void LayerFluid::CopyColorToEngine(float* r, float* g, float* b, int x, int y, int stride) const
{
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    const unsigned char* px = mpImage->GetPixels();
    if (!px || !r || !g || !b)
        return;
    // Without fitting amounts the colours are still copied, just without the search for an exact
    // level.
    const bool amounts = mpMidA && mMapSize >= std::int64_t(w) * h;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const std::size_t i = std::size_t(row) * w + col;
            const unsigned char* p = px + i * 4;
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            if (p[3] != 0) {
                const float opacity = amounts && mpMidA[i] > 0.0f ? AmountOpacity(mpMidA[i]) : 0.0f;
                // Only when the stored amount reproduces the pixel's own alpha does the search aim
                // at the opacity the engine will use. If the image and the amounts disagree, the
                // plain unpremultiplied level stays.
                const bool drawnBack = opacity > 0.0f && RenderedAlpha(opacity) == p[3];
                for (int c = 0; c < 3; ++c) {
                    // The pixel bytes lie in the order blue, green, red, alpha, so 2 - c picks red
                    // first.
                    int v = unpremultiplied_byte(p[2 - c], p[3]);
                    // The engine draws the pixel again from this colour and the opacity of the stored
                    // amount, which is near a / 255 but not a / 255. Where that opacity gives the pixel's
                    // own alpha, the whole level nearest that draws the same byte is taken: the rounded
                    // one alone could gain or lose a level at every load (alpha 254: 129, 130, 131, ...).
                    if (drawnBack)
                        v = LevelDrawnAs(p[2 - c], p[3], opacity, v);
                    rgb[c] = float(v);
                }
            }
            // The paint mixing colour space is the identity here.
            const std::size_t e = (std::size_t(y + row) * stride + x + col) * 3;
            store_sparing(r[e], rgb[0]);
            store_sparing(g[e], rgb[1]);
            store_sparing(b[e], rgb[2]);
        }
    }
}

// Walks from the guess to the nearest level that draws the wanted byte. With opacity 0.5, alpha
// 128, channel 64 and guess 125, levels 125 and 126 draw 63 and level 127 draws 64, so 127 is
// returned.
int LayerFluid::LevelDrawnAs(unsigned char channel, unsigned char alpha, float opacity, int guess)
{
    // The engines' colour byte: the level times the opacity, rounded, at most the alpha.
    const auto drawn = [&](int level) {
        return std::min<int>(fluid_to_premultiplied(float(level), opacity, 255), alpha);
    };
    // Drawn bytes grow by at most one per level (the opacity is at most 1), so the walk meets the byte.
    int level = guess;
    // At most one of the two loops has an effect, depending on which side of the byte the guess
    // falls.
    while (drawn(level) < channel && level < 255)
        ++level;
    while (drawn(level) > channel && level > 0)
        --level;
    // A channel above its alpha cannot be drawn at any level: the walk ends at 255 without a match
    // and the guess is kept.
    return drawn(level) == channel ? level : guess;
}

// The factor is about 3000 / 255. Alpha 128 gives index 1505; alpha 255 gives 3000, one past the
// last entry, and is capped to 2999. The amount found is cut to a whole number.
float LayerFluid::MidAFromAlpha(unsigned char alpha)
{
    int index = int(float(alpha) * 11.764707f);
    if (index > 2999)
        index = 2999;
    return float(int(OpacityToAmount()[index]));
}

// Uses the same rounding as the cell rendering, so that CopyColorToEngine can compare with the
// pixel's alpha exactly: 0.5 gives 128.
unsigned char LayerFluid::RenderedAlpha(float opacity)
{
    return fluid_to_premultiplied(opacity, 255.0f, 255);
}

// Replaces the settled amounts by ones derived from the image's alpha; flow and structure stay.
// The smaller of the two sizes bounds the loop, so neither array is overrun.
void LayerFluid::UpdateMidAFromImage()
{
    const ColorAPremul* px = mpImage->GetColors();
    const std::int64_t n =
        std::min<std::int64_t>(mMapSize, std::int64_t(mpImage->GetWidth()) * mpImage->GetHeight());
    if (!px || !mpMidA)
        return;
    for (std::int64_t i = 0; i < n; ++i)
        mpMidA[i] = MidAFromAlpha(px[i].a);
}

// A and B are the new size without margins, D the present margin and E the new one on every side.
// Bad sizes throw before anything is touched.
void LayerFluid::Resize(int A, int B, bool, int D, int E)
{
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    if (A <= 0 || B <= 0 || E < 0 || D < 0 || w - 2 * D <= 0 || h - 2 * D <= 0)
        throw std::invalid_argument(
            QStringLiteral("Can not resize a %1 x %2 layer with margin %3 to %4 x %5 with margin %6.")
                .arg(w)
                .arg(h)
                .arg(D)
                .arg(A)
                .arg(B)
                .arg(E)
                .toStdString());
    // The scale comes from the area inside the margins but applies to the whole picture, which is
    // then centred. From 120 wide with D 10 to A 200 with E 5, the scale is 2, W is 210, sw is 240
    // and offX is -15; the old inner edge at 10 lands at 20 - 15 = 5, which is E.
    const float sx = float(A) / float(w - 2 * D);
    const float sy = float(B) / float(h - 2 * D);
    const int W = A + 2 * E, H = B + 2 * E;
    const int sw = int(float(w) * sx), sh = int(float(h) * sy);
    const int offX = (W - sw) / 2, offY = (H - sh) / 2;
    const std::int64_t count = std::int64_t(W) * H;

    auto flow = new_zeroed<std::uint8_t>(count);
    auto midA = new_zeroed<float>(count);
    auto structure = new_zeroed<float>(count);
    // The pixels are copied because ResizeImages changes the image before the resampling at the
    // end reads the old ones.
    std::vector<unsigned char> pixels(mpImage->GetPixels(), mpImage->GetPixels() + std::size_t(w) * h * 4);
    // Checking one map is enough, since the three are allocated and replaced together. Without old
    // maps the new ones stay zero.
    if (mpFlow && mMapSize >= std::int64_t(w) * h) {
        resample_bilinear_u8(mpFlow.get(), flow.get(), w, h, sw, sh, offX, offY, W, H, false, false);
        resample_bilinear_float(mpMidA.get(), midA.get(), w, h, sw, sh, offX, offY, W, H, false, false);
        resample_bilinear_float(mpStructure.get(), structure.get(), w, h, sw, sh, offX, offY, W, H, false,
                                false);
    }
    // Comes after the new maps are complete and before they are installed, so an exception up to
    // here leaves the old maps and their size in place.
    ResizeImages(W, H);
    mpFlow = std::move(flow);
    mpMidA = std::move(midA);
    mpStructure = std::move(structure);
    mMapSize = count;
    resample_bilinear_rgba8(pixels.data(), mpImage->GetPixels(), w, h, sw, sh, offX, offY, W, H, false,
                            false);
}

// The base merges the images first. A source that is not a fluid layer, is this layer itself or is
// hidden adds nothing to the maps.
void LayerFluid::MergeLayer(Layer* other)
{
    LayerBitmap::MergeLayer(other);
    auto* source = dynamic_cast<LayerFluid*>(other);
    if (!source || source == this)
        return;
    const float tO = GetOpacity();
    const float oO = source->GetOpacity();
    if (!source->IsVisible())
        return;
    // The loop below uses one index for both layers, so it needs maps of equal length.
    if (source->mMapSize != mMapSize) {
        DBG_WARNING("MergeLayer: fluid layer " << source->GetId() << " has another size than layer "
                                               << GetId() << "; its maps are not merged");
        return;
    }
    const float* toAmount = OpacityToAmount();
    for (std::int64_t i = 0; i < mMapSize; ++i) {
        const float opA = AmountOpacity(mpMidA[i]);
        const float opB = AmountOpacity(source->mpMidA[i]) * oO;
        // The source lies over this layer. Opacities of 0.5 each, with both layers fully opaque,
        // give 0.5 * 0.5 + 0.5 = 0.75, which reads entry 2250 of the amount table. The amounts are
        // combined as opacities because amounts do not add up that way.
        const float op = opA * tO * (1.0f - opB) + opB;
        const int k = int(op * 3000.0f + 0.5f);
        // A full opacity gives k = 3000, past the table's end, and becomes the amount 2999.
        mpMidA[i] = (k >= 0 && k < 3000) ? toAmount[k] : (k < 0 ? 0.0f : 2999.0f);
        const float ft = float(mpFlow[i]), fo = float(source->mpFlow[i]);
        mpFlow[i] = std::uint8_t(int(std::min(255.0f, fo * (255.0f - ft) + ft)));
        // A source with zero opacity leaves the structure as it is, without even scaling it by
        // this layer's opacity.
        if (oO > 0.0f)
            mpStructure[i] = tO * mpStructure[i] + oO * source->mpStructure[i];
    }
    // This layer's opacity is now worked into the merged amounts; keeping it would apply it a
    // second time.
    SetOpacity(1.0f);
}

// Copies the map contents, so the two layers share no memory afterwards. Maps of different length
// are left alone with a warning, while the base's copy has already taken place.
void LayerFluid::CopyFrom(const Layer* other)
{
    LayerBitmap::CopyFrom(other);
    auto* source = dynamic_cast<const LayerFluid*>(other);
    if (source && source != this) {
        if (source->mMapSize == mMapSize && mMapSize > 0) {
            std::copy(source->mpFlow.get(), source->mpFlow.get() + mMapSize, mpFlow.get());
            std::copy(source->mpMidA.get(), source->mpMidA.get() + mMapSize, mpMidA.get());
            std::copy(source->mpStructure.get(), source->mpStructure.get() + mMapSize, mpStructure.get());
        } else if (source->mMapSize != mMapSize) {
            DBG_WARNING("CopyFrom: fluid layer " << source->GetId() << " has another size than layer "
                                                 << GetId() << "; its maps are not copied");
        }
    }
    // Runs for each kind of source, also when no maps were copied.
    UpdateThumbnail();
}

void LayerFluid::DumpMaps(const QString& folder, const QString& prefix) const
{
    const QString stamp = DebugSession::Instance().GetTimestampText();
    const QString pre = prefix.isEmpty() ? QString() : prefix + QStringLiteral("_");
    const QString dir = debug_dump_path(folder);
    // Only a relative or empty folder is created; an absolute one must already exist for the files
    // to be written.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        QDir().mkpath(dir); // inside the program's own Debug folder
    const auto name = [&](const char* label) {
        // A prefix "a" gives names of the form stamp_a_mpFlow; an empty prefix leaves out its
        // underscore too.
        return QStringLiteral("%1/%2_%3%4").arg(dir, stamp, pre, QLatin1String(label));
    };
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    save_image_normalized<uchar, 1>(mpFlow.get(), w, h, name("mpFlow") + QStringLiteral(".bmp"));
    save_image_normalized<float, 1>(mpMidA.get(), w, h, name("mpMidA") + QStringLiteral(".bmp"));
    if (mpImage->GetPixels()) {
        // This QImage constructor wraps the layer's pixels without copying them, so the picture
        // must not outlive this block.
        const QImage picture(mpImage->GetPixels(), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
        const QString file = name("mpImage") + QStringLiteral(".png");
        if (!picture.save(file))
            DBG_WARNING("Debug dump '" << file.toStdString() << "' not written");
    }
}

// ------------------------------------------------------------------------------------------- records

void LayerFluid::Save(QDataStream& stream) const
{
    // The base's part comes first in the stream; ReadRecord depends on this order.
    LayerBitmap::Save(stream);
    const std::int64_t n = mpImage->GetPixelCount();
    // Maps that are smaller than the image, or absent, are padded with zeros. The record then has
    // one entry per pixel, as the size check in ReadRecord demands.
    const std::size_t m = std::size_t(std::min(n, mMapSize));
    QByteArray flow(int(n), '\0');
    std::vector<float> midA(std::size_t(n), 0.0f), structure(std::size_t(n), 0.0f);
    if (m) {
        std::memcpy(flow.data(), mpFlow.get(), m);
        std::copy(mpMidA.get(), mpMidA.get() + m, midA.begin());
        std::copy(mpStructure.get(), mpStructure.get() + m, structure.begin());
    }
    stream << QStringLiteral("flow") << QVariant(flow);
    // Written as little-endian bytes, so that the record does not depend on the byte order of the
    // machine.
    stream << QStringLiteral("mida") << QVariant(layer_record::floats_to_le_bytes(midA.data(), midA.size()));
    stream << QStringLiteral("structure")
           << QVariant(layer_record::floats_to_le_bytes(structure.data(), structure.size()));
    stream << QStringLiteral("layer_fluid_end");
}

// Fills only the record and leaves the layer untouched, so a failed read costs nothing but the
// record.
bool LayerFluid::ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const
{
    if (!LayerBitmap::ReadRecord(stream, record, error))
        return false;
    // A key other than "flow" and "mida" lands in the structure, so this choice has to grow along
    // with the list of keys below.
    const auto take = [&](const QString& key, const QVariant& v, QString* err) {
        if (v.userType() != QMetaType::QByteArray) {
            layer_record::set_error(
                err, QStringLiteral("The layer record has a value of the wrong type for \"%1\".").arg(key));
            return false;
        }
        (key == QLatin1String("flow")   ? record.flow
         : key == QLatin1String("mida") ? record.midA
                                        : record.structure) = v.toByteArray();
        return true;
    };
    static const std::vector<QString> keys = {QStringLiteral("flow"), QStringLiteral("mida"),
                                              QStringLiteral("structure")};
    if (!layer_record::read_keyed_block(stream, keys, QStringLiteral("layer_fluid_end"), take, error))
        return false;
    const std::int64_t n = record.image->GetPixelCount();
    // For a 10 x 10 image the flow must have 100 bytes and the two float maps 400 each.
    // ApplyRecord copies by pixel count without checking again, so a wrong length must be stopped
    // here.
    if (record.flow.size() != n || record.midA.size() != 4 * n || record.structure.size() != 4 * n) {
        layer_record::set_error(error,
                                QStringLiteral("The fluid maps of the layer record do not match its image."));
        return false;
    }
    // Set last, after the checks, since ApplyRecord takes it as leave to read the three maps.
    record.hasFluid = true;
    return true;
}

void LayerFluid::ApplyRecord(LayerRecord& record)
{
    // Taken before the base's ApplyRecord, which receives the record by non-const reference and
    // may change it.
    const std::int64_t n = record.image ? record.image->GetPixelCount() : 0;
    // Allocated before anything changes, so that a failure leaves the layer as it was.
    ZeroedArray<std::uint8_t> flow;
    ZeroedArray<float> midA, structure;
    // Maps that already have the right length are reused and overwritten below.
    if (record.hasFluid && n != mMapSize) {
        flow = new_zeroed<std::uint8_t>(n);
        midA = new_zeroed<float>(n);
        structure = new_zeroed<float>(n);
    }
    LayerBitmap::ApplyRecord(record);
    // A record without fluid maps changes only what the base handles; the present maps stay.
    if (!record.hasFluid)
        return;
    // Set only if new maps were allocated above; then the three and their length are replaced
    // together.
    if (flow) {
        mpFlow = std::move(flow);
        mpMidA = std::move(midA);
        mpStructure = std::move(structure);
        mMapSize = n;
    }
    if (n) {
        std::memcpy(mpFlow.get(), record.flow.constData(), std::size_t(n));
        layer_record::le_bytes_to_floats(record.midA, mpMidA.get(), std::size_t(n));
        layer_record::le_bytes_to_floats(record.structure, mpStructure.get(), std::size_t(n));
    }
}
