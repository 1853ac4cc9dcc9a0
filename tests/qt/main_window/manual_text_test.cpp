// The user manual's source (docs/manual/manual.html) names only keys and menu commands the program has: each
// key it marks is the key the built-in keyboard layout gives that command, and each menu path it names is in
// the window's menus.
#include "qt/main_window/main_window.h"

#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/startup/resources.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QString read_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The source without its comments, which describe the markup with examples.
QString manual_source()
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return read_text(test_support::source_path("docs/manual/manual.html")).remove(comment);
}

QString built_in_layout()
{
    return read_text(QString::fromLatin1(KeyboardActionManager::kBuiltInLayout));
}

QString html_text(QString text)
{
    text.replace("&gt;", ">").replace("&lt;", "<").replace("&quot;", "\"").replace("&amp;", "&");
    return text.simplified();
}

// The command id of every action of the layout document, with its key text.
QMap<QString, QString> layout_keys(const QString& layout)
{
    QMap<QString, QString> keys;
    QXmlStreamReader xml(layout);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("action"))
            keys.insert(xml.attributes().value("id").toString(),
                        xml.attributes().value("shortcut").toString());
    }
    return keys;
}

struct Keys {
    int named = 0;
    QStringList problems;
};

// Each <kbd data-action="ID">KEY</kbd> of the manual against the layout: the command must be there and
// have exactly that key.
Keys key_problems(const QString& manual, const QString& layout)
{
    Keys result;
    const QMap<QString, QString> keys = layout_keys(layout);
    if (keys.isEmpty())
        result.problems << "the keyboard layout lists no commands";
    static const QRegularExpression kbd(QStringLiteral("<kbd([^>]*)>(.*?)</kbd>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression action(QStringLiteral("data-action=\"([^\"]*)\""));
    for (auto it = kbd.globalMatch(manual); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++result.named;
        const QString key = html_text(match.captured(2));
        const QRegularExpressionMatch id = action.match(match.captured(1));
        if (!id.hasMatch()) {
            result.problems << QString("the key \"%1\" names no command").arg(key);
            continue;
        }
        const QString command = id.captured(1);
        if (!keys.contains(command))
            result.problems << QString("the command \"%1\" is not in the keyboard layout").arg(command);
        else if (keys.value(command) != key)
            result.problems << QString("the manual gives \"%1\" the key \"%2\", the layout \"%3\"")
                                   .arg(command, key, keys.value(command));
    }
    return result;
}

// The menu's texts as a user reads them: no mnemonics, no ellipsis, no key shown after the text.
QString menu_text(QString text)
{
    text.remove('&');
    text.remove("...");
    const int gap = text.indexOf(QStringLiteral("  "));
    if (gap > 0)
        text.truncate(gap);
    return text.trimmed();
}

void collect_paths(QMenu* menu, const QString& prefix, QSet<QString>& paths)
{
    const QString path =
        prefix.isEmpty() ? menu_text(menu->title()) : prefix + " > " + menu_text(menu->title());
    paths.insert(path);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collect_paths(action->menu(), path, paths);
        else
            paths.insert(path + " > " + menu_text(action->text()));
    }
}

QSet<QString> window_menu_paths(MainWindow& window)
{
    QSet<QString> paths;
    for (QAction* top : window.menuBar()->actions())
        if (top->menu())
            collect_paths(top->menu(), QString(), paths);
    return paths;
}

struct Menus {
    int named = 0;
    QStringList problems;
};

Menus menu_problems(const QString& manual, const QSet<QString>& paths)
{
    Menus result;
    static const QRegularExpression menu(QStringLiteral("<span class=\"menu\">(.*?)</span>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (auto it = menu.globalMatch(manual); it.hasNext();) {
        ++result.named;
        const QString path = html_text(it.next().captured(1));
        if (!paths.contains(path))
            result.problems << QString("the menus have no \"%1\"").arg(path);
    }
    return result;
}

} // namespace

TEST(ManualText, EveryKeyItNamesIsTheBuiltInLayoutsKeyOfItsCommand)
{
    init_tavrine_resources();
    const QString manual = manual_source();
    ASSERT_FALSE(manual.isEmpty());
    const Keys keys = key_problems(manual, built_in_layout());
    EXPECT_TRUE(keys.problems.isEmpty()) << keys.problems.join("\n").toStdString();
    // The manual's key table names some fifty.
    EXPECT_GE(keys.named, 40);
}

// The check itself: a key changed in the layout, a key without its command and an unknown command are each
// reported; the layout as shipped gives none of them.
TEST(ManualText, TheKeyCheckFailsWhenTheLayoutOrTheManualDiffer)
{
    init_tavrine_resources();
    const QString manual = manual_source();
    const QString layout = built_in_layout();
    ASSERT_TRUE(layout.contains("<action id=\"show_wet\" shortcut=\"H\"/>"));
    ASSERT_TRUE(manual.contains("<kbd data-action=\"show_wet\">H</kbd>"));
    const struct {
        const char* what;
        QString manual;
        QString layout;
        const char* expected;
    } cases[] = {
        {"Show Wet moved to J", manual,
         QString(layout).replace("<action id=\"show_wet\" shortcut=\"H\"/>",
                                 "<action id=\"show_wet\" shortcut=\"J\"/>"),
         "the manual gives \"show_wet\" the key \"H\", the layout \"J\""},
        {"Undo without a key", manual,
         QString(layout).replace("<action id=\"menuEdit_undo\" shortcut=\"Ctrl+Z\"/>",
                                 "<action id=\"menuEdit_undo\" shortcut=\"\"/>"),
         "the manual gives \"menuEdit_undo\" the key \"Ctrl+Z\", the layout \"\""},
        {"a key with no command", QString(manual).append("<kbd>Ctrl+Q</kbd>"), layout,
         "the key \"Ctrl+Q\" names no command"},
        {"a command the layout lacks", QString(manual).append("<kbd data-action=\"paint_faster\">P</kbd>"),
         layout, "the command \"paint_faster\" is not in the keyboard layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Keys keys = key_problems(c.manual, c.layout);
        ASSERT_FALSE(keys.problems.isEmpty());
        EXPECT_TRUE(keys.problems.contains(QString::fromUtf8(c.expected)))
            << keys.problems.join("\n").toStdString();
    }
}

TEST(ManualText, EveryMenuCommandItNamesIsInTheWindowsMenus)
{
    test_support::clear_settings();
    init_tavrine_resources();
    MainWindow window;
    const QSet<QString> paths = window_menu_paths(window);
    ASSERT_TRUE(paths.contains("File > Save As"));
    ASSERT_TRUE(paths.contains("Layer > Path Editor > Transform Stroke Strings"));
    const QString manual = manual_source();
    const Menus menus = menu_problems(manual, paths);
    EXPECT_TRUE(menus.problems.isEmpty()) << menus.problems.join("\n").toStdString();
    EXPECT_GE(menus.named, 60);
    // And the check sees a command the menus lack.
    const Menus wrong = menu_problems("<span class=\"menu\">File &gt; Save Twice</span>", paths);
    EXPECT_EQ(wrong.problems, QStringList{"the menus have no \"File > Save Twice\""});
}
