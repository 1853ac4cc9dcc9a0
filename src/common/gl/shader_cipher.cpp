/*
 * Runs bytes through AES in CFB mode in either direction with a Crypto++ pipeline. Library
 * exceptions leave it as std::runtime_error, the type used for the length check too, so a caller
 * handles one kind of failure. ShaderLoader::Load deciphers archive entries with it.
 */
#include "gl/shader_cipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <stdexcept>
#include <string>

namespace shader_cipher {

QByteArray apply(const QByteArray& data, const QByteArray& key, const QByteArray& iv, bool encipher)
{
    // SetKeyWithIV is given no IV length and reads one 16-byte block, so a shorter IV would be
    // read past its end. A 20-byte IV passes, and its last four bytes are ignored.
    if ((key.size() != 16 && key.size() != 24 && key.size() != 32) || iv.size() < 16)
        throw std::runtime_error("The shader archive key or IV has the wrong length.");
    const auto* keyBytes = reinterpret_cast<const CryptoPP::byte*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const CryptoPP::byte*>(iv.constData());
    const std::string in(data.constData(), std::size_t(data.size()));
    std::string out;
    try {
        if (encipher) {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher;
            cipher.SetKeyWithIV(keyBytes, std::size_t(key.size()), ivBytes);
            // The source owns the filter and the filter owns the sink, so both are deleted with
            // it. The argument true pumps all input inside the constructor, so out is complete
            // once this statement ends. The filter only refers to cipher, which must therefore be
            // declared first.
            CryptoPP::StringSource source(
                in, true, new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out)));
        } else {
            CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption cipher;
            cipher.SetKeyWithIV(keyBytes, std::size_t(key.size()), ivBytes);
            CryptoPP::StringSource source(
                in, true, new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out)));
        }
    } catch (const CryptoPP::Exception& error) {
        throw std::runtime_error(error.what());
    }
    return QByteArray(out.data(), int(out.size()));
}

} // namespace shader_cipher
