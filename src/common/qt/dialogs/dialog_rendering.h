#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// hh:mm:ss of a duration in milliseconds; the hours count on past 24, a negative duration is 00:00:00.
QString rendering_clock_text(qint64 milliseconds);

// The modal progress window of the final render: a status line, the estimated remaining and the total
// time (ticking each second), a button to the output folder, the bar and Cancel. Cancel and Esc only
// report Canceled(); the render's owner ends every run with close().
class DialogRendering : public QDialog {
    Q_OBJECT
public:
    explicit DialogRendering(QWidget* parent);
    ~DialogRendering() override;

    int Exec(const QString& text);
    // As Exec, for an owner that shows the dialog without a nested event loop: the clocks start here.
    void StartClocks();
    void SetText(const QString& text);
    void SetProgress(int value);
    void SetMinimum(int minimum);
    void SetMaximum(int maximum);
    void SetRange(int minimum, int maximum);

    // The expected remaining time in milliseconds, set by the owner; may be empty.
    std::function<float()> mEstimateProvider;

    QLabel* GetEstimatedLabel() const { return labelEstimated; }
    QLabel* GetTotalLabel() const { return labelTotal; }
    QLabel* GetTopLabel() const { return labelTop; }
    QProgressBar* GetProgressBar() const { return progressbar; }
    bool IsClockRunning() const { return mClockTimer.isActive(); }

signals:
    void Canceled();
    void WindowStateChanged();

public slots:
    bool close();
    void UpdateTimeLabels();
    void on_buttonOpenFolder_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* labelTop = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelEstimated = nullptr;
    QLabel* labelTotal = nullptr;
    QPushButton* buttonOpenFolder = nullptr;
    QProgressBar* progressbar = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    bool mClosable = false;
    QTimer mClockTimer;
    QElapsedTimer mElapsed;
};
