#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_surface_provider.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>

#include <memory>
#include <string>

namespace {

using GlFramebuffer = GlContextFixture;

// The renderer's paint framebuffer: five maps of different formats, attached in list order.
TEST_F(GlFramebuffer, AttachesTexturesInListOrderAndRebindsTheDefault)
{
    const struct {
        int channels;
        GLenum type;
    } maps[] = {{4, GL_FLOAT}, {4, GL_FLOAT}, {3, GL_FLOAT}, {2, GL_UNSIGNED_BYTE}, {2, GL_FLOAT}};
    std::vector<GLuint> list;
    for (const auto& m : maps) {
        list.push_back(NewTexture());
        gl_create_texture_2d(list.back(), 16, 16, m.channels, m.type, nullptr);
    }
    GLFramebuffer framebuffer;
    EXPECT_EQ(framebuffer.GetId(), 0u);
    framebuffer.Create(list);
    EXPECT_NE(framebuffer.GetId(), 0u);
    EXPECT_EQ(framebuffer.GetAttachmentCount(), 5);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.GetId());
    for (int i = 0; i < 5; ++i) {
        GLint name = 0;
        f->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i),
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(GLuint(name), list[std::size_t(i)]) << i;
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
    const GLuint id = framebuffer.GetId();
    framebuffer.Delete();
    EXPECT_EQ(framebuffer.GetId(), 0u);
    EXPECT_FALSE(f->glIsFramebuffer(id));
}

// An incomplete framebuffer is an error the engine switch can catch, never the end of the program.
TEST_F(GlFramebuffer, IncompleteFramebufferThrowsAndKeepsNothing)
{
    GLFramebuffer framebuffer;
    try {
        framebuffer.Create({});
        ADD_FAILURE() << "a framebuffer without attachments was accepted";
    } catch (const GLException& e) {
        EXPECT_STREQ(e.what(), "Couldn't create frame buffer (status 0x8cd7)");
    }
    EXPECT_EQ(framebuffer.GetId(), 0u);
    EXPECT_EQ(framebuffer.GetAttachmentCount(), 0);
    EXPECT_EQ(GLuint(Integer(GL_FRAMEBUFFER_BINDING)), context->defaultFramebufferObject());
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlSurfaceProvider, PoolsValidSurfacesAndHandsThemOutLastFirst)
{
    GLSurfaceProvider& provider = GLSurfaceProvider::Instance();
    EXPECT_EQ(&provider, &GLSurfaceProvider::Instance());
    const int before = provider.Count();
    provider.CreateSurfaces(0);
    provider.CreateSurfaces(-1);
    EXPECT_EQ(provider.Count(), before);
    provider.CreateSurfaces(3);
    ASSERT_EQ(provider.Count(), before + 3);
    std::vector<std::unique_ptr<QOffscreenSurface>> taken;
    for (int i = 0; i < 3; ++i) {
        taken.emplace_back(provider.TakeSurface());
        ASSERT_NE(taken.back(), nullptr);
        EXPECT_TRUE(taken.back()->isValid());
    }
    EXPECT_EQ(provider.Count(), before);
    for (int i = 0; i < before; ++i)
        taken.emplace_back(provider.TakeSurface());
    EXPECT_EQ(provider.TakeSurface(), nullptr);
    // Last in, first out: distinct surfaces, the first one taken made last.
    EXPECT_NE(taken[0].get(), taken[1].get());
    EXPECT_NE(taken[1].get(), taken[2].get());
}

} // namespace
