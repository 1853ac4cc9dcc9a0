/*
 * Gives each test its own offscreen surface and current OpenGL context, and cleans up after it.
 * Names made by NewTexture and NewFramebuffer are recorded, and TearDown deletes them while the
 * context is current.
 */
#pragma once

// A real engine context for GL tests (Mesa under Xvfb), made by the engines' own helper. Without any
// display there is no OpenGL at all: that alone is a skip.

#include "gl/gl_context.h"
#include "gl/gl_exception.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <memory>
#include <vector>

class GlContextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface = std::make_unique<QOffscreenSurface>();
        surface->create();
        try {
            context = gl_create_engine_context(surface.get());
        } catch (const GLException& e) {
            // A failure to make the context is a skip only where DISPLAY and CI are both unset;
            // elsewhere it fails the test.
            if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("CI"))
                GTEST_SKIP() << "no display for an OpenGL context; run under xvfb-run";
            FAIL() << e.what();
        }
        // These functions belong to this context; a test that replaces the context must fetch them
        // again.
        f = context->extraFunctions();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when f is still null.
        if (!context)
            return;
        context->makeCurrent(surface.get());
        for (GLuint t : textures)
            f->glDeleteTextures(1, &t);
        for (GLuint b : framebuffers)
            f->glDeleteFramebuffers(1, &b);
        context->doneCurrent();
    }

    GLuint NewTexture()
    {
        GLuint t = 0;
        f->glGenTextures(1, &t);
        textures.push_back(t);
        return t;
    }

    // A framebuffer over the given textures as colour attachments 0, 1, ...; left bound.
    GLuint NewFramebuffer(const std::vector<GLuint>& attachments)
    {
        GLuint fb = 0;
        f->glGenFramebuffers(1, &fb);
        framebuffers.push_back(fb);
        f->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        for (std::size_t i = 0; i < attachments.size(); ++i)
            f->glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                      attachments[i], 0);
        EXPECT_EQ(f->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        return fb;
    }

    GLint Integer(GLenum name)
    {
        // Stays -1 if GL rejects the name.
        GLint v = -1;
        f->glGetIntegerv(name, &v);
        return v;
    }

    // Declared before the context, so it is destroyed after it.
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    QOpenGLExtraFunctions* f = nullptr;
    std::vector<GLuint> textures;
    std::vector<GLuint> framebuffers;
};
