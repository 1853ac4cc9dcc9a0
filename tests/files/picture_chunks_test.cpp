// A PNG with a chunk that declares more than the file holds is refused by every loader of pictures from
// files before the PNG library takes what the chunk declares; each says so as it says a picture does not
// read.
#include "core/array_limits.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_common.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/colors/color_quantizer.h"
#include "model/image/qimage_utils.h"
#include "model/stencils/stencil_content.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// A sound PNG's signature and header chunk, then a text chunk that declares 900 MB and holds a few bytes.
QByteArray png_with_chunk_past_its_end()
{
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QByteArray bytes = buffer.data().left(8 + 25);
    QByteArray length(4, '\0');
    qToBigEndian(quint32(900000000), length.data());
    return bytes + length + QByteArray("tEXtComment\0a few bytes", 23);
}

} // namespace

TEST(PictureChunks, EveryLoaderRefusesAChunkThatRunsPastTheEnd)
{
    const QByteArray damaged = png_with_chunk_past_its_end();
    ASSERT_EQ(damaged.mid(12, 4), QByteArray("IHDR"));
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QString refusal = png_chunks_refusal();
    struct Road {
        const char* what;
        // Whether the loader's refusal gives the reason (the others name only the file, or tell nothing).
        bool reason;
        std::function<bool(QString*)> load;
    };
    const Road roads[] = {
        {"a stencil from a file", false,
         [&](QString* error) {
             try {
                 return StencilContent::FromFile(path, QString()) != nullptr;
             } catch (const std::runtime_error& e) {
                 *error = QString::fromUtf8(e.what());
                 return false;
             }
         }},
        {"a stencil kept in an artwork", true,
         [&](QString* error) {
             return StencilContent::FromCoveragePng(damaged, QString(), error) != nullptr;
         }},
        {"a brush preset", true,
         [&](QString* error) {
             QBuffer buffer;
             buffer.setData(damaged);
             buffer.open(QIODevice::ReadOnly);
             BrushPresetAquarelle preset;
             return preset.Load(&buffer, error);
         }},
        {"a colour set from a picture", true,
         [&](QString* error) {
             ColorQuantizer quantizer;
             return !quantizer.CreateColorSetFromFile(path, 8, false, {}, error).empty();
         }},
        {"an artwork's paper", false, [&](QString*) { return FileFormatAquarelle::IsPicture(damaged); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        QString error;
        EXPECT_FALSE(road.load(&error));
        if (road.reason) {
            EXPECT_TRUE(error.contains(refusal)) << error.toStdString();
        }
    }
}

namespace {

quint32 png_crc(const QByteArray& typeAndData)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : typeAndData) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(png_crc(body), crc.data());
    return out + body + crc;
}

// The chunks of a PNG after its signature, in order.
std::vector<std::pair<QByteArray, QByteArray>> png_chunks(const QByteArray& png)
{
    std::vector<std::pair<QByteArray, QByteArray>> chunks;
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        chunks.emplace_back(png.mid(at + 4, 4), png.mid(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

// A picture as the PNG library's readers meet it: RGBA of 8 or 16 bits a channel, its rows whole or in the
// seven interlaced passes, each row with the filter byte "none", in one IDAT chunk.
QByteArray make_png(int width, int height, int depth, bool interlaced)
{
    const auto pixel = [&](int x, int y, QByteArray* out) {
        const int channels[4] = {x * 255 / width, y * 255 / height, 90, 200};
        for (const int c : channels) {
            out->append(char(c));
            if (depth == 16)
                out->append(char(c));
        }
    };
    QByteArray raw;
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& pass : passes) {
        if (pass.x0 >= width || pass.y0 >= height)
            continue;
        for (int y = pass.y0; y < height; y += pass.dy) {
            raw.append('\0');
            for (int x = pass.x0; x < width; x += pass.dx)
                pixel(x, y, &raw);
        }
    }
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = 6; // RGBA
    header[12] = interlaced ? 1 : 0;
    // A zlib stream: qCompress puts the length in front of one.
    const QByteArray zlib = qCompress(raw).mid(4);
    const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return QByteArray(signature, 8) + png_chunk("IHDR", header) + png_chunk("IDAT", zlib) +
           png_chunk("IEND", QByteArray());
}

} // namespace

// Sound pictures and ones Qt's reader opens pass the check before the reader: an end chunk cut in its check
// bytes, the data in several IDAT chunks, an animated PNG's frame chunks, 16 bits a channel and an
// interlaced picture. A chunk whose data run past the end is still refused.
TEST(PictureChunks, PicturesTheReaderOpensPass)
{
    const QByteArray plain = make_png(40, 30, 8, false);
    const auto chunks = png_chunks(plain);
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunks.front().first, QByteArray("IHDR"));
    const QByteArray signature = plain.left(8);
    const QByteArray header = chunks.front().second;
    QByteArray pixels;
    for (const auto& chunk : chunks)
        if (chunk.first == "IDAT")
            pixels += chunk.second;
    ASSERT_FALSE(pixels.isEmpty());
    const QByteArray end = png_chunk("IEND", QByteArray());

    // The same pixels, the compressed data split over three IDAT chunks.
    QByteArray split = signature + png_chunk("IHDR", header);
    const int third = pixels.size() / 3 + 1;
    for (int i = 0; i < pixels.size(); i += third)
        split += png_chunk("IDAT", pixels.mid(i, third));
    split += end;

    // An animated PNG of two frames, the first its default picture: acTL, then each frame's fcTL, the
    // second frame's data in an fdAT chunk.
    QByteArray actl(8, '\0');
    qToBigEndian(quint32(2), actl.data());
    qToBigEndian(quint32(0), actl.data() + 4);
    const auto fctl = [](quint32 sequence) {
        QByteArray control(26, '\0');
        qToBigEndian(sequence, control.data());
        qToBigEndian(quint32(40), control.data() + 4);
        qToBigEndian(quint32(30), control.data() + 8);
        qToBigEndian(quint16(1), control.data() + 20);
        qToBigEndian(quint16(10), control.data() + 22);
        return png_chunk("fcTL", control);
    };
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(2), frame.data());
    const QByteArray animated = signature + png_chunk("IHDR", header) + png_chunk("acTL", actl) + fctl(0) +
                                png_chunk("IDAT", pixels) + fctl(1) + png_chunk("fdAT", frame + pixels) + end;

    struct Row {
        const char* what;
        QByteArray png;
        bool passes;
    };
    const Row rows[] = {
        {"a sound picture", plain, true},
        {"the end chunk's check bytes cut", plain.left(plain.size() - 4), true},
        {"the end chunk's check bytes cut in half", plain.left(plain.size() - 2), true},
        {"several IDAT chunks", split, true},
        {"an animated PNG", animated, true},
        {"16 bits a channel", make_png(40, 30, 16, false), true},
        {"interlaced", make_png(40, 30, 8, true), true},
        {"16 bits a channel, interlaced", make_png(40, 30, 16, true), true},
        {"a chunk whose data run past the end", png_with_chunk_past_its_end(), false},
        {"a text chunk cut in its data",
         signature + png_chunk("IHDR", header) +
             png_chunk("tEXt", QByteArray("Comment\0long text", 17)).left(20),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(png_chunks_fit(row.png), row.passes);
        if (row.passes) {
            QImage read;
            EXPECT_TRUE(read.loadFromData(row.png, "PNG")) << "Qt's reader does not open it either";
            EXPECT_EQ(read.size(), QSize(40, 30));
        }
        // The file road gives the same answer as the bytes' road.
        QTemporaryDir dir;
        const QString path = dir.filePath("picture.png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.png);
        file.close();
        EXPECT_EQ(png_file_chunks_fit(path), row.passes);
    }
}

// The thumbnail of an artwork file, its stored "canvas.png", is weighed as every picture is before it is
// decoded: a picture wider than any canvas (a damaged or forged entry) gives no thumbnail; a sound one
// gives its picture.
TEST(PictureChunks, AnArtworksThumbnailDeclaringMoreThanACanvasIsNotDecoded)
{
    struct Row {
        const char* what;
        int width, height;
        bool shown;
    };
    const Row rows[] = {
        {"a sound thumbnail", 40, 30, true},
        {"wider than a canvas", kMaxCanvasSide + 1, 1, false},
        {"higher than a canvas", 1, kMaxCanvasSide + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("artwork.tav");
        {
            QuaZip zip(path);
            ASSERT_TRUE(zip.open(QuaZip::mdCreate));
            QuaZipFile entry(&zip);
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo("canvas.png")));
            entry.write(make_png(row.width, row.height, 8, false));
            entry.close();
            zip.close();
        }
        const QPixmap thumbnail = FileFormatCommon::GetThumbnail(path);
        EXPECT_EQ(!thumbnail.isNull(), row.shown);
        if (row.shown) {
            EXPECT_EQ(thumbnail.size(), QSize(row.width, row.height));
        }
    }
}
