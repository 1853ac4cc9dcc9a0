#pragma once

#include "core/named_mutex.h"
#include "core/shader_name.h"

#include <QString>

#include <map>

// The GLSL sources of the GPU programs: the entries "<name>.frag" of the shader archive ":/data.s", one per
// ShaderName, deciphered on every call (gl/shader_cipher.h). The build makes the archive from the plain
// sources in resources/shaders.
class ShaderLoader {
public:
    static ShaderLoader& Instance();

    static constexpr const char* kArchive = ":/data.s";

    // The source text up to its first zero byte. Throws std::runtime_error("ERROR: shader not found.")
    // for a name without a readable entry (and for an archive that cannot be read).
    QString Load(ShaderName::Enum id) const;

    // Test seam: the given text is served in place of the resource (a source that does not compile
    // makes the engines fail the way a driver refusing our program does); SetArchive reads another
    // archive file in place of the resource. ClearOverrides restores all.
    void SetOverride(ShaderName::Enum id, const QString& source);
    void SetArchive(const QString& path);
    void ClearOverrides();

private:
    ShaderLoader();

    mutable NamedMutex mMutex;
    std::map<int, QString> mOverrides;
    QString mArchive = QString::fromLatin1(kArchive);
};
