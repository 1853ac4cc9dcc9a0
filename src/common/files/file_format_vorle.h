#pragma once

#include "core/array_limits.h"
#include "model/image/color_mix_mode.h"
#include "model/vector/editor_path.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class Image;
class PainterInterface;

// One layer of a Vorle artwork, apart from any document: what the archive holds.
struct VorleArtworkLayer {
    bool vector = false;
    QString name;
    float opacity = 1.0f;
    bool visible = true;
    ColorMixMode::Enum blendMode = ColorMixMode::NORMAL;
    std::vector<EditorPath> strokes;
    // Straight (not premultiplied) ARGB32; null when the archive held none.
    QImage image;
    // In a snapshot taken for writing at once: the document's own picture, copied when it is written,
    // in place of `image`. Valid only while the document stays as it is.
    const Image* source = nullptr;
};

struct VorleArtwork {
    int width = 0;
    int height = 0;
    int safeBoundary = 0;
    // 0 pixels, 1 centimetres, 2 inches.
    int units = 0;
    // Dots per inch; the images carry it as their physical size (0 when none said).
    float dpi = 72.0f;
    // Position of the current layer; out of range keeps the last layer read current.
    int activePosition = -1;
    std::vector<VorleArtworkLayer> layers;
    // The composed canvas, written for other readers; not read back.
    QImage canvas;
    // Read: what the open tells the user besides the artwork (bitmap layers without their picture).
    QStringList notes;
};

// The Vorle artwork archive (".vca"): a zip of "artwork.xml" (canvas, layers, vector strokes), one PNG
// per layer and the composed canvas. Reading builds the whole artwork apart from the document and checks
// it first, so a damaged or hostile file is refused with a message and the open document stays as it was.
class FileFormatVorle {
public:
    static QString GetExtension() { return QStringLiteral("vca"); }
    // Largest layer count and canvas side a file may declare.
    static constexpr int kMaxLayers = 1000;
    static constexpr int kMaxSide = kMaxCanvasSide;

    // The painter's document (run in the painter thread, or with the painter paused). Without copies,
    // each layer names its picture in the document instead (`source`), for a write that follows at once.
    static VorleArtwork Snapshot(PainterInterface* painter, bool copyPictures = true);
    // Writes the archive through a temporary file beside the target, which it replaces only when all is
    // written. Throws std::runtime_error with a user text.
    static void Write(const QString& path, const VorleArtwork& artwork);
    // Throws std::runtime_error with a user text for an unreadable, damaged or hostile archive.
    static VorleArtwork Read(const QString& path);
    // Replaces the painter's document with the artwork (painter thread). False when a lack of memory left
    // the small default canvas in its place: the artwork was not taken in.
    static bool Apply(PainterInterface* painter, const VorleArtwork& artwork);

    // The layers' pictures go through one scratch picture, not a copy of each.
    static void Save(PainterInterface* painter, const QString& path)
    {
        Write(path, Snapshot(painter, false));
    }
    // Reads first; the document changes only once the whole file has been read. False as Apply; the
    // read's notes are shown once the artwork is open.
    static bool Load(PainterInterface* painter, const QString& path);
};
