// The new-artwork dialog's size presets file read from arbitrary bytes; every listed preset is then
// picked, as a click does, which sets the size, unit and resolution fields from it.
#include "fuzz_ui_support.h"

#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/startup/application.h"

#include <QDir>
#include <QListWidget>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup_widgets();
    const QString path = Application::GetUserDataPath() + "/Presets/paper.presets";
    QDir().mkpath(QFileInfo(path).absolutePath());
    fuzz::write_file(path, data, size);
    DialogNewArtworkBase dialog(nullptr);
    auto* list = dialog.findChild<QListWidget*>("listWidgetPreset");
    if (list)
        for (int row = 0; row < list->count(); ++row)
            emit list->itemClicked(list->item(row));
    return 0;
}
