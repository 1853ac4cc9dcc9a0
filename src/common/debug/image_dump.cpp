#include "debug/array_dump_file.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <limits>
#include <type_traits>

// The char kind is the signed 8-bit one; on a target where char has no sign it would silently change.
static_assert(std::is_signed<char>::value, "the char dumps need a signed char");

namespace {

using array_dump_detail::dump_scalar;

// The bounds of signed bytes are wider than a byte: the common range can set the top to 255.
template <class T> using ImageDumpBound = std::conditional_t<std::is_same<T, char>::value, int, T>;

// A value as the level arithmetic sees it: 32-bit integers pass through the nearest float first.
template <class T> double image_dump_double(T value)
{
    if (std::is_same<T, int>::value || std::is_same<T, unsigned int>::value)
        return double(float(value));
    return double(value);
}

// Level 0..255 of v between lo and hi. A channel whose bounds are equal, and a value that is not a
// number, are white.
inline int image_dump_level(double v, double lo, double hi)
{
    if (hi == lo)
        return 255;
    double q = (v - lo) / (hi - lo) * 255.0;
    q = q < 255.0 ? q : 255.0;
    q = q > 0.0 ? q : 0.0;
    return int(float(q));
}

template <class T> void image_dump_typed(const DumpArray& array, int width, int height, const QString& path)
{
    using Bound = ImageDumpBound<T>;
    const int n = array.channels;
    const std::int64_t count = std::int64_t(width) * height;

    // One pass for the bounds of every channel. NaN fails both comparisons and stays out of them.
    Bound lo[4] = {}, hi[4] = {};
    for (int c = 0; c < n; ++c) {
        lo[c] = Bound(std::numeric_limits<T>::max());
        hi[c] = Bound(std::numeric_limits<T>::lowest());
    }
    for (std::int64_t i = 0; i < count; ++i) {
        for (int c = 0; c < n; ++c) {
            const Bound v = Bound(dump_scalar<T>(array, i, c));
            if (v < lo[c])
                lo[c] = v;
            if (v > hi[c])
                hi[c] = v;
        }
    }

    // Values that all lie within 0..1 or 0..255 (and are not all equal) keep that scale, so that the
    // pictures of such layers compare across dumps.
    Bound gmin = lo[0], gmax = hi[0];
    for (int c = 1; c < n; ++c) {
        gmin = lo[c] < gmin ? lo[c] : gmin;
        gmax = hi[c] > gmax ? hi[c] : gmax;
    }
    if (gmax > gmin && gmin >= Bound(0)) {
        Bound top = Bound(0);
        if (gmax <= Bound(1))
            top = Bound(1);
        else if (gmax <= Bound(255))
            top = Bound(255);
        if (top != Bound(0)) {
            for (int c = 0; c < n; ++c) {
                lo[c] = Bound(0);
                hi[c] = top;
            }
        }
    }

    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) {
        array_dump_detail::warn_dump_not_written(path, QStringLiteral("not enough memory for the picture"));
        return;
    }
    double dlo[4], dhi[4];
    for (int c = 0; c < n; ++c) {
        dlo[c] = image_dump_double(lo[c]);
        dhi[c] = image_dump_double(hi[c]);
    }
    // An alpha channel whose largest value is 0 hides every pixel.
    const bool hidden = n == 4 && hi[3] == Bound(0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::int64_t i = std::int64_t(y) * width + x;
            int level[4] = {0, 0, 0, 255};
            for (int c = 0; c < n; ++c) {
                if (c == 3 && hidden) {
                    level[3] = 0;
                    continue;
                }
                level[c] = image_dump_level(image_dump_double(dump_scalar<T>(array, i, c)), dlo[c], dhi[c]);
            }
            if (n == 1)
                level[1] = level[2] = level[0];
            row[x] = qRgba(level[0], level[1], level[2], level[3]);
        }
    }

    array_dump_detail::DumpFile file(path);
    if (!file.Open())
        return;
    QImageWriter writer(file.Device(), QFileInfo(file.Path()).suffix().toLower().toLatin1());
    if (!writer.write(picture)) {
        file.Fail(writer.errorString());
        return;
    }
    file.Commit();
}

} // namespace

void save_image_normalized(const DumpArray& array, int width, int height, const QString& path)
{
    if (!array_dump_detail::dump_arguments_usable(array, width, height, path))
        return;
    if (width == 0 || height == 0) {
        array_dump_detail::warn_dump_not_written(path, QStringLiteral("the picture would be empty"));
        return;
    }
    switch (array.scalar) {
    case DumpScalar::Int8:
        image_dump_typed<char>(array, width, height, path);
        break;
    case DumpScalar::UInt8:
        image_dump_typed<unsigned char>(array, width, height, path);
        break;
    case DumpScalar::Int32:
        image_dump_typed<int>(array, width, height, path);
        break;
    case DumpScalar::UInt32:
        image_dump_typed<unsigned int>(array, width, height, path);
        break;
    case DumpScalar::Float:
        image_dump_typed<float>(array, width, height, path);
        break;
    }
}
