/*
 * Builds the widget tree of the form in code, gives the widgets and layouts their object names and
 * sets their texts. setupUi works from top to bottom: it creates the rows inside groupMain, then
 * calls retranslateUi for the texts, and last lets Qt match the form's slots to the named widgets.
 * The pointers it fills stay null until it has run, so retranslateUi and the callers that use them
 * depend on it. Qt's parent tree owns the widgets and the button group, and the pointers here
 * merely refer to them. ShowButton and HideButton touch none of these pointers and work without a
 * form.
 */
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts_ui.h"

#include "qt/widgets/key_sequence_edit.h"
#include "qt/widgets/list_widgets.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMetaObject>

namespace {

// setSizePolicy replaces the whole policy of a widget, including its height-for-width flag. The
// flag is therefore read from w's present policy and carried into the new one, so w must already
// be constructed. Without it a widget whose height depends on its width would lose that behaviour.
QSizePolicy keyboard_form_policy(QSizePolicy::Policy h, QSizePolicy::Policy v, QWidget* w)
{
    QSizePolicy p(h, v);
    p.setHorizontalStretch(0);
    p.setVerticalStretch(0);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    return p;
}

} // namespace

// Meant to run once on a form that has no layout yet: a second call would build a second set of
// widgets and overwrite the pointers to the first. The form has to be the object that declares the
// on_... slots, because they are looked up in its meta-object at the end.
void Ui_DialogPreferencesPageKeyboardShortcuts::setupUi(QWidget* form)
{
    // A name the caller has already set is kept.
    if (form->objectName().isEmpty())
        form->setObjectName("DialogPreferencesPageKeyboardShortcuts");
    form->resize(606, 525);
    form->setSizePolicy(keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Expanding, form));
    // A copy of the form's own font is changed, so family and size stay as they were and just the
    // kerning is forced on. The children inherit the result through Qt's font propagation.
    QFont font = form->font();
    font.setKerning(true);
    form->setFont(font);

    auto* verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName("verticalLayout");
    // A margin of -1 means the style's default and 0 means none: the page keeps its side margins
    // and loses those at top and bottom.
    verticalLayout->setContentsMargins(-1, 0, -1, 0);
    groupMain = new QGroupBox(form);
    groupMain->setObjectName("groupMain");
    groupMain->setSizePolicy(keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Expanding, groupMain));
    verticalLayout_8 = new QVBoxLayout(groupMain);
    verticalLayout_8->setSpacing(4);
    verticalLayout_8->setObjectName("verticalLayout_8");
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    // In a row nested in another layout -1 comes to 0, since Qt takes the style's margins just for
    // a layout set directly on a widget.
    horizontalLayout_4->setContentsMargins(-1, -1, -1, 0);
    // The expanding spacer takes the free width and pushes "Reset all" to the far end of the row.
    auto* horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer);
    buttonResetShortcut = new QPushButton(groupMain);
    buttonResetShortcut->setObjectName("buttonResetShortcut");
    buttonResetShortcut->setSizePolicy(
        keyboard_form_policy(QSizePolicy::Preferred, QSizePolicy::Fixed, buttonResetShortcut));
    horizontalLayout_4->addWidget(buttonResetShortcut);
    verticalLayout_8->addLayout(horizontalLayout_4);

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(-1, 0, -1, -1);
    widget = new QWidget(groupMain);
    widget->setObjectName("widget");
    widget->setSizePolicy(keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Expanding, widget));
    auto* horizontalLayout_7 = new QHBoxLayout(widget);
    horizontalLayout_7->setSpacing(0);
    horizontalLayout_7->setObjectName("horizontalLayout_7");
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(widget);
    splitter->setObjectName("splitter");
    splitter->setSizePolicy(keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Preferred, splitter));
    splitter->setOrientation(Qt::Horizontal);
    splitter->setHandleWidth(4);
    // Neither pane can be dragged down to nothing, so the categories and the actions both stay
    // reachable.
    splitter->setChildrenCollapsible(false);

    widget_2 = new QWidget(splitter);
    widget_2->setObjectName("widget_2");
    widget_2->setSizePolicy(keyboard_form_policy(QSizePolicy::Preferred, QSizePolicy::Preferred, widget_2));
    auto* verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    categories = new ListWidgetOneColumn(widget_2);
    categories->setObjectName("categories");
    categories->setSizePolicy(
        keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Expanding, categories));
    // Click focus keeps the list out of the Tab chain; the table below is set the same way.
    categories->setFocusPolicy(Qt::ClickFocus);
    categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categories->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    categories->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    categories->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    categories->setResizeMode(QListView::Adjust);
    verticalLayout_2->addWidget(categories);
    // addWidget puts the pane in the last place of the splitter, so the order of the two calls
    // decides the sides: categories first, actions second.
    splitter->addWidget(widget_2);

    widget_3 = new QWidget(splitter);
    widget_3->setObjectName("widget_3");
    widget_3->setSizePolicy(keyboard_form_policy(QSizePolicy::Preferred, QSizePolicy::Preferred, widget_3));
    auto* verticalLayout_3 = new QVBoxLayout(widget_3);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    tableWidgetShortcuts = new QTableWidget(widget_3);
    tableWidgetShortcuts->setObjectName("tableWidgetShortcuts");
    tableWidgetShortcuts->setSizePolicy(
        keyboard_form_policy(QSizePolicy::Expanding, QSizePolicy::Expanding, tableWidgetShortcuts));
    tableWidgetShortcuts->setFocusPolicy(Qt::ClickFocus);
    tableWidgetShortcuts->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The cells are for display; a shortcut is entered in the capture field below. Together with
    // the next two settings the table selects one whole row, and so one action, at a time.
    tableWidgetShortcuts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidgetShortcuts->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidgetShortcuts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidgetShortcuts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableWidgetShortcuts->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableWidgetShortcuts->setWordWrap(false);
    tableWidgetShortcuts->horizontalHeader()->setVisible(false);
    // Hidden headers still size their sections: a column starts 280 pixels wide, and the last one
    // stretches over what is left. The number of columns is not set here.
    tableWidgetShortcuts->horizontalHeader()->setDefaultSectionSize(280);
    tableWidgetShortcuts->horizontalHeader()->setStretchLastSection(true);
    tableWidgetShortcuts->verticalHeader()->setVisible(false);
    verticalLayout_3->addWidget(tableWidgetShortcuts);
    splitter->addWidget(widget_3);
    horizontalLayout_7->addWidget(splitter);
    horizontalLayout_3->addWidget(widget);
    verticalLayout_8->addLayout(horizontalLayout_3);

    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(-1, -1, -1, 0);
    keySequenceEdit = new KeySequenceEdit(groupMain);
    keySequenceEdit->setObjectName("keySequenceEdit");
    // Strong focus lets the field be reached by Tab as well as by click.
    keySequenceEdit->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout_2->addWidget(keySequenceEdit);
    buttonResetCurrent = new QPushButton(groupMain);
    buttonResetCurrent->setObjectName("buttonResetCurrent");
    horizontalLayout_2->addWidget(buttonResetCurrent);
    buttonDelete = new QPushButton(groupMain);
    buttonDelete->setObjectName("buttonDelete");
    horizontalLayout_2->addWidget(buttonDelete);
    verticalLayout_8->addLayout(horizontalLayout_2);

    // The group is exclusive by Qt's default, so checking one type unchecks the others, and it
    // reports the three through one set of signals. No button is checked here. They are added
    // without ids, so Qt assigns negative ones; tell the buttons apart by pointer, not by id.
    buttonGroupTypes = new QButtonGroup(form);
    buttonGroupTypes->setObjectName("buttonGroupTypes");
    radioButtonNone = new QRadioButton(groupMain);
    radioButtonNone->setObjectName("radioButtonNone");
    buttonGroupTypes->addButton(radioButtonNone);
    verticalLayout_8->addWidget(radioButtonNone);
    radioButtonTouch = new QRadioButton(groupMain);
    radioButtonTouch->setObjectName("radioButtonTouch");
    buttonGroupTypes->addButton(radioButtonTouch);
    verticalLayout_8->addWidget(radioButtonTouch);
    radioButtonEraser = new QRadioButton(groupMain);
    radioButtonEraser->setObjectName("radioButtonEraser");
    buttonGroupTypes->addButton(radioButtonEraser);
    verticalLayout_8->addWidget(radioButtonEraser);

    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName("horizontalLayout");
    labelShortcut = new QLabel(groupMain);
    labelShortcut->setObjectName("labelShortcut");
    // A conflict names the other action in full; cut short it would not say which.
    labelShortcut->setWordWrap(true);
    // The stretch of 1 gives the label the spare width of the row, while the button keeps its own.
    horizontalLayout->addWidget(labelShortcut, 1);
    buttonReplaceShortcut = new QPushButton(groupMain);
    buttonReplaceShortcut->setObjectName("buttonReplaceShortcut");
    // The fixed height keeps the button from growing when the message beside it wraps onto a
    // second line.
    buttonReplaceShortcut->setSizePolicy(
        keyboard_form_policy(QSizePolicy::Preferred, QSizePolicy::Fixed, buttonReplaceShortcut));
    horizontalLayout->addWidget(buttonReplaceShortcut);
    verticalLayout_8->addLayout(horizontalLayout);
    verticalLayout->addWidget(groupMain);

    // setTabOrder puts its second widget right behind the first, so the calls have to follow the
    // chain: "Reset all", capture field, "Reset".
    QWidget::setTabOrder(buttonResetShortcut, keySequenceEdit);
    QWidget::setTabOrder(keySequenceEdit, buttonResetCurrent);

    // Needs the widgets above to exist, as it dereferences their pointers.
    retranslateUi(form);
    // Has to stay last: Qt searches the form's children by object name, so on_buttonDelete_pressed
    // meets the pressed signal of buttonDelete. Renaming a widget without its slot drops the
    // connection at run time, with no compile error. The settings made above raise no slot through
    // these connections, because they do not exist yet. OnTypeToggled does not follow the on_
    // pattern and has to be connected explicitly.
    QMetaObject::connectSlotsByName(form);
}

