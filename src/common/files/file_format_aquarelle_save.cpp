#include "files/file_format_aquarelle.h"

#include "core/application_info.h"
#include "core/parameters.h"
#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/file_format_corona.h"
#include "files/stencils_archive.h"
#include "files/typed_array.h"
#include "files/vector_strokes_xml.h"
#include "model/corona/layer_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "model/vector/layer_editable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QTextStream>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

QMutex gHookMutex;
FileFormatAquarelle::EntryHook gEntryHook;

void run_entry_hook(const QString& name)
{
    FileFormatAquarelle::EntryHook hook;
    {
        QMutexLocker lock(&gHookMutex);
        hook = gEntryHook;
    }
    if (hook)
        hook(name);
}

// The steps' words, in the "QObject" context that the engine's messages use.
const char* const kAddImage = QT_TRANSLATE_NOOP("QObject", "Can not add new image to the file.");
const char* const kLayerImage = QT_TRANSLATE_NOOP("QObject", "Can not save layer image.");
const char* const kLayerData = QT_TRANSLATE_NOOP("QObject", "Can not save layer data.");
const char* const kCanvasImage = QT_TRANSLATE_NOOP("QObject", "Can not save canvas image.");
const char* const kLayerImages = QT_TRANSLATE_NOOP("QObject", "Can not write layer images to the file.");

// The texts are marked with QT_TRANSLATE_NOOP("QObject", ...) where they are written.
[[noreturn]] void fail(const char* text)
{
    throw std::runtime_error(tr_qobject(text).toStdString());
}

// A failed write into the archive: what the system said of it goes with the step's words.
[[noreturn]] void fail(ArchiveSaveFile& archive, const char* text)
{
    throw std::runtime_error(with_reason(tr_qobject(text), archive.Reason()).toStdString());
}

// The paper values as the description stores them.
struct PaperValues {
    QString filename;
    ColorA<unsigned char> color;
    bool visible = true;
    float textureStrength = 0.0f;
    float paintTextureStrength = 0.0f;
    float scale = 1.0f;
};

PaperValues read_paper(FluidParams& params)
{
    auto& set = params.GetParameters();
    PaperValues v;
    v.filename = QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
    v.color = set.GetColor(FluidParameterIds::mPaperColor)->GetValue();
    v.visible = set.GetBool(FluidParameterIds::mPaperVisible)->GetValue();
    v.textureStrength = set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
    v.paintTextureStrength = set.GetFloat(FluidParameterIds::plasterShiness)->GetValue();
    v.scale = set.GetFloat(FluidParameterIds::mPaperScale)->GetValue();
    return v;
}

