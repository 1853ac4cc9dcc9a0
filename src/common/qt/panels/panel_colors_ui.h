/*
 * Builds two frames stacked in a vertical splitter: the colours with their buttons above, the
 * colour sets with theirs below. setupUi has to run first, once per panel, since it fills the
 * public pointers that retranslateUi and the panel rely on. It makes the small buttons through
 * MakeButton, sets the texts through retranslateUi and connects slots by object name as its last
 * step. retranslateUi may run again later, because it only sets texts on widgets that already
 * exist. Qt's parent tree owns what is built here, so the class deletes nothing.
 */
#pragma once
// The colours panel's form.

#include "qt/colors/colors_view.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/list_view_drop_sort.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

// The chosen colour set's name beside the sets' buttons. It takes the room the buttons leave and never asks
// for more, so that it widens no dock: where the room is too narrow the name ends in "...", whole in its tip.
class ColorSetNameLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Width 0 with QLabel's own height: a long name adds nothing to the row's preferred width,
    // while the row still stays tall enough for the font.
    QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }
    // Without this override QLabel would report the full width of an unwrapped name as its least
    // width, and the layout could not shrink the row below it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    // Replaces QLabel's painting completely, so a pixmap, rich text or frame set on this label
    // would not be drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        // The cut is made afresh at each paint from the current width, and text() keeps the whole
        // name. A 100 pixel name in a 60 pixel room is shortened with an ellipsis; in a 120 pixel
        // room it comes back unchanged.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        // Drawing through the style with the label's palette, enabled state and foreground role
        // keeps the colours and the disabled look of an ordinary label.
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

// The colours panel's widget tree, written by hand in the way a Designer form is generated: the names
// are the contract with the panel's slots and with the style sheet.
class Ui_PanelColors {
public:
    // These pointers hold no value until setupUi has run. They do not own their objects and must
    // not be used once the panel widget is destroyed.
    QVBoxLayout* verticalLayout_2;
    QSplitter* splitter;
    QWidget* frameColorsView;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    ColorButton* buttonBasicColor;
    ColorsView* colorsViewRecent;
    ColorsView* colorsView;
    QHBoxLayout* hlayoutColorsView;
    // Left group of the button row: mix and trace. It is a layout of its own so that it can be
    // moved as one piece.
    QHBoxLayout* horizontalLayout_0;
    QPushButton* buttonMixColor;
    QPushButton* buttonUseColorTracing;
    // The panel takes this spacer out and puts its own in when it stacks the two button groups.
    QSpacerItem* horizontalSpacer;
    // Right group of the button row: order, save and remove, likewise movable as one piece.
    QHBoxLayout* horizontalLayout_1;
    QPushButton* buttonColorOrder;
    QPushButton* buttonSaveColor;
    QPushButton* buttonRemoveColor;
    QWidget* frameColorSets;
    QVBoxLayout* colorSetsViewLayout;
    ListViewDropSort* colorSetsView;
    // The row under the list of sets: the name label first, then the buttons that create,
    // duplicate and remove a set.
    QHBoxLayout* horizontalLayoutVerticalWidget;
    ColorSetNameLabel* labelColorSetName;
    QPushButton* buttonColorSetCreate;
    QPushButton* buttonColorSetDuplicate;
    QPushButton* buttonColorSetRemove;

    // A 24 x 24 button showing one picture and no text; a policy of Preferred/Preferred is left alone.
    static QPushButton* MakeButton(QWidget* parent, const char* name, const char* icon, bool checkable,
                                   bool clickFocus, QSizePolicy::Policy horizontal = QSizePolicy::Preferred,
                                   QSizePolicy::Policy vertical = QSizePolicy::Preferred)
    {
        // The parent owns the button. The object name has to match the on_<name>_<signal> slots,
        // because connectSlotsByName looks children up by it.
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        // Preferred/Preferred, the default arguments, works as "not given": the button then keeps
        // the policy QPushButton set for itself. Asking for that pair explicitly therefore has no
        // effect.
        if (horizontal != QSizePolicy::Preferred || vertical != QSizePolicy::Preferred) {
            QSizePolicy policy(horizontal, vertical);
            policy.setHorizontalStretch(0);
            policy.setVerticalStretch(0);
            // A newly made QSizePolicy has this flag off, so it is copied from the button's
            // present policy before that policy is replaced.
            policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
            button->setSizePolicy(policy);
        }
        // Equal minimum and maximum pin the button at 24 x 24, whatever size policy was chosen
        // above.
        button->setMinimumSize(QSize(24, 24));
        button->setMaximumSize(QSize(24, 24));
        // ClickFocus takes the button out of the Tab order; otherwise it keeps the default focus
        // policy of QPushButton.
        if (clickFocus)
            button->setFocusPolicy(Qt::ClickFocus);
        QIcon picture;
        // Only the Normal/Off picture is given. Qt derives the disabled look from it and uses the
        // same picture while a checkable button is checked.
        picture.addFile(QString::fromLatin1(icon), QSize(), QIcon::Normal, QIcon::Off);
        button->setIcon(picture);
        button->setCheckable(checkable);
        return button;
    }

