/*
 * Lays out the feedback window in code and posts its contents to the feedback service as a
 * multipart form. Send checks the address and the message, then the service settings, enciphers
 * the program report and hands the form to mpRemoteData. OnSendBegin and OnSendEnd bracket that
 * work: a path that leaves after the first must run the second, or the Send button stays disabled.
 * The answer arrives later in one of two callbacks, and of the replies only one with an empty text
 * closes the window.
 */
#include "qt/online/dialog_feedback.h"

#include "core/application_info.h"
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_cipher.h"
#include "qt/online/service_reply.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/program_report.h"
#include "qt/widgets/dpi_manager.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHttpMultiPart>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QPushButton* feedback_kind_button(QDialog* dialog, const char* name, const QString& text, const char* icon)
{
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(name);
    QIcon picture;
    picture.addFile(QString::fromLatin1(icon), QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(picture);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

// Makes a new item for each call, since the layout that gets it takes ownership.
QSpacerItem* feedback_gap()
{
    return new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace

// Creates the widgets as children of the dialog, so Qt deletes them with it and this struct only
// keeps pointers. Texts go through DialogFeedback::tr, which puts them in that class's translation
// context.
void Ui_DialogFeedback::setupUi(QDialog* dialog)
{
    dialog->setObjectName("DialogFeedback");
    dialog->resize(400, 478);
    dialog->setWindowTitle(DialogFeedback::tr("Send Feedback"));
    dialog->setStyleSheet(QString());
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(6);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    auto* label_4 = new QLabel(DialogFeedback::tr("Feedback type:"), dialog);
    label_4->setObjectName("label_4");
    horizontalLayout_2->addWidget(label_4);
    verticalLayout->addLayout(horizontalLayout_2);
    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(3);
    buttonTypeBravo = feedback_kind_button(dialog, "buttonTypeBravo", DialogFeedback::tr("Bravo"),
                                           ":/icons/final/feedback_thumb.png");
    buttonTypeIdea = feedback_kind_button(dialog, "buttonTypeIdea", DialogFeedback::tr("Idea"),
                                          ":/icons/final/feedback_idea.png");
    buttonTypeBug = feedback_kind_button(dialog, "buttonTypeBug", DialogFeedback::tr("Bug"),
                                         ":/icons/final/feedback_bug.png");
    horizontalLayout_3->addWidget(buttonTypeBravo);
    horizontalLayout_3->addWidget(buttonTypeIdea);
    horizontalLayout_3->addWidget(buttonTypeBug);
    horizontalLayout_3->addItem(new QSpacerItem(40, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout->addItem(feedback_gap());
    label = new QLabel(DialogFeedback::tr("Email:"), dialog);
    label->setObjectName("label");
    verticalLayout->addWidget(label);
    editEmail = new QLineEdit(dialog);
    editEmail->setObjectName("editEmail");
    label->setBuddy(editEmail);
    verticalLayout->addWidget(editEmail);
    verticalLayout->addItem(feedback_gap());
    auto* label_2 = new QLabel(DialogFeedback::tr("Message:"), dialog);
    label_2->setObjectName("label_2");
    verticalLayout->addWidget(label_2);
    editMessage = new QPlainTextEdit(dialog);
    editMessage->setObjectName("editMessage");
    editMessage->setFocusPolicy(Qt::ClickFocus);
    label_2->setBuddy(editMessage);
    verticalLayout->addWidget(editMessage);
    // The user sees what goes along with the message.
    labelReport =
        new QLabel(DialogFeedback::tr("Sent with your message: the program's version and platform, the "
                                      "Qt version, the processor, the memory and the graphics renderer. "
                                      "No names, paths or files."),
                   dialog);
    labelReport->setObjectName("labelReport");
    labelReport->setWordWrap(true);
    labelReport->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(labelReport);
    verticalLayout->addItem(feedback_gap());
    auto* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labelMovieProcessing = new QLabel(dialog);
    labelMovieProcessing->setObjectName("labelMovieProcessing");
    labelMovieProcessing->setText(QString());
    horizontalLayout_4->addWidget(labelMovieProcessing);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout_4->addWidget(buttonBox);
    verticalLayout->addLayout(horizontalLayout_4);
    QWidget::setTabOrder(buttonTypeBravo, buttonTypeIdea);
    QWidget::setTabOrder(buttonTypeIdea, buttonTypeBug);
    QWidget::setTabOrder(buttonTypeBug, editEmail);
    QWidget::setTabOrder(editEmail, editMessage);
}

DialogFeedback::DialogFeedback(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_DialogFeedback>())
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Send"));
    // The window does not call connectSlotsByName, so the slot's on_ name connects nothing. Adding
    // that call as well would run the slot twice per click, and Send with it.
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &DialogFeedback::on_buttonBox_clicked);
    QString email;
    {
        Settings settings;
        email = settings.value("email", QString()).toString();
    }
    ui->editEmail->setText(email.isEmpty() ? OnlineServiceSettings::UserEmail() : email);
    // A QButtonGroup is exclusive by default, so checking one kind unchecks the other, and a click
    // on the checked one leaves it checked. With Bravo checked below, FeedbackKind has an answer
    // from the start.
    mpKinds = new QButtonGroup(this);
    mpKinds->addButton(ui->buttonTypeBravo);
    mpKinds->addButton(ui->buttonTypeBug);
    mpKinds->addButton(ui->buttonTypeIdea);
    ui->buttonTypeBravo->setChecked(true);
    ui->editEmail->setFocus(Qt::OtherFocusReason);
    mpRemoteData = std::make_unique<RemoteData>();
    mpMovie = new QMovie(":/icons/32x32/loading.gif", QByteArray(), this);
    DpiManager::Instance().AddCallback(
        this,
        [this](int previous, int) {
            auto scale = [previous](int value) { return DpiManager::ScaleFrom(value, previous); };
            setMinimumSize(scale(minimumWidth()), scale(minimumHeight()));
            resize(scale(width()), scale(height()));
        },
        true);
}

// RemoteData is only forward declared in the header, so the destructor has to stand here, where
// the type is complete, for the unique_ptr to delete it. Resetting ui frees the struct of
// pointers; the widgets go later with the dialog as their parent.
DialogFeedback::~DialogFeedback()
{
    ui.reset();
    mpRemoteData.reset();
}

// The words go to the service as the form's type field, so they are not translated and must not
// follow the captions.
QString DialogFeedback::FeedbackKind() const
{
    if (ui->buttonTypeBravo->isChecked())
        return "bravo";
    if (ui->buttonTypeBug->isChecked())
        return "bug";
    if (ui->buttonTypeIdea->isChecked())
        return "idea";
    return QString();
}

int DialogFeedback::exec()
{
    if (say_if_no_online_site())
        return QDialog::Rejected;
    return QDialog::exec();
}

void DialogFeedback::GoToReviewPage()
{
    const QString address = OnlineServiceSettings::StoreReviewAddress();
    if (address.isEmpty())
        return;
    const QUrl url(address.arg(detail::ApplicationInfo::Instance().GetStoreProductId()), QUrl::TolerantMode);
    // An address with another scheme, such as http or file, or without a host is dropped without a
    // message.
    if (url.scheme() == "https" && !url.host().isEmpty())
        open_in_desktop(url);
}

// Send has no busy flag: the disabled button is what keeps a second click from posting the form
// twice. Cancel stays enabled meanwhile.
void DialogFeedback::OnSendBegin()
{
    mpMovie->start();
    ui->labelMovieProcessing->setMovie(mpMovie);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void DialogFeedback::OnSendEnd()
{
    mpMovie->stop();
    ui->labelMovieProcessing->setMovie(nullptr);
    ui->labelMovieProcessing->setText(QString());
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
}

// The box's accepted signal is not connected, so pressing Send does not close the window by
// itself; accept comes with a successful reply.
void DialogFeedback::on_buttonBox_clicked(QAbstractButton* button)
{
    if (button == ui->buttonBox->button(QDialogButtonBox::Ok))
        Send();
    else if (button == ui->buttonBox->button(QDialogButtonBox::Cancel))
        reject();
}

void DialogFeedback::Send()
{
    const QString email = ui->editEmail->text().trimmed();
    {
        // Stored before the checks, so even an address that fails them is offered again next time
        // the window is built. An empty one brings back UserEmail there.
        Settings settings;
        settings.setValue("email", email);
    }
    // Asks for an at sign and a dot somewhere after it, nothing more; a dot that stands only
    // before the sign does not count. Being static, the pattern is built once.
    static const QRegularExpression address(".*@.*\\..*");
    if (!address.match(email).hasMatch()) {
        show_info(tr("Please fill out your email address."));
        ui->editEmail->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Trimming serves this test only: a message of blanks is refused, while a real one is sent
    // with its spaces and line breaks as typed.
    if (ui->editMessage->toPlainText().trimmed().isEmpty()) {
        show_info(tr("Please fill out your message."));
        ui->editMessage->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Keeps its %1 open: service_failure_text gets the text together with a code, which is 0 for
    // failures found before a request runs.
    const QString failure = tr("Unable to connect to the %1 server.");
    const QString product = OnlineServiceSettings::ProductUrl();
    const QString path = OnlineServiceSettings::FeedbackPath();
    // With a site set, the user is told which settings are missing; without one, only the general
    // failure below is shown.
    if (!product.isEmpty()) {
        const QStringList missing =
            OnlineServiceSettings::Missing({"feedback_path", "service_key", "service_iv"});
        if (!missing.isEmpty()) {
            show_error(online_settings_missing_text(missing));
            return;
        }
    }
    if (product.isEmpty() || path.isEmpty() || !service_cipher_available()) {
        show_error(service_failure_text(failure, 0));
        return;
    }
    OnSendBegin();
    QString id;
    try {
        // Percent encoding yields plain ASCII, so fromLatin1 loses nothing. A runtime_error from
        // building or enciphering the report ends the attempt here, and the button is given back
        // first.
        id = QString::fromLatin1(QUrl::toPercentEncoding(encipher_service_text(build_program_report())));
    } catch (const std::runtime_error&) {
        OnSendEnd();
        show_error(service_failure_text(failure, 0));
        return;
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(RemoteData::CreateTextFormPart("id", id));
    form->append(RemoteData::CreateTextFormPart("type", FeedbackKind()));
    form->append(RemoteData::CreateTextFormPart("email", email));
    form->append(RemoteData::CreateTextFormPart("message", ui->editMessage->toPlainText()));
    // Cancel closes the window but does not touch the request, so a reply can come when the dialog
    // is gone. The QPointer is null then, and both callbacks return before using it.
    QPointer<DialogFeedback> self(this);
    const bool started = mpRemoteData->Post(
        product + path, form,
        [self](const QByteArray& body) {
            if (!self)
                return;
            self->OnSendEnd();
            // Empty text means success. Anything else is shown as the service's message, and the
            // window stays open with the fields filled for another try.
            const QString reply = service_reply_text(body);
            if (reply.isEmpty()) {
                show_info(DialogFeedback::tr("Thank you, your feedback was successfully sent."));
                self->accept();
                return;
            }
            show_service_message(reply);
        },
        [self, failure](int code, int) {
            if (!self)
                return;
            self->OnSendEnd();
            show_error(service_failure_text(failure, code));
        },
        0);
    if (!started) {
        OnSendEnd();
        show_error(service_failure_text(failure, 0));
    }
}
