#pragma once

#include "core/named_mutex.h"
#include "core/shader_name.h"

#include <QString>

#include <map>

// The GLSL sources of the GPU programs: plain text resources ":/shaders/<name>.frag", one per ShaderName.
class ShaderLoader {
public:
    static ShaderLoader& Instance();

    // The source text up to its first zero byte. Throws std::runtime_error("ERROR: shader not found.")
    // for a name without a source.
    QString Load(ShaderName::Enum id) const;

    // Test seam: the given text is served in place of the resource (a source that does not compile
    // makes the engines fail the way a driver refusing our program does). ClearOverrides restores all.
    void SetOverride(ShaderName::Enum id, const QString& source);
    void ClearOverrides();

private:
    ShaderLoader();

    mutable NamedMutex mMutex;
    std::map<int, QString> mOverrides;
};
