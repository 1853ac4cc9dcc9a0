/*
 * Sets up projections, draws quads, defines and loads textures and copies framebuffer attachments
 * for the context current in the calling thread. The function object is fetched anew through
 * gl_legacy_functions, not cached, so a change of context needs no notice here. Rectangles and
 * plain quads end in one immediate-mode routine, projections in another. The texture makers check
 * channel count and type against the two format tables before they touch GL state, and the file
 * loader uploads through the 2D maker.
 */
#include "gl/gl_helpers.h"

#include "core/array_limits.h"
#include "gl/gl_exception.h"

#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_3_Compatibility>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Bytes per component. Whatever is not GL_FLOAT counts as one byte, which holds because
// check_formats has run before zeros asks.
std::size_t component_size(GLenum type)
{
    return type == GL_FLOAT ? 4 : 1;
}

void set_ortho(int width, int height, double left, double right, double bottom, double top)
{
    auto* f = gl_legacy_functions();
    f->glViewport(0, 0, width, height);
    f->glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the matrix already there, so without this reset successive calls would
    // pile up their projections.
    f->glLoadIdentity();
    f->glOrtho(left, right, bottom, top, -1.0, 1.0);
    f->glMatrixMode(GL_MODELVIEW);
}

// One quad, corners in the order (x, y), (x + w, y), (x + w, y + h), (x, y + h), each in its colour
// when colours are given; texturing and line smoothing are off for it.
void draw_quad(float x, float y, float w, float h, const GLubyte (*colours)[4] = nullptr)
{
    auto* f = gl_legacy_functions();
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // GL_ENABLE_BIT saves the enable flags alone: glPopAttrib undoes the two glDisable calls
    // below, but the blend function and the current colour stay as set here.
    f->glPushAttrib(GL_ENABLE_BIT);
    f->glDisable(GL_TEXTURE_2D);
    f->glDisable(GL_LINE_SMOOTH);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // A vertex takes the colour current when it is issued, so the colour has to come first.
        if (colours)
            f->glColor4ubv(colours[i]);
        f->glVertex2f(corners[i][0], corners[i][1]);
    }
    f->glEnd();
    f->glPopAttrib();
}

// Zero-filled bytes for a texture defined without data; a size beyond the array limit is refused.
std::vector<std::uint8_t> zeros(std::int64_t texels, int channels, GLenum type)
{
    // The 64-bit first factor keeps the whole product in 64 bits: 32768 x 32768 texels of four
    // floats are 17179869184 bytes, far beyond an int.
    const std::int64_t bytes = texels * channels * std::int64_t(component_size(type));
    // A zero or negative size gives an empty vector, which the callers turn into a null data
    // pointer for GL to judge.
    if (bytes <= 0)
        return {};
    check_array_length(std::size_t(bytes));
    return std::vector<std::uint8_t>(std::size_t(bytes), 0);
}

// Both lookups must succeed: five channels fail in each, while GL_BYTE with four channels has a
// pixel format and fails only for want of an internal one.
void check_formats(GLenum type, int channels)
{
    if (gl_pixel_format(channels) == GLenum(-1) || gl_internal_format(type, channels) == -1)
        throw GLException(QStringLiteral("No texture format for %1 channels of type 0x%2.")
                              .arg(channels)
                              .arg(type, 0, 16)
                              .toStdString());
}

} // namespace

QOpenGLFunctions_4_3_Compatibility* gl_legacy_functions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Null covers two cases, no current context and a context that cannot offer these functions;
    // both end in the same exception.
    auto* f = context ? context->versionFunctions<QOpenGLFunctions_4_3_Compatibility>() : nullptr;
    if (!f)
        throw GLException("No current OpenGL 4.3 compatibility context.");
    return f;
}

void gl_set_ortho_top_left(int width, int height)
{
    // Bottom and top are swapped to turn the y axis over: for a height of 480, bottom is 480 and
    // top is 0, so y = 0 lies on the upper edge.
    set_ortho(width, height, 0, width, height, 0);
}

void gl_set_ortho(int width, int height, int extentX, int extentY)
{
    set_ortho(width, height, 0, extentX, 0, extentY);
}

