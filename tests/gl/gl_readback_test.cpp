/*
 * Checks reading textures and framebuffers back into memory: channel order, size limits, placement
 * of a box in a larger buffer, and the bindings and pack state left afterwards. Texture and
 * Framebuffer upload known RGBA values, mostly from pattern, and the tests compare them with the
 * blue-first result. Destinations are often filled with a marker value beforehand, so a write
 * outside the asked area is seen.
 */
#include "gl/gl_readback.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A real context (Mesa under Xvfb in CI), made by the engines' helper.
class GlReadbackTest : public GlContextFixture {
protected:
    // Here format and type describe the data passed in, internalFormat how GL stores it.
    // NewTexture registers the texture for deletion in TearDown.
    GLuint Texture(GLint internalFormat, int w, int h, GLenum format, GLenum type, const void* data)
    {
        const GLuint t = NewTexture();
        f->glBindTexture(GL_TEXTURE_2D, t);
        // The rows of data follow each other without padding; with GL's default alignment of 4 a
        // row of 3 bytes would be taken as 4.
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        f->glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, data);
        f->glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }

    // A framebuffer over an RGBA8 texture holding the given straight RGBA bytes.
    GLuint Framebuffer(int w, int h, const std::vector<std::uint8_t>& rgba)
    {
        const GLuint fb = NewFramebuffer({Texture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data())});
        // Unbound again, so a read has to find the framebuffer by its name and not through the
        // current binding.
        f->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
        return fb;
    }
};

// Pixel (x, y) of the test framebuffers: distinct bytes per channel.
std::vector<std::uint8_t> pattern(int w, int h)
{
    // Pixel (1, 0) is 11, 2, 4, 201. The bytes stay distinct for the small sizes used here; red
    // would wrap from x = 26 on.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(10 * x + 1), std::uint8_t(10 * y + 2),
                                     std::uint8_t(x + y + 3), std::uint8_t(200 + x)});
    return rgba;
}

} // namespace

TEST_F(GlReadbackTest, TextureChannelsComeBlueFirst)
{
    // Two RGB pixels, (1, 0, 0) and (0.25, 0.5, 0.75); read with three channels, each comes back
    // reversed.
    const float texels[] = {1.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f};
    const GLuint t = Texture(GL_RGB32F, 2, 1, GL_RGB, GL_FLOAT, texels);
    auto three = gl_read_texture<float>(t, 3, 2, 1);
    EXPECT_EQ(std::vector<float>(three.get(), three.get() + 6),
              (std::vector<float>{0.0f, 0.0f, 1.0f, 0.75f, 0.5f, 0.25f}));
    // One channel means red, not the blue that comes first in the wider reads.
    auto one = gl_read_texture<float>(t, 1, 2, 1);
    EXPECT_EQ(one[0], 1.0f);
    EXPECT_EQ(one[1], 0.25f);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);

    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const GLuint b = Texture(GL_RGBA8, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    std::uint8_t out[8] = {};
    ASSERT_TRUE(gl_read_texture_into<std::uint8_t>(b, 4, 2, 1, out));
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST_F(GlReadbackTest, TextureLargerThanTheDestinationIsRefused)
{
    // The texture has 16 elements. A read stated as 2 x 2 must return false and leave the four
    // markers of -1 alone, as GL itself would write the whole level.
    std::vector<float> texels(4 * 4, 0.5f);
    const GLuint t = Texture(GL_R32F, 4, 4, GL_RED, GL_FLOAT, texels.data());
    // Exactly the stated 2 x 2 elements; glGetTexImage would write 16.
    std::vector<float> small(4, -1.0f);
    EXPECT_FALSE(gl_read_texture_into<float>(t, 1, 2, 2, small.data()));
    EXPECT_EQ(small, std::vector<float>(4, -1.0f));
    std::vector<float> fits(16, -1.0f);
    EXPECT_TRUE(gl_read_texture_into<float>(t, 1, 4, 4, fits.data()));
    EXPECT_EQ(fits, texels);
}

TEST_F(GlReadbackTest, WholeFramebufferReads)
{
    const int w = 3, h = 2;
    const auto rgba = pattern(w, h);
    const GLuint fb = Framebuffer(w, h, rgba);
    auto bytes = gl_read_framebuffer<std::uint8_t>(fb, GL_COLOR_ATTACHMENT0, 4, w, h);
    for (int i = 0; i < w * h; ++i) {
        // Source bytes are RGBA and the result BGRA, so bytes 0 and 2 change places while green
        // and alpha stay.
        EXPECT_EQ(bytes[i * 4 + 0], rgba[i * 4 + 2]) << i;
        EXPECT_EQ(bytes[i * 4 + 1], rgba[i * 4 + 1]) << i;
        EXPECT_EQ(bytes[i * 4 + 2], rgba[i * 4 + 0]) << i;
        EXPECT_EQ(bytes[i * 4 + 3], rgba[i * 4 + 3]) << i;
    }
    auto floats = gl_read_framebuffer<float>(fb, GL_COLOR_ATTACHMENT0, 1, w, h);
    // A float read of a byte texture is scaled to 0..1: red of pixel (1, 0) is 11, so 11 / 255,
    // about 0.043.
    EXPECT_FLOAT_EQ(floats[1], rgba[4] / 255.0f);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
}

TEST_F(GlReadbackTest, BoxReadLandsInPlaceAndRestoresState)
{
    const int w = 6, h = 4;
    const auto rgba = pattern(w, h);
    const GLuint fb = Framebuffer(w, h, rgba);
    const GLuint other = Framebuffer(1, 1, pattern(1, 1));
    // Something other than the default object is bound, so restoring the caller's binding can be
    // told from binding the default.
    f->glBindFramebuffer(GL_FRAMEBUFFER, other);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);

    // Destination rows are 8 pixels long, the framebuffer's 6. A pixel keeps its own coordinates
    // in the destination: (2, 1) goes to byte (1 * 8 + 2) * 4 = 40, not to the start of the
    // buffer.
    const int rowLength = 8;
    const BoundingBox<int> box(2, 1, 4, 2);
    std::vector<std::uint8_t> dst(std::size_t(rowLength) * h * 4, 0xEE);
    gl_read_framebuffer_box_into<std::uint8_t>(fb, GL_COLOR_ATTACHMENT0, 4, rowLength, dst.data(), box);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rowLength; ++x) {
            const std::uint8_t* p = &dst[(std::size_t(y) * rowLength + x) * 4];
            if (box.Contains(x, y)) {
                const std::uint8_t* s = &rgba[(std::size_t(y) * w + x) * 4];
                EXPECT_EQ(p[0], s[2]) << x << "," << y;
                EXPECT_EQ(p[3], s[3]) << x << "," << y;
            } else {
                // The pattern's blue is at most 11 here, so a stray pixel cannot pass for the
                // marker.
                EXPECT_EQ(p[0], 0xEE) << x << "," << y;
            }
        }
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), other);
    EXPECT_EQ(Integer(GL_PACK_ROW_LENGTH), 0);
    EXPECT_EQ(Integer(GL_PACK_SKIP_PIXELS), 0);
    EXPECT_EQ(Integer(GL_PACK_SKIP_ROWS), 0);
    // The alignment ends at 1, not at the 4 set before the call: pack state is reset to fixed
    // values, and just the framebuffer binding is given back.
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 1);

    // An empty box changes nothing but still resets the pack state and the binding.
    std::vector<std::uint8_t> untouched(16, 0xAB);
    // A leftover row length, to show that the reset also happens when there is nothing to read.
    f->glPixelStorei(GL_PACK_ROW_LENGTH, 3);
    gl_read_framebuffer_box_into<std::uint8_t>(fb, GL_COLOR_ATTACHMENT0, 4, 2, untouched.data(),
                                               BoundingBox<int>());
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 0xAB));
    EXPECT_EQ(Integer(GL_PACK_ROW_LENGTH), 0);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), other);
}

