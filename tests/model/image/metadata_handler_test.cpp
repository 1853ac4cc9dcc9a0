/*
 * Checks that comments written into PNG and JPEG files read back correctly, through the handler
 * itself and through ImageMagick, and that damaged files are refused and left unchanged. The file
 * tests build their pictures with convert or QImage in a temporary directory, then go through
 * write_comment and read_comment by path. Results are compared as raw bytes, so the expected sizes
 * and offsets follow from the PNG chunk and JPEG segment layouts. The convert program must be on
 * the search path.
 */
#include "model/image/metadata_handler.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

// Runs ImageMagick's convert; the fixtures must come from another program than ours.
QByteArray run_convert(const QStringList& args)
{
    QProcess p;
    // The arguments reach the program as a list, with no shell between, so spaces and "%c" need no
    // quoting.
    p.start("convert", args);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and compile
    // only in void functions. The wait also fails if the program cannot be started, and gives up
    // after 60 seconds.
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The comment as ImageMagick reads it back.
std::string magick_comment(const QString& path)
{
    return run_convert({path, "-format", "%c", "info:"}).toStdString();
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The callers' convention: a QFile, a C stream on a duplicate of its handle.
bool write_comment(const QString& path, const std::string& text, bool jpeg)
{
    QFile file(path);
    // ReadWrite keeps the bytes already in the file; WriteOnly alone would truncate it in Qt.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    FILE* stream = open_c_stream(file, "r+b");
    if (!stream)
        return false;
    const bool ok = jpeg ? MetadataHandler::WriteJpegComment(stream, text.c_str())
                         : MetadataHandler::WriteComment(stream, text.c_str());
    // Closing flushes what is still buffered in the stream, so the tests see the finished file
    // when they read it back by path.
    std::fclose(stream);
    return ok;
}

// False means that the file could not be opened or that the handler refused it. Once the stream is
// open, *text is overwritten even when the read fails. A new handler for each call keeps text of
// an earlier read from leaking in.
bool read_comment(const QString& path, std::string* text, bool jpeg)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FILE* stream = open_c_stream(file, "rb");
    if (!stream)
        return false;
    MetadataHandler handler;
    const bool ok = jpeg ? handler.ReadJpegComment(stream) : handler.ReadComment(stream);
    std::fclose(stream);
    *text = handler.text;
    return ok;
}

// Lower-case letters from a linear congruential generator, the same for the same seed. The upper
// half of the state is used because the low bits of such a generator repeat quickly. With seed 7
// the first state is 3429651764, its upper half 52332, and 52332 % 26 = 20 gives 'u'.
std::string letters(int n, int seed)
{
    std::string s;
    std::uint32_t state = std::uint32_t(seed);
    for (int i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        s.push_back(char('a' + (state >> 16) % 26));
    }
    return s;
}

class MetadataHandlerTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST(MetadataHandler, ByteHelpers)
{
    const unsigned char check[] = "123456789";
    EXPECT_EQ(MetadataHandler::Crc32(check, 9), 0xCBF43926u);
    EXPECT_EQ(MetadataHandler::Crc32(check, 0), 0u);
    const unsigned char hay[] = "xxIENDyy";
    EXPECT_EQ(MetadataHandler::FindBytes(hay, 8, reinterpret_cast<const unsigned char*>("IEND"), 4), 2);
    // Bytes that are not found give 0, not -1.
    EXPECT_EQ(MetadataHandler::FindBytes(hay, 8, reinterpret_cast<const unsigned char*>("ZZ"), 2), 0);
    unsigned char dst[4] = {0, 0, 0, 0};
    // Offset 1 in the target, two bytes: dst[1] and dst[2] are set, dst[0] and dst[3] keep their
    // zeros.
    MetadataHandler::CopyBytes(dst, hay, 1, 2);
    EXPECT_EQ(dst[1], 'x');
    EXPECT_EQ(dst[3], 0);
    // A count of 0 copies nothing; otherwise dst[0] would now be 'I'.
    MetadataHandler::CopyBytes(dst, hay + 2, 0, 0);
    EXPECT_EQ(dst[0], 0);
}

TEST_F(MetadataHandlerTest, PngCommentIsInsertedBeforeIendAndReadByOthers)
{
    const QString png = Path("plain.png");
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    const QByteArray before = read_file(png);

    std::string text;
    // A PNG without a comment makes the read fail, whereas a JPEG without one reads as true with
    // empty text.
    EXPECT_FALSE(read_comment(png, &text, false));
    ASSERT_TRUE(write_comment(png, "abc", false));
    const QByteArray after = read_file(png);
    // 4 bytes of length, 4 of type, 11 of data ("Comment", a zero byte, "abc") and 4 of CRC make
    // 23.
    ASSERT_EQ(after.size(), before.size() + 23);
    // The chunk sits right before IEND, the last 12 bytes.
    const QByteArray chunk = after.mid(after.size() - 12 - 23, 23);
    // The literal is split before "abc" because a, b and c are hex digits and would be taken into
    // the \x00 escape. The explicit length 19 is needed because of the zero bytes inside.
    EXPECT_EQ(chunk.left(19), QByteArray("\x00\x00\x00\x0btEXtComment\x00"
                                         "abc",
                                         19));
    // The CRC covers type and data but not the length field: 4 + 11 = 15 bytes from offset 4. It
    // is stored with the high byte first.
    const std::uint32_t crc =
        MetadataHandler::Crc32(reinterpret_cast<const unsigned char*>(chunk.constData()) + 4, 15);
    EXPECT_EQ(quint8(chunk[19]), crc >> 24);
    EXPECT_EQ(quint8(chunk[22]), crc & 0xFF);
    EXPECT_EQ(after.right(12), before.right(12));

    ASSERT_TRUE(read_comment(png, &text, false));
    EXPECT_EQ(text, "abc");
    // ImageMagick checks the CRC and finds the comment.
    EXPECT_EQ(magick_comment(png), "abc");

    // A second comment replaces the first; an empty one reads as empty.
    ASSERT_TRUE(write_comment(png, "second", false));
    ASSERT_TRUE(read_comment(png, &text, false));
    EXPECT_EQ(text, "second");
    ASSERT_TRUE(write_comment(png, "", false));
    ASSERT_TRUE(read_comment(png, &text, false));
    EXPECT_EQ(text, "");
    // An empty comment still takes a chunk: 12 bytes of framing plus "Comment" and its zero byte.
    // The exact size also shows that neither earlier chunk was left behind.
    EXPECT_EQ(read_file(png).size(), before.size() + 20);
}

TEST_F(MetadataHandlerTest, PngCommentsOfImageMagickAreReadWithoutOverflow)
{
    const QString shortPng = Path("short.png");
    const QString longPng = Path("long.png");
    const std::string longText = letters(300, 7);
    run_convert({"-size", "8x8", "xc:red", "-set", "Comment", "made by convert", shortPng});
    // Forced into a plain tEXt chunk: ImageMagick compresses long texts otherwise.
    run_convert({"-size", "8x8", "xc:red", "-set", "Comment", QString::fromStdString(longText), "-define",
                 "png:exclude-chunk=zTXt", longPng});

    std::string text;
    ASSERT_TRUE(read_comment(shortPng, &text, false));
    EXPECT_EQ(text, "made by convert");
    ASSERT_TRUE(read_comment(longPng, &text, false));
    // The reader keeps the first 255 bytes of a longer text and still reports success.
    EXPECT_EQ(text, longText.substr(0, 255));

    // A shorter comment over the longer one leaves a valid file that ends with IEND.
    const qint64 oldSize = read_file(longPng).size();
    ASSERT_TRUE(write_comment(longPng, "tiny", false));
    const QByteArray after = read_file(longPng);
    // 300 letters became 4, so the file must shrink by 296; without truncation, old bytes would
    // remain after IEND.
    EXPECT_EQ(after.size(), oldSize - 296);
    EXPECT_EQ(after.right(12), QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12));
    EXPECT_FALSE(QImage(longPng).isNull());
    EXPECT_EQ(magick_comment(longPng), "tiny");
    ASSERT_TRUE(read_comment(longPng, &text, false));
    EXPECT_EQ(text, "tiny");
}

