/*
 * Moves the open document, its animation state and its render settings in and out of
 * CoronaArtwork, the plain record the archive is written from and read into. Saving takes a
 * snapshot, adds the render settings and writes; loading reads the whole file first, then rebuilds
 * the document, and only then touches the render settings. FromFields and ApplyFields are the two
 * halves for one corona's field set and must stay in step. Beyond the painter, the code works on
 * the process-wide key store, the animation store, the application settings and a mutex-guarded
 * link to the window's snap state.
 */
#include "files/file_format_corona.h"

#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/archive_layers.h"
#include "files/archive_text.h"
#include "model/animation/animation_manager.h"
#include "model/colors/palette.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/to_qcolor.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

using Ids = CoronaFieldsParameterIds;
using BrushIds = CoronaBrushParameterIds;

// Maps a key id to the field's parameter, so that reading and writing keys can loop over ids.
// Every id without a case of its own lands on DistLength: a new id needs a case here as well as an
// entry in kFieldParameterIds, or its keys would go to the length.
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

// The parameters of a field that can carry keys. The ids double as the map keys of
// CoronaArtworkField::keyframes, so both directions must walk this same list.
const int kFieldParameterIds[] = {Ids::FIELD_POS, Ids::FIELD_MASS, Ids::FIELD_DIST_Z, Ids::FIELD_DIST_LENGTH};

// The process's one link to the window's snap state, with the mutex that guards it, since it is
// set from one thread and may be read from another.
struct SnapToCanvasSlot {
    QMutex mutex;
    FileFormatCorona::SnapToCanvasLink link;
};

// A function-local static is built on first use, and the language makes that first call
// thread-safe, so the link can be set at any point of the start-up.
SnapToCanvasSlot& snap_to_canvas_slot()
{
    static SnapToCanvasSlot slot;
    return slot;
}

// Returns a copy, so callers run the link's functions after the mutex is released. Calling them
// under the lock would deadlock as soon as one of them set or removed the link, because a plain
// QMutex is not recursive.
FileFormatCorona::SnapToCanvasLink snap_to_canvas_link()
{
    SnapToCanvasSlot& slot = snap_to_canvas_slot();
    QMutexLocker lock(&slot.mutex);
    return slot.link;
}

} // namespace

void FileFormatCorona::SetSnapToCanvasLink(SnapToCanvasLink link)
{
    SnapToCanvasSlot& slot = snap_to_canvas_slot();
    QMutexLocker lock(&slot.mutex);
    slot.link = std::move(link);
}

void FileFormatCorona::RemoveSnapToCanvasLink(const void* owner)
{
    SnapToCanvasSlot& slot = snap_to_canvas_slot();
    QMutexLocker lock(&slot.mutex);
    // The owner test keeps a late removal from dropping a newer link: if A links, then B links,
    // A's removal finds B as owner and changes nothing.
    if (slot.link.owner == owner)
        slot.link = SnapToCanvasLink();
}

// Reads the parameters one by one rather than any rendered state. A member added to
// CoronaArtworkFields for the field set needs a line here and its counterpart in ApplyFields, or
// it travels as its default.
CoronaArtworkFields FileFormatCorona::FromFields(const CoronaFields& set, const KeyframeStoreInterface& keys)
{
    CoronaArtworkFields f;
    // Held until the return, so that the parameters, the seed, the fields and the paint parameters
    // all come from one state of the set.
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
    // The tint is kept opaque here and set with alpha 255 again in ApplyFields, so an alpha in the
    // parameter does not survive a round trip.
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
    // All twelve fields are taken, not just the first count: with a count of 4, positions 4 to 11
    // still keep their values and keys for when the count is raised again.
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
        // A parameter without keys gets no map entry. A field with position keys at frames 1 and
        // 30 and one mass key at 1 yields two entries, 63 with two keys and 64 with one;
        // ApplyFields reads the absent ids as "no keys" and clears them.
        for (int id : kFieldParameterIds) {
            std::vector<CurveKeyframe> k = keys.GetKeyframes(field_parameter(field, id));
            if (!k.empty())
                out.keyframes[id] = std::move(k);
        }
    }
    f.paint = set.paintParams;
    return f;
}

