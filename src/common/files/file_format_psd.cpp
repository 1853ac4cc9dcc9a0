#include "files/file_format_psd.h"

#include "core/array_limits.h"
#include "core/file_utils.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/file_format_aquarelle.h"
#include "files/psd_blend_modes.h"
#include "files/psd_export_pixels.h"
#include "files/psd_layer_records.h"
#include "model/fluid/fluid.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/image/picture_file_end.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <Magick++.h>

static_assert(MAGICKCORE_QUANTUM_DEPTH == 16, "the pixel conversions assume ImageMagick's Q16 build");

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Unable to open the file '%1'.")).arg(path));
    if (file.size() > FileFormatPsd::kMaxFileBytes)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The file '%1' is too large to open.")).arg(path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Unable to read the file '%1'.")).arg(path));
    return bytes;
}

void check_library_limits(qint64 width, qint64 height, int pictures);

// The picture size from a PSD header, checked before the library allocates anything: a size no canvas
// can have, then one beyond the library's own limits (its reader fails on those with a text about its
// pixel cache).
void check_psd_header(const QByteArray& bytes, const QString& path)
{
    if (bytes.size() < 26 || !bytes.startsWith("8BPS"))
        return; // not a PSD: the library's PSD reader refuses it
    const auto u = [&](int at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(bytes[at + i]);
        return v;
    };
    const quint64 rows = u(14, 4), cols = u(18, 4), depth = u(22, 2), mode = u(24, 2);
    if (depth != 8)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject",
                                          "Only 8-bit images are supported. The selected image is %1-bit."))
                 .arg(depth));
    // 1 grey, 3 RGB; indexed, CMYK, Lab and the rest are not supported.
    if (mode != 1 && mode != 3)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Only RGB and grayscale images are supported.")));
    // No side is no picture: the header is damaged, whatever the other side says. Unnamed: the message
    // around it names the file.
    if (rows == 0 || cols == 0)
        fail(tr_qobject(
            QT_TRANSLATE_NOOP("QObject", "The file is damaged: its picture has no width or no height.")));
    // A side no canvas can have is refused whatever the pixel count, before the document goes.
    if (rows > quint64(kMaxCanvasSide) || cols > quint64(kMaxCanvasSide) ||
        !fluid_grids_fit(int(cols), int(rows)))
        throw picture_too_large(path, std::int64_t(cols), std::int64_t(rows));
    check_library_limits(qint64(cols), qint64(rows), 1);
}

// The library's errors in the user's words. Data of a PSD (its signature) that do not decode are damaged;
// anything else is told as the library reports it (a TIFF named .psd is no damaged PSD).
template <class F> auto guarded(F&& f, bool psd = false) -> decltype(f())
{
    const auto reported = [](const Magick::Exception& e) {
        return std::runtime_error(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The image library reported: %1"))
                                      .arg(QString::fromUtf8(e.what()))
                                      .toStdString());
    };
    try {
        return f();
    } catch (const Magick::ErrorCorruptImage& e) {
        if (!psd)
            throw reported(e);
        fail(picture_damaged_reason());
    } catch (const Magick::WarningCorruptImage& e) {
        if (!psd)
            throw reported(e);
        fail(picture_damaged_reason());
    } catch (const Magick::Exception& e) {
        throw reported(e);
    }
}

// The library's PSD reader only, whatever the bytes look like: a reader it would pick by their content
// (TIFF) takes over libtiff's error handlers for the whole process and leaves them on freed state, so a
// later TIFF error in Qt's own reader aborts the program.
const char* const kPsdReader = "PSD";

std::list<Magick::Image> read_images(const QByteArray& bytes)
{
    std::list<Magick::Image> images;
    Magick::Blob blob(bytes.constData(), std::size_t(bytes.size()));
    Magick::ReadOptions options;
    MagickCore::CopyMagickString(options.imageInfo()->magick, kPsdReader, MaxTextExtent);
    Magick::readImages(&images, blob, options);
    return images;
}

QString artifact(Magick::Image& image, const char* key)
{
    const char* v = MagickCore::GetImageArtifact(image.image(), key);
    return v ? QString::fromUtf8(v) : QString();
}

void set_artifact(Magick::Image& image, const char* key, const QString& value)
{
    MagickCore::SetImageArtifact(image.image(), key, value.toUtf8().constData());
}

