/*
 * Prepares a picture and uploads it to the online gallery. Publish checks the account and the
 * artwork name, Publish_Process picks the picture, and PublishCaptured scales it, turns it into a
 * JPEG and posts it with the form fields and a hash. The picture is the frame kept by
 * KeepShownFrame, else the frame source's current one, else the canvas, which the painter thread
 * copies and sends back to the GUI thread. OnPublishBegin sets mBusy for the whole trip, so
 * whichever way it ends, OnPublishEnd has to run on the GUI thread.
 */
#include "qt/online/dialog_publish.h"

#include "core/application_info.h"
#include "core/core_utils.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/online_service_settings.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/online/dialog_publish_preferences.h"
#include "qt/online/gallery_account.h"
#include "qt/online/gallery_config.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_reply.h"
#include "qt/startup/desktop_services.h"
#include "qt/widgets/message_boxes.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QGridLayout>
#include <QHttpMultiPart>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QMutexLocker>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// One source for all dialogs, created at the first call. An empty one counts as false, and then no
// frame is taken from it.
DialogPublish::FrameSource& publish_frame_source()
{
    static DialogPublish::FrameSource source;
    return source;
}

QSpacerItem* publish_spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Never frees undo steps: publishing is not worth the user's history.
bool publish_keep_history()
{
    return false;
}

// A canvas held at a sample factor is published at the document's full size: each side grows by the
// ratio of the image's full size to its held size, so that the safe boundary left out does not stretch
// the rest (without one this is the full size itself).
QImage to_full_size(const QImage& held, const Image& image)
{
    // Guards the divisions below; the picture then comes back at the size it has.
    if (image.GetWidth() < 1 || image.GetHeight() < 1)
        return held;
    // With a full width of 4000 held at 1000, sx is 4: a held picture 900 wide, the margin left
    // out, becomes 3600 wide and not 4000.
    const double sx = double(image.GetFullWidth()) / double(image.GetWidth());
    const double sy = double(image.GetFullHeight()) / double(image.GetHeight());
    // Rounding can reach 0, as with a side of 1 and a ratio of 0.25, and scaled() gives a null
    // image for an empty size; hence at least 1.
    const int width = std::max(1, int(std::lround(held.width() * sx)));
    const int height = std::max(1, int(std::lround(held.height() * sy)));
    // Both sides are already worked out, so the aspect ratio is not applied again. The fast
    // transformation repeats pixels and mixes no new colours.
    return held.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A cached animation frame is held at the canvas image's size, margin and all: it goes out at the
// document's full size as the canvas does. Read under the canvas lock: the painter thread owns the canvas.
QImage frame_at_full_size(const QImage& frame, PainterQtInterface* painter)
{
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    if (frame.isNull() || !canvas)
        return frame;
    // The lock is held through the scaling as well, because to_full_size reads the image's sizes
    // by reference.
    QMutexLocker lock(&canvas->GetMutex().mutex);
    const Image* image = canvas->GetImage();
    if (!image || canvas->GetSampleFactor() == 1.0f)
        return frame;
    return to_full_size(frame, *image);
}

} // namespace

