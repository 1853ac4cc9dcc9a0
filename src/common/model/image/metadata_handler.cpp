/*
 * Edits and reads picture comments by loading the file's bytes through a C stream, locating the
 * comment by its position in the format's structure, and for writes rebuilding the content in
 * memory before putting it back. The PNG operations share one walk over the chunks, while the JPEG
 * ones look at a fixed offset behind the header. Both readers store through the same bounded copy
 * into the object's text buffer, which a later read overwrites. The writers are static, leave that
 * buffer alone and start writing only once the new content is complete.
 */
#include "model/image/metadata_handler.h"

#include <QFile>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The terminating zero is part of the match, so a longer keyword such as "Comments" is not taken
// for this one.
const unsigned char kCommentKeyword[8] = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};

std::uint32_t read_u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

void append_u32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

bool read_all(FILE* stream, Bytes& out)
{
    // The size is that of the whole file but reading starts at the current position, so a stream
    // that is not at the start comes up short and fails.
    const long size = MetadataHandler::FileSize(stream);
    if (size <= 0)
        return false;
    out.resize(std::size_t(size));
    return MetadataHandler::ReadExact(out.data(), 1, out.size(), stream);
}

// Writes the whole content from the first byte and cuts the file to it.
bool write_all(FILE* stream, const Bytes& content)
{
    // Besides going back to the start, the seek is what C requires between reading and writing on
    // the same update stream.
    if (std::fseek(stream, 0, SEEK_SET) != 0)
        return false;
    if (!MetadataHandler::WriteExact(content.data(), 1, content.size(), stream))
        return false;
    // ftruncate works on the descriptor beneath the stream's buffer, so the buffered bytes have to
    // be out before the length is set.
    if (std::fflush(stream) != 0)
        return false;
    return ::ftruncate(::fileno(stream), off_t(content.size())) == 0;
}

// Where the chunks of interest lie. Lengths are checked against the file, so a damaged chunk ends the walk
// (and a file without a reachable IEND is refused).
struct PngChunks {
    long comment = -1;    // start of the first comment chunk
    long commentEnd = -1; // one past its CRC
    long iend = -1;
};

// Offsets of -1 mean not found. The walk stops at IEND, so a comment chunk behind it is not seen.
PngChunks walk_png(const Bytes& d)
{
    PngChunks found;
    const std::size_t size = d.size();
    std::size_t p = 8;
    while (p + 12 <= size) {
        const std::uint32_t length = read_u32(&d[p]);
        // Twelve bytes are the length, type and CRC fields around the data. The loop condition
        // keeps the subtraction from wrapping, and a length that passes keeps the next position
        // within the file.
        if (length > size - p - 12)
            break;
        const unsigned char* type = &d[p + 4];
        if (std::memcmp(type, "IEND", 4) == 0) {
            found.iend = long(p);
            break;
        }
        if (found.comment < 0 && std::memcmp(type, "tEXt", 4) == 0 && length >= 8 &&
            std::memcmp(&d[p + 8], kCommentKeyword, 8) == 0) {
            found.comment = long(p);
            found.commentEnd = long(p + 12 + length);
        }
        p += 12 + std::size_t(length);
    }
    return found;
}