// What the writer needs on every picture: 8 bits, big-endian keys, and colour kept even when the
// flattened picture happens to be grey.
void prepare_for_writing(Magick::Image& image)
{
    image.depth(8);
    image.endian(Magick::MSBEndian);
    image.attribute("colorspace:auto-grayscale", "false");
}

// The paper's values as the paper picture's mark holds them: the length of a text of "key=value" lines
// (the native archive's paper attributes), the text, then the paper texture's file, so that the file
// opens on the paper it was painted on, wherever it is opened.
QByteArray paper_mark_data(Fluid* fluid)
{
    if (!fluid)
        return QByteArray();
    auto& set = fluid->GetParams().GetParameters();
    const QString filename =
        QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
    QString text;
    const auto line = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    line("name", QFileInfo(filename).completeBaseName());
    line("bg_color", archive_text::from_color(set.GetColor(FluidParameterIds::mPaperColor)->GetValue()));
    line("texture_strength",
         archive_text::from_float(set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue()));
    line("paint_texture_strength",
         archive_text::from_float(set.GetFloat(FluidParameterIds::plasterShiness)->GetValue()));
    line("scale", archive_text::from_float(set.GetFloat(FluidParameterIds::mPaperScale)->GetValue()));
    const QByteArray utf8 = text.toUtf8();
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = char((quint32(utf8.size()) >> (24 - 8 * i)) & 0xff);
    data += utf8;
    // A texture that cannot be read leaves the file without it: the values still go.
    QFile texture(filename);
    if (!filename.isEmpty() && texture.size() <= FileFormatAquarelle::kMaxPaperBytes &&
        texture.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = texture.readAll();
        if (texture.error() == QFileDevice::NoError)
            data += bytes;
    }
    return data;
}

// A layer's opacity byte as the percentage it was typed as: the whole percent that the writers' rules
// (this program truncates, others round) give this byte, else the byte's own fraction.
float opacity_from_byte(int byte)
{
    byte = std::max(0, std::min(byte, 255));
    const int percent = int(std::lround(double(byte) * 100.0 / 255.0));
    const float value = float(percent) / 100.0f;
    if (int(255.0f * value) == byte || int(std::lround(255.0 * double(percent) / 100.0)) == byte)
        return value;
    return float(byte) * (1.0f / 255.0f);
}

} // namespace

void init_magick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The program's own memory budget; the system's policy may still set lower maximums.
        Settings settings;
        const std::uint64_t budget = settings.ValueUInt64(QStringLiteral("memory"), 1ull << 30);
        Magick::ResourceLimits::memory(budget);
        Magick::ResourceLimits::map(budget * 2);
        // One thread for the library's own loops. It sizes them from this limit, taken here from the
        // starting thread's OpenMP team, but sizes each picture's pixel cache from the team of the
        // thread that makes the picture; our threads resize their teams to the load, and a loop wider
        // than its picture's cache aborts the program.
        Magick::ResourceLimits::thread(1);
    });
}

namespace {

// A picture beyond what the library may allocate fails inside it with a text about cache resources;
// say it in the user's terms before that.
void check_library_limits(qint64 width, qint64 height, int pictures)
{
    const quint64 area = quint64(width) * quint64(height);
    const quint64 maxArea = Magick::ResourceLimits::area();
    const quint64 maxWidth = Magick::ResourceLimits::width(), maxHeight = Magick::ResourceLimits::height();
    if ((maxWidth && quint64(width) > maxWidth) || (maxHeight && quint64(height) > maxHeight) ||
        (maxArea && area > maxArea))
        fail(QCoreApplication::translate("QObject", "The picture (%1 x %2) is larger than the image library "
                                                    "allows (%3 x %4, %5 megapixels).")
                 .arg(width)
                 .arg(height)
                 .arg(maxWidth)
                 .arg(maxHeight)
                 .arg(maxArea / 1000000));
    (void)pictures;
}

} // namespace

QStringList PsdSaveReport::Notes() const
{
    QStringList notes;
    if (!normalisedLayers.isEmpty())
        notes << tr_qobject(
                     QT_TRANSLATE_NOOP(
                         "QObject",
                         "PSD has no blend mode for these layers; they were saved as normal layers: %1"))
                     .arg(normalisedLayers.join(QStringLiteral(", ")));
    return notes;
}

