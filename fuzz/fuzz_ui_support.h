#pragma once

#include "fuzz_home.h"

#include <QApplication>

namespace fuzz {

// The widget application and a private data folder, made once per fuzzing process, for the loaders
// that live beside their panels and dialogs.
inline QTemporaryDir& setup_widgets()
{
    static QTemporaryDir* dir = make_home<QApplication>();
    return *dir;
}

} // namespace fuzz
