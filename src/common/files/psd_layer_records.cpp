/*
 * Reads the layer records of a PSD file held in memory and edits them in place, leaving the pixel
 * data alone. read_records walks the header and sections through a bounds-checked Reader and notes
 * the file offset of the fields that may be changed later. The functions that add blocks parse the
 * file afresh, build one block per record and leave it to insert_blocks to splice them in and
 * correct the lengths. Patching instead overwrites bytes at offsets the caller got from an earlier
 * read, so those offsets must still match the file.
 */
#include "files/psd_layer_records.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A bounds-checked reader over the file bytes; any read past the end sets the failure flag.
class Reader {
public:
    // Keeps a reference, not a copy: the byte array must outlive the reader and stay unchanged
    // meanwhile.
    explicit Reader(const QByteArray& data) : mData(data) {}

    bool Ok() const { return mOk; }
    qint64 Pos() const { return mPos; }
    // The end of the data itself is a valid position. A refused seek leaves the position where it
    // was, and no later seek clears the failure.
    void Seek(qint64 pos)
    {
        if (pos < 0 || pos > mData.size())
            mOk = false;
        else
            mPos = pos;
    }
    void Skip(qint64 n) { Seek(mPos + n); }
    // Big-endian, as PSD stores its numbers. A failed read gives 0, which is also a valid value,
    // so callers must ask Ok() before they trust a result.
    std::uint32_t U32()
    {
        const unsigned char* p = Take(4);
        return p ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                       p[3]
                 : 0;
    }
    std::uint16_t U16()
    {
        const unsigned char* p = Take(2);
        return p ? std::uint16_t((p[0] << 8) | p[1]) : 0;
    }
    int U8()
    {
        const unsigned char* p = Take(1);
        return p ? p[0] : 0;
    }
    QByteArray Bytes(qint64 n)
    {
        const unsigned char* p = Take(n);
        return p ? QByteArray(reinterpret_cast<const char*>(p), int(n)) : QByteArray();
    }

private:
    // The reads all pass through here. Once one has failed the later ones fail too, so a run of
    // reads needs just one Ok() at its end.
    const unsigned char* Take(qint64 n)
    {
        if (!mOk || n < 0 || mPos + n > mData.size()) {
            mOk = false;
            return nullptr;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(mData.constData()) + mPos;
        mPos += n;
        return p;
    }

    const QByteArray& mData;
    qint64 mPos = 0;
    bool mOk = true;
};

} // namespace

namespace {

// Where the two length fields that enclose the layer records lie in the file. A layerInfoLength of
// 0 means that the file has no such field, since no real one can lie at the file's start.
struct SectionOffsets {
    qint64 layerAndMaskLength = 0;
    qint64 layerInfoLength = 0;
};

bool read_records(const QByteArray& file, std::vector<PsdLayerRecord>* records, SectionOffsets* offsets);

// Overwrites four bytes that must already exist; it doesn't grow the array.
void store_be32(QByteArray* file, qint64 at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*file)[int(at + i)] = char((v >> (24 - 8 * i)) & 0xff);
}

std::uint32_t load_be32(const QByteArray& file, qint64 at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(file[int(at + i)]);
    return v;
}

} // namespace

bool psd_read_layer_records(const QByteArray& file, std::vector<PsdLayerRecord>* records)
{
    SectionOffsets offsets;
    return read_records(file, records, &offsets);
}

bool psd_cut_short(const QByteArray& file)
{
    Reader r(file);
    if (r.Bytes(4) != "8BPS" || r.U16() != 1)
        return false;
    r.Skip(6);
    const qint64 channels = r.U16();
    const qint64 rows = r.U32(), cols = r.U32();
    if (r.U16() != 8)
        return false;
    r.Skip(2);
    // Colour mode data, image resources, then layers and masks: each is a four-byte length
    // followed by that many bytes.
    for (int section = 0; section < 3; ++section) {
        const qint64 length = r.U32();
        if (!r.Ok())
            return true;
        if (r.Pos() + length > file.size())
            return true;
        r.Skip(length);
    }
    const int compression = r.U16();
    if (!r.Ok())
        return true;
    const qint64 left = file.size() - r.Pos();
    // Raw data is one byte per sample: 50 rows of 100 columns in 3 channels need 15000 bytes.
    if (compression == 0)
        return left < rows * cols * channels;
    if (compression == 1) {
        // One count of two bytes for each row of each channel, then the rows as counted.
        const qint64 lines = rows * channels;
        // Checked before the loop, so that a huge row count in a short file can't keep it running:
        // 50 rows in 3 channels need 300 bytes of counts.
        if (left < 2 * lines)
            return true;
        qint64 data = 0;
        for (qint64 i = 0; i < lines; ++i)
            data += r.U16();
        return r.Ok() && file.size() - r.Pos() < data;
    }
    return false;
}

