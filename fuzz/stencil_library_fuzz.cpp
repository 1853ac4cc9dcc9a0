// The stencil library read from arbitrary bytes: the bytes are one stencil picture and the stored
// thumbnail of another, and the library is listed twice (the second time from its thumbnails).
#include "fuzz_ui_support.h"

#include "qt/presets/stencils_list_model.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString root = fuzz::setup_widgets().path() + "/Stencils";
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/Thumbs");
    fuzz::write_file(root + "/input.png", data, size);
    QImage mask(8, 8, QImage::Format_Grayscale8);
    mask.fill(128);
    mask.save(root + "/other.png");
    fuzz::write_file(root + "/Thumbs/other.png", data, size);
    for (int pass = 0; pass < 2; ++pass) {
        StencilsListModel model(nullptr, root);
        model.SetIconSize(QSize(32, 32));
        model.Load();
        for (int row = 0; row < model.rowCount(); ++row)
            (void)model.data(model.index(row), Qt::DecorationRole);
    }
    return 0;
}
