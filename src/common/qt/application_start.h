#pragma once

// Builds the application object and its first window, runs the event loop and returns its exit code.
int run_application(int argc, char** argv);
