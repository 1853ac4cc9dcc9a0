#include "gl/gl_context.h"
#include "gl/gl_exception.h"
#include "gl/gl_helpers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <string>

namespace {

// Under the xcb platform the default request is the one that yields a compatibility context, and the
// explicit 4.3 compatibility request gives core: the helper must get there either way.
TEST(GlEngineContextXcb, DefaultRequestGivesTheCompatibilityContext)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QOffscreenSurface surface;
    surface.create();
    auto context = gl_create_engine_context(&surface);
    EXPECT_EQ(gl_context_shortcoming(context.get()), QString());
    EXPECT_NO_THROW(gl_legacy_functions());

    // The explicit request alone: the driver gives core, which the helper refuses with the reason.
    QSurfaceFormat explicitCompat;
    explicitCompat.setVersion(4, 3);
    explicitCompat.setProfile(QSurfaceFormat::CompatibilityProfile);
    gl_set_engine_context_requests({explicitCompat});
    try {
        auto refused = gl_create_engine_context(&surface);
        // Drivers that honour the request are fine too; the context must then be fit.
        EXPECT_EQ(gl_context_shortcoming(refused.get()), QString());
    } catch (const GLException& e) {
        EXPECT_NE(std::string(e.what()).find("compatibility profile is needed"), std::string::npos)
            << e.what();
    }
    gl_set_engine_context_requests({});
}

} // namespace
