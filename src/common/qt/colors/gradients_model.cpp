/*
 * Lists the gradients stored as PNG files in a folder, together with ones that live only in
 * memory. A row owns its gradient and remembers its path, an empty path meaning no file. Loading
 * and adding both end in AppendRow. Adding with save set writes the file before the row appears
 * and throws on failure, and removing deletes the file along with the row.
 */
#include "qt/colors/gradients_model.h"

#include "model/colors/gradient.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>

#include <climits>
#include <stdexcept>

GradientsModel::GradientsModel(const QDir& folder, QObject* parent)
    : QAbstractListModel(parent), mFolder(folder)
{
    // Both filters must be set before LoadGradients; they also limit the later listing that looks
    // for the next free number.
    mFolder.setFilter(QDir::Files);
    mFolder.setNameFilters({QStringLiteral("*.png")});
    LoadGradients();
}

GradientsModel::~GradientsModel() = default;

int GradientsModel::rowCount(const QModelIndex&) const
{
    return int(mRows.size());
}

QVariant GradientsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= int(mRows.size()))
        return QVariant();
    if (role != Qt::DecorationRole && role != Qt::UserRole && role != Qt::UserRole + 1)
        return QVariant();
    const QPixmap preview = Gradient::MakePreviewPixmap(*mRows[std::size_t(index.row())].gradient, iconSize);
    if (role != Qt::DecorationRole)
        return preview;
    QIcon icon;
    icon.addPixmap(preview, QIcon::Normal, QIcon::Off);
    // Without a pixmap for Selected, QIcon derives a tinted one, which would alter the colours of
    // a selected gradient.
    icon.addPixmap(preview, QIcon::Selected, QIcon::Off);
    return icon;
}

Qt::ItemFlags GradientsModel::flags(const QModelIndex& index) const
{
    if (index.isValid())
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

void GradientsModel::LoadGradients()
{
    Gradient working(QColor(0, 0, 0, 0));
    for (const QFileInfo& info : mFolder.entryInfoList()) {
        working.mName = info.baseName();
        if (working.LoadFromPng(info.absoluteFilePath()))
            AppendRow(working, info.absoluteFilePath());
    }
}

void GradientsModel::AppendRow(const Gradient& gradient, const QString& path)
{
    const int row = int(mRows.size());
    beginInsertRows(QModelIndex(), row, row);
    // The gradient is a separate heap object, so pointers given out stay valid while the vector
    // grows, until their row is removed.
    mRows.push_back(Row{std::make_unique<Gradient>(gradient), path});
    endInsertRows();
}

QString GradientsModel::GetNextFileName()
{
    // QDir caches its listing; without the refresh a file saved since then would be missed and its
    // number used twice.
    mFolder.refresh();
    // Numbers below kFirstUserNumber are never given out, and names that are not numbers are
    // ignored. If 00107.png is the highest and not below that start, the next is 00108.png.
    int highest = kFirstUserNumber - 1;
    for (const QFileInfo& info : mFolder.entryInfoList()) {
        bool ok = false;
        const uint number = info.baseName().toUInt(&ok, 10);
        // INT_MAX itself would overflow the next number.
        if (ok && number < uint(INT_MAX) && int(number) > highest)
            highest = int(number);
    }
    return QString::asprintf("%05d.png", highest + 1);
}

Gradient* GradientsModel::AddGradient(const Gradient& gradient, bool save)
{
    if (!save) {
        AppendRow(gradient, QString());
        return mRows.back().gradient.get();
    }
    const QString name = GetNextFileName();
    const QString path = mFolder.absoluteFilePath(name);
    Gradient copy(gradient);
    copy.mName = QFileInfo(name).baseName();
    if (!Gradient::MakePreviewPixmap(copy, QSize(160, 22)).save(path)) {
        // Removed so that no half-finished file is left for the next load.
        QFile::remove(path);
        throw std::runtime_error(
            QCoreApplication::translate("GradientsModel", "Failed to save gradient to file").toStdString());
    }
    if (!copy.SaveToPng(path)) {
        QFile::remove(path);
        throw std::runtime_error(
            QCoreApplication::translate("GradientsModel", "Failed to save gradient metadata to file")
                .toStdString());
    }
    // Reached only when both writes succeeded, so a throw leaves the rows unchanged. The model
    // keeps ownership of the gradient it returns.
    AppendRow(copy, path);
    return mRows.back().gradient.get();
}

void GradientsModel::RemoveGradient(int row)
{
    if (row < 0 || row >= int(mRows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    const QString path = mRows[std::size_t(row)].path;
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
    mRows.erase(mRows.begin() + row);
    endRemoveRows();
}

const Gradient* GradientsModel::GetGradient(int row) const
{
    return (row >= 0 && row < int(mRows.size())) ? mRows[std::size_t(row)].gradient.get() : nullptr;
}

QString GradientsModel::GetFilePath(int row) const
{
    return (row >= 0 && row < int(mRows.size())) ? mRows[std::size_t(row)].path : QString();
}
