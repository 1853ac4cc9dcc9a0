// The frame cache: stamps, invalidation, its GUI-thread confinement and the memory budget.
#include "model/animation/animation_frame_folder.h"
#include "model/animation/animation_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

QPixmap pixmap(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::red);
    return p;
}

} // namespace

TEST(AnimationFrameCache, StampsDecideWhatIsAvailable)
{
    AnimationFrameCache cache;
    EXPECT_FALSE(cache.IsFrameCached(7));
    EXPECT_TRUE(cache.GetFrame(7).isNull());

    cache.SetFrame(7, pixmap(4, 3), 5000);
    EXPECT_TRUE(cache.IsFrameCached(7));
    EXPECT_EQ(cache.GetFrame(7).size(), QSize(4, 3));

    cache.SetFrame(8, pixmap(4, 3), 4000);
    EXPECT_FALSE(cache.IsFrameCached(8)) << "rendered with fewer iterations than the target";
    EXPECT_EQ(cache.FrameCount(), 2);

    int told = 0;
    cache.callbacks.Add(kAnyThread, [&]() { ++told; });
    cache.SetSampleFactor(2.0f);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(cache.IsFrameCached(7)) << "rendered at the old sample factor";
    cache.SetFrame(9, pixmap(4, 3), 5000);
    EXPECT_TRUE(cache.IsFrameCached(9));

    // Replacing a frame keeps one pixmap for it.
    cache.SetFrame(9, pixmap(2, 2), 5000);
    EXPECT_EQ(cache.GetFrame(9).size(), QSize(2, 2));
    EXPECT_EQ(cache.FrameCount(), 3);
}

TEST(AnimationFrameCache, InvalidateAndClearTellTheListenersOnce)
{
    AnimationFrameCache cache;
    int told = 0;
    cache.callbacks.Add(kAnyThread, [&]() { ++told; });
    for (int f = 4; f <= 8; ++f)
        cache.SetFrame(f, pixmap(1, 1), 5000);
    cache.Invalidate(5, 3);
    EXPECT_EQ(cache.Frames(), (QList<int>{4, 8}));
    EXPECT_EQ(told, 1);
    cache.Invalidate(20, 3);
    EXPECT_EQ(told, 2) << "a run without frames still tells";
    cache.Invalidate(4, 0);
    cache.Invalidate(4, -2);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(cache.FrameCount(), 2);

    cache.Clear(false);
    EXPECT_EQ(cache.FrameCount(), 0);
    EXPECT_EQ(told, 2);
    cache.Clear(true);
    EXPECT_EQ(told, 2) << "clearing an empty cache tells nobody";
    cache.SetFrame(1, pixmap(1, 1), 5000);
    cache.Clear(true);
    EXPECT_EQ(told, 3);
}

// A corona layer clears the cache in its own thread and the painter writes the sample factor in its own:
// the changes reach the GUI thread, where the pixmaps live, and only there.
TEST(AnimationFrameCache, ChangesFromAnotherThreadRunInTheGuiThread)
{
    AnimationFrameCache cache;
    cache.SetFrame(3, pixmap(2, 2), 5000);
    QThread* gui = QThread::currentThread();
    std::atomic<int> toldOutsideGui{0};
    int told = 0;
    cache.callbacks.Add(kAnyThread, [&]() {
        if (QThread::currentThread() != gui)
            ++toldOutsideGui;
        ++told;
    });
    std::atomic<bool> answeredThere{true};
    std::thread worker([&]() {
        cache.Invalidate(3, 1);
        cache.SetSampleFactor(0.5f);
        answeredThere = cache.IsFrameCached(3); // a reader off the GUI thread gets no frame
    });
    worker.join();
    EXPECT_FALSE(answeredThere.load());
    EXPECT_EQ(cache.FrameCount(), 1) << "nothing changed before the GUI thread ran the posted changes";
    ASSERT_TRUE(test_support::wait_until([&]() { return told == 2; }));
    EXPECT_EQ(cache.FrameCount(), 0);
    EXPECT_EQ(cache.GetSampleFactor(), 0.5f);
    EXPECT_EQ(toldOutsideGui.load(), 0);
}

TEST(AnimationFrameCache, FrameBytesAndEvictionAreSixtyFourBit)
{
    AnimationFrameCache cache;
    EXPECT_EQ(cache.FrameBytes(), 0);
    cache.SetFrame(2, pixmap(4, 4), 5000);
    cache.SetFrame(1, pixmap(10, 10), 5000);
    EXPECT_EQ(cache.FrameBytes(), 10 * 10 * 4 + 16) << "measured on the lowest stored frame";
    EXPECT_TRUE(cache.EvictOne(1));
    EXPECT_EQ(cache.Frames(), QList<int>{1}) << "the highest goes while the current frame lies inside";
    EXPECT_TRUE(cache.EvictOne(5));
    EXPECT_FALSE(cache.EvictOne(5));
}

