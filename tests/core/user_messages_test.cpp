/*
 * Checks how messages reach the user and how work is retried after running out of memory. The
 * fixture installs a presenter that records each message instead of showing a box, with a note of
 * the thread it ran in. One test sends a warning from a worker thread; another drives run_guarded
 * with handlers that do or do not free memory.
 */
#include "core/user_messages.h"

#include "support/test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct Captured {
    UserMessageKind::Enum kind;
    QString text;
    bool in_gui_thread;
};

class UserMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_user_message_presenter([this](UserMessageKind::Enum kind, const QString& text) {
            mShown.push_back(
                {kind, text, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    void TearDown() override
    {
        // The presenter holds this fixture and the history callback may hold a test's locals, so
        // both are dropped before they dangle.
        set_user_message_presenter({});
        ActionsHolder::Clear();
    }
    std::vector<Captured> mShown;
};

TEST_F(UserMessages, ExceptionErrorJoinsSentenceAndReason)
{
    show_exception_error(std::bad_alloc(), "Unable to redo your action.");
    ASSERT_EQ(mShown.size(), 1u);
    EXPECT_EQ(mShown[0].kind, UserMessageKind::ERROR_BOX);
    EXPECT_EQ(mShown[0].text, "Unable to redo your action.\n\nError: Not enough memory");
    EXPECT_EQ(exception_message(std::runtime_error("Can not open file 'x'")), "Can not open file 'x'");
}

TEST_F(UserMessages, RequestFromWorkerIsShownLaterInGuiThread)
{
    QThread worker;
    // The worker must be running its event loop, or the blocking call below would never return.
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    QMetaObject::invokeMethod(
        &context, []() { show_warning("from the painter"); }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(mShown.empty());
    // The warning is still queued for the GUI thread, and waiting lets that thread's events run.
    ASSERT_TRUE(test_support::wait_until([&] { return !mShown.empty(); }));
    EXPECT_EQ(mShown[0].kind, UserMessageKind::WARNING);
    EXPECT_TRUE(mShown[0].in_gui_thread);
    worker.quit();
    // The worker must have finished before context and the thread object are destroyed.
    worker.wait();
}

TEST_F(UserMessages, RunGuardedRetriesWhileTheHandlerFreesMemory)
{
    int runs = 0;
    int asked = 0;
    EXPECT_TRUE(run_guarded(
        [&] {
            if (++runs == 1)
                throw std::bad_alloc();
        },
        [&] {
            ++asked;
            return true;
        }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(asked, 1);

    runs = 0;
    EXPECT_FALSE(run_guarded(
        [&] {
            ++runs;
            throw std::bad_alloc();
        },
        [] { return false; }));
    EXPECT_EQ(runs, 1);

    // Without a history the default handler cannot free anything.
    EXPECT_FALSE(run_guarded([] { throw std::bad_alloc(); }));
    int freed = 0;
    // Returns true twice and false on the third call, so the work is tried three times before
    // run_guarded gives up.
    ActionsHolder::Set([&] { return ++freed < 3; });
    EXPECT_FALSE(run_guarded([] { throw std::bad_alloc(); }));
    EXPECT_EQ(freed, 3);

    // Only std::bad_alloc leads to a retry; other exceptions pass through even with a willing
    // handler.
    EXPECT_THROW(run_guarded([] { throw std::runtime_error("other"); }, [] { return true; }),
                 std::runtime_error);
}

} // namespace
