#include "model/corona/layer_corona.h"

#include "core/exec_in_thread.h"
#include "model/animation/animation_manager.h"
#include "model/corona/corona_fields.h"
#include "model/image/image.h"
#include "model/image/image_effects.h"
#include "model/image/qimage_exchange.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
using Ids = CoronaFieldsParameterIds;

// The tint over the corona's own pixels (source atop): the corona keeps its alpha, and its colour moves
// towards the tint's by the tint's alpha. Both are premultiplied.
void lay_tint_over(Image* image, const Image& tint)
{
    unsigned char* pixels = image->GetPixels();
    const unsigned char* tints = tint.GetPixels();
    const std::ptrdiff_t n = std::ptrdiff_t(image->GetWidth()) * image->GetHeight();
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        unsigned char* p = pixels + i * 4;
        const unsigned char* t = tints + i * 4;
        const int ta = t[3], ca = p[3];
        if (ta == 0 || ca == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>((int(p[c]) * (255 - ta) + int(t[c]) * ca + 127) / 255);
    }
}

// Every byte times the opacity, rounded; premultiplied pixels stay premultiplied.
void scale_by_opacity(Image* image, float opacity)
{
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(int(float(i) * opacity + 0.5f));
    unsigned char* p = image->GetPixels();
    const std::ptrdiff_t bytes = std::ptrdiff_t(image->GetWidth()) * image->GetHeight() * 4;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < bytes; ++i)
        p[i] = table[p[i]];
}

// A radius of the field set as the blur takes it: whole pixels, 1 to the blur's limit.
int blur_radius(float r)
{
    if (!(r >= 1.0f))
        return 1;
    return std::min(int(r), ImageEffects::kMaxRadius);
}

} // namespace

bool LayerCorona::Effects::operator==(const Effects& o) const
{
    // Settings of an effect that is off change nothing in the picture.
    return opacity == o.opacity && blur == o.blur && glow == o.glow && tint == o.tint &&
           (!blur || blurRadius == o.blurRadius) &&
           (!glow || (glowRadius == o.glowRadius && glowStrength == o.glowStrength)) &&
           (!tint ||
            (tintStrength == o.tintStrength && tintDirection == o.tintDirection && tintColor == o.tintColor));
}

LayerCorona::LayerCorona(int width, int height, int id)
    : LayerBitmap(width, height, id), mFields(std::make_unique<CoronaFields>())
{
    mType = LayerType::CORONA;
    mFields->Randomize(width, height);

    QThread* own = thread();
    const std::weak_ptr<int> alive = mLayerAlive;
    // Observers of the layer hear of field and field-set edits as changes of the layer, in the thread
    // that made them.
    mFields->AddCallback(
        kAnyThread, [this](int, Parameter* p) { mParameterChangedCallbacks.Process("", p); }, true);
    mFields->AddCallback(
        own,
        [this, alive](int index, Parameter*) {
            if (!alive.expired() && index >= 0)
                render_requested = true;
        },
        true);
    mFields->GetParameters().AddCallback(
        own,
        [this, alive](Parameter* p) {
            if (!alive.expired())
                OnFieldSetParameter(p->GetId());
        },
        true);
    mFields->GetBrushParameters().AddCallback(
        own,
        [this, alive](Parameter*) {
            if (alive.expired())
                return;
            render_requested = true;
            // Every cached animation frame was rendered with the old brush.
            AnimationManager::Instance().frameCache.Clear(true);
        },
        true);
    mTint = std::make_unique<Image>(width, height);
    mRaw = std::make_unique<Image>(width, height);
    // A picture written by anything but ApplyEffects (a file, an undo step, a filter) is no longer built
    // from the raw render.
    mpImage->AddChangedCallback(
        kAnyThread,
        [this, alive](const BoundingBox<int>&) {
            if (alive.expired() || mBuilding)
                return;
            mBuiltFromRaw = false;
            mTakeOverEffects = true;
        },
        false);
}

LayerCorona::~LayerCorona()
{
    mLayerAlive.reset();
    mRaw.reset();
    mTint.reset();
    mFields.reset();
}

void LayerCorona::SeeBeforeNextRender(std::function<void(const LayerCorona&)> see)
{
    if (!see)
        return;
    QMutexLocker lock(&mWaitingMutex);
    mWaiting.push_back(std::move(see));
    mHasWaiting = true;
}

void LayerCorona::RenderStarts()
{
    if (!mHasWaiting.load())
        return;
    std::vector<std::function<void(const LayerCorona&)>> waiting;
    {
        QMutexLocker lock(&mWaitingMutex);
        waiting.swap(mWaiting);
        mHasWaiting = false;
    }
    for (const auto& see : waiting)
        see(*this);
}

