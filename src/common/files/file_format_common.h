#pragma once

#include <QByteArray>
#include <QDomNode>
#include <QPixmap>
#include <QString>

#include <utility>

// The base of the artwork file formats: what is read from an artwork archive without loading it (the
// check before opening, the thumbnail) and the file format version of the archive last checked, which
// steers the loading of the layer data.
class FileFormatCommon {
public:
    FileFormatCommon() = default;
    virtual ~FileFormatCommon() = default;

    // Whether this program can open the archive. On false the reason has been shown to the user and the
    // out-parameters are unchanged; on true they hold the canvas facts of the description.
    bool CheckFile(const QString& path, std::pair<float, float>* size, int* layerCount, int* safeBoundary,
                   int* units, float* sampling);
    // Stores the archive's file format version and says whether it is at most the program's own.
    bool CheckVersion(const QByteArray& xml, QString* versionText);
    // The canvas facts; false when the description lacks one of the required ones or they are not sane
    // (finite, at least 1, a canvas the program can allocate, and a safe boundary from 0 to less than
    // half the shorter side).
    static bool ReadCanvasInfo(const QByteArray& xml, std::pair<float, float>* size, int* layerCount,
                               int* safeBoundary, int* units, float* sampling);
    // The composited canvas stored in the archive, or a null pixmap.
    static QPixmap GetThumbnail(const QString& path);
    // The first child element of that tag; throws std::runtime_error "error: missing <tag> tag".
    static QDomElement GetElement(const QDomNode& parent, const QString& tag);

    int GetFileFormatVersion() const { return mFileFormatVersion; }

    // Caps on what is read from an archive into memory.
    static constexpr qint64 kMaxDescriptionBytes = 64ll << 20;
    static constexpr qint64 kMaxThumbnailBytes = 1ll << 30;

protected:
    int mFileFormatVersion = 0;
};
