#include "files/file_format_aquarelle.h"

#include "core/application_info.h"
#include "core/parameters.h"
#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "painter/fluid/fluid.h"
#include "painter/painter_interface.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <set>

namespace {

const QRegularExpression& trailing_number()
{
    static const QRegularExpression pattern(QStringLiteral(" *\\d+ *$"));
    return pattern;
}

void split_name(const QString& name, QString* stem, qint64* number)
{
    const QRegularExpressionMatch m = trailing_number().match(name);
    if (!m.hasMatch()) {
        *stem = name;
        *number = 0;
        return;
    }
    *stem = name.left(m.capturedStart());
    bool ok = false;
    *number = m.captured().trimmed().toLongLong(&ok);
    if (!ok)
        *number = -1;
}

// Only real pictures of sane size go into the library.
bool is_picture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && qint64(size.width()) * size.height() <= (qint64(1) << 28);
}

} // namespace

QString FileFormatAquarelle::PaperFolder()
{
    return user_data_path() + QStringLiteral("/Papers");
}

QString FileFormatAquarelle::UniquePaperFileName(const QString& wanted, const QStringList& taken)
{
    QString stem;
    qint64 number = 0;
    split_name(wanted, &stem, &number);
    const QString wantedLower = wanted.toLower(), stemLower = stem.toLower();
    std::set<qint64> used;
    bool clash = false;
    QSet<QString> takenLower;
    for (const QString& name : taken) {
        const QString lower = name.toLower();
        takenLower.insert(lower);
        QString s;
        qint64 n = 0;
        split_name(lower, &s, &n);
        if (s == stemLower) {
            used.insert(n);
            if (n == number)
                clash = true;
        }
        if (lower == wantedLower)
            clash = true;
    }
    if (!clash)
        return wanted + QStringLiteral(".png");
    qint64 n = 2;
    while (used.count(n))
        ++n;
    QString candidate = QStringLiteral("%1 %2").arg(stem).arg(n);
    while (takenLower.contains(candidate.toLower()))
        candidate = QStringLiteral("%1 %2").arg(stem).arg(++n);
    return candidate + QStringLiteral(".png");
}

bool FileFormatAquarelle::SavePaper(const QByteArray& bytes, const QString& name)
{
    if (!is_picture(bytes))
        return false;
    const QString folder = PaperFolder();
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    dir.refresh();

    QString result;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Unsorted)) {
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
        QStringList taken;
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted))
            taken << info.completeBaseName();
        // Folder parts are dropped; a name that leaves nothing (or only dots) gets a plain one.
        QString wanted = QFileInfo(name).completeBaseName();
        if (wanted.isEmpty() || wanted.count(QLatin1Char('.')) == wanted.size())
            wanted = QStringLiteral("paper");
        const QString path = dir.absoluteFilePath(UniquePaperFileName(wanted, taken));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            show_warning(QCoreApplication::translate("QObject", "Unable to save the artwork's paper to %1")
                             .arg(detail::ApplicationInfo::Instance().GetProductName()));
            return false;
        }
        file.close();
        result = path;
    }
    if (Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr)
        fluid->GetParams().GetParameters().GetString(FluidParameterIds::mPaperFilename)->SetValue(result.toStdString());
    return true;
}
