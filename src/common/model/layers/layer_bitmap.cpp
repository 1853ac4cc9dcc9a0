#include "model/layers/layer_bitmap.h"

#include "core/dbg.h"
#include "core/parameter_types.h"
#include "core/settings.h"
#include "model/image/blend_pixel.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/layers/layer_record.h"

#include <QDataStream>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

std::unique_ptr<Image>& referential_icon()
{
    static std::unique_ptr<Image> icon;
    return icon;
}

// Our own 16 x 16 mark for a referential layer, used when the resource is not built in.
QImage draw_referential_icon()
{
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20, 230), 1.5));
    painter.setBrush(QColor(250, 200, 40, 240));
    painter.drawEllipse(QRectF(2.0, 2.0, 12.0, 12.0));
    painter.setBrush(QColor(20, 20, 20, 230));
    painter.drawEllipse(QRectF(6.0, 6.0, 4.0, 4.0));
    return picture;
}

void load_referential_icon()
{
    if (referential_icon())
        return;
    QImage picture(QStringLiteral(":/icons/16x16/referential.png"));
    if (picture.isNull())
        picture = draw_referential_icon();
    auto icon = std::make_unique<Image>(picture.width(), picture.height());
    qimage_to_layer_image(picture, icon.get(), BoundingBox<int>(), 0, 0);
    referential_icon() = std::move(icon);
}

ParameterFloat* opacity_parameter(Layer& layer)
{
    QMutexLocker lock(&layer.mParameters.GetMutex().mutex);
    return static_cast<ParameterFloat*>(layer.mParameters.Get(LayerParameterIds::OPACITY));
}

ParameterBool* bool_parameter(Layer& layer, LayerParameterIds::Enum id)
{
    QMutexLocker lock(&layer.mParameters.GetMutex().mutex);
    return static_cast<ParameterBool*>(layer.mParameters.Get(id));
}

unsigned char premultiply_channel(unsigned char c, unsigned char a)
{
    const float k = float(a) * 0.003921569f;
    float t = float(c) * k + 0.5f;
    if (t > float(a))
        t = float(a);
    return static_cast<unsigned char>(t);
}

} // namespace

// ------------------------------------------------------------------------------------- picture exchange

void copy_layer_image_to_qimage(const Image& image, QImage* picture)
{
    if (!picture || picture->isNull())
        throw std::bad_alloc();
    const QImage::Format format = picture->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        throw std::runtime_error(QStringLiteral("Invalid image format (%1).").arg(int(format)).toStdString());
    const int w = std::min(image.GetWidth(), picture->width());
    const int h = std::min(image.GetHeight(), picture->height());
    const unsigned char* src = image.GetPixels();
    for (int y = 0; y < h; ++y) {
        unsigned char* out = picture->scanLine(y);
        const unsigned char* in = src + std::size_t(y) * image.GetWidth() * 4;
        for (int x = 0; x < w; ++x, in += 4, out += 4) {
            if (format == QImage::Format_ARGB32) {
                // Rounded: read back through premultiply_channel every pixel comes back as it was.
                for (int c = 0; c < 3; ++c)
                    out[c] = unpremultiplied_byte(in[c], in[3]);
                out[3] = in[3];
            } else {
                std::copy(in, in + 4, out);
            }
        }
    }
}

void qimage_to_layer_image(const QImage& source, Image* image, BoundingBox<int> box, int dstX, int dstY)
{
    if (source.isNull() || !image)
        throw std::bad_alloc();
    QImage converted;
    const QImage* picture = &source;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32 &&
        source.format() != QImage::Format_ARGB32_Premultiplied) {
        converted = source.convertToFormat(QImage::Format_ARGB32);
        picture = &converted;
    }
    if (box.IsEmpty())
        box = BoundingBox<int>(0, 0, picture->width() - 1, picture->height() - 1);
    box = box.Intersected(BoundingBox<int>(0, 0, picture->width() - 1, picture->height() - 1));
    if (box.IsEmpty())
        return;
    const QImage::Format format = picture->format();
    unsigned char* dst = image->GetPixels();
    const int iw = image->GetWidth(), ih = image->GetHeight();
    BoundingBox<int> written;
    for (int y = box.y0; y <= box.y1; ++y) {
        const int ty = dstY + (y - box.y0);
        if (ty < 0 || ty >= ih)
            continue;
        const unsigned char* in = picture->constScanLine(y);
        for (int x = box.x0; x <= box.x1; ++x) {
            const int tx = dstX + (x - box.x0);
            if (tx < 0 || tx >= iw)
                continue;
            const unsigned char* p = in + std::size_t(x) * 4;
            unsigned char* q = dst + (std::size_t(ty) * iw + tx) * 4;
            if (format == QImage::Format_ARGB32_Premultiplied) {
                std::copy(p, p + 4, q);
            } else {
                const unsigned char a = format == QImage::Format_RGB32 ? 255 : p[3];
                for (int c = 0; c < 3; ++c)
                    q[c] = premultiply_channel(p[c], a);
                q[3] = a;
            }
            written.Add(tx, ty);
        }
    }
    if (!written.IsEmpty())
        image->NotifyChanged(written);
}