// Overwrites the set completely: each parameter gets the content's value and the old keys of all
// twelve fields go, whether or not the content has new ones. A null set is ignored. The palette
// settings and the tiling flag in the content are not handled here; Apply passes them on.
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
    // The content has no member for the override, so it is switched off explicitly; otherwise a
    // set that had it on would keep it beside the target iterations just loaded.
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
        // The seed is a plain member rather than a parameter, so it is written under the set's
        // mutex, the one FromFields holds while reading it. The block ends the lock before the
        // field parameters are set.
        QMutexLocker lock(&set->GetMutex().mutex);
        set->seed = f.seed;
    }
    // Index i means the same position in the set's order as in FromFields; that shared order is
    // the only thing tying a stored field to a live one.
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
            // Old keys go first, because SetKeyframe below only touches the frames it is given.
            // With old keys at 1 and 20 and new ones at 1 and 10, the key at 20 would otherwise
            // stay in the curve.
            for (const CurveKeyframe& k : keys.GetKeyframes(parameter))
                keys.RemoveKeyframe(parameter, k.frame);
            auto it = in.keyframes.find(id);
            if (it != in.keyframes.end())
                for (const CurveKeyframe& k : it->second)
                    keys.SetKeyframe(parameter, k, true, false);
        }
    }
    set->paintParams = f.paint;
    // Comes last, once every parameter and the paint parameters hold their new values.
    set->UpdateTargetVars();
}

// Collects document-wide values first, then the preview, then one record per layer. Without a
// painter, canvas or layer manager the result is the default artwork, with size 0 by 0, no layers
// and no timeline, so callers can tell it by its size.
CoronaArtwork FileFormatCorona::Snapshot(PainterInterface* painter, bool copyPictures)
{
    CoronaArtwork art;
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!canvas || !layers)
        return art;
    art.width = canvas->GetImage()->GetFullWidth();
    art.height = canvas->GetImage()->GetFullHeight();
    art.sampling = canvas->GetSampleFactor();
    art.units = int(canvas->mUnits);
    art.resolution = canvas->mResolution;
    art.background = to_qcolor(layers->GetBackgroundColor());
    // A linked window decides; the viewport's own flag is asked only when no state function is
    // set. With neither, the flag keeps its default of false.
    const SnapToCanvasLink snap = snap_to_canvas_link();
    if (snap.state)
        art.lockOnGuides = snap.state();
    else if (Viewport* viewport = painter->GetViewport())
        art.lockOnGuides = viewport->IsLockOnGuides();
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("guidelines"));
        art.guidesVertical = settings.value(QStringLiteral("vertical"), 3).toInt();
        art.guidesHorizontal = settings.value(QStringLiteral("horizontal"), 3).toInt();
        settings.endGroup();
    }
    // The preview is what the canvas shows: a cached animation frame while one stands for the layers.
    // The frame cache is the GUI thread's: it is read there, parked.
    QImage frame;
    {
        // The lambda fills a local by reference, so it has to finish before the call returns.
        // Testing for the cached frame and fetching it happen in the same GUI call, so the cache
        // cannot change between the two. The block ends the pause before the slower copying of the
        // canvas and layers.
        GUI_PauseResume_ScopedGuard pause(painter);
        painter->RunInParkedGui([&frame] {
            AnimationManager& store = AnimationManager::Instance();
            if (store.showCachedFrame.load() && store.IsFrameCached(-1))
                frame = store.GetCachedCurrentFrame().toImage();
        });
    }
    art.canvasImage = frame.isNull() ? copy_canvas_frame(*canvas) : frame;
    // The preview shows the document at its full size, also while the canvas is held reduced.
    if (canvas->GetSampleFactor() != 1.0f && !art.canvasImage.isNull())
        art.canvasImage =
            art.canvasImage.scaled(art.width, art.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    art.hasTimeline = true;
    art.timeline = CurrentTimeline();
    art.activePosition = std::max(0, layers->GetCurrentLayerIndex());
    Palette::Set& palette = painter->GetColorsPalette()->GetParameters();
    // The tiling is the corona frame's, the painter's one flag: every corona layer carries it.
    BrushCorona* coronaBrush = painter->GetBrushCorona();
    // Without a corona brush the flag is written as false.
    const bool tiling = coronaBrush && coronaBrush->IsTiling();
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        Layer* layer = layers->GetLayerByIndex(i);
        auto* bitmap = dynamic_cast<LayerBitmap*>(layer);
        // Both tests are needed: the cast gives access to the picture, and the type check also
        // leaves out a layer that derives from LayerBitmap but reports some other type.
        if (!bitmap || (layer->GetType() != LayerType::BITMAP && layer->GetType() != LayerType::CORONA)) {
            // Fluid and vector layers have no record here: the caller says which were left out.
            art.leftOut << QString::fromStdString(layer->GetName());
            continue;
        }
        CoronaArtworkLayer l;
        l.name = QString::fromStdString(bitmap->GetName());
        l.opacity = bitmap->GetOpacity();
        l.visible = bitmap->IsVisible();
        l.blendMode = bitmap->GetBlendingMode();
        if (auto* corona = dynamic_cast<LayerCorona*>(layer)) {
            l.corona = true;
            // The layer's pointer is to a set it owns, while its keys sit in the process-wide
            // store, looked up by parameter; that is why the store is passed along.
            l.fields = FromFields(*corona->GetCoronaFields(), keyframe_store());
            l.fields.gradCoeff1 = palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF1)->GetValue();
            l.fields.gradCoeff2 = palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF2)->GetValue();
            l.fields.gradNormMax = palette.GetFloat(PaletteParameterIds::GRADIENT_NORM_MAX)->GetValue();
            l.fields.tiling = tiling;
        }
        // The picture has the layer's own size, which for a corona held at a sample factor is
        // smaller than the document. A QImage that cannot be allocated is null rather than
        // throwing, so the failure is turned into bad_alloc before anything is copied into it.
        if (copyPictures) {
            l.image = QImage(bitmap->GetImage()->GetWidth(), bitmap->GetImage()->GetHeight(),
                             QImage::Format_ARGB32);
            if (l.image.isNull())
                throw std::bad_alloc();
            copy_layer_image_to_qimage(*bitmap->GetImage(), &l.image);
        } else {
            // Only borrowed: the pointer dangles once the layer is deleted or its image replaced,
            // so the artwork must be written before the document changes.
            l.source = bitmap->GetImage();
        }
        art.layers.push_back(std::move(l));
    }
    return art;
}

