#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The largest entry read_zip_entry reads unless the caller names another limit.
constexpr std::int64_t kDefaultZipEntryLimit = std::int64_t(512) * 1024 * 1024;

// Reads the entry of that exact name (case-sensitive, UTF-8 names) of the zip archive (a file or a ":/"
// resource) into data. True when a matching entry was found and read completely without a zip error;
// with several of that name the last one counts. An entry whose stated size exceeds the limit is refused
// before anything is read, so a hostile archive cannot exhaust memory. Data is untouched when no
// matching entry was reached; after a failure it must not be used.
bool read_zip_entry(const QString& archive_path, const QString& entry_name, QByteArray& data,
                    std::int64_t size_limit = kDefaultZipEntryLimit);

// Whether an entry name steps out of the archive's own tree: absolute, a drive letter, or a ".." part
// (with either kind of slash). Readers refuse archives holding one, whatever reads the entry later.
bool is_unsafe_entry_name(const QString& name);
