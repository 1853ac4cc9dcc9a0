#pragma once

#include <QString>
#include <QSurfaceFormat>

#include <memory>
#include <vector>

class QOpenGLContext;
class QSurface;

// Every OpenGL context of the engines is made here. The brush renderer draws fixed-function quads and
// fragment programs in one context, so it needs a compatibility profile of version 4.3 or later with the
// 4.3 function objects. Which request yields one depends on the platform (Mesa: under xcb the default
// request gives a compatibility context and an explicit 4.3 compatibility request gives core; under the
// offscreen platform only the explicit request reports 4.3), so the requests are tried in turn and each
// context obtained is checked.

// The requests tried, in order: the platform's own first, the other one after it.
std::vector<QSurfaceFormat> gl_engine_context_requests();

// What the current context lacks for the engines, as a short text; empty when it is fit.
QString gl_context_shortcoming(QOpenGLContext* context);

// A new context without share context, current on the surface in the calling thread, that passed the
// check. Throws GLException naming what the last context lacked when no request yields one.
std::unique_ptr<QOpenGLContext> gl_create_engine_context(QSurface* surface);

// Test seam: the requests tried instead of the platform's (an empty list restores them), so that a test
// can make the context fail the check the way a machine without the profile does.
void gl_set_engine_context_requests(const std::vector<QSurfaceFormat>& requests);
