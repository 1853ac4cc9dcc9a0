#pragma once

#include "model/image/image.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDataStream;

// A layer record read completely and checked, before anything of the layer is changed.
struct LayerRecord {
    // Base record.
    int type = 0;
    float opacity = 1.0f;
    bool visible = true;
    bool locked = false;
    bool lockedAlpha = false;
    int mixMode = 0;
    std::string name;
    bool isReferential = false;
    bool doRender = true;

    // Bitmap block.
    std::unique_ptr<Image> image;

    // Fluid block: n flow bytes, n little-endian floats of mid amount and of structure.
    bool hasFluid = false;
    QByteArray flow;
    QByteArray midA;
    QByteArray structure;
};

namespace layer_record {

// Reads one key of a record; false (with the reason) when the stream ends or breaks.
bool read_key(QDataStream& stream, QString* key, QString* error);

// Reads the entries of a keyed block in any order until endKey. Every key of `keys` must come exactly
// once before endKey; a foreign or repeated key, a value that `take` refuses, a broken stream or a
// missing end marker fails with the reason in *error.
bool read_keyed_block(
    QDataStream& stream, const std::vector<QString>& keys, const QString& endKey,
    const std::function<bool(const QString& key, const QVariant& value, QString* error)>& take,
    QString* error);

// Floats to and from their little-endian bytes.
QByteArray floats_to_le_bytes(const float* values, std::size_t count);
void le_bytes_to_floats(const QByteArray& bytes, float* values, std::size_t count);

inline void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace layer_record
