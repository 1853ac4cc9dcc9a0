// The catalogue the toolkit's extractor (lupdate) makes from every source file, against the texts the
// program asks its translator for: a text the extractor files under another context than the one asked,
// or never finds, stays English in every language.
#include "qt/main_window/main_window.h"

#include "model/tool.h"
#include "qt/dialogs/dialog_about.h"
#include "qt/dialogs/dialog_brush_import_question.h"
#include "qt/dialogs/dialog_effects.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_final_render.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_polygon_filler.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_processing.h"
#include "qt/dialogs/dialog_rendering.h"
#include "qt/dialogs/dialog_tutorial.h"

#include "support/test_settings.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Extraction {
    QSet<QString> texts; // "context|source"
    QString warnings;    // what lupdate said on its error stream
    QString failure;     // empty when lupdate ran
};

// lupdate over every source file of the program, once for the run (it takes well under a second).
const Extraction& extraction()
{
    static const Extraction result = [] {
        Extraction out;
        QTemporaryDir dir;
        if (!dir.isValid()) {
            out.failure = "no temporary folder";
            return out;
        }
        const QString ts = dir.filePath("texts.ts");
        QStringList arguments{"-locations", "none", "-I", test_support::source_path("src/common")};
        QDirIterator files(test_support::source_path("src"), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        QStringList sources;
        while (files.hasNext())
            sources << files.next();
        sources.sort();
        arguments << sources << "-ts" << ts;
        QProcess lupdate;
        lupdate.start("lupdate", arguments);
        if (!lupdate.waitForFinished(60000) || lupdate.exitCode() != 0) {
            out.failure = "lupdate (qttools5-dev-tools) must be installed and run: " +
                          QString::fromLocal8Bit(lupdate.readAllStandardError());
            return out;
        }
        out.warnings = QString::fromLocal8Bit(lupdate.readAllStandardError()).trimmed();
        QFile file(ts);
        if (!file.open(QIODevice::ReadOnly)) {
            out.failure = "lupdate wrote no catalogue";
            return out;
        }
        QXmlStreamReader xml(&file);
        QString context;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                out.texts.insert(context + "|" + xml.readElementText());
        }
        if (xml.hasError())
            out.failure = xml.errorString();
        return out;
    }();
    return result;
}

// Notes every text asked for, from any thread, and translates none.
class RecordingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (context && source && *source) {
            QMutexLocker lock(&mMutex);
            mAsked.insert(QString::fromUtf8(context) + "|" + QString::fromUtf8(source));
        }
        return QString();
    }
    bool isEmpty() const override { return false; }

    QSet<QString> Asked() const
    {
        QMutexLocker lock(&mMutex);
        return mAsked;
    }

private:
    mutable QMutex mMutex;
    mutable QSet<QString> mAsked;
};

} // namespace

// The extractor reads every source without a complaint (a text in a class without its own translation
// context, or a tr() outside any class, is filed where the program never looks), and finds the texts
// translated at run time under a context the call does not spell out, or only on a failure: the canvas
// tool bar's names, the brush presets' and the Brush Creator's texts, the painter's, the renderer's and
// the start-up's messages.
TEST(TranslationCatalogue, TheExtractorFindsEveryTextInTheContextItIsTranslatedIn)
{
    const Extraction& found = extraction();
    ASSERT_TRUE(found.failure.isEmpty()) << found.failure.toStdString();
    EXPECT_TRUE(found.warnings.isEmpty()) << found.warnings.toStdString();
    const QStringList expected{
        "ToolBar|File",
        "ToolBar|Edit",
        "ToolBar|New",
        "ToolBar|Save",
        "ToolBar|Undo",
        "ToolBar|Redo",
        "ListModelDropSort|Default preset",
        "ListModelDropSort|Unable to create the Brush directory '%1'",
        "ListModelDropSort|Can't write brush into file:\n'%1',\nplease use different name without special "
        "chars "
        "or check permissions.",
        "Painter|No fluid engine could be created.",
        "CleanExitGuard|Application was not closed properly. The brush engine is now reverting from GPU to "
        "CPU. "
        "You can try to change the engine back to GPU in File -> Preferences",
        "QObject|We are sorry, but %1 is unable to start, because your system has no OpenGL support.",
        "PanelBrushEditor|Cannot load image from file: %1",
        "PanelBrushEditor|Save as New Brush Preset",
        "GuiNewBrushIcon|Please fill out the brush name.",
        "PanelBrushPresets|Brush loading failed!",
        "TimelineDock|Failed to run FFmpeg",
        "TimelineDock|Can't remove temporary directory %1",
        "FinalRender|The last frame (%1) lies before the first frame (%2).",
        "FieldKeyframesRecord|The keyframe frame \"%1\" of %2 is not a usable frame number; it was skipped.",
        "Painter|Could not allocate enough memory for a new canvas. \n\n Try to close other applications and "
        "run %1 again.",
        "QObject|The watercolour engine is not ready.",
        "QObject|The file '%1' does not exist.",
        "QObject|Languages updated",
        "PanelNavigator|Zoom out"};
    for (const QString& text : expected)
        EXPECT_TRUE(found.texts.contains(text)) << text.toStdString();
}

