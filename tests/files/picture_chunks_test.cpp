// A PNG with a chunk that declares more than the file holds is refused by every loader of pictures from
// files before the PNG library takes what the chunk declares; each says so as it says a picture does not
// read.
#include "files/file_format_aquarelle.h"
#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/colors/color_quantizer.h"
#include "model/image/qimage_utils.h"
#include "model/stencils/stencil_content.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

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
