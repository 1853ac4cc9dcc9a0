/*
 * Makes an OpenGL context by trying a list of surface formats in order and keeping the first
 * context that passes a check of what the driver really delivered. The list is either a
 * process-wide override kept behind a mutex or two built-in requests ordered by platform. A
 * candidate has to be current before it is checked, since the check asks the driver through the
 * current context. A rejected candidate is released, and the context the caller had is made
 * current again before the next try.
 */
#include "gl/gl_context.h"

#include "gl/gl_exception.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_3_Compatibility>
#include <QOpenGLFunctions_4_3_Core>
#include <QSurface>

namespace {

constexpr GLenum kContextProfileMask = 0x9126;
constexpr GLint kCompatibilityProfileBit = 0x2;

QMutex& requests_mutex()
{
    static QMutex mutex;
    return mutex;
}

// Shared by the whole process and handed out by reference, so a caller holds requests_mutex for as
// long as it uses the vector.
std::vector<QSurfaceFormat>& forced_requests()
{
    static std::vector<QSurfaceFormat> requests;
    return requests;
}

QSurfaceFormat explicit_compatibility_request()
{
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

} // namespace

std::vector<QSurfaceFormat> gl_engine_context_requests()
{
    {
        QMutexLocker lock(&requests_mutex());
        // The vector to return is copied before the lock is released, so a later change of the
        // override cannot disturb the caller's loop over it.
        if (!forced_requests().empty())
            return forced_requests();
    }
    const QSurfaceFormat platformDefault = QSurfaceFormat::defaultFormat();
    const QSurfaceFormat compatibility = explicit_compatibility_request();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {compatibility, platformDefault};
    return {platformDefault, compatibility};
}

void gl_set_engine_context_requests(const std::vector<QSurfaceFormat>& requests)
{
    QMutexLocker lock(&requests_mutex());
    forced_requests() = requests;
}

QString gl_context_shortcoming(QOpenGLContext* context)
{
    if (!context || QOpenGLContext::currentContext() != context)
        return QStringLiteral("the context is not current");
    QOpenGLFunctions* f = context->functions();
    // The zeros matter: a query the driver does not know leaves its variable untouched, so a
    // context without GL_MAJOR_VERSION reads as 0.0 and fails the version test below.
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    // Errors left by earlier code are dropped as well. It is a loop because GL may hold several
    // error flags and glGetError clears one per call.
    while (f->glGetError() != GL_NO_ERROR) {
    }
    f->glGetIntegerv(GL_MAJOR_VERSION, &major);
    f->glGetIntegerv(GL_MINOR_VERSION, &minor);
    f->glGetIntegerv(kContextProfileMask, &profile);
    // Contexts older than 3.2 know no profile mask; their error must not reach the engines' code.
    while (f->glGetError() != GL_NO_ERROR) {
    }
    const QString got = QStringLiteral("OpenGL %1.%2 %3 profile")
                            .arg(major)
                            .arg(minor)
                            .arg((profile & kCompatibilityProfileBit) ? QStringLiteral("compatibility")
                                                                      : QStringLiteral("core"));
    // 3.3 fails on the major number and 4.2 on the minor one; 4.3 and 4.6 pass.
    if (major < 4 || (major == 4 && minor < 3))
        return QStringLiteral("version 4.3 is needed, the driver gave %1").arg(got);
    if (!(profile & kCompatibilityProfileBit))
        return QStringLiteral("the compatibility profile is needed, the driver gave %1").arg(got);
    // The function objects follow the version the context reports, which can be lower than the one it has.
    if (!context->versionFunctions<QOpenGLFunctions_4_3_Core>() ||
        !context->versionFunctions<QOpenGLFunctions_4_3_Compatibility>())
        return QStringLiteral("the context reports version %1.%2 and offers no OpenGL 4.3 functions")
            .arg(context->format().majorVersion())
            .arg(context->format().minorVersion());
    return QString();
}

std::unique_ptr<QOpenGLContext> gl_create_engine_context(QSurface* surface)
{
    if (!surface)
        throw GLException("No OpenGL 4.3 compatibility context: no surface to draw on.");
    // A failed attempt leaves the thread's former context current again, as the caller had it.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    // Does nothing when the thread had no current context before the call.
    const auto restore = [&] {
        if (previous && previousSurface)
            previous->makeCurrent(previousSurface);
    };
    QString reason = QStringLiteral("no request was tried");
    for (const QSurfaceFormat& request : gl_engine_context_requests()) {
        // Owned by this pass of the loop, so a rejected context is destroyed when the pass ends,
        // after the former one has been restored.
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(request);
        if (!context->create()) {
            reason = QStringLiteral("the driver made no context");
            continue;
        }
        if (!context->makeCurrent(surface)) {
            reason = QStringLiteral("the context could not be made current");
            restore();
            continue;
        }
        reason = gl_context_shortcoming(context.get());
        if (reason.isEmpty())
            return context;
        context->doneCurrent();
        restore();
    }
    throw GLException(QStringLiteral("No OpenGL 4.3 compatibility context: %1.").arg(reason).toStdString());
}
