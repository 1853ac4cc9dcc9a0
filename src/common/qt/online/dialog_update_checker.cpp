#include "qt/online/dialog_update_checker.h"

#include "core/application_info.h"
#include "core/file_utils.h"
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "core/text_config_reader.h"
#include "core/user_messages.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_cipher.h"
#include "qt/online/service_reply.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/program_report.h"
#include "qt/widgets/message_boxes.h"

#include <QDialogButtonBox>
#include <QHttpMultiPart>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <stdexcept>

struct DialogUpdateChecker::Offer {
    int version = 0;
    int dataVersion = 0;
    QString urlOk;
    QString buttonOk;
    QString buttonCancel;
    QString menuItem;
    bool showPopup = true;
    bool addToMenu = true;
};

namespace {

// A page name stays on the service's base: plain path parts, no way up, no query.
bool update_page_name_ok(const QString& name)
{
    static const QRegularExpression plain("^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$");
    return plain.match(name).hasMatch() && !name.split('/').contains("..");
}

// The notice page as the words a reader sees: markup dropped, line breaks kept, entities read. It is
// never handed to a rich-text reader, which would fetch the pictures and style sheets the page names
// (local files included).
QString update_notice_plain_text(const QString& page)
{
    // A page without markup is shown as written, its line breaks included.
    if (!Qt::mightBeRichText(page))
        return page;
    QString text = page;
    static const QRegularExpression hidden("<(script|style|head)\\b[^>]*>.*?</\\1\\s*>",
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression space("\\s+");
    static const QRegularExpression breaks("<(br|/p|/div|/li|/h[1-6]|/tr)\\b[^>]*>",
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag("<[^>]*>");
    static const QRegularExpression gaps("\\n{3,}");
    static const QRegularExpression numeric("&#(x[0-9A-Fa-f]{1,6}|[0-9]{1,7});");
    text.remove(hidden);
    text.replace(space, " ");
    text.replace(breaks, "\n");
    text.remove(tag);
    QString decoded;
    int last = 0;
    QRegularExpressionMatchIterator it = numeric.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        decoded += text.mid(last, match.capturedStart() - last);
        const QString digits = match.captured(1);
        bool ok = false;
        const uint code = digits.startsWith('x') ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code))
            decoded += QString::fromUcs4(&code, 1);
        else
            decoded += QChar::ReplacementCharacter;
        last = match.capturedEnd();
    }
    decoded += text.mid(last);
    decoded.replace("&nbsp;", " ").replace("&lt;", "<").replace("&gt;", ">");
    decoded.replace("&quot;", "\"").replace("&apos;", "'").replace("&amp;", "&");
    QStringList lines = decoded.split('\n');
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join('\n').replace(gaps, "\n\n").trimmed();
}

bool update_is_web(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == "https" || url.scheme() == "http");
}

} // namespace

QString DialogUpdateCheckerMode::ToString(int mode)
{
    if (mode == UPDATE)
        return "update";
    if (mode == UPGRADE)
        return "upgrade";
    return QString();
}

