#pragma once
// The settings file every test starts from: empty, except that the main window does not offer its
// new-artwork dialog at the first show (a modal dialog that no test answers would stop the test). Tests
// of that offer turn it on again.
#include "core/settings.h"

namespace test_support {

inline void clear_settings()
{
    Settings settings;
    settings.clear();
    settings.setValue("show_new_artwork", false);
    settings.sync();
}

} // namespace test_support
