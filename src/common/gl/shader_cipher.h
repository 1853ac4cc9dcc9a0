#pragma once

#include <QByteArray>
#include <QString>

// The shader archive ":/data.s": a zip of the fragment sources, "<name>.frag", each entry enciphered with
// AES in CFB mode (full-block feedback, no padding). The key and IV are settings of the group "shaders"
// ("archive_key", "archive_iv"), the built-in values below by default; the build enciphers the sources
// with those built-in values. They are no secret: anyone holding the program holds them.
namespace shader_cipher {

constexpr const char* kGroup = "shaders";
constexpr const char* kDefaultKey = "Tavrine-shaders!";
constexpr const char* kDefaultIv = "watercolour-glsl";

// AES-CFB of data with the key (16, 24 or 32 bytes) and the IV (its first 16 bytes); the result is as long
// as data. A key or IV of another size throws std::runtime_error.
QByteArray apply(const QByteArray& data, const QByteArray& key, const QByteArray& iv, bool encipher);

} // namespace shader_cipher
