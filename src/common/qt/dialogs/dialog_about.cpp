#include "qt/dialogs/dialog_about.h"

#include "core/application_info.h"
#include "qt/startup/desktop_services.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/ui_utils.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A size scaled from the DPI it was made for; sizes of 0 or less stay as they are.
QSize about_scaled(const QSize& size, int oldDpi)
{
    return QSize(size.width() > 0 ? DpiManager::ScaleFrom(size.width(), oldDpi) : size.width(),
                 size.height() > 0 ? DpiManager::ScaleFrom(size.height(), oldDpi) : size.height());
}

} // namespace

DialogAbout::DialogAbout(QWidget* parent) : QDialog(parent)
{
    const auto& info = detail::ApplicationInfo::Instance();
    setObjectName("DialogAbout");
    setWindowTitle(tr("About Tavrine"));
    resize(420, 590);
    setMinimumSize(420, 550);
    setMaximumSize(420, 800);
    setBaseSize(420, 600);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(2);
    labelVersion = new QLabel(this);
    labelVersion->setObjectName("labelVersion");
    labelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelVersion->setText(tr("v. %1").arg(info.GetVersionText()));
    verticalLayout->addWidget(labelVersion);

    auto* horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    int left = 0, top = 0, right = 0;
    horizontalLayout_3->getContentsMargins(&left, &top, &right, nullptr);
    horizontalLayout_3->setContentsMargins(left, top, right, 0);
    label = new QLabel(this);
    label->setObjectName("label");
    label->setPixmap(QPixmap(info.GetLogoResource()));
    label->setMinimumSize(400, 112);
    label->setMaximumSize(400, 112);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The logo is not made in the label's proportions: the DPI step below fits it in, proportions
    // kept, and the label centres it instead of stretching it over its whole box.
    label->setScaledContents(false);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setIndent(0);
    horizontalLayout_3->addWidget(label);
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The program's name and version in words, so that the box says what it is about; the picture and
    // the small version line alone left it an empty box where no website is configured.
    labelText = new QLabel(this);
    labelText->setObjectName("labelText");
    labelText->setAlignment(Qt::AlignCenter);
    labelText->setWordWrap(true);
    labelText->setTextFormat(Qt::PlainText);
    labelText->setText(tr("%1\nVersion %2").arg(info.GetApplicationName(), info.GetVersionText()));
    verticalLayout->addWidget(labelText);
    verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonWebsite = new QPushButton(tr("Tavrine Website"), this);
    buttonWebsite->setObjectName("buttonWebsite");
    buttonWebsite->setMinimumWidth(150);
    buttonWebsite->setFocusPolicy(Qt::NoFocus);
    // No site configured: no link.
    buttonWebsite->setVisible(!detail::ApplicationInfo::Instance().GetProductUrl().isEmpty());
    horizontalLayout_2->addWidget(buttonWebsite);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_2);
    verticalLayout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(buttonWebsite, &QPushButton::clicked, this, &DialogAbout::on_buttonWebsite_clicked);
    // A button to close the box with the mouse, as every other dialog has; Return and Esc close it too.
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (QPushButton* close = buttonBox->button(QDialogButtonBox::Close))
        close->setDefault(true);

    mLogoPixmap = label->pixmap(Qt::ReturnByValue);
    DpiManager::Instance().AddCallback(
        static_cast<QObject*>(this), [this](int oldDpi, int) { OnDpiChanged(oldDpi); }, true);
}

DialogAbout::~DialogAbout() = default;

void DialogAbout::OnDpiChanged(int oldDpi)
{
    // The current size is read first: raising the minimum already enlarges the window. The maximum
    // follows the scale too, or a scaled minimum would exceed it and the way back would not fit.
    const QSize current = size();
    const QSize minimum = about_scaled(minimumSize(), oldDpi);
    const QSize maximum = about_scaled(maximumSize(), oldDpi).expandedTo(minimum);
    setMinimumSize(0, 0);
    setMaximumSize(maximum);
    setMinimumSize(minimum);
    resize(about_scaled(current, oldDpi));

    const QSize logoMinimum = about_scaled(label->minimumSize(), oldDpi);
    const QSize logoMaximum = about_scaled(label->maximumSize(), oldDpi);
    const QSize logoSize = about_scaled(label->size(), oldDpi);
    label->setMinimumSize(0, 0);
    label->setMaximumSize(logoMaximum);
    label->setMinimumSize(logoMinimum);
    label->resize(logoSize);
    if (!mLogoPixmap.isNull())
        label->setPixmap(mLogoPixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void DialogAbout::showEvent(QShowEvent* event)
{
    // Centred over the window, whole within the screen's free area at every interface scale.
    fit_dialog_to_screen(this);
    QDialog::showEvent(event);
}

bool DialogAbout::on_buttonWebsite_clicked()
{
    const QUrl url = QUrl::fromUserInput(detail::ApplicationInfo::Instance().GetProductUrl());
    // Only a web page: a stored address is never taken for a local file or a program to start.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
        return false;
    return open_in_desktop(url);
}
