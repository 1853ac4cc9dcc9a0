/*
 * Connects the application object to the main window and answers where the program's folders are.
 * SetMainWindow stores the window's callbacks and passes some of them to the event guard, through
 * which notify sends each delivery. A file-open event stores its path and calls OpenFile, which
 * retries until a window is linked and then waits for the painter core. The path getters are
 * static and share one override for the application folder.
 */
#include "qt/startup/application.h"

#include "core/application_info.h"
#include "core/platform_paths.h"
#include "qt/startup/desktop_services.h"
#include "qt/startup/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

QString& application_path_override()
{
    static QString path;
    return path;
}

QString without_trailing_slash(QString path)
{
    // A lone "/" is kept, as it is the root itself: "/home/a//" becomes "/home/a", while "/"
    // stays.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    init_tavrine_resources();
}

Application::~Application() = default;

Application* Application::Instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::SetMainWindow(MainWindowLink link)
{
    // The link is kept whole because OpenFile needs its other callbacks; the guard gets copies of
    // those it uses. ClearMainWindow must therefore empty both.
    mMainWindow = std::move(link);
    EventGuard::Hooks hooks;
    hooks.keyPress = mMainWindow.keyPress;
    hooks.keyRelease = mMainWindow.keyRelease;
    hooks.rescueSave = mMainWindow.rescueSave;
    hooks.stopPainter = mMainWindow.stopPainter;
    hooks.showAutoSaveFolder = [] {
        open_in_desktop(QUrl::fromLocalFile(Application::GetUserDataPath() + "/AutoSave"));
    };
    mGuard.SetHooks(std::move(hooks));
}

void Application::ClearMainWindow()
{
    mMainWindow = MainWindowLink();
    mGuard.ClearHooks();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return mGuard.Notify(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        mFileToOpen = static_cast<QFileOpenEvent*>(event)->file();
        OpenFile();
        return true;
    }
    return QApplication::event(event);
}

void Application::OpenFile()
{
    if (mMainWindow.window.isNull() || !mMainWindow.requirePainterCoreInitialized ||
        !mMainWindow.openArtwork) {
        // Tries again on the next turn of the event loop, so a request that arrives during
        // start-up is not lost. Passing this as the context drops the retry if the application
        // object is destroyed.
        QTimer::singleShot(0, this, &Application::OpenFile);
        return;
    }
    // The path is read when the opening runs, so that the latest request is the one opened.
    mMainWindow.requirePainterCoreInitialized([this] {
        // The window may have been cleared while the painter core was starting, so the callback is
        // checked again.
        if (mMainWindow.openArtwork)
            mMainWindow.openArtwork(mFileToOpen);
    });
}

QString Application::GetUserDataPath()
{
    return user_data_path();
}

QString Application::GetHomePath()
{
    return without_trailing_slash(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

QString Application::GetTempPath()
{
    return without_trailing_slash(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

QString Application::GetPicturesPath()
{
    return without_trailing_slash(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString Application::GetApplicationPath()
{
    if (!application_path_override().isEmpty())
        return application_path_override();
    return QCoreApplication::applicationDirPath();
}

QString Application::GetInstallationPath()
{
    const QString program = GetApplicationPath();
    if (!application_path_override().isEmpty())
        return program;
    // For a program in "/usr/bin" this gives "/usr/share/tavrine". Without such a folder the
    // program's own folder is used.
    const QString shared = QDir::cleanPath(program + QStringLiteral("/../share/tavrine"));
    return QFileInfo(shared).isDir() ? shared : program;
}

void Application::SetApplicationPathForTests(const QString& path)
{
    application_path_override() = without_trailing_slash(path);
}

QString Application::GetUserDataPathForVariant(const QString& variant)
{
    // The variant changes only the last folder, the application name: product name plus the suffix
    // that ApplicationInfoBase::GetApplicationName adds.
    const QString base = user_data_path();
    const QString normalName = QCoreApplication::applicationName();
    QString variantName = detail::ApplicationInfo::Instance().GetProductName();
    if (!variant.isEmpty() && variant != QLatin1String("Pro"))
        variantName += " " + variant;
    // The slash makes sure that a whole folder name is replaced: "/d/MyApp" does not end in "/App"
    // and is returned unchanged. With "/d/App", product name "App" and variant "Lite" the result
    // is "/d/App Lite".
    if (!base.endsWith("/" + normalName))
        return base;
    return base.left(base.size() - normalName.size()) + variantName;
}
