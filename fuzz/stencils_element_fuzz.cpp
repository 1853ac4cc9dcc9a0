// The artwork archive's stencils element on arbitrary input: the text up to the first zero byte is the
// element, the bytes after it the picture every entry name finds. What is read is placed into a
// stencils manager, which composes its mask, as opening an artwork does.
#include "fuzz_support.h"

#include "files/stencils_archive.h"
#include "painter/stencils_manager.h"

#include <QDomDocument>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, 0, size);
    const std::size_t xmlSize = zero ? std::size_t(static_cast<const char*>(zero) - text) : size;
    const QByteArray xml(text, int(xmlSize));
    const QByteArray picture = zero ? QByteArray(text + xmlSize + 1, int(size - xmlSize - 1)) : QByteArray();
    QDomDocument document;
    if (!document.setContent(QString::fromUtf8(xml), false))
        return 0;
    const stencils_archive::ReadResult result = stencils_archive::read_element(
        document.documentElement(),
        [&picture](const QString&, QByteArray* bytes) {
            *bytes = picture;
            return !picture.isEmpty();
        },
        [](const QString&, StencilContent&) { return QString(); });
    static fuzz::Painter* painter = new fuzz::Painter(16, 8);
    static std::shared_ptr<StencilsManager> manager = [] {
        auto m = std::make_shared<StencilsManager>();
        m->SetPainter(painter);
        return m;
    }();
    manager->ReplaceFromArchive(result.stencils, result.opened);
    manager->RebuildLayer();
    return 0;
}
