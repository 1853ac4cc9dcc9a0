#pragma once

#include "qt/keyboard/keyboard_action.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The program's own keyboard actions, category by category, in creation order. The manager builds them
// from this table; the built-in layout resource repeats their bindings.
struct KeyboardActionSpec {
    // Which creator makes it; decides pseudoKeyEditable.
    enum Creator { ACTION, TOOL, HOLD, FULL };

    const char* category; // untranslated, context "QObject"
    const char* id;
    const char* name; // untranslated, context "QObject"
    const char* shortcut;
    KeyboardAction::Id behaviour;
    ToolId::Enum tool;
    Creator creator;
    bool autoRepeat;
};

const std::vector<KeyboardActionSpec>& keyboard_program_actions();

// A menu command's element of the built-in layout.
struct KeyboardMenuBinding {
    const char* id;
    const char* shortcut;
};

// The menu commands the built-in layout lists, with their bindings (many empty).
const std::vector<KeyboardMenuBinding>& keyboard_default_menu_bindings();
// Ids the built-in layout lists that no action has; reading skips them.
const std::vector<KeyboardMenuBinding>& keyboard_default_unused_bindings();

// The built-in layout document as the resource ":/configs/keyboard_default.xml" holds it (CRLF lines).
QByteArray default_keyboard_layout_text();
