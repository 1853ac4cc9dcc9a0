#include "qt/online/dialog_publish_preferences.h"

#include "core/application_info.h"
#include "core/core_utils.h"
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/online/gallery_account.h"
#include "qt/online/gallery_config.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_reply.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHttpMultiPart>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

void Ui_DialogPublishPreferences::setupUi(QDialog* dialog)
{
    dialog->setObjectName("DialogPublishPreferences");
    dialog->resize(400, 226);
    dialog->setWindowTitle(DialogPublishPreferences::tr("Publish Image Preferences"));
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    labelBeforePublishing =
        new QLabel(DialogPublishPreferences::tr(
                       "Publishing needs your gallery account first. Once OK has checked it, the "
                       "publishing dialog follows."),
                   dialog);
    labelBeforePublishing->setObjectName("labelBeforePublishing");
    labelBeforePublishing->setWordWrap(true);
    labelBeforePublishing->hide();
    verticalLayout->addWidget(labelBeforePublishing);
    auto* formLayout = new QFormLayout();
    formLayout->setObjectName("formLayout");
    auto row = [&](QLabel*& label, const char* labelName, const QString& text, QLineEdit*& edit,
                   const char* editName) {
        label = new QLabel(text, dialog);
        label->setObjectName(labelName);
        edit = new QLineEdit(dialog);
        edit->setObjectName(editName);
        formLayout->addRow(label, edit);
    };
    row(labelAuthor, "labelAuthor", DialogPublishPreferences::tr("Author:"), editAuthor, "editAuthor");
    row(labelEmail, "labelEmail", DialogPublishPreferences::tr("Email (Your ID):"), editEmail, "editEmail");
    row(labelPassword, "labelPassword", DialogPublishPreferences::tr("Password:"), editPassword,
        "editPassword");
    editPassword->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    row(label_4, "label_4", DialogPublishPreferences::tr("Website:"), editWebsite, "editWebsite");
    labelRequired = new QLabel(DialogPublishPreferences::tr("Required"), dialog);
    labelRequired->setObjectName("labelRequired");
    labelRequired->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    formLayout->addRow(labelRequired);
    verticalLayout->addLayout(formLayout);
    buttonbox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonbox->setObjectName("buttonbox");
    buttonbox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    buttonbox->setFocusPolicy(Qt::StrongFocus);
    verticalLayout->addWidget(buttonbox);
    QWidget::setTabOrder(editAuthor, editEmail);
    QWidget::setTabOrder(editEmail, editPassword);
    QWidget::setTabOrder(editPassword, editWebsite);
    QWidget::setTabOrder(editWebsite, buttonbox);
}

DialogPublishPreferences::DialogPublishPreferences(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_DialogPublishPreferences>()),
      mpRemoteData(std::make_unique<RemoteData>())
{
    ui->setupUi(this);
    connect(ui->buttonbox, &QDialogButtonBox::clicked, this, &DialogPublishPreferences::on_buttonbox_clicked);
    setMinimumWidth(400);
    setMaximumWidth(400);
    setMaximumHeight(minimumSizeHint().height());
    ui->labelAuthor->setText(ui->labelAuthor->text() + " *");
    ui->labelEmail->setText(ui->labelEmail->text() + " *");
    ui->labelPassword->setText(ui->labelPassword->text() + " *");
    ui->labelRequired->setText("* " + ui->labelRequired->text());
}

DialogPublishPreferences::~DialogPublishPreferences()
{
    ui.reset();
    mpRemoteData.reset();
}

bool DialogPublishPreferences::IsRequestPending() const
{
    return mpRemoteData->GetPendingCount() > 0;
}

void DialogPublishPreferences::SetBeforePublishing(bool before)
{
    ui->labelBeforePublishing->setVisible(before);
    // The height follows the note's lines.
    setMaximumHeight(QWIDGETSIZE_MAX);
    if (layout())
        layout()->activate();
    setMaximumHeight(minimumSizeHint().height());
}

int DialogPublishPreferences::exec()
{
    // An account cannot be checked without the site: said at once, before anything is typed.
    if (say_if_no_online_site())
        return QDialog::Rejected;
    return QDialog::exec();
}

void DialogPublishPreferences::showEvent(QShowEvent* event)
{
    Settings settings;
    settings.beginGroup("gallery");
    ui->editEmail->setText(OnlineServiceSettings::UserEmail());
    ui->editAuthor->setText(settings.value("author", QString()).toString());
    ui->editWebsite->setText(settings.value("website", QString()).toString());
    settings.endGroup();
    ui->editPassword->setText(GalleryAccount::ReadPassword());
    QDialog::showEvent(event);
}

void DialogPublishPreferences::on_buttonbox_clicked(QAbstractButton* button)
{
    if (button == ui->buttonbox->button(QDialogButtonBox::Cancel)) {
        reject();
        return;
    }
    if (button != ui->buttonbox->button(QDialogButtonBox::Ok))
        return;
    const QString author = ui->editAuthor->text().trimmed();
    const QString email = ui->editEmail->text().trimmed();
    const QString password = ui->editPassword->text().trimmed();
    const QString website = ui->editWebsite->text().trimmed();
    if (author.isEmpty()) {
        show_info(tr("Please enter Author's name."));
        ui->editAuthor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (email.isEmpty()) {
        show_info(tr("Please enter your Email (Your ID)."));
        ui->editEmail->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (password.isEmpty()) {
        show_info(tr("Please enter your Password."));
        ui->editPassword->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The password goes only over https, whatever the site says.
    const QString address = GalleryConfig::Instance().GetListUrl();
    if (RemoteData::PrepareUrl(address).scheme() != "https") {
        OnFailure(0);
        return;
    }
    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(RemoteData::CreateTextFormPart("email", email));
    form->append(RemoteData::CreateTextFormPart("heslo", password));
    form->append(RemoteData::CreateTextFormPart("vcversion", QString::number(info.GetVersionNumber())));
    form->append(RemoteData::CreateTextFormPart("store", store_to_string(info.GetDistributionStore())));
    form->append(RemoteData::CreateTextFormPart("platform", platform_to_string(info.GetPlatform())));
    QPointer<DialogPublishPreferences> self(this);
    const bool started = mpRemoteData->Post(
        address, form,
        [self, author, email, password, website](const QByteArray& body) {
            if (self)
                self->OnReply(body, author, email, password, website);
        },
        [self](int code, int) {
            if (self)
                self->OnFailure(code);
        },
        0);
    if (!started)
        OnFailure(0);
}

void DialogPublishPreferences::OnReply(const QByteArray& body, const QString& author, const QString& email,
                                       const QString& password, const QString& website)
{
    const QString reply = service_reply_text(body);
    if (reply != "true" && reply != "msgNewUser") {
        show_service_message(reply);
        return;
    }
    {
        Settings settings;
        settings.beginGroup("gallery");
        settings.setValue("author", author);
        settings.setValue("email", email);
        settings.setValue("website", website);
        settings.endGroup();
    }
    OnlineServiceSettings::SetUserEmail(email);
    GalleryAccount::StorePassword(password);
    if (reply == "msgNewUser")
        show_info(tr("Your account has been successfully created."));
    if (!credential_store().IsPersistent())
        show_info(tr("No protected password store is available: the password will be asked again at the next "
                     "start."));
    accept();
}

void DialogPublishPreferences::OnFailure(int code)
{
    show_error(service_failure_text(tr("Unable to connect to the %1 Gallery."), code));
}
