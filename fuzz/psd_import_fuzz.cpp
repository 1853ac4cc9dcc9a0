// The layered PSD import on an arbitrary file, into a small document.
#include "fuzz_support.h"

#include "files/file_format_psd.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    const QString path = fuzz::write_input(data, size, "input.psd");
    fuzz::Painter painter(32, 32);
    FileFormatPsd format(&painter);
    try {
        QSize pictureSize;
        // With the layers and the decoding the records declare, as File > Open weighs them.
        PsdPing layout;
        format.Ping(path, &pictureSize, &layout);
        format.Load(path);
    } catch (const std::exception&) {
    }
    return 0;
}
