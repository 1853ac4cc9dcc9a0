/*
 * Tests the preferences a Viewport takes from the settings store and the callbacks it sends. The
 * stored values are read when the viewport is built and again by PreferencesChanged, so a test
 * writes them before it makes its fixture. The store outlives the fixture, which is why tests that
 * rely on defaults clear it first. Listeners on the test's own thread run inside the call that
 * triggers them; one on another thread has to be waited for.
 */
#include "viewport_fixture.h"

#include "core/settings.h"

#include <QThread>

namespace {

void write_setting(const QString& key, const QVariant& value)
{
    Settings settings;
    settings.setValue(key, value);
}

void clear_settings()
{
    Settings settings;
    settings.clear();
}

} // namespace

TEST(ViewportPreferences, DefaultsAndOpacityToAlpha)
{
    clear_settings();
    {
        ViewportFixture f(100, 100);
        EXPECT_TRUE(f.viewport->IsSafeBoundaryVisible());
        EXPECT_EQ(f.viewport->GetSafeBoundaryColor().name(), QStringLiteral("#666666"));
        EXPECT_NEAR(f.viewport->GetSafeBoundaryColor().alphaF(), 0.8, 0.01);
        EXPECT_TRUE(f.viewport->IsZoomAtCenter());
        EXPECT_EQ(f.viewport->GetGrid()->mHorizontalCount, 3);
    }
    // Alpha is 1 - opacity / 100, so 50 gives 0.5. Out of range values are clamped: 150 counts as
    // 100 and -5 as 0. Text that is no number counts as 0, which is fully opaque.
    struct Case {
        QVariant opacity;
        double alpha;
    } cases[] = {{0, 1.0}, {100, 0.0}, {150, 0.0}, {-5, 1.0}, {"not a number", 1.0}, {50, 0.5}};
    for (const Case& c : cases) {
        write_setting("safe_boundary/opacity", c.opacity);
        ViewportFixture f(100, 100);
        EXPECT_NEAR(f.viewport->GetSafeBoundaryColor().alphaF(), c.alpha, 0.01)
            << c.opacity.toString().toStdString();
    }
    write_setting("zoom_at_cursor", true); // the root is the group "general"
    ViewportFixture f(100, 100);
    EXPECT_FALSE(f.viewport->IsZoomAtCenter());
    clear_settings();
}

TEST(ViewportPreferences, SafeBoundaryListenersHearOnlyChanges)
{
    clear_settings();
    ViewportFixture f(100, 100);
    std::vector<bool> heard;
    // The last argument true calls the listener at once with the current value; with false it
    // hears nothing until something happens.
    f.viewport->AddSafeBoundaryCallback(
        QThread::currentThread(), [&](bool v) { heard.push_back(v); }, true);
    ASSERT_EQ(heard, std::vector<bool>({true}));
    f.viewport->SetSafeBoundaryVisible(true);
    EXPECT_EQ(heard.size(), 1u);
    // Changes the viewport but not the stored setting, so re-reading the preferences below brings
    // true back.
    f.viewport->SetSafeBoundaryVisible(false);
    EXPECT_EQ(heard, std::vector<bool>({true, false}));
    // Re-reading the preferences restores the stored value once.
    f.viewport->PreferencesChanged();
    EXPECT_EQ(heard, std::vector<bool>({true, false, true}));
    f.viewport->PreferencesChanged();
    EXPECT_EQ(heard.size(), 3u);

    f.viewport->GetSafeBoundaryCallbacks().SetBlocked(true);
    int blocked = 0;
    f.viewport->AddSafeBoundaryCallback(
        QThread::currentThread(), [&](bool) { ++blocked; }, true);
    // Blocking holds back both the first call asked for on adding and the one for this change.
    f.viewport->SetSafeBoundaryVisible(false);
    EXPECT_EQ(blocked, 0);
}

TEST(ViewportPreferences, ResizeRunsChangedBeforeResizedAndRemovalStopsCalls)
{
    ViewportFixture f(100, 100);
    std::vector<std::string> order;
    auto changed = f.viewport->AddChangedCallback(
        QThread::currentThread(), [&] { order.push_back("changed"); }, false);
    f.viewport->AddResizedCallback(
        QThread::currentThread(), [&] { order.push_back("resized"); }, false);
    EXPECT_TRUE(order.empty());
    f.viewport->Resize(300, 200, 0, 0);
    EXPECT_EQ(order, std::vector<std::string>({"changed", "resized"}));
    order.clear();
    // Zooming leaves the view's size alone, so only the changed listener runs, and once although
    // Settle updates twice.
    f.viewport->ZoomIn();
    f.Settle();
    EXPECT_EQ(order, std::vector<std::string>({"changed"}));
    order.clear();
    f.viewport->RemoveChangedCallback(changed);
    f.viewport->ZoomIn();
    f.Settle();
    EXPECT_TRUE(order.empty());
}

TEST(ViewportPreferences, ListenersOfAnotherThreadRunThere)
{
    ViewportFixture f(100, 100);
    QThread other;
    other.start();
    QObject receiver;
    receiver.moveToThread(&other);
    // Atomic because the other thread writes it while this one polls it.
    std::atomic<QThread*> ranIn{nullptr};
    f.viewport->AddChangedCallback(
        &other, [&] { ranIn.store(QThread::currentThread()); }, false);
    f.viewport->Resize(300, 200, 0, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return ranIn.load() != nullptr; }));
    EXPECT_EQ(ranIn.load(), &other);
    // The thread must end before the locals go: its listener writes to ranIn, and destroying a
    // running QThread aborts the program.
    other.quit();
    other.wait();
}
