#pragma once

#include "qt/dialogs/dialog_preferences.h"

#include <QMap>

class KeySequenceEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Keyboard" page: every keyboard action by category with its shortcut. A shortcut typed into the
// capture field is assigned to the selected action; an action that held the same keys loses them. OK
// stores the layout, which also gives the menu commands their new keys.
class DialogPreferencesPageKeyboardShortcuts : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageKeyboardShortcuts(QWidget* parent);
    ~DialogPreferencesPageKeyboardShortcuts() override;

    void Load() override;
    void Save() override;
    void Refresh() override { Load(); }

    // Selects the action of that id; false when the list has none.
    bool SelectAction(const QString& id);
    QString GetShownShortcut(const QString& id) const;

    QTreeWidget* treeActions = nullptr;
    KeySequenceEdit* editShortcut = nullptr;
    QPushButton* buttonAssign = nullptr;
    QPushButton* buttonClear = nullptr;
    QLabel* labelConflict = nullptr;

public slots:
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void Assign();
    void Clear();

private:
    void SetShortcut(const QString& id, const QString& shortcut);
    QTreeWidgetItem* ItemOf(const QString& id) const;

    QMap<QString, QString> mShortcuts;
    QMap<QString, QString> mLoaded;
};
