#pragma once

#include "qt/startup/event_guard.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;

// The program's QApplication. Besides being the application object it offers every key to the main
// window before delivery, keeps the keyboard focus from sticking in spin boxes and combo boxes, is the
// last line of defence against exceptions that leave an event handler in any thread (EventGuard), and
// hands file-open requests of the operating system to the main window once it is ready. It also hosts
// the static data paths.
class Application : public QApplication {
    Q_OBJECT

public:
    // What the application needs of the main window; the start-up fills it in when it hands the window
    // over, right before the event loop.
    struct MainWindowLink {
        QPointer<QObject> window;
        std::function<bool(QKeyEvent*)> keyPress;
        std::function<bool(QKeyEvent*)> keyRelease;
        // Runs the function in the GUI thread once the painter core is ready.
        std::function<void(std::function<void()>)> requirePainterCoreInitialized;
        std::function<void(const QString& path)> openArtwork;
        std::function<void(std::function<void(bool saved)> done)> rescueSave;
        std::function<void()> stopPainter;
    };

    Application(int& argc, char** argv);
    ~Application() override;

    // The application object, or null when the process has another kind (tests) or none.
    static Application* Instance();

    void SetMainWindow(MainWindowLink link);
    // The main window is going away: keys are no longer routed, nothing is opened through it.
    void ClearMainWindow();
    bool HasMainWindow() const { return !mMainWindow.window.isNull(); }
    // The most recent file-open request of the operating system; empty while none came.
    QString GetFileToOpen() const { return mFileToOpen; }
    EventGuard& GetEventGuard() { return mGuard; }

    bool notify(QObject* receiver, QEvent* event) override;

    // The data folder: the per-user writable application data folder, named after the organisation and
    // the application ("<...>/Dunmoor/Tavrine 2"), without a trailing slash. Nothing is created.
    static QString GetUserDataPath();
    static QString GetHomePath();
    static QString GetTempPath();
    static QString GetPicturesPath();
    // The folder of the executable; tests may point it elsewhere.
    static QString GetApplicationPath();
    // The folder of the shipped content: "share/tavrine" of an installed copy (beside "bin" under the
    // prefix), else the executable's own folder, as in a build folder. A test's path is taken as it is.
    static QString GetInstallationPath();
    static void SetApplicationPathForTests(const QString& path);
    // The data folder the program would use under a variant name, without touching the application's
    // name or variant (other threads may be forming paths meanwhile).
    static QString GetUserDataPathForVariant(const QString& variant);

public slots:
    void OpenFile();

protected:
    bool event(QEvent* event) override;

private:
    EventGuard mGuard;
    MainWindowLink mMainWindow;
    QString mFileToOpen;
};