void Ui_DialogPublish::setupUi(QDialog* dialog)
{
    dialog->setObjectName("DialogPublish");
    dialog->resize(493, 305);
    dialog->setWindowTitle(DialogPublish::tr("Publish Image to online Gallery"));
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    auto* gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    labelArtworkName = new QLabel(DialogPublish::tr("Artwork Name:"), dialog);
    labelArtworkName->setObjectName("labelArtworkName");
    horizontalLayout_3->addWidget(labelArtworkName);
    gridLayout->addLayout(horizontalLayout_3, 0, 0);
    editName = new QLineEdit(dialog);
    editName->setObjectName("editName");
    gridLayout->addWidget(editName, 0, 1);
    auto* label_2 = new QLabel(DialogPublish::tr("Description:"), dialog);
    label_2->setObjectName("label_2");
    label_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gridLayout->addWidget(label_2, 2, 0);
    editDescription = new QPlainTextEdit(dialog);
    editDescription->setObjectName("editDescription");
    gridLayout->addWidget(editDescription, 2, 1);
    auto* label_3 = new QLabel(DialogPublish::tr("Tags:"), dialog);
    label_3->setObjectName("label_3");
    gridLayout->addWidget(label_3, 3, 0);
    editTags = new QLineEdit(dialog);
    editTags->setObjectName("editTags");
    gridLayout->addWidget(editTags, 3, 1);
    labelInstructions = new QLabel(dialog);
    labelInstructions->setObjectName("labelInstructions");
    labelInstructions->setWordWrap(true);
    gridLayout->addWidget(labelInstructions, 4, 1);
    verticalLayout->addLayout(gridLayout);

    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    buttonGallery = new QPushButton(DialogPublish::tr("Gallery"), dialog);
    buttonGallery->setObjectName("buttonGallery");
    buttonHowToPublish = new QPushButton(DialogPublish::tr("How to Publish"), dialog);
    buttonHowToPublish->setObjectName("buttonHowToPublish");
    buttonTermsOfUse = new QPushButton(DialogPublish::tr("Terms of Use"), dialog);
    buttonTermsOfUse->setObjectName("buttonTermsOfUse");
    for (QPushButton* button : {buttonGallery, buttonHowToPublish, buttonTermsOfUse}) {
        // In a dialog a push button is auto default, so one that has the focus would take the
        // Enter key. With this switched off, Enter stays with Publish, the default button.
        button->setAutoDefault(false);
        horizontalLayout->addWidget(button);
    }
    verticalLayout->addLayout(horizontalLayout);

    auto* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setContentsMargins(-1, 0, -1, -1);
    checkboxAccept = new QCheckBox(DialogPublish::tr("I accept the Terms of Use"), dialog);
    checkboxAccept->setObjectName("checkboxAccept");
    horizontalLayout_4->addItem(publish_spacer());
    horizontalLayout_4->addWidget(checkboxAccept);
    horizontalLayout_4->addItem(publish_spacer());
    verticalLayout->addLayout(horizontalLayout_4);

    auto* verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, -1, -1);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    buttonPublish = new QPushButton(DialogPublish::tr("Publish"), dialog);
    buttonPublish->setObjectName("buttonPublish");
    buttonPublish->setMinimumWidth(90);
    buttonPublish->setDefault(true);
    labelMovieProcessing = new QLabel(dialog);
    labelMovieProcessing->setObjectName("labelMovieProcessing");
    labelMovieProcessing->setFixedWidth(20);
    horizontalLayout_2->addItem(publish_spacer());
    horizontalLayout_2->addWidget(buttonPublish);
    horizontalLayout_2->addWidget(labelMovieProcessing);
    horizontalLayout_2->addItem(publish_spacer());
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalLayout->addLayout(verticalLayout_2);

    // Each call puts its second widget right after its first, so the pairs have to follow the
    // order of the chain.
    QWidget::setTabOrder(editName, editDescription);
    QWidget::setTabOrder(editDescription, editTags);
    QWidget::setTabOrder(editTags, buttonGallery);
    QWidget::setTabOrder(buttonGallery, buttonHowToPublish);
    QWidget::setTabOrder(buttonHowToPublish, buttonTermsOfUse);
    QWidget::setTabOrder(buttonTermsOfUse, checkboxAccept);
    QWidget::setTabOrder(checkboxAccept, buttonPublish);
}

