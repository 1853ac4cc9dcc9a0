/*
 * Lets the user change keyboard shortcuts category by category. Refresh fetches the actions from
 * KeyboardActionManager; the category list chooses one group, the table shows it, and the selected
 * row fills the key field and the type buttons. Edits are made on the action objects at once,
 * while mChanged decides whether Save has the manager write the layout. IsShortcutUsed checks new
 * keys against all categories and remembers the conflicting action for the replace button. A table
 * row number is also the index into the category's action list, so the table must keep that order,
 * and its cells are copies that have to be updated along with the action.
 */
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"

#include "core/user_messages.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"

#include <QKeySequence>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QModelIndex>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>

namespace {

// Portable text does not vary with the interface language: Qt::Key_Escape gives "Esc" and
// Qt::Key_Delete gives "Del". The comparisons with the typed sequence depend on that.
QString keyboard_page_key_name(Qt::Key key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Cancel is the preselected button, so pressing Return straight away resets nothing.
bool keyboard_page_confirm_reset_all(QWidget* parent)
{
    return QMessageBox::information(
               parent, DialogPreferencesPageKeyboardShortcuts::tr("Reset shortcuts"),
               DialogPreferencesPageKeyboardShortcuts::tr("All shortcuts will be set to the default values."),
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace

// The confirmation is held as a callable member, so the reset-all code does not depend on a
// message box. The type buttons start hidden and appear when a category with editable pseudo keys
// is chosen.
DialogPreferencesPageKeyboardShortcuts::DialogPreferencesPageKeyboardShortcuts(QWidget* parent)
    : DialogPreferencesPageInterface(parent), mConfirmResetAll(keyboard_page_confirm_reset_all),
      ui(new Ui_DialogPreferencesPageKeyboardShortcuts)
{
    ui->setupUi(this);
    connect(ui->buttonGroupTypes, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            &DialogPreferencesPageKeyboardShortcuts::OnTypeToggled);
    for (QAbstractButton* button : ui->buttonGroupTypes->buttons())
        button->hide();
    ui->buttonReplaceShortcut->hide();
}

DialogPreferencesPageKeyboardShortcuts::~DialogPreferencesPageKeyboardShortcuts()
{
    delete ui;
}

// Filling the page is the work of Refresh, so there is nothing to read here.
void DialogPreferencesPageKeyboardShortcuts::Load() {}

void DialogPreferencesPageKeyboardShortcuts::Save()
{
    // mChanged is not cleared after writing; Refresh does that. A second Save without a Refresh in
    // between writes the layout again.
    if (!mChanged)
        return;
    try {
        KeyboardActionManager::Instance().SaveCurrentLayout();
    } catch (const std::exception& e) {
        // The new keys act for this run anyway; only the file could not be written.
        show_exception_error(e, tr("Unable to save the keyboard shortcuts."));
    }
}

void DialogPreferencesPageKeyboardShortcuts::Refresh()
{
    KeyboardActionManager& manager = KeyboardActionManager::Instance();
    // Edits left from an opening that was cancelled are dropped here.
    manager.StoreShortcutsAsDefaults();
    mActionsByCategory = manager.GetActions();
    mChanged = false;
    // Clearing and filling the list would otherwise report row changes and rebuild the table from
    // a half-filled list. The signals stay blocked to the end of the method, which is why
    // UpdateTable is called by hand.
    const QSignalBlocker blocker(ui->categories);
    ui->categories->clear();
    mCategoryNames = manager.GetCategories();
    for (const QString& name : mCategoryNames) {
        auto* item = new QListWidgetItem(name);
        item->setSizeHint(QSize(DpiManager::Scale(90), DpiManager::Scale(28)));
        ui->categories->addItem(item);
    }
    // Has to come before UpdateTable: selecting the first table row there looks its action up
    // through CurrentCategory, which reads the current item of this list.
    ui->categories->setCurrentRow(0);
    // value(0) gives an empty name when there are no categories, where indexing would read out of
    // range.
    UpdateTable(mCategoryNames.value(0));
}

// The visible text of the item serves as the key into mActionsByCategory, so it must stay
// identical to the name the manager supplied.
QString DialogPreferencesPageKeyboardShortcuts::CurrentCategory() const
{
    const QListWidgetItem* item = ui->categories->currentItem();
    return item ? item->text() : QString();
}

int DialogPreferencesPageKeyboardShortcuts::CurrentRow() const
{
    return ui->tableWidgetShortcuts->currentRow();
}

DialogPreferencesPageKeyboardShortcuts::ActionPtr
DialogPreferencesPageKeyboardShortcuts::CurrentAction() const
{
    // Gives a null pointer when the category is unknown or no valid row is current (Qt reports -1
    // for none), so callers test the result. Otherwise row 2 means the third action of the
    // category.
    const auto it = mActionsByCategory.constFind(CurrentCategory());
    const int row = CurrentRow();
    if (it == mActionsByCategory.cend() || row < 0 || row >= int(it->size()))
        return {};
    return (*it)[std::size_t(row)];
}

// Changes just the displayed text, not the action. A row outside the table, such as -1 when
// nothing is selected, is ignored.
void DialogPreferencesPageKeyboardShortcuts::SetShortcutCell(int row, const QString& text)
{
    if (row < 0 || row >= ui->tableWidgetShortcuts->rowCount())
        return;
    if (QTableWidgetItem* cell = ui->tableWidgetShortcuts->item(row, 1))
        cell->setText(text);
    else
        ui->tableWidgetShortcuts->setItem(row, 1, new QTableWidgetItem(text));
}

void DialogPreferencesPageKeyboardShortcuts::ClearMessage()
{
    ui->labelShortcut->clear();
    ui->buttonReplaceShortcut->hide();
}

void DialogPreferencesPageKeyboardShortcuts::UpdateTable(const QString& category)
{
    ClearMessage();
    QTableWidget* table = ui->tableWidgetShortcuts;
    {
        // Clearing the table could report a changed current item and load an action in the middle
        // of the rebuild. The block ends with this scope because the selection further down has to
        // send its signal.
        const QSignalBlocker blocker(table);
        table->clear();
        table->setRowCount(0);
        table->setColumnCount(2);
    }
    const auto it = mActionsByCategory.constFind(category);
    if (it != mActionsByCategory.cend()) {
        for (const ActionPtr& action : *it) {
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, 0, new QTableWidgetItem(action->GetName()));
            // With true the text includes the pseudo key, as the table and the conflict test need
            // it; with false it is the keys alone, as the key field edits them.
            table->setItem(row, 1, new QTableWidgetItem(action->GetDefaultShortcut(true)));
            table->setRowHeight(row, DpiManager::Scale(28));
        }
    }
    // Making row 0 current reports an item change, and its handler loads the first action into the
    // key field and the type buttons.
    if (table->rowCount() > 0)
        table->selectRow(0);
    ui->keySequenceEdit->setFocus(Qt::OtherFocusReason);
}

bool DialogPreferencesPageKeyboardShortcuts::SelectAction(const QString& id)
{
    for (int c = 0; c < mCategoryNames.size(); ++c) {
        const std::vector<ActionPtr> list = mActionsByCategory.value(mCategoryNames[c]);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->GetId() != id)
                continue;
            // The category goes first: its change signal rebuilds the table, and until then row i
            // would belong to another category's action.
            if (ui->categories->currentRow() != c)
                ui->categories->setCurrentRow(c);
            ui->tableWidgetShortcuts->selectRow(int(i));
            return true;
        }
    }
    return false;
}

// Looks in the current category alone. An empty result can mean that the action is elsewhere or
// that it has no shortcut; the caller cannot tell which.
QString DialogPreferencesPageKeyboardShortcuts::GetShownShortcut(const QString& id) const
{
    const std::vector<ActionPtr> list = mActionsByCategory.value(CurrentCategory());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->GetId() == id) {
            const QTableWidgetItem* cell = ui->tableWidgetShortcuts->item(int(i), 1);
            return cell ? cell->text() : QString();
        }
    }
    return {};
}

