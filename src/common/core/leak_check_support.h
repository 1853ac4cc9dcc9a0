#pragma once

// Under AddressSanitizer, the leak check at exit names an allocation by the libraries on its stack. Mesa's
// driver allocates a few bytes once that it never frees, and unloads itself when the display closes, before
// the check: its frames are then unnamed and no suppression can match them. Keeping the driver loaded lets
// the suppression of the driver's own leaks apply. Nothing in other builds.
void keep_gl_drivers_loaded();

// Calls keep_gl_drivers_loaded() when it goes out of scope: declared after the application object, it runs
// before the application closes the display.
struct KeepGlDriversLoadedAtExit {
    KeepGlDriversLoadedAtExit() = default;
    ~KeepGlDriversLoadedAtExit() { keep_gl_drivers_loaded(); }
    KeepGlDriversLoadedAtExit(const KeepGlDriversLoadedAtExit&) = delete;
    KeepGlDriversLoadedAtExit& operator=(const KeepGlDriversLoadedAtExit&) = delete;
};