TEST_F(MetadataHandlerTest, PngCutsLongCommentAtACharacterBoundary)
{
    const QString png = Path("utf8.png");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(png));
    std::string text(254, 'a');
    text += "\xc3\xa9\xc3\xa9"; // two-byte characters straddle the 255-byte limit
    ASSERT_TRUE(write_comment(png, text, false));
    std::string back;
    ASSERT_TRUE(read_comment(png, &back, false));
    // The text has 258 bytes. A cut at 255 would keep the first byte of a two-byte character, so
    // the writer goes back to 254.
    EXPECT_EQ(back, std::string(254, 'a'));
}

TEST_F(MetadataHandlerTest, PngIendInsideOtherDataAndDamagedChunks)
{
    const QString png = Path("tricky.png");
    // A text chunk whose data holds the bytes "IEND" before the real IEND chunk.
    run_convert({"-size", "8x8", "xc:green", "-set", "Other", "xIENDx", png});
    ASSERT_TRUE(write_comment(png, "real", false));
    const QByteArray after = read_file(png);
    EXPECT_EQ(after.right(12).mid(4, 4), QByteArray("IEND"));
    // The new chunk has 12 + 8 + 4 = 24 bytes. Finding it directly before the last 12 bytes shows
    // that the "IEND" inside the other text was not taken for the end chunk.
    EXPECT_EQ(after.mid(after.size() - 12 - 24, 24).mid(4, 11), QByteArray("tEXtComment"));
    EXPECT_EQ(magick_comment(png), "real");

    // A chunk whose length runs past the end of the file: refused, the file stays as it was.
    QByteArray broken = after;
    // The signature fills bytes 0 to 7, so byte 8 is the high byte of the IHDR length: 13 becomes
    // 0x7F00000D.
    broken[8] = '\x7f'; // first chunk's length
    write_file(png, broken);
    std::string text;
    EXPECT_FALSE(read_comment(png, &text, false));
    EXPECT_FALSE(write_comment(png, "x", false));
    EXPECT_EQ(read_file(png), broken);

    // No IEND at all.
    write_file(png, after.left(after.size() - 12));
    EXPECT_FALSE(write_comment(png, "x", false));
    // An empty file.
    write_file(png, QByteArray());
    EXPECT_FALSE(read_comment(png, &text, false));
    EXPECT_FALSE(write_comment(png, "x", false));
}

