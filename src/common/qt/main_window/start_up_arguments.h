#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the command line asks for, read from the application's argument list (the program's path
// first). A lone argument naming an existing artwork or picture is the file to open; otherwise the
// switches are read in order: "-fluid-engine <name>", "-brush-size <number>", "-replay-mouse <path>",
// the start-up's own "-stylesheet <path>" and "-disable-debug". Switches are case-sensitive; the entry
// after a switch is its value whatever it looks like.
struct StartUpArguments {
    // The artwork to open at start, or empty.
    QString startupFilename;
    // "-fluid-engine" values, in order ("cpp", "simdmp", "opengl", "opencl"; others do nothing).
    QStringList engines;
    // "-brush-size" values, in order; text that is no number gives 0.
    std::vector<int> brushSizes;
    // "-replay-mouse" paths, in order (read at the end of the core set-up).
    QStringList replayPaths;
    // "-stylesheet" path (the last one given), or empty.
    QString stylesheetPath;
    // One line for each input that was not understood: an unknown switch, a missing file, a folder, a
    // file of a format the program does not open. The program starts normally all the same.
    QStringList warnings;

    static StartUpArguments Parse(const QStringList& arguments);
    // Whether the program opens files of this name (".tav", ".psd" and the picture formats, any case).
    static bool IsOpenableFileName(const QString& path);
};