// ------------------------------------------------------------------------------------------ the layer

LayerBitmap::LayerBitmap(int width, int height, int id) : Layer(LayerType::BITMAP, id)
{
    Init(width, height);
    SetupCallbacks();
}

LayerBitmap::LayerBitmap(int id) : LayerBitmap(0, 0, id) {}

LayerBitmap::~LayerBitmap()
{
    mAlive.reset();
    mpThumbnail.reset();
    mpImage.reset();
}

const Image* LayerBitmap::GetReferentialIcon()
{
    return referential_icon().get();
}

void LayerBitmap::ThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight)
{
    const int m = std::max(width, height);
    if (m <= 0) {
        *thumbWidth = *thumbHeight = 1;
        return;
    }
    const float s = 56.0f / float(m);
    *thumbWidth = std::max(1, int(float(width) * s));
    *thumbHeight = std::max(1, int(float(height) * s));
}

void LayerBitmap::Init(int width, int height)
{
    CreateImages(width, height);
    load_referential_icon();
    std::weak_ptr<int> alive = mAlive;
    mpImage->AddChangedCallback(
        thread(),
        [this, alive](const BoundingBox<int>&) {
            if (!alive.expired())
                mThumbnailDirty = true;
        },
        true);
}

void LayerBitmap::CreateImages(int width, int height)
{
    int tw, th;
    ThumbnailSize(width, height, &tw, &th);
    auto image = std::make_unique<Image>(width, height);
    auto thumbnail = std::make_unique<Image>(tw, th);
    mpImage = std::move(image);
    mpThumbnail = std::move(thumbnail);
}

void LayerBitmap::ResizeImages(int width, int height)
{
    int tw, th;
    ThumbnailSize(width, height, &tw, &th);
    mpThumbnail->Resize(tw, th);
    mpImage->Resize(width, height);
}

void LayerBitmap::SetupCallbacks()
{
    QThread* own = thread();
    std::weak_ptr<int> alive = mAlive;
    mpImage->AddChangedCallback(
        own,
        [this, alive](const BoundingBox<int>&) {
            if (!alive.expired())
                mChangedCallbacks.Process("");
        },
        true);
    for (Parameter* p : GetParameterList())
        p->AddCallback(
            own, [this](Parameter*) { mChangedCallbacks.Process(""); }, true);
    ParameterBool* referential = bool_parameter(*this, LayerParameterIds::IS_REFERENTIAL);
    referential->AddTypedCallback(
        own,
        [this](ParameterBool* p) {
            SetLocked(p->GetValue());
            UpdateThumbnail();
        },
        true);
}

void LayerBitmap::Update()
{
    UpdateTargetVars();
    if (mThumbnailDirty) {
        UpdateThumbnail();
        mThumbnailDirty = false;
    }
}

bool LayerBitmap::UpdateTargetVars()
{
    ParameterFloat* opacity = opacity_parameter(*this);
    if (opacity->Changed())
        mpImage->SetOpacity(opacity->GetValue());
    return Layer::UpdateTargetVars();
}

void LayerBitmap::NotifyWholeChanged()
{
    NotifyChanged(BoundingBox<int>(0, 0, mpImage->GetWidth() - 1, mpImage->GetHeight() - 1));
}

void LayerBitmap::NotifyChanged(BoundingBox<int> box)
{
    mpImage->NotifyChanged(box);
}

void LayerBitmap::Clear()
{
    mpImage->Fill(ColorAPremul(0, 0, 0, 0));
    NotifyWholeChanged();
}