// Hands the filling of the new document to SetupNewArtwork as a callback, then sets what belongs
// to the finished canvas: units, resolution, sample factor and timeline. The callback holds the
// artwork by reference and so must run before that call returns.
bool FileFormatCorona::Apply(PainterInterface* painter, const CoronaArtwork& art)
{
    if (!painter)
        return false;
    const bool made = painter->SetupNewArtwork(
        float(art.width), float(art.height),
        [painter, &art] {
            LayerManager* layers = painter->GetLayerManager();
            Palette::Set& palette = painter->GetColorsPalette()->GetParameters();
            // The keys stored with the layers below take their automatic handles from the factor.
            if (art.hasTimeline)
                ApplyTangentFactor(painter, art.timeline.tight);
            for (const CoronaArtworkLayer& l : art.layers) {
                // A corona saved at a sample factor holds its picture and its fields at the reduced
                // size: the layer takes the factor before either comes in.
                const bool reduced = l.corona && art.sampling != 1.0f;
                // A reduced corona is created without its picture. It comes in below, after
                // SetSampleFactor, when the layer's image has the reduced size the stored pixels
                // were saved at; at a factor of 1, or for a bitmap layer, the picture goes in
                // directly.
                LayerBitmap* created = archive_layers::add_layer(
                    layers, l.corona ? LayerType::CORONA : LayerType::BITMAP, l.name, l.opacity, l.visible,
                    l.blendMode, reduced ? QImage() : l.image);
                if (auto* corona = dynamic_cast<LayerCorona*>(created)) {
                    if (reduced) {
                        corona->SetSampleFactor(art.sampling, false);
                        if (!l.image.isNull())
                            qimage_to_layer_image(l.image, corona->GetImage(), BoundingBox<int>(), 0, 0);
                    }
                    corona->iterations = 0;
                    ApplyFields(l.fields, corona->GetCoronaFields(), keyframe_store());
                    // Each corona layer sets the same three palette values, so with two corona
                    // layers the second one's coefficients stand at the end.
                    float v = l.fields.gradCoeff1;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF1)->SetValueOutClamped(v);
                    v = l.fields.gradCoeff2;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_EXP_COEFF2)->SetValueOutClamped(v);
                    v = l.fields.gradNormMax;
                    palette.GetFloat(PaletteParameterIds::GRADIENT_NORM_MAX)->SetValueOutClamped(v);
                    if (l.fields.paint.IsSet())
                        l.fields.paint.Apply(painter);
                    // As the palette's settings: the last corona layer read decides.
                    if (BrushCorona* brush = painter->GetBrushCorona())
                        brush->SetTiling(l.fields.tiling);
                    // The pixels read back stand until the brush renders the fields again.
                    corona->render_requested.store(l.image.isNull());
                }
                layers->RedrawWholeLayer(created);
            }
            if (!art.layers.empty())
                layers->SetCurrentLayerByIndex(art.activePosition, true);
            layers->SetBackgroundColor(to_color(art.background));
            if (art.hasGuides) {
                const bool on = art.lockOnGuides;
                if (snap_to_canvas_link().apply) {
                    // The window's View > Snap to Canvas follows, with its check mark and the field editor.
                    exec_in_thread(
                        QCoreApplication::instance()->thread(),
                        [on] {
                            // Asked for again in the GUI thread, because the window may have
                            // dropped its link between the check above and this run.
                            const SnapToCanvasLink link = snap_to_canvas_link();
                            if (link.apply)
                                link.apply(on);
                        },
                        true, "");
                } else if (Viewport* viewport = painter->GetViewport()) {
                    viewport->SetLockOnGuides(on);
                }
                Settings settings;
                // The mark is stored as the menu stores it: the next start and a layer transform's
                // snapping read it.
                settings.beginGroup(QStringLiteral("mainwindow"));
                // Stored whichever way the state was applied, so the settings also follow when
                // there is no window link or no viewport.
                settings.setValue(QStringLiteral("snap_to_canvas"), on);
                settings.endGroup();
                settings.beginGroup(QStringLiteral("guidelines"));
                settings.setValue(QStringLiteral("horizontal"), art.guidesHorizontal);
                settings.setValue(QStringLiteral("vertical"), art.guidesVertical);
                settings.endGroup();
            }
        },
        false);
    // The small canvas of a lack of memory takes nothing of the artwork.
    if (!made)
        return false;
    if (Canvas* canvas = painter->GetCanvas()) {
        // Keeps the enum within its range: a file value of 7 becomes 2, and -1 becomes 0.
        canvas->mUnits = Units::Enum(std::clamp(art.units, 0, 2));
        if (art.resolution > 0.0f)
            canvas->mResolution = art.resolution;
    }
    // The new canvas starts at full resolution; the document takes the factor it was saved at.
    painter->SetSampleFactor_Process(art.sampling, true);
    // Runs after the layers and their keys are in place. The tangent factor was already set before
    // the first key and is merely set again here. A file without a timeline leaves the store's as
    // it is.
    if (art.hasTimeline)
        ApplyTimeline(art.timeline);
    return true;
}

