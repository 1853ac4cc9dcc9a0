#include "qt/dialogs/dialog_preferences.h"

#include "core/exec_in_thread.h"
#include "model/painter_interface.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_hand_tracker_fade.h"
#include "qt/dialogs/dialog_preferences_page_keyboard_shortcuts.h"
#include "qt/dialogs/dialog_preferences_page_palette.h"
#include "qt/dialogs/dialog_preferences_page_pen_pressure.h"
#include "qt/dialogs/dialog_preferences_page_safe_boundary.h"
#include "qt/dialogs/dialog_preferences_page_tablet.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/ui_utils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLayout>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>

#include <algorithm>

DialogPreferencesPageInterface::DialogPreferencesPageInterface(QWidget* parent) : QWidget(parent) {}

DialogPreferencesPageInterface::~DialogPreferencesPageInterface() = default;

DialogPreferences::DialogPreferences(QWidget* parent) : QDialog(parent)
{
    setObjectName("DialogPreferences");
    setWindowTitle(tr("Preferences"));
    resize(580, 500);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(580, 400);
    setMaximumSize(10000, 10000);

    horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setSpacing(6);
    widget = new QWidget(this);
    widget->setObjectName("widget");
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName("horizontalLayout");
    int left = 0;
    horizontalLayout->getContentsMargins(&left, nullptr, nullptr, nullptr);
    horizontalLayout->setContentsMargins(left, 0, 4, 0);
    contents = new ListWidgetOneColumn(widget);
    contents->setObjectName("contents");
    contents->setViewMode(QListView::IconMode);
    contents->setIconSize(QSize(48, 48));
    contents->setMovement(QListView::Static);
    contents->setResizeMode(QListView::Adjust);
    contents->setLayoutMode(QListView::SinglePass);
    contents->setSpacing(10);
    contents->setSortingEnabled(false);
    contents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    pages = new QStackedWidget(widget);
    pages->setObjectName("pages");
    pages->setFocusPolicy(Qt::NoFocus);
    horizontalLayout->addWidget(contents);
    horizontalLayout->addWidget(pages);
    horizontalLayout_2->addWidget(widget);
    line = new QFrame(this);
    line->setObjectName("line");
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    horizontalLayout_2->addWidget(line);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout_2->addWidget(buttonBox);
    setTabOrder(contents, pages);
    setTabOrder(contents, buttonBox);
    setTabOrder(buttonBox, contents);
    connect(contents, &QListWidget::currentRowChanged, this,
            &DialogPreferences::on_contents_currentRowChanged);
    connect(buttonBox, &QDialogButtonBox::clicked, this, &DialogPreferences::on_buttonBox_clicked);

    // The rows the user sees; room stays for further pages in the same list.
    AddPage(0, new DialogPreferencesPageGeneral(this), QIcon(":/icons/preferences/general.png"),
            tr("General"));
    AddPage(1, new DialogPreferencesPageTools(this), QIcon(":/icons/preferences/tools.png"), tr("Tools"));
    AddPage(2, new DialogPreferencesPagePalette(this), QIcon(":/icons/preferences/palette.png"), tr("Color"));
    AddPage(3, new DialogPreferencesPageTablet(this), QIcon(":/icons/preferences/tablet.png"), tr("Tablet"));
    AddPage(4, new DialogPreferencesPageKeyboardShortcuts(this),
            QIcon(":/icons/preferences/keyboard_shortcuts.png"), tr("Keyboard"));
    AddPage(5, new DialogPreferencesPagePenPressure(this), QIcon(":/icons/preferences/pen_pressure.png"),
            tr("Pen pressure"));
    AddPage(6, new DialogPreferencesPageSafeBoundary(this), QIcon(":/icons/preferences/safe_boundary.png"),
            tr("Safe boundary"));
    AddPage(7, new DialogPreferencesPageFade(this), QIcon(":/icons/preferences/fade.png"), tr("Fade"));
    AddPage(8, new DialogPreferencesPageHandTracker(this), QIcon(":/icons/preferences/hand_tracker.png"),
            tr("Hand tracker"));

    setMinimumHeight(720);
    contents->setCurrentRow(0);
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this), [this](int oldDpi, int newDpi) { OnDpiChanged(oldDpi, newDpi); }, true);
}

DialogPreferences::~DialogPreferences() = default;

