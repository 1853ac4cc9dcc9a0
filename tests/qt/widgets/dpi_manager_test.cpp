/*
 * Checks the arithmetic of DpiManager and how it reports changes to registered callbacks. The
 * scaled DPI is the screen DPI times a user multiplier, cut to a whole number. The manager is one
 * shared instance, so each test opens a DpiScope before changing it, and the expected numbers
 * count on a start at 96 DPI and multiplier 1.0 unless the scope is given another. A callback is
 * bound to an owner object, whose life and thread decide whether and where it runs.
 */
#include "qt/widgets/dpi_manager.h"

#include "core/settings.h"
#include "support/test_support.h"
#include "view/view_dpi.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

TEST(DpiManager, ScaledDpiTruncatesTheProduct)
{
    // The rows that tell cutting from rounding are 0.8 (76.8 gives 76), 1.1 (105.6 gives 105) and
    // 1.3 (124.8 gives 124).
    const std::pair<float, int> table[] = {{0.7f, 67},  {0.8f, 76},  {0.9f, 86},  {1.0f, 96},  {1.1f, 105},
                                           {1.2f, 115}, {1.3f, 124}, {1.5f, 144}, {1.9f, 182}, {2.0f, 192}};
    DpiScope scope;
    for (const auto& row : table) {
        DpiManager::Instance().SetMultiplier(row.first);
        EXPECT_EQ(DpiManager::Instance().GetDpi(), row.second) << row.first;
    }
}

TEST(DpiManager, ScaleRoundsAwayFromZeroAndKeepsOnePixel)
{
    DpiScope scope(1.5f);
    EXPECT_EQ(DpiManager::Scale(0), 0);
    EXPECT_EQ(DpiManager::Scale(1), 2);
    // -1 becomes -1.5 and goes away from zero to -2; adding 0.5 and flooring would give -1.
    EXPECT_EQ(DpiManager::Scale(-1), -2);
    EXPECT_EQ(DpiManager::Scale(10), 15);
    EXPECT_EQ(DpiManager::Scale(200), 300);
    // The size is meant for 192 DPI and wanted at 144, so 10 * 144 / 192 = 7.5 goes up to 8.
    EXPECT_EQ(DpiManager::ScaleFrom(10, 192), 8); // 7.5
    EXPECT_EQ(DpiManager::ScaleFrom(-10, 192), -8);
    DpiManager::Instance().SetMultiplier(0.7f);
    EXPECT_EQ(DpiManager::Scale(1), 1);
    EXPECT_EQ(DpiManager::Scale(-1), -1);
}

TEST(DpiManager, CallbacksSeeOldAndNewInOrderAndThePersistedText)
{
    // Declared first and so destroyed last: by then the owner is gone, and its callbacks, which
    // refer to the vectors, can no longer run.
    DpiScope scope;
    std::vector<std::pair<int, int>> first, second;
    QObject owner;
    // The last argument asks for one call at registration, with 96 as the old value and the
    // current DPI as the new one. The second callback passes false and hears nothing until a
    // change.
    DpiManager::Instance().AddCallback(
        &owner,
        [&](int o, int n) {
            first.push_back({o, n});
        },
        true);
    DpiManager::Instance().AddCallback(
        &owner,
        [&](int o, int n) {
            second.push_back({o, n});
        },
        false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], std::make_pair(96, 96));
    EXPECT_TRUE(second.empty());

    DpiManager::Instance().SetMultiplier(1.5f);
    EXPECT_EQ(ViewDpi::GetEffectiveDpi(), 144); // the engine side follows
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], std::make_pair(96, 144));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], std::make_pair(96, 144));
    {
        Settings settings;
        EXPECT_EQ(settings.value(QStringLiteral("dpi_multiplier")).toString(), QStringLiteral("1.500000"));
    }
    DpiManager::Instance().SetMultiplier(1.5f);
    EXPECT_EQ(first.size(), 2u);

    // A screen change that leaves the truncated product alone still notifies.
    DpiManager::Instance().SetDpi(96.2f);
    // 96.2 * 1.5 = 144.3 is cut to 144 again, so a callback must cope with equal old and new
    // values.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], std::make_pair(144, 144));

    // A registration made at 1.5 starts from (96, 144).
    std::vector<std::pair<int, int>> late;
    DpiManager::Instance().AddCallback(
        &owner,
        [&](int o, int n) {
            late.push_back({o, n});
        },
        true);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0], std::make_pair(96, 144));
}