    // PanelColors must not be null and must not have a layout yet, as the outer layout is
    // installed on it here.
    void setupUi(QWidget* PanelColors)
    {
        // A name the caller has already given is kept, so style sheet rules written for that name
        // still match.
        if (PanelColors->objectName().isEmpty())
            PanelColors->setObjectName(QStringLiteral("PanelColors"));
        PanelColors->resize(178, 447);
        QSizePolicy panelPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        panelPolicy.setHorizontalStretch(0);
        // Stretch counts only against neighbours in the same layout: beside a widget of stretch 5,
        // this panel would get about twice its share of the height.
        panelPolicy.setVerticalStretch(10);
        panelPolicy.setHeightForWidth(PanelColors->sizePolicy().hasHeightForWidth());
        PanelColors->setSizePolicy(panelPolicy);
        // Only the width gets an explicit floor; a height of 0 sets none of its own.
        PanelColors->setMinimumSize(QSize(67, 0));
        verticalLayout_2 = new QVBoxLayout(PanelColors);
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(PanelColors);
        splitter->setObjectName(QStringLiteral("splitter"));
        splitter->setOrientation(Qt::Vertical);
        splitter->setHandleWidth(4);

        // A widget created with the splitter as parent is put into it straight away. The addWidget
        // call further down then moves it to the end, so the order of those calls decides which
        // frame is on top.
        frameColorsView = new QWidget(splitter);
        frameColorsView->setObjectName(QStringLiteral("frameColorsView"));
        QSizePolicy upper(QSizePolicy::Preferred, QSizePolicy::Preferred);
        upper.setHorizontalStretch(0);
        // Stretch 1 here against 200 for the lower frame: when the panel grows, nearly all the
        // added height goes to the colour sets, and the colours keep about the height they had.
        upper.setVerticalStretch(1);
        upper.setHeightForWidth(frameColorsView->sizePolicy().hasHeightForWidth());
        frameColorsView->setSizePolicy(upper);
        verticalLayout = new QVBoxLayout(frameColorsView);
        verticalLayout->setSpacing(4);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        // Made without a parent; addLayout below hands it to verticalLayout, which then owns it.
        // Widgets placed in it still need the frame as their parent.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(2);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // A margin of -1 leaves that side to Qt's default, which is 0 for a layout nested in
        // another one.
        horizontalLayout->setContentsMargins(-1, 0, -1, -1);
        buttonBasicColor = new ColorButton(frameColorsView);
        buttonBasicColor->setObjectName(QStringLiteral("buttonBasicColor"));
        horizontalLayout->addWidget(buttonBasicColor);
        colorsViewRecent = new ColorsView(frameColorsView);
        colorsViewRecent->setObjectName(QStringLiteral("colorsViewRecent"));
        QSizePolicy strip(QSizePolicy::Expanding, QSizePolicy::Fixed);
        strip.setHorizontalStretch(0);
        strip.setVerticalStretch(0);
        strip.setHeightForWidth(colorsViewRecent->sizePolicy().hasHeightForWidth());
        colorsViewRecent->setSizePolicy(strip);
        colorsViewRecent->setMinimumSize(QSize(0, 20));
        // The height is pinned to 20 by the equal minimum above, while 16777215 is Qt's own upper
        // limit for a widget's side and so leaves the width free.
        colorsViewRecent->setMaximumSize(QSize(16777215, 20));
        colorsViewRecent->setBaseSize(QSize(0, 22));
        colorsViewRecent->setFocusPolicy(Qt::ClickFocus);
        // In a strip 20 pixels high a scroll bar would cover the colours, so both are off and
        // whatever does not fit stays out of sight.
        colorsViewRecent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        colorsViewRecent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        colorsViewRecent->setSpacing(0);
        horizontalLayout->addWidget(colorsViewRecent);
        verticalLayout->addLayout(horizontalLayout);
        colorsView = new ColorsView(frameColorsView);
        colorsView->setObjectName(QStringLiteral("colorsView"));
        colorsView->setMinimumSize(QSize(0, 0));
        colorsView->setMaximumSize(QSize(16777215, 16777215));
        colorsView->setFocusPolicy(Qt::ClickFocus);
        colorsView->setViewMode(QListView::IconMode);
        // The view measures one item and takes its size for the others, which is quick with many
        // colours but needs a delegate that gives them equal sizes.
        colorsView->setUniformItemSizes(true);
        verticalLayout->addWidget(colorsView);
        hlayoutColorsView = new QHBoxLayout();
        hlayoutColorsView->setSpacing(0);
        hlayoutColorsView->setObjectName(QStringLiteral("hlayoutColorsView"));
        hlayoutColorsView->setContentsMargins(2, -1, 2, -1);
        horizontalLayout_0 = new QHBoxLayout();
        horizontalLayout_0->setSpacing(0);
        horizontalLayout_0->setObjectName(QStringLiteral("horizontalLayout_0"));
        horizontalLayout_0->setContentsMargins(0, -1, -1, -1);
        buttonMixColor = MakeButton(frameColorsView, "buttonMixColor",
                                    ":/icons/final/hires/tav-mix-color.png", true, true);
        horizontalLayout_0->addWidget(buttonMixColor);
        buttonUseColorTracing = MakeButton(frameColorsView, "buttonUseColorTracing",
                                           ":/icons/final/hires/tav-trace-image.png", true, true);
        horizontalLayout_0->addWidget(buttonUseColorTracing);
        hlayoutColorsView->addLayout(horizontalLayout_0);
        // Being expanding, the spacer takes the spare width and pushes the right group to the
        // edge. It is no QObject, so it has no name or parent: the layout owns it until someone
        // takes it out, and from then on the taker does.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hlayoutColorsView->addItem(horizontalSpacer);
        horizontalLayout_1 = new QHBoxLayout();
        horizontalLayout_1->setSpacing(0);
        horizontalLayout_1->setObjectName(QStringLiteral("horizontalLayout_1"));
        horizontalLayout_1->setContentsMargins(-1, -1, 0, -1);
        // Checkable, like mix and trace, as it holds an on/off state; save and remove are plain
        // push buttons that act once per click.
        buttonColorOrder =
            MakeButton(frameColorsView, "buttonColorOrder", ":/icons/final/hires/list-order.png", true, true,
                       QSizePolicy::Fixed, QSizePolicy::Fixed);
        horizontalLayout_1->addWidget(buttonColorOrder);
        buttonSaveColor =
            MakeButton(frameColorsView, "buttonSaveColor", ":/icons/final/hires/layer-add-2.png", false, true,
                       QSizePolicy::Minimum, QSizePolicy::Fixed);
        horizontalLayout_1->addWidget(buttonSaveColor);
        buttonRemoveColor = MakeButton(frameColorsView, "buttonRemoveColor",
                                       ":/icons/final/hires/layer-remove-2.png", false, true);
        horizontalLayout_1->addWidget(buttonRemoveColor);
        hlayoutColorsView->addLayout(horizontalLayout_1);
        verticalLayout->addLayout(hlayoutColorsView);
        // Must come before the same call for frameColorSets, or the two frames would change
        // places.
        splitter->addWidget(frameColorsView);

        frameColorSets = new QWidget(splitter);
        frameColorSets->setObjectName(QStringLiteral("frameColorSets"));
        QSizePolicy lower(QSizePolicy::Preferred, QSizePolicy::Preferred);
        lower.setHorizontalStretch(0);
        lower.setVerticalStretch(200);
        lower.setHeightForWidth(frameColorSets->sizePolicy().hasHeightForWidth());
        frameColorSets->setSizePolicy(lower);
        colorSetsViewLayout = new QVBoxLayout(frameColorSets);
        colorSetsViewLayout->setSpacing(4);
        colorSetsViewLayout->setObjectName(QStringLiteral("colorSetsViewLayout"));
        colorSetsViewLayout->setContentsMargins(0, 0, 0, 0);
        colorSetsView = new ListViewDropSort(frameColorSets);
        colorSetsView->setObjectName(QStringLiteral("colorSetsView"));
        // Set by property name: a misspelt name would not fail to compile but would quietly add a
        // dynamic property with no effect on the view.
        colorSetsView->setProperty("showDropIndicator", QVariant(false));
        colorSetsView->setDragDropOverwriteMode(true);
        // Items can be dragged to another place within this list only; drops from other widgets
        // are not accepted.
        colorSetsView->setDragDropMode(QAbstractItemView::InternalMove);
        colorSetsView->setDefaultDropAction(Qt::MoveAction);
        colorSetsView->setMovement(QListView::Snap);
        colorSetsView->setProperty("isWrapping", QVariant(true));
        // Lays the items out again on each resize, so the number of columns follows the width of
        // the dock.
        colorSetsView->setResizeMode(QListView::Adjust);
        // Items are laid out in batches as events are processed, so just after the model is filled
        // the later ones may not have their positions yet.
        colorSetsView->setLayoutMode(QListView::Batched);
        colorSetsView->setSpacing(0);
        // Switching to IconMode changes only those list properties that were not set explicitly,
        // so the movement, wrapping, resize mode and spacing chosen above survive it.
        colorSetsView->setViewMode(QListView::IconMode);
        colorSetsView->setUniformItemSizes(true);
        colorSetsView->setWordWrap(true);
        colorSetsView->setSelectionRectVisible(true);
        // A small floor in place of the list's own least size, which counts a whole scroll bar and is
        // taller than the dock gets when it shares its column with the navigator and the layers: the
        // buttons below would scroll out of the dock. The sets scroll instead.
        colorSetsView->setMinimumSize(QSize(24, 24));
        colorSetsViewLayout->addWidget(colorSetsView);
        horizontalLayoutVerticalWidget = new QHBoxLayout();
        horizontalLayoutVerticalWidget->setSpacing(0);
        horizontalLayoutVerticalWidget->setObjectName(QStringLiteral("horizontalLayoutVerticalWidget"));
        horizontalLayoutVerticalWidget->setSizeConstraint(QLayout::SetNoConstraint);
        horizontalLayoutVerticalWidget->setContentsMargins(2, -1, 2, -1);
        labelColorSetName = new ColorSetNameLabel(frameColorSets);
        labelColorSetName->setObjectName(QStringLiteral("labelColorSetName"));
        // Expanding together with the label's zero width hint gives the name exactly the width
        // that the fixed-size buttons leave.
        labelColorSetName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        labelColorSetName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        horizontalLayoutVerticalWidget->addWidget(labelColorSetName);
        buttonColorSetCreate =
            MakeButton(frameColorSets, "buttonColorSetCreate", ":/icons/final/hires/layer-add-2.png", false,
                       false, QSizePolicy::Minimum, QSizePolicy::Fixed);
        horizontalLayoutVerticalWidget->addWidget(buttonColorSetCreate);
        buttonColorSetDuplicate = MakeButton(frameColorSets, "buttonColorSetDuplicate",
                                             ":/icons/final/hires/layer-duplicate-5.png", false, false);
        horizontalLayoutVerticalWidget->addWidget(buttonColorSetDuplicate);
        buttonColorSetRemove = MakeButton(frameColorSets, "buttonColorSetRemove",
                                          ":/icons/final/hires/layer-remove-2.png", false, false);
        horizontalLayoutVerticalWidget->addWidget(buttonColorSetRemove);
        colorSetsViewLayout->addLayout(horizontalLayoutVerticalWidget);
        splitter->addWidget(frameColorSets);
        verticalLayout_2->addWidget(splitter);

        // The texts go in before the slots are connected, so setting them cannot trigger a slot of
        // the panel.
        retranslateUi(PanelColors);
        // Has to stay last: it searches the children by object name, and a widget made or named
        // after this call would get no connection.
        QMetaObject::connectSlotsByName(PanelColors);
    }

