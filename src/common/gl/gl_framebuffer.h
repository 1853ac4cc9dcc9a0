#pragma once

#include <QOpenGLContext>

#include <vector>

// A framebuffer object over a list of textures, texture i on colour attachment i. Made, used and deleted
// with its engine's context current; an owner that does not delete it leaves it to the context's end.
class GLFramebuffer {
public:
    GLFramebuffer() = default;

    // Attaches the textures and checks completeness; leaves the default framebuffer bound. An incomplete
    // framebuffer (an empty list, a format that cannot be drawn into) throws GLException and keeps nothing.
    void Create(const std::vector<GLuint>& textures);
    // Frees the framebuffer object; a framebuffer never created does nothing.
    void Delete();

    GLuint GetId() const { return mId; }
    int GetAttachmentCount() const { return mAttachmentCount; }

private:
    GLuint mId = 0;
    int mAttachmentCount = 0;
};
