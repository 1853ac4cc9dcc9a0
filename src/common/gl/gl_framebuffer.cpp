/*
 * Builds a framebuffer under a local name and lets it replace the held one only after the driver
 * reports it complete, so a failed build leaves the previous framebuffer and its attachment count
 * in place.
 */
#include "gl/gl_framebuffer.h"

#include "gl/gl_exception.h"

#include <QOpenGLFunctions>
#include <QString>

namespace {

QOpenGLFunctions* current_functions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        throw GLException("No current OpenGL context for a frame buffer.");
    return context->functions();
}

} // namespace

void GLFramebuffer::Create(const std::vector<GLuint>& textures)
{
    QOpenGLFunctions* f = current_functions();
    const GLuint defaultFramebuffer = QOpenGLContext::currentContext()->defaultFramebufferObject();
    GLuint id = 0;
    f->glGenFramebuffers(1, &id);
    f->glBindFramebuffer(GL_FRAMEBUFFER, id == 0 ? defaultFramebuffer : id);
    for (std::size_t i = 0; i < textures.size(); ++i)
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                  textures[i], 0);
    const GLenum status = f->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Unbound before the status is looked at, so success and failure both leave the default
    // framebuffer bound.
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (id != 0)
            f->glDeleteFramebuffers(1, &id);
        throw GLException(
            QStringLiteral("Couldn't create frame buffer (status 0x%1)").arg(status, 0, 16).toStdString());
    }
    Delete();
    mId = id;
    mAttachmentCount = int(textures.size());
}

void GLFramebuffer::Delete()
{
    // Returning early also means that no current context is needed when nothing is held; otherwise
    // current_functions throws without one.
    if (mId == 0)
        return;
    current_functions()->glDeleteFramebuffers(1, &mId);
    mId = 0;
    mAttachmentCount = 0;
}