FileFormatPsd::FileFormatPsd(PainterQtInterface* painter) : mpPainter(painter) {}

bool FileFormatPsd::Ping(const QString& path, QSize* size, PsdPing* layout)
{
    init_magick();
    const QByteArray bytes = read_file(path);
    check_psd_header(bytes, path);
    if (layout) {
        *layout = PsdPing();
        std::vector<PsdLayerRecord> records;
        psd_read_layer_records(bytes, &records);
        // The merged picture, then every record's own; the library drops only empty ones.
        const quint64 w = bytes.size() >= 26
                              ? quint64(quint8(bytes[18])) << 24 | quint64(quint8(bytes[19])) << 16 |
                                    quint64(quint8(bytes[20])) << 8 | quint8(bytes[21])
                              : 0;
        const quint64 h = bytes.size() >= 26
                              ? quint64(quint8(bytes[14])) << 24 | quint64(quint8(bytes[15])) << 16 |
                                    quint64(quint8(bytes[16])) << 8 | quint8(bytes[17])
                              : 0;
        std::uint64_t pixels = w * h;
        int layers = 0;
        for (const PsdLayerRecord& r : records) {
            if (r.IsEmpty())
                continue;
            pixels += quint64(qint64(r.right) - r.left) * quint64(qint64(r.bottom) - r.top);
            layers += r.isPaper ? 0 : 1;
        }
        layout->layers = std::max(layers, 1);
        layout->decodedBytes = pixels * 8;
    }
    return guarded(
        [&] {
            Magick::Image image;
            image.magick(kPsdReader);
            image.ping(Magick::Blob(bytes.constData(), std::size_t(bytes.size())));
            if (size)
                *size = QSize(int(image.columns()), int(image.rows()));
            return true;
        },
        bytes.startsWith("8BPS"));
}

QPixmap FileFormatPsd::LoadPreview(const QString& path)
{
    init_magick();
    try {
        const QByteArray bytes = read_file(path);
        check_psd_header(bytes, path);
        std::list<Magick::Image> images = read_images(bytes);
        if (images.empty() || images.front().depth() != 8)
            return QPixmap();
        Magick::Image& first = images.front();
        const int w = int(first.columns()), h = int(first.rows());
        QImage picture(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            const Magick::PixelPacket* row = first.getConstPixels(0, y, std::size_t(w), 1);
            QRgb* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = first.matte() ? 255 - psd_to_byte(row[x].opacity) : 255;
                out[x] =
                    qRgba(psd_to_byte(row[x].red), psd_to_byte(row[x].green), psd_to_byte(row[x].blue), a);
            }
        }
        return QPixmap::fromImage(picture);
    } catch (const std::exception&) {
        return QPixmap();
    }
}

// A file's layers, decoded and checked, before any document holds them.
struct PsdLayers {
    struct Layer {
        Magick::Image image;
        ColorMixMode::Enum mode;
        // The layer's opacity as the user typed it, and the fraction the library multiplied into the
        // pixels' alpha (the byte's own), which Apply takes out again.
        float opacity;
        float pixelOpacity;
        bool visible;
        std::string name;
    };
    std::vector<Layer> layers;
    // The paper's visibility when the file holds the program's own paper picture.
    std::optional<bool> paperVisible;
    // The paper's values its mark holds (paper_mark_data); empty in files of the first version.
    QByteArray paperData;
};

bool FileFormatPsd::HoldsPaper(const PsdLayers& read)
{
    return read.paperVisible.has_value();
}

