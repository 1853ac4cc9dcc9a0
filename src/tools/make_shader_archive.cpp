// Build step: writes the shader archive from the plain sources.
//   make_shader_archive OUTPUT SOURCE...
// Each source becomes the entry of its file name, enciphered with the built-in key and IV and stored
// without compression. The archive is written beside OUTPUT and renamed over it.

#include "gl/shader_cipher.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make_shader_archive OUTPUT SOURCE...\n");
        return 2;
    }
    const QString output = args[1];
    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);
    {
        QuaZip zip(temporary);
        if (!zip.open(QuaZip::mdCreate)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(temporary));
            return 1;
        }
        for (int i = 2; i < args.size(); ++i) {
            QFile source(args[i]);
            if (!source.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(args[i]));
                return 1;
            }
            const QByteArray enciphered = shader_cipher::apply(source.readAll(), shader_cipher::kDefaultKey,
                                                               shader_cipher::kDefaultIv, true);
            QuaZipFile entry(&zip);
            // A fixed date keeps the archive the same from build to build.
            QuaZipNewInfo info(QFileInfo(args[i]).fileName());
            info.dateTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
            if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0) ||
                entry.write(enciphered) != enciphered.size()) {
                std::fprintf(stderr, "cannot write the entry of %s\n", qPrintable(args[i]));
                return 1;
            }
            entry.close();
            if (entry.getZipError() != 0)
                return 1;
        }
        zip.close();
        if (zip.getZipError() != 0)
            return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(temporary));
        return 1;
    }
    return 0;
}