DialogPublish::DialogPublish(PainterQtInterface* painter, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_DialogPublish>()), mpPainter(painter),
      mpRemoteData(std::make_unique<RemoteData>())
{
    ui->setupUi(this);
    mKindWord = tr("Picture");
    // A picture of some megabytes; the reply is a short text.
    mpRemoteData->SetMaxBytes(RemoteData::kServiceMaxBytes);
    ui->editName->setFocus(Qt::OtherFocusReason);
    const GalleryConfig& config = GalleryConfig::Instance();
    const int maxHeight = config.GetPicMaxHeight();
    const int maxWidth = config.GetPicMaxWidth();
    // arg() fills the lowest number left, not the first place in the text: the width goes to %1,
    // the height to %2 and the kind word to %3, though %3 stands first. With limits of 1600 and
    // 1200 it reads "Picture will be resized to maximum 1600x1200 pixels."
    ui->labelInstructions->setText(
        tr("Tags separate with commas, e.g.: abstract, portrait, blue, ...\n%3 will be "
           "resized to maximum %1x%2 pixels.")
            .arg(maxWidth)
            .arg(maxHeight)
            .arg(mKindWord) +
        "\n* " + tr("Required"));
    // The note wraps in the narrow column: room for all of it, whatever the width.
    ui->labelInstructions->setMinimumHeight(ui->labelInstructions->fontMetrics().lineSpacing() * 5 + 4);
    // Comes after the note's minimum height is set, since the size hint includes it. expandedTo
    // takes the larger of each side: 493x305 against a hint of 520x290 gives 520x305.
    resize(size().expandedTo(minimumSizeHint()));
    ui->labelMovieProcessing->hide();
    ui->checkboxAccept->setChecked(false);
    // The box is unchecked from the start, so no toggled signal arrives to do this; Publish stays
    // off until the terms are accepted.
    ui->buttonPublish->setEnabled(false);
    ui->labelArtworkName->setText(ui->labelArtworkName->text() + " *");
    mpMovie = new QMovie(":/icons/32x32/loading.gif", QByteArray(), this);

    connect(ui->buttonGallery, &QPushButton::clicked, this, &DialogPublish::on_buttonGallery_clicked);
    connect(ui->buttonHowToPublish, &QPushButton::clicked, this,
            &DialogPublish::on_buttonHowToPublish_clicked);
    connect(ui->buttonTermsOfUse, &QPushButton::clicked, this, &DialogPublish::on_buttonTermsOfUse_clicked);
    connect(ui->buttonPublish, &QPushButton::clicked, this, &DialogPublish::on_buttonPublish_clicked);
    connect(ui->checkboxAccept, &QCheckBox::toggled, this, &DialogPublish::on_checkboxAccept_toggled);
}

DialogPublish::~DialogPublish()
{
    ui.reset();
    mpRemoteData.reset();
}

// Returns the source that was in force, so that a caller can put it back later. The moved-from
// value left behind is overwritten at once by the next line.
DialogPublish::FrameSource DialogPublish::SetFrameSource(FrameSource source)
{
    FrameSource previous = std::move(publish_frame_source());
    publish_frame_source() = std::move(source);
    return previous;
}

bool DialogPublish::IsAccountComplete() const
{
    return GalleryAccount::IsComplete();
}

bool DialogPublish::RunAccountDialog()
{
    // When exec calls this, the publish dialog is not on screen yet, so the account dialog belongs
    // to the main window or, failing that, to the parent.
    QWidget* owner = GetMainWindow() ? GetMainWindow() : parentWidget();
    // On the heap because it may outlive this method: with a request pending, deletion waits for
    // its finished signal.
    auto* account = new DialogPublishPreferences(owner);
    // It says that it comes first, and that publishing follows its OK.
    account->SetBeforePublishing(true);
    const bool accepted = account->exec() == QDialog::Accepted;
    // A reply still on its way keeps the dialog until it has been handled.
    if (account->IsRequestPending())
        connect(account, &QDialog::finished, account, &QObject::deleteLater);
    else
        account->deleteLater();
    return accepted;
}

void DialogPublish::KeepShownFrame()
{
    // To be called before exec, which drops the frame when it returns. Without a source the image
    // is null, and Publish_Process reads that as no frame kept.
    mShownFrame = publish_frame_source() ? publish_frame_source()() : QImage();
}

