// The checks and the description reader of the native archive on arbitrary description text.
#include "fuzz_support.h"

#include "files/file_format_aquarelle.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    FileFormatAquarelle probe(nullptr);
    QString version;
    probe.CheckVersion(xml, &version);
    std::pair<float, float> canvas;
    int layers = 0, boundary = 0, units = 0;
    float sampling = 0;
    int width = 16, height = 8;
    if (FileFormatCommon::ReadCanvasInfo(xml, &canvas, &layers, &boundary, &units, &sampling)) {
        // Keep the document small: the fuzzer looks for faults, not for memory limits.
        width = std::min(64, std::max(1, int(canvas.first)));
        height = std::min(64, std::max(1, int(canvas.second)));
    }
    fuzz::Painter painter(width, height);
    FileFormatAquarelle format(&painter);
    try {
        format.LoadArtworkXmlData(xml, QString());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
