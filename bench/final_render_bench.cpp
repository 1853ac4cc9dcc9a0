// The final render's output side at 1920 x 1080: frames per second written as a PNG sequence, and written
// and encoded to H.264, against ffmpeg encoding the same PNG frames alone (our overhead as a ratio). The
// argument is the writer's encoding threads: 0 encodes each frame in the frame loop, -1 the default pool.
#include "model/animation/animation_frame_folder.h"
#include "model/animation/final_render_frame_writer.h"
#include "model/animation/final_render_settings.h"
#include "model/animation/video_encoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 24;

QImage frame(int n)
{
    QImage image(kW, kH, QImage::Format_ARGB32);
    image.fill(QColor(30, 60, 90));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 200, 40));
    p.drawEllipse(QPointF(200 + n * 40, 540), 300, 300);
    return image;
}

FinalRenderSettings record(const QString& folder, const QString& type)
{
    FinalRenderSettings s;
    s.path = folder;
    s.type = type;
    s.format = type == "video" ? "mkv" : "png";
    s.codec = "libx264";
    s.fps = "24";
    s.firstFrame = 1;
    s.lastFrame = kFrames;
    return s;
}

const std::vector<QImage>& frames()
{
    static const std::vector<QImage> all = [] {
        std::vector<QImage> v;
        for (int n = 1; n <= kFrames; ++n)
            v.push_back(frame(n));
        return v;
    }();
    return all;
}

// Encodes the writer's frames with our encoder run; seconds.
double encode_ours(FinalRenderFrameWriter& writer, const QString& out, QTemporaryDir& work)
{
    const FinalRenderSettings& s = writer.Settings();
    VideoEncoder::Job job;
    job.program = video_encoder_program();
    job.workFolder = work.path();
    job.partialOutput = out;
    job.frameCount = kFrames;
    job.passes = build_encoder_passes(
        s, kW, kH, kFrames,
        EncoderFiles{writer.VideoFrames()->Path(), s.filename, out, QProcess::nullDevice()});
    VideoEncoder encoder;
    QEventLoop loop;
    QObject::connect(&encoder, &VideoEncoder::Finished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    encoder.Start(job);
    loop.exec();
    return t.nsecsElapsed() * 1e-9;
}

int workers(const benchmark::State& state)
{
    return state.range(0) < 0 ? FinalRenderFrameWriter::DefaultWorkers() : int(state.range(0));
}

void BM_RenderToPng(benchmark::State& state)
{
    state.counters["workers"] = workers(state);
    for (auto _ : state) {
        QTemporaryDir dir;
        FinalRenderFrameWriter writer(record(dir.path(), "image"), workers(state));
        for (int n = 1; n <= kFrames; ++n)
            writer.Store(frames()[n - 1], n, -1, -1);
        if (!writer.Finish() || !writer.IsComplete())
            state.SkipWithError("frames not written");
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderToPng)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Our whole output path to H.264 (frames written, then encoded) against ffmpeg encoding the same
// frames alone with the same arguments.
void BM_RenderToH264(benchmark::State& state)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    state.counters["workers"] = workers(state);
    double written = 0, ours = 0, alone = 0, bytes = 0;
    for (auto _ : state) {
        QTemporaryDir work, out;
        QElapsedTimer t;
        t.start();
        FinalRenderFrameWriter writer(record(out.path(), "video"), workers(state));
        for (int n = 1; n <= kFrames; ++n)
            writer.Store(frames()[n - 1], n, -1, -1);
        if (!writer.Finish())
            state.SkipWithError("frames not written");
        const double write = t.nsecsElapsed() * 1e-9;
        written += write;
        ours += write + encode_ours(writer, out.filePath("ours.mkv"), work);

        state.PauseTiming();
        for (const QFileInfo& file : QDir(writer.VideoFrames()->Path()).entryInfoList(QDir::Files))
            bytes += double(file.size());
        const FinalRenderSettings& s = writer.Settings();
        const QList<QStringList> passes = build_encoder_passes(
            s, kW, kH, kFrames,
            EncoderFiles{writer.VideoFrames()->Path(), s.filename, out.filePath("alone.mkv"), "/dev/null"});
        QProcess p;
        QElapsedTimer a;
        a.start();
        p.start(video_encoder_program(), passes[0]);
        p.waitForFinished(-1);
        alone += a.nsecsElapsed() * 1e-9;
        state.ResumeTiming();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["ffmpeg_alone_frames_per_s"] = double(kFrames) * state.iterations() / alone;
    state.counters["overhead_ratio"] = ours / alone;
    // Where our time goes: writing the frames, then our run of the encoder.
    state.counters["write_s"] = written / state.iterations();
    state.counters["encode_s"] = (ours - written) / state.iterations();
    state.counters["alone_s"] = alone / state.iterations();
    // The temporary frames are written for speed; what that costs in disk space.
    state.counters["frame_MB"] = bytes / 1e6 / (double(kFrames) * state.iterations());
}
BENCHMARK(BM_RenderToH264)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