    // Needs the widgets made by setupUi. It can be called again after a language change, since
    // each text is looked up anew.
    void retranslateUi(QWidget* PanelColors)
    {
        PanelColors->setWindowTitle(QCoreApplication::translate("PanelColors", "Form"));
        buttonBasicColor->setText(QString());
        // Not static, because the button pointers belong to this one form. QT_TRANSLATE_NOOP
        // returns the literal unchanged and only marks it for the translation tools.
        const struct {
            QPushButton* button;
            const char* tip;
        } tips[] = {
            {buttonMixColor, QT_TRANSLATE_NOOP("PanelColors", "Mix Color (X)")},
            {buttonUseColorTracing,
             QT_TRANSLATE_NOOP("PanelColors", "Use Color Tracing (select tracing layer first)")},
            {buttonColorOrder, QT_TRANSLATE_NOOP("PanelColors", "Order by Hue")},
            {buttonSaveColor, QT_TRANSLATE_NOOP("PanelColors", "Add Color")},
            {buttonRemoveColor, QT_TRANSLATE_NOOP("PanelColors", "Remove Color")},
            {buttonColorSetCreate, QT_TRANSLATE_NOOP("PanelColors", "Add New Color Set")},
            {buttonColorSetDuplicate, QT_TRANSLATE_NOOP("PanelColors", "Duplicate Color Set")},
            {buttonColorSetRemove, QT_TRANSLATE_NOOP("PanelColors", "Remove Color Set")},
        };
        for (const auto& t : tips) {
            // The context must be the same "PanelColors" as in the table's markers, or the lookup
            // finds no translation and returns the English text.
            t.button->setToolTip(QCoreApplication::translate("PanelColors", t.tip));
            // An empty text keeps the button to its picture alone; the tooltip carries the
            // wording.
            t.button->setText(QString());
        }
    }
};
