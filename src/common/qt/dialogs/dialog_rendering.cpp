/*
 * Shows the progress of a render in a modal window, where a one-second timer refreshes two time
 * labels from an elapsed clock and an optional estimate callback. Exec and StartClocks each begin
 * a run: they lock the window through mClosable and restart both clocks. The setters in between
 * only pass values on to the status label and the bar. Cancel and Esc emit Canceled and leave the
 * window open, so a run lasts until the owner calls close(), which lifts the lock that closeEvent
 * checks.
 */
#include "qt/dialogs/dialog_rendering.h"

#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/startup/desktop_services.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

QString rendering_clock_text(qint64 milliseconds)
{
    // Part seconds are cut off, not rounded. For example 3725999 ms gives 3725 s, which splits
    // into 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01:02:05".
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg((seconds / 60) % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

DialogRendering::DialogRendering(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("DialogRendering");
    resize(400, 121);
    setWindowTitle(tr("Dialog"));
    verticalLayout = new QVBoxLayout(this);
    labelTop = new QLabel(tr("Rendering..."), this);
    labelTop->setObjectName("labelTop");
    labelTop->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(labelTop);
    horizontalLayout = new QHBoxLayout;
    labelEstimated = new QLabel(tr("Estimated: %1").arg("00:00:00"), this);
    labelEstimated->setObjectName("labelEstimated");
    labelEstimated->setAlignment(Qt::AlignCenter);
    labelTotal = new QLabel(tr("Total: %1").arg("00:00:00"), this);
    labelTotal->setObjectName("labelTotal");
    labelTotal->setAlignment(Qt::AlignCenter);
    buttonOpenFolder = new QPushButton(this);
    buttonOpenFolder->setObjectName("buttonOpenFolder");
    buttonOpenFolder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttonOpenFolder->setFixedSize(22, 22);
    buttonOpenFolder->setFocusPolicy(Qt::NoFocus);
    buttonOpenFolder->setIcon(QIcon(":/icons/final/hires/folder.png"));
    horizontalLayout->addWidget(labelEstimated);
    horizontalLayout->addWidget(labelTotal);
    horizontalLayout->addWidget(buttonOpenFolder);
    verticalLayout->addLayout(horizontalLayout);
    progressbar = new QProgressBar(this);
    progressbar->setObjectName("progressbar");
    progressbar->setValue(0);
    verticalLayout->addWidget(progressbar);
    verticalLayout->addItem(new QSpacerItem(20, 176, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);
    connect(buttonOpenFolder, &QPushButton::clicked, this, &DialogRendering::on_buttonOpenFolder_clicked);

    // CustomizeWindowHint is what lets Qt drop a single title bar button from the default set.
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QPoint ownerCentre((owner->width() - 1) / 2, (owner->height() - 1) / 2);
        const QPoint ownCentre((width() - 1) / 2, (height() - 1) / 2);
        move(ownerCentre - ownCentre);
    }
    setWindowTitle(tr("Rendering..."));
    // Cancel is wired to the signal and not to reject(), because rejecting would hide the window
    // while the render still runs.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &DialogRendering::Canceled);
    mClockTimer.setInterval(1000);
    connect(&mClockTimer, &QTimer::timeout, this, &DialogRendering::UpdateTimeLabels);
}

DialogRendering::~DialogRendering() = default;

int DialogRendering::Exec(const QString& text)
{
    // A previous run ended by close() left this flag true, so it has to be cleared before the
    // window shows again.
    mClosable = false;
    progressbar->setValue(progressbar->minimum());
    labelTop->setText(text);
    mClockTimer.start();
    mElapsed.restart();
    // The timer first fires after a whole second; without this call the times of the previous run
    // would stand until then.
    UpdateTimeLabels();
    return QDialog::exec();
}

// Leaves the status text and the bar as they are, unlike Exec, so an owner that reuses the dialog
// sets them itself.
void DialogRendering::StartClocks()
{
    mClosable = false;
    mClockTimer.start();
    mElapsed.restart();
    UpdateTimeLabels();
}

void DialogRendering::SetText(const QString& text)
{
    labelTop->setText(text);
}

void DialogRendering::SetProgress(int value)
{
    progressbar->setValue(value);
}

void DialogRendering::SetMinimum(int minimum)
{
    progressbar->setMinimum(minimum);
}

void DialogRendering::SetMaximum(int maximum)
{
    progressbar->setMaximum(maximum);
}

void DialogRendering::SetRange(int minimum, int maximum)
{
    progressbar->setRange(minimum, maximum);
}

void DialogRendering::UpdateTimeLabels()
{
    if (mEstimateProvider) {
        // The test comes before the cast because converting a NaN or an out-of-range float to an
        // integer is undefined. A negative estimate passes it and is clamped to zero by
        // rendering_clock_text. Without a provider the label keeps its last text.
        const float estimate = mEstimateProvider();
        // A broken estimate (not a number, beyond any clock) shows as no time left.
        const qint64 ms = std::isfinite(estimate) && std::fabs(estimate) < 1e15f ? qint64(estimate) : 0;
        labelEstimated->setText(tr("Estimated: %1").arg(rendering_clock_text(ms)));
    }
    // Before the first run the elapsed clock is invalid and has no meaningful reading, so zero is
    // shown.
    labelTotal->setText(
        tr("Total: %1").arg(rendering_clock_text(mElapsed.isValid() ? mElapsed.elapsed() : 0)));
}

void DialogRendering::on_buttonOpenFolder_clicked()
{
    // The path is read again on each click, so a folder changed since the dialog was built is
    // picked up. The inner block destroys the Settings object before the desktop is called or a
    // warning appears.
    QString path;
    {
        Settings settings;
        settings.beginGroup("final_render");
        path = settings.value("path").toString();
        settings.endGroup();
    }
    const QString shown = QDir::toNativeSeparators(path);
    // Only an existing folder is handed to the desktop, as a local file: a stored text is never taken
    // for a web address or a program to launch.
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir() || !open_in_desktop(QUrl::fromLocalFile(folder.absoluteFilePath())))
        show_warning(tr("Cannot open folder %1").arg(shown));
}

// Hides QWidget::close, which is not virtual: a call through a plain QWidget pointer, or a close
// request from the window system, does not set the flag and is refused by closeEvent during a run.
bool DialogRendering::close()
{
    mClosable = true;
    return QDialog::close();
}

// The base handler is deliberately not called: QDialog would reject the dialog on Esc and press a
// default button on Enter. All keys are accepted, so none travels on to a parent.
void DialogRendering::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        mClockTimer.stop();
        emit Canceled();
    }
}

void DialogRendering::closeEvent(QCloseEvent* event)
{
    if (!mClosable) {
        event->ignore();
        return;
    }
    mClockTimer.stop();
    // The base handler rejects the visible dialog, which ends the event loop Exec waits in. Exec
    // therefore returns Rejected for a finished render too, and its result does not tell success
    // from cancelling.
    QDialog::closeEvent(event);
}

// Reports minimising and restoring, among other state changes. The new state is already in force
// when the event arrives, so a connected slot can read windowState().
void DialogRendering::changeEvent(QEvent* event)
{
    event->accept();
    if (event->type() == QEvent::WindowStateChange)
        emit WindowStateChanged();
    QDialog::changeEvent(event);
}