std::shared_ptr<PsdLayers> FileFormatPsd::Read(const QString& path)
{
    init_magick();
    const QByteArray bytes = read_file(path);
    check_psd_header(bytes, path);
    // Cut short, the library's reader fails with a text of its own, or fills what is missing. Told when
    // the layers are read, after the size and the memory the file's header and records declare.
    if (psd_cut_short(bytes))
        fail(picture_damaged_reason());
    const bool psd = bytes.startsWith("8BPS");
    std::list<Magick::Image> images = guarded([&] { return read_images(bytes); }, psd);
    if (images.size() > 1)
        images.pop_front();
    if (int(images.size()) > kMaxLayers)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The file '%1' has more layers than %2 can open."))
                 .arg(path)
                 .arg(kMaxLayers));

    // The library's reading of blend mode, opacity and visibility is lossy; the records themselves say
    // them exactly when they line up with the pictures (the library drops empty layers).
    std::vector<PsdLayerRecord> records;
    std::vector<PsdLayerRecord> used;
    if (psd_read_layer_records(bytes, &records)) {
        std::vector<PsdLayerRecord> nonEmpty;
        for (const auto& r : records)
            if (!r.IsEmpty())
                nonEmpty.push_back(r);
        if (nonEmpty.size() == images.size())
            used = nonEmpty;
        else if (records.size() == images.size())
            used = records;
    }

    auto read = std::make_shared<PsdLayers>();
    // The paper picture this program writes below the layers is the canvas's paper, not a layer: read as
    // one it came back as an opaque layer over the paper, and again at every save. Its mark is in the
    // first record, which holds it whether or not the later records line up with the pictures; the
    // library keeps it as the first picture, being never empty, so its place and size must be the record's.
    if (!records.empty() && records.front().isPaper && !images.empty()) {
        const PsdLayerRecord& paper = records.front();
        Magick::Image& first = images.front();
        const Magick::Geometry page = first.page();
        if (!paper.IsEmpty() && page.xOff() == paper.left && page.yOff() == paper.top &&
            int(first.columns()) == paper.right - paper.left &&
            int(first.rows()) == paper.bottom - paper.top) {
            read->paperVisible = paper.IsVisible();
            read->paperData = paper.paperData;
            if (!used.empty())
                used.erase(used.begin());
            images.pop_front();
        }
    }

    read->layers.reserve(images.size());
    std::size_t index = 0;
    for (Magick::Image& image : images) {
        if (image.depth() != 8)
            fail(tr_qobject(QT_TRANSLATE_NOOP(
                                "QObject", "Only 8-bit images are supported. The selected image is %1-bit."))
                     .arg(image.depth()));
        PsdLayers::Layer layer{image, ColorMixMode::Enum(), 1.0f, 1.0f, true, std::string()};
        int byte = 255;
        if (!used.empty()) {
            const PsdLayerRecord& r = used[index];
            layer.mode = psd_blend_key_to_mix_mode(QString::fromLatin1(r.blendKey));
            byte = r.opacity;
            layer.visible = r.IsVisible();
        } else {
            layer.mode = composite_operator_to_mix_mode(image.compose());
            const QString o = artifact(image, "psd:layer.opacity");
            bool ok = false;
            const double v = o.toDouble(&ok);
            if (ok && std::isfinite(v))
                byte = psd_to_byte(v);
            layer.visible = artifact(image, "psd:layer.invisible") != QLatin1String("true");
        }
        layer.opacity = opacity_from_byte(byte);
        layer.pixelOpacity = float(std::max(0, std::min(byte, 255))) * (1.0f / 255.0f);
        layer.name = !used.empty() && !used[index].name.isEmpty() ? used[index].name.toStdString()
                                                                  : std::string(image.label());
        // Every row is fetched here, so that a layer whose pixels do not decode refuses the file while
        // the document the user had is still there.
        const int cols = int(image.columns()), rows = int(image.rows());
        for (int r = 0; r < rows; ++r)
            if (!guarded([&] { return image.getConstPixels(0, r, std::size_t(cols), 1); }, psd))
                fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Unable to load the artwork.")));
        ++index;
        read->layers.push_back(std::move(layer));
    }
    return read;
}

bool FileFormatPsd::Load(const QString& path)
{
    return Apply(*Read(path));
}

