#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The modal progress window of a long operation of the painter: a status line, a bar and, for an
// operation that may be cancelled, Cancel. Cancel and Esc only report Canceled(); the owner ends every
// run with Finish (the finish text for a moment, then the close) or close().
class DialogProcessing : public QDialog {
    Q_OBJECT
public:
    explicit DialogProcessing(QWidget* parent);
    ~DialogProcessing() override;

    // Opens the dialog for one operation and returns when it closes. While a run still shows (its
    // delayed close pending), a new operation takes the open dialog over: its texts are set, the bar
    // starts again, and the call returns at once, since the running modal loop serves both.
    int Exec(const QString& title, const QString& text, const QString& finishText, bool cancellable);
    // The same without waiting: the dialog opens window-modal and the call returns at once.
    void Open(const QString& title, const QString& text, const QString& finishText, bool cancellable);
    // Shows the finish text and closes the dialog after the close delay.
    void Finish();
    void SetMaximum(int maximum);
    void SetMinimum(int minimum);
    void SetRange(int minimum, int maximum);
    void SetValue(int value);
    void AddProgress(int steps);
    void SetText(const QString& text);
    void SetText(int index, const QString& text);
    void SetLabelCount(int count);
    int GetLabelCount() const { return mLabelCount; }
    bool IsClosable() const { return mClosable; }
    QProgressBar* GetProgressBar() const { return progressbar; }
    QDialogButtonBox* GetButtonBox() const { return buttonBox; }
    QString GetText(int index = 0) const;
    // How long the finish text stays (1000 ms unless a test shortens it).
    void SetCloseDelay(int milliseconds) { mCloseTimer.setInterval(milliseconds); }

signals:
    void Canceled();
    void WindowStateChanged();

public slots:
    bool close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Prepare(const QString& title, const QString& text, const QString& finishText, bool cancellable);

    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* layoutLabels = nullptr;
    QProgressBar* progressbar = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    bool mClosable = false;
    int mLabelCount = 0;
    QString mFinishText;
    // One timer, stopped by every new run: a pending close of the last run never ends the next one.
    QTimer mCloseTimer;
};
