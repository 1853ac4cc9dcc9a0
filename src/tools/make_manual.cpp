// Build step: lays out the user manual's HTML source and writes it as a PDF.
//   make_manual OUTPUT SOURCE.html
// Pictures named in the source are read relative to its folder; a missing one fails the build, so the
// manual never ships with an empty frame. The PDF is written beside OUTPUT and renamed over it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_manual OUTPUT SOURCE.html\n");
        return 2;
    }
    const QString output = args[1];
    const QFileInfo sourceInfo(args[2]);
    QFile source(sourceInfo.filePath());
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(sourceInfo.filePath()));
        return 1;
    }
    const QString html = QString::fromUtf8(source.readAll());
    const QDir folder = sourceInfo.absoluteDir();

    QTextDocument document;
    // The layout counts in the points of the page; a 96 dpi source picture is drawn at its pixel size in
    // "px" of the HTML and reaches the printer's resolution through print()'s scaling.
    document.setBaseUrl(QUrl::fromLocalFile(folder.absolutePath() + "/"));
    const QRegularExpression picture(QStringLiteral("<img[^>]*\\ssrc=\"([^\"]+)\""));
    for (auto match = picture.globalMatch(html); match.hasNext();) {
        const QString name = match.next().captured(1);
        QImage image(folder.filePath(name));
        if (image.isNull()) {
            std::fprintf(stderr, "the manual names the picture %s, which cannot be read\n", qPrintable(name));
            return 1;
        }
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setHtml(html);

    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);
    {
        QPdfWriter writer(temporary);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tavrine make_manual"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        // 150 dpi keeps the screenshots sharp and the build quick.
        writer.setResolution(150);
        document.print(&writer);
    }
    if (!QFileInfo(temporary).isFile() || QFileInfo(temporary).size() == 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(temporary));
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(temporary));
        return 1;
    }
    return 0;
}