bool FileFormatPsd::Apply(PsdLayers& read)
{
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!manager)
        return false;
    if (read.paperVisible)
        if (Fluid* fluid = mpPainter->GetFluid()) {
            auto& set = fluid->GetParams().GetParameters();
            set.GetBool(FluidParameterIds::mPaperVisible)->SetValue(*read.paperVisible);
            ApplyPaper(read.paperData);
        }
    int lastId = -1;
    for (PsdLayers::Layer& entry : read.layers) {
        Magick::Image& image = entry.image;
        const float opacity = entry.pixelOpacity;
        auto* layer = static_cast<LayerFluid*>(
            manager->CreateNewLayer(LayerType::FLUID, ColorA<unsigned char>(0, 0, 0, 0)));
        layer->mParameters.GetEnum(LayerParameterIds::BLENDING_MODE)->SetValue(int(entry.mode));
        layer->SetOpacity(entry.opacity);
        layer->SetVisible(entry.visible);
        layer->SetName(entry.name);
        const Magick::Geometry page = image.page();
        const long long ox = (long long)page.xOff(), oy = (long long)page.yOff();
        Image& target = *layer->GetImage();
        const int tw = target.GetWidth(), th = target.GetHeight();
        const int cols = int(image.columns()), rows = int(image.rows());
        const bool matte = image.matte();
        ColorAPremul* out = target.GetColors();
        for (int r = 0; r < rows; ++r) {
            const long long ty = oy + r;
            if (ty < 0 || ty >= th)
                continue;
            const Magick::PixelPacket* row = image.getConstPixels(0, r, std::size_t(cols), 1);
            if (!row)
                continue;
            for (int c = 0; c < cols; ++c) {
                const long long tx = ox + c;
                if (tx < 0 || tx >= tw)
                    continue;
                const int read = matte ? 255 - psd_to_byte(row[c].opacity) : 255;
                // The reader multiplied the layer opacity into the alpha: take it out again.
                int a = opacity > 0.0f ? int(double(read) / double(opacity) + 0.5) : read;
                a = std::min(255, std::max(0, a));
                const float k = float(a) * (1.0f / 255.0f);
                const auto pre = [&](MagickCore::Quantum q) {
                    return static_cast<unsigned char>(std::min(float(psd_to_byte(q)) * k + 0.5f, float(a)));
                };
                out[std::size_t(ty) * tw + tx] = ColorAPremul(pre(row[c].blue), pre(row[c].green),
                                                              pre(row[c].red), static_cast<unsigned char>(a));
            }
        }
        target.NotifyChanged(BoundingBox<int>(0, 0, tw - 1, th - 1));
        layer->UpdateMidAFromImage();
        manager->AddLayer(layer, 0);
        lastId = layer->GetId();
    }
    // The last one inserted, now on top, is current; made so once, not per layer.
    if (lastId >= 0)
        manager->SetCurrentLayerById(lastId, true);
    if (manager->GetCurrentLayer())
        manager->RedrawCurrentLayer();
    return true;
}

void FileFormatPsd::ApplyPaper(const QByteArray& data)
{
    Fluid* fluid = mpPainter ? mpPainter->GetFluid() : nullptr;
    // A mark without values (the first version) leaves the paper in use: its grain is closer to the
    // paper picture than none.
    if (!fluid || data.size() < 4)
        return;
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 length = (qint64(d[0]) << 24) | (qint64(d[1]) << 16) | (qint64(d[2]) << 8) | d[3];
    if (length > data.size() - 4)
        return;
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(data.mid(4, int(length))).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1Char('='));
        if (at > 0)
            values.insert(line.left(at), line.mid(at + 1));
    }
    auto& set = fluid->GetParams().GetParameters();
    if (values.contains(QStringLiteral("bg_color")))
        set.GetColor(FluidParameterIds::mPaperColor)->SetValue(archive_text::to_color(values["bg_color"]));
    const auto number = [&](const char* key, FluidParameterIds::Enum id) {
        ParameterFloat* parameter = set.GetFloat(id);
        const float v = archive_text::to_float(values.value(QLatin1String(key)), parameter->GetValue());
        if (std::isfinite(v))
            parameter->SetValueOutClamped(v);
    };
    number("texture_strength", FluidParameterIds::renderPaperMultiplier);
    number("paint_texture_strength", FluidParameterIds::plasterShiness);
    number("scale", FluidParameterIds::mPaperScale);
    const QByteArray texture = data.mid(int(4 + length));
    if (!texture.isEmpty())
        FileFormatAquarelle(mpPainter).SavePaper(texture, values.value(QStringLiteral("name")));
}

