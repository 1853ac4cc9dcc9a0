#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The frames of one video render: a private folder the program makes for the render (mode 0700, a unique
// name under the system's temporary location), the frames saved in it by one naming rule, and at the end of
// the render the removal of exactly the files written, one by one, then of the folder when it is empty. No
// folder is ever removed with its content, and no path is taken from settings or from an artwork.
class AnimationFrameFolder {
public:
    AnimationFrameFolder();
    ~AnimationFrameFolder();

    bool IsValid() const;
    QString Path() const;
    // "<name>.<frame as ten digits>.png"; the name is used literally and may not hold a folder separator.
    static QString FrameFileName(const QString& name, int frame);
    // Saves the frame as a PNG written for speed (video_frame_png.h); false with the reason in error when
    // it fails.
    bool Save(const QImage& image, const QString& name, int frame, QString* error);
    // Writes already encoded PNG bytes as the frame (a copy of another frame, without encoding again).
    bool SaveEncoded(const QByteArray& png, const QString& name, int frame, QString* error);
    const QStringList& WrittenFiles() const { return mWritten; }
    // Removes the written files and then the folder if nothing else is in it; true when all went (an empty
    // folder that cannot be removed counts as one that stayed).
    bool RemoveWrittenFiles();

private:
    std::unique_ptr<QTemporaryDir> mpDir;
    QStringList mWritten;
};
