#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// A stencil is known by the MD5 of its picture file (file_hash_hex): 32 lower-case hexadecimal digits. Hashes
// reach us from artworks, drag data and thumbnails, and one becomes a file name, so nothing else is accepted.
bool is_stencil_hash(const QString& hash);
// The hash when it has that form, otherwise the empty text.
QString checked_stencil_hash(const QString& hash);

// The folder where stencils removed from the library and stencils rebuilt from an artwork are kept
// under their hash while this process runs. Each process makes its own, private (mode 0700) folder
// under the user's runtime or cache location and removes only that folder, never a shared fixed name.
class StencilCacheFolder {
public:
    // The process's folder, made on first use; empty when it cannot be made.
    static QString Path();
    // "<folder>/<hash>.png", or empty for a hash that is not 32 lower-case hex digits.
    static QString FileForHash(const QString& hash);
    // Removes the folder and its files (at exit); the next Path() makes a new one.
    static void Remove();
    // Tests put the folders under their own temporary folder (empty restores the default place).
    static void SetParentForTests(const QString& parent);
};
