#pragma once
// Answers the next question box as a user who just presses Return: the box's default button decides.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace question_default_test {

struct ReturnOnQuestion {
    // Whether the box had No as its default button, once a box was seen.
    bool seen = false;
    bool defaultIsNo = false;
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();

    ReturnOnQuestion()
    {
        QObject::connect(timer.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || seen)
                return;
            seen = true;
            defaultIsNo = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer->start(20);
    }
};

} // namespace question_default_test
