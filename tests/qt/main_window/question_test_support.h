#pragma once
// Finding and answering the window's questions, whether asked by a DialogQuestion or a QMessageBox.

#include "qt/dialogs/dialog_question.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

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

// Runs the action once a visible top-level T shows, polling without blocking the modal loops.
template <class T> void when_shown(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        if (T* t = visible_top_level<T>()) {
            timer->stop();
            timer->deleteLater();
            action(t);
        }
    });
    timer->start();
}

} // namespace question_test