void DialogPreferencesPageKeyboardShortcuts::on_categories_currentRowChanged(int row)
{
    // Row -1 (no current category) gives a null item and an empty name, which leaves no actions to
    // show and hides the type buttons. Otherwise the first action decides for the whole category,
    // so a category should not mix actions with and without editable pseudo keys.
    const QListWidgetItem* item = ui->categories->item(row);
    const QString category = item ? item->text() : QString();
    UpdateTable(category);
    ApplyColumnRule();
    const std::vector<ActionPtr> list = mActionsByCategory.value(category);
    // An empty category counts as one of menu actions.
    const bool pseudoKeys = !list.empty() && list.front()->IsPseudoKeyEditable();
    const auto& apply = pseudoKeys ? Ui_DialogPreferencesPageKeyboardShortcuts::ShowButton()
                                   : Ui_DialogPreferencesPageKeyboardShortcuts::HideButton();
    for (QAbstractButton* button : ui->buttonGroupTypes->buttons())
        apply(button);
}

void DialogPreferencesPageKeyboardShortcuts::on_tableWidgetShortcuts_currentItemChanged(
    QTableWidgetItem* current, QTableWidgetItem*)
{
    // The current item is null when the selection is lost; row 0 stands in for it.
    SelectRow(current ? current->row() : 0);
}