void LayerCorona::OnFieldSetParameter(int id)
{
    switch (id) {
    case Ids::OPACITY:
    case Ids::DO_GLOW:
    case Ids::DO_BLUR:
    case Ids::GLOW_STRENGTH:
    case Ids::GLOW_RADIUS:
    case Ids::BLUR_RADIUS:
        effects_changed = true;
        break;
    case Ids::DO_TINT:
    case Ids::TINT_STRENGTH:
    case Ids::TINT_DIRECTION:
    case Ids::TINT_COLOR:
        tint_stale = true;
        effects_changed = true;
        break;
    case Ids::COUNT:
        // The count an undo wrote after putting its picture back is in that picture already.
        if (mCountKept.exchange(-1) != mFields->GetCountValue())
            render_requested = true;
        break;
    default:
        return;
    }
    // The cached animation frames show the old effects or fields.
    AnimationManager::Instance().frameCache.Clear(true);
}

void LayerCorona::Update()
{
    if (tint_stale.exchange(false))
        UpdateTintImage();
    if (mBuiltFromRaw) {
        if (effects_changed.exchange(false) && !(ReadEffects() == mShown))
            ApplyEffects();
    } else if (mTakeOverEffects.exchange(false)) {
        // A picture from elsewhere shows the effects the field set holds once it is in (a file brings
        // both): only a later change of them is a change.
        mShown = ReadEffects();
        effects_changed = false;
    } else if (effects_changed.exchange(false) && !(ReadEffects() == mShown)) {
        // Nothing raw to build on: the fields render again, and the effects follow the render.
        render_requested = true;
    }
    LayerBitmap::Update();
}

Image* LayerCorona::GetRawImage()
{
    const Image& image = *mpImage;
    if (mRaw->GetFullWidth() != image.GetFullWidth() || mRaw->GetFullHeight() != image.GetFullHeight()) {
        mRaw->Resize(image.GetFullWidth(), image.GetFullHeight());
        mBuiltFromRaw = false;
    }
    if (mRaw->GetSampleFactor() != image.GetSampleFactor())
        mRaw->SetSampleFactor(image.GetSampleFactor());
    return mRaw.get();
}

LayerCorona::Effects LayerCorona::ReadEffects() const
{
    CoronaFields::FieldSet& set = mFields->GetParameters();
    QMutexLocker lock(&set.GetMutex().mutex);
    Effects e;
    const float opacity = set.GetFloat(Ids::OPACITY)->GetValue();
    e.opacity = opacity >= 0.0f ? std::min(opacity, 1.0f) : (std::isnan(opacity) ? 1.0f : 0.0f);
    e.blur = set.GetBool(Ids::DO_BLUR)->GetValue();
    e.blurRadius = blur_radius(set.GetFloat(Ids::BLUR_RADIUS)->GetValue());
    e.glow = set.GetBool(Ids::DO_GLOW)->GetValue();
    e.glowRadius = blur_radius(set.GetFloat(Ids::GLOW_RADIUS)->GetValue());
    e.glowStrength = set.GetFloat(Ids::GLOW_STRENGTH)->GetValue();
    e.tint = set.GetBool(Ids::DO_TINT)->GetValue();
    e.tintStrength = set.GetFloat(Ids::TINT_STRENGTH)->GetValue();
    e.tintDirection = set.GetEnum(Ids::TINT_DIRECTION)->GetValue();
    e.tintColor = set.GetColor(Ids::TINT_COLOR)->GetValue();
    return e;
}

bool LayerCorona::HasCostlyEffects() const
{
    const Effects e = ReadEffects();
    return e.blur || e.glow;
}

void LayerCorona::ApplyEffects(bool release_work_memory)
{
    if (tint_stale.exchange(false))
        UpdateTintImage();
    effects_changed = false;
    const Effects e = ReadEffects();
    Image* image = mpImage.get();
    const Image* raw = GetRawImage();
    if (raw->GetWidth() != image->GetWidth() || raw->GetHeight() != image->GetHeight())
        return;
    mBuilding = true;
    image->CopyFrom(*raw);
    if (e.blur) {
        // Two box blurs: a soft, tent-shaped spread instead of a box's hard edge.
        ImageEffects::FastBlur(image, e.blurRadius);
        ImageEffects::FastBlur(image, e.blurRadius);
    }
    if (e.glow)
        ImageEffects::Glow(image, e.glowStrength, e.glowRadius);
    if (e.tint && mTint->GetWidth() == image->GetWidth() && mTint->GetHeight() == image->GetHeight())
        lay_tint_over(image, *mTint);
    if (e.opacity < 1.0f)
        scale_by_opacity(image, e.opacity);
    if (release_work_memory && (e.blur || e.glow))
        ImageEffects::FinishGlow();
    mShown = e;
    mBuiltFromRaw = true;
    mTakeOverEffects = false;
    NotifyWholeChanged();
    mBuilding = false;
}

