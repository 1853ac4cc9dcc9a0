/*
 * Checks that a connector built from a sender, a SIGNAL() string and a lambda passes the signal's
 * argument to the lambda and dies with its sender. In the same-thread cases delivery is direct, so
 * the captured locals are checked right after the emit. With the sender in another thread, the
 * test has to wait for the event loop to deliver the call.
 */
#include "core/lambda_connector.h"

#include "support/test_support.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Sender : public QObject {
    Q_OBJECT
signals:
    void valueChanged(int);
    void toggled(bool);
    void moved(double);
    void fired();
};

} // namespace

TEST(LambdaConnectorTest, DeliversEachSignalKind)
{
    Sender sender;
    int i = 0;
    bool b = false;
    double d = 0;
    int fired = 0;
    auto* ci = new LambdaConnectorHelperInt(&sender, SIGNAL(valueChanged(int)), [&](int v) { i = v; });
    auto* cb = new LambdaConnectorHelperBool(&sender, SIGNAL(toggled(bool)), [&](bool v) { b = v; });
    auto* cd = new LambdaConnectorHelperDouble(&sender, SIGNAL(moved(double)), [&](double v) { d = v; });
    auto* cf = new LambdaConnectorHelper(&sender, SIGNAL(fired()), [&] { ++fired; });
    for (QObject* c : {static_cast<QObject*>(ci), static_cast<QObject*>(cb), static_cast<QObject*>(cd),
                       static_cast<QObject*>(cf)})
        EXPECT_EQ(c->parent(), &sender);
    EXPECT_TRUE(ci->IsConnected() && cb->IsConnected() && cd->IsConnected() && cf->IsConnected());
    emit sender.valueChanged(42);
    emit sender.toggled(true);
    emit sender.moved(2.5);
    emit sender.fired();
    emit sender.fired();
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 2.5);
    // Two emissions give 2: a connector stays connected after its first delivery.
    EXPECT_EQ(fired, 2);
}

TEST(LambdaConnectorTest, DestroyedWithTheSender)
{
    // The shared_ptr moves into the lambda, which then holds the only strong reference. So watch
    // expires only when the connector's stored lambda is destroyed, not merely disconnected.
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> watch = alive;
    auto* sender = new Sender;
    QPointer<LambdaConnectorHelper> c =
        new LambdaConnectorHelper(sender, SIGNAL(fired()), [keep = std::move(alive)] {});
    EXPECT_FALSE(watch.expired());
    delete sender;
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(watch.expired());
}

TEST(LambdaConnectorTest, MissingSignalLeavesItUnconnected)
{
    Sender sender;
    int calls = 0;
    // SIGNAL() only makes a string, so an unknown signal compiles and shows up at run time,
    // through IsConnected().
    auto* c = new LambdaConnectorHelperInt(&sender, SIGNAL(noSuchSignal(int)), [&](int) { ++calls; });
    EXPECT_FALSE(c->IsConnected());
    emit sender.valueChanged(1);
    EXPECT_EQ(calls, 0);
}

TEST(LambdaConnectorTest, SenderInAnotherThreadDeliversThroughTheEventLoop)
{
    QThread thread;
    thread.start();
    auto* sender = new Sender;
    // The move comes before the connector is built, because the connector is set up for the thread
    // its sender lives in at that moment.
    sender->moveToThread(&thread);
    Qt::HANDLE where = nullptr;
    int value = 0;
    QPointer<LambdaConnectorHelperInt> c =
        new LambdaConnectorHelperInt(sender, SIGNAL(valueChanged(int)), [&](int v) {
            value = v;
            where = QThread::currentThreadId();
        });
    // Qt forbids a parent living in another thread, so ownership by the sender can't go through
    // the QObject tree here.
    EXPECT_EQ(c->parent(), nullptr);
    // The functor is queued to the sender's thread, so the signal is emitted there while the
    // lambda runs here. That leaves value and where written and read by one thread.
    QMetaObject::invokeMethod(sender, [sender] { emit sender->valueChanged(5); });
    ASSERT_TRUE(test_support::wait_until([&] { return value == 5; }));
    EXPECT_EQ(where, QThread::currentThreadId());

    // Destroying the sender frees the parentless connector too.
    QMetaObject::invokeMethod(sender, [sender] { delete sender; });
    ASSERT_TRUE(test_support::wait_until([&] { return c.isNull(); }));
    // The event loop must run until the queued delete is done, and the thread must finish before
    // its QThread is destroyed.
    thread.quit();
    thread.wait();
}

#include "lambda_connector_test.moc"
