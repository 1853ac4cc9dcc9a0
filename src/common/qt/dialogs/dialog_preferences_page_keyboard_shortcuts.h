#pragma once

#include "qt/dialogs/dialog_preferences.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KeyboardActionInterface;
class QAbstractButton;
class QModelIndex;
class QTableWidgetItem;
class Ui_DialogPreferencesPageKeyboardShortcuts;

// The "Keyboard" page: the keyboard actions of one category at a time with their shortcuts. The page edits
// each action's default binding as its working copy (Refresh starts it from the bindings in effect), and
// Save makes the working copy the bindings in effect and writes the user's layout. A captured combination
// that another action holds is offered with "Change", which moves it to the selected action. Return, Enter
// and Esc captured in the field are refused as shortcuts: they neither close the dialog nor store anything.
class DialogPreferencesPageKeyboardShortcuts : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    using ActionPtr = std::shared_ptr<KeyboardActionInterface>;

    explicit DialogPreferencesPageKeyboardShortcuts(QWidget* parent);
    ~DialogPreferencesPageKeyboardShortcuts() override;

    void Load() override;
    void Save() override;
    void Refresh() override;

    // Shows the category of the action and selects its row; false when no category holds it.
    bool SelectAction(const QString& id);
    // The shortcut column of the action in the table shown; empty when it is not shown.
    QString GetShownShortcut(const QString& id) const;
    bool IsChanged() const { return mChanged; }
    // Asks before "Reset all"; tests replace it so that no modal box blocks them.
    std::function<bool(QWidget* parent)> mConfirmResetAll;

    Ui_DialogPreferencesPageKeyboardShortcuts* ui = nullptr;

public slots:
    void on_keySequenceEdit_keySequenceChanged();
    void on_categories_currentRowChanged(int row);
    void on_buttonResetShortcut_pressed();
    void on_buttonResetCurrent_pressed();
    void on_tableWidgetShortcuts_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void on_tableWidgetShortcuts_pressed(const QModelIndex& index);
    void on_buttonDelete_pressed();
    void OnTypeToggled(QAbstractButton* button, bool on);
    void on_buttonReplaceShortcut_pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateTable(const QString& category);
    void SelectRow(int row);
    // The combination held by another action than the selected one; an empty argument tests the field
    // with the chosen key type. Fills the conflict message and shows "Change".
    bool IsShortcutUsed(QString shortcut);
    void ShowActionShortcut(const ActionPtr& action);
    void ApplyColumnRule();
    void ClearMessage();
    QString CurrentCategory() const;
    ActionPtr CurrentAction() const;
    int CurrentRow() const;
    void SetShortcutCell(int row, const QString& text);

    QList<QString> mCategoryNames;
    QMap<QString, std::vector<ActionPtr>> mActionsByCategory;
    bool mChanged = false;
    QString mConflictingActionId;
    bool mSplitterPlaced = false;
};
