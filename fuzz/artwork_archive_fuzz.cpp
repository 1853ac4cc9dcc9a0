// The whole native opening path on an arbitrary file: the check, then the load into a fresh document; and
// the archive's thumbnail, which is read without the check.
#include "fuzz_support.h"

#include "core/user_messages.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_common.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    static bool quiet = [] {
        set_user_message_presenter([](UserMessageKind::Enum, const QString&) {});
        return true;
    }();
    (void)quiet;
    const QString path = fuzz::write_input(data, size, "input.tav");
    FileFormatCommon::GetThumbnail(path);
    FileFormatAquarelle probe(nullptr);
    std::pair<float, float> canvas;
    int layers = 0, boundary = 0, units = 0;
    float sampling = 0;
    if (!probe.CheckFile(path, &canvas, &layers, &boundary, &units, &sampling))
        return 0;
    // One small document of the seed's size for all inputs, emptied before each: a fluid engine per
    // input would leave the fuzzer about one run a second. Other sizes stop after the check.
    if (int(canvas.first + 0.5f) != 8 || int(canvas.second + 0.5f) != 4)
        return 0;
    static fuzz::Painter* painter = new fuzz::Painter(8, 4);
    painter->mManager.Clear();
    FileFormatAquarelle format(painter);
    format.CheckFile(path, &canvas, &layers, &boundary, &units, &sampling);
    try {
        format.Load(path);
    } catch (const std::exception&) {
    }
    return 0;
}
