#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// Gives the application its look: registers the application font, reads the stylesheet, rewrites its
// pixel lengths for the scaled DPI and installs it with a font of matching pixel size. It does so again on
// every DPI change, on Reload(), and, for a stylesheet file given on the command line, whenever that file
// changes on disk, so that a stylesheet can be edited while the program runs.
class StylesheetManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kBuiltInStylesheet = ":/stylesheets/out/stylesheet_tavrine.qss";
    static constexpr const char* kFontResource = ":/fonts/app-regular.ttf";

    // The program's instance, made on first use (in the GUI thread) and destroyed at exit.
    static StylesheetManager& Instance();

    // Registers the font and the DPI callback; the stylesheet is installed before it returns.
    void Init();
    // Switches to another stylesheet file, installs it and watches it for changes.
    void SetStylesheet(const QString& path);
    // Reads, rewrites and installs one stylesheet file with the font. A file that cannot be read installs
    // the empty stylesheet (the plain style) with a warning.
    void Apply(const QString& path);

    const QString& GetPath() const { return mPath; }
    bool IsInitialized() const { return mInitialized; }
    // The font family in use: the registered font's, or the toolkit's default when it did not register.
    const QString& GetFontFamily() const { return mFontFamily; }

    // One line with its pixel lengths scaled from 96 dpi to dpi: "12px" becomes "18px" at 144. Numbers
    // that are part of a name ("arrow-16px.png") are left alone.
    static QString ScaleLine(const QString& line, int dpi);
    // The font's pixel size at the scaled DPI: dpi / 8, at least 1.
    static int FontPixelSize(int dpi);

public slots:
    void Reload();

private:
    StylesheetManager();
    ~StylesheetManager() override;
    void OnFileChanged();

    QString mPath;
    QString mFontFamily;
    QFileSystemWatcher* mWatcher;
    bool mInitialized = false;
};
