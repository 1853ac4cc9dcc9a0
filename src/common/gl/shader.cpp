/*
 * Builds shader programs and prepares their inputs. One route completes a Qt program object whose
 * shaders were already added, the other makes a raw program from fragment source or a file. Both
 * tie outputs to colour numbers by their place in the list before linking, and throw with the
 * driver's log when compiling or linking fails. The remaining functions bind textures to sampler
 * uniforms and write option values into the #define lines of a source text, which has to happen
 * before that text is compiled.
 */
#include "gl/shader.h"

#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_3_Core>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace {

// Turns a missing context or missing 4.3 functions into an exception, so callers can use the
// result unchecked; what only names the program in the message.
QOpenGLFunctions_4_3_Core* core_functions(const QString& what)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    auto* f = context ? context->versionFunctions<QOpenGLFunctions_4_3_Core>() : nullptr;
    if (!f)
        throw GLException(QStringLiteral("The shader program %1 needs a current OpenGL 4.3 context.")
                              .arg(what)
                              .toStdString());
    return f;
}

// The length GL reports includes the closing zero: "error" gives 6. The buffer takes all six bytes
// and is then cut at the first zero, so the message carries no stray zero byte. An object without
// a log gives an empty string.
std::string info_log(QOpenGLFunctions_4_3_Core* f, GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        f->glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        f->glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(std::size_t(length), '\0');
    if (program)
        f->glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        f->glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

} // namespace

namespace shader_detail {

// Expects the shaders added to the program but the link still to be done. On success the uniforms
// stand in the order of uniformNames, so an index into one list fits the other.
void setup_program(QOpenGLShaderProgram& program, const QString& name, const std::vector<std::string>& outs,
                   const std::vector<std::string>& uniformNames, std::vector<ShaderUniform>& uniforms,
                   std::vector<GLenum>& drawBuffers)
{
    QOpenGLFunctions_4_3_Core* f = core_functions(name);
    // A fragment shader that does not compile is not attached, and a compatibility context then links a
    // fixed-function program that paints nothing useful: refuse it here.
    bool compiled = !program.shaders().isEmpty();
    for (const QOpenGLShader* shader : program.shaders())
        compiled = compiled && shader->isCompiled();
    if (!compiled)
        throw GLException(QStringLiteral("The shader program %1 did not compile: %2")
                              .arg(name, program.log().trimmed())
                              .toStdString());
    const GLuint id = program.programId();
    drawBuffers.clear();
    for (std::size_t i = 0; i < outs.size(); ++i) {
        // The binding takes effect at the next link, so it must come before it. With three outputs
        // they get colour numbers 0, 1 and 2, and drawBuffers lists colour attachments 0 to 2 in
        // the same order.
        f->glBindFragDataLocation(id, GLuint(i), outs[i].c_str());
        drawBuffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    }
    if (!program.link())
        throw GLException(QStringLiteral("The shader program %1 did not link: %2")
                              .arg(name, program.log().trimmed())
                              .toStdString());
    // Locations are known only after the link. Assigning fresh entries drops those of an earlier
    // setup; a name that is not an active uniform gets location -1.
    uniforms.assign(uniformNames.size(), ShaderUniform());
    for (std::size_t i = 0; i < uniformNames.size(); ++i) {
        uniforms[i].name = QString::fromUtf8(uniformNames[i].c_str());
        uniforms[i].location = program.uniformLocation(uniforms[i].name);
    }
}

} // namespace shader_detail

// On failure this deletes the shader before throwing, so the caller must not use or delete the id
// afterwards; on success the shader stays the caller's.
void check_shader_compiled(GLuint shader)
{
    QOpenGLFunctions_4_3_Core* f = core_functions(QStringLiteral("(raw)"));
    GLint status = 0;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return;
    const std::string log = info_log(f, shader, false);
    f->glDeleteShader(shader);
    throw GLException("Shader compilation error: " + log);
}

