#pragma once

#include <QString>

#include <vector>

class QIODevice;

// One element of a keyboard layout: an action id and its binding in combined form ("Ctrl+[", "Touch",
// "Alt+Touch").
struct KeyboardLayoutEntry {
    QString id;
    QString shortcut;
};

struct KeyboardLayoutReadResult {
    std::vector<KeyboardLayoutEntry> entries;
    // Empty when the whole document was read; else why reading stopped (the entries before stay).
    QString problem;
};

// Reads a layout document: root "actions", elements "action" with "id" and "shortcut" at any depth.
// A root of another name gives no entries; a malformed document gives the entries before the fault and
// a problem text. Shortcut texts longer than 256 characters are skipped.
KeyboardLayoutReadResult read_keyboard_layout(QIODevice& device);

// Writes the layout with the declaration, four-space indentation and line feeds, through a temporary
// file in the same folder renamed over path on success. Throws std::runtime_error "Can not open file
// '%1'" when the file cannot be written; the previous file then stays as it was.
void write_keyboard_layout_file(const QString& path, const std::vector<KeyboardLayoutEntry>& entries);