namespace {

// Puts blocks[i] (when not empty) at the end of record i's extra data, in one copy of the file, and
// mends every length that covers them.
void insert_blocks(QByteArray* file, const std::vector<PsdLayerRecord>& records,
                   const SectionOffsets& offsets, const std::vector<QByteArray>& blocks)
{
    // The records must be in file order, since the copy moves forward from one extraEnd to the
    // next.
    QByteArray out;
    out.reserve(file->size() + 64 * int(records.size()));
    qint64 copied = 0, added = 0;
    std::vector<qint64> shift(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PsdLayerRecord& r = records[i];
        // The bytes inserted ahead of record i, which is how far its old offsets have moved in the
        // new file. Blocks of 20 and 24 bytes for two records give shifts of 0 and 20 and a total
        // of 44.
        shift[i] = added;
        if (blocks[i].isEmpty())
            continue;
        out.append(file->constData() + copied, int(r.extraEnd - copied));
        out.append(blocks[i]);
        copied = r.extraEnd;
        added += blocks[i].size();
    }
    out.append(file->constData() + copied, int(file->size() - copied));
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (blocks[i].isEmpty())
            continue;
        const qint64 at = records[i].extraLengthOffset + shift[i];
        // The size of the record's own block, as the difference of neighbouring shifts: 20 - 0 for
        // the first record above, 44 - 20 for the second.
        const qint64 own = (i + 1 < records.size() ? shift[i + 1] : added) - shift[i];
        store_be32(&out, at, load_be32(out, at) + std::uint32_t(own));
    }
    *file = std::move(out);
    // Both section lengths lie ahead of the first record, so their offsets haven't moved. Each
    // grows by the total, because the layer info lies inside the layer and mask section.
    store_be32(file, offsets.layerInfoLength,
               load_be32(*file, offsets.layerInfoLength) + std::uint32_t(added));
    store_be32(file, offsets.layerAndMaskLength,
               load_be32(*file, offsets.layerAndMaskLength) + std::uint32_t(added));
}

const char kPaperKey[] = "tvpp";

} // namespace

bool psd_add_unicode_names(QByteArray* file, const QStringList& names)
{
    std::vector<PsdLayerRecord> records;
    SectionOffsets offsets;
    // A file with an empty layer section parses well but has no length field to correct, so it is
    // refused even when the name list is empty too.
    if (!read_records(*file, &records, &offsets) || int(records.size()) != names.size() ||
        offsets.layerInfoLength == 0)
        return false;
    std::vector<QByteArray> blocks(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The block stays empty, and insert_blocks passes over it.
        if (records[i].hasUnicodeName)
            continue;
        const QString& name = names[int(i)];
        QByteArray block("8BIMluni");
        // Room for the block's length and the character count, filled in below. The name "Ab"
        // gives a length of 8 (the count and two UTF-16 units) and a count of 2, 20 bytes in all.
        block.append(QByteArray(8, '\0'));
        store_be32(&block, 8, 4 + 2 * std::uint32_t(name.size()));
        store_be32(&block, 12, std::uint32_t(name.size()));
        for (const QChar c : name) {
            block.append(char(c.unicode() >> 8));
            block.append(char(c.unicode() & 0xff));
        }
        blocks[i] = block;
    }
    insert_blocks(file, records, offsets, blocks);
    return true;
}

bool psd_mark_paper_record(QByteArray* file, int index, const QByteArray& data)
{
    std::vector<PsdLayerRecord> records;
    SectionOffsets offsets;
    if (!read_records(*file, &records, &offsets) || index < 0 || index >= int(records.size()) ||
        offsets.layerInfoLength == 0)
        return false;
    // An existing mark is kept as it is: the data passed in doesn't replace what it holds.
    if (records[std::size_t(index)].isPaper)
        return true;
    std::vector<QByteArray> blocks(records.size());
    // The block's version (1: no data; 2: the length of the data, the data), padded to a multiple of four
    // bytes as readers of other blocks expect.
    QByteArray block("8BIM");
    block.append(kPaperKey);
    // Zeroes for the block's length and version, and with data also for the data's length.
    block.append(QByteArray(data.isEmpty() ? 8 : 12, '\0'));
    store_be32(&block, 12, data.isEmpty() ? 1 : 2);
    if (!data.isEmpty()) {
        store_be32(&block, 16, std::uint32_t(data.size()));
        block.append(data);
        // Five bytes of data make a block of 25 bytes, so three zeroes bring it to 28.
        block.append(QByteArray(int((4 - block.size() % 4) % 4), '\0'));
    }
    // Set last because it counts the padding, but not the 12 bytes of signature, key and length:
    // 16 for the block of 28.
    store_be32(&block, 8, std::uint32_t(block.size() - 12));
    blocks[std::size_t(index)] = block;
    insert_blocks(file, records, offsets, blocks);
    return true;
}

