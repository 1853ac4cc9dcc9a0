#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class PainterQtInterface;
struct PsdLayers;

// What an export wants the user to know: layers whose blend mode PSD can't hold (written as normal).
struct PsdSaveReport {
    QStringList normalisedLayers;
    QStringList Notes() const;
};

// What a PSD's layer records tell before anything is decoded: its layers (the paper picture is none)
// and the bytes the library's decoding holds (every picture of the file, 8 bytes a pixel).
struct PsdPing {
    int layers = 1;
    std::uint64_t decodedBytes = 0;
};

// Layered PSD files through ImageMagick (6, Q16). The library decodes and encodes the pixels; the program
// reads and mends the layer records itself where the library gets them wrong, and converts between its
// 16-bit quanta and the document's 8-bit pixels at this boundary. Files are read and written as bytes, so
// that file names are never interpreted by the library, and written beside the target first.
class FileFormatPsd {
public:
    explicit FileFormatPsd(PainterQtInterface* painter);

    // The size of the whole picture. Throws std::runtime_error with a user text when the file can't be
    // read or is too large to open.
    bool Ping(const QString& path, QSize* size, PsdPing* layout = nullptr);
    // Decodes and checks every layer of the file without touching the document. Throws
    // std::runtime_error with a user text for a damaged file, one that is not 8-bit RGB, or one beyond
    // the program's limits.
    static std::shared_ptr<PsdLayers> Read(const QString& path);
    // Adds one fluid layer per layer read to the freshly set-up document (the last one on top and
    // current).
    bool Apply(PsdLayers& read);
    // Whether the file read holds this program's paper picture (then the paper is the file's own, not a
    // plain one).
    static bool HoldsPaper(const PsdLayers& read);
    // Read, then Apply.
    bool Load(const QString& path);
    // The flattened picture of the file, or a null pixmap.
    static QPixmap LoadPreview(const QString& path);
    // Writes the flattened picture, the paper and every layer (bottom first) of the drawable area.
    // The target keeps its old contents unless the whole file was written.
    PsdSaveReport Save(const QString& path);

    // Limits on what is read: the file's bytes and the layers of one file.
    static constexpr qint64 kMaxFileBytes = 4ll << 30;
    static constexpr int kMaxLayers = 4096;

private:
    // The paper's values and texture from the paper picture's mark.
    void ApplyPaper(const QByteArray& data);

    PainterQtInterface* mpPainter;
};

// Starts ImageMagick once per process and sets its resource limits from the memory budget.
void init_magick();
