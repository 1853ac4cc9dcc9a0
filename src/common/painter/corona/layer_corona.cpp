/*
 * Turns edits of a corona field set into work for the layer that shows it. The constructor
 * registers callbacks that sort edits into atomic flags: render again, apply the effects again, or
 * rebuild the tint. Update() consumes only the tint flag and repaints the tint image, which in
 * turn raises the effects flag; the other flags stay set for the code that renders. Resize, Clear
 * and CopyFrom set flags directly as well, because they replace pixels or fields as a whole.
 */
#include "painter/corona/layer_corona.h"

#include "core/exec_in_thread.h"
#include "painter/corona/corona_fields.h"
#include "painter/image/image.h"
#include "painter/image/qimage_exchange.h"

#include <QLinearGradient>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {
using Ids = CoronaFieldsParameterIds;
}

LayerCorona::LayerCorona(int width, int height, int id)
    : LayerBitmap(width, height, id), mFields(std::make_unique<CoronaFields>())
{
    mType = LayerType::CORONA;
    // Runs before the callbacks below are registered, so filling in the first fields raises no
    // request through them.
    mFields->Randomize(width, height);

    QThread* own = thread();
    // A reaction posted to the layer's thread may run after the layer is gone. It holds this weak
    // copy and tests it before it touches any member.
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
            if (!alive.expired())
                render_requested = true;
        },
        true);
    mTint = std::make_unique<Image>(width, height);
}

LayerCorona::~LayerCorona()
{
    // Expired first, so that a posted reaction finds the layer gone before the tint and the fields
    // are released.
    mLayerAlive.reset();
    mTint.reset();
    mFields.reset();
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
        // Tint edits raise both flags: the picture must be repainted, and the effects must then be
        // applied with it.
        tint_stale = true;
        effects_changed = true;
        break;
    case Ids::COUNT:
        render_requested = true;
        break;
    default:
        break;
    }
}

void LayerCorona::Update()
{
    LayerBitmap::Update();
    // The flag is cleared before the rebuild, not after it: an edit that arrives meanwhile sets it
    // again and is served by the next Update.
    if (tint_stale.exchange(false))
        UpdateTintImage();
}

void LayerCorona::Resize(int width, int height, bool scale_fields, int old_margin, int new_margin)
{
    (void)old_margin;
    // The margin counts on both sides: width 100 with margin 10 gives 120. A negative margin
    // counts as 0.
    const int fullWidth = width + 2 * std::max(0, new_margin);
    const int fullHeight = height + 2 * std::max(0, new_margin);
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(
            QStringLiteral("Can not resize a corona layer to %1 x %2.").arg(width).arg(height).toStdString());
    // Must come before ResizeImages, because the old full size is read from the image here; that
    // is also why old_margin is not needed.
    mFields->ScaleFields(mpImage->GetWidth(), mpImage->GetHeight(), fullWidth, fullHeight, scale_fields);
    ResizeImages(fullWidth, fullHeight);
    mpImage->Fill(ColorAPremul(0, 0, 0, 0));
    mTint->Resize(fullWidth, fullHeight);
    tint_stale = true;
    render_requested = true;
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
        // The tint image is not copied, so it is rebuilt from the copied parameters at the next
        // Update.
        tint_stale = true;
        iterations = source->iterations.load();
    }
}

void LayerCorona::Clear()
{
    LayerBitmap::Clear();
    // The pixels are wiped but the fields stay, so the same corona has to be rendered again,
    // counting from zero.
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
        // The three values are read under one lock so that they belong to the same state; the
        // painting below runs without it.
        QMutexLocker lock(&set.GetMutex().mutex);
        strength = set.GetFloat(Ids::TINT_STRENGTH)->GetValue();
        color = set.GetColor(Ids::TINT_COLOR)->GetValue();
        direction = set.GetEnum(Ids::TINT_DIRECTION)->GetValue();
    }
    QColor full(color.r, color.g, color.b);
    // A strength of 0.5 gives alpha 127; values outside 0 to 1 end at 0 or 255.
    full.setAlpha(std::clamp(int(strength * 255.0f), 0, 255));

    // A picture of the tint's own size: the tint does not depend on the painter's scratch images.
    const int w = mTint->GetWidth(), h = mTint->GetHeight();
    // At least 1 x 1, since QPainter can not paint on an empty QImage.
    QImage picture(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        QLinearGradient gradient;
        gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1.0, full);
        QRectF rect;
        // The gradient runs along the local x axis from transparent to full colour, and the
        // rotation turns that axis towards the chosen edge. For direction 0, rotate(270) maps
        // local (x, y) to (y, -x): the start at x = -h lands on the bottom edge and the end at x =
        // 0 on the top one.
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
        // An unknown direction leaves the rectangle empty and the tint fully transparent.
        if (!rect.isEmpty())
            painter.fillRect(rect, gradient);
    }
    if (w > 0 && h > 0)
        copy_qimage_to_pixels(picture, mTint.get(), 0, 0, -1, -1, 0, 0);
    effects_changed = true;
}