// Pressing the row that is already current changes no item and so sends no change signal. Handling
// the press as well reloads the stored shortcut into the field and removes an old message.
void DialogPreferencesPageKeyboardShortcuts::on_tableWidgetShortcuts_pressed(const QModelIndex& index)
{
    SelectRow(index.row());
}

void DialogPreferencesPageKeyboardShortcuts::SelectRow(int row)
{
    ClearMessage();
    const std::vector<ActionPtr> list = mActionsByCategory.value(CurrentCategory());
    row = std::max(row, 0);
    if (row < int(list.size()))
        ShowActionShortcut(list[std::size_t(row)]);
}

void DialogPreferencesPageKeyboardShortcuts::ShowActionShortcut(const ActionPtr& action)
{
    if (!action)
        return;
    {
        // Without the blockers, showing a stored shortcut would look like user input and run the
        // handlers that check and store edits. Blocking the button group silences its signal but
        // leaves its exclusive choice working.
        const QSignalBlocker blocker(ui->keySequenceEdit);
        ui->keySequenceEdit->SetKeySequence(action->GetDefaultShortcut(false));
    }
    {
        const QSignalBlocker blocker(ui->buttonGroupTypes);
        const int pseudoKey = action->GetDefaultPseudoKey();
        QRadioButton* on = pseudoKey == KeyboardActionInterface::PseudoKey::TOUCH    ? ui->radioButtonTouch
                           : pseudoKey == KeyboardActionInterface::PseudoKey::ERASER ? ui->radioButtonEraser
                                                                                     : ui->radioButtonNone;
        on->setChecked(true);
    }
    ui->keySequenceEdit->setFocus(Qt::OtherFocusReason);
}

// An empty argument means "test what the field and the type buttons show now": "Ctrl+A" with Touch
// becomes "Ctrl+A+Touch", and an empty field with Eraser becomes "Eraser". On a conflict it also
// sets the message, the replace button and mConflictingActionId. Without one it leaves them
// untouched, so callers clear old messages first.
bool DialogPreferencesPageKeyboardShortcuts::IsShortcutUsed(QString shortcut)
{
    if (shortcut.isEmpty()) {
        shortcut = ui->keySequenceEdit->GetKeySequence();
        const QString suffix = ui->radioButtonTouch->isChecked()    ? QStringLiteral("Touch")
                               : ui->radioButtonEraser->isChecked() ? QStringLiteral("Eraser")
                                                                    : QString();
        if (!suffix.isEmpty())
            shortcut += (shortcut.isEmpty() ? QString() : QStringLiteral("+")) + suffix;
        if (shortcut.isEmpty())
            return false;
    }
    // The selected action never conflicts with itself: otherwise Reset would refuse its own default and
    // "Change" would take the action's keys away from the action that receives them.
    const ActionPtr selected = CurrentAction();
    const QString selectedId = selected ? selected->GetId() : QString();
    for (auto it = mActionsByCategory.cbegin(); it != mActionsByCategory.cend(); ++it) {
        for (const ActionPtr& action : *it) {
            if (action->GetId() == selectedId)
                continue;
            // A menu command also answers to its further keys, unless its key is being cleared here
            // (which takes them all).
            const bool alternate = !action->GetDefaultShortcut(false).isEmpty() &&
                                   action->GetAlternateShortcuts().contains(shortcut);
            // The full texts are compared, so "B" does not collide with an action whose shortcut
            // is "B+Touch".
            const bool primary = action->GetDefaultShortcut(true) == shortcut;
            if (!primary && !alternate)
                continue;
            mConflictingActionId = action->GetId();
            ui->labelShortcut->setText(
                tr("Shortcut \"%1\" is already used in action \"%2\".").arg(shortcut, action->GetName()));
            // Replacing hands over the other action's own key; a further key of a command is not one.
            ui->buttonReplaceShortcut->setVisible(primary);
            return true;
        }
    }
    return false;
}