CoronaArtworkTimeline FileFormatCorona::CurrentTimeline()
{
    const AnimationManager& store = AnimationManager::Instance();
    // Positional: the order must match the members of CoronaArtworkTimeline. The first five are
    // all integers, so swapping two of them would compile without a word.
    return CoronaArtworkTimeline{store.currentFrame, store.totalMin, store.totalMax,
                                 store.min,          store.max,      store.tight};
}

void FileFormatCorona::ApplyTangentFactor(PainterInterface* painter, float tight)
{
    // Sets the value without firing any callbacks. Without a painter there is no parked GUI thread
    // to run in, so it is set in the calling thread.
    const auto apply = [tight] { AnimationManager::Instance().tight = tight; };
    if (painter)
        painter->RunInParkedGui(apply);
    else
        apply();
}

void FileFormatCorona::ApplyTimeline(const CoronaArtworkTimeline& t)
{
    // The store belongs to the GUI thread: from elsewhere the values go there.
    auto apply = [t]() {
        AnimationManager& store = AnimationManager::Instance();
        store.tight = t.tight;
        store.totalMin = t.totalMin;
        store.totalMinCallbacks.Process("", t.totalMin);
        store.totalMax = t.totalMax;
        store.totalMaxCallbacks.Process("", t.totalMax);
        store.min = t.min;
        store.minCallbacks.Process("", t.min);
        store.max = t.max;
        store.maxCallbacks.Process("", t.max);
        store.SetCurrentFrame(t.currentFrame);
    };
    exec_in_thread(QCoreApplication::instance()->thread(), apply, true, "FileFormatCorona::ApplyTimeline");
}

