// Help > Help (F1) on the real window: the desktop is asked to open the user manual that the build lays out
// beside the program, a PDF that an independent reader (poppler's pdfinfo and pdfimages) finds complete,
// with the program's screenshots in it. The installed copy is checked by tests/app/check_install.sh.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/platform_paths.h"
#include "core/user_messages.h"
#include "qt/startup/application.h"
#include "qt/startup/resources.h"
#include "qt/widgets/message_boxes.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// A desktop where nothing opens documents: the search path holds no xdg-open (nor any other opener the
// toolkit looks for) while it lives.
class NoDocumentOpener {
public:
    NoDocumentOpener()
        : mPath(qgetenv("PATH")), mBrowser(qgetenv("BROWSER")), mDefaultBrowser(qgetenv("DEFAULT_BROWSER"))
    {
        qputenv("PATH", mEmpty.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    ~NoDocumentOpener()
    {
        qputenv("PATH", mPath);
        if (!mBrowser.isEmpty())
            qputenv("BROWSER", mBrowser);
        if (!mDefaultBrowser.isEmpty())
            qputenv("DEFAULT_BROWSER", mDefaultBrowser);
    }

private:
    QTemporaryDir mEmpty;
    QByteArray mPath, mBrowser, mDefaultBrowser;
};

// The text of the next message box to show, closed with its OK button as a user does; runs `act`
// (which shows the box inside it) and waits for the box.
QString message_box_text(QWidget* context, const std::function<void()>& act)
{
    QString text;
    bool seen = false;
    test_support::when_shown(
        context, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&](QWidget* shown) {
            auto* box = static_cast<QMessageBox*>(shown);
            text = box->text();
            seen = true;
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    act();
    EXPECT_TRUE(test_support::wait_until([&] { return seen; })) << "no message box";
    EXPECT_TRUE(test_support::wait_for_no_modal_dialog());
    return text;
}

// Opens the menu bar's menu with a click on its title and clicks the entry of that id.
void click_menu_entry(QMainWindow& window, const QString& title, const QString& id)
{
    QMenuBar* bar = window.menuBar();
    QMenu* menu = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == title)
            menu = top->menu();
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(test_support::wait_until([&] { return menu->isVisible(); }));
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->property("id").toString() == id)
            entry = a;
    ASSERT_NE(entry, nullptr) << id.toStdString();
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// Where the desktop cannot open documents, F1 and Help > Show Library Folder say so in a box that names
// the manual's file and the folder, which the user can then open another way.
TEST(MainWindowHelp, WithoutADocumentOpenerTheBoxesNameTheManualAndTheFolder)
{
    test_support::clear_settings();
    init_tavrine_resources();
    const QString programFolder = test_support::program_build_path();
    Application::SetApplicationPathForTests(programFolder);
    const UserMessagePresenter old = set_user_message_presenter(UserMessagePresenter());
    install_message_boxes();
    const QString manual = QDir(programFolder + "/Documents")
                               .absoluteFilePath(detail::ApplicationInfo::Instance().GetManualFileName());
    ASSERT_TRUE(QFileInfo(manual).isFile()) << manual.toStdString();
    QString helpText, folderText;
    {
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        ASSERT_TRUE(test_support::wait_for_no_modal_dialog());
        window.FocusCanvas();
        const NoDocumentOpener noOpener;
        helpText = message_box_text(&window, [&] { QTest::keyClick(window.GetCanvasWidget(), Qt::Key_F1); });
        folderText =
            message_box_text(&window, [&] { click_menu_entry(window, "&Help", "menuHelp_show_sys_folder"); });
    }
    Application::SetApplicationPathForTests(QString());
    set_user_message_presenter(old);
    EXPECT_EQ(helpText.toStdString(), ("The manual could not be opened on this desktop. You find it here:\n" +
                                       QDir::toNativeSeparators(manual))
                                          .toStdString());
    EXPECT_EQ(folderText.toStdString(),
              ("The folder could not be opened on this desktop. You find it here:\n" +
               QDir::toNativeSeparators(QDir(user_data_path()).absolutePath()))
                  .toStdString());
}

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