TEST(DpiManager, DestroyedOwnersAreNeverCalled)
{
    DpiScope scope;
    int calls = 0;
    auto* owner = new QObject;
    DpiManager::Instance().AddCallback(
        owner, [&](int, int) { ++calls; }, true);
    EXPECT_EQ(calls, 1);
    delete owner;
    DpiManager::Instance().SetMultiplier(1.2f);
    EXPECT_EQ(calls, 1);
}

// Widgets made and deleted over and over (a transform's overlay each time) leave nothing registered: the
// callback and everything it holds go with its owner.
TEST(DpiManager, ADestroyedOwnersCallbackIsReleased)
{
    DpiScope scope;
    auto held = std::make_shared<int>(0);
    auto* owner = new QObject;
    DpiManager::Instance().AddCallback(
        owner, [held](int, int) { ++*held; }, true);
    EXPECT_EQ(*held, 1);
    // One reference is the test's own, the other belongs to the copy captured in the stored
    // callback.
    EXPECT_EQ(held.use_count(), 2);
    delete owner;
    EXPECT_EQ(held.use_count(), 1) << "the registration outlived its owner";
    DpiManager::Instance().SetMultiplier(1.2f);
    EXPECT_EQ(*held, 1);
}

TEST(DpiManager, OtherThreadsGetTheirCallPosted)
{
    DpiScope scope;
    QThread worker;
    worker.start();
    auto* owner = new QObject;
    owner->moveToThread(&worker);
    std::atomic<int> newDpi{0};
    std::atomic<QThread*> ranIn{nullptr};
    DpiManager::Instance().AddCallback(
        owner,
        [&](int, int n) {
            // The thread is stored before the DPI: the test waits for 192, so ranIn is already set
            // when that wait succeeds.
            ranIn = QThread::currentThread();
            newDpi = n;
        },
        false);
    DpiManager::Instance().SetMultiplier(2.0f);
    EXPECT_TRUE(test_support::wait_until([&] { return newDpi.load() == 192; }));
    EXPECT_EQ(ranIn.load(), &worker);
    // The owner goes in its own thread, before the thread ends; later changes skip its callback.
    owner->deleteLater();
    worker.quit();
    // The thread must have ended before the locals go, because a QThread may not be destroyed
    // while it runs.
    worker.wait();
}

TEST(DpiManager, BadMultipliersAreRefusedOrClamped)
{
    // Text that is no number, zero, negatives and NaN fall back to 1.0, while a positive number
    // out of range goes to the nearer limit.
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("abc")), 1.0f);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("0")), 1.0f);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("-2")), 1.0f);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("nan")), 1.0f);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("1000")), DpiManager::kMaxMultiplier);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("0.01")), DpiManager::kMinMultiplier);
    EXPECT_FLOAT_EQ(DpiManager::CheckedMultiplier(QStringLiteral("1.300000")), 1.3f);

    DpiScope scope;
    // NaN compares false with every number, so a check for value <= 0 alone would let it through.
    DpiManager::Instance().SetMultiplier(std::numeric_limits<float>::quiet_NaN());
    DpiManager::Instance().SetMultiplier(0.0f);
    EXPECT_EQ(DpiManager::Instance().GetDpi(), 96);
    EXPECT_EQ(DpiManager::Scale(10), 10);
}

TEST(DpiManager, ScreenUnderThePoint)
{
    DpiScope scope;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    DpiManager::Instance().UpdateFromScreen(screen->geometry().center());
    // Each axis is cut to a whole number before averaging: 96.6 and 97.2 would give (96 + 97) *
    // 0.5 = 96.5.
    const float mean = float(int(screen->logicalDotsPerInchX()) + int(screen->logicalDotsPerInchY())) * 0.5f;
    EXPECT_FLOAT_EQ(DpiManager::Instance().GetScreenDpi(), mean);
    DpiManager::Instance().SetDpi(100.0f);
    // The point is meant to lie on no screen, so the 100 set just before has to stay.
    DpiManager::Instance().UpdateFromScreen(QPoint(-100000, -100000));
    EXPECT_FLOAT_EQ(DpiManager::Instance().GetScreenDpi(), 100.0f);
}
