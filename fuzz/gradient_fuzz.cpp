// A gradient file read from arbitrary bytes: the picture with its comment, and the same bytes as the
// comment text itself.
#include "fuzz_support.h"

#include "model/colors/gradient.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::write_input(data, size, "input.png");
    Gradient fromFile(QColor(0, 0, 0, 0));
    if (fromFile.LoadFromPng(path)) {
        QImage preview(32, 8, QImage::Format_ARGB32);
        Gradient::RenderPreview(fromFile, &preview, true);
    }
    Gradient fromText(QColor(0, 0, 0, 0));
    if (fromText.FromText(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)))) {
        QImage preview(32, 8, QImage::Format_ARGB32);
        Gradient::RenderPreview(fromText, &preview, false);
    }
    return 0;
}
