/*
 * Reads keyed blocks from a QDataStream with strict checks and converts float arrays to and from a
 * fixed byte order. A block is a run of key and value pairs closed by an end key without a value;
 * each value goes to the caller's callback as it arrives, so the callback may have run several
 * times before a later entry fails.
 */
#include "model/layers/layer_record.h"

#include <QDataStream>
#include <QtEndian>

#include <cstring>
#include <set>

namespace layer_record {

bool read_key(QDataStream& stream, QString* key, QString* error)
{
    // A plain end is caught before reading, which leaves the status Ok. read_keyed_block relies on
    // that to tell a missing end key from damaged data.
    if (stream.atEnd()) {
        set_error(error, QStringLiteral("The layer record ends too early."));
        return false;
    }
    stream >> *key;
    if (stream.status() != QDataStream::Ok) {
        set_error(error, QStringLiteral("The layer record is truncated or damaged."));
        return false;
    }
    return true;
}

bool read_keyed_block(
    QDataStream& stream, const std::vector<QString>& keys, const QString& endKey,
    const std::function<bool(const QString& key, const QVariant& value, QString* error)>& take,
    QString* error)
{
    std::set<QString> expected(keys.begin(), keys.end());
    expected.insert(endKey);
    for (;;) {
        QString key;
        if (!read_key(stream, &key, error)) {
            if (stream.status() == QDataStream::Ok)
                set_error(error, QStringLiteral("The layer record has no \"%1\".").arg(endKey));
            return false;
        }
        // Each key is struck off when it arrives, so erase returns 0 for a foreign key and for a
        // second copy alike.
        if (expected.erase(key) == 0) {
            set_error(error,
                      QStringLiteral("The layer record has an unexpected or repeated key \"%1\".").arg(key));
            return false;
        }
        // The end key is already struck off, so whatever remains is missing. With keys A and B,
        // reading A and then the end key leaves B, which the message names.
        if (key == endKey) {
            if (!expected.empty()) {
                set_error(error, QStringLiteral("The layer record lacks \"%1\".").arg(*expected.begin()));
                return false;
            }
            return true;
        }
        QVariant value;
        stream >> value;
        if (stream.status() != QDataStream::Ok) {
            set_error(error, QStringLiteral("The layer record is truncated or damaged at \"%1\".").arg(key));
            return false;
        }
        if (!take(key, value, error))
            return false;
    }
}

QByteArray floats_to_le_bytes(const float* values, std::size_t count)
{
    QByteArray bytes(int(count * 4), Qt::Uninitialized);
    char* out = bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
        quint32 word;
        // Copying the bits keeps every value exact, NaN payloads included. 1.0f is 0x3F800000 and
        // is stored as 00 00 80 3F on any host.
        std::memcpy(&word, &values[i], 4);
        qToLittleEndian(word, out + i * 4);
    }
    return bytes;
}

// The caller must make sure that bytes holds at least count * 4 bytes, as the length is not
// checked here.
void le_bytes_to_floats(const QByteArray& bytes, float* values, std::size_t count)
{
    const char* in = bytes.constData();
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 word = qFromLittleEndian<quint32>(in + i * 4);
        std::memcpy(&values[i], &word, 4);
    }
}

} // namespace layer_record
