// Native archive throughput: save and open of a 4000 x 3000 artwork with five fluid layers on one thread
// and on all, against plain deflate / inflate of the same bytes (what "zip -1" and "unzip" do) in the
// same run; typed-array reading and writing in values per second.
#include "archive_test_support.h"

#include "files/archive_zip.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_psd.h"
#include "files/typed_array.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

namespace {

// One layer is 12,000,000 pixels; kLayers is only the default of paint, and the PSD document asks
// for ten.
constexpr int kWidth = 4000, kHeight = 3000, kLayers = 5;

// Paint-like content: smooth washes with a little grain, so that it compresses as paintings do.
void paint(archive_test::TestPainter& p, int layers = kLayers)
{
    for (int l = 0; l < layers; ++l) {
        LayerFluid* layer = p.AddFluid("wash " + std::to_string(l));
        ColorAPremul* px = layer->GetImage()->GetColors();
        // A fixed seed for each layer gives the same pixels in every run, while the grain still
        // differs between layers.
        std::uint32_t seed = 12345u + unsigned(l);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 214013u + 2531011u;
                // Takes three bits from the upper half, giving 0 to 7, because the low bits of
                // such a generator repeat after very short periods.
                const int grain = int((seed >> 16) & 7);
                // The wash runs from 0 to 299 before the grain, so the clamp leaves broad opaque
                // areas. At x = 700, y = 110, layer 1 it is 100 + 10 + 40 = 150, and a grain of 5
                // makes the alpha 155.
                const int a = std::min(255, ((x / 7 + y / 11 + l * 40) % 300) + grain);
                // Scaling by a / 255 keeps each channel at or below alpha, as premultiplied colour
                // requires. With k = 0, x = 300, y = 50 and a = 155 the channel is 110 * 155 / 255
                // = 66.
                const auto c = [&](int k) {
                    return static_cast<unsigned char>(((x / (3 + k) + y / 5) % 256) * a / 255);
                };
                // One row-major index serves the image and the three planes, so the painter must
                // have been made kWidth by kHeight.
                const std::size_t i = std::size_t(y) * kWidth + x;
                px[i] = ColorAPremul(c(0), c(1), c(2), static_cast<unsigned char>(a));
                layer->mpMidA[i] = float(a) * 11.0f + float(grain);
                layer->mpStructure[i] = float((x + y) % 97) * 0.25f;
                layer->mpFlow[i] = static_cast<unsigned char>(a > 200 ? 255 : 0);
            }
    }
}

struct Shared {
    QTemporaryDir dir;
    std::unique_ptr<archive_test::TestPainter> painter;
    QString path;
    // Sum of the payload sizes, used as the byte count by save, open and both yardsticks so that
    // their rates compare directly.
    qint64 rawBytes = 0;
    std::vector<QByteArray> raw; // the entries' payloads, for the yardstick
};

// Builds the document and its archive on the first call and returns the same object afterwards.
// Callers fetch it ahead of their timed loop, which keeps painting and the first save out of the
// figures.
Shared& shared()
{
    static Shared* s = [] {
        auto* made = new Shared;
        Shared& out = *made;
        out.painter = std::make_unique<archive_test::TestPainter>(kWidth, kHeight);
        paint(*out.painter);
        out.path = out.dir.path() + "/bench.tav";
        FileFormatAquarelle(out.painter.get()).Save(out.path, nullptr);
        // The payloads are read back from the archive just saved, so the deflate yardstick works
        // on exactly what the format stored.
        std::vector<archive_test::Entry> entries;
        archive_test::read_entries(out.path, &entries);
        for (auto& e : entries) {
            out.rawBytes += e.data.size();
            out.raw.push_back(e.data);
        }
        return made;
    }();
    return *s;
}

void BM_SaveArtwork(benchmark::State& state)
{
    Shared& s = shared();
    // An argument of 0 means one thread per processor; any other value is the thread count itself.
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    omp_set_num_threads(threads);
    QImage scratch(kWidth, kHeight, QImage::Format_ARGB32);
    for (auto _ : state)
        FileFormatAquarelle(s.painter.get()).Save(s.dir.path() + "/saved.tav", &scratch);
    state.SetBytesProcessed(state.iterations() * s.rawBytes);
    state.counters["threads"] = threads;
}

void BM_OpenArtwork(benchmark::State& state)
{
    Shared& s = shared();
    for (auto _ : state) {
        state.PauseTiming();
        // Each load gets a new painter, so layers from an earlier iteration never add up; making
        // and destroying it stays off the clock.
        auto fresh = std::make_unique<archive_test::TestPainter>(kWidth, kHeight);
        state.ResumeTiming();
        FileFormatAquarelle format(fresh.get());
        std::pair<float, float> size;
        int n, b, u;
        float sampling;
        // The check lies inside the timed part, so the result covers CheckFile and Load together.
        format.CheckFile(s.path, &size, &n, &b, &u, &sampling);
        benchmark::DoNotOptimize(format.Load(s.path));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.rawBytes);
}