int DialogPublish::exec()
{
    int result = QDialog::Rejected;
    // Neither the account nor the picture could go anywhere: said at once.
    if (say_if_no_online_site())
        return result;
    // The account dialog opens only if something is missing; if the user cancels it, the publish
    // dialog is not shown and the result stays Rejected.
    if (IsAccountComplete() || RunAccountDialog())
        result = QDialog::exec();
    // Kept for this showing only: the next one publishes what is shown then.
    mShownFrame = QImage();
    return result;
}

void DialogPublish::OpenGalleryPage(const QString& path)
{
    const QString address = OnlineServiceSettings::OnSite(path);
    // Only a web page with a host goes to the browser, whatever the site setting holds.
    if (!address.isEmpty() && RemoteData::IsAllowedAddress(address))
        open_in_desktop(RemoteData::PrepareUrl(address));
}

void DialogPublish::on_buttonGallery_clicked()
{
    OpenGalleryPage("/gallery/index.php");
}
void DialogPublish::on_buttonHowToPublish_clicked()
{
    OpenGalleryPage("/gallery/how-to-publish-link.php");
}
void DialogPublish::on_buttonTermsOfUse_clicked()
{
    OpenGalleryPage("/gallery/terms-of-use-link.php");
}
void DialogPublish::on_buttonPublish_clicked()
{
    Publish();
}

void DialogPublish::on_checkboxAccept_toggled(bool checked)
{
    // While an upload runs the button has to stay off. The change is not lost: OnPublishEnd reads
    // the box again.
    if (!mBusy)
        ui->buttonPublish->setEnabled(checked);
}

void DialogPublish::Publish()
{
    // The picture may still be on its way from the painter thread, or the form to the service; a
    // second run would share the same state.
    if (mBusy)
        return;
    if (!IsAccountComplete() && !RunAccountDialog())
        return;
    if (ui->editName->text().isEmpty()) {
        show_info(tr("Please fill out the artwork name."));
        ui->editName->setFocus(Qt::OtherFocusReason);
        return;
    }
    Publish_Process();
}

// Every call has to be matched by OnPublishEnd. Otherwise mBusy stays true, Publish returns at
// once and the checkbox no longer enables the button.
void DialogPublish::OnPublishBegin()
{
    mBusy = true;
    mpMovie->start();
    ui->labelMovieProcessing->show();
    ui->labelMovieProcessing->setMovie(mpMovie);
    ui->buttonPublish->setEnabled(false);
}

void DialogPublish::OnPublishEnd()
{
    mBusy = false;
    mpMovie->stop();
    ui->labelMovieProcessing->hide();
    ui->labelMovieProcessing->setMovie(nullptr);
    ui->labelMovieProcessing->setText(QString());
    // Follows the box as it is now: the user may have unchecked it during the upload.
    ui->buttonPublish->setEnabled(ui->checkboxAccept->isChecked());
}

