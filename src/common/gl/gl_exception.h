#pragma once

#include <stdexcept>
#include <string>

// A failure of the OpenGL back end (no fit context, a shader that does not build, an incomplete
// framebuffer). The engine switch catches it and keeps a CPU engine; the text is a finished user text.
class GLException : public std::runtime_error {
public:
    explicit GLException(const std::string& text) : std::runtime_error(text) {}
};
