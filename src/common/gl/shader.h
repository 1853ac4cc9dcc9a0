#pragma once

#include "gl/shader_loader.h"
#include "gl/shader_params.h"

#include <QOpenGLShaderProgram>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QOpenGLFunctions;

struct ShaderUniform {
    GLint location = -1; // -1: the linked program does not use it; setting it has no effect
    QString name;
};

namespace shader_detail {
// Binds the outputs to their colour numbers, links, and checks that the fragment shader compiled and the
// program linked; throws GLException with the driver's log otherwise.
void setup_program(QOpenGLShaderProgram& program, const QString& name, const std::vector<std::string>& outs,
                   const std::vector<std::string>& uniformNames, std::vector<ShaderUniform>& uniforms,
                   std::vector<GLenum>& drawBuffers);
} // namespace shader_detail

// A fragment-only program of one kind (S = Singleton<detail::Shader_X_Params>): after the fragment shader
// is added, Setup links it with output i on colour number i and resolves uniform i's location once, so
// drawing sets uniforms and draw buffers by index.
template <class S> class Shader : public QOpenGLShaderProgram {
public:
    using Params = typename S::Params;

    explicit Shader(const QString& name) : QOpenGLShaderProgram(nullptr), mName(name) {}
    ~Shader() override = default;

    // With the program's context current. Throws GLException when the source did not compile, the
    // program did not link or the context has no OpenGL 4.3 functions.
    void Setup()
    {
        const Params& params = S::Instance();
        shader_detail::setup_program(*this, mName, params.outs.GetNames(), params.uniforms.GetNames(),
                                     mUniforms, mDrawBuffers);
    }

    // Adds the fragment source (a failure is reported by Setup with the compiler's log), then Setup.
    void Build(const QString& source)
    {
        addShaderFromSourceCode(QOpenGLShader::Fragment, source);
        Setup();
    }

    const QString& GetName() const { return mName; }
    const std::vector<ShaderUniform>& GetUniforms() const { return mUniforms; }
    GLint Location(int index) const { return mUniforms.at(std::size_t(index)).location; }
    // GL_COLOR_ATTACHMENT0 + i for output i, for glDrawBuffers.
    const std::vector<GLenum>& GetDrawBuffers() const { return mDrawBuffers; }

private:
    std::vector<ShaderUniform> mUniforms;
    std::vector<GLenum> mDrawBuffers;
    QString mName;
};

using ShaderTest = Shader<Singleton<detail::Shader_Test_Params>>;
using ShaderBrushOne = Shader<Singleton<detail::Shader_BrushOne_Params>>;
using ShaderBrushLine = Shader<Singleton<detail::Shader_BrushLine_Params>>;
using ShaderBrushPick = Shader<Singleton<detail::Shader_BrushPick_Params>>;
using ShaderBrushPaint = Shader<Singleton<detail::Shader_BrushPaint_Params>>;
using ShaderBrushPaintUV = Shader<Singleton<detail::Shader_BrushPaintUV_Params>>;
using ShaderBrushPickInit = Shader<Singleton<detail::Shader_BrushPickInit_Params>>;
using ShaderBrushRenderBlend = Shader<Singleton<detail::Shader_BrushRenderBlend_Params>>;

// A program of the given kind built from its resource source (ShaderLoader), set up.
template <class ShaderT> std::unique_ptr<ShaderT> make_shader()
{
    using P = typename ShaderT::Params;
    auto program = std::make_unique<ShaderT>(QString::fromLatin1(P::ProgramName()));
    program->Build(ShaderLoader::Instance().Load(P::kSource));
    return program;
}

// Raw-call builder: compiles the fragment source, binds output i to colour number i and links. Throws
// GLException with the compiler's or linker's log; nothing is left behind on failure.
GLuint create_fragment_program(const char* source, const std::vector<std::string>& outputs);
// Returns when the shader compiled; otherwise deletes it and throws GLException
// ("Shader compilation error: " and the log).
void check_shader_compiled(GLuint shader);
// create_fragment_program of a text file; a file that cannot be opened throws std::runtime_error.
GLuint load_shader_file(const QString& path, const std::vector<std::string>& outputs);