QString bool_text(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// One attribute: a blank, the name, "='", the value and "'".
QString attr(const char* name, const QString& value)
{
    return QStringLiteral(" %1='%2'").arg(QLatin1String(name), value);
}

// One entry after the description: its name, level and the writer of its bytes, which may run on any
// thread (it touches only its own picture and the document's read-only data).
struct EntryJob {
    QString name;
    std::function<void(QIODevice*, QImage*)> produce;
    const char* openFailure = kAddImage;
    const char* writeFailure = kAddImage;
    qint64 estimatedBytes = 0;
};

void encode_picture(const Image& image, QImage* picture, int dotsPerMetre, QIODevice* out,
                    const char* failure)
{
    copy_layer_image_to_qimage(image, picture);
    picture->setDotsPerMeterX(dotsPerMetre);
    picture->setDotsPerMeterY(dotsPerMetre);
    if (!picture->save(out, "PNG", 100))
        fail(failure);
}

template <class T> void encode_map(const T* values, qint64 count, QIODevice* out)
{
    try {
        std::vector<T> zeros;
        if (!values) {
            zeros.assign(std::size_t(count), T());
            values = zeros.data();
        }
        write_typed_array<T>(out, values, int(count));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The device's failure is all the array's writer knows; the archive tells the system's reason.
        fail(kLayerData);
    }
}

// Streams one entry straight into the archive through the shared scratch picture.
void stream_entry(ArchiveSaveFile& archive, const EntryJob& job, QImage* scratch)
{
    run_entry_hook(job.name);
    if (!archive.OpenEntry(job.name, 1))
        fail(archive, job.openFailure);
    try {
        job.produce(archive.GetEntry(), scratch);
    } catch (const std::runtime_error& e) {
        // The encoder only knows that its device refused a write; the file knows why.
        const QString reason = archive.Reason();
        if (reason.isEmpty())
            throw;
        throw std::runtime_error(with_reason(QString::fromStdString(e.what()), reason).toStdString());
    }
    if (!archive.CloseEntry())
        fail(archive, job.writeFailure);
}

// One entry encoded and deflated in memory, waiting for its turn to be written.
struct DeflatedEntry {
    bool ready = false;
    std::exception_ptr error;
    QByteArray bytes;
    quint32 crc = 0;
    qint64 rawSize = 0;
};

void deflate_entry(const EntryJob& job, const QSize& size, DeflatedEntry* result)
{
    try {
        // Reserved up front: a growing buffer would copy itself at every chunk.
        QByteArray bytes;
        bytes.reserve(int(job.estimatedBytes));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(size, QImage::Format_ARGB32);
        if (picture.isNull())
            throw std::bad_alloc();
        job.produce(&buffer, &picture);
        result->rawSize = buffer.size();
        buffer.close();
        result->bytes = deflate_raw(bytes, 1, &result->crc);
    } catch (...) {
        result->error = std::current_exception();
    }
}

// Encodes and deflates jobs[first, end) on all threads and writes them in order. Threads take the next
// entry as soon as they are free, so one large picture does not hold back the entries behind it; the
// thread that finishes the next entry in order writes it and whatever is ready after it.
void write_in_parallel(ArchiveSaveFile& archive, const std::vector<EntryJob>& jobs, std::size_t first,
                       std::size_t end, const QSize& size, int threads)
{
    constexpr qint64 kMaxWaiting = qint64(1) << 30;
    const std::size_t count = end - first;
    std::vector<DeflatedEntry> entries(count);
    std::mutex mutex;
    std::size_t taken = 0;    // entries handed to a thread
    std::size_t written = 0;  // entries written (or the failed one)
    qint64 waitingBytes = 0;  // deflated bytes not yet written
    bool writing = false;     // a thread is writing
    std::exception_ptr error; // the first failure in entry order; no entry is started after it

    auto write_ready = [&](std::unique_lock<std::mutex>& lock) {
        if (writing)
            return;
        writing = true;
        while (!error && written < count && entries[written].ready) {
            DeflatedEntry& entry = entries[written];
            const EntryJob& job = jobs[first + written];
            lock.unlock();
            std::exception_ptr failure;
            try {
                run_entry_hook(job.name);
                if (entry.error)
                    std::rethrow_exception(entry.error);
                if (!archive.WriteDeflatedEntry(job.name, 1, entry.bytes, entry.crc, entry.rawSize))
                    fail(archive, job.writeFailure);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            waitingBytes -= entry.bytes.size();
            entry.bytes = QByteArray();
            if (failure)
                error = failure;
            ++written;
        }
        writing = false;
    };

    // The largest entries start first, so that no large picture is left for the end while the other
    // threads idle; past the memory bound only the lowest entry not yet started is taken, which the
    // writer needs before anything that waits.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return jobs[first + a].estimatedBytes > jobs[first + b].estimatedBytes;
    });
    std::vector<char> started(count, 0);
    std::size_t nextByOrder = 0; // position in order of the first entry that may not be started yet
    std::size_t lowestFree = 0;  // the lowest entry not yet started
    auto take = [&]() {
        std::size_t i;
        if (waitingBytes < kMaxWaiting) {
            while (started[order[nextByOrder]])
                ++nextByOrder;
            i = order[nextByOrder];
        } else {
            i = lowestFree;
        }
        started[i] = 1;
        while (lowestFree < count && started[lowestFree])
            ++lowestFree;
        ++taken;
        return i;
    };

#pragma omp parallel num_threads(int(std::min <std::size_t>(std::size_t(threads), count)))
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!error && taken < count) {
            const std::size_t i = take();
            lock.unlock();
            DeflatedEntry done;
            deflate_entry(jobs[first + i], size, &done);
            lock.lock();
            waitingBytes += done.bytes.size();
            entries[i] = std::move(done);
            entries[i].ready = true;
            write_ready(lock);
        }
        // Whatever finished after the last writer stopped is written by the last thread out.
        write_ready(lock);
    }
    if (error)
        std::rethrow_exception(error);
}