namespace {

// One row of the table that drives both directions: the attribute's name in the file, the settings
// key, how the value is converted, and a default for each direction. saveDefault stands in for a
// setting that was never stored, loadDefault for an attribute the file lacks.
struct FinalRenderKey {
    const char* attribute;
    const char* key;
    char kind; // t text, b boolean, i integer, f real, r frame rate
    const char* saveDefault;
    const char* loadDefault;
};

// Row order is the order of the attributes in the file. With the two path attributes ahead of them
// these 21 rows make up the 23. Names and defaults may differ within a row: two_pass is kept under
// "two-pass", is written as 0 when unset and read as true when absent.
const FinalRenderKey kFinalRenderKeys[] = {
    {"basic", "basic", 'b', "1", "1"},
    {"bitrate", "bitrate", 'i', "8", "8"},
    {"bitrate_max", "bitrate_max", 'i', "8", "8"},
    {"cb_bitrate_string", "cb_bitrate_string", 't', "", ""},
    {"codec", "codec", 't', "libx264", "libx264"},
    {"codec_string", "codec_string", 't', "H.264", "H.264"},
    {"crf", "crf", 'f', "23", "23"},
    {"ext", "ext", 't', "name.#.format", "name.#.format"},
    {"filename", "filename", 't', "anim", "anim"},
    {"format", "format", 't', "png", "png"},
    {"fps", "fps", 'r', "25", "25"},
    {"iterations", "iterations", 'i', "5000", "5000"},
    {"padding", "padding", 'i', "5", "5"},
    {"type", "type", 't', "image", "image"},
    {"two_pass", "two-pass", 'b', "0", "1"},
    {"bitrate_type", "bitrate_type", 't', "VBR", "VBR"},
    {"level_h264", "level_h264", 't', "4.2", "4.2"},
    {"profile_h264", "profile_h264", 't', "high", "high"},
    {"force_keyframes", "force_keyframes", 'b', "0", "0"},
    {"keyframes", "keyframes", 'i', "50", "50"},
    {"lossless", "lossless", 'b', "0", "0"},
};

QString archive_folder(const QString& archivePath)
{
    // The folder, not the file: the archive may not have been written yet.
    const QString folder = QFileInfo(archivePath).absolutePath();
    // Resolves symbolic links, so a folder reached through a link compares equal to its real path.
    // Qt returns an empty string for a folder that does not exist; the absolute path is used then.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

} // namespace

// Builds the record from the stored settings alone, so it needs no painter. The archive path
// serves just to find the folder; the file need not exist.
std::vector<std::pair<QString, QString>> FileFormatCorona::FinalRenderRecord(const QString& archivePath)
{
    std::vector<std::pair<QString, QString>> record;
    Settings settings;
    settings.beginGroup(QStringLiteral("final_render"));
    QString path = settings.value(QStringLiteral("path"), QString()).toString();
    const QString folder = archive_folder(archivePath);
    bool relative = false;
    // Inside the archive's folder the output folder travels with the archive.
    if (!folder.isEmpty() && path.startsWith(folder) &&
        (path.size() == folder.size() || folder.endsWith('/') || path.at(folder.size()) == '/')) {
        path = path.mid(folder.size());
        if (path.startsWith('/'))
            path = path.mid(1);
        relative = true;
    }
    record.emplace_back(QStringLiteral("is_relative_path"),
                        relative ? QStringLiteral("1") : QStringLiteral("0"));
    record.emplace_back(QStringLiteral("path"), path);
    for (const FinalRenderKey& k : kFinalRenderKeys) {
        const QVariant v = settings.value(QLatin1String(k.key), QString::fromLatin1(k.saveDefault));
        QString text;
        switch (k.kind) {
        case 'b':
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case 'i':
            // A stored value that is no integer gives 0 here, not the default, which applies only
            // when the key is missing.
            text = QString::number(v.toInt());
            break;
        case 'f':
            text = QString::number(double(v.toFloat()), 'g', 6);
            break;
        case 'r': {
            // The render dialog takes rates with two decimals (29.97); whole ones are written whole.
            bool ok = false;
            const double rate = v.toString().trimmed().toDouble(&ok);
            // Ten significant digits keep 29.97 as "29.97" and 25 as "25". Text that is no finite
            // number is written as "0".
            text = ok && std::isfinite(rate) ? QString::number(rate, 'g', 10) : QStringLiteral("0");
            break;
        }
        default:
            text = v.toString();
        }
        record.emplace_back(QLatin1String(k.attribute), text);
    }
    settings.endGroup();
    return record;
}

// The reverse of FinalRenderRecord. Apart from the path, every key in the table is written, so an
// attribute the file lacks resets the user's setting to loadDefault instead of leaving it.
void FileFormatCorona::StoreFinalRender(const std::vector<std::pair<QString, QString>>& record,
                                        const QString& archivePath)
{
    if (record.empty())
        return;
    // The first match wins. A missing name gives an empty string and clears the flag, which is how
    // the text kinds below tell a missing attribute from one that is present but empty.
    auto find = [&record](const QString& name, bool* found) {
        for (const auto& a : record)
            if (a.first == name) {
                *found = true;
                return a.second;
            }
        *found = false;
        return QString();
    };
    Settings settings;
    settings.beginGroup(QStringLiteral("final_render"));
    bool has = false;
    const bool relative = archive_text::to_bool(find(QStringLiteral("is_relative_path"), &has), true);
    const QString path = find(QStringLiteral("path"), &has);
    // QDir joins a relative path to the folder, returns the folder itself for an empty one and
    // leaves an absolute path as it is. So "out" beside /a/b/x.nvx becomes /a/b/out, and the empty
    // path written for the folder itself comes back as /a/b.
    const QString resolved = relative ? QDir(archive_folder(archivePath)).filePath(path) : path;
    // Empty only when the file says the path is not relative and gives none; the user's current
    // output folder then stays.
    if (!resolved.isEmpty()) {
        settings.setValue(QStringLiteral("path"), resolved);
        settings.setValue(QStringLiteral("path_change_accepted"), true);
    }
    for (const FinalRenderKey& k : kFinalRenderKeys) {
        const QString text = find(QLatin1String(k.attribute), &has);
        const QString fallback = QString::fromLatin1(k.loadDefault);
        switch (k.kind) {
        case 'b':
            settings.setValue(QLatin1String(k.key),
                              archive_text::to_bool(text, fallback == QLatin1String("1")));
            break;
        case 'i':
            settings.setValue(QLatin1String(k.key), archive_text::to_int(text, fallback.toInt()));
            break;
        case 'r':
            // The rate is stored as the file's text, so 29.97 is not rounded through a float on
            // the way.
            settings.setValue(QLatin1String(k.key), has ? text : fallback);
            break;
        case 'f':
            // Stored with six decimals, so "23" from the file becomes "23.000000";
            // FinalRenderRecord shortens it to "23" again. The fallback is the literal here, not
            // the row's loadDefault.
            settings.setValue(QLatin1String(k.key),
                              QString::number(double(archive_text::to_float(text, 23.0f)), 'f', 6));
            break;
        default:
            settings.setValue(QLatin1String(k.key), has ? text : fallback);
        }
    }
    settings.endGroup();
}

// Must run where Snapshot may run, and the document has to stand still until Write returns,
// because the layers are only pointed at. An exception from Write passes through to the caller.
QStringList FileFormatCorona::Save(PainterInterface* painter, const QString& path)
{
    // The layers' pictures go through one scratch picture as they are written, not a copy of each.
    CoronaArtwork art = Snapshot(painter, false);
    art.finalRender = FinalRenderRecord(path);
    Write(path, art);
    return art.leftOut;
}

bool FileFormatCorona::Load(PainterInterface* painter, const QString& path)
{
    // Throws before the document is touched if the file cannot be read.
    const CoronaArtwork art = Read(path);
    if (!Apply(painter, art))
        return false;
    // Follows a successful Apply only, so the render settings never belong to an artwork that was
    // not opened. Without a "final_render" element the record is empty and nothing is stored.
    StoreFinalRender(art.finalRender, path);
    for (const QString& note : art.notes)
        show_warning(note);
    return true;
}
