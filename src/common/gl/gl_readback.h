#pragma once

#include "core/bounding_box.h"

#include <QOpenGLContext>

#include <cstdint>
#include <memory>

// Copies pixel data from the graphics card into memory. The channel count picks the format (1 GL_RED,
// 2 GL_RG, 3 GL_BGR, 4 GL_BGRA; others fail in GL and write nothing), the element type the data type
// (int8_t GL_BYTE, uint8_t GL_UNSIGNED_BYTE, float GL_FLOAT). Rows come in GL order, row 0 first.
// A context must be current in the calling thread; framebuffer id 0 means the context's default
// framebuffer object.

// The pixel format and data type of a read.
GLenum gl_readback_format(int channels);
template <class T> GLenum gl_readback_type();

// Reads level 0 of a 2D texture into width x height x channels elements. A texture larger than the given
// size is refused (false, nothing written) instead of overrunning the destination.
template <class T>
bool gl_read_texture_into(GLuint texture, int channels, int width, int height, T* destination);
// A new array of channels x width x height elements (zero where nothing was read).
template <class T> std::unique_ptr<T[]> gl_read_texture(GLuint texture, int channels, int width, int height);

template <class T>
void gl_read_framebuffer_into(GLuint framebuffer, GLenum readBuffer, int channels, int width, int height,
                              T* destination);
template <class T>
std::unique_ptr<T[]> gl_read_framebuffer(GLuint framebuffer, GLenum readBuffer, int channels, int width,
                                         int height);

// Reads the box to its own place in a destination of rowLength pixels per row; leaves row length and skips
// 0, the pack alignment 1 and the former framebuffer bound.
template <class T>
void gl_read_framebuffer_box_into(GLuint framebuffer, GLenum readBuffer, int channels, int rowLength,
                                  T* destination, const BoundingBox<int>& box);
// Elements the box read above fills, counted from the start of the destination.
std::int64_t gl_box_read_extent(int channels, int rowLength, const BoundingBox<int>& box);
// A new array sized for the rows the box read fills (gl_box_read_extent elements), the box at its own
// place in it.
template <class T>
std::unique_ptr<T[]> gl_read_framebuffer_box(GLuint framebuffer, GLenum readBuffer, int channels,
                                             int rowLength, const BoundingBox<int>& box);
