/*
 * Turns the argument list into a plain record of requests and warnings, without acting on any of
 * them. A lone argument is first tried as a file to open; whatever is left goes through a single
 * loop over the switches. Input that is not understood adds a warning and parsing goes on.
 */
#include "qt/main_window/start_up_arguments.h"

#include <QCoreApplication>
#include <QFileInfo>

bool StartUpArguments::IsOpenableFileName(const QString& path)
{
    static const QStringList suffixes = {"tav", "psd", "png", "jpg", "jpeg", "bmp", "tif", "tiff"};
    // Only the text after the last dot counts, so "a.b.PSD" passes; the file's content is not
    // looked at.
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

StartUpArguments StartUpArguments::Parse(const QStringList& arguments)
{
    StartUpArguments result;
    // The tests run from the most basic to the most specific and stop at the first that fails, so
    // a path adds at most one warning.
    auto checkFile = [&result](const QString& path) {
        const QFileInfo info(path);
        if (!info.exists())
            result.warnings
                << QCoreApplication::translate("QObject", "The file '%1' does not exist.").arg(path);
        else if (info.isDir())
            result.warnings
                << QCoreApplication::translate("QObject", "'%1' is a folder, not an artwork file.").arg(path);
        else if (!IsOpenableFileName(path))
            result.warnings << QCoreApplication::translate(
                                   "QObject", "The file '%1' is not in a format that can be opened.")
                                   .arg(path);
        else
            return true;
        return false;
    };

    // Size 2 is the program's path and one argument. This returns even when the check fails, so
    // the loop does not add a second warning for the same path.
    if (arguments.size() == 2 && !arguments[1].startsWith(QLatin1Char('-'))) {
        if (checkFile(arguments[1]))
            result.startupFilename = arguments[1];
        return result;
    }
    // Reached by a lone argument that starts with "-": an existing file "-x.png" is opened, while
    // "-disable-debug" normally names no file and goes on to the loop.
    if (arguments.size() == 2 && QFileInfo(arguments[1]).isFile() && IsOpenableFileName(arguments[1])) {
        result.startupFilename = arguments[1];
        return result;
    }

    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("-fluid-engine")) {
            if (!hasValue)
                break;
            // The increment consumes the value, so the loop does not read it again as a switch.
            result.engines << arguments[++i];
        } else if (argument == QLatin1String("-brush-size")) {
            if (hasValue)
                result.brushSizes.push_back(arguments[++i].toInt());
        } else if (argument == QLatin1String("-replay-mouse")) {
            if (hasValue)
                result.replayPaths << arguments[++i];
        } else if (argument == QLatin1String("-stylesheet")) {
            // As the last argument without a value, the switch clears a path given earlier.
            result.stylesheetPath = hasValue ? arguments[++i] : QString();
        } else if (argument == QLatin1String("-disable-debug")) {
            // Accepted; diagnostics stay on.
        } else if (argument.startsWith(QLatin1Char('-'))) {
            result.warnings << QCoreApplication::translate("QObject",
                                                           "Unknown command-line switch '%1' is ignored.")
                                   .arg(argument);
        } else {
            // File names end up here when there is more than one argument: "a.png b.png" gives two
            // warnings and opens nothing.
            result.warnings << QCoreApplication::translate("QObject",
                                                           "The command-line argument '%1' is ignored.")
                                   .arg(argument);
        }
    }
    return result;
}
