#pragma once

#include <functional>

// Runs the function in the thread of the application object: at once when called there, otherwise
// posted to its event loop (the caller does not wait; posted functions run in posting order). Without an
// application object the function runs at once.
void exec_in_gui_thread(std::function<void()>&& function);
