#include "qt/application_start.h"

#include "core/application_info.h"
#include "core/critical_error.h"
#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/leak_check_support.h"
#include "core/parallel_team.h"
#include "core/scoped_guard.h"
#include "core/user_messages.h"
#include "gl/gl_surface_provider.h"
#include "gl/gl_timer.h"
#include "painter/auto_saver.h"
#include "painter/clean_exit_guard.h"
#include "qt/canvas/two_finger_gesture.h"
#include "qt/main_window/main_window.h"
#include "qt/main_window/start_up_arguments.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/online/splash_screen.h"
#include "qt/startup/application.h"
#include "qt/startup/general_style.h"
#include "qt/startup/language_manager.h"
#include "qt/startup/opengl_check.h"
#include "qt/startup/phase_timer.h"
#include "qt/startup/user_data_install.h"
#include "qt/widgets/message_boxes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGLFormat>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <omp.h>

namespace {

const char* const kStylesheetSwitch = "-stylesheet";
constexpr int kRescueSaveTimeoutMs = 20000;

void print_timer(PhaseTimer& timer, const char* function, int label)
{
    timer.Stop();
    timer.Print(__FILE__, function, label);
}

// The profiling data of the GPU timers of the last run are dropped at every start; the registry is made
// before any timer, so that it outlives them all.
void reset_gl_timer_file()
{
    GLTimerManager::Instance().ResetFile();
}

// Whole-program tests start the program with TAVRINE_TEST_QUIT_AFTER_MS: after that many milliseconds it
// writes a picture of the screen to TAVRINE_TEST_SCREENSHOT (when set) and quits, leaving every open
// event loop, message boxes included.
bool& test_quit_requested()
{
    static bool requested = false;
    return requested;
}

void arm_test_quit_timer()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVRINE_TEST_QUIT_AFTER_MS", &ok);
    if (!ok || ms <= 0)
        return;
    QTimer::singleShot(ms, [] {
        const QString picture = qEnvironmentVariable("TAVRINE_TEST_SCREENSHOT");
        if (!picture.isEmpty())
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(picture);
        // Before the main loop runs, exit() reaches only the loops open now; the start-up looks again.
        test_quit_requested() = true;
        QCoreApplication::exit(0);
    });
}

// Whole-program tests read the texts the user is shown from the file TAVRINE_TEST_MESSAGE_LOG names: each
// is added to it as one line (its line breaks written "\n") before its box shows.
void log_messages_for_tests()
{
    const QString path = qEnvironmentVariable("TAVRINE_TEST_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    const UserMessagePresenter boxes = set_user_message_presenter(UserMessagePresenter());
    set_user_message_presenter([boxes, path](UserMessageKind::Enum kind, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write((QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n")) + '\n').toUtf8());
        if (boxes)
            boxes(kind, text);
    });
}

// Loads the chosen language's catalogue into the translator, installed once; English needs none. True
// while the translator is installed.
bool install_translation(QTranslator& translator, bool installed)
{
    if (!LanguageManager::Instance().LoadTranslation(&translator, -1)) {
        if (installed)
            QCoreApplication::removeTranslator(&translator);
        return false;
    }
    return installed || QCoreApplication::installTranslator(&translator);
}

void report_argument_warnings(const QStringList& warnings)
{
    for (const QString& warning : warnings)
        print_warning(warning);
}

} // namespace

QString scan_stylesheet_option(int argc, char** argv)
{
    QString path;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], kStylesheetSwitch) != 0)
            continue;
        path = i + 1 < argc ? QString::fromUtf8(argv[i + 1]) : QString();
        ++i;
    }
    return path;
}

bool write_application_location()
{
    const QString folder = Application::GetUserDataPath() + "/Data";
    if (!QDir(folder).exists())
        return false;
    return write_whole_file(folder + "/app_location.dat",
                            (QCoreApplication::applicationFilePath() + "\n").toUtf8());
}

