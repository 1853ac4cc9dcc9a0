#include "files/file_format_corona.h"

#include "files/archive_layers.h"
#include "painter/colors/palette.h"
#include "painter/corona/corona_fields.h"
#include "painter/corona/layer_corona.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/image/to_qcolor.h"

namespace {

using Ids = CoronaFieldsParameterIds;
using BrushIds = CoronaBrushParameterIds;

Parameter* field_parameter(const CoronaField* field, int id)
{
    switch (id) {
    case Ids::FIELD_POS:
        return field->Pos();
    case Ids::FIELD_MASS:
        return field->Mass();
    case Ids::FIELD_DIST_Z:
        return field->DistZ();
    default:
        return field->DistLength();
    }
}

const int kFieldParameterIds[] = {Ids::FIELD_POS, Ids::FIELD_MASS, Ids::FIELD_DIST_Z, Ids::FIELD_DIST_LENGTH};

} // namespace

CoronaArtworkFields FileFormatCorona::FromFields(const CoronaFields& set, const KeyframeStoreInterface& keys)
{
    CoronaArtworkFields f;
    QMutexLocker lock(&set.GetMutex().mutex);
    const CoronaFields::FieldSet& p = set.GetParameters();
    const CoronaFields::BrushSet& b = set.GetBrushParameters();
    // COUNT from its parameter: the bound variable lags until the next render.
    f.count = set.GetCountValue();
    f.opacity = p.GetFloat(Ids::OPACITY)->GetValue();
    f.targetIterations = p.GetInt(Ids::TARGET_ITERATIONS)->GetValue();
    f.doTint = p.GetBool(Ids::DO_TINT)->GetValue();
    f.doGlow = p.GetBool(Ids::DO_GLOW)->GetValue();
    f.tintStrength = p.GetFloat(Ids::TINT_STRENGTH)->GetValue();
    f.tintColor = to_qcolor(p.GetColor(Ids::TINT_COLOR)->GetValue());
    f.tintColor.setAlpha(255);
    f.tintDirection = p.GetEnum(Ids::TINT_DIRECTION)->GetValue();
    f.glowStrength = p.GetFloat(Ids::GLOW_STRENGTH)->GetValue();
    f.glowRadius = p.GetFloat(Ids::GLOW_RADIUS)->GetValue();
    f.seed = set.seed;
    f.variationsType = b.GetEnum(BrushIds::VARIATIONS_TYPE)->GetValue();
    f.variationsNumber = b.GetInt(BrushIds::VARIATIONS_NUMBER)->GetValue();
    f.variationsScale = b.GetFloat(BrushIds::VARIATIONS_SCALE)->GetValue();
    f.waveType = b.GetEnum(BrushIds::WAVE_TYPE)->GetValue();
    f.waveLength = b.GetFloat(BrushIds::WAVE_LENGTH)->GetValue();
    f.waveAmplitude = b.GetFloat(BrushIds::WAVE_AMPLITUDE)->GetValue();
    for (int i = 0; i < kFieldCount; ++i) {
        const CoronaField* field = set.FieldAt(i);
        CoronaArtworkField& out = f.fields[std::size_t(i)];
        out.x = field->Pos()->GetValue().x;
        out.y = field->Pos()->GetValue().y;
        out.mass = field->Mass()->GetValue();
        out.distZ = field->DistZ()->GetValue();
        out.distLength = field->DistLength()->GetValue();
        // A field is animated through its position; the other keys travel with it.
        if (keys.GetKeyframes(field->Pos()).empty())
            continue;
        for (int id : kFieldParameterIds) {
            std::vector<CurveKeyframe> k = keys.GetKeyframes(field_parameter(field, id));
            if (!k.empty())
                out.keyframes[id] = std::move(k);
        }
    }
    f.paint = set.paintParams;
    return f;
}

