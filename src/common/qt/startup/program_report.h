#pragma once

#include <QString>

// The text that describes the program and the machine to the online services (feedback and the update
// download): one "name=value" line each for the version number and text, the media-review and build
// flags, the variant, the Qt version, the processor, the physical memory, the platform, the store and
// the GL renderer. It holds no user name, path, address or file. The names come from the deployment
// settings; a missing one is a plain word.
QString build_program_report();

// The renderer the GL side found, for the report; empty until it says.
void set_program_report_gl_renderer(const QString& renderer);
