#pragma once

#include "core/color_a.h"
#include "model/image/color_mix_mode.h"
#include "model/layers/layer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <map>

class Image;
class LayerManager;
class LayerBitmap;

// What the artwork formats that read a whole archive before touching the document share.
namespace archive_layers {

// The entry names of the archive; throws std::runtime_error with notArchive for a file that is no
// zip, and with a message for an entry whose name steps out of the archive's tree.
QStringList checked_entry_names(const QString& path, const QString& notArchive);
// The description entry ("artwork.xml") parsed; throws with a message when missing or damaged.
QByteArray read_description(const QString& path);
// The pictures "layer%1.png" of positions below layerCount, each checked against the canvas size
// before its pixels are allocated (straight ARGB32). With anyName, "layer%1" anywhere in an entry's
// name gives its position and the picture may be of any format the decoder knows; of two entries of
// one position the later in the archive wins. With lastDotsPerMetre, the horizontal dots per metre of
// the picture read last go there (left alone when none is read). Throws with a message.
std::map<int, QImage> read_layer_pictures(const QString& path, const QStringList& names, int layerCount,
                                          int width, int height, bool anyName = false,
                                          int* lastDotsPerMetre = nullptr);
// The warning for bitmap layers the archive holds no picture of, which open empty: each named by the entry
// it lacks and the layer's name ("layer1.png ('Sky')"). Empty when there are none.
QString empty_layers_warning(const QStringList& lacking);
// One such layer as that warning names it.
QString lacking_picture(int position, const QString& layerName);

// A new layer of the kind at the top of the document with the shared layer settings and, when given,
// the picture as its pixels.
LayerBitmap* add_layer(LayerManager* layers, LayerType::Enum type, const QString& name, float opacity,
                       bool visible, ColorMixMode::Enum blendMode, const QImage& image);

// A layer's picture as it is written: `image` when the record holds one, otherwise the document's own
// `source` copied into `scratch`, which is handed in and back for every layer, so that a save straight
// from the document holds one layer copy at a time. Null when the record has neither.
QImage layer_picture_to_write(const QImage& image, const Image* source, QImage scratch);
// The size of that picture, without copying it.
QSize layer_picture_size(const QImage& image, const Image* source);

} // namespace archive_layers