void DialogPublish::Publish_Process()
{
    OnPublishBegin();
    // The frame the user saw when choosing the command, though the layers have been rendered anew since.
    if (!mShownFrame.isNull()) {
        PublishCaptured(frame_at_full_size(mShownFrame, mpPainter));
        return;
    }
    // The animation store is the GUI thread's: its frame is taken here.
    if (publish_frame_source()) {
        const QImage frame = publish_frame_source()();
        // A source without a frame to show gives a null image, and the canvas is taken instead.
        if (!frame.isNull()) {
            PublishCaptured(frame_at_full_size(frame, mpPainter));
            return;
        }
    }
    if (!mpPainter) {
        OnPublishEnd();
        show_error(tr("Not enough memory for scaling your artwork."));
        return;
    }
    // The painter thread copies the canvas into an image of its own and hands only that over.
    QPointer<DialogPublish> self(this);
    // Read here because the dialog could be deleted while the painter thread is using it. That is
    // also why the painter pointer is copied; self is looked at only back on the GUI thread.
    QThread* gui = thread();
    PainterQtInterface* painter = mpPainter;
    mpPainter->QueueBeforeMainLoop(
        [self, gui, painter]() {
            QImage picture;
            bool captured = false;
            try {
                // run_guarded reports failure by its result; an exception that gets past it is
                // logged and leaves captured at false. Both end in the same message.
                captured = run_guarded(
                    [&]() {
                        Canvas* canvas = painter->GetCanvas();
                        if (!canvas || !canvas->GetImage())
                            throw std::bad_alloc();
                        // No lock here, unlike in frame_at_full_size: this code runs on the
                        // painter thread, which owns the canvas.
                        const Image& image = *canvas->GetImage();
                        // Only this box is copied, so the margin around it does not get into the
                        // published picture.
                        const BoundingBox<int> box = canvas->GetSafeBox();
                        QImage copy(int(box.Width()), int(box.Height()), QImage::Format_ARGB32);
                        copy_image_to_qimage(image, copy, box);
                        if (canvas->GetSampleFactor() != 1.0f)
                            copy = to_full_size(copy, image);
                        // QImage tells of failed scaling by a null image, not by an exception; it
                        // becomes one here.
                        if (copy.isNull())
                            throw std::bad_alloc();
                        picture = std::move(copy);
                    },
                    &publish_keep_history);
            } catch (const std::exception& error) {
                print_warning(std::string("The artwork was not captured for publishing: ") + error.what());
            }
            // Sent back on failure too, since OnPublishEnd and the message box belong on the GUI
            // thread. The image goes by value; QImage shares its pixels, so they are not copied.
            exec_in_thread(
                gui,
                [self, picture, captured]() {
                    if (!self)
                        return;
                    if (!captured) {
                        self->OnPublishEnd();
                        show_error(DialogPublish::tr("Not enough memory for scaling your artwork."));
                        return;
                    }
                    self->PublishCaptured(picture);
                },
                true, "DialogPublish::PublishCaptured");
        },
        true);
}

QImage DialogPublish::PrepareForGallery(const QImage& picture, int maxWidth, int maxHeight)
{
    if (picture.isNull() || maxWidth < 1 || maxHeight < 1)
        return QImage();
    QImage scaled = picture;
    // Shrinks only: with limits of 1600x1600 a picture of 4000x3000 becomes 1600x1200, and one of
    // 800x600 keeps its size.
    if (picture.width() > maxWidth || picture.height() > maxHeight)
        scaled = picture.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return QImage();
    // JPEG has no alpha: transparent areas are laid on white, as on paper, not on black.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return QImage();
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return flat;
}

// SHA-512 over the key, the first part of joined, the mark and the rest of joined, in that order.
// A change in the order or the split gives another hash for the same input.
QString DialogPublish::RequestHash(const QString& key, const QString& mark, const QString& joined)
{
    // The first part is half the length, rounded down, plus one: "abcdef" gives "abcd" and "ef",
    // "abcde" gives "abc" and "de". Up to two characters go whole before the mark, and the second
    // part is empty.
    const int first = joined.size() <= 2 ? joined.size() : joined.size() / 2 + 1;
    QCryptographicHash hash(QCryptographicHash::Sha512);
    hash.addData(key.toUtf8());
    hash.addData(joined.left(first).toUtf8());
    hash.addData(mark.toUtf8());
    hash.addData(joined.mid(first).toUtf8());
    return QString::fromLatin1(hash.result().toHex()).toLower();
}

