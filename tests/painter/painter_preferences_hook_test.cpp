// The preferences dialog's refresh: work queued for the painter's next pass, which hands a reload back
// to the GUI thread. With real threads, the reload sees what the GUI wrote before and what the painter
// did in between, every time.

#include "painter_test_support.h"

#include "core/exec_in_thread.h"
#include "core/settings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace painter_test;

namespace {

// QSettings shares one cache per file between threads under a lock of Qt's own, which ThreadSanitizer
// does not see (Qt is not built with it), and the painter reads settings on every pass. The TSan build
// checks the threads' hand-over and the engine; the settings half runs in the ordinary build.
#if defined(__SANITIZE_THREAD__)
constexpr bool kHookChecksSettings = false;
#else
constexpr bool kHookChecksSettings = true;
#endif

} // namespace

TEST(PainterPreferencesHook, TheReloadSeesTheSettingsAndTheEngineSwitchOfItsRound)
{
    Watchdog watchdog;
    ThreadedPainter rig;
    set_engine_setting("CPP");
    ASSERT_TRUE(rig.InitializeSmall());
    ASSERT_TRUE(rig.WaitPasses(1));
    PainterAquarelle* painter = rig.painter;

    struct Round {
        std::atomic<int> settingSeenInPainter{-1};
        std::atomic<bool> painterThread{false};
        int engineSeenInGui = -1;
        int settingSeenInGui = -1;
        bool guiThread = false;
        std::atomic<bool> done{false};
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int engine = i % 2 ? EngineType::SIMDMP : EngineType::CPP;
        if (kHookChecksSettings) {
            // What the dialog's Save writes in the GUI thread.
            Settings s;
            s.beginGroup("tablet");
            s.setValue("trackpad_sensitivity", 10 + i);
            s.endGroup();
        }
        auto round = std::make_shared<Round>();
        QThread* gui = QThread::currentThread();
        painter->QueueBeforeMainLoop(
            [painter, round, engine, gui] {
                round->painterThread = QThread::currentThread() == painter->GetThread();
                if (kHookChecksSettings) {
                    Settings s;
                    round->settingSeenInPainter = s.value("tablet/trackpad_sensitivity", 0).toInt();
                }
                // In the painter thread the switch runs at once.
                painter->SwitchEngine(engine);
                exec_in_thread(
                    gui,
                    [painter, round, gui] {
                        round->guiThread = QThread::currentThread() == gui;
                        round->engineSeenInGui = painter->GetEngineType();
                        if (kHookChecksSettings) {
                            Settings s;
                            round->settingSeenInGui = s.value("tablet/trackpad_sensitivity", 0).toInt();
                        }
                        round->done = true;
                    },
                    true, "");
            },
            true);
        ASSERT_TRUE(test_support::wait_until([&] { return round->done.load(); }, 60000));
        EXPECT_TRUE(round->painterThread.load());
        EXPECT_TRUE(round->guiThread);
        if (kHookChecksSettings) {
            EXPECT_EQ(round->settingSeenInPainter.load(), 10 + i);
            EXPECT_EQ(round->settingSeenInGui, 10 + i);
        }
        EXPECT_EQ(round->engineSeenInGui, engine);
    }
    EXPECT_TRUE(rig.WaitPasses(2)) << "the passes go on";
}