void Ui_DialogUpdateChecker::setupUi(QDialog* dialog)
{
    dialog->setObjectName("DialogUpdateChecker");
    dialog->resize(400, 113);
    dialog->setWindowTitle(DialogUpdateChecker::tr("New Update Available"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    label = new QLabel(dialog);
    label->setObjectName("label");
    // The page comes from the service: shown as plain text, so nothing in it loads, links or runs.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    verticalLayout->addWidget(label);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName("buttonBox");
    verticalLayout->addWidget(buttonBox);
}

DialogUpdateChecker::DialogUpdateChecker(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_DialogUpdateChecker>()),
      mpRemoteData(std::make_unique<RemoteData>())
{
    qRegisterMetaType<DialogUpdateCheckerMode::Enum>("DialogUpdateCheckerMode::Enum");
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &DialogUpdateChecker::on_buttonBox_clicked);
    connect(this, &QDialog::rejected, this, &DialogUpdateChecker::OnRejected);
}

DialogUpdateChecker::~DialogUpdateChecker()
{
    ui.reset();
    mpRemoteData.reset();
}

QString DialogUpdateChecker::UpdateBase()
{
    const QString product = OnlineServiceSettings::ProductUrl();
    const QString base = OnlineServiceSettings::UpdateBasePath();
    return product.isEmpty() || base.isEmpty() ? QString() : product + base;
}

void DialogUpdateChecker::Check()
{
    const int running = detail::ApplicationInfo::Instance().GetVersionNumber();
    for (DialogUpdateCheckerMode::Enum mode :
         {DialogUpdateCheckerMode::UPDATE, DialogUpdateCheckerMode::UPGRADE}) {
        int stored = 0;
        {
            Settings settings;
            settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
            stored = variant_to_int(settings.value("version", 0), 0);
            settings.endGroup();
        }
        if (stored != 0 && stored > running)
            emit GotUpdate(mode);
    }
    const QString base = UpdateBase();
    if (base.isEmpty())
        return;
    for (DialogUpdateCheckerMode::Enum mode :
         {DialogUpdateCheckerMode::UPDATE, DialogUpdateCheckerMode::UPGRADE}) {
        const QString path = OnlineServiceSettings::UpdateCheckPath(mode);
        if (path.isEmpty())
            continue;
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        form->append(RemoteData::CreateTextFormPart("version", QString::number(running)));
        mpRemoteData->Post(
            base + path, form, [this, mode](const QByteArray& body) { OnCheckReply(mode, body); },
            [](int, int) {}, 0);
    }
}

void DialogUpdateChecker::OnCheckReply(DialogUpdateCheckerMode::Enum mode, const QByteArray& body)
{
    const QString text = service_reply_text(body);
    if (text.isEmpty())
        return;
    const TextConfigReader reader(text);
    Offer offer;
    offer.version = reader.GetInt("version", 0);
    offer.dataVersion = reader.GetInt("data_version", 0);
    const QString html = reader.GetString("html", QString());
    offer.urlOk = reader.GetString("url_ok", detail::ApplicationInfo::Instance().GetProductUrl());
    offer.buttonOk = reader.GetString("button_ok", tr("Download"));
    offer.buttonCancel = reader.GetString("button_cancel", tr("Not now"));
    offer.menuItem = reader.GetString("menu_item", tr("Update"));
    offer.showPopup = reader.GetBool("show_popup", true);
    offer.addToMenu = reader.GetBool("add_to_menu", true);
    if (html.isEmpty() || !update_page_name_ok(html))
        return;
    mpRemoteData->Get(
        UpdateBase() + "/" + html,
        [this, mode, offer](const QByteArray& page) { OnPageReply(mode, offer, page); }, [](int, int) {}, 0,
        kPageMaxBytes);
}

void DialogUpdateChecker::OnPageReply(DialogUpdateCheckerMode::Enum mode, const Offer& offer,
                                      const QByteArray& body)
{
    const QString page = service_reply_text(body);
    const int running = detail::ApplicationInfo::Instance().GetVersionNumber();
    if (offer.version == 0 || running >= offer.version)
        return;
    Settings settings;
    settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
    bool reset = variant_to_int(settings.value("version", 0), 0) < offer.version;
    if (!reset)
        reset = variant_to_int(settings.value("data_version", 0), 0) < offer.dataVersion;
    if (!reset)
        reset = offer.showPopup && !settings.value("show_popup", "1").toBool();
    if (reset)
        settings.setValue("seen", "0");
    settings.setValue("version", QString::number(offer.version));
    settings.setValue("data_version", QString::number(offer.dataVersion));
    settings.setValue("html", page);
    settings.setValue("url_ok", offer.urlOk);
    settings.setValue("button_ok", offer.buttonOk);
    settings.setValue("button_cancel", offer.buttonCancel);
    settings.setValue("menu_item", offer.menuItem);
    settings.setValue("show_popup", offer.showPopup ? "1" : "0");
    settings.setValue("add_to_menu", offer.addToMenu ? "1" : "0");
    emit GotUpdate(mode);
    settings.endGroup();
}

QString DialogUpdateChecker::GetMenuItem(DialogUpdateCheckerMode::Enum mode) const
{
    Settings settings;
    settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
    if (!settings.value("add_to_menu", "1").toBool())
        return QString();
    return settings.value("menu_item", QString()).toString();
}

bool DialogUpdateChecker::ShouldShowPopup(DialogUpdateCheckerMode::Enum mode) const
{
    Settings settings;
    settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
    if (!settings.value("show_popup", "1").toBool())
        return false;
    return !settings.value("seen", "0").toBool();
}

QString DialogUpdateChecker::SafeOfferAddress(const QString& offered)
{
    const QUrl url(offered, QUrl::TolerantMode);
    return update_is_web(url) ? offered : detail::ApplicationInfo::Instance().GetProductUrl();
}

QString DialogUpdateChecker::DownloadAddress(const QString& offered, const QString& encipheredReport)
{
    const QString safe = SafeOfferAddress(offered);
    QUrl url(safe, QUrl::TolerantMode);
    const QUrl site(OnlineServiceSettings::Site(), QUrl::TolerantMode);
    // The report goes only to the configured site, over https.
    if (encipheredReport.isEmpty() || url.scheme() != "https" || site.host().isEmpty() ||
        url.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return safe;
    const QString data = QString::fromLatin1(QUrl::toPercentEncoding(encipheredReport));
    return safe + (url.hasQuery() ? "&data=" : "?data=") + data;
}

void DialogUpdateChecker::LoadNotice(DialogUpdateCheckerMode::Enum mode)
{
    mCurrentMode = mode;
    Settings settings;
    settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
    ui->label->setText(update_notice_plain_text(settings.value("html", QString()).toString()));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(settings.value("button_ok", QString()).toString());
    ui->buttonBox->button(QDialogButtonBox::Cancel)
        ->setText(settings.value("button_cancel", QString()).toString());
    QString title = settings.value("menu_item", QString()).toString();
    title.remove(QRegularExpression("\\.\\.\\.$"));
    setWindowTitle(title);
    QString report;
    if (service_cipher_available()) {
        try {
            report = encipher_service_text(build_program_report());
        } catch (const std::runtime_error&) {
            report.clear();
        }
    }
    mDownloadAddress = DownloadAddress(
        settings.value("url_ok", detail::ApplicationInfo::Instance().GetProductUrl()).toString(), report);
    settings.endGroup();
}

void DialogUpdateChecker::Exec(DialogUpdateCheckerMode::Enum mode)
{
    if (isVisible())
        return;
    {
        Settings settings;
        settings.beginGroup(DialogUpdateCheckerMode::ToString(mode));
        settings.setValue("seen", "1");
        settings.endGroup();
    }
    LoadNotice(mode);
    // Over the middle of the main window, in screen coordinates.
    if (QWidget* window = GetMainWindow())
        move(window->mapToGlobal(window->rect().center()) - rect().center());
    QDialog::exec();
}

void DialogUpdateChecker::OpenUrl(DialogUpdateCheckerMode::Enum mode)
{
    LoadNotice(mode);
    const QUrl url(mDownloadAddress, QUrl::TolerantMode);
    if (update_is_web(url))
        open_in_desktop(url);
}

void DialogUpdateChecker::on_buttonBox_clicked(QAbstractButton* button)
{
    if (button == ui->buttonBox->button(QDialogButtonBox::Ok)) {
        const QUrl url(mDownloadAddress, QUrl::TolerantMode);
        if (update_is_web(url))
            open_in_desktop(url);
        accept();
    } else if (button == ui->buttonBox->button(QDialogButtonBox::Cancel)) {
        reject();
    }
}

void DialogUpdateChecker::OnRejected()
{
    const QString menu = GetMenuItem(mCurrentMode);
    const QString word = DialogUpdateCheckerMode::ToString(mCurrentMode);
    show_info(tr("You can %1 later from the main menu:\nHelp -> %2.").arg(word).arg(menu));
}