TEST(AnimationBudget, RoomForOneMoreFrame)
{
    constexpr std::uint64_t kPlenty = std::uint64_t(1) << 40;
    constexpr std::int64_t kGiB = std::int64_t(1) << 30;
    struct Case {
        const char* what;
        std::int64_t budget, frameBytes;
        int cached, lowest;
        std::uint64_t available;
        int evict;
        bool tooSmall;
    };
    const Case cases[] = {
        // Two 4 x 4 frames of depth 32 (80 bytes each): used 216, room 134 <= 160, one frame goes.
        {"evicts one", 350, 80, 2, 1, kPlenty, 1, false},
        {"room enough", 400, 80, 2, 1, kPlenty, 0, false},
        {"empty cache, tiny budget", 440, 400, 0, 0, kPlenty, 0, true},
        {"empty cache, budget fits", 1000, 400, 0, 0, kPlenty, 0, false},
        // The budget lowered below what is cached: no wrap-around into a huge room, and when emptying
        // the cache would not make room, nothing is evicted.
        {"budget below use", 100, 80, 10, 1, kPlenty, 0, true},
        {"budget below use, evicting helps", 900, 80, 10, 1, kPlenty, 3, false},
        {"still frame is kept", 350, 80, 2, 0, kPlenty, 0, false},
        // 4K frames under a 40 GiB budget: the products pass 32 bits.
        {"large budget", 40 * kGiB, 33177616, 1000, 1, kPlenty, 0, false},
        {"large budget, full", 40 * kGiB, 33177616, 1295, 1, kPlenty, 3, false},
        // The room is capped at 90 % of the free memory.
        {"little free memory", 40 * kGiB, 33177616, 0, 0, 30000000, 0, true},
    };
    for (const Case& c : cases) {
        const AnimationBudgetDecision d =
            animation_budget_decision(c.budget, c.frameBytes, c.cached, c.lowest, c.available);
        EXPECT_EQ(d.evict, c.evict) << c.what;
        EXPECT_EQ(d.too_small, c.tooSmall) << c.what;
    }
}

TEST(AnimationFrameFolder, OnlyTheFramesThisRenderWroteAreRemoved)
{
    QImage frame(4, 3, QImage::Format_ARGB32);
    frame.fill(Qt::blue);
    QString folderPath;
    {
        AnimationFrameFolder folder;
        ASSERT_TRUE(folder.IsValid());
        folderPath = folder.Path();
        EXPECT_EQ(QFileInfo(folderPath).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                  QFile::Permissions());
        QString error;
        ASSERT_TRUE(folder.Save(frame, "anim", 7, &error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(folderPath + "/anim.0000000007.png"));
        for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
            EXPECT_FALSE(folder.Save(frame, bad, 1, &error)) << bad;
            EXPECT_FALSE(error.isEmpty());
        }
        // A file that is not this render's stays, and so does the folder holding it.
        QFile other(folderPath + "/kept.txt");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("mine");
        other.close();
        EXPECT_TRUE(folder.RemoveWrittenFiles());
        EXPECT_FALSE(QFile::exists(folderPath + "/anim.0000000007.png"));
        EXPECT_TRUE(QFile::exists(folderPath + "/kept.txt"));
        QFile::remove(folderPath + "/kept.txt");
        ASSERT_TRUE(folder.Save(frame, "anim", 8, &error));
    }
    EXPECT_FALSE(QFileInfo::exists(folderPath))
        << "the end of the render removes its frames and the empty folder";
}

// An empty folder that will not go is told as a failure, as a frame file that stays is: here the folder's
// name has come to stand for a link to an empty folder elsewhere, which rmdir cannot remove.
TEST(AnimationFrameFolder, AnEmptyFolderThatCannotBeRemovedIsAFailure)
{
    QImage frame(4, 3, QImage::Format_ARGB32);
    frame.fill(Qt::blue);
    QTemporaryDir elsewhere;
    AnimationFrameFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const QString path = folder.Path();
    QString error;
    ASSERT_TRUE(folder.Save(frame, "anim", 1, &error)) << error.toStdString();
    const QString moved = elsewhere.filePath("moved");
    ASSERT_TRUE(QDir().rename(path, moved));
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath("empty")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("empty"), path));
    ASSERT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(folder.RemoveWrittenFiles()) << "the folder stayed and nothing said so";
    EXPECT_TRUE(QFileInfo(path).isDir());
    QFile::remove(path);
}
