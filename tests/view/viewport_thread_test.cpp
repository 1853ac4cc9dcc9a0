#include "viewport_fixture.h"

#include <QThread>

#include <thread>

// The viewport in a thread of its own, as the canvas widget runs it: operations come from two other
// threads, the view is rendered there, and Updated reaches the test thread queued.
TEST(ViewportThread, OperationsFromTwoThreadsAreAppliedAndAnnouncedToTheGuiThread)
{
    ViewportFixture f(400, 300);
    ColorA<unsigned char> green;
    green.r = 0, green.g = 200, green.b = 0, green.a = 255;
    f.canvas->FillBox(BoundingBox<int>(0, 0, 399, 299), green);

    QThread viewThread;
    viewThread.start();
    f.viewport->MoveToThread(&viewThread);

    QObject receiver;
    std::vector<QRectF> rects;
    std::vector<QThread*> threads;
    QObject::connect(f.viewport.get(), &Viewport::Updated, &receiver, [&](QRectF r) {
        rects.push_back(r);
        threads.push_back(QThread::currentThread());
    });

    f.viewport->Resize(800, 600, 0, 0);
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            f.viewport->Move(1, 0);
    });
    for (int i = 0; i < 50; ++i)
        f.viewport->Move(0, 1);
    other.join();
    f.viewport->SetScale(2.0f);

    ASSERT_TRUE(test_support::wait_until([&] { return f.viewport->GetScale() == 2.0f && !rects.empty(); }));
    // The pans happened before the zoom, whatever their interleaving: 50 + 50 view pixels, then the scale
    // about the view centre doubles the distance of the origin from it.
    const AffineTransform t = f.viewport->GetTransform();
    EXPECT_NEAR(t.GetTranslationX(), 400 - 2 * (400 - 50), 1e-9);
    EXPECT_NEAR(t.GetTranslationY(), 300 - 2 * (300 - 50), 1e-9);
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
    ASSERT_TRUE(test_support::wait_until([&] {
        QMutexLocker lock(&f.viewport->GetMutex().mutex);
        const Image* view = f.viewport->GetRenderImage();
        const unsigned char* p = view->GetPixels() + (std::size_t(300) * view->GetWidth() + 400) * 4;
        return p[1] == 200;
    }));

    // Deleted in its own thread, as the painter does.
    QMetaObject::invokeMethod(
        f.viewport.get(), [&] { f.viewport.reset(); }, Qt::BlockingQueuedConnection);
    viewThread.quit();
    viewThread.wait();
}