// "zip -1": the same payloads deflated at level 1 on one thread.
void BM_Yardstick_Deflate1(benchmark::State& state)
{
    Shared& s = shared();
    for (auto _ : state)
        for (const QByteArray& payload : s.raw) {
            quint32 crc;
            benchmark::DoNotOptimize(deflate_raw(payload, 1, &crc));
        }
    state.SetBytesProcessed(state.iterations() * s.rawBytes);
}

// "unzip": every entry of the archive inflated.
void BM_Yardstick_Inflate(benchmark::State& state)
{
    Shared& s = shared();
    for (auto _ : state) {
        // Declared inside the loop, so allocating and releasing the inflated payloads is timed
        // along with reading the file.
        std::vector<archive_test::Entry> entries;
        benchmark::DoNotOptimize(archive_test::read_entries(s.path, &entries));
    }
    state.SetBytesProcessed(state.iterations() * s.rawBytes);
}

void BM_TypedArrayWrite(benchmark::State& state)
{
    std::vector<float> values(std::size_t(kWidth) * kHeight, 1.5f);
    QByteArray bytes;
    // 12,000,000 values of 4 bytes plus 8 come to 48,000,008 bytes, reserved here so that growing
    // the array does not enter the timing.
    bytes.reserve(int(values.size() * 4 + 8));
    for (auto _ : state) {
        // Resizing to zero keeps the reserved memory, whereas clear() would give it up and make
        // each iteration allocate again.
        bytes.resize(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        write_typed_array<float>(&buffer, values.data(), int(values.size()));
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void BM_TypedArrayRead(benchmark::State& state)
{
    std::vector<float> values(std::size_t(kWidth) * kHeight, 1.5f);
    QBuffer source;
    source.open(QIODevice::WriteOnly);
    write_typed_array<float>(&source, values.data(), int(values.size()));
    const QByteArray bytes = source.data();
    for (auto _ : state) {
        QBuffer buffer;
        // QByteArray shares its data implicitly, so this does not copy the 48 MB in each
        // iteration.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(read_typed_array<float>(&buffer, values.data(), qint64(values.size())));
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

// Layered PSD of ten layers of the same size, and ImageMagick's own convert of that file as the yardstick.
struct PsdShared {
    QTemporaryDir dir;
    std::unique_ptr<archive_test::TestPainter> painter;
    QString path;
};

// Kept apart from shared() so that the ten-layer document is built only once a PSD benchmark runs.
PsdShared& psd_shared()
{
    static PsdShared* s = [] {
        auto* made = new PsdShared;
        made->painter = std::make_unique<archive_test::TestPainter>(kWidth, kHeight);
        paint(*made->painter, 10);
        made->path = made->dir.path() + "/bench.psd";
        FileFormatPsd(made->painter.get()).Save(made->path);
        return made;
    }();
    return *s;
}

void BM_PsdExport(benchmark::State& state)
{
    PsdShared& s = psd_shared();
    for (auto _ : state)
        FileFormatPsd(s.painter.get()).Save(s.dir.path() + "/saved.psd");
}

void BM_PsdImport(benchmark::State& state)
{
    PsdShared& s = psd_shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<archive_test::TestPainter>(kWidth, kHeight);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FileFormatPsd(fresh.get()).Load(s.path));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}

void BM_Yardstick_ConvertPsd(benchmark::State& state)
{
    PsdShared& s = psd_shared();
    for (auto _ : state) {
        QProcess convert;
        convert.start("convert", {s.path, s.dir.path() + "/converted.psd"});
        // -1 removes the default limit of 30 seconds, which a large file could exceed.
        convert.waitForFinished(-1);
        if (convert.exitCode() != 0)
            state.SkipWithError("convert failed");
    }
}

} // namespace

BENCHMARK(BM_PsdExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PsdImport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// The work happens in a child process, whose processor time is not counted for this one, so only
// wall-clock time is meaningful.
BENCHMARK(BM_Yardstick_ConvertPsd)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// The run with 0 comes second, so in registration order the OpenMP setting it leaves behind is the
// full processor count for the benchmarks below.
BENCHMARK(BM_SaveArtwork)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OpenArtwork)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Yardstick_Deflate1)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Yardstick_Inflate)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
// Without UseRealTime the values per second are worked out from processor time, not from
// wall-clock time.
BENCHMARK(BM_TypedArrayWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedArrayRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Declared before the application object, so the folder is removed only after that object is
    // gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // The platform plugin is chosen while the application object is constructed, so this has to be
    // set before it; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
