#pragma once

#include "qt/widgets/titlebar_widget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace test_support {

// Opens a dock's title-bar menu with a press on its menu button, as a user does, and clicks the entry
// with that text once the menu shows. False when the menu did not open (a press just after the menu
// closed opens nothing: retry it with wait_until) or had no such enabled entry.
inline bool choose_titlebar_entry(TitlebarWidget* bar, const QString& text)
{
    QPushButton* button = bar->GetMenuButton();
    bool clicked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        for (QAction* a : menu->actions())
            if (a->text() == text && a->isEnabled() && a->isVisible()) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                clicked = true;
                return;
            }
        menu->close();
    });
    poll.start();
    // The menu runs its own loop inside the press; the poll answers it there.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    poll.stop();
    QCoreApplication::processEvents();
    return clicked;
}

} // namespace test_support