void DialogPreferences::OnDpiChanged(int oldDpi, int)
{
    // The sizes of the old scale, not those the screen cut them to: 1272 x 734 at 200 % on a 1280 x 768
    // screen became 636 x 367 back at 100 %.
    forget_screen_fit(this);
    // Read the size before the minimum changes: raising the minimum already enlarges the window.
    const QSize current = size();
    setMinimumSize(DpiManager::ScaleFrom(minimumWidth(), oldDpi),
                   DpiManager::ScaleFrom(minimumHeight(), oldDpi));
    resize(DpiManager::ScaleFrom(current.width(), oldDpi), DpiManager::ScaleFrom(current.height(), oldDpi));
    const QSize icon = contents->iconSize();
    contents->setIconSize(
        QSize(DpiManager::ScaleFrom(icon.width(), oldDpi), DpiManager::ScaleFrom(icon.height(), oldDpi)));
    contents->setSpacing(DpiManager::ScaleFrom(contents->spacing(), oldDpi));
    contents->FitToContents(oldDpi);
}

void DialogPreferences::AddPage(int index, QWidget* page, const QIcon& icon, const QString& label)
{
    auto* item = new QListWidgetItem(icon, label);
    // A cell holds the icon and the whole label (the list is as wide as its widest cell).
    const int labelWidth = contents->fontMetrics().boundingRect(label).width() + 12;
    item->setData(Qt::SizeHintRole, QSize(std::max(64, labelWidth), 70));
    item->setTextAlignment(Qt::AlignHCenter);
    contents->insertItem(index, item);
    // A page taller than the room the screen leaves scrolls, its rows keeping their own heights.
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    // The page keeps the dialog's ground, as it had without the scroll area.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    pages->insertWidget(index, scroll);
}

int DialogPreferences::GetPageCount() const
{
    return pages->count();
}

DialogPreferencesPageInterface* DialogPreferences::GetPage(int index) const
{
    auto* scroll = qobject_cast<QScrollArea*>(pages->widget(index));
    return qobject_cast<DialogPreferencesPageInterface*>(scroll ? scroll->widget() : pages->widget(index));
}

void DialogPreferences::SetPainter(PainterQtInterface* painter)
{
    mpPainter = painter;
    for (int i = 0; i < pages->count(); ++i) {
        if (DialogPreferencesPageInterface* page = GetPage(i))
            page->mpPainter = painter;
    }
    if (!painter)
        return;
    // The first load waits for the painter's main loop and then runs in the GUI thread.
    QPointer<DialogPreferences> self(this);
    painter->QueueBeforeMainLoop(
        [self]() {
            exec_in_thread(
                qApp->thread(),
                [self]() {
                    if (self)
                        self->LoadPages();
                },
                true, "");
        },
        true);
}

void DialogPreferences::LoadPages()
{
    for (int i = 0; i < pages->count(); ++i) {
        if (DialogPreferencesPageInterface* page = GetPage(i))
            page->Load();
    }
}

int DialogPreferences::exec()
{
    // Every page starts from what is stored and in effect: what a Cancel (or Esc, or the window's close
    // button) left on a page is dropped here, for every page alike.
    for (int i = 0; i < pages->count(); ++i) {
        if (DialogPreferencesPageInterface* page = GetPage(i)) {
            page->Load();
            page->Refresh();
        }
    }
    // The designed size is a floor set by hand, so the layout no longer raises the dialog to what its
    // pages need; never larger than the screen's free area either, at any interface scale (a page that
    // does not fit then scrolls).
    ensurePolished();
    refresh_layout_sizes(this);
    QSize need;
    for (int i = 0; i < pages->count(); ++i) {
        if (QWidget* page = GetPage(i))
            need = need.expandedTo(page->minimumSizeHint());
    }
    // What the dialog would be with the largest page shown whole, with room for a scroll bar.
    const QSize wanted =
        need.isValid()
            ? least_size_with(this, pages, need + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0))
            : QSize();
    fit_dialog_to_screen(this, wanted);
    return QDialog::exec();
}

void DialogPreferences::on_contents_currentRowChanged(int row)
{
    pages->setCurrentIndex(row);
}

void DialogPreferences::on_buttonBox_clicked(QAbstractButton* button)
{
    if (button == buttonBox->button(QDialogButtonBox::Ok)) {
        SaveAndAccept();
    } else if (button == buttonBox->button(QDialogButtonBox::Cancel)) {
        reject();
    }
}

void DialogPreferences::SaveAndAccept()
{
    for (int i = 0; i < pages->count(); ++i) {
        if (DialogPreferencesPageInterface* page = GetPage(i))
            page->Save();
    }
    accept();
}
