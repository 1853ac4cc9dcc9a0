/*
 * Copies pixels from textures and framebuffers into client memory, either into the caller's buffer
 * or into a new zero-filled array. The allocating functions work out a size and hand over to their
 * _into counterparts, which bind the source, read it and bind something else again. The element
 * type T alone selects the GL component type. The plain reads fill the destination from its start,
 * whereas the box reads put pixels where they would lie in an image of the whole framebuffer.
 */
#include "gl/gl_readback.h"

#include "core/array_limits.h"
#include "gl/gl_helpers.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>

#include <new>
#include <stdexcept>
#include <type_traits>

namespace {

using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
using GetTexLevelParameteriv = void (*)(GLenum, GLint, GLenum, GLint*);

QOpenGLContext* current_context()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // This is a plain std::runtime_error, so a handler for GLException alone does not catch it.
    if (!context)
        throw std::runtime_error("No current OpenGL context for reading back pixels.");
    return context;
}

GLuint resolve_framebuffer(QOpenGLContext* context, GLuint framebuffer)
{
    return framebuffer == 0 ? context->defaultFramebufferObject() : framebuffer;
}

template <class T> std::unique_ptr<T[]> allocate(std::int64_t count)
{
    // Checked before the cast, which would turn a negative count into an enormous size.
    if (count < 0)
        throw std::bad_array_new_length();
    // The 32-bit build could not hold larger float arrays; keep that limit.
    if (std::is_same<T, float>::value)
        check_array_length(std::size_t(count));
    // The trailing parentheses zero the array, so a read that GL or gl_read_texture_into refuses
    // yields zeros instead of indeterminate values.
    return std::unique_ptr<T[]>(new T[std::size_t(count)]());
}

std::int64_t element_count(int channels, int width, int height)
{
    // Starting from a 64-bit factor avoids overflow: 4 x 32768 x 32768 is 4294967296, one more
    // than 32 bits can hold.
    return std::int64_t(channels) * width * height;
}

} // namespace

GLenum gl_readback_format(int channels)
{
    const GLenum format = gl_pixel_format(channels);
    return format == GLenum(-1) ? GLenum(GL_NONE) : format; // GL refuses GL_NONE and writes nothing
}

template <> GLenum gl_readback_type<std::int8_t>()
{
    return GL_BYTE;
}
template <> GLenum gl_readback_type<std::uint8_t>()
{
    return GL_UNSIGNED_BYTE;
}
template <> GLenum gl_readback_type<float>()
{
    return GL_FLOAT;
}

template <class T>
bool gl_read_texture_into(GLuint texture, int channels, int width, int height, T* destination)
{
    QOpenGLContext* context = current_context();
    QOpenGLFunctions* f = context->functions();
    // OpenGL ES has no glGetTexImage, and Qt's general function classes follow ES, so the entry
    // point is looked up by name.
    auto getTexImage = reinterpret_cast<GetTexImage>(context->getProcAddress("glGetTexImage"));
    auto getLevel =
        reinterpret_cast<GetTexLevelParameteriv>(context->getProcAddress("glGetTexLevelParameteriv"));
    if (!getTexImage || !getLevel)
        throw std::runtime_error("The OpenGL context cannot read textures back.");
    f->glBindTexture(GL_TEXTURE_2D, texture);
    // glGetTexImage writes the texture's own size: refuse one that does not fit the destination.
    GLint texWidth = 0, texHeight = 0;
    getLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
    getLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
    // A smaller texture is accepted too, but its rows are packed by its own width: a texture 256
    // wide read for a width of 512 has its second row at pixel 256, not 512.
    const bool fits = texWidth <= width && texHeight <= height;
    if (fits)
        getTexImage(GL_TEXTURE_2D, 0, gl_readback_format(channels), gl_readback_type<T>(), destination);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // False means that the destination was left untouched.
    return fits;
}

template <class T> std::unique_ptr<T[]> gl_read_texture(GLuint texture, int channels, int width, int height)
{
    auto result = allocate<T>(element_count(channels, width, height));
    // The result is not passed on: for a texture larger than width x height the caller receives
    // the zeros from allocate.
    gl_read_texture_into<T>(texture, channels, width, height, result.get());
    return result;
}

template <class T>
void gl_read_framebuffer_into(GLuint framebuffer, GLenum readBuffer, int channels, int width, int height,
                              T* destination)
{
    QOpenGLContext* context = current_context();
    QOpenGLExtraFunctions* f = context->extraFunctions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer(context, framebuffer));
    // The read buffer is state of the bound framebuffer, so this must follow the bind, and the
    // framebuffer keeps the setting afterwards.
    f->glReadBuffer(readBuffer);
    f->glReadPixels(0, 0, width, height, gl_readback_format(channels), gl_readback_type<T>(), destination);
    // Leaves the default framebuffer bound whatever was bound before; the box version below goes
    // back to the former binding instead.
    f->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
}