// The tests run in a fixed order: refused keys, deletion, no change, empty field, lone modifiers,
// conflict. A sequence that passes them all is stored in the action.
void DialogPreferencesPageKeyboardShortcuts::on_keySequenceEdit_keySequenceChanged()
{
    // Return, Enter and Esc typed here are keys offered to this field, not the dialog's OK or Cancel: they
    // are refused below like any key no shortcut may have, and close nothing and store nothing.
    const QString seq = ui->keySequenceEdit->GetKeySequence();
    ClearMessage();
    const ActionPtr action = CurrentAction();
    if (!action)
        return;
    const bool menu = action->GetKind() == QLatin1String("menu");
    const QString pending = action->GetDefaultShortcut(false);
    for (const Qt::Key key : {Qt::Key_Enter, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape}) {
        // A substring test, so combinations are refused too: "Ctrl+Tab" contains "Tab".
        if (seq.contains(keyboard_page_key_name(key))) {
            // The old keys go back before the message is set. Should the field report this as
            // another change, the nested call clears the message and returns at the "no change"
            // test, and the text set afterwards survives.
            ui->keySequenceEdit->SetKeySequence(pending);
            ui->labelShortcut->setText(tr("Sorry, \"%1\" can't be used as shortcut").arg(seq));
            return;
        }
    }
    // Backspace or Delete alone removes an existing shortcut. If the action has no keys, the test
    // fails on the empty pending text and the key goes on to be assigned like any other.
    // "Ctrl+Backspace" does not match, since the whole text is compared.
    if ((seq.compare(keyboard_page_key_name(Qt::Key_Backspace), Qt::CaseInsensitive) == 0 ||
         seq.compare(keyboard_page_key_name(Qt::Key_Delete), Qt::CaseInsensitive) == 0) &&
        !pending.isEmpty()) {
        on_buttonDelete_pressed();
        return;
    }
    if (seq == pending)
        return;
    // An emptied field does not count as a deletion; the stored keys are put back.
    if (seq.isEmpty()) {
        ui->keySequenceEdit->SetKeySequence(pending);
        return;
    }
    static const QStringList modifiersAlone = {"Win", "Ctrl", "Alt", "Shift", "Cmd"};
    // The whole text must match: for a menu action "Ctrl" is refused, while "Ctrl+K" goes on to
    // the conflict test. Other kinds of action may use a modifier alone.
    if (menu && modifiersAlone.contains(seq)) {
        ui->labelShortcut->setText(tr("Sorry, shortcut \"%1\" can't be used for menu items").arg(seq));
        return;
    }
    // On a conflict the typed keys stay visible in the field, but the action keeps its old ones
    // until the user chooses to replace.
    if (IsShortcutUsed(QString()))
        return;
    mChanged = true;
    action->SetDefaultShortcut(seq, false);
    SetShortcutCell(CurrentRow(), action->GetDefaultShortcut(true));
}

void DialogPreferencesPageKeyboardShortcuts::OnTypeToggled(QAbstractButton*, bool on)
{
    // Switching type reports two toggles, one for the button going off and one for the button
    // coming on; the second is enough.
    if (!on)
        return;
    const ActionPtr action = CurrentAction();
    if (!action)
        return;
    if (IsShortcutUsed(QString())) {
        // Puts the buttons back to the stored type. It does not clear the message, so the reason
        // and the replace button stay visible.
        ShowActionShortcut(action);
        return;
    }
    action->SetDefaultPseudoKey(ui->radioButtonTouch->isChecked() ? KeyboardActionInterface::PseudoKey::TOUCH
                                : ui->radioButtonEraser->isChecked()
                                    ? KeyboardActionInterface::PseudoKey::ERASER
                                    : KeyboardActionInterface::PseudoKey::NONE);
    SetShortcutCell(CurrentRow(), action->GetDefaultShortcut(true));
    ui->keySequenceEdit->setFocus(Qt::OtherFocusReason);
    mChanged = true;
}

void DialogPreferencesPageKeyboardShortcuts::on_buttonDelete_pressed()
{
    const ActionPtr action = CurrentAction();
    if (!action)
        return;
    mChanged = true;
    SetShortcutCell(CurrentRow(), QString());
    action->SetDefaultShortcut(QString(), false);
    // Keys and pseudo key are stored separately, so both have to be cleared; otherwise a lone
    // "Touch" or "Eraser" could remain as the shortcut.
    action->SetDefaultPseudoKey(KeyboardActionInterface::PseudoKey::NONE);
    ShowActionShortcut(action);
}

