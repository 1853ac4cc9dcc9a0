/*
 * Reads a stylesheet, scales its pixel lengths to the current DPI and installs it together with
 * the application font. A DPI change, a reload, a new path and a change of the watched file all
 * lead to Apply(), which starts again from the unscaled file, so rounding does not build up over
 * repeated changes. The current path is shared state: SetStylesheet() replaces it, and later
 * installs use it.
 */
#include "qt/main_window/stylesheet_manager.h"

#include "core/dbg.h"
#include "qt/startup/resources.h"
#include "qt/widgets/dpi_manager.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <limits>

StylesheetManager& StylesheetManager::Instance()
{
    static StylesheetManager manager;
    return manager;
}

StylesheetManager::StylesheetManager()
    : mPath(QString::fromLatin1(kBuiltInStylesheet)), mWatcher(new QFileSystemWatcher(this))
{
    // Done in the constructor, before Init() reads the font and the built-in stylesheet from their
    // ":/" paths.
    init_tavrine_resources();
    connect(
        mWatcher, &QFileSystemWatcher::fileChanged, this, [this] { OnFileChanged(); }, Qt::DirectConnection);
}

StylesheetManager::~StylesheetManager() = default;

void StylesheetManager::Init()
{
    // The family must be known before the first install below, because Apply() builds the font
    // from it. A failed registration returns -1 and leaves the toolkit's default family.
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    mFontFamily = families.isEmpty() ? QApplication::font().family() : families.front();
    // A repeated call registers the font and installs again, but adds no second DPI callback.
    if (mInitialized) {
        Reload();
        return;
    }
    mInitialized = true;
    // The first call has no Apply() of its own; the install comes through this callback. It reads
    // mPath when it runs, so it follows a later SetStylesheet().
    DpiManager::Instance().AddCallback(
        this, [this](int, int) { Apply(mPath); }, true);
}

void StylesheetManager::SetStylesheet(const QString& path)
{
    // The old file is dropped first, so editing it no longer triggers an install. Qt warns about
    // an empty list, hence the test.
    if (!mWatcher->files().isEmpty())
        mWatcher->removePaths(mWatcher->files());
    if (!mWatcher->addPath(path))
        print_warning(QStringLiteral("The stylesheet file '%1' can not be watched").arg(path));
    // The path is taken over even when it can not be watched; the file is then installed without
    // following its changes.
    mPath = path;
    Apply(mPath);
}

void StylesheetManager::Reload()
{
    Apply(mPath);
}

void StylesheetManager::OnFileChanged()
{
    // Editors often save by renaming a new file over the old one, which ends the watch: watch it again.
    if (!mWatcher->files().contains(mPath) && QFileInfo::exists(mPath))
        mWatcher->addPath(mPath);
    Apply(mPath);
}

int StylesheetManager::FontPixelSize(int dpi)
{
    const float size = float(dpi) * 0.125f;
    // 96 dpi gives 12 and 100 dpi gives 12.5, rounded to 13.
    return std::max(1, int(std::lround(size)));
}

QString StylesheetManager::ScaleLine(const QString& line, int dpi)
{
    // A length stands on its own: no letter, digit, "-" or "_" directly before it.
    static const QRegularExpression length(QStringLiteral("(?<![A-Za-z0-9_\\-])(-?\\d+) ?px"));
    QString result;
    int position = 0;
    QRegularExpressionMatchIterator it = length.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += line.mid(position, match.capturedStart() - position);
        bool ok = false;
        const int n = match.captured(1).toInt(&ok);
        QString number = match.captured(1);
        // A number too large for int keeps its digits.
        if (ok) {
            int scaled = 0;
            if (n != 0) {
                const float v = (float(dpi) * float(1.0 / 96.0)) * float(n);
                const int r = int(std::lround(v));
                // A length that is not zero must not vanish or change sign: "1px" at 40 dpi is
                // about 0.42, rounds to 0 and is raised to 1, and "-1px" stays -1. Zero stays
                // zero.
                scaled = n > 0 ? std::max(1, r) : std::min(-1, r);
            }
            number = QString::number(scaled);
        }
        result += number + QStringLiteral("px");
        position = match.capturedEnd();
    }
    result += line.mid(position);
    return result;
}

void StylesheetManager::Apply(const QString& path)
{
    const int dpi = DpiManager::Instance().GetDpi();
    QString text;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        // Without this, Qt 5 would decode the file with the locale's codec.
        stream.setCodec("UTF-8");
        while (!stream.atEnd())
            text += ScaleLine(stream.readLine(), dpi);
    } else {
        print_warning(QStringLiteral("Can not open the stylesheet '%1'; the plain style is used").arg(path));
    }
    // The family is still empty when SetStylesheet() runs before Init(), so the toolkit's font
    // stands in.
    QFont font(mFontFamily.isEmpty() ? QApplication::font().family() : mFontFamily);
    font.setPixelSize(FontPixelSize(dpi));
    qApp->setStyleSheet(text);
    QApplication::setFont(font);
}