void gl_set_ortho(int width, int height)
{
    set_ortho(width, height, 0, width, 0, height);
}

void gl_set_ortho_unit(int width, int height)
{
    set_ortho(width, height, 0, 1, 0, 1);
}

void gl_draw_rect(const BoundingBox<int>& box)
{
    // An empty box still passes through draw_quad, so the blend function is set whether or not
    // anything is covered.
    const bool empty = box.IsEmpty();
    // In 64 bits: the widest box of ints is one more than an int holds.
    const float w = empty ? 0.0f : float(std::int64_t(box.x1) - box.x0 + 1);
    // Both ends count: y0 = 10 and y1 = 19 give a height of 10.
    const float h = empty ? 0.0f : float(std::int64_t(box.y1) - box.y0 + 1);
    draw_quad(float(box.x0), float(box.y0), w, h);
}

void gl_draw_rect(const BoundingBox<float>& box)
{
    // Only reversed corners count as empty. No one is added here, so x from 2.0 to 5.5 is 3.5
    // wide.
    const bool empty = box.x0 > box.x1 || box.y0 > box.y1;
    draw_quad(box.x0, box.y0, empty ? 0.0f : box.x1 - box.x0, empty ? 0.0f : box.y1 - box.y0);
}

void gl_draw_quad(float x, float y, float width, float height, bool debugColors)
{
    if (!debugColors) {
        draw_quad(x, y, width, height);
        return;
    }
    static const GLubyte colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 255, 255, 127}};
    draw_quad(x, y, width, height, colours);
    // glPopAttrib in draw_quad does not bring the colour back, so without this the last corner's
    // half-transparent cyan would tint whatever is drawn next.
    gl_legacy_functions()->glColor4ub(255, 255, 255, 255);
}

void gl_draw_texture(GLuint texture, float x, float y, float width, float height)
{
    auto* f = gl_legacy_functions();
    // The bound program is remembered because fixed-function texturing works only with program 0.
    // The texture binding is not remembered: it ends as 0.
    GLint program = 0;
    f->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    f->glUseProgram(0);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glPushAttrib(GL_ENABLE_BIT);
    f->glEnable(GL_TEXTURE_2D);
    f->glDisable(GL_LINE_SMOOTH);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f->glBegin(GL_QUADS);
    // Texture coordinate (0, 0) goes to (x, y), so the first row of the texture data is at the top
    // under gl_set_ortho_top_left and at the bottom under the upward projections.
    f->glTexCoord2f(0, 0);
    f->glVertex2f(x, y);
    f->glTexCoord2f(1, 0);
    f->glVertex2f(x + width, y);
    f->glTexCoord2f(1, 1);
    f->glVertex2f(x + width, y + height);
    f->glTexCoord2f(0, 1);
    f->glVertex2f(x, y + height);
    f->glEnd();
    f->glPopAttrib();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glUseProgram(GLuint(program));
}

void gl_draw_texture_centered(GLuint texture, float centerX, float centerY, float width, float height)
{
    // A width of 40 centred on 100 starts at 80 and ends at 120.
    gl_draw_texture(texture, centerX - 0.5f * width, centerY - 0.5f * height, width, height);
}

GLenum gl_pixel_format(int channels)
{
    switch (channels) {
    case 4:
        return GL_BGRA;
    case 3:
        return GL_BGR;
    case 2:
        return GL_RG;
    case 1:
        return GL_RED;
    default:
        // GLenum is unsigned, so callers must compare with GLenum(-1), not with a plain negative
        // test.
        return GLenum(-1);
    }
}