void LayerCorona::ResetRaw()
{
    GetRawImage()->Fill(ColorAPremul(0, 0, 0, 0));
    mShown = ReadEffects();
    mBuiltFromRaw = true;
    mTakeOverEffects = false;
}

void LayerCorona::Resize(int width, int height, bool scale_fields, int old_margin, int new_margin)
{
    (void)old_margin;
    const int fullWidth = width + 2 * std::max(0, new_margin);
    const int fullHeight = height + 2 * std::max(0, new_margin);
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(
            QStringLiteral("Can not resize a corona layer to %1 x %2.").arg(width).arg(height).toStdString());
    mFields->ScaleFields(mpImage->GetWidth(), mpImage->GetHeight(), fullWidth, fullHeight, scale_fields);
    ResizeImages(fullWidth, fullHeight);
    mpImage->Fill(ColorAPremul(0, 0, 0, 0));
    mTint->Resize(fullWidth, fullHeight);
    tint_stale = true;
    render_requested = true;
    NotifyWholeChanged();
    ResetRaw();
}

void LayerCorona::SetSampleFactor(float factor, bool scale_fields)
{
    const int oldWidth = mpImage->GetWidth(), oldHeight = mpImage->GetHeight();
    mpImage->SetSampleFactor(factor);
    mTint->SetSampleFactor(factor);
    const int width = mpImage->GetWidth(), height = mpImage->GetHeight();
    // The same size as old and new only hands the fields their new frame.
    mFields->ScaleFields(scale_fields ? oldWidth : width, scale_fields ? oldHeight : height, width, height,
                         true);
    // The pixels held at the old factor mean nothing at the new one.
    mpImage->Fill(ColorAPremul(0, 0, 0, 0));
    ResetRaw();
    tint_stale = true;
    iterations = 0;
    NotifyWholeChanged();
}

void LayerCorona::CopyFrom(const Layer* other)
{
    LayerBitmap::CopyFrom(other);
    // A duplicate shows the same corona: its fields come along, and the copied picture is already their
    // rendering.
    if (auto* source = dynamic_cast<const LayerCorona*>(other); source && source != this) {
        *mFields = *source->mFields;
        render_requested = false;
        tint_stale = true;
        iterations = source->iterations.load();
        // The raw render comes along, so that an effect change of the copy needs no render either.
        if (source->mBuiltFromRaw && source->mRaw->GetPixelCount() == GetRawImage()->GetPixelCount()) {
            mRaw->CopyFrom(*source->mRaw);
            mShown = source->mShown;
            mBuiltFromRaw = true;
            mTakeOverEffects = false;
        }
    }
}

void LayerCorona::Clear()
{
    LayerBitmap::Clear();
    ResetRaw();
    render_requested = true;
    iterations = 0;
}

void LayerCorona::UpdateTintImage()
{
    CoronaFields::FieldSet& set = mFields->GetParameters();
    float strength;
    ColorA<unsigned char> color;
    int direction;
    {
        QMutexLocker lock(&set.GetMutex().mutex);
        strength = set.GetFloat(Ids::TINT_STRENGTH)->GetValue();
        color = set.GetColor(Ids::TINT_COLOR)->GetValue();
        direction = set.GetEnum(Ids::TINT_DIRECTION)->GetValue();
    }
    QColor full(color.r, color.g, color.b);
    full.setAlpha(std::clamp(int(strength * 255.0f), 0, 255));

    // A picture of the tint's own size: the tint does not depend on the painter's scratch images.
    const int w = mTint->GetWidth(), h = mTint->GetHeight();
    QImage picture(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        QLinearGradient gradient;
        gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1.0, full);
        QRectF rect;
        switch (direction) {
        case 0: // full colour at the top edge
            gradient.setStart(-h, 0);
            gradient.setFinalStop(0, 0);
            painter.rotate(270);
            rect = QRectF(-h, 0, h, w);
            break;
        case 1: // bottom edge
            gradient.setStart(0, 0);
            gradient.setFinalStop(h, 0);
            painter.rotate(90);
            rect = QRectF(0, -w, h, w);
            break;
        case 2: // left edge
            gradient.setStart(-w, 0);
            gradient.setFinalStop(0, 0);
            painter.rotate(180);
            rect = QRectF(-w, -h, w, h);
            break;
        case 3: // right edge
            gradient.setStart(0, 0);
            gradient.setFinalStop(w, 0);
            rect = QRectF(0, 0, w, h);
            break;
        default:
            break;
        }
        if (!rect.isEmpty())
            painter.fillRect(rect, gradient);
    }
    if (w > 0 && h > 0)
        copy_qimage_to_pixels(picture, mTint.get(), 0, 0, -1, -1, 0, 0);
    effects_changed = true;
}
