/*
 * Maps platform and store codes to short texts and defines two shared strings, which are built
 * during static initialisation, before main runs.
 */
#include "core/core_utils.h"

const QString GalleryConfigFilePath = "Data/gallery.dat";
const QString LayerFluidMimeType = "tavrine/layer_fluid";

QString platform_to_string(int platform)
{
    switch (platform) {
    case 0:
        return "win";
    case 1:
        return "mac";
    case 2:
        return "lin";
    default:
        return QString();
    }
}

QString store_to_string(int store)
{
    return store == 1 ? QString("macappstore") : QString();
}