GLint gl_internal_format(GLenum type, int channels)
{
    static const GLint floats[] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
    static const GLint bytes[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    // Guards the table index channels - 1 used below: three channels read entry 2.
    if (channels < 1 || channels > 4)
        return -1;
    if (type == GL_FLOAT)
        return floats[channels - 1];
    if (type == GL_UNSIGNED_BYTE)
        return bytes[channels - 1];
    return -1;
}

void gl_create_texture_2d(GLuint texture, int width, int height, int channels, GLenum type, const void* data)
{
    check_formats(type, channels);
    auto* f = gl_legacy_functions();
    // Declared outside the block because data may point into it until glTexImage2D has copied the
    // bytes.
    std::vector<std::uint8_t> zero;
    if (!data) {
        zero = zeros(std::int64_t(width) * height, channels, type);
        data = zero.empty() ? nullptr : zero.data();
    }
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, gl_internal_format(type, channels), width, height, 0,
                    gl_pixel_format(channels), type, data);
    f->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL's initial minifying filter expects mipmaps. Only level 0 is defined here, so with that
    // filter the texture would be incomplete and could not be sampled.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glBindTexture(GL_TEXTURE_2D, 0);
}

void gl_create_texture_1d(GLuint texture, int width, int channels, GLenum type, const void* data)
{
    check_formats(type, channels);
    auto* f = gl_legacy_functions();
    std::vector<std::uint8_t> zero;
    if (!data) {
        zero = zeros(width, channels, type);
        data = zero.empty() ? nullptr : zero.data();
    }
    f->glBindTexture(GL_TEXTURE_1D, texture);
    f->glTexImage1D(GL_TEXTURE_1D, 0, gl_internal_format(type, channels), width, 0, gl_pixel_format(channels),
                    type, data);
    f->glTexParameterf(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameterf(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glBindTexture(GL_TEXTURE_1D, 0);
}

void gl_bind_framebuffer(QOpenGLFunctions& functions, GLuint framebuffer)
{
    if (framebuffer == 0)
        framebuffer = QOpenGLContext::currentContext()->defaultFramebufferObject();
    functions.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void gl_blit_color_attachments(GLuint source, int x0, int y0, int x1, int y1,
                               const std::vector<GLenum>& attachments)
{
    // Called for its check alone: it throws when no fitting context is current, before the context
    // pointer is used below.
    gl_legacy_functions();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLExtraFunctions* f = context->extraFunctions();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, source == 0 ? context->defaultFramebufferObject() : source);
    for (GLenum attachment : attachments) {
        f->glReadBuffer(attachment);
        // Draw buffers are state of the bound draw framebuffer. After the loop it draws into the
        // last listed attachment only, so a caller that needs several sets its list again.
        f->glDrawBuffers(1, &attachment);
        // Source and target rectangles are equal, so nothing is scaled. x1 and y1 are exclusive,
        // unlike the corners of an integer BoundingBox: 0, 0, 512, 512 copies 512 x 512 pixels.
        f->glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, context->defaultFramebufferObject());
}

GLuint gl_load_texture(const char* path, int* width, int* height)
{
    // Read before any GL call, so an unreadable file leaves no texture name behind.
    QImage image(QString::fromUtf8(path));
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("Unable to read the texture file '%1'.")
                                     .arg(QString::fromUtf8(path))
                                     .toStdString());
    // ARGB32 lies in memory as blue, green, red, alpha: the order the four-channel pixel format reads.
    image = image.convertToFormat(QImage::Format_ARGB32);
    auto* f = gl_legacy_functions();
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    // Rows of a QImage may be padded; the texture takes them tightly packed.
    std::vector<std::uint8_t> pixels(std::size_t(image.width()) * std::size_t(image.height()) * 4);
    // Row y starts at byte y * width * 4: with a width of 5, row 2 starts at byte 40.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), std::size_t(image.width()) * 4,
                    pixels.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(image.width()) * 4));
    // The packed rows must be read without padding. Under an alignment of 8 left by other code, a
    // row of 3 pixels, 12 bytes, would be taken as 16. The caller's value is put back after the
    // upload.
    GLint alignment = 4;
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_create_texture_2d(texture, image.width(), image.height(), 4, GL_UNSIGNED_BYTE, pixels.data());
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (width)
        *width = image.width();
    if (height)
        *height = image.height();
    return texture;
}

void swap_ping_pong(int& current, int& other)
{
    // The old value of other plays no part, so the two indices differ afterwards even if they were
    // equal before.
    current = current == 0 ? 1 : 0;
    other = 1 - current;
}

void gl_check_error(const char*, int) {}
