// A picture file read from arbitrary bytes as File > Import, the stencils and the presets read it
// (load_image), and as File > Open declares and decodes a flat picture and tells one cut short.
#include "fuzz_support.h"

#include "model/image/picture_file_end.h"
#include "model/image/qimage_utils.h"

#include <QImage>
#include <QImageReader>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::write_input(data, size, "input.picture");
    // Within the fuzzer's memory: a declared size above it is refused before decoding, as the cap is.
    constexpr std::int64_t limit = std::int64_t(1) << 22;
    // The walk over a file's own structure that tells a picture cut short, on bytes and on the file.
    picture_bytes_cut_short(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    picture_file_cut_short(path);
    try {
        QImage fresh;
        bool cutShort = false;
        load_image(fresh, path, limit, &cutShort);
        // A target of another size and format is replaced; one of the same is decoded into.
        QImage reused(fresh.size(), fresh.format());
        load_image(reused, path, limit);
    } catch (const std::exception&) {
    }
    // As File > Open: a damaged PNG is refused before its reader takes what a chunk declares.
    if (!png_file_chunks_fit(path))
        return 0;
    try {
        QImageReader reader(path);
        check_picture_size(reader.size(), QString(), limit);
        const QImage picture = reader.read();
        check_picture_size(picture.size(), QString(), limit);
    } catch (const std::exception&) {
    }
    return 0;
}