template <class T>
std::unique_ptr<T[]> gl_read_framebuffer(GLuint framebuffer, GLenum readBuffer, int channels, int width,
                                         int height)
{
    auto result = allocate<T>(element_count(channels, width, height));
    gl_read_framebuffer_into<T>(framebuffer, readBuffer, channels, width, height, result.get());
    return result;
}

template <class T>
void gl_read_framebuffer_box_into(GLuint framebuffer, GLenum readBuffer, int channels, int rowLength,
                                  T* destination, const BoundingBox<int>& box)
{
    QOpenGLContext* context = current_context();
    QOpenGLExtraFunctions* f = context->extraFunctions();
    GLint previous = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f->glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer(context, framebuffer));
    const bool empty = box.IsEmpty();
    f->glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    // The skips move the first pixel to (y0 * rowLength + x0) * channels in the destination. With
    // a row length of 512, a box starting at (10, 20) and four channels, that is element 41000.
    // Elements outside the box keep their values, so a caller can refresh part of a full image.
    f->glPixelStorei(GL_PACK_SKIP_PIXELS, empty ? 0 : box.x0);
    f->glPixelStorei(GL_PACK_SKIP_ROWS, empty ? 0 : box.y0);
    // Rows follow one another without padding, which three-channel byte rows need when their
    // length is not a multiple of 4.
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadBuffer(readBuffer);
    if (!empty)
        f->glReadPixels(box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1,
                        gl_readback_format(channels), gl_readback_type<T>(), destination);
    // Pack state goes to fixed values, not to what the caller had, and the alignment stays 1 where
    // GL starts with 4.
    f->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    f->glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    f->glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The binding queried above is the draw binding; this call sets both the draw and the read
    // target to it.
    f->glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer(context, GLuint(previous)));
}

// Number of elements from the start of the destination to just past the last one written, so it
// includes the skipped rows and columns. For a row length of 100, a box (10, 20)-(19, 29) and four
// channels it is (29 * 100 + 19 + 1) * 4 = 11680, although only 400 elements are written.
std::int64_t gl_box_read_extent(int channels, int rowLength, const BoundingBox<int>& box)
{
    if (box.IsEmpty() || channels < 1)
        return 0;
    // A row length of 0 means rows as long as the box.
    const std::int64_t row = rowLength > 0 ? rowLength : box.Width();
    return (std::int64_t(box.y1) * row + box.x1 + 1) * channels;
}

template <class T>
std::unique_ptr<T[]> gl_read_framebuffer_box(GLuint framebuffer, GLenum readBuffer, int channels,
                                             int rowLength, const BoundingBox<int>& box)
{
    // GL accepts no negative skip, and the extent formula assumes corners at or above zero. The
    // _into version does not test this, so its callers must keep to it.
    if (!box.IsEmpty() && (box.x0 < 0 || box.y0 < 0))
        throw std::bad_array_new_length();
    auto result = allocate<T>(gl_box_read_extent(channels, rowLength, box));
    gl_read_framebuffer_box_into<T>(framebuffer, readBuffer, channels, rowLength, result.get(), box);
    return result;
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here. Signed bytes are offered for textures but not for framebuffers. A
// further T needs its lines here and a gl_readback_type specialisation.
template bool gl_read_texture_into<std::int8_t>(GLuint, int, int, int, std::int8_t*);
template bool gl_read_texture_into<std::uint8_t>(GLuint, int, int, int, std::uint8_t*);
template bool gl_read_texture_into<float>(GLuint, int, int, int, float*);
template std::unique_ptr<std::int8_t[]> gl_read_texture<std::int8_t>(GLuint, int, int, int);
template std::unique_ptr<std::uint8_t[]> gl_read_texture<std::uint8_t>(GLuint, int, int, int);
template std::unique_ptr<float[]> gl_read_texture<float>(GLuint, int, int, int);
template void gl_read_framebuffer_into<std::uint8_t>(GLuint, GLenum, int, int, int, std::uint8_t*);
template void gl_read_framebuffer_into<float>(GLuint, GLenum, int, int, int, float*);
template std::unique_ptr<std::uint8_t[]> gl_read_framebuffer<std::uint8_t>(GLuint, GLenum, int, int, int);
template std::unique_ptr<float[]> gl_read_framebuffer<float>(GLuint, GLenum, int, int, int);
template void gl_read_framebuffer_box_into<std::uint8_t>(GLuint, GLenum, int, int, std::uint8_t*,
                                                         const BoundingBox<int>&);
template void gl_read_framebuffer_box_into<float>(GLuint, GLenum, int, int, float*, const BoundingBox<int>&);
template std::unique_ptr<std::uint8_t[]> gl_read_framebuffer_box<std::uint8_t>(GLuint, GLenum, int, int,
                                                                               const BoundingBox<int>&);
template std::unique_ptr<float[]> gl_read_framebuffer_box<float>(GLuint, GLenum, int, int,
                                                                 const BoundingBox<int>&);