PsdSaveReport FileFormatPsd::Save(const QString& path)
{
    init_magick();
    PsdSaveReport report;
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!canvas || !manager || !canvas->GetImage())
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Can not create the file.")));
    Fluid* fluid = mpPainter->GetFluid();
    const BoundingBox<int> box = canvas->GetSafeBox();
    const int w = std::max(0, box.x1 - box.x0 + 1), h = std::max(0, box.y1 - box.y0 + 1);
    if (w == 0 || h == 0)
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The picture is empty.")));
    const int resolution = int(canvas->mResolution);
    check_library_limits(w, h, manager->GetLayerCount() + 2);

    struct Written {
        QByteArray key;
        int opacity;
        bool visible;
        QString name;
    };
    std::vector<Written> fields;
    QByteArray bytes = guarded([&] {
        std::list<Magick::Image> images;
        images.emplace_back(Magick::Geometry(std::size_t(w), std::size_t(h)), Magick::Color(0, 0, 0));
        // With its alpha, as the canvas shows it: without, a hidden paper's clear ground reads black.
        copy_composite_to_magick(*canvas->GetImage(), &images.back(), resolution, box);

        const bool paperVisible =
            fluid ? fluid->GetParams().GetParameters().GetBool(FluidParameterIds::mPaperVisible)->GetValue()
                  : true;
        images.emplace_back(Magick::Geometry(std::size_t(w), std::size_t(h)), Magick::Color(0, 0, 0));
        {
            Magick::Image& paper = images.back();
            paper.label(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Canvas")).toStdString());
            paper.image()->compose = MagickCore::OverCompositeOp;
            paper.matte(true);
            set_artifact(paper, "psd:layer.visible", paperVisible ? "1" : "0");
            Image picture;
            make_paper_picture(fluid, box, &picture);
            copy_image_to_magick(picture, &paper, resolution, BoundingBox<int>(0, 0, w - 1, h - 1));
        }
        fields.push_back(
            {QByteArray("norm"), 255, paperVisible, tr_qobject(QT_TRANSLATE_NOOP("QObject", "Canvas"))});

        for (int i = manager->GetLayerCount() - 1; i >= 0; --i) {
            auto* layer = dynamic_cast<LayerBitmap*>(manager->GetLayerByIndex(i));
            if (!layer || !layer->GetImage())
                continue;
            images.emplace_back(Magick::Geometry(std::size_t(w), std::size_t(h)), Magick::Color(0, 0, 0));
            Magick::Image& picture = images.back();
            picture.label(layer->GetName());
            const int opacity = int(255.0f * std::max(0.0f, std::min(layer->GetOpacity(), 1.0f)));
            const int mode = int(layer->GetBlendingMode());
            // The library would divide the pixels' alpha by a layer opacity given here; the opacity byte is
            // written into the record afterwards instead, and the pixels keep the layer's own alpha.
            set_artifact(picture, "psd:layer.opacity", QStringLiteral("65535"));
            set_artifact(picture, "psd:layer.visible", layer->IsVisible() ? "1" : "0");
            picture.image()->compose = mix_mode_to_composite_operator(mode);
            picture.matte(true);
            // The layer's own pixels: the paper texture is a picture of its own, and shading the layers
            // with it too changed every pixel by the texture again at each save of an opened file.
            copy_image_to_magick(*layer->GetImage(), &picture, resolution, box);
            fields.push_back({mix_mode_to_psd_blend_key(mode), opacity, layer->IsVisible(),
                              QString::fromStdString(layer->GetName())});
            if (!psd_keeps_mix_mode(mode))
                report.normalisedLayers << QString::fromStdString(layer->GetName());
        }
        for (Magick::Image& image : images)
            prepare_for_writing(image);
        images.front().magick("PSD");
        Magick::Blob blob;
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
    });

    // Blend keys, opacity and visibility exactly as the document has them.
    std::vector<PsdLayerRecord> records;
    if (!psd_read_layer_records(bytes, &records) || records.size() != fields.size())
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The image library wrote an unexpected PSD file.")));
    for (std::size_t i = 0; i < records.size(); ++i)
        psd_patch_layer_record(&bytes, records[i], fields[i].key, fields[i].opacity, fields[i].visible);
    QStringList names;
    for (const Written& f : fields)
        names << f.name;
    // Record 0, the first written, is the paper.
    if (!psd_add_unicode_names(&bytes, names) || !psd_mark_paper_record(&bytes, 0, paper_mark_data(fluid)))
        fail(tr_qobject(QT_TRANSLATE_NOOP("QObject", "The image library wrote an unexpected PSD file.")));

    QString reason;
    if (!write_whole_file(path, bytes, &reason))
        fail(with_reason(tr_qobject(QT_TRANSLATE_NOOP("QObject", "Can not create the file.")), reason));
    return report;
}
