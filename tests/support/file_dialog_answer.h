#pragma once
// Answers the program's file dialogs (Qt's own, never the desktop's) as a user does: the dialog looks in
// the file's folder, the name is in its field, and its Open or Save button is pressed once it is enabled;
// the dialog's "replace it?" is answered Yes.
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_support {

// The accept button of a file dialog: Save in a save dialog, Open in an open dialog.
inline QPushButton* file_dialog_button(QFileDialog* dialog)
{
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    if (!buttons)
        return nullptr;
    return buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                           : QDialogButtonBox::Open);
}

// What a file dialog shows, as a failure names it: its folder, its name field and its button.
inline std::string describe_file_dialog(QFileDialog* dialog)
{
    if (!dialog)
        return "no file dialog";
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    QPushButton* button = file_dialog_button(dialog);
    return "dialog '" + dialog->objectName().toStdString() + "' looking in '" +
           dialog->directory().absolutePath().toStdString() + "', name field '" +
           (edit ? edit->text().toStdString() : std::string("(none)")) + "', button " +
           (button ? "'" + QString(button->text()).remove(QLatin1Char('&')).toStdString() + "' " +
                         (button->isEnabled() ? "enabled" : "disabled")
                   : std::string("(none)")) +
           ", selected files '" + dialog->selectedFiles().join("', '").toStdString() + "'";
}

namespace file_dialog_detail {

// Whether two paths name one file: written alike, or the same file by its real path.
inline bool same_file(const QString& a, const QString& b)
{
    const QFileInfo x(a), y(b);
    return x.absoluteFilePath() == y.absoluteFilePath() ||
           (x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath());
}

// Where an answer is: the name is set once, the button pressed once.
struct Answer {
    QPointer<QFileDialog> dialog;
    QElapsedTimer started;
    QElapsedTimer shown;
    bool endsItself = false;
    bool named = false;
    bool pressed = false;
    bool over = false;
};

inline QTimer* answer_file_dialog_timer(const char* dialogName, const QString& path, int limit_ms,
                                        bool endsItself)
{
    // One that ends itself belongs to the application until then, as the leak check sees it.
    auto* timer = new QTimer(endsItself ? QCoreApplication::instance() : nullptr);
    const QString name = dialogName ? QString::fromLatin1(dialogName) : QString();
    const QString file = QFileInfo(path).absoluteFilePath();
    auto answer = std::make_shared<file_dialog_detail::Answer>();
    answer->endsItself = endsItself;
    answer->started.start();
    const auto finish = [timer, answer]() {
        answer->over = true;
        timer->stop();
        if (answer->endsItself)
            timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, [name, file, answer, limit_ms, finish] {
        if (answer->over)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog's own question, asked when the name is taken.
        if (auto* box = qobject_cast<QMessageBox*>(modal);
            box && answer->dialog && box->parentWidget() == answer->dialog && box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog && !name.isEmpty() && dialog->objectName() != name)
            dialog = nullptr;
        if (!dialog) {
            // Pressed and gone: answered. Never shown: the test's own wait says so; this one goes.
            if ((answer->pressed && (!answer->dialog || !answer->dialog->isVisible())) ||
                (!answer->dialog && answer->started.elapsed() > 3 * qint64(limit_ms)))
                finish();
            return;
        }
        if (answer->dialog != dialog) {
            answer->dialog = dialog;
            answer->shown.start();
        }
        if (answer->shown.elapsed() > limit_ms) {
            ADD_FAILURE() << "waited " << limit_ms << " ms in vain for the file dialog to take '"
                          << file.toStdString() << "'; saw " << describe_file_dialog(dialog);
            finish();
            dialog->reject();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QPushButton* button = file_dialog_button(dialog);
        if (!edit || !button)
            return;
        if (!answer->named) {
            // The dialog looks in the file's folder and drops the files still selected in its list from
            // its last use, which the button would take before the name; the name goes into the field
            // unless the dialog put it there (it does so only while the field has no focus).
            dialog->selectFile(file);
            if (!same_file(QFileInfo(dialog->directory(), edit->text()).absoluteFilePath(), file))
                edit->setText(file);
            answer->named = true;
            return;
        }
        const QStringList selected = dialog->selectedFiles();
        if (!answer->pressed && button->isEnabled() && selected.size() == 1 &&
            same_file(selected.front(), file)) {
            answer->pressed = true;
            QTimer::singleShot(0, button, [button]() { QTest::mouseClick(button, Qt::LeftButton); });
        }
    });
    timer->start(30);
    return timer;
}

} // namespace file_dialog_detail

// Answers the next file dialog of that object name (any file dialog when dialogName is null) with path.
// The name is set once, never typed key by key: each key makes the dialog's completer look the path so
// far up, its popup takes the keys that follow, and a field typed again and again never settled on a
// busy machine. The button is pressed once it is enabled, from a call of its own, so that the "replace
// it?" box runs its loop there while this timer answers it. A dialog still up limit_ms after it showed
// fails the test with what it showed, and is closed, so that its loop ends and the test with it.
// The caller owns the timer; it stops once its dialog is answered.
inline QTimer* answer_file_dialog(const char* dialogName, const QString& path, int limit_ms = 60000)
{
    return file_dialog_detail::answer_file_dialog_timer(dialogName, path, limit_ms, false);
}

// The same for a caller that keeps nothing: the timer goes once the dialog is answered, or at the limit.
inline void answer_next_file_dialog(const char* dialogName, const QString& path, int limit_ms = 60000)
{
    file_dialog_detail::answer_file_dialog_timer(dialogName, path, limit_ms, true);
}

} // namespace test_support
