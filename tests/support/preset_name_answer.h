#pragma once
// Answers the name question of "Save as New Brush Preset" as a user does: the name typed into its field
// (over the offered one) and OK clicked; an empty name takes the offered one.

#include "support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <memory>

namespace test_support {

// The question shown, or null.
inline QDialog* preset_name_question()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w);
            d && d->isVisible() && d->objectName() == QLatin1String("NewBrushPresetName"))
            return d;
    return nullptr;
}

// A timer (owned by the caller) that answers the next question; *offered gets the name it offered.
inline QTimer* answer_preset_name(const QString& name, QString* offered = nullptr)
{
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, name, offered] {
        QDialog* question = preset_name_question();
        if (!question)
            return;
        timer->stop();
        auto* field = question->findChild<QLineEdit*>(QStringLiteral("lineEditPresetName"));
        auto* buttons = question->findChild<QDialogButtonBox*>();
        if (!field || !buttons)
            return;
        if (offered)
            *offered = field->text();
        question->grab().save(test_support::output_dir() + "/brush_preset_name_question.png");
        if (!name.isEmpty()) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, name);
        }
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    timer->start(20);
    return timer;
}

} // namespace test_support
