#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The layer records of a PSD file as stored (not the pixels): ImageMagick reads and writes the pixels,
// but reports and writes some record fields wrongly (blend keys byte-reversed, opacity and visibility
// lost), so the program reads those fields itself and mends them in the files it writes.
struct PsdLayerRecord {
    int top = 0, left = 0, bottom = 0, right = 0;
    QByteArray blendKey;
    int opacity = 255;            // 255 = opaque
    int flags = 0;                // bit 1 set: hidden
    QString name;                 // the Unicode name when the record has one, else the Pascal name as UTF-8
    qint64 blendKeyOffset = 0;    // where the key, opacity, clipping and flags bytes lie in the file
    qint64 extraLengthOffset = 0; // the record's extra data length field
    qint64 extraEnd = 0;          // the first byte after the record's extra data
    bool hasUnicodeName = false;
    bool isPaper = false; // the program's own paper picture, not a layer of the artwork
    QByteArray paperData; // what the paper's mark holds beyond its version (empty in the first version)

    bool IsVisible() const { return (flags & 0x02) == 0; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// The records of an 8-bit RGB or grey PSD file (version 1) in file order; false for anything that is not
// such a file or whose records run past its end (records then holds those read before the one that did).
bool psd_read_layer_records(const QByteArray& file, std::vector<PsdLayerRecord>* records);

// Whether an 8-bit PSD file (version 1) ends before the sections its header and lengths declare: the
// colour data, the resources, the layers and the merged picture (its raw or run-length data; zipped data
// only to their start). Anything else passes: the reader finds out.
bool psd_cut_short(const QByteArray& file);

// Gives every record without one a Unicode name block ("luni"), which other readers prefer to the
// Pascal name (whose encoding they guess); names[i] belongs to record i. False when the file is not one
// psd_read_layer_records understands or the counts differ; the file is unchanged then.
bool psd_add_unicode_names(QByteArray* file, const QStringList& names);

// Marks record i as the paper picture with a block of the program's own ("tvpp"), which other readers
// skip; a layer of another writer never carries it. The block holds data after its version (the paper's
// values, so that the file opens on the paper it was painted on); it is read back as the record's
// paperData. False when the file is not one psd_read_layer_records understands or i is no record; the
// file is unchanged then.
bool psd_mark_paper_record(QByteArray* file, int index, const QByteArray& data = QByteArray());

// Writes key, opacity and visibility into record i of the file; the record list must come from
// psd_read_layer_records on the same bytes.
void psd_patch_layer_record(QByteArray* file, const PsdLayerRecord& record, const QByteArray& key,
                            int opacity, bool visible);