TEST_F(GlReadbackTest, AllocatingBoxReadHoldsTheRowsItFills)
{
    const int w = 6, h = 4;
    const auto rgba = pattern(w, h);
    const GLuint fb = Framebuffer(w, h, rgba);
    const BoundingBox<int> box(3, 2, 5, 3);
    const int rowLength = 6;
    // The extent counts from the buffer's start, not the box's corner: up to row 3, column 5
    // inclusive, times 4 channels, is 96 elements.
    EXPECT_EQ(gl_box_read_extent(4, rowLength, box), (3 * 6 + 5 + 1) * 4);
    // Sized for the rows the read fills: the sanitizer would see an overrun otherwise.
    auto bytes = gl_read_framebuffer_box<std::uint8_t>(fb, GL_COLOR_ATTACHMENT0, 4, rowLength, box);
    // The last pixel of the box, at element 92; its red at 94 is the final channel but one of the
    // buffer.
    const std::size_t last = (std::size_t(3) * rowLength + 5) * 4;
    EXPECT_EQ(bytes[last + 2], rgba[(3 * w + 5) * 4 + 0]);
    // Pixel (0, 0) lies outside the box, and the allocated buffer holds zero there.
    EXPECT_EQ(bytes[0], 0);
    auto floats = gl_read_framebuffer_box<float>(fb, GL_COLOR_ATTACHMENT0, 1, rowLength, box);
    EXPECT_FLOAT_EQ(floats[2 * rowLength + 3], rgba[(2 * w + 3) * 4] / 255.0f);
}

TEST_F(GlReadbackTest, FramebufferZeroIsTheDefaultObject)
{
    const GLuint other = Framebuffer(1, 1, pattern(1, 1));
    f->glBindFramebuffer(GL_FRAMEBUFFER, other);
    f->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<std::uint8_t> dst(4, 0x55);
    // The offscreen surface's default framebuffer: whatever it holds, the call reads there, not from the
    // bound object, and binds the default object again afterwards.
    gl_read_framebuffer_into<std::uint8_t>(0, GL_BACK, 4, 1, 1, dst.data());
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
    // Unlike the box read, this one does not give back the caller's framebuffer: other was bound
    // before the call.
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
}
