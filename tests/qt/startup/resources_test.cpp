// The program's own resources against the code that loads them: every ":/" path written in the sources,
// and every picture the built-in style sheet names, is in the compiled resources. A picture the code
// loads but the resources lack shows as a stand-in or not at all, and nothing else reports it.
#include "gl/shader_loader.h"
#include "qt/main_window/stylesheet_manager.h"
#include "qt/startup/resources.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct ResourceUse {
    QString path;          // ":/..." as written, or with the slash a path written ":images/..." goes without
    QString where;         // file:line of the first use
    bool rootless = false; // written ":images/...", which Qt reads from the resources' root all the same
};

// The string literals of one C++ source, with the line each starts on; comments are left out.
std::vector<std::pair<QString, int>> source_string_literals(const QString& text)
{
    std::vector<std::pair<QString, int>> found;
    int line = 1;
    const int n = text.size();
    auto identifier = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
            --i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            line += text.midRef(i, stop - i).count(QLatin1Char('\n'));
            i = stop - 1;
        } else if (c == QLatin1Char('\'')) {
            // A character literal, which may hold a quote.
            for (++i; i < n && text[i] != QLatin1Char('\''); ++i)
                if (text[i] == QLatin1Char('\\'))
                    ++i;
        } else if (c == QLatin1Char('"')) {
            const int start = line;
            const bool raw = i > 0 && text[i - 1] == QLatin1Char('R') && (i < 2 || !identifier(text[i - 2]));
            QString value;
            if (raw) {
                const int open = text.indexOf(QLatin1Char('('), i);
                const QString close = QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const int end = text.indexOf(close, open);
                value = text.mid(open + 1, end - open - 1);
                line += value.count(QLatin1Char('\n'));
                i = end + close.size() - 1;
            } else {
                for (++i; i < n && text[i] != QLatin1Char('"'); ++i) {
                    if (text[i] == QLatin1Char('\\') && i + 1 < n)
                        value += text[++i];
                    else
                        value += text[i];
                }
            }
            found.emplace_back(value, start);
        }
    }
    return found;
}

std::vector<ResourceUse> resource_uses_in_sources()
{
    // A folder name right after the colon, as in ":images/tavrine/Aquarelle.png".
    static const QRegularExpression rootless(QStringLiteral("^:[A-Za-z0-9_][A-Za-z0-9_.-]*/"));
    std::vector<ResourceUse> uses;
    const QString root = test_support::source_path(QStringLiteral("src"));
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& [literal, line] : source_string_literals(text)) {
            const QString where =
                QStringLiteral("%1:%2").arg(QDir(root).relativeFilePath(file.fileName())).arg(line);
            if (rootless.match(literal).hasMatch()) {
                uses.push_back({QStringLiteral(":/") + literal.mid(1), where, true});
                continue;
            }
            // "://" alone is the separator of a URL; "://icons/..." is a resource path all the same.
            if (!literal.startsWith(QLatin1String(":/")) || literal == QLatin1String("://") ||
                literal == QLatin1String(":/"))
                continue;
            uses.push_back({literal, where});
        }
    }
    return uses;
}

std::vector<ResourceUse> resource_uses_in_stylesheet()
{
    std::vector<ResourceUse> uses;
    QFile file(QString::fromLatin1(StylesheetManager::kBuiltInStylesheet));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return uses;
    static const QRegularExpression url(QStringLiteral("url\\((:/[^)]*)\\)"));
    QTextStream stream(&file);
    for (int line = 1; !stream.atEnd(); ++line) {
        QRegularExpressionMatchIterator it = url.globalMatch(stream.readLine());
        while (it.hasNext())
            uses.push_back({it.next().captured(1), QStringLiteral("stylesheet_tavrine.qss:%1").arg(line)});
    }
    return uses;
}

// The text of what is wrong with one use, or empty. A path that ends in "/", or the part of a path
// before a "%" argument, is a folder the code adds names to at run time: the folder must be there.
// Every other path is a file; a picture must also read as one.
QString resource_problem(const QString& path)
{
    const int argument = path.indexOf(QLatin1Char('%'));
    if (path.endsWith(QLatin1Char('/')) || argument >= 0) {
        const QString folder =
            argument >= 0 ? path.left(path.lastIndexOf(QLatin1Char('/'), argument) + 1) : path;
        return QFileInfo(folder).isDir() ? QString() : QStringLiteral("no such folder in the resources");
    }
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("not in the resources");
    static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg")};
    if (pictures.contains(info.suffix().toLower()) && QImageReader(path).size().isEmpty())
        return QStringLiteral("not a readable picture");
    return QString();
}

