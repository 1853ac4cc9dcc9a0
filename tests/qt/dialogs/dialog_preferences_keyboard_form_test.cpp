// The keyboard page's form: the widget tree its slots are connected through by name, the splitter
// that cannot be collapsed, the table that edits nothing in place, and the trigger-type buttons that
// stay hidden until a category of pseudo keys is chosen.
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"
#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>

// Checks the keyboard shortcut page at two levels. The first test runs setupUi on a bare QWidget
// and inspects the pointers and object names it leaves, without building the page class. The
// second builds the real page, shows it, and drives its trigger-type buttons with the ShowButton
// and HideButton functors, ending with a direct call to the slot for a changed category row. The
// tests share no state, but the steps of the second depend on their order, since each starts from
// the visibility left by the one before.
TEST(KeyboardPageForm, TreeNamesAndSettings)
{
    QWidget form;
    Ui_DialogPreferencesPageKeyboardShortcuts ui;
    ui.setupUi(&form);
    EXPECT_EQ(form.objectName(), "DialogPreferencesPageKeyboardShortcuts");
    EXPECT_EQ(form.windowTitle(), "Form");
    EXPECT_TRUE(form.font().kerning());
    // Parents as the slots and the page expect them.
    struct Parent {
        QObject* child;
        QObject* parent;
    };
    // buttonGroupTypes hangs off the form rather than groupMain: a QButtonGroup is a plain QObject
    // that manages buttons without containing them.
    const Parent parents[] = {
        {ui.groupMain, &form},
        {ui.buttonResetShortcut, ui.groupMain},
        {ui.widget, ui.groupMain},
        {ui.splitter, ui.widget},
        {ui.widget_2, ui.splitter},
        {ui.widget_3, ui.splitter},
        {ui.categories, ui.widget_2},
        {ui.tableWidgetShortcuts, ui.widget_3},
        {ui.keySequenceEdit, ui.groupMain},
        {ui.radioButtonTouch, ui.groupMain},
        {ui.buttonGroupTypes, &form},
        {ui.labelShortcut, ui.groupMain},
    };
    for (const Parent& p : parents)
        EXPECT_EQ(p.child->parent(), p.parent) << p.child->objectName().toStdString();
    // findChild searches the whole tree, so nested layouts are found as well as widgets. Renaming
    // an object breaks this lookup even if the ui member keeps its name.
    for (const char* name :
         {"groupMain", "verticalLayout_8", "horizontalLayout_4", "horizontalLayout_3", "horizontalLayout_7",
          "verticalLayout_2", "verticalLayout_3", "horizontalLayout_2", "horizontalLayout",
          "buttonReplaceShortcut", "buttonDelete", "buttonResetCurrent", "radioButtonNone",
          "radioButtonEraser", "categories", "tableWidgetShortcuts"})
        EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;

    EXPECT_EQ(ui.splitter->handleWidth(), 4);
    EXPECT_FALSE(ui.splitter->childrenCollapsible());
    EXPECT_EQ(ui.tableWidgetShortcuts->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(ui.tableWidgetShortcuts->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(ui.tableWidgetShortcuts->selectionMode(), QAbstractItemView::SingleSelection);
    // The form is never shown here, so isVisible() would be false for everything; isHidden() is
    // true only for a widget that is itself hidden.
    EXPECT_TRUE(ui.tableWidgetShortcuts->horizontalHeader()->isHidden());
    EXPECT_TRUE(ui.tableWidgetShortcuts->verticalHeader()->isHidden());
    // A hidden header still sets the column widths, so 280 matters although the header is not
    // seen.
    EXPECT_EQ(ui.tableWidgetShortcuts->horizontalHeader()->defaultSectionSize(), 280);
    EXPECT_EQ(ui.categories->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ui.keySequenceEdit->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(ui.verticalLayout_8->spacing(), 4);
    EXPECT_TRUE(ui.buttonGroupTypes->exclusive());
    EXPECT_EQ(ui.buttonGroupTypes->buttons(),
              (QList<QAbstractButton*>{ui.radioButtonNone, ui.radioButtonTouch, ui.radioButtonEraser}));
    EXPECT_EQ(ui.buttonResetShortcut->nextInFocusChain(), ui.keySequenceEdit);
    EXPECT_EQ(ui.radioButtonEraser->text(), "Pen (Eraser)");
    EXPECT_EQ(ui.buttonReplaceShortcut->text(), "Change");
}

TEST(KeyboardPageForm, TriggerTypesStartHiddenAndKeepTheirChoiceWhenShownAgain)
{
    DialogPreferencesPageKeyboardShortcuts page(nullptr);
    // isVisible() also needs shown ancestors. Without this call the checks for hidden buttons
    // would pass whatever state the buttons were in.
    page.show();
    for (QAbstractButton* b : page.ui->buttonGroupTypes->buttons())
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    page.ui->radioButtonTouch->setChecked(true);
    for (QAbstractButton* b : page.ui->buttonGroupTypes->buttons())
        Ui_DialogPreferencesPageKeyboardShortcuts::ShowButton()(b);
    EXPECT_TRUE(page.ui->radioButtonEraser->isVisible());
    for (QAbstractButton* b : page.ui->buttonGroupTypes->buttons())
        Ui_DialogPreferencesPageKeyboardShortcuts::HideButton()(b);
    EXPECT_FALSE(page.ui->radioButtonTouch->isVisible());
    for (QAbstractButton* b : page.ui->buttonGroupTypes->buttons())
        Ui_DialogPreferencesPageKeyboardShortcuts::ShowButton()(b);
    EXPECT_TRUE(page.ui->radioButtonTouch->isChecked()) << "hiding keeps the choice";
    // A category that is not in the page's map counts as one of menu actions.
    page.on_categories_currentRowChanged(-1);
    for (QAbstractButton* b : page.ui->buttonGroupTypes->buttons())
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
}
