#pragma once

// A real painter thread for the painter tests: the painter lives in its own thread with its event loop,
// the test's thread is the GUI thread and only ever waits by spinning its own event loop.

#include "core/settings.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "model/brushes/brush_aquarelle_test_support.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"
#include "model/vector/layer_editable.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_thread.h"
#include "support/test_support.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace painter_test {

// Prints every thread's stack of this process through gdb, when gdb is there, so that a hang in CI shows
// where each thread waits.
inline void print_all_thread_stacks()
{
    // A child may attach to its parent only when the parent allows it (Yama).
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string command = "command -v gdb >/dev/null && timeout 120 gdb -nx -batch -p " +
                                std::to_string(getpid()) +
                                " -ex 'set pagination off' -ex 'thread apply all bt 40' </dev/null 1>&2";
    std::fflush(stderr);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "WATCHDOG: no thread stacks (gdb missing or not allowed to attach)\n");
}

// Ends the process when a test hangs: a deadlock must fail loudly, not stall the suite.
class Watchdog {
public:
    explicit Watchdog(int seconds = 120)
        : mThread([this, seconds] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (!mCondition.wait_for(lock, std::chrono::seconds(seconds), [this] { return mDone; })) {
                  std::fprintf(stderr, "WATCHDOG: the test hangs; aborting\n");
                  print_all_thread_stacks();
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mCondition.notify_all();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false;
    std::thread mThread;
};

// Counts emissions of a signal without arguments, in whatever thread emits it.
class SignalCount {
public:
    template <class Sender, class Signal> SignalCount(Sender* sender, Signal signal)
    {
        mConnection = QObject::connect(sender, signal, [this] { ++mCount; });
    }
    ~SignalCount() { QObject::disconnect(mConnection); }
    int count() const { return mCount.load(); }

private:
    std::atomic<int> mCount{0};
    QMetaObject::Connection mConnection;
};

inline void set_engine_setting(const QString& engine)
{
    Settings s;
    s.beginGroup("general");
    s.setValue("engine", engine);
    s.endGroup();
}

// A copy of the composited canvas over white, as the user sees it.
inline QImage canvas_picture(Canvas* canvas)
{
    const Image* image = canvas->GetImage();
    QImage out(image->GetWidth(), image->GetHeight(), QImage::Format_RGB32);
    const unsigned char* p = image->GetPixels();
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) {
            const unsigned char* px = p + (std::int64_t(y) * image->GetWidth() + x) * 4;
            const int a = px[3];
            out.setPixel(x, y, qRgb(px[2] + 255 - a, px[1] + 255 - a, px[0] + 255 - a));
        }
    return out;
}

// Count of pixels where two pictures of one size differ.
inline int differing_pixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

// Count of pixels that differ from the first pixel (0 for an even picture).
inline int uneven_pixels(const QImage& picture)
{
    QImage even(picture.size(), picture.format());
    even.fill(picture.pixel(0, 0));
    return differing_pixels(picture, even);
}

// A painter in the calling thread with a small first artwork; passes are driven by hand.
inline void setup_local(Painter& painter, int width = 400, int height = 300)
{
    painter.SetupPainterCore(10, 10);
    painter.SetupNewArtwork(
        float(width), float(height), [] {}, false);
    painter.StopPeriodicUpdate();
}

// A new vector layer on top, made current, with the painter's reaction to it run.
inline LayerEditable* add_vector_layer(Painter& painter)
{
    LayerManager* layers = painter.GetLayerManager();
    Layer* layer = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(layer, layers->GetLayerCount());
    layers->SetCurrentLayerById(layer->GetId(), true);
    painter.MainLoop();
    return dynamic_cast<LayerEditable*>(layer);
}

inline Mouse left_press_at(float x, float y)
{
    Mouse m;
    m.Press(Coord2d<float>(x, y));
    m.SetButton(Mouse::BUTTON_LEFT);
    return m;
}

struct ThreadedPainter {
    PainterThread thread;
    PainterAquarelle* painter = nullptr;
    std::unique_ptr<QObject> park;

    ThreadedPainter()
    {
        thread.StartAndWait();
        painter = thread.GetPainter();
        park.reset(painter->CreateGuiParkReceiver());
    }
    ~ThreadedPainter() { thread.Stop(); }

    // Runs f in the painter thread and waits for it by spinning this thread's loop.
    bool Run(const std::function<void()>& f, int limitMs = 60000)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        painter->ExecuteInPainterThread(
            [f, done] {
                f();
                done->store(true);
            },
            "");
        return test_support::wait_until([done] { return done->load(); }, limitMs);
    }

    bool Initialize()
    {
        bool ok = false;
        return Run([&] { ok = painter->InitializeCore(nullptr); }) && ok;
    }
    // The same hand-over with a small first artwork, for tests that need no full-size canvas.
    bool InitializeSmall(int width = 400, int height = 300)
    {
        return Run([&] {
            GUI_PauseResume_ScopedGuard guard(painter);
            painter->SetupPainterCore(10, 10);
            painter->SetupNewArtwork(
                float(width), float(height), [] {}, false);
        });
    }

    // Gives the watercolour brush a soft round dab (the brushes panel does this in the program).
    void ApplyWatercolorPreset(float size = 40.0f)
    {
        Run([this, size] {
            BrushAquarellePresetParams params;
            painter->GetBrushAquarellePaintWatercolor()->GetSizeParameter()->SetValue(size);
            painter->GetBrushAquarellePaintWatercolor()->SetBrushPreset(BrushAquarellePreset(
                params, aquarelle_brush_test::soft_disc_shape(), aquarelle_brush_test::even_texture()));
        });
    }

    // Waits for n more main-loop passes.
    bool WaitPasses(int n, int limitMs = 60000)
    {
        const std::int64_t target = painter->GetPassCount() + n;
        return test_support::wait_until([this, target] { return painter->GetPassCount() >= target; },
                                        limitMs);
    }

    QImage Picture()
    {
        QImage picture;
        Run([&] { picture = canvas_picture(painter->GetCanvas()); });
        return picture;
    }

    // A stroke as the canvas widget sends it: press, moves with a pause between samples, release.
    void Stroke(float x0, float y0, float x1, float y1, int samples = 30)
    {
        painter->PushMouseMove(Coord2d<float>(x0, y0));
        painter->PushMousePress(left_press_at(x0, y0));
        for (int i = 1; i <= samples; ++i) {
            const float t = float(i) / float(samples);
            painter->PushMouseMove(Coord2d<float>(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
            WaitPasses(1);
        }
        painter->PushMouseRelease(Coord2d<float>(x1, y1), Mouse::BUTTON_LEFT);
    }
};

} // namespace painter_test
