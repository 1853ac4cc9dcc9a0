#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

// The largest picture load_image accepts unless the caller names another cap: a hostile header could
// otherwise claim gigabytes before a single pixel is decoded.
constexpr std::int64_t kDefaultImagePixelLimit = std::int64_t(1) << 28;

// Refuses a picture whose declared size is above the pixel limit, before anything is decoded: throws
// "The picture in '%1' is too large to open (%2 x %3)." with the name and the declared size. Every road
// that opens or imports a picture says so in these words.
void check_picture_size(const QSize& declared, const QString& name,
                        std::int64_t pixel_limit = kDefaultImagePixelLimit);

// Reads a picture file into the target; the content, not the extension, decides the format. Throws
// "Invalid image" (unreadable, no format), "The picture in '%1' is too large to open (%2 x %3)." (a
// declared size above the pixel limit), std::bad_alloc, or "Unable to load the image '%1'.\n\nError: %2";
// the target is unchanged unless decoding itself failed.
void load_image(QImage& target, const QString& path, std::int64_t pixel_limit = kDefaultImagePixelLimit);

// The 8-bit grey mask of a picture: 255 - alpha when alpha varies, the brightness when it is uniform.
void qimage_to_mask(const QImage& source, QImage& target);
// Every pixel of a 32-bit image has the first pixel's alpha.
bool has_uniform_alpha(const QImage& image);
// 255 - each byte of an 8-bit mask.
void invert_mask(QImage& mask);
// Grey faded by the factor; target 32 bits and at least the source's size.
void fade_to_grayscale(const QImage& source, QImage& target, float factor);
