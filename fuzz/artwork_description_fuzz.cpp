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
    FileFormatCommon::ReadCanvasInfo(xml, &canvas, &layers, &boundary, &units, &sampling);
    // One small document for all inputs (the seed's size), emptied before each: building a fluid engine
    // per input would leave the fuzzer a handful of runs a second.
    static fuzz::Painter* painter = new fuzz::Painter(8, 4);
    painter->mManager.Clear();
    FileFormatAquarelle format(painter);
    try {
        format.LoadArtworkXmlData(xml, QString());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