// Entries go out in order. With several threads they are encoded and deflated in memory in parallel;
// one thread, or an entry too large to hold in memory, streams straight into the archive through the
// shared scratch picture.
void write_entries(ArchiveSaveFile& archive, const std::vector<EntryJob>& jobs, QImage* scratch,
                   const QSize& size)
{
    constexpr qint64 kMaxInMemory = qint64(512) << 20;
    const int threads = std::max(1, omp_get_max_threads());
    std::size_t next = 0;
    while (next < jobs.size()) {
        if (threads == 1 || jobs[next].estimatedBytes > kMaxInMemory) {
            stream_entry(archive, jobs[next++], scratch);
            continue;
        }
        std::size_t end = next;
        while (end < jobs.size() && jobs[end].estimatedBytes <= kMaxInMemory)
            ++end;
        write_in_parallel(archive, jobs, next, end, size, threads);
        next = end;
    }
}

} // namespace

QStringList ArtworkSaveReport::Notes() const
{
    QStringList notes;
    if (convertedLayers > 0)
        notes << QCoreApplication::translate("QObject",
                                             "%n layer(s) of another kind were saved as watercolour layers.",
                                             nullptr, convertedLayers);
    if (paperMissing)
        notes << QCoreApplication::translate(
            "QObject", "The paper texture file could not be read; the artwork was saved without it.");
    return notes;
}

FileFormatAquarelle::FileFormatAquarelle(PainterQtInterface* painter) : mpPainter(painter) {}

void FileFormatAquarelle::SetEntryHook(EntryHook hook)
{
    QMutexLocker lock(&gHookMutex);
    gEntryHook = std::move(hook);
}

