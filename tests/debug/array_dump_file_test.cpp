#include "debug/array_dump.h"
#include "model/fluid/fluid_layer_traits.h"

#include "dump_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ArrayDump = std::function<void(const float*, int, int, const QString&)>;

struct NamedDump {
    const char* name;
    ArrayDump dump;
};

const std::vector<NamedDump>& all_dumps()
{
    static const std::vector<NamedDump> dumps = {
        {"picture",
         [](const float* d, int w, int h, const QString& p) { save_image_normalized<float, 1>(d, w, h, p); }},
        {"binary",
         [](const float* d, int w, int h, const QString& p) { save_array_binary<float, 1>(d, w, h, p); }},
        {"text",
         [](const float* d, int w, int h, const QString& p) { save_array_text<float, 1>(d, w, h, p); }},
        {"layer picture",
         [](const float* d, int w, int h, const QString& p) {
             save_image_normalized<FluidEngine_LayerType::Mass>(d, w, h, p);
         }},
    };
    return dumps;
}

} // namespace

// Sizes that do not describe the array, or no array at all: nothing is read (the array here holds four
// values, so a dump that went on would read far past it), nothing is written, one warning is given.
// The products are taken in 64 bits: 65536 x 65536 is 0 in 32 bits and -3 x -2 is positive.
TEST(ArrayDumpArguments, BadSizesOrNoDataWarnOnceAndWriteNothing)
{
    const std::vector<float> four = {0.0f, 1.0f, 2.0f, 3.0f};
    const struct {
        const char* name;
        const float* data;
        int width;
        int height;
    } cases[] = {
        {"no data", nullptr, 2, 2},
        {"no data, no size", nullptr, 0, 0},
        {"negative width", four.data(), -1, 4},
        {"negative height", four.data(), 4, -1},
        {"both negative", four.data(), -3, -2},
        {"product 2^32", four.data(), 65536, 65536},
        {"product beyond 2^31", four.data(), 46341, 46341},
        {"largest ints", four.data(), 2147483647, 2147483647},
        {"one past the array limit", four.data(), 536870912, 1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const NamedDump& dump : all_dumps()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(dump.name) + ": " + c.name);
            const QString path = dir.filePath("bad.dump");
            dump_test::ErrorStreamRecorder errors;
            dump.dump(c.data, c.width, c.height, path);
            EXPECT_EQ(errors.WarningLines(), 1) << errors.Text();
            EXPECT_FALSE(QFileInfo::exists(path));
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A folder that does not exist: one warning and no file for every dump.
TEST(ArrayDumpArguments, MissingFolderWarnsOnce)
{
    const std::vector<float> four = {0.0f, 1.0f, 2.0f, 3.0f};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const NamedDump& dump : all_dumps()) {
        SCOPED_TRACE(dump.name);
        dump_test::ErrorStreamRecorder errors;
        dump.dump(four.data(), 2, 2, dir.filePath("nowhere/x.png"));
        EXPECT_EQ(errors.WarningLines(), 1) << errors.Text();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
    }
}

// The layouts known only at run time are checked too: a cell smaller than its channels is refused.
TEST(ArrayDumpArguments, UnknownLayoutIsRefused)
{
    const std::vector<float> four = {0.0f, 1.0f, 2.0f, 3.0f};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const DumpArray layouts[] = {
        {four.data(), DumpScalar::Float, 2, 4},
        {four.data(), DumpScalar::Float, 0, 4},
        {four.data(), DumpScalar::Float, 5, 20},
        {four.data(), DumpScalar::Int32, 1, 2},
    };
    for (const DumpArray& a : layouts) {
        dump_test::ErrorStreamRecorder errors;
        save_image_normalized(a, 2, 1, dir.filePath("a.png"));
        save_array_binary(a, 2, 1, dir.filePath("a.bin"));
        save_array_text(a, 2, 1, dir.filePath("a.txt"));
        EXPECT_EQ(errors.WarningLines(), 3) << errors.Text();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