GLint gl_uniform_location(QOpenGLFunctions* f, GLuint program, const char* name);
// Sets the sampler at location to the unit and binds the texture there (the unit stays active); a
// location of -1 does nothing at all. The program must be bound.
void bind_texture_uniform(GLenum target, QOpenGLFunctions* f, GLint location, int unit, GLuint texture);
void bind_texture_uniform_2d(QOpenGLFunctions* f, GLint location, int unit, GLuint texture);
void bind_texture_uniform_1d(QOpenGLFunctions* f, GLint location, int unit, GLuint texture);

// The define values of one variant of a program, as (name, decimal value) pairs in define-table order.
class ShaderDefines {
public:
    virtual ~ShaderDefines() = default;
    virtual std::vector<std::pair<QString, QString>> GetDefines() const = 0;
    virtual std::size_t Hash() const = 0;
};

// seed ^= v + 0x9e3779b9 + (seed << 6) + (seed >> 2) over the values, from seed 0.
std::size_t shader_defines_hash(std::initializer_list<std::size_t> values);

// The brush line program's one define, S.
class Shader_BrushLine_Defines : public ShaderDefines {
public:
    explicit Shader_BrushLine_Defines(std::uint8_t value) : mValue(value) {}
    std::vector<std::pair<QString, QString>> GetDefines() const override;
    std::size_t Hash() const override { return shader_defines_hash({mValue}); }

private:
    std::uint8_t mValue;
};

// The paint program's five defines: loading type (AP), amount mode (AQ), line mode (AR), single dab (AS)
// and erase (AT); the names come from its define table, entries 4, 3, 0, 1 and 2.
class Shader_BrushPaint_Defines : public ShaderDefines {
public:
    Shader_BrushPaint_Defines(std::int32_t loadingType, bool amountMode, std::uint8_t lineMode,
                              bool singleDab, bool erase)
        : mLoadingType(loadingType), mAmountMode(amountMode), mLineMode(lineMode), mSingleDab(singleDab),
          mErase(erase)
    {
    }
    std::vector<std::pair<QString, QString>> GetDefines() const override;
    std::size_t Hash() const override
    {
        return shader_defines_hash({std::size_t(std::uint32_t(mLoadingType)), std::size_t(mAmountMode),
                                    std::size_t(mLineMode), std::size_t(mSingleDab), std::size_t(mErase)});
    }

private:
    std::int32_t mLoadingType;
    bool mAmountMode;
    std::uint8_t mLineMode;
    bool mSingleDab;
    bool mErase;
};

// Rewrites every line "#define NAME..." (a line whose name begins with NAME too) to "#define NAME value"
// for each pair. A name without such a line throws GLException: the variant cannot be built.
QString shader_apply_defines(const QString& programName, QString source,
                             const std::vector<std::pair<QString, QString>>& defines);

// The compiled variants of one program kind, keyed by their define values (the hash only picks the bucket:
// two combinations of equal hash stay two programs).
template <class ShaderT> class ShaderVariants {
public:
    ShaderVariants(QString name, QString source) : mName(std::move(name)), mSource(std::move(source)) {}

    // Builds the variant and stores it, replacing (and deleting) a program of the same values.
    ShaderT* Compile(const ShaderDefines& defines)
    {
        Key key{defines.Hash(), defines.GetDefines()};
        auto program = std::make_unique<ShaderT>(mName);
        program->Build(shader_apply_defines(mName, mSource, key.defines));
        ShaderT* raw = program.get();
        ++mCompileCount;
        mCache[std::move(key)] = std::move(program);
        return raw;
    }
    // The cached variant, compiled on first use.
    ShaderT* Get(const ShaderDefines& defines)
    {
        const auto it = mCache.find(Key{defines.Hash(), defines.GetDefines()});
        return it != mCache.end() ? it->second.get() : Compile(defines);
    }
    bool Contains(const ShaderDefines& defines) const
    {
        return mCache.count(Key{defines.Hash(), defines.GetDefines()}) != 0;
    }
    std::size_t Count() const { return mCache.size(); }
    // Programs built so far, a replaced one included.
    int CompileCount() const { return mCompileCount; }
    const QString& GetName() const { return mName; }
    const QString& GetSource() const { return mSource; }

private:
    struct Key {
        std::size_t hash;
        std::vector<std::pair<QString, QString>> defines;
        bool operator==(const Key& o) const { return defines == o.defines; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.hash; }
    };

    QString mName;
    QString mSource;
    std::unordered_map<Key, std::unique_ptr<ShaderT>, KeyHash> mCache;
    int mCompileCount = 0;
};