// The result has a fragment stage only. The caller owns the returned program and must delete it
// with a context current that knows it.
GLuint create_fragment_program(const char* source, const std::vector<std::string>& outputs)
{
    QOpenGLFunctions_4_3_Core* f = core_functions(QStringLiteral("(raw)"));
    const GLuint shader = f->glCreateShader(GL_FRAGMENT_SHADER);
    f->glShaderSource(shader, 1, &source, nullptr);
    f->glCompileShader(shader);
    check_shader_compiled(shader);
    const GLuint program = f->glCreateProgram();
    f->glAttachShader(program, shader);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        f->glBindFragDataLocation(program, GLuint(i), outputs[i].c_str());
    f->glLinkProgram(program);
    gl_check_error(__FILE__, __LINE__);
    // The program keeps the shader alive while attached; flagged for deletion, it goes with the program.
    f->glDeleteShader(shader);
    GLint linked = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        // The log has to be read before the program is deleted; that deletion also frees the
        // attached shader flagged above.
        const std::string log = info_log(f, program, true);
        f->glDeleteProgram(program);
        throw GLException("Shader link error: " + log);
    }
    return program;
}

// A file that cannot be opened throws std::runtime_error, while a compile or link failure throws
// GLException; a handler for the file error alone must tell them apart.
GLuint load_shader_file(const QString& path, const std::vector<std::string>& outputs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QObject::tr("Unable to open the shader file '%1'").arg(path).toStdString());
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // The named array keeps the bytes alive while the call below uses the bare pointer.
    const QByteArray source = stream.readAll().toUtf8();
    // As a C string: the text ends at its first zero byte.
    return create_fragment_program(source.constData(), outputs);
}

GLint gl_uniform_location(QOpenGLFunctions* f, GLuint program, const char* name)
{
    return f->glGetUniformLocation(program, name);
}

// The program must be in use, because glUniform1i writes to the current one. For unit 2 the
// sampler gets the value 2 and the texture is bound at GL_TEXTURE0 + 2, which stays the active
// unit afterwards. With a negative location nothing changes, neither the binding nor the active
// unit.
void bind_texture_uniform(GLenum target, QOpenGLFunctions* f, GLint location, int unit, GLuint texture)
{
    if (location < 0)
        return;
    f->glUniform1i(location, unit);
    f->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    f->glBindTexture(target, texture);
}

void bind_texture_uniform_2d(QOpenGLFunctions* f, GLint location, int unit, GLuint texture)
{
    bind_texture_uniform(GL_TEXTURE_2D, f, location, unit, texture);
}

void bind_texture_uniform_1d(QOpenGLFunctions* f, GLint location, int unit, GLuint texture)
{
    bind_texture_uniform(GL_TEXTURE_1D, f, location, unit, texture);
}

// Each step mixes the seed so far into the next, so the order of the values counts. The added
// constant makes a zero count too: {0} gives 0x9e3779b9, while an empty list gives 0. Different
// lists can still share a hash.
std::size_t shader_defines_hash(std::initializer_list<std::size_t> values)
{
    std::size_t seed = 0;
    for (std::size_t v : values)
        seed ^= v + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}

std::vector<std::pair<QString, QString>> Shader_BrushLine_Defines::GetDefines() const
{
    const auto& name = Singleton<detail::Shader_BrushLine_Params>::Instance().defines.GetName(0);
    return {{QString::fromStdString(name), QString::number(mValue, 10)}};
}

std::vector<std::pair<QString, QString>> Shader_BrushPaint_Defines::GetDefines() const
{
    const auto& names = Singleton<detail::Shader_BrushPaint_Params>::Instance().defines;
    // The numbers below are positions in the parameter object's list of names; reordering that
    // list would attach the values to the wrong defines.
    auto name = [&](unsigned i) { return QString::fromStdString(names.GetName(i)); };
    return {{name(4), QString::number(mLoadingType, 10)},
            {name(3), QString::number(int(mAmountMode), 10)},
            {name(0), QString::number(mLineMode, 10)},
            {name(1), QString::number(int(mSingleDab), 10)},
            {name(2), QString::number(int(mErase), 10)}};
}

// Works on its own copy of the source. The dot stops at the line end, so the rest of the line
// goes, a trailing comment included: with the pair N and 3, "#define N 0 // x" becomes "#define N
// 3".
QString shader_apply_defines(const QString& programName, QString source,
                             const std::vector<std::pair<QString, QString>>& defines)
{
    for (const auto& define : defines) {
        // The name goes in literally; our sources use no names that need quoting.
        const QRegularExpression pattern(QStringLiteral("#define[ \t]+%1.*").arg(define.first));
        // Without this test a missing line would leave the text unchanged, and the option would be
        // lost without notice.
        if (!pattern.match(source).hasMatch())
            throw GLException(QStringLiteral("The shader source of %1 has no #define line for %2.")
                                  .arg(programName, define.first)
                                  .toStdString());
        source.replace(pattern, QStringLiteral("#define %1 %2").arg(define.first, define.second));
    }
    return source;
}
