/*
 * Checks the structure of a compiled Qt catalogue before a translator follows its offsets. The
 * bytes are first split into tagged blocks; then the context table and the message record behind
 * each hash entry are walked to see that their lengths stay inside the block. Numbers are
 * big-endian, and the texts themselves are not judged.
 */
#include "qt/startup/translation_catalogue.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

namespace {

// The block tags and the message item tags of the compiled format.
enum : std::uint8_t {
    kContexts = 0x2f,
    kHashes = 0x42,
    kMessages = 0x69,
    kNumerusRules = 0x88,
    kDependencies = 0x96,
    kLanguage = 0xa7,
};
enum : std::uint8_t {
    kEnd = 1,
    kTranslation = 3,
    kObsolete1 = 5,
    kSourceText = 6,
    kContext = 7,
    kComment = 8
};

const unsigned char kMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                  0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

// A view into the caller's bytes, valid only as long as they are. Size 0 stands for a block that
// is absent.
struct Block {
    const unsigned char* data = nullptr;
    std::uint32_t size = 0;
};

// The caller makes sure that four bytes are there. Each byte is widened before its shift, since a
// high first byte moved up by 24 would not fit an int.
std::uint32_t read32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t read16(const unsigned char* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// One message record as the translator walks it from its offset: every item it reads lies inside.
bool sound_message(const Block& messages, std::uint32_t offset)
{
    // Without a message block the size is 0, so any hash entry makes the catalogue unsound.
    if (offset >= messages.size)
        return false;
    std::uint32_t at = offset;
    while (at < messages.size) {
        const std::uint8_t tag = messages.data[at++];
        const std::uint32_t left = messages.size - at;
        switch (tag) {
        case kEnd:
            return true;
        case kObsolete1:
            if (left < 4)
                return false;
            at += 4;
            break;
        case kTranslation:
        case kSourceText:
        case kContext:
        case kComment: {
            if (left < 4)
                return false;
            const std::uint32_t length = read32(messages.data + at);
            // Compared by subtraction because 4 + length can wrap: a length of 0xffffffff would
            // give 3 and seem to fit.
            if (length > left - 4)
                return false;
            at += 4 + length;
            break;
        }
        default:
            // The translator stops at an unknown item without reading further.
            return true;
        }
    }
    // Past the end the translator reads no more items.
    return true;
}

// The block holds a slot count, that many 16-bit offsets, and then chains of strings, each string
// led by a length byte. An absent block is sound.
bool sound_contexts(const Block& contexts)
{
    if (contexts.size == 0)
        return true;
    if (contexts.size < 2)
        return false;
    const std::uint32_t tableSize = read16(contexts.data);
    if (tableSize == 0 || 2 + 2 * tableSize > contexts.size)
        return false;
    for (std::uint32_t g = 0; g < tableSize; ++g) {
        const std::uint32_t off = read16(contexts.data + 2 + 2 * g);
        if (off == 0)
            continue;
        // Offsets count in units of two bytes from the end of the table: with 3 slots, offset 4
        // leads to byte 2 + 6 + 8 = 16.
        std::uint32_t at = 2 + 2 * tableSize + 2 * off;
        for (;;) {
            if (at >= contexts.size)
                return false;
            const std::uint32_t length = contexts.data[at++];
            // A zero length ends the chain, and it has to come before the block ends.
            if (length == 0)
                break;
            if (length > contexts.size - at)
                return false;
            at += length;
        }
    }
    return true;
}

} // namespace

bool is_sound_translation_catalogue(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0)
        return false;
    Block contexts, hashes, messages;
    // The blocks as the translator's loader finds them: a later block of a tag replaces an earlier one.
    std::size_t at = sizeof(kMagic);
    // The test for 5 bytes keeps size - 5 from wrapping below zero. Inside the loop the tag, the
    // length and at least one more byte are present.
    while (size >= 5 && at < size - 5) {
        const std::uint8_t tag = data[at];
        const std::uint32_t length = read32(data + at + 1);
        at += 5;
        // Ends the walk without refusing the file; the blocks found so far are still checked.
        if (tag == 0 || length == 0)
            break;
        if (size - at < length)
            return false;
        const Block block{data + at, length};
        switch (tag) {
        case kContexts:
            contexts = block;
            break;
        case kHashes:
            hashes = block;
            break;
        case kMessages:
            messages = block;
            break;
        case kDependencies:
            // Such a block names further catalogues for the translator to load, which this check
            // would not cover.
            return false;
        case kNumerusRules:
        case kLanguage:
        default:
            break;
        }
        at += length;
    }
    if (!sound_contexts(contexts))
        return false;
    // An entry is eight bytes, a hash and then an offset into the messages, so 24 bytes hold three
    // entries with offsets at 4, 12 and 20.
    if (hashes.size % 8 != 0)
        return false;
    for (std::uint32_t entry = 0; entry < hashes.size; entry += 8)
        if (!sound_message(messages, read32(hashes.data + entry + 4)))
            return false;
    return true;
}

// A file that cannot be opened counts as unsound, and an empty one fails for want of the leading
// magic bytes.
bool is_sound_translation_file(const QString& path)
{
    QFile file(path);
    // Catalogues are small; anything far larger is no catalogue of this program.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64(64) << 20))
        return false;
    return is_sound_translation_catalogue(file.readAll());
}