// Runs on the GUI thread after OnPublishBegin. Each early return therefore calls OnPublishEnd
// first, before its message box, so the dialog can be used again.
void DialogPublish::PublishCaptured(const QImage& picture)
{
    const GalleryConfig& config = GalleryConfig::Instance();
    const QString failure = tr("Unable to connect to the %1 Gallery.");
    const QString key = QString::fromUtf8(OnlineServiceSettings::ServiceKey());
    const QString mark = OnlineServiceSettings::VersionMark();
    const QString address = config.GetPublishUrl();
    if (address.isEmpty()) {
        // No service configured: say so rather than do nothing.
        OnPublishEnd();
        show_error(service_failure_text(failure, 0));
        return;
    }
    const QStringList missing = OnlineServiceSettings::Missing({"service_key", "version_mark"});
    if (!missing.isEmpty()) {
        // A site without what the service needs: nothing can be sent, and the box names what is missing.
        OnPublishEnd();
        show_error(online_settings_missing_text(missing));
        return;
    }
    // Filled by the lambda through its reference; a null result is thrown as bad_alloc, so bad
    // input and lack of memory end in the same message.
    QImage prepared;
    const bool scaled = run_guarded(
        [&]() {
            prepared = PrepareForGallery(picture, config.GetPicMaxWidth(), config.GetPicMaxHeight());
            if (prepared.isNull())
                throw std::bad_alloc();
        },
        &publish_keep_history);
    if (!scaled) {
        OnPublishEnd();
        show_error(tr("Not enough memory for scaling your artwork."));
        return;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(config.GetPicCompression());
    if (!writer.write(prepared)) {
        OnPublishEnd();
        show_error(tr("Unable to publish to Gallery, %1 conversion failed.").arg(mKindWord.toLower()));
        return;
    }
    buffer.close();

    QString author;
    QString website;
    QString email;
    {
        Settings settings;
        // The group keeps these values under gallery/, apart from an email key at the top level.
        settings.beginGroup("gallery");
        author = settings.value("author", QString()).toString();
        website = settings.value("website", QString()).toString();
        email = settings.value("email", QString()).toString();
        settings.endGroup();
    }
    // Has to come before the hash, which covers the very address sent in the email field.
    if (email.isEmpty())
        email = OnlineServiceSettings::UserEmail();
    const QString name = ui->editName->text();
    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart image;
    image.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    image.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"image\"; filename=\"image.jpg\""));
    // The part holds the bytes themselves. A device such as buffer would have to live until the
    // upload ends, long after this method.
    image.setBody(jpeg);
    form->append(RemoteData::CreateTextFormPart("app", info.GetProductId()));
    form->append(RemoteData::CreateTextFormPart("fileName", name + ".jpg"));
    form->append(RemoteData::CreateTextFormPart("width", QString::number(prepared.width())));
    form->append(RemoteData::CreateTextFormPart("height", QString::number(prepared.height())));
    form->append(RemoteData::CreateTextFormPart("userName", author));
    form->append(RemoteData::CreateTextFormPart("web", website));
    form->append(RemoteData::CreateTextFormPart("description", ui->editDescription->toPlainText()));
    form->append(RemoteData::CreateTextFormPart("keyWords", ui->editTags->text()));
    // Covers the name as typed, without the .jpg that fileName adds.
    form->append(RemoteData::CreateTextFormPart("hash", RequestHash(key, mark, email + name)));
    form->append(RemoteData::CreateTextFormPart("email", email));
    form->append(RemoteData::CreateTextFormPart("vcversion", QString::number(info.GetVersionNumber())));
    form->append(RemoteData::CreateTextFormPart("store", store_to_string(info.GetDistributionStore())));
    form->append(image);

    // The reply comes after this method has returned, so the callbacks hold a QPointer and their
    // own copy of failure.
    QPointer<DialogPublish> self(this);
    const bool started = mpRemoteData->Post(
        address, form,
        [self](const QByteArray& body) {
            if (!self)
                return;
            self->OnPublishEnd();
            // Empty text is success and closes the dialog. Any other is shown, and the dialog
            // stays open with its fields for another try.
            const QString reply = service_reply_text(body);
            if (reply.isEmpty()) {
                show_info(DialogPublish::tr("Your artwork was successfully published."));
                self->accept();
                return;
            }
            show_service_message(reply);
        },
        [self, failure](int code, int) {
            if (!self)
                return;
            self->OnPublishEnd();
            show_error(service_failure_text(failure, code));
        },
        0);
    // No request is running, so the busy state is ended here and not by a callback.
    if (!started) {
        OnPublishEnd();
        show_error(service_failure_text(failure, 0));
    }
}