// A helper that translates the text it is given (a function or a lambda over QCoreApplication::translate,
// or over another such helper) hides its callers' texts from the extractor: each caller writes its text
// marked (QT_TRANSLATE_NOOP), never as a bare literal.
TEST(TranslationCatalogue, TextsHandedToATranslatingHelperAreMarked)
{
    QMap<QString, QString> sources;
    QDirIterator files(test_support::source_path("src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        sources.insert(file.fileName(), QString::fromUtf8(file.readAll()));
    }
    ASSERT_GT(sources.size(), 100);
    // Helpers over translate() first, then helpers over those. A helper is looked for in its own file, and
    // in every file when a header declares it.
    QMap<QString, QSet<QString>> helpers; // name: the files defining it
    QSet<QString> declared;
    QString callee = R"(QCoreApplication::translate\(\s*"\w+"\s*,\s*)";
    for (int pass = 0; pass < 2; ++pass) {
        const QRegularExpression definition(
            R"((?:(?:QString|std::runtime_error)\s+(\w+)\s*\(|auto\s+(\w+)\s*=\s*\[\]\s*\()\s*const char\s*\*\s*)"
            R"((\w+)\s*\)\s*\{[^{}]*(?:)" +
            callee + R"()\3\b)");
        for (auto source = sources.cbegin(); source != sources.cend(); ++source) {
            auto it = definition.globalMatch(source.value());
            while (it.hasNext()) {
                const auto match = it.next();
                const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                helpers[name].insert(source.key());
            }
        }
        callee = "\\b(?:" + QStringList(helpers.keys()).join('|') + R"()\(\s*)";
    }
    for (auto helper = helpers.begin(); helper != helpers.end(); ++helper) {
        const QRegularExpression declaration(R"(\b\w+\s+)" + helper.key() +
                                             R"(\s*\(\s*const char\s*\*\s*\w*\s*\)\s*;)");
        for (auto source = sources.cbegin(); source != sources.cend(); ++source) {
            if (source.key().endsWith(".h") && declaration.match(source.value()).hasMatch())
                declared.insert(helper.key());
        }
    }
    EXPECT_TRUE(declared.contains("tr_qobject") && helpers.contains("user_error"))
        << QStringList(helpers.keys()).join(' ').toStdString();
    QStringList unmarked;
    for (auto helper = helpers.cbegin(); helper != helpers.cend(); ++helper) {
        const QRegularExpression bare("\\b" + helper.key() + R"(\(\s*")");
        for (auto source = sources.cbegin(); source != sources.cend(); ++source) {
            if (!declared.contains(helper.key()) && !helper.value().contains(source.key()))
                continue;
            auto it = bare.globalMatch(source.value());
            while (it.hasNext()) {
                const auto match = it.next();
                const int line = source.value().left(match.capturedStart()).count('\n') + 1;
                unmarked << QDir(test_support::source_path(".")).relativeFilePath(source.key()) + ":" +
                                QString::number(line) + " " + helper.key();
            }
        }
    }
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join('\n').toStdString();
}

// Every text the main window, its docks, panels, menus and keys, and each dialog ask the translator for
// is in the extractor's catalogue under the context asked. The toolkit's own texts (its contexts start
// with Q; the program files its shared texts under QObject) come with the toolkit.
TEST(TranslationCatalogue, EveryTextTheWindowAndItsDialogsAskForIsInTheCatalogue)
{
    const Extraction& found = extraction();
    ASSERT_TRUE(found.failure.isEmpty()) << found.failure.toStdString();
    test_support::clear_settings();
    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    {
        MainWindow window;
        window.StartPeriodicUpdate();
        window.show();
        ASSERT_TRUE(test_support::wait_until(
            [&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
        std::unique_ptr<QWidget> dialogs[] = {
            std::make_unique<DialogAbout>(&window),
            std::make_unique<DialogBrushImportQuestion>(true, ToolId::AQUARELLE_PAINT_WATERCOLOR,
                                                        ToolId::AQUARELLE_PAINT_INK, "preset", &window),
            std::make_unique<DialogEffectBlur>(&window),
            std::make_unique<DialogEffectGlow>(&window),
            std::make_unique<DialogExportSvg>(&window),
            std::make_unique<DialogFinalRender>(&window),
            std::make_unique<DialogNewArtwork>(&window),
            std::make_unique<DialogResizeArtwork>(&window),
            std::make_unique<DialogPaperSelect>(&window),
            std::make_unique<DialogPolygonFiller>(&window),
            std::make_unique<DialogPreferences>(&window),
            std::make_unique<DialogProcessing>(&window),
            std::make_unique<DialogRendering>(&window),
            std::make_unique<DialogTutorial>(&window),
        };
        for (auto& dialog : dialogs)
            dialog->show();
        QCoreApplication::processEvents();
        for (auto& dialog : dialogs)
            dialog->hide();
        window.close();
        ASSERT_TRUE(test_support::wait_until([&]() { return !window.isVisible(); }, 60000));
    }
    QCoreApplication::removeTranslator(&recorder);

    const QSet<QString> asked = recorder.Asked();
    EXPECT_GT(asked.size(), 200) << "the window asked for its texts";
    QStringList missing;
    for (const QString& text : asked) {
        const bool toolkits = text.startsWith('Q') && !text.startsWith("QObject|");
        if (!toolkits && !found.texts.contains(text))
            missing << text;
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts not in the catalogue:\n"
                                   << missing.join('\n').toStdString();
}