TEST_F(MetadataHandlerTest, JpegCommentsOfImageMagick)
{
    const QString plain = Path("plain.jpg");
    const QString shortJpg = Path("short.jpg");
    const QString longJpg = Path("long.jpg");
    const std::string longText = letters(400, 3);
    run_convert({"-size", "16x16", "xc:orange", plain});
    run_convert({"-comment", "jpeg words", "-size", "16x16", "xc:orange", shortJpg});
    run_convert({"-comment", QString::fromStdString(longText), "-size", "16x16", "xc:orange", longJpg});

    std::string text = "stale";
    // The stale text must be replaced by an empty one, as a JPEG without a comment is no error.
    ASSERT_TRUE(read_comment(plain, &text, true));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(read_comment(shortJpg, &text, true));
    EXPECT_EQ(text, "jpeg words");
    ASSERT_TRUE(read_comment(longJpg, &text, true));
    EXPECT_EQ(text, longText.substr(0, 255));

    // Replacing the long comment keeps the rest of the file right behind the new segment.
    const QByteArray old = read_file(longJpg);
    ASSERT_TRUE(write_comment(longJpg, "short now", true));
    const QByteArray now = read_file(longJpg);
    // "short now" has 9 bytes in place of 400, hence 391 fewer.
    EXPECT_EQ(now.size(), old.size() - 391);
    // The text starts at offset 24: 2 bytes for the start marker, 18 for the JFIF segment, then 2
    // for the comment marker and 2 for its length.
    EXPECT_EQ(now.mid(24 + 9), old.mid(24 + 400));
    EXPECT_FALSE(QImage(longJpg).isNull());
    EXPECT_EQ(magick_comment(longJpg), "short now");

    // Inserting into a file without comment.
    ASSERT_TRUE(write_comment(plain, std::string(255, 'z'), true));
    const QByteArray withComment = read_file(plain);
    // A JPEG segment length counts its own two bytes: 255 + 2 = 257 = 0x0101.
    EXPECT_EQ(quint8(withComment[22]), 0x01);
    EXPECT_EQ(quint8(withComment[23]), 0x01);
    EXPECT_EQ(magick_comment(plain), std::string(255, 'z'));
    // One byte more is refused and the file kept, where the PNG writer would cut the text.
    EXPECT_FALSE(write_comment(plain, std::string(256, 'z'), true));
    EXPECT_EQ(read_file(plain), withComment);
}

TEST_F(MetadataHandlerTest, JpegWithoutJfifHeaderIsLeftAlone)
{
    const QString jpg = Path("exif.jpg");
    run_convert({"-size", "16x16", "xc:orange", jpg});
    QByteArray data = read_file(jpg);
    data[3] = '\xe1'; // an APP1 segment first instead of JFIF
    write_file(jpg, data);
    EXPECT_FALSE(write_comment(jpg, "nope", true));
    EXPECT_EQ(read_file(jpg), data);

    // Ten bytes end inside the first segment, so reading fails as well as writing.
    write_file(jpg, data.left(10));
    std::string text;
    EXPECT_FALSE(read_comment(jpg, &text, true));
    EXPECT_FALSE(write_comment(jpg, "nope", true));
}
