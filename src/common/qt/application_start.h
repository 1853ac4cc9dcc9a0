#pragma once

#include <QString>

// The program's start-up sequence: names the application, creates the Application, checks for OpenGL,
// installs the style, stylesheet, font, user data and translation, shows the splash screen, prepares
// OpenGL, creates and shows the main window and runs the event loop. Returns the loop's exit code
// (0 also when the system has no OpenGL; 1 after a failure that was shown to the user).
int run_application(int argc, char** argv);

// The stylesheet file named on the command line ("-stylesheet <path>"; the last one counts, a switch
// with nothing after it gives an empty path). Read before the application object exists.
QString scan_stylesheet_option(int argc, char** argv);

// Writes the executable's path as one line into "Data/app_location.dat" of the data folder; nothing
// when the folder is missing. False when nothing was written.
bool write_application_location();
