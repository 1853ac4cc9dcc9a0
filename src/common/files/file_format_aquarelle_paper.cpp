/*
 * Takes a paper texture into the user's library and makes it the document's paper. SavePaper first
 * has IsPicture turn away anything that is not a picture of bounded size, then looks for a file
 * with the same bytes, and writes a new one only when there is none. The fluid's paper file name
 * is set last, so a failed write leaves the document's paper unchanged.
 */
#include "files/file_format_aquarelle.h"

#include "core/application_info.h"
#include "core/file_utils.h"
#include "core/parameters.h"
#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "model/fluid/fluid.h"
#include "model/image/qimage_utils.h"
#include "model/painter_interface.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

// Only real pictures of sane size go into the library.
bool FileFormatAquarelle::IsPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!png_chunks_fit(&buffer))
        return false;
    QImageReader reader(&buffer);
    // Read from the header without decoding; 16384 x 16384 pixels, exactly 2^28, still pass.
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && qint64(size.width()) * size.height() <= (qint64(1) << 28);
}

QString FileFormatAquarelle::PaperFolder()
{
    return user_data_path() + QStringLiteral("/Papers");
}

bool FileFormatAquarelle::SavePaper(const QByteArray& bytes, const QString& name)
{
    if (!IsPicture(bytes))
        return false;
    const QString folder = PaperFolder();
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    // QDir may hold what it knew before the folder was made, so it is read afresh.
    dir.refresh();

    QString result;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Unsorted)) {
        // Comparing sizes first avoids reading files that can't match.
        if (info.size() != bytes.size())
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll() == bytes) {
            result = info.absoluteFilePath();
            break;
        }
    }
    if (result.isEmpty()) {
        const QStringList taken = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted);
        // Folder parts are dropped; a name that leaves nothing (or only dots) gets a plain one.
        QString wanted = QFileInfo(name).completeBaseName();
        if (wanted.isEmpty() || wanted.count(QLatin1Char('.')) == wanted.size())
            wanted = QStringLiteral("paper");
        const QString path = dir.absoluteFilePath(make_unique_file_name(
            wanted, taken, QStringLiteral(" *\\d+ *$"), QStringLiteral("%1 %2"), 2, QStringLiteral(".png")));
        QFile file(path);
        // A short write or failed flush counts as failure, and the partial file is removed from
        // the library.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            show_warning(QCoreApplication::translate("QObject", "Unable to save the artwork's paper to %1")
                             .arg(detail::ApplicationInfo::Instance().GetProductName()));
            return false;
        }
        file.close();
        result = path;
    }
    // Without a fluid the texture is still stored and the result is true.
    if (Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr)
        fluid->GetParams()
            .GetParameters()
            .GetString(FluidParameterIds::mPaperFilename)
            ->SetValue(result.toStdString());
    return true;
}
