/*
 * One dialog object serves run after run. Exec and Open share Prepare, which resets the texts, the
 * bar and mClosable; the owner then feeds in values and texts. Finish starts mCloseTimer, whose
 * timeout calls close, and close sets mClosable so that closeEvent lets the window go.
 */
#include "qt/dialogs/dialog_processing.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The position that centres a dialog of the given size over the owner's own rectangle (origin 0, 0).
QPoint processing_centre_position(const QWidget* owner, const QSize& own)
{
    if (!owner)
        return QPoint(0, 0);
    // For a 1000 x 800 owner and a 400 x 98 dialog the centres are (499, 399) and (199, 48), which
    // gives (300, 351).
    const QPoint ownerCentre((owner->width() - 1) / 2, (owner->height() - 1) / 2);
    const QPoint ownCentre((own.width() - 1) / 2, (own.height() - 1) / 2);
    return ownerCentre - ownCentre;
}

} // namespace

DialogProcessing::DialogProcessing(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("DialogProcessing");
    resize(400, 98);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    layoutLabels = new QVBoxLayout;
    layoutLabels->setObjectName("layoutLabels");
    verticalLayout->addLayout(layoutLabels);
    progressbar = new QProgressBar(this);
    progressbar->setObjectName("progressbar");
    progressbar->setValue(0);
    verticalLayout->addWidget(progressbar);
    verticalLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);

    // CustomizeWindowHint turns off the default title bar hints, so that leaving out the close
    // hint takes effect.
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
    move(processing_centre_position(parentWidget() ? parentWidget()->window() : nullptr, size()));
    setWindowTitle(tr("Processing..."));
    // SetText(text) writes to label 0 and does nothing while there is none, so one label must
    // exist before the first run.
    SetLabelCount(1);
    progressbar->setMinimum(0);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &DialogProcessing::Canceled);

    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(1000);
    connect(&mCloseTimer, &QTimer::timeout, this, &DialogProcessing::close);
}

DialogProcessing::~DialogProcessing() = default;

void DialogProcessing::SetLabelCount(int count)
{
    count = std::max(count, 0);
    while (mLabelCount < count) {
        auto* label = new QLabel(tr("Processing..."), this);
        label->setAlignment(Qt::AlignCenter);
        layoutLabels->addWidget(label);
        ++mLabelCount;
    }
    while (mLabelCount > count) {
        // takeAt hands the item to the caller, and deleting a layout item does not delete its
        // widget, so both are deleted here. Going from 3 labels to 1 removes index 2, then 1;
        // label 0 keeps its text.
        QLayoutItem* item = layoutLabels->takeAt(mLabelCount - 1);
        if (item) {
            delete item->widget();
            delete item;
        }
        --mLabelCount;
    }
}

void DialogProcessing::Prepare(const QString& title, const QString& text, const QString& finishText,
                               bool cancellable)
{
    mCloseTimer.stop();
    mClosable = cancellable;
    buttonBox->setVisible(cancellable);
    // Only the value starts over; the range of the last run stays until the owner sets another.
    progressbar->setValue(progressbar->minimum());
    SetText(text);
    setWindowTitle(title);
    mFinishText = finishText;
}

int DialogProcessing::Exec(const QString& title, const QString& text, const QString& finishText,
                           bool cancellable)
{
    const bool running = isVisible();
    Prepare(title, text, finishText, cancellable);
    if (running)
        return QDialog::Accepted;
    // The result does not tell how the operation went: QDialog turns a close into Rejected, while
    // taking over an open dialog returns Accepted.
    return QDialog::exec();
}

void DialogProcessing::Open(const QString& title, const QString& text, const QString& finishText,
                            bool cancellable)
{
    const bool running = isVisible();
    Prepare(title, text, finishText, cancellable);
    if (!running)
        open();
}

void DialogProcessing::Finish()
{
    SetText(mFinishText);
    mCloseTimer.start();
}

void DialogProcessing::SetMaximum(int maximum)
{
    progressbar->setMaximum(maximum);
}

void DialogProcessing::SetMinimum(int minimum)
{
    progressbar->setMinimum(minimum);
}

void DialogProcessing::SetRange(int minimum, int maximum)
{
    progressbar->setRange(minimum, maximum);
}

void DialogProcessing::SetValue(int value)
{
    progressbar->setValue(value);
}

void DialogProcessing::AddProgress(int steps)
{
    // QProgressBar ignores a value outside its range: at 95 of 100, ten more steps leave the bar
    // at 95.
    progressbar->setValue(progressbar->value() + steps);
}

void DialogProcessing::SetText(const QString& text)
{
    SetText(0, text);
}

void DialogProcessing::SetText(int index, const QString& text)
{
    if (index < 0 || index >= layoutLabels->count())
        return;
    if (auto* label = qobject_cast<QLabel*>(layoutLabels->itemAt(index)->widget()))
        label->setText(text);
}

QString DialogProcessing::GetText(int index) const
{
    if (index < 0 || index >= layoutLabels->count())
        return QString();
    auto* label = qobject_cast<QLabel*>(layoutLabels->itemAt(index)->widget());
    return label ? label->text() : QString();
}

bool DialogProcessing::close()
{
    mCloseTimer.stop();
    // Without this, closeEvent would refuse to close a run that cannot be cancelled. The flag
    // stays true until the next Prepare.
    mClosable = true;
    SetText(tr("Processing..."));
    return QDialog::close();
}

void DialogProcessing::keyPressEvent(QKeyEvent* event)
{
    // The event is not passed on to QDialog, whose handler would close the dialog on Esc and click
    // the default button on Enter.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        emit Canceled();
}

void DialogProcessing::closeEvent(QCloseEvent* event)
{
    if (!mClosable) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogProcessing::changeEvent(QEvent* event)
{
    event->accept();
    if (event->type() == QEvent::WindowStateChange)
        emit WindowStateChanged();
    QDialog::changeEvent(event);
}
