#include "qt/online/service_cipher.h"

#include "core/online_service_settings.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <stdexcept>
#include <string>

namespace {

bool service_cipher_valid(const QByteArray& key, const QByteArray& iv)
{
    return (key.size() == 16 || key.size() == 24 || key.size() == 32) && iv.size() >= 16;
}

} // namespace

bool service_cipher_available()
{
    return service_cipher_valid(OnlineServiceSettings::ServiceKey(), OnlineServiceSettings::ServiceIv());
}

QByteArray service_cipher_apply(const QByteArray& input, const QByteArray& key, const QByteArray& iv,
                                bool encipher)
{
    if (!service_cipher_valid(key, iv))
        throw std::runtime_error("The online services are not configured.");
    const auto* keyBytes = reinterpret_cast<const CryptoPP::byte*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const CryptoPP::byte*>(iv.constData());
    const std::string in(input.constData(), size_t(input.size()));
    std::string out;
    try {
        if (encipher) {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher(keyBytes, size_t(key.size()), ivBytes);
            CryptoPP::StringSource source(
                in, true, new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out)));
        } else {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption cipher(keyBytes, size_t(key.size()), ivBytes);
            CryptoPP::StringSource source(
                in, true, new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out)));
        }
    } catch (const CryptoPP::Exception& error) {
        throw std::runtime_error(error.what());
    }
    return QByteArray(out.data(), int(out.size()));
}

QString decipher_service_data(const QByteArray& bytes)
{
    const QByteArray plain = service_cipher_apply(bytes, OnlineServiceSettings::ServiceKey(),
                                                  OnlineServiceSettings::ServiceIv().left(16), false);
    // With the size: zero bytes are characters too.
    return QString::fromLatin1(plain.constData(), plain.size());
}

QByteArray encipher_service_data(const QString& text)
{
    return service_cipher_apply(text.toLatin1(), OnlineServiceSettings::ServiceKey(),
                                OnlineServiceSettings::ServiceIv().left(16), true);
}

QString encipher_service_text(const QString& text)
{
    // Qt's Base64 is the standard alphabet with "=" padding on one line, as the services read it.
    return QString::fromLatin1(service_cipher_apply(text.toUtf8(), OnlineServiceSettings::ServiceKey(),
                                                    OnlineServiceSettings::ServiceIv().left(16), true)
                                   .toBase64());
}
