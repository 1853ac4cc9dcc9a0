#pragma once

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The widget application and a private data folder, made once per fuzzing process, for the loaders
// that live beside their panels and dialogs.
inline QTemporaryDir& setup_widgets()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir();
        qputenv("HOME", d->path().toUtf8());
        qputenv("XDG_DATA_HOME", (d->path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (d->path() + "/config").toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return d;
    }();
    return *dir;
}

inline void write_file(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace fuzz
