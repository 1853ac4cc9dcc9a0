/*
 * Tries a tool's library files in their stored order and returns the first that loads, without
 * building a list model. The group, key and file ending match those of
 * BrushPresetsAquarelleListModel, so a change there has to be made here too.
 */
#include "qt/presets/first_presets.h"

#include "core/dbg.h"
#include "qt/widgets/list_model_drop_sort.h"

#include <QDir>
#include <QFile>
#include <QSettings>

std::shared_ptr<BrushPresetAquarelle> first_library_preset(ToolId::Enum tool, const QString& data_folder)
{
    const QString category = BrushPresetAquarelle::GetCategoryName(tool);
    if (category.isEmpty())
        return nullptr;
    const QDir brushes(data_folder + QStringLiteral("/Brushes"));
    const QDir folder(brushes.filePath(category));
    if (!folder.exists())
        return nullptr;
    QSettings order(brushes.filePath(QStringLiteral("presets.ini")), QSettings::IniFormat);
    // Set before the first read, or names outside ASCII may come out garbled.
    order.setIniCodec("UTF-8");
    order.beginGroup(QStringLiteral("brushes"));
    const QStringList stored = order.value(QStringLiteral("presets_") + category.toLower()).toStringList();
    const QStringList found = folder.entryList({QStringLiteral("*.tavrine-brush.png")},
                                               QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString& name : ListModelDropSort::SortByStoredOrder(stored, found)) {
        // A stored name whose file is gone is passed over silently; the warning below is for files
        // that are present.
        if (!found.contains(name))
            continue;
        QFile file(folder.filePath(name));
        // A new object for each try, so nothing from a failed load is left in the result.
        auto preset = std::make_shared<BrushPresetAquarelle>();
        QString error;
        if (file.open(QIODevice::ReadOnly) && preset->Load(&file, &error))
            return preset;
        print_warning("The brush preset '" + file.fileName().toStdString() +
                      "' cannot be read: " + error.toStdString());
    }
    return nullptr;
}
