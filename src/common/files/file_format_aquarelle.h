#pragma once

#include "files/file_format_common.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class LayerBitmap;
class PainterQtInterface;
class QImage;

// What a save wants the user to know besides "saved": layers stored in a form that changes them, and a
// paper texture that could not be copied into the archive.
struct ArtworkSaveReport {
    // Layers of another kind than fluid, stored as fluid layers with their pixels and empty maps.
    int convertedLayers = 0;
    // The paper file could not be read; the archive holds no "paper.png".
    bool paperMissing = false;
    // The texts for the user, empty when there is nothing to say.
    QStringList Notes() const;
};

// The native artwork archive ("tav"): a zip with the description "artwork.xml", per saved layer its
// picture and three fluid maps, the composited canvas and the paper texture. Saving and loading run in
// the painter thread while the main loop is paused; the object keeps the file format version of the
// archive last checked, which Load relies on.
class FileFormatAquarelle : public FileFormatCommon {
public:
    explicit FileFormatAquarelle(PainterQtInterface* painter);

    static QString GetExtension() { return QStringLiteral("tav"); }

    // Writes the document into an archive at path. The archive is written beside the target and replaces
    // it only when complete: on any failure the old file stays as it was and std::runtime_error carries
    // the user text ("Can not ..."). The scratch image is reused for the pictures; one of the wrong size
    // or format is replaced by a fitting one.
    ArtworkSaveReport Save(const QString& path, QImage* scratch);

    // Opens an archive into the document that the painter has just set up at the size CheckFile gave:
    // the description with the layers, then the layers' pictures and maps, then the stencils; finally the
    // fluid engine takes the current layer. False or std::runtime_error on failure. What the archive
    // lacked or held damaged and the open made anew (a layer's map, the paper) is said in one warning.
    bool Load(const QString& path);
    bool LoadArtworkXml(const QString& path);
    // The same for the description's bytes; the paper comes from the archive at path (none when empty).
    bool LoadArtworkXmlData(QByteArray xml, const QString& path);
    bool LoadLayersData(const QString& path);
    bool LoadStencils(const QString& path);
    // Decodes a picture into the layer's image (top-left corner; clipped). False when it does not
    // decode or declares more than four times the layer's pixels. Stores the picture's dots per metre.
    static bool LoadLayerImage(LayerBitmap* layer, const QByteArray& bytes, int* dotsPerMetre);

    // Puts the texture into the user's paper library ("Papers" in the data folder), reusing an identical
    // file, and makes it the document's paper. False when nothing could be stored.
    bool SavePaper(const QByteArray& bytes, const QString& name);
    // Whether the bytes are a picture of sane size, the only kind the library takes.
    static bool IsPicture(const QByteArray& bytes);

    // Test hook: called with each entry name before the entry is opened for writing; it may throw to
    // simulate a failure at that point. Empty by default.
    using EntryHook = std::function<void(const QString& entryName)>;
    static void SetEntryHook(EntryHook hook);

    // Caps on what is read from an archive into memory.
    static constexpr qint64 kMaxPaperBytes = 256ll << 20;
    static constexpr qint64 kMaxPictureBytesPerPixel = 8;

    // The paper library folder: "Papers" in the user data folder.
    static QString PaperFolder();

private:
    PainterQtInterface* mpPainter;
    // The open's notes on what it made anew, in the user's words.
    QStringList mResetNotes;
};
