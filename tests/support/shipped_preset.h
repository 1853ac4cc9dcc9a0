#pragma once

// The watercolour presets the program ships, read from the source tree as the program reads them.

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <memory>

namespace test_support {

// The preset stored in `path`, or null with a test failure naming the file and the reader's error.
inline std::shared_ptr<BrushPresetAquarelle> load_shipped_preset(const QString& path)
{
    auto preset = std::make_shared<BrushPresetAquarelle>();
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !preset->Load(&file, &error)) {
        ADD_FAILURE() << path.toStdString() << ": " << error.toStdString();
        return nullptr;
    }
    return preset;
}

// The shipped preset `name` of the brush category `category` ("Watercolor", ...).
inline std::shared_ptr<BrushPresetAquarelle> shipped_preset(const QString& category, const QString& name)
{
    return load_shipped_preset(source_path("resources/install/Brushes/") + category + "/" + name +
                               ".tavrine-brush.png");
}

} // namespace test_support
