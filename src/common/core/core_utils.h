#pragma once

#include <QString>

// Texts of the platform codes (0 "win", 1 "mac", 2 "lin") and of the distribution store codes
// (1 "macappstore"); other codes give an empty text.
QString platform_to_string(int platform);
QString store_to_string(int store);

// Relative to the writable user data folder: the gallery configuration file.
extern const QString GalleryConfigFilePath;
// Clipboard format of copied fluid-layer data.
extern const QString LayerFluidMimeType;
