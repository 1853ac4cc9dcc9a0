#pragma once

#include <QByteArray>
#include <QString>

// The one cipher of the online services: AES in CFB mode (128-bit segments, no padding) under the
// service key and IV of the deployment settings. The same input always gives the same output; it is a
// wire format shared with the services, not a protection (the transport is TLS).
//
// Every function throws std::runtime_error when no valid key (16, 24 or 32 bytes) and IV (16 bytes) are
// configured; callers then leave out what needs it.
bool service_cipher_available();

// Bytes deciphered to a Latin-1 text of the same length.
QString decipher_service_data(const QByteArray& bytes);
// The Latin-1 bytes of the text, enciphered.
QByteArray encipher_service_data(const QString& text);
// The UTF-8 bytes of the text, enciphered, in Base64 on one line.
QString encipher_service_text(const QString& text);

// The same with explicit key and IV (for the settings-free callers and tests).
QByteArray service_cipher_apply(const QByteArray& input, const QByteArray& key, const QByteArray& iv,
                                bool encipher);
