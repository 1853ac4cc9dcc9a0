/*
 * Writes frames as PNG files into a temporary folder of its own and takes them away again. Save
 * encodes an image and hands the bytes to SaveEncoded, which checks the folder and the name,
 * writes the file and records its path in mWritten. RemoveWrittenFiles, which the destructor also
 * runs, deletes the recorded paths and then the folder if it is empty.
 */
#include "model/animation/animation_frame_folder.h"

#include "model/animation/video_frame_png.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

AnimationFrameFolder::AnimationFrameFolder()
    : mpDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavrine-frames-XXXXXX")))
{
    // The files are removed by name at the end; the folder object must never delete a tree itself.
    mpDir->setAutoRemove(false);
    // Only the owner may list, enter or write the folder.
    if (mpDir->isValid())
        QFile::setPermissions(mpDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

AnimationFrameFolder::~AnimationFrameFolder()
{
    RemoveWrittenFiles();
}

bool AnimationFrameFolder::IsValid() const
{
    return mpDir && mpDir->isValid();
}

QString AnimationFrameFolder::Path() const
{
    return IsValid() ? mpDir->path() : QString();
}

QString AnimationFrameFolder::FrameFileName(const QString& name, int frame)
{
    // Ten digits padded with zeros make the names sort in frame order: name "a" and frame 42 give
    // "a.0000000042.png".
    return name + QLatin1Char('.') + QStringLiteral("%1").arg(frame, 10, 10, QLatin1Char('0')) +
           QStringLiteral(".png");
}

namespace {

bool folder_fail(QString* error, const QString& text)
{
    // The caller may pass null when it does not want the text.
    if (error)
        *error = text;
    return false;
}

} // namespace

bool AnimationFrameFolder::Save(const QImage& image, const QString& name, int frame, QString* error)
{
    const QByteArray png = encode_video_frame_png(VideoFramePngRows(image));
    // An empty array means the image could not be encoded; the message gives the full path if
    // there is a folder, else the bare name.
    if (png.isEmpty())
        return folder_fail(error, QCoreApplication::translate("AnimationFrameFolder", "Can't save image %1")
                                      .arg(IsValid() ? mpDir->filePath(FrameFileName(name, frame)) : name));
    return SaveEncoded(png, name, frame, error);
}

bool AnimationFrameFolder::SaveEncoded(const QByteArray& png, const QString& name, int frame, QString* error)
{
    if (!IsValid())
        return folder_fail(error, QCoreApplication::translate("AnimationFrameFolder",
                                                              "No folder for the frames could be made."));
    // A separator or a dot name could lead out of the folder, so the name must be a single plain
    // component.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\') ||
        name.contains(QChar(0)))
        return folder_fail(
            error,
            QCoreApplication::translate("AnimationFrameFolder", "\"%1\" is no usable file name.").arg(name));
    const QString path = mpDir->filePath(FrameFileName(name, frame));
    QFile file(path);
    // The flush brings out write errors that buffering would otherwise hide until the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() ||
        !file.flush())
        return folder_fail(
            error, QCoreApplication::translate("AnimationFrameFolder", "Can't save image %1").arg(path));
    // Saving the same frame again overwrites its file, and the path stays listed once.
    if (!mWritten.contains(path))
        mWritten.push_back(path);
    return true;
}

bool AnimationFrameFolder::RemoveWrittenFiles()
{
    bool all = true;
    // A file that is already gone counts as removed.
    for (const QString& file : mWritten)
        if (QFile::exists(file) && !QFile::remove(file))
            all = false;
    mWritten.clear();
    // Removes the folder only when it is empty: one that holds what is not this render's stays by design,
    // an empty one that will not go is a failure.
    if (IsValid()) {
        const QString path = mpDir->path();
        const auto isFolder = [&path]() { return QFileInfo(path).isDir(); };
        // The second isFolder check keeps a folder that vanished in the meantime from counting as
        // a failure.
        if (isFolder() && !QDir().rmdir(path) && isFolder() &&
            QDir(path)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty())
            all = false;
    }
    return all;
}