void LayerBitmap::UpdateThumbnail()
{
    Image& thumb = *mpThumbnail;
    const Image& image = *mpImage;
    const int tw = thumb.GetWidth(), th = thumb.GetHeight();
    const int iw = image.GetWidth(), ih = image.GetHeight();
    const float f = float(std::max(iw, ih)) * 0.017857144f;
    ColorAPremul* out = thumb.GetColors();
    const ColorAPremul* in = image.GetColors();
    if (out && in) {
        for (int y = 0; y < th; ++y) {
            const int sy = int(float(y) * f);
            if (sy < 0 || sy >= ih)
                continue;
            for (int x = 0; x < tw; ++x) {
                const int sx = int(float(x) * f);
                if (sx >= 0 && sx < iw)
                    out[std::size_t(y) * tw + x] = in[std::size_t(sy) * iw + sx];
            }
        }
    }
    const Image* icon = GetReferentialIcon();
    if (out && icon && IsReferential()) {
        const int iw2 = icon->GetWidth(), ih2 = icon->GetHeight();
        const unsigned char* src = icon->GetPixels();
        unsigned char* dst = thumb.GetPixels();
        // Clipped to the thumbnail, which can be narrower or lower than the icon.
        for (int j = 0; j < ih2 && j < th; ++j) {
            for (int i = 0; i < iw2; ++i) {
                const int tx = tw - iw2 + i;
                if (tx < 0 || tx >= tw)
                    continue;
                const unsigned char* s = src + (std::size_t(j) * iw2 + i) * 4;
                unsigned char* d = dst + (std::size_t(j) * tw + tx) * 4;
                const unsigned char a = s[3];
                if (a == 0)
                    continue;
                if (d[3] == 0) {
                    std::copy(s, s + 4, d);
                    continue;
                }
                const float k = 1.0f - float(a) * 0.003921569f;
                const float A = std::min(255.0f, float(d[3]) * k + float(a));
                for (int c = 2; c >= 0; --c) {
                    const float v = std::min(A, float(d[c]) * k + float(s[c]));
                    d[c] = v <= 0.0f ? 0 : static_cast<unsigned char>(int(v + 0.5f));
                }
                d[3] = static_cast<unsigned char>(int(A + 0.5f));
            }
        }
    }
    thumb.NotifyChanged(BoundingBox<int>(0, 0, tw - 1, th - 1));
}

void LayerBitmap::Resize(int A, int B, bool, int D, int E)
{
    const int w = mpImage->GetWidth(), h = mpImage->GetHeight();
    if (A <= 0 || B <= 0 || E < 0 || D < 0 || w - 2 * D <= 0 || h - 2 * D <= 0)
        throw std::invalid_argument(
            QStringLiteral("Can not resize a %1 x %2 layer with margin %3 to %4 x %5 with margin %6.")
                .arg(w)
                .arg(h)
                .arg(D)
                .arg(A)
                .arg(B)
                .arg(E)
                .toStdString());
    QImage picture(w, h, QImage::Format_ARGB32);
    if (picture.isNull())
        throw std::bad_alloc();
    copy_layer_image_to_qimage(*mpImage, &picture);
    const float sx = float(A) / float(w - 2 * D);
    const float sy = float(B) / float(h - 2 * D);
    QImage scaled = picture.scaled(int(float(w) * sx), int(float(h) * sy), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    if (scaled.isNull())
        throw std::bad_alloc();
    picture = QImage();
    const int W = A + 2 * E, H = B + 2 * E;
    const int Sw = scaled.width(), Sh = scaled.height();
    const BoundingBox<int> window(Sw / 2 - W / 2, Sh / 2 - H / 2, Sw / 2 + W / 2 - 1, Sh / 2 + H / 2 - 1);
    ResizeImages(W, H);
    const int ox = int(std::max(0.0f, float(E) - sx * float(D)));
    const int oy = int(std::max(0.0f, float(E) - sy * float(D)));
    const BoundingBox<int> clipped = window.Intersected(BoundingBox<int>(0, 0, Sw - 1, Sh - 1));
    if (!clipped.IsEmpty())
        qimage_to_layer_image(scaled, mpImage.get(), clipped, ox, oy);
}

void LayerBitmap::MergeLayer(Layer* other)
{
    auto* source = dynamic_cast<LayerBitmap*>(other);
    if (!source || source == this)
        return;
    if (source->IsVisible()) {
        if (source->mpImage->GetPixelCount() != mpImage->GetPixelCount() ||
            source->mpImage->GetWidth() != mpImage->GetWidth()) {
            DBG_WARNING("MergeLayer: layer " << source->GetId() << " has another size than layer " << GetId()
                                             << "; its pixels are not merged");
        } else {
            mpImage->Blend(source->mpImage.get(), color_mix_mode_sanitized(source->GetBlendingMode()),
                           BoundingBox<int>(0, 0, mpImage->GetWidth() - 1, mpImage->GetHeight() - 1));
        }
    }
    NotifyWholeChanged();
}

void LayerBitmap::CopyFrom(const Layer* other)
{
    Layer::CopyFrom(other);
    if (auto* source = dynamic_cast<const LayerBitmap*>(other)) {
        if (source != this) {
            if (source->mpImage->GetPixelCount() == mpImage->GetPixelCount())
                mpImage->CopyFrom(*source->mpImage);
            else
                DBG_WARNING("CopyFrom: layer " << source->GetId() << " has another size than layer "
                                               << GetId() << "; its pixels are not copied");
        }
    }
    NotifyWholeChanged();
}

bool LayerBitmap::GetPixel(int x, int y, ColorAPremul& out) const
{
    if (x < 0 || y < 0 || x >= mpImage->GetWidth() || y >= mpImage->GetHeight())
        return false;
    out = mpImage->GetColors()[std::size_t(y) * mpImage->GetWidth() + x];
    return true;
}

ColorAPremul LayerBitmap::SampleTracingColor(int x, int y) const
{
    static const int kWeights3[9] = {75, 100, 75, 100, 100, 100, 75, 100, 75};
    static const int kWeights5[25] = {25,  50, 50, 50, 25,  50, 75, 100, 75, 50, 50, 100, 100,
                                      100, 50, 50, 75, 100, 75, 50, 25,  50, 50, 50, 25};
    Settings settings;
    settings.beginGroup(QStringLiteral("palette"));
    const int size = settings.ValueInt(QStringLiteral("tracing_size"), 1);
    settings.endGroup();
    const ColorAPremul transparent(0, 0, 0, 0);
    if (size == 0) {
        ColorAPremul c;
        return GetPixel(x, y, c) ? c : transparent;
    }
    const int* weights;
    int n;
    if (size == 1) {
        weights = kWeights3;
        n = 3;
    } else if (size == 2) {
        weights = kWeights5;
        n = 5;
    } else {
        return transparent;
    }
    // Running sums are truncated to integers after every addition.
    int W = 0, SA = 0, SC[3] = {0, 0, 0};
    const int half = n / 2;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            ColorAPremul c;
            if (!GetPixel(x - half + i, y - half + j, c) || c.a <= 5)
                continue;
            const float w = float(weights[j * n + i]);
            W = int(float(W) + w);
            SA = int(float(SA) + float(c.a) * w);
            const float r = 255.0f / float(c.a);
            for (int k = 0; k < 3; ++k)
                SC[k] = int(float(SC[k]) + float(c[k]) * r * w);
        }
    }
    if (W < 1)
        return transparent;
    const float inv = 1.0f / float(W);
    const unsigned char A = static_cast<unsigned char>(int(float(SA) * inv) & 0xFF);
    ColorAPremul result(0, 0, 0, A);
    const float ka = float(A) * 0.003921569f;
    for (int k = 0; k < 3; ++k) {
        const unsigned char C = static_cast<unsigned char>(int(float(SC[k]) * inv) & 0xFF);
        result[k] = static_cast<unsigned char>(int(std::min(float(A), float(C) * ka + 0.5f)));
    }
    return result;
}

