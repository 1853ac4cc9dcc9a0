#pragma once

// Whether an OpenGL context can really be made and made current here. The toolkit's own answer says
// yes also where no context can be created (a session without a display). The environment variable
// TAVRINE_FORCE_NO_OPENGL makes it say no, for tests. A context made hands its renderer's name to the
// program report (qt/startup/program_report.h).
bool opengl_available();
