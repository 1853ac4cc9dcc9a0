/*
 * Gives keyboard tests a small menu bar, a recorder for user messages and two helpers for the
 * stored layout state. A test hands the bar to a shortcut manager and then looks up its commands
 * by id to see which shortcuts they ended up with. The state helpers work on the "Keyboard" folder
 * and the "shortcut" settings group, so they must run before a manager loads its layout. The
 * recorder sees messages only between its construction and its destruction.
 */
#pragma once

#include "core/platform_paths.h"
#include "core/settings.h"
#include "core/user_messages.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QStringList>

#include <memory>

namespace keyboard_test {

// A menu bar shaped like the main window's: menus whose commands carry "id", "name" and "show_in_pref".
class MenuBar {
public:
    MenuBar() : bar(std::make_unique<QMenuBar>())
    {
        QMenu* file = bar->addMenu("&File");
        add(file, "menuFile_new", "&New", true, QKeySequence::New);
        add(file, "menuFile_open", "&Open", true);
        add(file, "menuFile_save", "&Save", true);
        add(file, "menuFile_publish_prefs", "Publish Settings", false);
        file->addAction("No id");
        add(file, "menuFile_quit", "&Quit", false);
        QMenu* edit = bar->addMenu("&Edit");
        add(edit, "menuEdit_undo", "&Undo", true);
        add(edit, "menuEdit_redo", "&Redo", true);
        add(edit, "menuEdit_cut", "Cu&t", true, QKeySequence("Ctrl+X"));
        QMenu* layer = bar->addMenu("&Layer");
        add(layer, "menuLayers_clear_layer", "&Clear", true);
        QMenu* view = bar->addMenu("&View");
        add(view, "menuView_zoom_in", "Zoom &In", true);
        QMenu* help = bar->addMenu("&Help");
        add(help, "menuHelp_help", "&Help", true);
        QMenu* empty = bar->addMenu("&Window");
        add(empty, "menuWindow_show_panels", "&Show Panels", false);
    }

    // The search is recursive, so commands inside the menus are found although they are not direct
    // children of the bar. The bar keeps ownership of the result; an unknown id gives null.
    QAction* find(const QString& id) const
    {
        for (QAction* action : bar->findChildren<QAction*>())
            if (action->property("id").toString() == id)
                return action;
        return nullptr;
    }

    std::unique_ptr<QMenuBar> bar;

private:
    static void add(QMenu* menu, const char* id, const char* text, bool shown,
                    const QKeySequence& shortcut = QKeySequence())
    {
        QAction* action = menu->addAction(text);
        action->setProperty("id", id);
        // The menu text carries a mnemonic marker that the name must not have: "Cu&t" becomes
        // "Cut".
        action->setProperty("name", QString(text).remove('&'));
        action->setProperty("show_in_pref", shown);
        action->setShortcut(shortcut);
    }
};

// Collects the messages shown to the user while alive.
class MessageCapture {
public:
    MessageCapture()
    {
        // The presenter captures this, so it must be replaced before the recorder dies. Nested
        // recorders have to end in reverse order for the right presenter to come back.
        previous = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.append(text); });
    }
    ~MessageCapture() { set_user_message_presenter(previous); }
    QStringList messages;

private:
    UserMessagePresenter previous;
};

// Every test starts without a user layout and without a layout name in the settings.
inline void clear_keyboard_state()
{
    QDir(user_data_path() + "/Keyboard").removeRecursively();
    Settings settings;
    settings.beginGroup("shortcut");
    settings.remove("filename");
    settings.endGroup();
}

inline void set_layout_name(const QString& name)
{
    Settings settings;
    settings.beginGroup("shortcut");
    settings.setValue("filename", name);
    settings.endGroup();
}

} // namespace keyboard_test
