#include "gl/gl_context.h"
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"
#include "gl/gl_readback.h"
#include "gl/scoped_gl_context.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Compatibility>
#include <QThread>

#include <string>

namespace {

using GlEngineContext = GlContextFixture;

// The context the engines get can draw fixed-function quads: the check is not only a version number.
TEST_F(GlEngineContext, IsACompatibilityContextThatDrawsQuads)
{
    EXPECT_EQ(gl_context_shortcoming(context.get()), QString());
    EXPECT_EQ(Integer(0x9126) & 0x2, 0x2);
    const GLuint t = NewTexture();
    gl_create_texture_2d(t, 4, 4, 4, GL_UNSIGNED_BYTE, nullptr);
    NewFramebuffer({t});
    gl_set_ortho(4, 4);
    gl_legacy_functions()->glColor4ub(10, 20, 30, 255);
    gl_draw_rect(BoundingBox<int>(0, 0, 3, 3));
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
    const auto bgra = gl_read_texture<std::uint8_t>(t, 4, 4, 4);
    EXPECT_EQ(int(bgra[0]), 30);
    EXPECT_EQ(int(bgra[2]), 10);
}

// Requests that cannot give a fit context fail with a text saying what was missing, like a machine
// without the profile; the helper never hands such a context out.
TEST(GlEngineContextRequests, UnfitRequestsThrowWithTheReason)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display for an OpenGL context";
    QSurfaceFormat core;
    core.setVersion(4, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat old; // reports 2.0 on the offscreen platform: no 4.3 function objects
    old.setVersion(2, 0);
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    struct Case {
        std::vector<QSurfaceFormat> requests;
        const char* reason;
    };
    // A core request gives core under xcb; under the offscreen platform Mesa gives compatibility but Qt
    // reports core and hands out no compatibility functions. Either way the context is unfit.
    std::vector<Case> cases = {
        {{core}, offscreen ? "offers no OpenGL 4.3 functions" : "compatibility profile is needed"}};
    if (offscreen)
        cases.push_back({{old}, "offers no OpenGL 4.3 functions"});
    QOffscreenSurface surface;
    surface.create();
    for (const Case& c : cases) {
        gl_set_engine_context_requests(c.requests);
        try {
            gl_create_engine_context(&surface);
            ADD_FAILURE() << "an unfit context was accepted: " << c.reason;
        } catch (const GLException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("No OpenGL 4.3 compatibility context"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
    // A failure leaves the caller's own context current.
    gl_set_engine_context_requests({});
    auto own = gl_create_engine_context(&surface);
    gl_set_engine_context_requests({core});
    EXPECT_THROW(gl_create_engine_context(&surface), GLException);
    EXPECT_EQ(QOpenGLContext::currentContext(), own.get());
    gl_set_engine_context_requests({});
    own->doneCurrent();
}

TEST(GlEngineContextRequests, PlatformRequestComesFirst)
{
    const auto requests = gl_engine_context_requests();
    ASSERT_EQ(requests.size(), 2u);
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    const QSurfaceFormat& first = requests[0];
    EXPECT_EQ(first.profile() == QSurfaceFormat::CompatibilityProfile && first.majorVersion() == 4,
              offscreen);
}

// The painter thread makes its context on a surface made in the GUI thread, and frees its GL objects
// there before the context goes.
TEST(GlEngineContextThreads, WorkerThreadMakesUsesAndFreesItsContext)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display for an OpenGL context";
    QOffscreenSurface surface;
    surface.create();
    std::string failure = "not run";
    float value = 0.0f;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            auto context = gl_create_engine_context(&surface);
            auto* f = context->functions();
            GLuint t = 0;
            f->glGenTextures(1, &t);
            const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
            gl_create_texture_2d(t, 1, 1, 4, GL_FLOAT, texel);
            value = gl_read_texture<float>(t, 4, 1, 1)[1];
            f->glDeleteTextures(1, &t);
            context->doneCurrent();
            failure.clear();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(value, 0.5f);
}

} // namespace

// Inside a pass hold a context made current from none stays current until the hold ends; a context
// another scope switches to is undone by that scope; a context the caller had current stays current.
TEST(GlPassHold, KeepsTheContextMadeFromNoneCurrentUntilItEnds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display for an OpenGL context";
    QOffscreenSurface surfaceA, surfaceB;
    surfaceA.create();
    surfaceB.create();
    auto a = gl_create_engine_context(&surfaceA);
    a->doneCurrent();
    auto b = gl_create_engine_context(&surfaceB);
    b->doneCurrent();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    const long start = ScopedGLContext::SwitchCount();
    {
        GLPassHold hold;
        {
            GLPassHold nested;
            ScopedGLContext first(a.get(), &surfaceA);
        }
        EXPECT_EQ(QOpenGLContext::currentContext(), a.get()) << "a nested hold's end releases nothing";
        for (int i = 0; i < 3; ++i) {
            ScopedGLContext again(a.get(), &surfaceA);
            EXPECT_EQ(QOpenGLContext::currentContext(), a.get());
        }
        EXPECT_EQ(ScopedGLContext::SwitchCount() - start, 1);
        {
            ScopedGLContext other(b.get(), &surfaceB);
            EXPECT_EQ(QOpenGLContext::currentContext(), b.get());
        }
        EXPECT_EQ(QOpenGLContext::currentContext(), a.get());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    // Without a hold a scope releases what it made current.
    {
        ScopedGLContext alone(a.get(), &surfaceA);
        EXPECT_EQ(QOpenGLContext::currentContext(), a.get());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    // The caller's own context: scopes put it back, the hold leaves it.
    ASSERT_TRUE(b->makeCurrent(&surfaceB));
    {
        GLPassHold hold;
        ScopedGLContext inside(a.get(), &surfaceA);
        EXPECT_EQ(QOpenGLContext::currentContext(), a.get());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), b.get());
    b->doneCurrent();
    // A held context that goes inside the hold released itself.
    {
        GLPassHold hold;
        ScopedGLContext first(a.get(), &surfaceA);
        a.reset();
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    {
        GLPassHold hold;
        ScopedGLContext second(b.get(), &surfaceB);
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}
