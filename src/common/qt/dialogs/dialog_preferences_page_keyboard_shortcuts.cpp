#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"

#include "core/user_messages.h"
#include "qt/main_window/keyboard_action_manager.h"
#include "qt/widgets/key_sequence_edit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
constexpr int kKeyboardPageIdRole = Qt::UserRole + 1;
} // namespace

DialogPreferencesPageKeyboardShortcuts::DialogPreferencesPageKeyboardShortcuts(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageKeyboardShortcuts");
    auto* layout = new QVBoxLayout(this);
    treeActions = new QTreeWidget(this);
    treeActions->setObjectName("treeActions");
    treeActions->setColumnCount(2);
    treeActions->setHeaderLabels({tr("Action"), tr("Shortcut")});
    treeActions->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(treeActions, 1);
    auto* row = new QHBoxLayout;
    editShortcut = new KeySequenceEdit(this);
    editShortcut->setObjectName("editShortcut");
    buttonAssign = new QPushButton(tr("Assign"), this);
    buttonAssign->setObjectName("buttonAssign");
    buttonClear = new QPushButton(tr("Clear"), this);
    buttonClear->setObjectName("buttonClear");
    row->addWidget(editShortcut, 1);
    row->addWidget(buttonAssign);
    row->addWidget(buttonClear);
    layout->addLayout(row);
    labelConflict = new QLabel(this);
    labelConflict->setObjectName("labelConflict");
    labelConflict->setWordWrap(true);
    layout->addWidget(labelConflict);
    connect(treeActions, &QTreeWidget::currentItemChanged, this,
            &DialogPreferencesPageKeyboardShortcuts::OnCurrentItemChanged);
    connect(buttonAssign, &QPushButton::clicked, this, &DialogPreferencesPageKeyboardShortcuts::Assign);
    connect(buttonClear, &QPushButton::clicked, this, &DialogPreferencesPageKeyboardShortcuts::Clear);
    connect(editShortcut, &KeySequenceEdit::keySequenceChanged, this,
            &DialogPreferencesPageKeyboardShortcuts::Assign);
}

DialogPreferencesPageKeyboardShortcuts::~DialogPreferencesPageKeyboardShortcuts() = default;

void DialogPreferencesPageKeyboardShortcuts::Load()
{
    const QString selected = treeActions->currentItem()
                                 ? treeActions->currentItem()->data(0, kKeyboardPageIdRole).toString()
                                 : QString();
    treeActions->clear();
    mShortcuts.clear();
    labelConflict->clear();
    const KeyboardActionManager& manager = KeyboardActionManager::Instance();
    const KeyboardActionManager::ActionMap& actions = manager.GetActions();
    QStringList categories = manager.GetCategories();
    for (const QString& category : actions.keys()) {
        if (!categories.contains(category))
            categories.append(category);
    }
    for (const QString& category : categories) {
        const auto list = actions.value(category);
        if (list.empty())
            continue;
        auto* group = new QTreeWidgetItem(treeActions, {category});
        group->setFlags(Qt::ItemIsEnabled);
        for (const KeyboardActionManager::ActionPtr& action : list) {
            const QString shortcut = action->GetDefaultShortcut(false);
            auto* item = new QTreeWidgetItem(group, {action->GetName(), shortcut});
            item->setData(0, kKeyboardPageIdRole, action->GetId());
            mShortcuts[action->GetId()] = shortcut;
        }
        group->setExpanded(true);
    }
    mLoaded = mShortcuts;
    if (!selected.isEmpty())
        SelectAction(selected);
}

QTreeWidgetItem* DialogPreferencesPageKeyboardShortcuts::ItemOf(const QString& id) const
{
    for (int g = 0; g < treeActions->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = treeActions->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->data(0, kKeyboardPageIdRole).toString() == id)
                return group->child(i);
        }
    }
    return nullptr;
}

bool DialogPreferencesPageKeyboardShortcuts::SelectAction(const QString& id)
{
    QTreeWidgetItem* item = ItemOf(id);
    if (item)
        treeActions->setCurrentItem(item);
    return item != nullptr;
}

QString DialogPreferencesPageKeyboardShortcuts::GetShownShortcut(const QString& id) const
{
    QTreeWidgetItem* item = ItemOf(id);
    return item ? item->text(1) : QString();
}

void DialogPreferencesPageKeyboardShortcuts::OnCurrentItemChanged(QTreeWidgetItem* current)
{
    const QString id = current ? current->data(0, kKeyboardPageIdRole).toString() : QString();
    editShortcut->SetKeySequence(mShortcuts.value(id));
    labelConflict->clear();
    buttonAssign->setEnabled(!id.isEmpty());
    buttonClear->setEnabled(!id.isEmpty());
}

void DialogPreferencesPageKeyboardShortcuts::SetShortcut(const QString& id, const QString& shortcut)
{
    mShortcuts[id] = shortcut;
    if (QTreeWidgetItem* item = ItemOf(id))
        item->setText(1, shortcut);
}

void DialogPreferencesPageKeyboardShortcuts::Assign()
{
    QTreeWidgetItem* item = treeActions->currentItem();
    const QString id = item ? item->data(0, kKeyboardPageIdRole).toString() : QString();
    if (id.isEmpty())
        return;
    const QString shortcut = editShortcut->GetKeySequence();
    // The same keys again change nothing, and the note about where they came from stays.
    if (mShortcuts.value(id) == shortcut)
        return;
    labelConflict->clear();
    if (!shortcut.isEmpty()) {
        // The selected action itself never counts as a conflict.
        for (auto it = mShortcuts.cbegin(); it != mShortcuts.cend(); ++it) {
            if (it.key() != id && QKeySequence(it.value()) == QKeySequence(shortcut)) {
                const QString other = it.key();
                QTreeWidgetItem* otherItem = ItemOf(other);
                labelConflict->setText(
                    tr("%1 was taken from \"%2\".").arg(shortcut, otherItem ? otherItem->text(0) : other));
                SetShortcut(other, QString());
                break;
            }
        }
    }
    SetShortcut(id, shortcut);
}

void DialogPreferencesPageKeyboardShortcuts::Clear()
{
    editShortcut->SetKeySequence(QString());
    Assign();
}

void DialogPreferencesPageKeyboardShortcuts::Save()
{
    if (mShortcuts == mLoaded)
        return;
    KeyboardActionManager& manager = KeyboardActionManager::Instance();
    for (auto it = mShortcuts.cbegin(); it != mShortcuts.cend(); ++it) {
        if (mLoaded.value(it.key()) == it.value())
            continue;
        if (KeyboardActionManager::ActionPtr action = manager.GetAction(it.key()))
            action->SetDefaultShortcut(it.value(), false);
    }
    try {
        manager.SaveCurrentLayout();
        mLoaded = mShortcuts;
    } catch (const std::exception& e) {
        // The keys act for this run; only the file could not be written.
        show_exception_error(e, tr("Unable to save the keyboard shortcuts."));
    }
}