namespace {

bool read_records(const QByteArray& file, std::vector<PsdLayerRecord>* records, SectionOffsets* offsets)
{
    records->clear();
    Reader r(file);
    if (r.Bytes(4) != "8BPS" || r.U16() != 1)
        return false;
    // Passes the reserved bytes, the channel count and the picture's height and width.
    r.Skip(6 + 2 + 4 + 4);
    if (r.U16() != 8)
        return false;
    r.Skip(2);
    r.Skip(r.U32()); // colour mode data
    r.Skip(r.U32()); // image resources
    offsets->layerAndMaskLength = r.Pos();
    const qint64 layerAndMask = r.U32();
    if (!r.Ok())
        return false;
    // No layers is a valid file: true with an empty list, and layerInfoLength stays 0 as a sign
    // for the callers that insert blocks.
    if (layerAndMask == 0)
        return true;
    offsets->layerInfoLength = r.Pos();
    const qint64 layerInfo = r.U32();
    if (!r.Ok() || layerInfo == 0)
        return r.Ok();
    const qint64 end = r.Pos() + layerInfo;
    if (end > file.size())
        return false;
    // The count is signed; a negative one says that the first alpha channel holds the merged
    // picture's transparency. -3 still means three records.
    const int count = std::abs(int(std::int16_t(r.U16())));
    for (int i = 0; i < count && r.Ok(); ++i) {
        PsdLayerRecord rec;
        rec.top = int(std::int32_t(r.U32()));
        rec.left = int(std::int32_t(r.U32()));
        rec.bottom = int(std::int32_t(r.U32()));
        rec.right = int(std::int32_t(r.U32()));
        const int channels = r.U16();
        if (channels > 56)
            return false;
        // Six bytes per channel: a two-byte id and the four-byte length of its pixel data.
        r.Skip(qint64(channels) * 6);
        if (r.Bytes(4) != "8BIM")
            return false;
        rec.blendKeyOffset = r.Pos();
        rec.blendKey = r.Bytes(4);
        rec.opacity = r.U8();
        r.U8(); // clipping
        rec.flags = r.U8();
        r.U8(); // filler
        rec.extraLengthOffset = r.Pos();
        const qint64 extra = r.U32();
        const qint64 extraEnd = r.Pos() + extra;
        if (!r.Ok() || extraEnd > end)
            return false;
        r.Skip(r.U32()); // mask data
        r.Skip(r.U32()); // blending ranges
        const int nameLength = r.U8();
        rec.name = QString::fromUtf8(r.Bytes(nameLength));
        // The Pascal name is padded to a multiple of four bytes, its length byte included.
        r.Skip((4 - (nameLength + 1) % 4) % 4);
        // A block needs at least 12 bytes for its signature, key and length; fewer left over are
        // padding.
        while (r.Ok() && r.Pos() + 12 <= extraEnd) {
            const QByteArray signature = r.Bytes(4);
            if (signature != "8BIM" && signature != "8B64")
                break;
            const QByteArray key = r.Bytes(4);
            const qint64 length = r.U32();
            const qint64 next = r.Pos() + length;
            if (next > extraEnd)
                break;
            if (key == "luni" && length >= 4) {
                const qint64 chars = r.U32();
                // The character count comes from the file and is held against the block's length
                // before the loop relies on it. A count that doesn't fit leaves the Pascal name in
                // place.
                if (chars * 2 <= length - 4) {
                    QString name;
                    for (qint64 c = 0; c < chars; ++c)
                        name += QChar(r.U16());
                    rec.name = name;
                    rec.hasUnicodeName = true;
                }
            } else if (key == kPaperKey) {
                rec.isPaper = true;
                // A version 1 mark has no data, so paperData stays empty while the record still
                // counts as paper.
                if (length >= 8 && r.U32() >= 2) {
                    const qint64 size = r.U32();
                    if (size <= length - 8)
                        rec.paperData = r.Bytes(size);
                }
            }
            // Goes to the next block whatever part of this one was read, so unknown keys are
            // skipped as well.
            r.Seek(next);
        }
        r.Seek(extraEnd);
        rec.extraEnd = extraEnd;
        if (r.Ok())
            records->push_back(rec);
    }
    return r.Ok();
}

} // namespace

void psd_patch_layer_record(QByteArray* file, const PsdLayerRecord& record, const QByteArray& key,
                            int opacity, bool visible)
{
    // Covers seven bytes from here: key, opacity, clipping and flags. The clipping byte at + 5 is
    // left as it was.
    const qint64 at = record.blendKeyOffset;
    if (at < 0 || at + 7 > file->size() || key.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        (*file)[int(at + i)] = key[i];
    (*file)[int(at + 4)] = char(std::min(255, std::max(0, opacity)));
    // Changes the hidden bit alone: flags of 0x0A become 0x08 for a visible layer.
    const int flags = (record.flags & ~0x02) | (visible ? 0 : 0x02);
    (*file)[int(at + 6)] = char(flags);
}
