#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_surface_provider.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>

#include <algorithm>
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
    // Surfaces pooled earlier in this process are set aside, so that only this test's are in the pool.
    std::vector<std::unique_ptr<QOffscreenSurface>> earlier;
    while (QOffscreenSurface* s = provider.TakeSurface())
        earlier.emplace_back(s);
    provider.CreateSurfaces(0);
    provider.CreateSurfaces(-1);
    EXPECT_EQ(provider.Count(), 0);

    // One at a time: the surface just made is the one handed out next, and goes back to the pool.
    std::vector<QOffscreenSurface*> made;
    for (int i = 0; i < 3; ++i) {
        provider.CreateSurfaces(1);
        ASSERT_EQ(provider.Count(), i + 1);
        QOffscreenSurface* s = provider.TakeSurface();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isValid());
        ASSERT_EQ(std::count(made.begin(), made.end(), s), 0)
            << "an older surface came out before the newest";
        made.push_back(s);
        provider.ReturnSurface(s);
    }
    // Last in, first out: in the reverse order of their making.
    std::vector<std::unique_ptr<QOffscreenSurface>> taken;
    for (int i = 0; i < 3; ++i)
        taken.emplace_back(provider.TakeSurface());
    EXPECT_EQ(provider.TakeSurface(), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(taken[std::size_t(i)].get(), made[std::size_t(2 - i)]) << "taken as number " << i;
    // Handed back, the surface returned last comes out first: the oldest, then the newest.
    provider.ReturnSurface(taken[0].release());
    provider.ReturnSurface(taken[2].release());
    taken[0].reset(provider.TakeSurface());
    taken[2].reset(provider.TakeSurface());
    EXPECT_EQ(taken[0].get(), made[0]);
    EXPECT_EQ(taken[2].get(), made[2]);
    for (auto& s : earlier)
        provider.ReturnSurface(s.release());
}

} // namespace