// Paths the code tries first and, by design, draws itself when they are absent; none is shipped.
const struct {
    const char* path;
    const char* why;
} kDrawnWhenAbsent[] = {
    {":/icons/16x16/referential.png", "the referential layer's sign is drawn in code"},
    {":/images/tavrine/brush_texture_01.png", "the brush textures are computed"},
    {":/images/tavrine/brush_texture_05.png", "the brush textures are computed"},
    {":/images/tavrine/brush_mask_01.png", "the brush mask is computed"},
    {":/images/drag.png", "a dragged colour takes the platform's drag picture"},
    {"://icons/final/hires/undo-sign.png", "the canvas signs are drawn as badges"},
    {"://icons/final/hires/redo-sign.png", "the canvas signs are drawn as badges"},
    {"://icons/final/hires/show-wet-sign.png", "the canvas signs are drawn as badges"},
    {"://icons/final/hires/sign-fast-dry.png", "the canvas signs are drawn as badges"},
    {"://icons/final/hires/sign-wet-canvas.png", "the canvas signs are drawn as badges"},
    {"://icons/final/hires/sign-dry-canvas.png", "the canvas signs are drawn as badges"},
};

} // namespace

TEST(ProgramResources, EveryResourceTheSourcesAndTheStyleSheetNameIsShipped)
{
    init_tavrine_resources();
    ShaderLoader::Instance();
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(StylesheetManager::kBuiltInStylesheet)));
    std::vector<ResourceUse> uses = resource_uses_in_sources();
    const std::size_t fromSources = uses.size();
    for (ResourceUse& use : resource_uses_in_stylesheet())
        uses.push_back(use);
    // The scan itself: the sources name their pictures, and the style sheet its own.
    ASSERT_GT(fromSources, 50u);
    ASSERT_GT(uses.size() - fromSources, 20u);
    EXPECT_TRUE(std::any_of(uses.begin(), uses.end(), [](const ResourceUse& use) { return use.rootless; }))
        << "the scan no longer sees a path written without the slash (the default paper's)";

    QStringList drawn;
    for (const auto& d : kDrawnWhenAbsent)
        drawn << QString::fromLatin1(d.path);
    QStringList seen;
    QStringList missing;
    for (const ResourceUse& use : uses) {
        if (seen.contains(use.path))
            continue;
        seen << use.path;
        if (drawn.contains(use.path))
            continue;
        const QString problem = resource_problem(use.path);
        if (!problem.isEmpty())
            missing << QStringLiteral("%1: \"%2\" %3").arg(use.where, use.path, problem);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << seen.size() << " resources:\n"
                                   << missing.join('\n').toStdString();
    // The list of those drawn in code stays true to the sources.
    for (const auto& d : kDrawnWhenAbsent)
        EXPECT_TRUE(seen.contains(QString::fromLatin1(d.path)))
            << d.path << " (" << d.why << ") is no longer loaded";
}

// The markers the overlays place by their integer size, and the size grip the style sheet shows at
// 10 x 10: their sizes as the drawing code expects them.
TEST(ProgramResources, MarkerPicturesHaveTheSizesTheOverlaysPlaceThemBy)
{
    init_tavrine_resources();
    const struct {
        const char* path;
        QSize size;
    } pictures[] = {
        {":/cursors/snap_key.png", QSize(7, 7)},
        {":/cursors/snap_key_light.png", QSize(7, 7)},
        {":/cursors/snap_center.png", QSize(13, 13)},
        {":/icons/final/hires/sizegrip.png", QSize(40, 40)},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.path);
        const QImage image(QString::fromLatin1(p.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), p.size);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Drawn, not blank: the middle of a marker is opaque, the grip's corner holds its dots.
        const QPoint probe =
            p.size == QSize(40, 40) ? QPoint(32, 32) : QPoint(p.size.width() / 2, p.size.height() / 2);
        EXPECT_EQ(qAlpha(image.pixel(probe)), 255);
    }
}
