#include "model/fluid/fluid_layer_traits.h"

#include "debug/dump_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The plain engine's cell size of every layer 0 to 17.
constexpr std::size_t kLayerCellBytes[] = {8, 8, 1, 4, 12, 12, 12, 4, 4, 12, 12, 12, 4, 4, 1, 4, 4, 1};

// Every layer kind of the three dumps reads the scalar at the start of each of its cells: cells whose
// first scalar is its index give the plane 0, 1, ..., 5 whatever else the cells hold.
template <int Value> void check_layer_kind(const QTemporaryDir& dir)
{
    constexpr auto kind = FluidEngine_LayerType::Enum(Value);
    using Cell = typename FluidEngine_LayerTypeTraits<kind>::type;
    using Scalar = typename FluidEngine_LayerTypeTraits<kind>::scalar;
    SCOPED_TRACE(FluidEngine::LayerTypeName(Value));
    EXPECT_EQ(sizeof(Cell), kLayerCellBytes[Value]);

    std::vector<Cell> cells(6);
    std::vector<unsigned char> filler(sizeof(Cell), 0xEE);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::memcpy(&cells[i], filler.data(), sizeof(Cell));
        const Scalar v = Scalar(i);
        std::memcpy(&cells[i], &v, sizeof v);
    }
    const QString text = dir.filePath("layer.txt"), binary = dir.filePath("layer.bin"),
                  picture = dir.filePath("layer.bmp");
    save_array_text<kind>(cells.data(), 3, 2, text);
    EXPECT_EQ(dump_test::file_bytes(text), QByteArray("0 1 2 \n3 4 5 \n"));
    save_array_binary<kind>(cells.data(), 3, 2, binary);
    const QByteArray bytes = dump_test::file_bytes(binary);
    EXPECT_EQ(bytes.size(), 12 + 6 * int(sizeof(Scalar)));
    EXPECT_EQ(bytes.left(12), dump_test::hex_bytes("000000030000000200000001"));
    save_image_normalized<kind>(cells.data(), 3, 2, picture);
    EXPECT_EQ(dump_test::red_row(picture), (std::vector<int>{0, 1, 2}));
}

template <int... Values>
void check_layer_kinds(const QTemporaryDir& dir, std::integer_sequence<int, Values...>)
{
    (check_layer_kind<Values>(dir), ...);
}

} // namespace

TEST(FluidLayerTraits, EveryLayerKindReadsTheFirstScalarOfEachCell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    check_layer_kinds(dir, std::make_integer_sequence<int, FluidEngine_LayerType::Stencils + 1>());
}