void DialogPreferencesPageKeyboardShortcuts::on_buttonResetCurrent_pressed()
{
    const ActionPtr action = CurrentAction();
    if (!action)
        return;
    ClearMessage();
    // The candidate is the default itself, known only once it is applied: apply it, test it, and put
    // the working binding back when another action holds it.
    const QString previousKeys = action->GetDefaultShortcut(false);
    const int previousPseudoKey = action->GetDefaultPseudoKey();
    KeyboardActionManager::Instance().ResetDefaultShortcut(action->GetId());
    const QString candidate = action->GetDefaultShortcut(true);
    // The empty test must come first, because IsShortcutUsed reads an empty argument as a request
    // to test the field. Example: the action has "Ctrl+K" and its default "Ctrl+B" belongs to
    // another action. The default is applied, found in use, and "Ctrl+K" is put back with the
    // conflict message left showing and mChanged untouched.
    if (!candidate.isEmpty() && IsShortcutUsed(candidate)) {
        action->SetDefaultShortcut(previousKeys, false);
        action->SetDefaultPseudoKey(previousPseudoKey);
        return;
    }
    SetShortcutCell(CurrentRow(), candidate);
    ShowActionShortcut(action);
    mChanged = true;
}

void DialogPreferencesPageKeyboardShortcuts::on_buttonResetShortcut_pressed()
{
    // An unset callable counts as a refusal, so nothing is reset without a confirmation.
    if (!mConfirmResetAll || !mConfirmResetAll(this))
        return;
    KeyboardActionManager::Instance().ResetDefaultShortcuts();
    // The cells are copies, so the visible category is read again from the reset actions.
    UpdateTable(CurrentCategory());
    mChanged = true;
}

void DialogPreferencesPageKeyboardShortcuts::on_buttonReplaceShortcut_pressed()
{
    const ActionPtr receiver = CurrentAction();
    ActionPtr giver;
    int giverRow = -1;
    bool sameCategory = false;
    for (auto it = mActionsByCategory.cbegin(); it != mActionsByCategory.cend() && !giver; ++it) {
        bool receiverHere = false;
        // The inner loop goes on after finding the giver, because the receiver may come later in
        // the same category. With the giver at index 1 and the receiver at index 4, both are seen
        // and sameCategory becomes true. The outer loop stops after the giver's category, so the
        // flag describes that one.
        for (std::size_t i = 0; i < it->size(); ++i) {
            const ActionPtr& action = (*it)[i];
            if (receiver && action->GetId() == receiver->GetId())
                receiverHere = true;
            if (!giver && action->GetId() == mConflictingActionId) {
                giver = action;
                giverRow = int(i);
            }
        }
        sameCategory = giver && receiverHere;
    }
    if (giver && receiver && giver != receiver) {
        // The giver's keys and pseudo key are copied before they are cleared; the other order
        // would hand over an empty shortcut.
        receiver->SetDefaultShortcut(giver->GetDefaultShortcut(false), false);
        receiver->SetDefaultPseudoKey(giver->GetDefaultPseudoKey());
        giver->SetDefaultShortcut(QString(), false);
        giver->SetDefaultPseudoKey(KeyboardActionInterface::PseudoKey::NONE);
        SetShortcutCell(CurrentRow(), receiver->GetDefaultShortcut(true));
        ShowActionShortcut(receiver);
        // giverRow counts within the giver's own category. If another category is on display, that
        // row shows an unrelated action and must be left alone.
        if (sameCategory)
            SetShortcutCell(giverRow, QString());
    }
    ClearMessage();
    mChanged = true;
}

void DialogPreferencesPageKeyboardShortcuts::ApplyColumnRule()
{
    // Half the width after taking off 10 pixels: a table 410 wide gets a first column of 200.
    ui->tableWidgetShortcuts->setColumnWidth(0, (ui->tableWidgetShortcuts->width() - 10) / 2);
}

void DialogPreferencesPageKeyboardShortcuts::paintEvent(QPaintEvent* event)
{
    // Repeating the rule at each paint means that a column dragged by hand returns to half width
    // the next time the page is painted.
    ApplyColumnRule();
    DialogPreferencesPageInterface::paintEvent(event);
}

void DialogPreferencesPageKeyboardShortcuts::resizeEvent(QResizeEvent* event)
{
    DialogPreferencesPageInterface::resizeEvent(event);
    ApplyColumnRule();
}

void DialogPreferencesPageKeyboardShortcuts::showEvent(QShowEvent* event)
{
    DialogPreferencesPageInterface::showEvent(event);
    // Placed at the first show with both panes present, and the flag then keeps a position the
    // user has dragged to. If Scale(90) gives 90, panes of 200 and 400 become 90 and 510; the
    // lower bound of 0 covers a splitter narrower than the category pane.
    if (!mSplitterPlaced && ui->splitter->count() >= 2) {
        const QList<int> sizes = ui->splitter->sizes();
        const int w = DpiManager::Scale(90);
        const int total = sizes.value(0) + sizes.value(1);
        ui->splitter->setSizes({w, std::max(0, total - w)});
        mSplitterPlaced = true;
    }
    ApplyColumnRule();
}
