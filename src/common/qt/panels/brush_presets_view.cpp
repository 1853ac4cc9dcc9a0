#include "qt/panels/brush_presets_view.h"

#include "core/user_messages.h"
#include "qt/online/remote_data.h"
#include "qt/presets/brush_presets_model.h"
#include "qt/startup/application.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegExp>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

const char* const kPresetsViewDownloadFailed = "Unable to download the brush.";
const char* const kPresetsViewNotValid = "The brush is not valid.";

bool presets_view_is_png(const QByteArray& data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

// The first img element's source, when it is a full address; else empty.
QString presets_view_image_source(const QString& html)
{
    static const QRegExp pattern(QStringLiteral("<\\s*[iI][mM][gG]\\s[^>]*[sS][rR][cC]=['\"]([^'\"]*)"),
                                 Qt::CaseSensitive);
    QRegExp match(pattern);
    if (match.indexIn(html) < 0)
        return QString();
    const QString source = match.cap(1);
    return source.contains(QLatin1String("://")) ? source : QString();
}

} // namespace

BrushPresetsView::BrushPresetsView(QWidget* parent)
    : QListView(parent), mRemoteData(new RemoteData(this, RemoteData::Addresses::Outside))
{
    setDragEnabled(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setViewMode(QListView::IconMode);
    setIconSize(QSize(58, 58));
    setSpacing(2);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
}

// Downloads still under way go with mRemoteData, a child: their callbacks never run.
BrushPresetsView::~BrushPresetsView() = default;

void BrushPresetsView::SetModel(BrushPresetsModel* model)
{
    setModel(model);
    mModel = model;
}

int BrushPresetsView::GetSelectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void BrushPresetsView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        mPressPos = event->pos();
}

void BrushPresetsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Press and release on the same preset; a click on the selected one reports it again.
    const int pressed = indexAt(mPressPos).row();
    const int released = indexAt(event->pos()).row();
    if (pressed >= 0 && pressed == released)
        emit SelectionChanged(released);
}

void BrushPresetsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
}

bool BrushPresetsView::AcceptsDrag(const QDropEvent* event) const
{
    const QMimeData* data = event->mimeData();
    return data && event->source() != this && (data->hasUrls() || data->hasImage());
}

void BrushPresetsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrushPresetsView::dragMoveEvent(QDragMoveEvent* event)
{
    // The list's own move handling would refuse a drag from outside in this mode.
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BrushPresetsView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || event->source() == this) {
        event->ignore();
        return;
    }
    // Everything a drag names is outside input: a web page chooses its HTML. Only http and https are
    // fetched; a local file is taken only from the drag's own list of files, and read directly.
    QString address;
    bool refused = false;
    if (data->hasHtml()) {
        const QString source = presets_view_image_source(data->html());
        if (!source.isEmpty()) {
            if (RemoteData::IsAllowedAddress(source))
                address = source;
            else
                refused = true;
        }
    }
    QString localPath;
    if (address.isEmpty() && data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl first = data->urls().first();
        if (first.isLocalFile()) {
            localPath = first.toLocalFile();
            address = first.toString();
        } else if (RemoteData::IsAllowedAddress(first.toString())) {
            address = first.toString();
        } else {
            refused = true;
        }
    }
    if (address.isEmpty()) {
        event->ignore();
        if (refused)
            show_error(QString::fromLatin1(kPresetsViewDownloadFailed));
        else if (data->hasImage())
            show_error(
                tr("Your browser does not support Drag & Drop metadata.\n\nPlease try another browser or "
                   "read FAQ on the website for more info."));
        return;
    }
    event->acceptProposedAction();
    if (!localPath.isEmpty()) {
        // After the drop has ended, as a download would be.
        QPointer<BrushPresetsView> self(this);
        QTimer::singleShot(0, this, [self, localPath, address]() {
            if (self)
                self->ReadDroppedFile(localPath, address);
        });
        return;
    }
    FetchAddress(address);
}

void BrushPresetsView::FetchAddress(const QString& address)
{
    const bool started = mRemoteData->Get(
        address,
        [this, address](QByteArray bytes) {
            if (!AddPresetFromData(address, bytes))
                show_error(QString::fromLatin1(kPresetsViewNotValid));
        },
        [](int, int) { show_error(QString::fromLatin1(kPresetsViewDownloadFailed)); }, 0);
    if (!started)
        show_error(QString::fromLatin1(kPresetsViewDownloadFailed));
}

void BrushPresetsView::ReadDroppedFile(const QString& path, const QString& address)
{
    QFile file(path);
    const qint64 limit = mRemoteData->GetMaxBytes();
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) {
        show_error(QString::fromLatin1(kPresetsViewDownloadFailed));
        return;
    }
    // A file that grows while it is read still stops at the limit.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        show_error(QString::fromLatin1(kPresetsViewDownloadFailed));
        return;
    }
    if (!AddPresetFromData(address, bytes))
        show_error(QString::fromLatin1(kPresetsViewNotValid));
}

bool BrushPresetsView::AddPresetFromData(const QString& url, const QByteArray& data)
{
    if (!presets_view_is_png(data))
        return false;
    // A file of our own: made new under a random name, readable only by this user, removed on every path.
    QTemporaryFile file(
        QDir(Application::GetTempPath()).filePath(QStringLiteral("vorle_tmp_brush_XXXXXX.png")));
    if (!file.open())
        return false;
    if (file.write(data) != data.size() || !file.flush())
        return false;
    QString name;
    static const QRegExp pattern(QStringLiteral("/([^/]*)\\.png"), Qt::CaseSensitive);
    QRegExp match(pattern);
    if (match.indexIn(url) >= 0)
        name = match.cap(1).replace(QLatin1Char('_'), QLatin1Char(' '));
    return AddPresetFile(file.fileName(), name);
}

bool BrushPresetsView::AddPresetFile(const QString& path, const QString& name)
{
    if (!mModel)
        return false;
    BrushPreset preset;
    if (!preset.Load(path))
        return false;
    preset.SetName(name);
    int row = -1;
    try {
        mModel->AddPreset(preset, true, &row);
    } catch (const std::exception& error) {
        // The model has taken the row out again; the preset itself was sound.
        show_error(QString::fromUtf8(error.what()));
        return true;
    }
    setCurrentIndex(mModel->index(row, 0));
    emit SelectionChanged(row);
    return true;
}