void FileFormatCorona::ApplyFields(const CoronaArtworkFields& f, CoronaFields* set,
                                   KeyframeStoreInterface& keys)
{
    if (!set)
        return;
    CoronaFields::FieldSet& p = set->GetParameters();
    CoronaFields::BrushSet& b = set->GetBrushParameters();
    int count = f.count;
    set->CountParameter()->SetValueOutClamped(count);
    float v = f.opacity;
    p.GetFloat(Ids::OPACITY)->SetValueOutClamped(v);
    int n = f.targetIterations;
    p.GetInt(Ids::TARGET_ITERATIONS)->SetValueOutClamped(n);
    p.GetBool(Ids::TARGET_ITERATIONS_OVERRIDE)->SetValue(false);
    p.GetBool(Ids::DO_TINT)->SetValue(f.doTint);
    p.GetBool(Ids::DO_GLOW)->SetValue(f.doGlow);
    v = f.tintStrength;
    p.GetFloat(Ids::TINT_STRENGTH)->SetValueOutClamped(v);
    v = f.glowStrength;
    p.GetFloat(Ids::GLOW_STRENGTH)->SetValueOutClamped(v);
    v = f.glowRadius;
    p.GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(v);
    p.GetEnum(Ids::TINT_DIRECTION)->SetValue(f.tintDirection);
    const QColor tint = f.tintColor;
    p.GetColor(Ids::TINT_COLOR)->SetValue(ColorA<unsigned char>(tint.blue(), tint.green(), tint.red(), 255));
    b.GetEnum(BrushIds::VARIATIONS_TYPE)->SetValue(f.variationsType);
    n = f.variationsNumber;
    b.GetInt(BrushIds::VARIATIONS_NUMBER)->SetValueOutClamped(n);
    v = f.variationsScale;
    b.GetFloat(BrushIds::VARIATIONS_SCALE)->SetValueOutClamped(v);
    b.GetEnum(BrushIds::WAVE_TYPE)->SetValue(f.waveType);
    v = f.waveLength;
    b.GetFloat(BrushIds::WAVE_LENGTH)->SetValueOutClamped(v);
    v = f.waveAmplitude;
    b.GetFloat(BrushIds::WAVE_AMPLITUDE)->SetValueOutClamped(v);
    {
        QMutexLocker lock(&set->GetMutex().mutex);
        set->seed = f.seed;
    }
    for (int i = 0; i < kFieldCount; ++i) {
        CoronaField* field = set->FieldAt(i);
        const CoronaArtworkField& in = f.fields[std::size_t(i)];
        field->Pos()->SetValue(Coord2d<float>(in.x, in.y));
        float x = in.mass;
        field->Mass()->SetValueOutClamped(x);
        x = in.distZ;
        field->DistZ()->SetValueOutClamped(x);
        x = in.distLength;
        field->DistLength()->SetValueOutClamped(x);
        for (int id : kFieldParameterIds) {
            Parameter* parameter = field_parameter(field, id);
            for (const CurveKeyframe& k : keys.GetKeyframes(parameter))
                keys.RemoveKeyframe(parameter, k.frame);
            auto it = in.keyframes.find(id);
            if (it != in.keyframes.end())
                for (const CurveKeyframe& k : it->second)
                    keys.SetKeyframe(parameter, k, true, false);
        }
    }
    set->paintParams = f.paint;
    set->UpdateTargetVars();
}

CoronaArtwork FileFormatCorona::Snapshot(Painter* painter)
{
    CoronaArtwork art;
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!canvas || !layers)
        return art;
    art.width = canvas->GetImage()->GetFullWidth();
    art.height = canvas->GetImage()->GetFullHeight();
    art.sampling = canvas->GetSampleFactor();
    art.activePosition = std::max(0, layers->GetCurrentLayerIndex());
    Palette::Set& palette = painter->GetColors().GetParameters();
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        Layer* layer = layers->GetLayerByIndex(i);
        auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
        if (!bitmap || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::CORONA))
            continue;
        CoronaArtworkLayer l;
        l.name = QString::fromStdString(bitmap->GetName());
        l.opacity = bitmap->GetOpacity();
        l.visible = bitmap->IsVisible();
        l.blendMode = bitmap->GetBlendingMode();
        if (auto* corona = dynamic_cast<LayerCorona*>(layer)) {
            l.corona = true;
            l.fields = FromFields(*corona->GetCoronaFields(), keyframe_store());
            l.fields.gradCoeff1 = palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF1)->GetValue();
            l.fields.gradCoeff2 = palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF2)->GetValue();
            l.fields.gradNormMax = palette.GetFloat(PaletteParameterIds::GRADIENT_NORM_MAX)->GetValue();
        }
        l.image =
            QImage(bitmap->GetImage()->GetWidth(), bitmap->GetImage()->GetHeight(), QImage::Format_ARGB32);
        if (l.image.isNull())
            throw std::bad_alloc();
        copy_layer_image_to_qimage(*bitmap->GetImage(), &l.image);
        art.layers.push_back(std::move(l));
    }
    return art;
}

void FileFormatCorona::Apply(Painter* painter, const CoronaArtwork& art)
{
    if (!painter)
        return;
    painter->SetupNewArtwork(
        float(art.width), float(art.height),
        [painter, &art] {
            LayerManager* layers = painter->GetLayerManager();
            Palette::Set& palette = painter->GetColors().GetParameters();
            for (const CoronaArtworkLayer& l : art.layers) {
                LayerBitmap* created =
                    archive_layers::add_layer(layers, l.corona ? LayerType::CORONA : LayerType::BITMAP,
                                              l.name, l.opacity, l.visible, l.blendMode, l.image);
                if (auto* corona = dynamic_cast<LayerCorona*>(created)) {
                    ApplyFields(l.fields, corona->GetCoronaFields(), keyframe_store());
                    float v = l.fields.gradCoeff1;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF1)->SetValueOutClamped(v);
                    v = l.fields.gradCoeff2;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF2)->SetValueOutClamped(v);
                    v = l.fields.gradNormMax;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_NORM_MAX)->SetValueOutClamped(v);
                    if (l.fields.paint.IsSet())
                        l.fields.paint.Apply(painter);
                    // The pixels read back stand until the brush renders the fields again.
                    corona->render_requested.store(l.image.isNull());
                }
                layers->RedrawWholeLayer(created);
            }
            if (!art.layers.empty())
                layers->SetCurrentLayerByIndex(art.activePosition, true);
        },
        false);
}