// ------------------------------------------------------------------------------------------- records

void LayerBitmap::Save(QDataStream& stream) const
{
    Layer::Save(stream);
    stream << QStringLiteral("image");
    mpImage->WriteToStream(stream);
    stream << QStringLiteral("layer_bitmap_end");
}

bool LayerBitmap::ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const
{
    if (!Layer::ReadRecord(stream, record, error))
        return false;
    QString key;
    if (!layer_record::read_key(stream, &key, error))
        return false;
    if (key != QLatin1String("image")) {
        layer_record::set_error(
            error, QStringLiteral("The layer record has \"%1\" where \"image\" belongs.").arg(key));
        return false;
    }
    auto image = std::make_unique<Image>();
    image->ReadFromStream(stream);
    if (stream.status() != QDataStream::Ok) {
        layer_record::set_error(error,
                                QStringLiteral("The image of the layer record is truncated or damaged."));
        return false;
    }
    // A layer image is never held reduced.
    if (image->GetWidth() != image->GetFullWidth() || image->GetHeight() != image->GetFullHeight() ||
        std::int64_t(image->GetWidth()) * image->GetHeight() != image->GetPixelCount()) {
        layer_record::set_error(error,
                                QStringLiteral("The image of the layer record has inconsistent sizes."));
        return false;
    }
    if (!layer_record::read_key(stream, &key, error))
        return false;
    if (key != QLatin1String("layer_bitmap_end")) {
        layer_record::set_error(
            error,
            QStringLiteral("The layer record has \"%1\" where \"layer_bitmap_end\" belongs.").arg(key));
        return false;
    }
    record.image = std::move(image);
    return true;
}

void LayerBitmap::ApplyRecord(LayerRecord& record)
{
    Layer::ApplyRecord(record);
    if (!record.image)
        return;
    Image& source = *record.image;
    const bool sameSize =
        source.GetWidth() == mpImage->GetWidth() && source.GetHeight() == mpImage->GetHeight();
    if (!sameSize) {
        int tw, th;
        ThumbnailSize(source.GetWidth(), source.GetHeight(), &tw, &th);
        mpThumbnail->Resize(tw, th);
    }
    // The record's pixels and fields move in; the layer image keeps its own change callbacks.
    mpImage->Swap(source);
    mpImage->ResetChangedBox();
    mpImage->SetOpacity(GetOpacity());
    NotifyWholeChanged();
}