// Copies at most kTextSize - 1 bytes, cut back so that no UTF-8 character is split.
void store_text(char* text, const unsigned char* source, std::size_t length)
{
    std::size_t n = length;
    if (n > MetadataHandler::kTextSize - 1) {
        n = MetadataHandler::kTextSize - 1;
        // source[n] is the first byte dropped; if it is a continuation byte, the cut lies inside a
        // character. With a two-byte character at 254 and 255, n goes from 255 to 254 and the
        // whole character is left out.
        while (n > 0 && (source[n] & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(text, source, n);
    text[n] = 0;
}

} // namespace

// The buffer starts zeroed, so text is an empty string before the first read.
MetadataHandler::MetadataHandler() : text(new char[kTextSize]()) {}

MetadataHandler::~MetadataHandler()
{
    delete[] text;
}

std::uint32_t MetadataHandler::Crc32(const unsigned char* bytes, long count)
{
    // Built on the first call and shared by later ones; each entry is the remainder of one byte
    // value, which lets the loop below take a byte per step.
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Zero is also what the formula gives for no bytes, as the initial and final inversions cancel
    // out.
    if (count <= 0)
        return 0;
    std::uint32_t c = 0xFFFFFFFFu;
    for (long i = 0; i < count; ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

int MetadataHandler::FindBytes(const unsigned char* bytes, long count, const unsigned char* pattern,
                               long patternLength)
{
    if (patternLength <= 0 || patternLength > count)
        return 0;
    for (long i = 0; i + patternLength <= count; ++i)
        if (std::memcmp(bytes + i, pattern, std::size_t(patternLength)) == 0)
            return int(i);
    return 0;
}

void MetadataHandler::CopyBytes(unsigned char* destination, const unsigned char* source,
                                long destinationOffset, long count)
{
    if (count < 1)
        return;
    std::memcpy(destination + destinationOffset, source, std::size_t(count));
}

long MetadataHandler::FileSize(FILE* stream)
{
    // A stream that cannot seek, such as a pipe, fails here and gives -1.
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0)
        return -1;
    return size;
}

bool MetadataHandler::ReadExact(void* buffer, std::size_t elementSize, std::size_t count, FILE* stream)
{
    return std::fread(buffer, elementSize, count, stream) == count;
}

bool MetadataHandler::WriteExact(const void* buffer, std::size_t elementSize, std::size_t count, FILE* stream)
{
    return std::fwrite(buffer, elementSize, count, stream) == count;
}

bool MetadataHandler::ReadComment(FILE* stream)
{
    Bytes d;
    if (!read_all(stream, d))
        return false;
    const PngChunks chunks = walk_png(d);
    if (chunks.comment < 0)
        return false;
    const std::size_t p = std::size_t(chunks.comment);
    const std::uint32_t length = read_u32(&d[p]);
    // The text starts after 8 bytes of length and type and 8 of keyword. walk_png accepts only
    // lengths of at least 8, so the subtraction cannot wrap.
    store_text(text, &d[p + 16], length - 8);
    return true;
}

bool MetadataHandler::WriteComment(FILE* stream, const char* text)
{
    Bytes d;
    if (!read_all(stream, d))
        return false;
    const std::size_t n = std::strlen(text);
    // PNG limits a chunk's length to 2^31 - 1, and the keyword takes 8 of it.
    if (n > 0x7FFFFFFFu - 8)
        return false;

    Bytes chunk;
    chunk.reserve(n + 20);
    append_u32(chunk, std::uint32_t(n + 8));
    chunk.insert(chunk.end(), {'t', 'E', 'X', 't'});
    chunk.insert(chunk.end(), kCommentKeyword, kCommentKeyword + 8);
    chunk.insert(chunk.end(), text, text + n);
    // The CRC covers type and data but not the length field. For "Hi" the length is 10, the CRC
    // runs over 14 bytes and the chunk takes 22.
    append_u32(chunk, Crc32(chunk.data() + 4, long(n + 12)));

    const PngChunks chunks = walk_png(d);
    if (chunks.iend < 0)
        return false;
    Bytes content;
    content.reserve(d.size() + chunk.size());
    // Without an old comment both ends are IEND's offset, so nothing is dropped and the chunk
    // lands just before it.
    const long cutFrom = chunks.comment >= 0 ? chunks.comment : chunks.iend;
    const long cutTo = chunks.comment >= 0 ? chunks.commentEnd : chunks.iend;
    content.insert(content.end(), d.begin(), d.begin() + cutFrom);
    content.insert(content.end(), chunk.begin(), chunk.end());
    content.insert(content.end(), d.begin() + cutTo, d.end());
    return write_all(stream, content);
}

bool MetadataHandler::HasComment(FILE* stream)
{
    Bytes d;
    if (!read_all(stream, d))
        return false;
    return walk_png(d).comment >= 0;
}

bool MetadataHandler::ReadJpegComment(FILE* stream)
{
    unsigned char head[24];
    if (!ReadExact(head, 1, 24, stream))
        return false;
    if (head[20] != 0xFF || head[21] != 0xFE) {
        text[0] = 0;
        return true;
    }
    // The length counts its own two bytes: 0x00 0x07 announces 5 bytes of text, which begin where
    // the stream now stands.
    const unsigned length = unsigned(head[22]) << 8 | head[23];
    if (length < 2)
        return false;
    Bytes comment(length - 2);
    if (!comment.empty() && !ReadExact(comment.data(), 1, comment.size(), stream))
        return false;
    store_text(text, comment.data(), comment.size());
    return true;
}

bool MetadataHandler::WriteJpegComment(FILE* stream, const char* text)
{
    const std::size_t n = std::strlen(text);
    // The limit matches what store_text can keep. The length field then reaches 257, so its high
    // byte is needed too.
    if (n > 255)
        return false;
    const long size = FileSize(stream);
    unsigned char head[24];
    if (size < 24 || !ReadExact(head, 1, 24, stream))
        return false;
    // The comment goes at offset 20, which is right only behind a start marker and a 16-byte JFIF segment;
    // anywhere else it would be spliced into another segment.
    static const unsigned char kJfifStart[6] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    if (std::memcmp(head, kJfifStart, 6) != 0)
        return false;
    long restFrom = 20;
    // Skips the old segment: marker and length 7 at offset 20 put the rest at 29.
    if (head[20] == 0xFF && head[21] == 0xFE)
        restFrom = 22 + (long(head[22]) << 8 | head[23]);
    if (restFrom > size)
        return false;
    Bytes rest(std::size_t(size - restFrom));
    if (std::fseek(stream, restFrom, SEEK_SET) != 0)
        return false;
    if (!rest.empty() && !ReadExact(rest.data(), 1, rest.size(), stream))
        return false;

    Bytes content(head, head + 20);
    content.push_back(0xFF);
    content.push_back(0xFE);
    content.push_back(static_cast<unsigned char>((n + 2) >> 8));
    content.push_back(static_cast<unsigned char>(n + 2));
    content.insert(content.end(), text, text + n);
    content.insert(content.end(), rest.begin(), rest.end());
    return write_all(stream, content);
}

FILE* open_c_stream(QFile& file, const char* mode)
{
    const int handle = file.handle();
    if (handle < 0)
        return nullptr;
    // The duplicate lets fclose close its own descriptor while the QFile's stays open.
    const int fd = ::dup(handle);
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    // Both descriptors share one file offset, so the stream would otherwise begin wherever the
    // QFile had got to.
    std::rewind(stream);
    return stream;
}
