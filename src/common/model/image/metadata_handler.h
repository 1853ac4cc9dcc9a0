#pragma once

#include <cstdint>
#include <cstdio>

class QFile;

// Reads and writes the comment of a PNG file (a "tEXt" chunk with the keyword "Comment") or of a JPEG
// file (a comment segment right after an 18-byte JFIF header) in place. Streams are C streams positioned
// at the start of the file; every operation reports failure as false.
class MetadataHandler {
public:
    static constexpr int kTextSize = 256;

    MetadataHandler();
    virtual ~MetadataHandler();
    MetadataHandler(const MetadataHandler&) = delete;
    MetadataHandler& operator=(const MetadataHandler&) = delete;

    // Comments longer than 255 bytes, which other programs write, are cut to 255 bytes (at a UTF-8
    // character boundary).
    bool ReadComment(FILE* stream);
    // A JPEG without a comment segment reads as an empty comment.
    bool ReadJpegComment(FILE* stream);

    // Inserts the comment before IEND or replaces the first comment chunk; the file is cut to its new
    // length, so that a shorter comment leaves no stale bytes.
    static bool WriteComment(FILE* stream, const char* text);
    // Only for files that start with a JFIF header of 16 bytes; texts above 255 bytes are refused.
    static bool WriteJpegComment(FILE* stream, const char* text);
    static bool HasComment(FILE* stream);

    static std::uint32_t Crc32(const unsigned char* bytes, long count);
    // Position of the first occurrence; 0 when absent (and for an occurrence at 0).
    static int FindBytes(const unsigned char* bytes, long count, const unsigned char* pattern,
                         long patternLength);
    static void CopyBytes(unsigned char* destination, const unsigned char* source, long destinationOffset,
                          long count);
    // Length of the file; the stream position is restored. -1 when it cannot be told.
    static long FileSize(FILE* stream);
    static bool ReadExact(void* buffer, std::size_t elementSize, std::size_t count, FILE* stream);
    static bool WriteExact(const void* buffer, std::size_t elementSize, std::size_t count, FILE* stream);

    // The comment last read, NUL-terminated.
    char* text;
};

// A C stream on a duplicate of the open file's handle ("rb" or "r+b"); null when that fails. Close it with
// fclose before the QFile goes.
FILE* open_c_stream(QFile& file, const char* mode);
