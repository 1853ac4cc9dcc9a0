// A paper picture read from arbitrary bytes, alone and as the papers panel lists its folder.
#include "fuzz_ui_support.h"

#include "qt/presets/paper_list_model.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString root = fuzz::setup_widgets().path() + "/Papers";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    fuzz::write_file(root + "/input.png", data, size);
    (void)PaperListModel::LoadPaper(QFileInfo(root + "/input.png"), QSize());
    PaperListModel model(nullptr, root);
    model.SetIconSize(QSize(32, 32));
    model.Load();
    for (int row = 0; row < model.rowCount(); ++row)
        (void)model.data(model.index(row), Qt::DecorationRole);
    return 0;
}
