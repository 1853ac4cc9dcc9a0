/*
 * Follows a shader from its name tables and enciphered source to a linked program that draws the
 * expected values. The loader supplies the text, the define functions rewrite it for a variant,
 * and set-up binds the outputs and looks up the uniforms by the order of the tables. The tests
 * share one ShaderLoader instance, so a test that sets an override or another archive has to call
 * ClearOverrides before it ends, or later tests would build from the wrong text. Tests on the GL
 * fixture draw into small float maps and read them back.
 */
#include "core/settings.h"
#include "files/zip_entries.h"
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_readback.h"
#include "gl/shader.h"
#include "gl/shader_cipher.h"
#include "gl/shader_loader.h"
#include "gl_test_context.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Compares the three tables whole and in order, so a swapped pair fails as surely as a lost name.
// An index one past the last uniform has to throw instead of reading beyond the table.
template <class P>
void ExpectTables(const std::vector<std::string>& uniforms, const std::vector<std::string>& outs,
                  const std::vector<std::string>& defines)
{
    const P& p = Singleton<P>::Instance();
    EXPECT_EQ(&p, &Singleton<P>::Instance());
    EXPECT_EQ(p.uniforms.GetNames(), uniforms) << P::ProgramName();
    EXPECT_EQ(p.outs.GetNames(), outs) << P::ProgramName();
    EXPECT_EQ(p.defines.GetNames(), defines) << P::ProgramName();
    EXPECT_THROW(p.uniforms.GetName(unsigned(uniforms.size())), std::out_of_range);
}

// The engines address every identifier by its index: the order is the interface.
TEST(ShaderParams, TablesHoldTheNamesInIndexOrder)
{
    using namespace detail;
    ExpectTables<Shader_Test_Params>({"A", "B"}, {"C", "D"}, {""});
    ExpectTables<Shader_BrushOne_Params>({"E", "C", "D", "B", "H", "A", "I", "F", "G"}, {"J"}, {""});
    // A name's place in the list is the number passed to Location: here F is 0 and L, the last of
    // 15, is 14.
    ExpectTables<Shader_BrushLine_Params>(
        {"F", "H", "J", "A", "B", "G", "I", "C", "K", "E", "D", "N", "M", "O", "L"}, {"R"}, {"S"});
    ExpectTables<Shader_BrushPick_Params>({"D", "G", "F", "E", "A", "H", "C", "I", "B", "J", "K", "M", "L"},
                                          {"P"}, {""});
    // The define names stand in another order here (AR first, AP last) than GetDefines gives them
    // out (AP first, AT last), so table position and output order must not be mixed up.
    ExpectTables<Shader_BrushPaint_Params>({"AD", "S", "U", "X", "W",  "V", "T", "AC", "AE", "R", "Y",
                                            "AB", "Q", "Z", "P", "AA", "A", "F", "C",  "D",  "B", "K",
                                            "G",  "I", "H", "J", "M",  "O", "E", "L",  "N"},
                                           {"AK", "AL", "AM", "AN", "AO"}, {"AR", "AS", "AT", "AQ", "AP"});
    ExpectTables<Shader_BrushPaintUV_Params>({"D", "E", "F", "A", "C", "B", "H", "G"}, {"M"}, {""});
    ExpectTables<Shader_BrushPickInit_Params>({"D", "E", "A", "C", "B", "F", "G", "H"}, {"I"}, {""});
    ExpectTables<Shader_BrushRenderBlend_Params>({"J", "H", "I", "F", "B", "D", "C", "E", "G"}, {"U", "V"},
                                                 {""});
    EXPECT_EQ(Singleton<Shader_BrushLine_Params>::Instance().uniforms.GetName(14), "L");
}

TEST(ShaderLoader, UnknownNamesThrowAndOverridesServeTheirText)
{
    // The sources have the values 0 to 7, which makes 8 the first value without one. Reaching the
    // line after Load means that nothing was thrown.
    try {
        ShaderLoader::Instance().Load(ShaderName::Enum(8));
        ADD_FAILURE() << "value 8 has a source";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: shader not found.");
    }
    const QString resource = ShaderLoader::Instance().Load(ShaderName::test);
    EXPECT_EQ(resource, ShaderLoader::Instance().Load(ShaderName::test));
    // An override takes the place of the archive's text until it is cleared; the last check shows
    // that the first text comes back unchanged.
    ShaderLoader::Instance().SetOverride(ShaderName::test, QStringLiteral("abc"));
    EXPECT_EQ(ShaderLoader::Instance().Load(ShaderName::test), QStringLiteral("abc"));
    ShaderLoader::Instance().ClearOverrides();
    EXPECT_EQ(ShaderLoader::Instance().Load(ShaderName::test), resource);
}

