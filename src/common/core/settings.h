#pragma once

#include <QColor>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <unordered_map>

// The built-in defaults: "group/key" (UTF-8) to its default value.
using DefaultSettings = std::unordered_map<std::string, QVariant>;

// Builds the table of every built-in default; done once per process by Settings::value.
DefaultSettings build_default_settings();
// The table's default of group and key, or a null QVariant.
QVariant find_default_setting(const DefaultSettings& table, const QString& group, const QString& key);
// The memory budget default in bytes for the given available physical memory.
std::uint64_t default_memory_budget(std::uint64_t available_bytes);

// The program's settings file "/Data/settings.ini" under the user data folder, in INI format. The
// group "general" lives at the root of the file. Built-in defaults win over the callers' defaults.
// Made as a local object wherever a setting is read or written; never kept.
class Settings : public QSettings {
public:
    Settings();
    ~Settings() override;

    static QString FilePath();

    // Hides QSettings::beginGroup: "general" in any letter case opens the root.
    void beginGroup(const QString& group);
    // Hides QSettings::value: the file's value, else the built-in default, else the caller's default.
    QVariant value(const QString& key, const QVariant& default_value = QVariant()) const;

    // Typed reads. A stored value that does not convert to the type falls back to the built-in
    // default, then to the caller's default; nothing is written back.
    int ValueInt(const QString& key, int default_value) const;
    unsigned ValueUInt(const QString& key, unsigned default_value) const;
    std::uint64_t ValueUInt64(const QString& key, std::uint64_t default_value) const;
    float ValueFloat(const QString& key, float default_value) const;
    bool ValueBool(const QString& key, bool default_value) const;
    QColor ValueColor(const QString& key, const QColor& default_value) const;
    QString ValueString(const QString& key, const QString& default_value) const;

    // The current group as the defaults table names it: the root is "general".
    QString TableGroup() const;

private:
    template <class T, class Convert>
    T ValueTyped(const QString& key, const T& default_value, Convert convert) const;
};
