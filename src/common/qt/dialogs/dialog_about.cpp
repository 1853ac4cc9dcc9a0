#include "qt/dialogs/dialog_about.h"

#include "core/application_info.h"
#include "qt/startup/desktop_services.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

DialogAbout::DialogAbout(QWidget* parent) : QDialog(parent)
{
    const auto& info = detail::ApplicationInfo::Instance();
    setObjectName("DialogAbout");
    setWindowTitle(tr("About %1").arg(info.GetProductName()));

    mpLabelLogo = new QLabel(this);
    mpLabelLogo->setObjectName("labelLogo");
    const QPixmap logo(info.GetLogoResource());
    if (!logo.isNull())
        mpLabelLogo->setPixmap(logo.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    mpLabelText = new QLabel(this);
    mpLabelText->setObjectName("labelText");
    mpLabelText->setTextFormat(Qt::PlainText);
    QString text = info.GetApplicationName() + "\n" + tr("Version %1").arg(info.GetVersionText());
    const QDate built = info.GetBuildDate();
    if (built.isValid())
        text += "\n" + tr("Built on %1").arg(built.toString(Qt::ISODate));
    text += "\n\n" + tr("A painting program with a simulation of watercolour on paper.");
    mpLabelText->setText(text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* website = buttons->addButton(tr("&Website"), QDialogButtonBox::ActionRole);
    website->setObjectName("buttonWebsite");
    connect(website, &QPushButton::clicked, this, &DialogAbout::on_buttonWebsite_clicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(mpLabelLogo, 0, Qt::AlignTop);
    top->addWidget(mpLabelText, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

bool DialogAbout::on_buttonWebsite_clicked()
{
    return open_in_desktop(QUrl(detail::ApplicationInfo::Instance().GetProductUrl()));
}