// Can be called again after a change of language, once setupUi has run. The first argument of
// translate is the context under which a translation is looked up; if it does not match the
// translation file, the English source text is shown.
void Ui_DialogPreferencesPageKeyboardShortcuts::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Form"));
    groupMain->setTitle(QString());
    buttonResetShortcut->setText(
        QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Reset all"));
    buttonResetCurrent->setText(
        QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Reset"));
    buttonDelete->setText(QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Delete"));
    radioButtonNone->setText(QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "None"));
    radioButtonTouch->setText(QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Touch"));
    radioButtonEraser->setText(
        QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Pen (Eraser)"));
    // The message line starts empty, and a repeated call also wipes a message that is on show.
    labelShortcut->setText(QString());
    buttonReplaceShortcut->setText(
        QCoreApplication::translate("DialogPreferencesPageKeyboardShortcuts", "Change"));
}

const std::function<void(QAbstractButton*)>& Ui_DialogPreferencesPageKeyboardShortcuts::ShowButton()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and can be held by the caller.
    static const std::function<void(QAbstractButton*)> show = [](QAbstractButton* b) { b->show(); };
    return show;
}

const std::function<void(QAbstractButton*)>& Ui_DialogPreferencesPageKeyboardShortcuts::HideButton()
{
    // A hidden button gives up its place in the layout, so the rows below move up; its checked
    // state is kept.
    static const std::function<void(QAbstractButton*)> hide = [](QAbstractButton* b) { b->hide(); };
    return hide;
}
