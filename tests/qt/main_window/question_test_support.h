#pragma once
// Finding and answering the window's questions, whether asked by a DialogQuestion or a QMessageBox.

#include "qt/dialogs/dialog_question.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace question_test {

// The text of a button as the user reads it (shortcut marks aside).
inline QString plain_text(const QString& text)
{
    QString plain = text;
    plain.remove('&');
    return plain;
}

// The button of a question or message box that reads text ("&No" and "No" alike).
inline QAbstractButton* button_of(QWidget* box, const QString& text)
{
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && plain_text(b->text()) == plain_text(text))
            return b;
    }
    return nullptr;
}

// The visible top-level dialog of that object name, or null.
inline QDialog* visible_dialog_named(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    }
    return nullptr;
}

// The visible top-level widget of class T, or null.
template <class T> T* visible_top_level()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// Runs the action once a visible top-level T shows, polling without blocking the modal loops. When none
// showed within limit_ms the test fails, naming the class it looked for and the modal widget in front,
// which is closed.
template <class T> void when_shown(std::function<void(T*)> action, int limit_ms = 60000)
{
    auto* timer = new QTimer;
    timer->setInterval(30);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, action, clock, limit_ms]() {
        T* t = visible_top_level<T>();
        if (!t && clock->elapsed() <= limit_ms)
            return;
        timer->stop();
        timer->deleteLater();
        if (t)
            action(t);
        else
            test_support::fail_and_close_modal("waited " + std::to_string(limit_ms) + " ms in vain for a " +
                                               T::staticMetaObject.className() + " to show");
    });
    timer->start();
}

} // namespace question_test