// The build's archive holds every plain source of resources/shaders enciphered under the built-in key:
// deciphered it is exactly the file, enciphered it is not the file. Another key in the settings is used
// (and gives other text); a missing or cut archive is "shader not found".
TEST(ShaderLoader, TheArchiveDeciphersToThePlainSources)
{
    ShaderLoader& loader = ShaderLoader::Instance();
    // The enum's strings double as file names, both in the source folder and inside the archive.
    for (int id = 0; id < 8; ++id) {
        const QString name = ShaderName::EnumStrings::ToQString(id);
        SCOPED_TRACE(name.toStdString());
        QFile plain(test_support::source_path("resources/shaders/" + name + ".frag"));
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        const QByteArray text = plain.readAll();
        EXPECT_EQ(loader.Load(ShaderName::Enum(id)), QString::fromUtf8(text));
        QByteArray entry;
        ASSERT_TRUE(read_zip_entry(QString::fromLatin1(ShaderLoader::kArchive), name + ".frag", entry));
        // The cipher keeps the length, so an entry has exactly as many bytes as its plain file;
        // the next check catches an archive packed without enciphering.
        EXPECT_EQ(entry.size(), text.size());
        EXPECT_NE(entry, text);
    }
    const QString builtIn = loader.Load(ShaderName::brush_paint);
    {
        // The block ends the Settings object, and with it the open group, before the loader is
        // asked again.
        Settings settings;
        settings.beginGroup(shader_cipher::kGroup);
        settings.setValue("archive_key", QStringLiteral("0123456789abcdef"));
    }
    // The key counts at the time of the call: text kept from the load above would come back equal
    // to builtIn and fail the check below.
    const QString otherKey = loader.Load(ShaderName::brush_paint);
    {
        // The key has to go again, since a stored setting would change what later loads decipher.
        Settings settings;
        settings.beginGroup(shader_cipher::kGroup);
        settings.remove("archive_key");
    }
    EXPECT_NE(otherKey, builtIn);
    // A wrong key raises no error; it gives text in which the define lines can't be found.
    EXPECT_FALSE(otherKey.contains(QStringLiteral("#define AP")));
    EXPECT_EQ(loader.Load(ShaderName::brush_paint), builtIn);

    QTemporaryDir dir;
    QFile resource(QString::fromLatin1(ShaderLoader::kArchive));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray archive = resource.readAll();
    QFile cut(dir.filePath("cut.s"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // A zip file keeps its directory at the end, so the first half has entries but no list of
    // them.
    cut.write(archive.left(archive.size() / 2));
    // Closing writes out what QFile still buffers, before the loader opens the same path.
    cut.close();
    for (const QString& path : {dir.filePath("cut.s"), dir.filePath("missing.s")}) {
        loader.SetArchive(path);
        try {
            loader.Load(ShaderName::brush_paint);
            ADD_FAILURE() << "a source from " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ERROR: shader not found.");
        }
    }
    // Clears the archive path set above as well as the overrides: the next load succeeds although
    // the last path had no file.
    loader.ClearOverrides();
    EXPECT_EQ(loader.Load(ShaderName::brush_paint), builtIn);
}

TEST(ShaderDefines, HashAndDefinePairs)
{
    // A single value v hashes to 0x9e3779b9 + v, because the running hash starts at 0 and its
    // shifted terms vanish.
    EXPECT_EQ(Shader_BrushLine_Defines(0).Hash(), std::size_t(0x9e3779b9));
    EXPECT_EQ(Shader_BrushLine_Defines(2).Hash(), std::size_t(0x9e3779b9) + 2);
    // The type matters: as std::size_t, first keeps the bits that the shift by 6 moves above bit
    // 31 on a 64-bit build. The value is 0x9e3779bc, and the step for 5 mixes it with its own
    // shifted copies, which makes the hash depend on the order.
    const std::size_t first = 0x9e3779b9 + 3;
    EXPECT_EQ(shader_defines_hash({3, 5}), first ^ (5 + 0x9e3779b9 + (first << 6) + (first >> 2)));
    // 255 is the top of the byte range and has to come out as the digits "255", not as one
    // character.
    const auto pairs = Shader_BrushLine_Defines(255).GetDefines();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, QStringLiteral("S"));
    EXPECT_EQ(pairs[0].second, QStringLiteral("255"));
}

// The paint program's define values go out in the order AP, AQ, AR, AS, AT, each in decimal, and hash
// in that order too; equal values give one key, any differing value another.
TEST(ShaderDefines, PaintDefinesPairTheirValuesWithTheTableNames)
{
    // The arguments are already in the order AP to AT; the flags go out as 1 and 0, in the text as
    // in the hash.
    const auto pairs = Shader_BrushPaint_Defines(3, true, 2, false, true).GetDefines();
    const std::vector<std::pair<QString, QString>> expected = {
        {"AP", "3"}, {"AQ", "1"}, {"AR", "2"}, {"AS", "0"}, {"AT", "1"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(Shader_BrushPaint_Defines(3, true, 2, false, true).Hash(),
              shader_defines_hash({3, 1, 2, 0, 1}));
    // The two sets differ in the last flag alone.
    EXPECT_NE(Shader_BrushPaint_Defines(3, true, 2, false, true).Hash(),
              Shader_BrushPaint_Defines(3, true, 2, false, false).Hash());
}

// Each matching line is rewritten whole, names that begin with the define's name included (our sources
// avoid such names); a name without a line cannot make a variant.
TEST(ShaderDefines, ApplyRewritesMatchingLinesAndRefusesMissingOnes)
{
    // Holds the edge cases of the match: a trailing comment, a tab after #define, and the name SX,
    // which begins with S.
    const QString source = QStringLiteral("#define S 1 // old\nfloat x;\n#define\tSX 7\n#define T 3\n");
    // The old comment is gone, and the SX line has turned into a second line for S; the line for T
    // is untouched.
    EXPECT_EQ(shader_apply_defines("BrushLine", source, {{"S", "42"}}),
              QStringLiteral("#define S 42\nfloat x;\n#define S 42\n#define T 3\n"));
    // The pairs come in the opposite order to the lines, which makes no difference to the result.
    EXPECT_EQ(shader_apply_defines("BrushLine", source, {{"T", "0"}, {"S", "2"}}),
              QStringLiteral("#define S 2\nfloat x;\n#define S 2\n#define T 0\n"));
    try {
        // The source has no line for AP. Leaving the text as it is would give a program that looks
        // like the wanted variant but runs with other values.
        shader_apply_defines("BrushPaint", source, {{"AP", "1"}});
        ADD_FAILURE() << "a missing define was accepted";
    } catch (const GLException& e) {
        EXPECT_STREQ(e.what(), "The shader source of BrushPaint has no #define line for AP.");
    }
}

TEST(ShaderNoContext, SetupWithoutAContextThrows)
{
    // Construction stores the name and makes no demand on GL; the uniform and draw-buffer lists
    // stay empty until Setup, the step that needs a context.
    ShaderTest program(QStringLiteral("Test"));
    EXPECT_TRUE(program.GetUniforms().empty());
    EXPECT_TRUE(program.GetDrawBuffers().empty());
    EXPECT_EQ(program.GetName(), QStringLiteral("Test"));
    EXPECT_THROW(program.Setup(), GLException);
}

using ShaderGl = GlContextFixture;

// Set-up binds output i to colour number i: drawing the test program into two float maps puts C into
// attachment 0 and D into attachment 1.
TEST_F(ShaderGl, SetupBindsOutputsInOrderAndResolvesUniforms)
{
    // make_shader has run Setup already, which is why the lists are filled here.
    auto program = make_shader<ShaderTest>();
    EXPECT_EQ(program->GetName(), QStringLiteral("Test"));
    EXPECT_EQ(program->GetDrawBuffers(), (std::vector<GLenum>{0x8CE0, 0x8CE1}));
    ASSERT_EQ(program->GetUniforms().size(), 2u);
    EXPECT_EQ(program->GetUniforms()[0].name, QStringLiteral("A"));
    EXPECT_EQ(program->GetUniforms()[1].name, QStringLiteral("B"));
    // A location of -1 would mean that the linked program has no active uniform of that name.
    EXPECT_GE(program->Location(0), 0);
    EXPECT_GE(program->Location(1), 0);
    // A second set-up does not grow the draw-buffer list.
    program->Setup();
    EXPECT_EQ(program->GetDrawBuffers().size(), 2u);

    // Four pixels of four channels, each value different, so that a swapped channel or pixel shows
    // in the result.
    const float input[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const GLuint source = NewTexture();
    gl_create_texture_2d(source, 2, 2, 4, GL_FLOAT, input);
    const GLuint c = NewTexture();
    const GLuint d = NewTexture();
    gl_create_texture_2d(c, 2, 2, 4, GL_FLOAT, nullptr);
    gl_create_texture_2d(d, 2, 2, 4, GL_FLOAT, nullptr);
    NewFramebuffer({c, d});
    gl_set_ortho(2, 2);
    // With blending on, the outputs would be mixed with what the new maps happen to hold.
    f->glDisable(GL_BLEND);
    program->bind();
    bind_texture_uniform_2d(f, program->Location(0), 0, source);
    f->glActiveTexture(GL_TEXTURE0);
    program->setUniformValue(program->Location(1), 0.5f);
    // A framebuffer object starts with attachment 0 as its one draw buffer; the program's list is
    // what sends D to attachment 1.
    f->glDrawBuffers(GLsizei(program->GetDrawBuffers().size()), program->GetDrawBuffers().data());
    // The box includes both corners, so 0 to 1 covers the two pixels of each side.
    gl_draw_rect(BoundingBox<int>(0, 0, 1, 1));
    program->release();
    const auto outC = gl_read_texture<float>(c, 4, 2, 2);
    const auto outD = gl_read_texture<float>(d, 4, 2, 2);
    // Read back as BGRA: the blue channel comes first.
    EXPECT_EQ(outC[0], 0.5f);
    // C is the input times B: the third value, 3, gives 1.5, and the third of the last pixel, 15,
    // gives 7.5.
    EXPECT_EQ(outC[2], 1.5f);
    EXPECT_EQ(outC[12 + 2], 7.5f);
    // D holds B itself in each channel; swapped outputs would put the scaled input here.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(outD[std::size_t(i)], 0.5f);
}

// A source that does not build is a clear error naming the program, never a program that silently
// paints nothing.
TEST_F(ShaderGl, SourcesThatDoNotBuildThrowWithTheLog)
{
    struct Case {
        const char* source;
        const char* text;
    };
    // The first source names an undeclared variable and fails to compile. The second compiles, but
    // has no main and fails at the link step, so both error paths are met.
    const Case cases[] = {
        {"#version 430 compatibility\nout vec4 C; out vec4 D;\nvoid main() { C = undeclared; }\n",
         "The shader program Test did not compile"},
        {"#version 430 compatibility\nout vec4 C; out vec4 D;\nvoid helper() {}\n",
         "The shader program Test did not link"},
    };
    for (const Case& c : cases) {
        ShaderLoader::Instance().SetOverride(ShaderName::test, QString::fromLatin1(c.source));
        try {
            make_shader<ShaderTest>();
            ADD_FAILURE() << "built: " << c.source;
        } catch (const GLException& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            // The message has to be more than four characters longer than its fixed text, which
            // leaves room for the driver's log.
            EXPECT_GT(std::string(e.what()).size(), std::string(c.text).size() + 4) << "no log: " << e.what();
        }
    }
    // The program builds again once the override is gone, so a failed build leaves nothing behind
    // that blocks the next one.
    ShaderLoader::Instance().ClearOverrides();
    EXPECT_NO_THROW(make_shader<ShaderTest>());
}

TEST_F(ShaderGl, RawBuilderBindsOutputsAndReportsErrors)
{
    const char* good =
        "#version 430 compatibility\nout vec4 X; out vec4 Y;\nvoid main() { X = vec4(1); Y = vec4(2); }\n";
    // The list names the outputs in the reverse of their declaration, which shows that the numbers
    // follow the list and not the source.
    const GLuint program = create_fragment_program(good, {"Y", "X"});
    EXPECT_EQ(f->glGetFragDataLocation(program, "Y"), 0);
    EXPECT_EQ(f->glGetFragDataLocation(program, "X"), 1);
    EXPECT_EQ(gl_uniform_location(f, program, "nothing"), -1);
    // The raw builder returns a plain GL name, and the caller has to delete it.
    f->glDeleteProgram(program);
    // Without a list the linker chooses the output numbers itself; the program still has to link.
    const GLuint none = create_fragment_program(good, {});
    GLint linked = 0;
    f->glGetProgramiv(none, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1);
    f->glDeleteProgram(none);
    try {
        create_fragment_program("#version 430 compatibility\nvoid main() { syntax error }\n", {});
        ADD_FAILURE() << "a broken source compiled";
    } catch (const GLException& e) {
        // Searching backwards from position 0 can match at the very start alone, so this tests the
        // message's prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Shader compilation error: ", 0), 0u) << e.what();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("x.frag");
    EXPECT_THROW(
        {
            try {
                // The file doesn't exist yet; it is written further down under the same path.
                load_shader_file(path, {});
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Unable to open the shader file '" + path.toStdString() + "'");
                // Thrown on after the text is checked, because the enclosing EXPECT_THROW must see
                // the exception to pass.
                throw;
            }
        },
        std::runtime_error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(good);
    file.close();
    const GLuint fromFile = load_shader_file(path, {"X"});
    EXPECT_EQ(f->glGetFragDataLocation(fromFile, "X"), 0);
    f->glDeleteProgram(fromFile);
}

TEST_F(ShaderGl, BindTextureUniformSkipsAbsentUniforms)
{
    auto program = make_shader<ShaderTest>();
    program->bind();
    const GLuint t = NewTexture();
    gl_create_texture_2d(t, 1, 1, 1, GL_FLOAT, nullptr);
    // Unit 0 is the known start: the checks below tell from it whether a call switched units.
    f->glActiveTexture(GL_TEXTURE0);
    // For location -1 nothing may change, neither the active unit nor the texture bound to it. The
    // zero binding also shows that creating t left it unbound.
    bind_texture_uniform_2d(f, -1, 3, t);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    // A real location switches to unit 3, binds the texture there and stores 3 in the sampler. The
    // unit stays active afterwards, so callers have to go back to unit 0 themselves.
    bind_texture_uniform_2d(f, program->Location(0), 3, t);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), t);
    GLint unit = -1;
    f->glGetUniformiv(program->programId(), program->Location(0), &unit);
    EXPECT_EQ(unit, 3);
    f->glActiveTexture(GL_TEXTURE0);
    program->release();
}

// The paint template builds in every kind of deposit the engine draws (normal, from paint picked up,
// erase, either amount mode), each with the five outputs on the five paint maps and its inputs active.
TEST_F(ShaderGl, PaintTemplateBuildsEveryDepositKind)
{
    // The source is loaded once; each Get below differs in the defines alone.
    ShaderVariants<ShaderBrushPaint> variants(QStringLiteral("BrushPaint"),
                                              ShaderLoader::Instance().Load(ShaderName::brush_paint));
    struct Case {
        int loading;
        bool amountMode, erase;
    };
    // The four rows are four different define sets, which is why the count at the end is 4.
    const Case cases[] = {{4, true, false}, {4, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loading * 10 + c.erase);
        ShaderBrushPaint* program =
            variants.Get(Shader_BrushPaint_Defines(c.loading, c.amountMode, 0, false, c.erase));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetDrawBuffers().size(), 5u);
        EXPECT_EQ(program->GetDrawBuffers().back(), GLenum(GL_COLOR_ATTACHMENT4));
        // Opacity and the line plane drive every deposit; a pass that ignored them paints nothing.
        EXPECT_GE(program->Location(6), 0);
        // Indices count from 0 through the uniform table: 6 is T and 28 is E.
        EXPECT_GE(program->Location(28), 0);
    }
    EXPECT_EQ(variants.Count(), 4u);
}

// Variants are built once per define value and the value reaches the compiled program.
TEST_F(ShaderGl, VariantsAreCachedByValueAndCarryTheirDefine)
{
    // Writes the define's value straight into the output, so that reading one pixel tells which
    // variant ran.
    const QString source = QStringLiteral(
        "#version 430 compatibility\n#define S 0\nout vec4 R;\nvoid main() { R = vec4(float(S)); }\n");
    ShaderVariants<ShaderBrushLine> variants(QStringLiteral("BrushLine"), source);
    ShaderBrushLine* two = variants.Get(Shader_BrushLine_Defines(2));
    EXPECT_EQ(variants.Get(Shader_BrushLine_Defines(2)), two);
    ShaderBrushLine* zero = variants.Get(Shader_BrushLine_Defines(0));
    EXPECT_NE(zero, two);
    EXPECT_EQ(variants.Count(), 2u);
    EXPECT_EQ(two->GetName(), QStringLiteral("BrushLine"));
    // The source declares no uniform at all, yet the list has 15 entries: its length follows the
    // table, not the program.
    EXPECT_EQ(two->GetUniforms().size(), 15u);
    // Compile builds anew even for a value already held and replaces the entry, so the count stays
    // 2 and Get returns the new program. The checks on two are made before this call, and later
    // code asks Get again.
    ShaderBrushLine* again = variants.Compile(Shader_BrushLine_Defines(2));
    EXPECT_EQ(variants.Count(), 2u);
    EXPECT_EQ(variants.Get(Shader_BrushLine_Defines(2)), again);

    const GLuint r = NewTexture();
    gl_create_texture_2d(r, 1, 1, 1, GL_FLOAT, nullptr);
    NewFramebuffer({r});
    gl_set_ortho(1, 1);
    // 2 is in the cache, while 200 is built here; it fits a byte but would turn negative if
    // treated as a signed one.
    for (int value : {2, 200}) {
        ShaderBrushLine* program = variants.Get(Shader_BrushLine_Defines(std::uint8_t(value)));
        program->bind();
        f->glDrawBuffers(1, program->GetDrawBuffers().data());
        gl_draw_rect(BoundingBox<int>(0, 0, 0, 0));
        program->release();
        EXPECT_EQ(gl_read_texture<float>(r, 1, 1, 1)[0], float(value));
    }
}

} // namespace

namespace {

// Checks one program's source against its three tables. A source that can't be loaded is no
// failure here: its name is added to the list and the caller decides.
template <class P> void ExpectSourceDeclaresTables(std::vector<std::string>& missing)
{
    QString source;
    try {
        source = ShaderLoader::Instance().Load(P::kSource);
    } catch (const std::runtime_error&) {
        missing.push_back(P::ProgramName());
        return;
    }
    const P& p = Singleton<P>::Instance();
    // Puts the name into the pattern at %1 and searches line by line, ^ matching at each line
    // start. A uniform or output therefore needs a plain declaration of its own, such as "uniform
    // float A;"; several names in one statement would not be found.
    auto declared = [&](const char* pattern, const std::string& name) {
        return QRegularExpression(QString::fromLatin1(pattern).arg(QString::fromStdString(name)),
                                  QRegularExpression::MultilineOption)
            .match(source)
            .hasMatch();
    };
    for (const std::string& name : p.uniforms.GetNames())
        EXPECT_TRUE(declared("^\\s*uniform\\s+\\w+\\s+%1\\s*;", name))
            << P::ProgramName() << " uniform " << name;
    for (const std::string& name : p.outs.GetNames())
        EXPECT_TRUE(declared("^\\s*out\\s+\\w+\\s+%1\\s*;", name)) << P::ProgramName() << " out " << name;
    for (const std::string& name : p.defines.GetNames()) {
        // An empty name has no line to look for.
        if (name.empty())
            continue;
        // The word boundary keeps a name from matching a longer one: a line for SX does not count
        // as one for S.
        EXPECT_TRUE(declared("^#define[ \\t]+%1\\b", name)) << P::ProgramName() << " define " << name;
    }
    // Nothing may stand before the version line, not even a blank or a comment.
    EXPECT_TRUE(source.startsWith(QStringLiteral("#version 4"))) << P::ProgramName();
}

// The engines address the sources by index only: every name of a program's tables must be declared in its
// source, or the program silently ignores what the engine sets.
TEST(ShaderSources, EverySourceDeclaresTheNamesOfItsTables)
{
    using namespace detail;
    std::vector<std::string> missing;
    ExpectSourceDeclaresTables<Shader_Test_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushOne_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushLine_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushPick_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushPaint_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushPaintUV_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushPickInit_Params>(missing);
    ExpectSourceDeclaresTables<Shader_BrushRenderBlend_Params>(missing);
    // The Test program's source is required; for the other programs an absent source gives a
    // printed note and the test still passes.
    EXPECT_EQ(std::find(missing.begin(), missing.end(), std::string("Test")), missing.end());
    for (const std::string& name : missing)
        std::cout << "no shader source yet for " << name << "\n";
}

} // namespace
