#pragma once

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A private home and data folder and the application object of type App (QGuiApplication for the engine's
// loaders, QApplication for those beside their panels); a fuzzing process makes them once and keeps them.
template <class App> QTemporaryDir* make_home()
{
    auto* d = new QTemporaryDir();
    qputenv("HOME", d->path().toUtf8());
    qputenv("XDG_DATA_HOME", (d->path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (d->path() + "/config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new App(argc, argv);
    return d;
}

inline void write_file(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace fuzz