int run_application(int argc, char** argv)
{
    // The DPI manager alone scales the interface; the toolkit's own scaling would count twice.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);

    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();
    QCoreApplication::setOrganizationName(QStringLiteral("Dunmoor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("dunmoor.example"));
    QCoreApplication::setApplicationName(info.GetApplicationName());
    QCoreApplication::setApplicationVersion(info.GetVersionText());
    // The desktop entry an installed copy ships (resources/desktop): its icon and name in the shell.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dunmoor.Tavrine"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    DBG_MSG("QElapsedTimer::clockType:" << int(QElapsedTimer::clockType()));
    PhaseTimer t1;
    t1.Start();
    omp_set_dynamic(0);
    use_parallel_team_size();
    const QString stylesheetPath = scan_stylesheet_option(argc, argv);

    Application app(argc, argv);
    const KeepGlDriversLoadedAtExit keepGlDrivers;
    // The user's language before the first message: the clean-exit notice and the OpenGL check speak next.
    QTranslator translator;
    bool translatorInstalled = install_translation(translator, false);
    install_message_boxes();
    log_messages_for_tests();
    arm_test_quit_timer();
    static CleanExitGuard cleanExitGuard([](const QString& text) { show_info(text); });
    // "-disable-debug" is accepted and changes nothing.
    const StartUpArguments arguments = StartUpArguments::Parse(QCoreApplication::arguments());
    report_argument_warnings(arguments.warnings);
    print_timer(t1, "qMain", 1);

    PhaseTimer t2;
    t2.Start();
    if (!opengl_available()) {
        show_error(QCoreApplication::translate(
                       "QObject",
                       "We are sorry, but %1 is unable to start, because your system has no OpenGL support.")
                       .arg(info.GetApplicationName()));
        return 0;
    }
    print_timer(t2, "qMain", 2);

    PhaseTimer t3;
    t3.Start();
    auto* style = new GeneralStyle; // the application takes it over
    style->setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(style);
    print_timer(t3, "qMain", 3);

    try {
        {
            PhaseTimer t4;
            t4.Start();
            ScopedGuard printT4([&t4] { print_timer(t4, "operator()", 4); });
            StylesheetManager::Instance().Init();
            if (!stylesheetPath.isEmpty())
                StylesheetManager::Instance().SetStylesheet(stylesheetPath);
        }
        {
            PhaseTimer t6;
            t6.Start();
            ScopedGuard printT6([&t6] { print_timer(t6, "operator()", 6); });
            InstallUserData();
        }
        reset_gl_timer_file();

        // The first start of a version has just put the shipped catalogues in place: read them again.
        LanguageManager::Instance().Reload();
        translatorInstalled = install_translation(translator, translatorInstalled);
        // The tablet driver question has no meaning here: the toolkit's own tablet events serve every
        // tablet, so "show_driver_select" keeps its value.

        PhaseTimer t8;
        t8.Start();
        SplashScreen splash(nullptr);
        splash.show();
        QCoreApplication::processEvents();
        print_timer(t8, "qMain", 8);

        PhaseTimer t9;
        t9.Start();
        QGLFormat format = QGLFormat::defaultFormat();
        format.setSampleBuffers(false);
        format.setDepth(false);
        QGLFormat::setDefaultFormat(format);
        GLSurfaceProvider::Instance().CreateSurfaces(1);
        print_timer(t9, "qMain", 9);

        write_application_location();
        // The canvas and the transform overlays grab this gesture type; it must exist before them.
        TwoFingerTransformGestureRecognizer::Register();

        PhaseTimer t10;
        t10.Start();
        // The GPU timings go out once the window and its painter, with the engines' contexts, are gone:
        // a context collects its timers' finished intervals when it is destroyed.
        ScopedGuard printGpuTimers([] {
            QMutexLocker lock(&dbg_output_mutex());
            GLTimerManager::Instance().PrintStatistics();
        });
        MainWindow window;
        // Nothing may reach the window while it is destroyed (the focus moves as its widgets go, and the
        // QObject part, which would drop the connections itself, goes last), also on the failure path.
        QMetaObject::Connection focusLink;
        QMetaObject::Connection splashLink;
        ScopedGuard unlink([&app, &focusLink, &splashLink] {
            app.ClearMainWindow();
            QObject::disconnect(focusLink);
            QObject::disconnect(splashLink);
        });

        PhaseTimer t12;
        t12.Start();
        // A file-open request of the operating system (none arrive here) would replace the new-artwork
        // dialog; the window opens the request itself once its painter is ready.
        print_timer(t12, "qMain", 12);
        print_timer(t10, "qMain", 10);

        PhaseTimer t11;
        t11.Start();
        if (platform_is_legacy_windows()) {
            QObject::connect(&splash, &SplashScreen::OnClose, &window, &MainWindow::StartPeriodicUpdate);
            QObject::connect(&window, &MainWindow::RefreshSplashScreen, &splash, &SplashScreen::HideAndShow);
        } else {
            window.StartPeriodicUpdate();
        }
        splashLink =
            QObject::connect(&splash, &SplashScreen::OnClose, &window, &MainWindow::SplashScreenOnClose);
        window.SetSplashOpen(true);
        window.show();
        splash.StartCloseTimer();
        QCoreApplication::processEvents();
        print_timer(t11, "qMain", 11);

        PhaseTimer t13;
        t13.Start();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        focusLink = QObject::connect(&app, &QApplication::focusChanged, &window, &MainWindow::OnFocusChanged);
        print_timer(t13, "qMain", 13);

        Application::MainWindowLink link;
        link.window = &window;
        link.keyPress = [&window](QKeyEvent* event) { return window.OnKeyPress(event); };
        link.keyRelease = [&window](QKeyEvent* event) { return window.OnKeyRelease(event); };
        link.requirePainterCoreInitialized = [&window](std::function<void()> function) {
            window.RequirePainterCoreInitialized(function);
        };
        link.openArtwork = [&window](const QString& path) { window.OpenArtwork(path, true); };
        // The painter writes the recovery copy in its own thread. The wait is bounded, so a painter that
        // hangs cannot keep the program from ending, and only a written file counts as saved.
        link.rescueSave = [](std::function<void(bool)> done) {
            AutoSaver& saver = AutoSaver::Instance();
            done(saver.GetPainter() != nullptr && saver.RescueSave(kRescueSaveTimeoutMs));
        };
        link.stopPainter = [&window] { window.StopPainter(); };
        app.SetMainWindow(std::move(link));

        if (!arguments.warnings.isEmpty()) {
            const QString text = arguments.warnings.join('\n');
            QTimer::singleShot(0, &window, [text] { show_warning(text); });
        }
        if (test_quit_requested())
            return 0;
        return app.exec();
    } catch (const critical_error& e) {
        show_error(QString::fromUtf8(e.what()));
        exit(1);
    } catch (const std::exception& e) {
        show_error(exception_message(e));
        return 1;
    }
}
