#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <stdexcept>

class QIODevice;

// The largest picture load_image accepts unless the caller names another cap: a hostile header could
// otherwise claim gigabytes before a single pixel is decoded.
constexpr std::int64_t kDefaultImagePixelLimit = std::int64_t(1) << 28;

// The refusal of a picture too large to take, with the size it declares. Its text is
// "The picture in '%1' is too large to open (%2 x %3)." with the name, or, without one (a picture handed
// over in memory), "The picture is too large (%1 x %2).".
class picture_too_large : public std::runtime_error {
public:
    picture_too_large(const QString& name, std::int64_t width, std::int64_t height);
    std::int64_t Width() const { return mWidth; }
    std::int64_t Height() const { return mHeight; }
    static QString Text(const QString& name, std::int64_t width, std::int64_t height);
    // The same for a picture opened as a canvas, with the canvas's limits: Text, then "Each side of a
    // canvas is from 1 to %1 pixels, and a canvas has at most %2 million pixels.".
    static QString CanvasText(const QString& name, std::int64_t width, std::int64_t height);
    // The limits of a picture brought into a layer (an import, a paste), the canvas's own: "A picture to
    // import has at most %1 million pixels and at most %2 pixels a side.".
    static QString ImportLimitText();

private:
    std::int64_t mWidth, mHeight;
};

// A declared size a canvas can take: no side above kMaxCanvasSide and no more pixels than the limit.
// An unknown (invalid) size passes: the decoder finds out.
bool picture_size_fits(const QSize& declared, std::int64_t pixel_limit = kDefaultImagePixelLimit);

// Refuses a picture whose declared size does not fit, before anything is decoded: throws
// picture_too_large with the name and the declared size. Every road that opens a picture says so in
// these words.
void check_picture_size(const QSize& declared, const QString& name,
                        std::int64_t pixel_limit = kDefaultImagePixelLimit);

// A picture whose data do not decode: the text names the file and the decoder's reason,
// "Unable to load the image '%1'.\n\nError: %2"; Reason() is the decoder's alone.
class picture_unreadable : public std::runtime_error {
public:
    picture_unreadable(const QString& path, const QString& reason);
    const QString& Reason() const { return mReason; }

private:
    QString mReason;
};

// For a message that names the file itself: a picture_unreadable's reason alone, any other exception's
// text as exception_message gives it.
QString picture_failure_reason(const std::exception& exception);

// Whether a picture's data may go to a picture reader. The PNG library takes the memory a chunk declares
// before it reads the chunk (up to 2 GB, and fills it), so a damaged PNG of a few bytes whose chunk
// declares more than follows would cost that much; such data are refused. The picture data (IDAT) are read
// piece by piece and left to the reader, as is anything that is no PNG. The device's position is kept; a
// device read in sequence (a pipe) passes unread.
bool png_chunks_fit(QIODevice* device);
bool png_chunks_fit(const QByteArray& bytes);
// The same for a file by its name; only a plain file is looked into (a pipe's data would be lost).
bool png_file_chunks_fit(const QString& path);
// What a refused picture's reader is told: "A part of the picture declares more data than the file holds."
QString png_chunks_refusal();

// Reads a picture file into the target; the content, not the extension, decides the format. Throws
// "Invalid image" (unreadable, no format), "The picture in '%1' is too large to open (%2 x %3)." (a
// declared size above the pixel limit), std::bad_alloc, or picture_unreadable (a file that is damaged or
// cut short with "The file is damaged or incomplete."); the target is unchanged unless decoding itself
// failed. A file that decodes though it ends early (a JPEG's lower part comes grey) is taken; cutShort,
// when given, says so.
void load_image(QImage& target, const QString& path, std::int64_t pixel_limit = kDefaultImagePixelLimit,
                bool* cutShort = nullptr);

// The picture files the program reads, as a file dialog's patterns ("*.png *.jpg ..."): Open, Import and
// the panels' picture dialogs offer the same kinds, and load_image and Open decode each of them.
QString picture_file_patterns();

// The 8-bit grey mask of a picture: 255 - alpha when alpha varies, the brightness when it is uniform.
void qimage_to_mask(const QImage& source, QImage& target);
// Every pixel of a 32-bit image has the first pixel's alpha.
bool has_uniform_alpha(const QImage& image);
// 255 - each byte of an 8-bit mask.
void invert_mask(QImage& mask);
// Grey faded by the factor; target 32 bits and at least the source's size.
void fade_to_grayscale(const QImage& source, QImage& target, float factor);