ArtworkSaveReport FileFormatAquarelle::Save(const QString& path, QImage* scratch)
{
    ArtworkSaveReport report;
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!canvas || !manager || !canvas->GetImage())
        fail(QT_TRANSLATE_NOOP("QObject", "Can not create the file."));
    Fluid* fluid = mpPainter->GetFluid();
    std::unique_ptr<FluidParams> defaults;
    if (!fluid)
        defaults = std::make_unique<FluidParams>();
    const PaperValues paper = read_paper(fluid ? fluid->GetParams() : *defaults);

    const Image& canvasImage = *canvas->GetImage();
    // A scratch picture that does not fit would be read past its end; use a fitting one instead.
    QImage local;
    if (!scratch || scratch->format() != QImage::Format_ARGB32 ||
        scratch->width() != canvasImage.GetWidth() || scratch->height() != canvasImage.GetHeight()) {
        local = QImage(canvasImage.GetWidth(), canvasImage.GetHeight(), QImage::Format_ARGB32);
        if (local.isNull())
            throw std::bad_alloc();
        scratch = &local;
    }
    const int dotsPerMetre = archive_text::dots_per_metre(canvas->mResolution);

    ArchiveSaveFile archive(path);
    if (!archive.Open())
        fail(archive, QT_TRANSLATE_NOOP("QObject", "Can not create the file."));

    // The layers that are stored, in stack order; entries and the current position count only these.
    const int count = manager->GetLayerCount();
    std::vector<LayerBitmap*> saved;
    int activeRank = -1;
    Layer* current = manager->GetCurrentLayer();
    for (int i = 0; i < count; ++i) {
        auto* bitmap = dynamic_cast<LayerBitmap*>(manager->GetLayerByIndex(i));
        if (!bitmap || !bitmap->GetImage())
            continue;
        if (bitmap == current)
            activeRank = int(saved.size());
        saved.push_back(bitmap);
    }
    if (current && activeRank < 0)
        activeRank = 0;

    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();
    QString text;
    std::vector<stencils_archive::Picture> stencilPictures;
    {
        QTextStream out(&text);
        out << "<?xml version='1.0' encoding='UTF-8'?>\n";
        out << "<aquarelle_artwork" << attr("version", QString::number(info.GetVersionNumber()))
            << attr("version_str", archive_text::escape_attribute(info.GetVersionText()))
            << attr("file_format_version", QString::number(info.GetFileFormatVersion())) << ">\n";
        out << "\t<canvas" << attr("width", archive_text::from_float(canvas->mDocumentWidth))
            << attr("height", archive_text::from_float(canvas->mDocumentHeight))
            << attr("units", QString::number(int(canvas->mUnits)))
            << attr("safe_boundary", QString::number(canvas->mSafeBoundary)) << "/>\n";
        out << "\t<paper" << attr("name", archive_text::escape_name(QFileInfo(paper.filename).baseName()))
            << attr("bg_color", archive_text::from_color(paper.color))
            << attr("visibility", bool_text(paper.visible))
            << attr("texture_strength", archive_text::from_float(paper.textureStrength))
            << attr("paint_texture_strength", archive_text::from_float(paper.paintTextureStrength))
            << attr("scale", archive_text::from_float(paper.scale)) << "/>\n";
        out << "\t<layers" << attr("active_pos", QString::number(activeRank)) << ">\n";
        for (std::size_t k = 0; k < saved.size(); ++k) {
            const LayerBitmap* layer = saved[k];
            const auto* editable = dynamic_cast<const LayerEditable*>(layer);
            const bool corona = layer->GetType() == LayerType::CORONA;
            if (layer->GetType() != LayerType::FLUID && !editable && !corona)
                ++report.convertedLayers;
            const QString type = editable ? QStringLiteral("VECTOR")
                                          : (corona ? QStringLiteral("CORONA") : QStringLiteral("FLUID"));
            out << "\t\t<layer" << attr("aquarelle_version", QString::number(info.GetVersionNumber()))
                << attr("type", type) << attr("width", QString::number(layer->GetImage()->GetWidth()))
                << attr("height", QString::number(layer->GetImage()->GetHeight()))
                << attr("opacity", archive_text::from_float(layer->GetOpacity()))
                << attr("visibility", bool_text(layer->IsVisible()))
                << attr("blending_mode",
                        QString::fromStdString(ColorMixMode::ToString(layer->GetBlendingMode())))
                << attr("filename", QStringLiteral("layer%1.png").arg(k))
                << attr("name", archive_text::escape_name(QString::fromStdString(layer->GetName())))
                << attr("locked", bool_text(layer->IsLocked()))
                << attr("locked_alpha", bool_text(layer->IsLockedAlpha()))
                << attr("is_referential", bool_text(layer->IsReferential()));
            // A vector layer keeps its strokes editable.
            if (editable) {
                out << ">\n";
                vector_strokes_xml::write_strokes(out, editable->GetStrokes(), 3, true);
                out << "\t\t</layer>\n";
            } else if (const auto* coronaLayer = dynamic_cast<const LayerCorona*>(layer)) {
                // A corona layer keeps its fields and their keys, so that the next edit renders the
                // same corona again.
                out << ">\n";
                FileFormatCorona::WriteFieldsElements(
                    out, FileFormatCorona::FromFields(*coronaLayer->GetCoronaFields(), keyframe_store()),
                    true);
                out << "\t\t</layer>\n";
            } else {
                out << "/>\n";
            }
        }
        out << "\t</layers>\n";
        // The animation's frames and ranges, so that the corona keys open where they were edited.
        FileFormatCorona::WriteTimelineElement(out, FileFormatCorona::CurrentTimeline());
        // Without a stencils manager (no canvas widget) the element is empty.
        if (!stencils_archive::write_element(mpPainter->GetStencilsManagerInterface().get(), out,
                                             &stencilPictures))
            fail(QT_TRANSLATE_NOOP("QObject", "Can not save stencils."));
        out << "</aquarelle_artwork>\n";
    }

    // The stencils' pictures go before the description, as the stencils element was built.
    for (const stencils_archive::Picture& picture : stencilPictures) {
        run_entry_hook(picture.name);
        if (!archive.OpenEntry(picture.name, -1) ||
            archive.GetEntry()->write(picture.png) != picture.png.size() || !archive.CloseEntry())
            fail(archive, QT_TRANSLATE_NOOP("QObject", "Can not save stencils."));
    }

    run_entry_hook(QStringLiteral("artwork.xml"));
    if (!archive.OpenEntry(QStringLiteral("artwork.xml"), -1))
        fail(archive, QT_TRANSLATE_NOOP("QObject", "Can not write xml to the file."));
    const QByteArray xml = text.toUtf8();
    if (archive.GetEntry()->write(xml) != xml.size() || !archive.CloseEntry())
        fail(archive, QT_TRANSLATE_NOOP("QObject", "Can not write xml to the file."));

    // A paper file that has gone missing must not block saving the painting: it is left out.
    QByteArray paperBytes;
    bool havePaper = false;
    if (!paper.filename.isEmpty()) {
        QFile file(paper.filename);
        if (file.open(QIODevice::ReadOnly)) {
            paperBytes = file.readAll();
            havePaper = file.error() == QFileDevice::NoError;
        }
        report.paperMissing = !havePaper;
    }

    std::vector<EntryJob> jobs;
    for (std::size_t k = 0; k < saved.size(); ++k) {
        LayerBitmap* layer = saved[k];
        const Image* image = layer->GetImage();
        const qint64 n = qint64(image->GetWidth()) * image->GetHeight();
        auto* fluidLayer = layer->GetType() == LayerType::FLUID ? dynamic_cast<LayerFluid*>(layer) : nullptr;
        const bool maps = fluidLayer && fluidLayer->GetMapSize() >= n;
        const float* structure = maps ? fluidLayer->mpStructure.get() : nullptr;
        const float* midA = maps ? fluidLayer->mpMidA.get() : nullptr;
        const unsigned char* flow = maps ? fluidLayer->mpFlow.get() : nullptr;
        jobs.push_back({QStringLiteral("layer%1.png").arg(k),
                        [image, dotsPerMetre](QIODevice* out, QImage* picture) {
                            encode_picture(*image, picture, dotsPerMetre, out, kLayerImage);
                        },
                        kAddImage, kLayerImage, 4 * n + 4096});
        jobs.push_back({QStringLiteral("layer%1_structure.dat").arg(k),
                        [structure, n](QIODevice* out, QImage*) { encode_map<float>(structure, n, out); },
                        kAddImage, kLayerData, 4 * n + 8});
        jobs.push_back({QStringLiteral("layer%1_mida.dat").arg(k),
                        [midA, image, n](QIODevice* out, QImage*) {
                            if (midA) {
                                encode_map<float>(midA, n, out);
                                return;
                            }
                            // A layer without maps opens as a fluid layer: without amounts the engine
                            // would draw its pixels as nothing.
                            std::vector<float> derived(std::size_t(n), 0.0f);
                            const ColorAPremul* px = image->GetColors();
                            for (qint64 i = 0; px && i < n; ++i)
                                derived[std::size_t(i)] = LayerFluid::MidAFromAlpha(px[i].a);
                            encode_map<float>(derived.data(), n, out);
                        },
                        kAddImage, kLayerData, 4 * n + 8});
        jobs.push_back({QStringLiteral("layer%1_flow.dat").arg(k),
                        [flow, n](QIODevice* out, QImage*) { encode_map<unsigned char>(flow, n, out); },
                        kAddImage, kLayerData, n + 8});
    }
    const Image* canvasPicture = &canvasImage;
    jobs.push_back({QStringLiteral("canvas.png"),
                    [canvasPicture, dotsPerMetre](QIODevice* out, QImage* picture) {
                        encode_picture(*canvasPicture, picture, dotsPerMetre, out, kCanvasImage);
                    },
                    kAddImage, kCanvasImage,
                    4 * qint64(canvasImage.GetWidth()) * canvasImage.GetHeight() + 4096});
    if (havePaper)
        jobs.push_back({QStringLiteral("paper.png"),
                        [&paperBytes](QIODevice* out, QImage*) {
                            if (out->write(paperBytes) != paperBytes.size())
                                fail(kLayerImages);
                        },
                        kAddImage, kLayerImages, paperBytes.size()});
    write_entries(archive, jobs, scratch, QSize(canvasImage.GetWidth(), canvasImage.GetHeight()));

    run_entry_hook(QString());
    if (!archive.Commit(QStringLiteral("Created in ") + info.GetApplicationName()))
        fail(archive, QT_TRANSLATE_NOOP("QObject", "Can not close the file."));
    return report;
}
