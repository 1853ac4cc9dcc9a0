// Help > Help (F1) on the real window: the desktop is asked to open the user manual that the build lays out
// beside the program, a PDF that an independent reader (poppler's pdfinfo and pdfimages) finds complete,
// with the program's screenshots in it. The installed copy is checked by tests/app/check_install.sh.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "qt/startup/application.h"
#include "qt/startup/resources.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands for the desktop's viewer of local files.
class FileOpener : public QObject {
    Q_OBJECT

public:
    FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

QString poppler_output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdf_pages(const QString& pdf)
{
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(poppler_output(QStringLiteral("pdfinfo"), {pdf}));
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// "WIDTHxHEIGHT" of every picture in the PDF, as pdfimages lists them.
QStringList pdf_picture_sizes(const QString& pdf)
{
    QStringList sizes;
    const QStringList lines =
        poppler_output(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split('\n');
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(' ');
        // page num type width height ...
        if (fields.size() > 4 && fields[2] == QLatin1String("image"))
            sizes << fields[3] + "x" + fields[4];
    }
    return sizes;
}

} // namespace

TEST(MainWindowHelp, F1OpensTheBuiltManualWithItsScreenshots)
{
    test_support::clear_settings();
    init_tavrine_resources();
    // The build folder's layout: the manual in "Documents" beside the program.
    const QString programFolder = test_support::program_build_path();
    Application::SetApplicationPathForTests(programFolder);
    test_support::MessageRecorder messages;
    FileOpener opener;
    {
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.FocusCanvas();
        QTest::keyClick(window.GetCanvasWidget(), Qt::Key_F1);
        QCoreApplication::processEvents();
    }
    Application::SetApplicationPathForTests(QString());

    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl url = opener.opened.first();
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QFileInfo manual(url.toLocalFile());
    EXPECT_EQ(manual.fileName(), detail::ApplicationInfo::Instance().GetManualFileName());
    EXPECT_EQ(manual.absolutePath(), QDir(programFolder + "/Documents").absolutePath());
    ASSERT_TRUE(manual.isFile()) << manual.filePath().toStdString();

    const int pages = pdf_pages(manual.filePath());
    EXPECT_GE(pages, 10) << "pdfinfo (poppler-utils) must be installed: scripts/install-test-deps";

    // Every screenshot of the manual's source is in the PDF at its own size.
    QStringList pictures =
        QDir(test_support::source_path("docs/manual/pictures")).entryList({"*.png"}, QDir::Files);
    ASSERT_GE(pictures.size(), 10);
    const QStringList inPdf = pdf_picture_sizes(manual.filePath());
    for (const QString& picture : pictures) {
        const QSize size = QImageReader(test_support::source_path("docs/manual/pictures/" + picture)).size();
        EXPECT_TRUE(inPdf.contains(QString("%1x%2").arg(size.width()).arg(size.height())))
            << picture.toStdString() << " is not in the manual";
    }
}

#include "main_window_help_xvfb_test.moc"
