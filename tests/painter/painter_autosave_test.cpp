// The recovery copy: written in the painter thread through a temporary file, never damaging the last
// good copy, storing the wet paint without changing the painting, and not starved by a long stroke.

#include "painter_test_support.h"
#include "support/scoped_translation.h"

#include "core/user_messages.h"
#include "painter/auto_saver.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

struct Saving : ThreadedPainter {
    Saving()
    {
        set_engine_setting("CPP");
        EXPECT_TRUE(InitializeSmall(800, 600));
        ApplyWatercolorPreset(30.0f);
        WaitPasses(1);
        AutoSaver::Instance().SetPainter(painter);
        AutoSaver::Instance().RemoveFiles();
    }
    ~Saving()
    {
        AutoSaver::Instance().SetPainter(nullptr);
        AutoSaver::Instance().ResetWriter();
        AutoSaver::Instance().RemoveFiles();
    }
};

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PainterAutosave, WritesTheFileAndAFailureKeepsTheLastGoodCopy)
{
    Watchdog watchdog;
    Saving rig;
    AutoSaver& saver = AutoSaver::Instance();
    EXPECT_FALSE(saver.Exists());
    EXPECT_TRUE(saver.GetFilePath().endsWith("/AutoSave/AutoSave.tav"));

    saver.SetWriter([](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot open");
        f.write("good copy");
    });
    EXPECT_TRUE(saver.SaveAndWait(30000));
    EXPECT_TRUE(saver.Exists());
    EXPECT_EQ(read_all(saver.GetFilePath()), QByteArray("good copy"));

    std::vector<QString> messages;
    const UserMessagePresenter old = set_user_message_presenter(
        [&](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
    saver.SetWriter([](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("half");
        throw std::runtime_error("disk full");
    });
    EXPECT_FALSE(saver.SaveAndWait(30000));
    test_support::wait_until([&] { return !messages.empty(); }, 60000);
    set_user_message_presenter(old);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString("Autosave failed: disk full"));
    {
        // In the user's language.
        const test_support::ScopedTranslation german(
            {{"AutoSaver", "Autosave failed: %1", "Automatisches Speichern fehlgeschlagen: %1"},
             {"Painter", "Unable to write the file '%1'.", "Die Datei '%1' kann nicht geschrieben werden."}});
        ASSERT_TRUE(german.IsInstalled());
        messages.clear();
        const UserMessagePresenter english = set_user_message_presenter(
            [&](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
        EXPECT_FALSE(saver.SaveAndWait(30000));
        test_support::wait_until([&] { return !messages.empty(); }, 60000);
        set_user_message_presenter(english);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QString("Automatisches Speichern fehlgeschlagen: disk full"));
        // The reason the save itself gives, too: a writer that wrote nothing.
        saver.SetWriter([](const QString&) {});
        messages.clear();
        const UserMessagePresenter before = set_user_message_presenter(
            [&](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
        EXPECT_FALSE(saver.SaveAndWait(30000));
        test_support::wait_until([&] { return !messages.empty(); }, 60000);
        set_user_message_presenter(before);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QString("Automatisches Speichern fehlgeschlagen: Die Datei '%1' kann nicht "
                                       "geschrieben werden.")
                                   .arg(saver.GetFilePath()));
    }
    EXPECT_EQ(read_all(saver.GetFilePath()), QByteArray("good copy")) << "the last good copy is untouched";
    // No temporary file is left behind: the copy and the note of the good copy, written beside it.
    EXPECT_EQ(QDir(saver.GetFolderPath()).entryList(QDir::Files, QDir::Name),
              (QStringList{"AutoSave.json", "AutoSave.tav"}));

    saver.RemoveFiles();
    EXPECT_FALSE(saver.Exists());
    EXPECT_FALSE(QFileInfo::exists(saver.GetFolderPath()));
}

TEST(PainterAutosave, StoresTheWetPaintWithTheNativeWriterAndThePaintingGoesOn)
{
    Watchdog watchdog;
    Saving rig;
    rig.Stroke(300, 300, 600, 400, 15);
    rig.WaitPasses(3);
    // Hold the flow, so that the pictures before and after the save compare exactly.
    rig.Run([&] {
        rig.painter->GetFluid()
            ->GetParams()
            .GetParameters()
            .GetBool(FluidParameterIds::mPaused)
            ->SetValue(true);
    });
    rig.WaitPasses(2);
    const QImage before = rig.Picture();
    ASSERT_TRUE(AutoSaver::Instance().SaveAndWait(60000));
    rig.WaitPasses(2);
    const QImage after = rig.Picture();
    EXPECT_EQ(differing_pixels(before, after), 0) << "saving does not dry or change the painting";
    const QByteArray bytes = read_all(AutoSaver::Instance().GetFilePath());
    ASSERT_GT(bytes.size(), 100);
    EXPECT_TRUE(bytes.startsWith("PK")) << "a zip archive";
}

TEST(PainterAutosave, RunsWhileAStrokeNeverEnds)
{
    Watchdog watchdog;
    Saving rig;
    AutoSaver::Instance().SetWriter([](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    });
    std::atomic<int> finished{0};
    QObject::connect(rig.painter, &PainterQtInterface::AutoSaveFinished, [&](bool ok) {
        if (ok)
            ++finished;
    });
    rig.painter->PushMousePress(left_press_at(200, 200));
    AutoSaver::Instance().Save();
    // The pointer keeps moving with the button held until the save is through.
    float x = 200;
    for (int i = 0; i < 2000 && finished.load() == 0; ++i) {
        x += 1.0f;
        rig.painter->PushMouseMove(Coord2d<float>(x, 200 + float(i % 50)));
        test_support::wait_until([] { return false; }, 5);
    }
    EXPECT_EQ(finished.load(), 1);
    EXPECT_TRUE(AutoSaver::Instance().Exists());
    rig.painter->PushMouseRelease(Coord2d<float>(x, 200), Mouse::BUTTON_LEFT);
}

// The end of a run removes the copy only when the run ended normally; the crash path's save takes back
// a normal end that was already marked, so its copy is there at the next start. Over an earlier run's
// copy, a normal end removes it only when a save of this run wrote over it before the run ended, also
// one that was still on its way when the end was marked.
TEST(PainterAutosave, TheRunsEndRemovesTheCopyOnlyAfterANormalEnd)
{
    Watchdog watchdog;
    Saving rig;
    AutoSaver& saver = AutoSaver::Instance();
    saver.SetWriter([](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot open");
        f.write("copy");
    });
    enum class End { None, Ours, OverAnEarlierCopy };
    struct Case {
        const char* name;
        End end;
        bool savedAfterTheMark;
        bool rescued;
        bool kept;
    } cases[] = {
        {"normal end", End::Ours, false, false, false},
        {"no normal end", End::None, false, false, true},
        {"a crash after the normal end was marked", End::Ours, false, true, true},
        {"an earlier copy that this run did not write over", End::OverAnEarlierCopy, false, false, true},
        {"an earlier copy written over by a save that ran after the mark", End::OverAnEarlierCopy, true,
         false, false},
        {"an earlier copy written over, then a crash", End::OverAnEarlierCopy, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(saver.SaveAndWait(30000));
        const int savesAtStart = saver.GetSaveCount();
        saver.SetRemoveAtExit(c.end == End::Ours);
        if (c.end == End::OverAnEarlierCopy)
            saver.SetRemoveAtExitIfSavedAfter(savesAtStart);
        if (c.savedAfterTheMark) {
            ASSERT_TRUE(saver.SaveAndWait(30000));
        }
        if (c.rescued) {
            EXPECT_TRUE(saver.RescueSave(30000));
        }
        EXPECT_EQ(saver.IsRemoveAtExit(), c.end == End::Ours && !c.rescued);
        saver.EndRun();
        EXPECT_EQ(saver.Exists(), c.kept);
        EXPECT_FALSE(saver.IsRemoveAtExit()) << "the next run starts without a marked end";
        saver.RemoveFiles();
    }
    // The marks went with the run: the next one ends with nothing marked and keeps its copy.
    ASSERT_TRUE(saver.SaveAndWait(30000));
    saver.EndRun();
    EXPECT_TRUE(saver.Exists());
}
