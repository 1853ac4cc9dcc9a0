/*
 * Checks the drawing, texture, blit and image-loading helpers by the pixels and the GL state they
 * leave behind. The first three tests run without a context: format lookup, index swap, and the
 * exception thrown when there is nothing to draw on. The others take a context from
 * GlContextFixture; Target makes a texture and leaves its framebuffer bound, a helper draws into
 * it, and Coverage reads it back for comparison with a mask from Box. Textures and framebuffers
 * made through the fixture are deleted in its TearDown.
 */
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_readback.h"
#include "gl/shader.h"
#include "gl_test_context.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLFunctions_4_3_Compatibility>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace {

TEST(GlFormats, PixelAndInternalFormatsFollowChannelsAndType)
{
    struct Case {
        int channels;
        GLenum type;
        GLenum pixel;
        GLint internal;
    };
    // The pixel format depends on the channel count alone, the internal format on type and count
    // together. So four channels of GL_BYTE still give GL_BGRA but an internal format of -1, while
    // 0 or 5 channels give -1 for both.
    const Case cases[] = {
        {4, GL_FLOAT, GL_BGRA, GL_RGBA32F},
        {3, GL_FLOAT, GL_BGR, GL_RGB32F},
        {2, GL_FLOAT, GL_RG, GL_RG32F},
        {1, GL_FLOAT, GL_RED, GL_R32F},
        {4, GL_UNSIGNED_BYTE, GL_BGRA, GL_RGBA8},
        {3, GL_UNSIGNED_BYTE, GL_BGR, GL_RGB8},
        {2, GL_UNSIGNED_BYTE, GL_RG, GL_RG8},
        {1, GL_UNSIGNED_BYTE, GL_RED, GL_R8},
        {4, GL_BYTE, GL_BGRA, -1},
        {1, GL_INT, GL_RED, -1},
        {0, GL_FLOAT, GLenum(-1), -1},
        {5, GL_UNSIGNED_BYTE, GLenum(-1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gl_pixel_format(c.channels), c.pixel) << c.channels;
        EXPECT_EQ(gl_internal_format(c.type, c.channels), c.internal) << c.channels << " " << c.type;
    }
}

TEST(GlPingPong, SwapsZeroAndOneAndRepairsOtherValues)
{
    // Each row holds current and other before the call, then the values expected after it. A pair
    // such as 7 and 3 is not swapped but set to 0 and 1.
    const int cases[][4] = {{0, 1, 1, 0}, {1, 0, 0, 1}, {7, 3, 0, 1}, {-1, -1, 0, 1}};
    for (const auto& c : cases) {
        int current = c[0];
        int other = c[1];
        swap_ping_pong(current, other);
        EXPECT_EQ(current, c[2]);
        EXPECT_EQ(other, c[3]);
    }
}

TEST(GlHelpersNoContext, DrawingWithoutAContextThrows)
{
    // The throws below mean something only if no context is current; the fixture's TearDown
    // releases its own for this reason too.
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_THROW(gl_draw_rect(BoundingBox<int>(0, 0, 1, 1)), GLException);
    EXPECT_THROW(gl_create_texture_2d(1, 1, 1, 4, GL_FLOAT, nullptr), GLException);
}

class GlHelpers : public GlContextFixture {
protected:
    // An 8 x 8 RGBA8 map, cleared to transparent black, bound with the one-unit-per-pixel projection.
    GLuint Target(int w = 8, int h = 8)
    {
        const GLuint t = NewTexture();
        // Null data gives a zeroed texture. NewFramebuffer then leaves the framebuffer over it
        // bound, so the clear and the test's later draws land in this texture.
        gl_create_texture_2d(t, w, h, 4, GL_UNSIGNED_BYTE, nullptr);
        NewFramebuffer({t});
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
        gl_set_ortho(w, h);
        // Without blending a fragment replaces the pixel, alpha included, and that alpha is what
        // Coverage looks at.
        f->glDisable(GL_BLEND);
        return t;
    }
    // Which pixels of the map are drawn (alpha non-zero), row 0 first.
    std::vector<int> Coverage(GLuint t, int w = 8, int h = 8)
    {
        // Four channels per pixel in BGRA order, so alpha is the fourth byte: pixel (2, 3) of an 8
        // wide map is number 26, its alpha byte 26 * 4 + 3 = 107.
        const auto bgra = gl_read_texture<std::uint8_t>(t, 4, w, h);
        std::vector<int> drawn;
        for (int i = 0; i < w * h; ++i)
            drawn.push_back(bgra[std::size_t(i) * 4 + 3] != 0 ? 1 : 0);
        return drawn;
    }
    // The expected mask, with both corners inclusive. Cells outside the map are left out, and
    // corners in reverse order, such as (1, 1, 0, 0), give a mask of zeros.
    static std::vector<int> Box(int x0, int y0, int x1, int y1, int w = 8, int h = 8)
    {
        std::vector<int> drawn(std::size_t(w * h), 0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    drawn[std::size_t(y * w + x)] = 1;
        return drawn;
    }
};

// The boxes are inclusive of all four sides; an empty box draws nothing; a box past the map is clipped.
TEST_F(GlHelpers, RectCoversItsInclusiveBox)
{
    struct Case {
        BoundingBox<int> box;
        std::vector<int> expected;
    };
    // The box to (8, 8) reaches one pixel past the map and must fill just 0 to 7. The default box
    // and the one with x0 = 5 beyond x1 = 2 are the empty ones.
    const Case cases[] = {
        {BoundingBox<int>(1, 2, 3, 5), Box(1, 2, 3, 5)}, {BoundingBox<int>(0, 0, 7, 7), Box(0, 0, 7, 7)},
        {BoundingBox<int>(0, 0, 8, 8), Box(0, 0, 7, 7)}, {BoundingBox<int>(4, 4, 4, 4), Box(4, 4, 4, 4)},
        {BoundingBox<int>(), Box(1, 1, 0, 0)},           {BoundingBox<int>(5, 1, 2, 3), Box(1, 1, 0, 0)},
    };
    const GLuint t = Target();
    for (const Case& c : cases) {
        // The cases share one texture, so without this clear the coverage of earlier boxes would
        // add up.
        f->glClear(GL_COLOR_BUFFER_BIT);
        // Alpha must be non-zero here, or Coverage would take the drawn pixels for empty ones.
        gl_legacy_functions()->glColor4ub(255, 255, 255, 255);
        gl_draw_rect(c.box);
        EXPECT_EQ(Coverage(t), c.expected)
            << c.box.x0 << "," << c.box.y0 << "," << c.box.x1 << "," << c.box.y1;
    }
    // The float form has exclusive extent.
    f->glClear(GL_COLOR_BUFFER_BIT);
    // From x 2 to 5 and y 1 to 3 with the far sides left out: columns 2 to 4 and rows 1 to 2. The
    // same numbers in the integer form would cover one more column and row.
    gl_draw_rect(BoundingBox<float>(2.0f, 1.0f, 5.0f, 3.0f));
    EXPECT_EQ(Coverage(t), Box(2, 1, 4, 2));
}

// The caller's enable state survives the quads, the blend function is left set, and gl_draw_texture gives
// the bound program back.
TEST_F(GlHelpers, DrawingLeavesTheCallersStateAsSpecified)
{
    const GLuint t = Target();
    auto* legacy = gl_legacy_functions();
    // Both switches are turned on and the blend function is set to something else than the quad's,
    // so a lost enable or an unset blend function shows in the checks after the draw.
    legacy->glEnable(GL_TEXTURE_2D);
    legacy->glEnable(GL_LINE_SMOOTH);
    legacy->glBlendFunc(GL_ONE, GL_ONE);
    gl_draw_quad(0, 0, 8, 8, true);
    EXPECT_TRUE(legacy->glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(legacy->glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // Debug colours: corner (x, y) red, then green, blue and cyan; the colour ends opaque white.
    const auto bgra = gl_read_texture<std::uint8_t>(t, 4, 8, 8);
    // Byte 2 is red in BGRA. The pixel's centre lies half a pixel inside the corner, where the
    // neighbouring corners' colours already mix in, hence bounds instead of exact values.
    EXPECT_GT(int(bgra[2]), 200); // red at the origin corner
    EXPECT_LT(int(bgra[1]), 60);
    GLfloat colour[4] = {};
    legacy->glGetFloatv(GL_CURRENT_COLOR, colour);
    // Four components of 1.0 each add up to 4.
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

    auto program = std::make_unique<ShaderTest>(QStringLiteral("Test"));
    program->Build(ShaderLoader::Instance().Load(ShaderName::test));
    // Bound before the draw, so that there is a program for the helper to give back.
    program->bind();
    const std::uint8_t texel[4] = {0, 0, 255, 255}; // BGRA: red
    const GLuint source = NewTexture();
    gl_create_texture_2d(source, 1, 1, 4, GL_UNSIGNED_BYTE, texel);
    // The framebuffer made by Target, bound again so the draw goes into its texture whatever the
    // steps in between left bound.
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    f->glClear(GL_COLOR_BUFFER_BIT);
    // A 4 x 2 picture around (4, 4) spans x 2 to 6 and y 3 to 5, which are pixels 2 to 5 and rows
    // 3 to 4.
    gl_draw_texture_centered(source, 4, 4, 4, 2);
    EXPECT_EQ(GLuint(Integer(GL_CURRENT_PROGRAM)), program->programId());
    EXPECT_TRUE(legacy->glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(Coverage(t), Box(2, 3, 5, 4));
    // The red byte of pixel (2, 3), at (3 * 8 + 2) * 4 + 2 = 106: the texel's colour arrives at
    // full strength.
    EXPECT_EQ(int(gl_read_texture<std::uint8_t>(t, 4, 8, 8)[(3 * 8 + 2) * 4 + 2]), 255);
    program->release();
}

// New maps start at zero in the asked format, with nearest filtering for 2D maps and linear for 1D
// lookup tables; formats without a texture kind are refused.
TEST_F(GlHelpers, TexturesAreZeroedAndFilteredByKind)
{
    const GLuint map = NewTexture();
    // Gives the texture another size, format and non-zero content first, so the zeros found later
    // come from the helper and not from fresh memory.
    f->glBindTexture(GL_TEXTURE_2D, map);
    const float junk[4] = {9, 9, 9, 9};
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, junk);
    gl_create_texture_2d(map, 3, 2, 3, GL_FLOAT, nullptr);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    auto* legacy = gl_legacy_functions();
    GLint internal = 0;
    GLint filter = 0;
    GLint wrap = 0;
    legacy->glBindTexture(GL_TEXTURE_2D, map);
    legacy->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    legacy->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    legacy->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    legacy->glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(internal, GL_RGB32F);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // 3 x 2 pixels of 3 channels: 18 floats.
    const auto values = gl_read_texture<float>(map, 3, 3, 2);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(values[std::size_t(i)], 0.0f);

    const GLuint lookup = NewTexture();
    gl_create_texture_1d(lookup, 16, 1, GL_UNSIGNED_BYTE, nullptr);
    legacy->glBindTexture(GL_TEXTURE_1D, lookup);
    legacy->glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    legacy->glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, &filter);
    legacy->glBindTexture(GL_TEXTURE_1D, 0);
    EXPECT_EQ(internal, GL_R8);
    EXPECT_EQ(filter, GL_LINEAR);

    // Signed bytes and five channels have no internal format. The calls must throw without leaving
    // an error in GL, which the last check reads.
    EXPECT_THROW(gl_create_texture_2d(map, 2, 2, 4, GL_BYTE, nullptr), GLException);
    EXPECT_THROW(gl_create_texture_1d(lookup, 2, 5, GL_FLOAT, nullptr), GLException);
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
}

// Each listed attachment lands in the same attachment of the draw framebuffer; others stay as they were.
TEST_F(GlHelpers, BlitCopiesEachListedAttachment)
{
    std::vector<GLuint> from, to;
    for (int i = 0; i < 3; ++i) {
        // Source i is filled with i + 1 in its first component, so each attachment can be told
        // from the others; the targets start at zero.
        const float value[4] = {float(i + 1), 0, 0, 1};
        from.push_back(NewTexture());
        std::vector<float> texels;
        for (int p = 0; p < 4; ++p)
            texels.insert(texels.end(), value, value + 4);
        gl_create_texture_2d(from.back(), 2, 2, 4, GL_FLOAT, texels.data());
        to.push_back(NewTexture());
        gl_create_texture_2d(to.back(), 2, 2, 4, GL_FLOAT, nullptr);
    }
    const GLuint source = NewFramebuffer(from);
    NewFramebuffer(to); // stays bound as the draw framebuffer
    // Attachment 1 is left out of the list, so its target must still read 0 while the others read
    // 1 and 3.
    gl_blit_color_attachments(source, 0, 0, 2, 2, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2});
    EXPECT_EQ(GLuint(Integer(GL_READ_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
    // Element 8 is the first component of the third pixel, the start of the second row of a 2 x 2
    // map.
    EXPECT_EQ(gl_read_texture<float>(to[0], 4, 2, 2)[8], 1.0f);
    EXPECT_EQ(gl_read_texture<float>(to[1], 4, 2, 2)[8], 0.0f);
    EXPECT_EQ(gl_read_texture<float>(to[2], 4, 2, 2)[8], 3.0f);
    // 0 names the context's default framebuffer object.
    gl_bind_framebuffer(*f, source);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), source);
    gl_bind_framebuffer(*f, 0);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
}

// The loaded texture holds the picture's colours in place (not red and blue traded); a file that is no
// picture is an error, not an empty texture.
TEST_F(GlHelpers, LoadTextureKeepsColoursAndRefusesNonImages)
{
    QTemporaryDir dir;
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 100, 50, 255));
    // One odd pixel in the last place shows flipped rows or columns, and its half alpha shows
    // colours multiplied by alpha.
    picture.setPixelColor(2, 1, QColor(1, 2, 3, 128));
    const QString path = dir.filePath("picture.png");
    ASSERT_TRUE(picture.save(path));
    int w = 0, h = 0;
    const GLuint t = gl_load_texture(path.toUtf8().constData(), &w, &h);
    // The helper makes this texture itself, so it is registered here for TearDown to delete.
    textures.push_back(t);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const auto bgra = gl_read_texture<std::uint8_t>(t, 4, 3, 2);
    EXPECT_EQ(std::vector<int>(bgra.get(), bgra.get() + 4), (std::vector<int>{50, 100, 200, 255}));
    // Pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20; its red 1, green 2, blue 3 come back as 3,
    // 2, 1.
    EXPECT_EQ(std::vector<int>(bgra.get() + 20, bgra.get() + 24), (std::vector<int>{3, 2, 1, 128}));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_THROW(gl_load_texture(junk.fileName().toUtf8().constData(), nullptr, nullptr), std::runtime_error);
}

} // namespace
