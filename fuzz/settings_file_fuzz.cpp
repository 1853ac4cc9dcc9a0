// The settings file read from arbitrary bytes: every key the program has a default for is read back
// through each typed reader.
#include "fuzz_support.h"

#include "core/platform_paths.h"
#include "core/settings.h"

// The input replaces the settings file as a whole before the Settings object is built, and the
// values read are thrown away: a run only has to get through the readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    // Built on the first run and kept, since the defaults do not depend on the input.
    static const DefaultSettings table = build_default_settings();
    const QString path = Settings::FilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The block ends the QFile's life, which closes it and flushes the bytes before Settings
        // is built below.
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        Settings settings;
        for (const auto& entry : table) {
            const QString full = QString::fromStdString(entry.first);
            // Split at the last slash, so "a/b/c" is read as key "c" in group "a/b".
            const int slash = full.lastIndexOf('/');
            settings.beginGroup(full.left(slash));
            const QString key = full.mid(slash + 1);
            (void)settings.ValueInt(key, 1);
            (void)settings.ValueUInt(key, 1u);
            (void)settings.ValueUInt64(key, 1u);
            (void)settings.ValueFloat(key, 1.0f);
            (void)settings.ValueBool(key, true);
            (void)settings.ValueColor(key, Qt::red);
            (void)settings.ValueString(key, QStringLiteral("x"));
            settings.endGroup();
        }
        // Outside any group, so these are full keys, including ones from the input that the table
        // does not have.
        for (const QString& key : settings.allKeys())
            (void)settings.ValueFloat(key, 0.0f);
    }
    return 0;
}
