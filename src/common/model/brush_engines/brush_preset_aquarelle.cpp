/*
 * Keeps a brush preset's current shape, texture and parameters together with the values they had
 * before their first change. The setters save the old value once and then overwrite the current
 * one, so the preset can report that it was edited. From there it either returns to the saved
 * values or drops them, which makes the current ones the new baseline.
 */
#include "model/brush_engines/brush_preset_aquarelle.h"

void BrushPresetAquarelle::Defaults::Clear()
{
    params.reset();
    shape.reset();
    texture.reset();
    shapeChanged = false;
    textureChanged = false;
}

// Leaves mDefaults out, so the source's saved values do not come along and resetting the copy
// cannot bring them back.
BrushPresetAquarelle::BrushPresetAquarelle(const BrushPresetAquarelle& other)
    : mShape(other.mShape), mTexture(other.mTexture), mParams(other.mParams), mName(other.mName),
      mToolId(other.mToolId)
{
}

BrushPresetAquarelle::~BrushPresetAquarelle() = default;

void BrushPresetAquarelle::SetShape(const QImage& shape)
{
    // Only the first change saves: after A is replaced by B and then C, a reset gives A. Setting
    // an identical image still counts as a change.
    if (!mDefaults.shapeChanged) {
        mDefaults.shape = std::make_unique<QImage>(mShape);
        mDefaults.shapeChanged = true;
    }
    mShape = shape;
}

void BrushPresetAquarelle::SetTexture(const QImage& texture)
{
    if (!mDefaults.textureChanged) {
        mDefaults.texture = std::make_unique<QImage>(mTexture);
        mDefaults.textureChanged = true;
    }
    mTexture = texture;
}

void BrushPresetAquarelle::SetParams(const Params& params)
{
    // Parameters have no flag; a non-null pointer itself marks them as changed.
    if (!mDefaults.params)
        mDefaults.params = std::make_unique<Params>(mParams);
    mParams = params;
}

bool BrushPresetAquarelle::IsChanged() const
{
    return mDefaults.shapeChanged || mDefaults.textureChanged || mDefaults.params;
}

bool BrushPresetAquarelle::NeedsDefaultImages() const
{
    // True when an image is flagged as changed but no saved copy is held; ResetToDefaults would
    // then keep the current image.
    return (mDefaults.shapeChanged && !mDefaults.shape) || (mDefaults.textureChanged && !mDefaults.texture);
}

void BrushPresetAquarelle::ResetToDefaults()
{
    if (mDefaults.shape)
        mShape = *mDefaults.shape;
    if (mDefaults.texture)
        mTexture = *mDefaults.texture;
    if (mDefaults.params)
        mParams = *mDefaults.params;
    // Must come last, since it frees the values copied above.
    mDefaults.Clear();
}

void BrushPresetAquarelle::AcceptChanges()
{
    mDefaults.Clear();
}

QString BrushPresetAquarelle::GetCategoryName(ToolId::Enum id)
{
    switch (id) {
    case ToolId::AQUARELLE_PAINT_WATERCOLOR:
        return QStringLiteral("Watercolor");
    case ToolId::AQUARELLE_PAINT_ACRYLIC:
        return QStringLiteral("Acrylic");
    case ToolId::AQUARELLE_PAINT_INK:
        return QStringLiteral("Ink");
    case ToolId::AQUARELLE_PAINT_PENCIL:
        return QStringLiteral("Pencil");
    case ToolId::AQUARELLE_PAINT_PASTEL:
        return QStringLiteral("Pastel");
    case ToolId::AQUARELLE_PAINT_MARKER:
        return QStringLiteral("Marker");
    case ToolId::AQUARELLE_PAINT_AIRBRUSH:
        return QStringLiteral("Airbrush");
    case ToolId::AQUARELLE_SMUDGE:
        return QStringLiteral("Smudge");
    case ToolId::AQUARELLE_ERASER:
        return QStringLiteral("Eraser");
    case ToolId::AQUARELLE_BLEND:
        return QStringLiteral("Blend");
    case ToolId::AQUARELLE_WET:
        return QStringLiteral("Wet");
    case ToolId::AQUARELLE_DRY:
        return QStringLiteral("Dry");
    // Other ids yield a null string.
    default:
        return QString();
    }
}

const BrushPresetAquarelle::TextKeys& BrushPresetAquarelle::GetTextKeys()
{
    static const TextKeys keys;
    return keys;
}
