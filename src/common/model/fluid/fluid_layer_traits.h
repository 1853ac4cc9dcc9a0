#pragma once

#include "debug/array_dump.h"
#include "model/fluid/fluid_buffer_pair.h"
#include "model/fluid/fluid_engine.h"

#include <type_traits>

// The cell of each engine layer as the plain engine keeps it, for the typed layer dumps: `type` is one
// cell of the layer's array, `scalar` the value a dump reads at the start of a cell. U and V share one
// array of velocity cells, and the colour channels one array of colour cells; the component a dump reads
// is chosen by the address it is handed. The change map and the stencils are unsigned bytes, as the
// engines store them. The paper has no dump, so no traits.
template <FluidEngine_LayerType::Enum L> struct FluidEngine_LayerTypeTraits {
    static_assert(int(L) >= 0 && int(L) <= int(FluidEngine_LayerType::Stencils),
                  "only the layers 0 to 17 have a cell type for the dumps");

    static constexpr bool kVelocity = L == FluidEngine_LayerType::U || L == FluidEngine_LayerType::V;
    static constexpr bool kColour =
        (L >= FluidEngine_LayerType::DensR && L <= FluidEngine_LayerType::DensB) ||
        (L >= FluidEngine_LayerType::MidR && L <= FluidEngine_LayerType::MidB);
    static constexpr bool kByte = L == FluidEngine_LayerType::Flow || L == FluidEngine_LayerType::ChangeMap ||
                                  L == FluidEngine_LayerType::Stencils;

    using scalar = std::conditional_t<kByte, unsigned char, float>;
    using type =
        std::conditional_t<kVelocity, FluidCellUV, std::conditional_t<kColour, FluidCellRGB, scalar>>;
};

// The dumps of a fluid engine layer's cells (debug/array_dump.h), by the layer's kind.
namespace array_dump_detail {

template <FluidEngine_LayerType::Enum L>
DumpArray layer_array(const typename FluidEngine_LayerTypeTraits<L>::type* data)
{
    using Traits = FluidEngine_LayerTypeTraits<L>;
    return DumpArray{data, DumpScalarOf<typename Traits::scalar>::value, 1, sizeof(typename Traits::type)};
}

} // namespace array_dump_detail

template <FluidEngine_LayerType::Enum L>
void save_image_normalized(const typename FluidEngine_LayerTypeTraits<L>::type* data, int width, int height,
                           const QString& path)
{
    save_image_normalized(array_dump_detail::layer_array<L>(data), width, height, path);
}

template <FluidEngine_LayerType::Enum L>
void save_array_binary(const typename FluidEngine_LayerTypeTraits<L>::type* data, int width, int height,
                       const QString& path)
{
    save_array_binary(array_dump_detail::layer_array<L>(data), width, height, path);
}

template <FluidEngine_LayerType::Enum L>
void save_array_text(const typename FluidEngine_LayerTypeTraits<L>::type* data, int width, int height,
                     const QString& path)
{
    save_array_text(array_dump_detail::layer_array<L>(data), width, height, path);
}
