#pragma once

#include "core/bounding_box.h"

#include <QOpenGLContext>

#include <vector>

class QOpenGLFunctions;
class QOpenGLFunctions_4_3_Compatibility;

// Small drawing and texture helpers of the OpenGL engines. They act on the context current in the
// calling thread, which must be a compatibility context (gl_create_engine_context): the quads use the
// fixed-function pipeline next to the engines' fragment programs. A missing context is a GLException.

// The current context's 4.3 compatibility functions.
QOpenGLFunctions_4_3_Compatibility* gl_legacy_functions();

// Each sets the viewport to (0, 0, width, height), loads an orthographic projection (near -1, far 1) and
// leaves the matrix mode at the modelview matrix, which it does not reset.
void gl_set_ortho_top_left(int width, int height);                  // x 0..width, y 0 at the top
void gl_set_ortho(int width, int height, int extentX, int extentY); // x 0..extentX, y 0..extentY upwards
void gl_set_ortho(int width, int height);      // x 0..width, y 0..height upwards: one unit per pixel
void gl_set_ortho_unit(int width, int height); // x and y 0..1

// One quad over the box (all four sides inclusive, so (0, 0, 511, 511) covers 512 x 512), in the current
// colour through whatever program is bound; an empty box draws a quad of zero size. Texturing and line
// smoothing are off while it draws; the blend function is left at (source alpha, one minus source alpha),
// whether blending is on stays the caller's.
void gl_draw_rect(const BoundingBox<int>& box);
// The same for a float rectangle of exclusive extent (width = x1 - x0).
void gl_draw_rect(const BoundingBox<float>& box);
// The quad (x, y)..(x + width, y + height); debugColors paints its corners red, green, blue and
// half-transparent cyan, then leaves the colour opaque white.
void gl_draw_quad(float x, float y, float width, float height, bool debugColors);
// Draws a texture with no program bound (texture coordinates 0..1 over the quad); the program that was
// current is current again afterwards.
void gl_draw_texture(GLuint texture, float x, float y, float width, float height);
void gl_draw_texture_centered(GLuint texture, float centerX, float centerY, float width, float height);

// Formats by channel count (1..4) and component type (GL_FLOAT, GL_UNSIGNED_BYTE); -1 for anything else.
// Four channels are read blue, green, red, alpha and three blue, green, red. Signed bytes are refused:
// the integer formats they would need take no normalised data.
GLenum gl_pixel_format(int channels);
GLint gl_internal_format(GLenum type, int channels);

// Defines level 0 of an existing texture name (zeros where data is null), clamped to the edge with
// nearest filtering for 2D maps and linear filtering for 1D lookup tables. Leaves no texture bound and
// the enable state as it was. A channel count or type without a format throws GLException.
void gl_create_texture_2d(GLuint texture, int width, int height, int channels, GLenum type, const void* data);
void gl_create_texture_1d(GLuint texture, int width, int channels, GLenum type, const void* data);

// Binds the framebuffer to GL_FRAMEBUFFER; 0 stands for the context's default framebuffer object, which
// Qt does not always number 0.
void gl_bind_framebuffer(QOpenGLFunctions& functions, GLuint framebuffer);

// Copies each listed colour attachment of the source (0: the default framebuffer) into the same
// attachment of the bound draw framebuffer, over the rectangle (x0, y0)-(x1, y1).
void gl_blit_color_attachments(GLuint source, int x0, int y0, int x1, int y1,
                               const std::vector<GLenum>& attachments);

// A new RGBA8 texture holding the image file; the size goes to the pointers that are not null. A file
// that is not a readable image throws std::runtime_error.
GLuint gl_load_texture(const char* path, int* width, int* height);

// 0 and 1 trade places: current becomes 1 when it was 0 and 0 otherwise, other is 1 - current.
void swap_ping_pong(int& current, int& other);

// The check point the GL code passes after its steps; errors are not queried on this path.
void gl_check_error(const char* file, int line);
