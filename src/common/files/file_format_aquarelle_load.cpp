/*
 * Rebuilds a document from an archive in three passes: the description makes the layers and sets
 * the paper, the zip entries then fill those layers by position, and the stencils come last. The
 * second pass finds its targets through the layer manager, so the layers must already have been
 * added in the order of the description. A description or a layer picture that can't be read fails
 * the open. A damaged or missing fluid map or paper only adds a line to mResetNotes, and Load
 * shows those lines together once all passes have succeeded.
 */
#include "files/file_format_aquarelle.h"

#include "core/parameters.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/artwork_layer_entries.h"
#include "files/file_format_corona.h"
#include "files/stencils_archive.h"
#include "files/typed_array.h"
#include "files/vector_strokes_xml.h"
#include "files/xml_entities.h"
#include "model/corona/layer_corona.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/image/qimage_utils.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "model/vector/layer_editable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QBuffer>
#include <QDomDocument>
#include <QImage>
#include <QImageReader>
#include <QObject>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// An absent attribute and an empty one both read as an empty string, so callers can't tell them
// apart; the two colours test isEmpty() for their own fallback.
QString attribute(const QDomElement& e, const char* name)
{
    return e.attribute(QLatin1String(name));
}

// NaN compares false with any bound, so a clamp may let it through; it is swapped for the fallback
// before it reaches a parameter.
float finite_or(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

void set_clamped(Parameters<FluidParameterIds::Enum>& set, FluidParameterIds::Enum id, float value)
{
    set.GetFloat(id)->SetValueOutClamped(value);
}

// The maps a fluid layer keeps beside its picture, by entry suffix.
enum class LayerMap { FLOW, MIDA, STRUCTURE };

// The match is exact and case sensitive. On false *map is left unset, so the result must be tested
// before the map is used.
bool map_of_suffix(const QString& suffix, LayerMap* map)
{
    if (suffix == QLatin1String("_flow.dat"))
        *map = LayerMap::FLOW;
    else if (suffix == QLatin1String("_mida.dat"))
        *map = LayerMap::MIDA;
    else if (suffix == QLatin1String("_structure.dat"))
        *map = LayerMap::STRUCTURE;
    else
        return false;
    return true;
}

// The reverse of map_of_suffix, used to name entries the archive lacks; the two must change
// together. STRUCTURE is handled by the default branch, so a new enum value would get its suffix
// until it has a case of its own.
QString map_suffix(LayerMap map)
{
    switch (map) {
    case LayerMap::FLOW:
        return QStringLiteral("_flow.dat");
    case LayerMap::MIDA:
        return QStringLiteral("_mida.dat");
    default:
        return QStringLiteral("_structure.dat");
    }
}

// What the open says of a map it had to make anew.
QString map_reset_note(const QString& entry, const QString& layerName, bool damaged, LayerMap map)
{
    const QString what =
        map == LayerMap::FLOW ? tr_qobject(QT_TRANSLATE_NOOP("QObject", "its flow map was cleared."))
        : map == LayerMap::MIDA
            ? tr_qobject(QT_TRANSLATE_NOOP("QObject", "its paint amount was taken from the layer picture."))
            : tr_qobject(QT_TRANSLATE_NOOP("QObject", "its structure map was cleared."));
    // The three texts go in with one arg() call, which replaces all places in a single pass: a
    // layer named "%3" stays as it is and does not swallow the next text.
    return (damaged ? tr_qobject(QT_TRANSLATE_NOOP("QObject", "%1 (layer '%2') is damaged; %3"))
                    : tr_qobject(QT_TRANSLATE_NOOP("QObject", "%1 (layer '%2') is missing; %3")))
        .arg(entry, layerName.left(60), what);
}

} // namespace

// A pass that fails ends the load at once with no warning shown, and the layers made up to then
// stay in the manager.
bool FileFormatAquarelle::Load(const QString& path)
{
    // The notes belong to one open; without this a second Load on the same object would repeat
    // those of the first.
    mResetNotes.clear();
    if (!LoadArtworkXml(path) || !LoadLayersData(path) || !LoadStencils(path))
        return false;
    LayerManager* manager = mpPainter->GetLayerManager();
    Layer* current = manager->GetCurrentLayer();
    // The simulation loaded each fluid layer as it was made current, before its picture and maps were
    // read, and it goes on working on the last of them while a layer of another kind is current: it
    // loads that layer again, or it would render the empty layer over the picture just read.
    if (Fluid* fluid = mpPainter->GetFluid()) {
        // The current layer is taken when it is a fluid one. Otherwise the layer is found by
        // comparing image pointers with the simulation's target: with fluid A, fluid B and vector
        // C, C current and the target being B's image, the loop ends on B.
        LayerFluid* followed = dynamic_cast<LayerFluid*>(current);
        for (int i = 0; !followed && fluid->GetTargetImage() && i < manager->GetLayerCount(); ++i)
            if (auto* layer = dynamic_cast<LayerFluid*>(manager->GetLayerByIndex(i)))
                if (layer->GetImage() == fluid->GetTargetImage())
                    followed = layer;
        if (followed) {
            if (FluidEngine* engine = fluid->GetEngine())
                engine->LoadFromLayerFluid(followed);
            fluid->SetTarget(followed->GetImage(), followed->mpStructure.get());
        }
    }
    if (current)
        manager->RedrawCurrentLayer();
    manager->SetNeedsFullComposite();
    // What the archive lacked, or held damaged, and the open made anew: said once, so that a save over
    // the file is the user's choice.
    if (!mResetNotes.isEmpty())
        show_warning(tr_qobject(QT_TRANSLATE_NOOP(
                         "QObject", "Parts of this artwork were missing or damaged and have been reset:")) +
                     QStringLiteral("\n\n") + mResetNotes.join(QLatin1Char('\n')));
    return true;
}

// Fails when "artwork.xml" can't be read within kMaxDescriptionBytes; the path is passed on
// because the paper is read from the same archive.
bool FileFormatAquarelle::LoadArtworkXml(const QString& path)
{
    QByteArray bytes;
    if (!read_archive_entry(path, QStringLiteral("artwork.xml"), &bytes, kMaxDescriptionBytes))
        return false;
    return LoadArtworkXmlData(bytes, path);
}

// Layers enter the manager one by one while the elements are read, so a later failure, such as a
// missing "paper" element, returns with those layers already added. A layer size that differs from
// the canvas throws instead of returning false.
bool FileFormatAquarelle::LoadArtworkXmlData(QByteArray bytes, const QString& path)
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    LayerManager* manager = mpPainter ? mpPainter->GetLayerManager() : nullptr;
    if (!canvas || !manager)
        return false;
    // Everything from the first NUL on is dropped, as XML allows no such character and the parse
    // would fail on it. The bytes are taken by value, so the caller's copy keeps its length.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QDomDocument doc;
    if (!doc.setContent(QString::fromUtf8(bytes), false))
        return false;
    const QDomElement root = doc.documentElement();
    const QDomElement canvasElement = root.firstChildElement(QStringLiteral("canvas"));
    if (canvasElement.isNull())
        return false;

    // Without a "bg_color" the background is fully transparent.
    ColorA<unsigned char> background(0, 0, 0, 0);
    const QString bg = attribute(canvasElement, "bg_color");
    if (!bg.isEmpty())
        background = archive_text::to_color(bg);
    manager->SetBackgroundColor(background);

    // The element itself is required, but it may be empty: then the loop below makes no layer.
    const QDomElement layers = root.firstChildElement(QStringLiteral("layers"));
    if (layers.isNull())
        return false;
    // Files written before the timeline was kept leave the animation as it stands. The tangent factor
    // comes before the layers: their corona keys take their automatic handles from it.
    CoronaArtworkTimeline timeline;
    const bool hasTimeline = FileFormatCorona::ReadTimelineElement(root, &timeline);
    if (hasTimeline)
        FileFormatCorona::ApplyTangentFactor(mpPainter, timeline.tight);
    const int canvasWidth = canvas->GetWidth(), canvasHeight = canvas->GetHeight();
    // Each accepted element is appended, so the order in the description becomes the layer index,
    // which is what the numbers of the zip entries are later matched against.
    for (QDomElement e = layers.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // A missing width or height counts as the canvas size and so passes the size check below.
        const int w = archive_text::to_int(attribute(e, "width"), canvasWidth);
        const int h = archive_text::to_int(attribute(e, "height"), canvasHeight);
        const bool vector = attribute(e, "type").compare(QLatin1String("vector"), Qt::CaseInsensitive) == 0;
        const bool corona = attribute(e, "type").compare(QLatin1String("corona"), Qt::CaseInsensitive) == 0;
        // An element of another type is passed over before its size is looked at: it can't fail
        // the open, and it takes no layer position. is_read_layer has to accept the same three
        // types, or the check before opening would count differently.
        if (!vector && !corona &&
            attribute(e, "type").compare(QLatin1String("fluid"), Qt::CaseInsensitive) != 0)
            continue;
        // Only the exact canvas size is accepted: on an 800 x 600 canvas a width of 801 throws.
        // The tests against zero still matter when the canvas itself has no size, since the
        // defaults would then match it.
        if (w <= 0 || h <= 0 || w != canvasWidth || h != canvasHeight)
            throw std::runtime_error("Invalid layer dimensions");
        // Read before the layer is made: damaged strokes leave no half-made layer behind.
        const std::vector<EditorPath> strokes =
            vector ? vector_strokes_xml::read_strokes(e) : std::vector<EditorPath>();
        // A corona layer's fields, checked likewise; a layer saved without them keeps new random ones.
        std::optional<CoronaArtworkFields> coronaFields;
        // Fields are parsed here but applied only after the layer exists; an error thrown while
        // reading them therefore comes before CreateNewLayer. The label, with the name cut to 60
        // characters, tells which layer it was.
        if (corona && !e.firstChildElement(QStringLiteral("fields")).isNull())
            coronaFields = FileFormatCorona::ReadFieldsElements(
                e, QObject::tr("Corona layer '%1'").arg(attribute(e, "name").left(60)));
        Layer* created = manager->CreateNewLayer(vector ? LayerType::EDITABLE
                                                        : (corona ? LayerType::CORONA : LayerType::FLUID),
                                                 ColorA<unsigned char>(0, 0, 0, 0));
        if (auto* editable = dynamic_cast<LayerEditable*>(created)) {
            editable->SetStrokes(strokes);
            // The stored picture is the rendering; the strokes are drawn again only when they change.
            editable->SetNeedsRepaint(false);
        }
        // The stored picture is the corona's rendering too: rendered again only when its fields change.
        if (auto* coronaLayer = dynamic_cast<LayerCorona*>(created)) {
            if (coronaFields)
                FileFormatCorona::ApplyFields(*coronaFields, coronaLayer->GetCoronaFields(),
                                              keyframe_store());
            coronaLayer->render_requested = false;
        }
        // The current count as the index puts the layer after all those added before it.
        manager->AddLayer(created, manager->GetLayerCount());
        manager->SetCurrentLayerById(created->GetId(), true);
        created->SetLocked(archive_text::to_bool(attribute(e, "locked"), false));
        created->SetLockedAlpha(archive_text::to_bool(attribute(e, "locked_alpha"), false));
        auto& set = created->mParameters;
        // A missing opacity counts as 1.0, and so does one that is not finite; other values
        // outside the parameter's range are clamped.
        set.GetFloat(LayerParameterIds::OPACITY)
            ->SetValueOutClamped(finite_or(archive_text::to_float(attribute(e, "opacity"), 1.0f), 1.0f));
        set.GetBool(LayerParameterIds::VISIBLE)
            ->SetValue(archive_text::to_bool(attribute(e, "visibility"), true));
        set.GetEnum(LayerParameterIds::BLENDING_MODE)
            ->SetValue(int(color_mix_mode_from_string(attribute(e, "blending_mode").toStdString())));
        set.GetBool(LayerParameterIds::IS_REFERENTIAL)
            ->SetValue(archive_text::to_bool(attribute(e, "is_referential"), false));
        // The XML parser has already resolved one level of entities in the attribute; this decodes
        // a second level kept within the name.
        created->SetName(xml_decode_entities(attribute(e, "name")).toStdString());
        manager->RedrawWholeLayer(created);
    }
    // The loop left the last layer it made as the current one; the stored position replaces it,
    // with index 0 when none is given.
    manager->SetCurrentLayerByIndex(archive_text::to_int(attribute(layers, "active_pos"), 0), true);
    // The rest of the timeline waits until all layers and their keys exist; only the tangent
    // factor had to come earlier.
    if (hasTimeline)
        FileFormatCorona::ApplyTimeline(timeline);

    // The element is required even though each of its attributes has a fallback.
    const QDomElement paper = root.firstChildElement(QStringLiteral("paper"));
    if (paper.isNull())
        return false;
    Fluid* fluid = mpPainter->GetFluid();
    if (fluid) {
        // Values the description leaves out, or holds as non-finite numbers, come from the user's
        // own "fluid" settings, so they may differ from one user to the next.
        auto& set = fluid->GetParams().GetParameters();
        Settings settings;
        settings.beginGroup(QStringLiteral("fluid"));
        const float textureDefault = settings.value(QStringLiteral("paper_texture_strength")).toFloat();
        const float paintDefault = settings.value(QStringLiteral("paint_structure_strength")).toFloat();
        const float scaleDefault = settings.value(QStringLiteral("paper_scale")).toFloat();
        // The colour's fallback is looked up only when needed, but inside the open settings group,
        // so this has to stay before endGroup().
        QString color = attribute(paper, "bg_color");
        if (color.isEmpty())
            color = settings.value(QStringLiteral("bg_paper_color")).toString();
        settings.endGroup();
        set.GetColor(FluidParameterIds::mPaperColor)->SetValue(archive_text::to_color(color));
        set.GetBool(FluidParameterIds::mPaperVisible)
            ->SetValue(archive_text::to_bool(attribute(paper, "visibility"), true));
        // The default appears twice for two cases: the inner one serves a missing attribute, the
        // outer one a number that parses but is not finite.
        set_clamped(set, FluidParameterIds::renderPaperMultiplier,
                    finite_or(archive_text::to_float(attribute(paper, "texture_strength"), textureDefault),
                              textureDefault));
        set_clamped(
            set, FluidParameterIds::plasterShiness,
            finite_or(archive_text::to_float(attribute(paper, "paint_texture_strength"), paintDefault),
                      paintDefault));
        set_clamped(set, FluidParameterIds::mPaperScale,
                    finite_or(archive_text::to_float(attribute(paper, "scale"), scaleDefault), scaleDefault));
    }
    const QString paperName = xml_decode_entities(attribute(paper, "name"));
    QByteArray paperBytes;
    // With no archive to read from, the description alone is a complete load: the paper in use
    // stays and no note is made.
    if (path.isEmpty())
        return true;
    // The saver leaves the paper out when its file could not be read (and says so then); the artwork keeps
    // the paper in use, which the user is told when the description names one.
    if (!read_archive_entry(path, QStringLiteral("paper.png"), &paperBytes, kMaxPaperBytes)) {
        if (!paperName.isEmpty())
            mResetNotes << tr_qobject(
                               QT_TRANSLATE_NOOP(
                                   "QObject",
                                   "paper.png (the paper '%1') is missing; the paper in use was kept."))
                               .arg(paperName.left(60));
    } else if (!IsPicture(paperBytes)) {
        mResetNotes << tr_qobject(QT_TRANSLATE_NOOP(
                                      "QObject",
                                      "paper.png (the paper '%1') is damaged; the paper in use was kept."))
                           .arg(paperName.left(60));
    } else {
        // The result does not decide the open: the bytes have passed IsPicture, so false means the
        // file could not be written. SavePaper has then shown its own warning, and the paper in
        // use stays.
        SavePaper(paperBytes, paperName);
    }
    return true;
}

bool FileFormatAquarelle::LoadStencils(const QString& path)
{
    // Without a stencils manager (no canvas widget) the archive's stencils are left where they are.
    std::shared_ptr<StencilsManagerInterface> stencils =
        mpPainter ? mpPainter->GetStencilsManagerInterface() : nullptr;
    // Having no manager counts as success, so Load can go on to its last steps.
    if (!stencils)
        return true;
    return stencils_archive::load(*stencils, path);
}

// The checks run from cheap to costly, and the pixels are copied only at the end, so every false
// return leaves the layer's image as it was.
bool FileFormatAquarelle::LoadLayerImage(LayerBitmap* layer, const QByteArray& bytes, int* dotsPerMetre)
{
    if (!layer || !layer->GetImage())
        return false;
    Image* image = layer->GetImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!png_chunks_fit(&buffer))
        return false;
    QImageReader reader(&buffer);
    // The size comes from the picture's header without decoding it. For a 1000 x 800 layer the
    // limit is 3,200,000 pixels: 2000 x 1600 just passes, 2001 x 1600 does not. The products are
    // made in 64 bits, as large sides would overflow an int.
    const QSize declared = reader.size();
    // Refuse to decode pictures far beyond the layer before their pixels are allocated.
    const qint64 limit = 4 * qint64(std::max(1, image->GetWidth())) * std::max(1, image->GetHeight());
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > limit)
        return false;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return false;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The conversion gives a null image when its memory can't be allocated.
    if (picture.isNull())
        return false;
    if (dotsPerMetre)
        *dotsPerMetre = picture.dotsPerMeterX();
    qimage_to_layer_image(picture, image, BoundingBox<int>(), 0, 0);
    return true;
}

// Entries may stand in any order in the zip. One walk reads each into the layer its number stands
// for, and what must be derived from a picture waits for a second loop over the layers. An
// unreadable picture returns false; a damaged map is cleared and noted.
bool FileFormatAquarelle::LoadLayersData(const QString& path)
{
    LayerManager* manager = mpPainter->GetLayerManager();
    Canvas* canvas = mpPainter->GetCanvas();
    QuaZip zip(path);
    // Set before any entry name is read, so that the names decode as UTF-8.
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return false;

    const int layerCount = manager->GetLayerCount();
    // With three layers the numbers 0 and 2 keep their meaning, but 0, 2 and 5 become the
    // positions 0, 1 and 2, because 5 reaches the layer count.
    const std::map<int, int> positionOf = artwork_layer_entries::positions(zip.getFileNameList(), layerCount);

    // Not read here: it is the version left by the last check, so that check must have been of
    // this same archive. Up to version 1 the structure map is computed from the paint amount.
    const int version = mFileFormatVersion;
    // Ids of the fluid layers whose "_mida.dat" was read whole; the others get their paint amount
    // from the picture after the walk.
    std::set<int> recorded;
    // Per layer position: the number its entries carry and the maps the archive holds.
    std::map<int, int> numberAt;
    std::map<int, std::set<LayerMap>> mapsHeld;
    // Stays false when no entry has a layer's name; then nothing is derived and no map is reported
    // missing.
    bool matched = false;
    QuaZipFile file(&zip);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        int number;
        QString suffix;
        if (!artwork_layer_entries::parse(info.name, &number, &suffix))
            continue;
        matched = true;
        // at() finds every number, since the positions were built from the names of this same
        // archive.
        const int position = positionOf.at(number);
        // Ranks can exceed the layers made: with two layers and the numbers 0, 1 and 7, entry 7
        // gets position 2 and is passed over.
        if (position >= layerCount)
            continue;
        Layer* layer = manager->GetLayerByIndex(position);
        // A vector or a corona layer has its rendering only; its strokes or fields come from elsewhere.
        LayerBitmap* vectorLayer = dynamic_cast<LayerEditable*>(layer);
        if (!vectorLayer)
            vectorLayer = dynamic_cast<LayerCorona*>(layer);
        if (vectorLayer) {
            if (suffix != QLatin1String(".png"))
                continue;
            // Eight bytes a pixel plus 16 MiB, which leaves small layers room for headers and
            // metadata: 1000 x 1000 pixels allow 24,777,216 bytes. The size the zip declares is
            // tested first, and the same limit then holds for the reading itself.
            const Image& image = *vectorLayer->GetImage();
            const qint64 limit =
                kMaxPictureBytesPerPixel * qint64(image.GetWidth()) * image.GetHeight() + (1 << 24);
            if (qint64(info.uncompressedSize) > limit || !file.open(QIODevice::ReadOnly))
                return false;
            QByteArray bytes;
            int dpm = 0;
            const bool read = read_capped(&file, qint64(info.uncompressedSize), limit, &bytes);
            // The order matters: the picture is decoded only when the bytes were read without
            // error and nothing is left in the entry.
            const bool ok = read && file.getZipError() == UNZ_OK && file.atEnd() &&
                            LoadLayerImage(vectorLayer, bytes, &dpm);
            file.close();
            if (!ok)
                return false;
            continue;
        }
        auto* fluidLayer = dynamic_cast<LayerFluid*>(layer);
        if (!fluidLayer)
            throw std::runtime_error(
                QStringLiteral("File '%1' should be loaded to layer at position %2, but it is "
                               "not a fluid layer!")
                    .arg(info.name)
                    .arg(position)
                    .toStdString());
        const Image& image = *fluidLayer->GetImage();
        const qint64 pixels = qint64(image.GetWidth()) * image.GetHeight();
        LayerMap map;
        if (suffix == QLatin1String(".png")) {
            // Kept for the notes, so that a missing map is named by the number the archive uses
            // and not by the layer's position.
            numberAt[position] = number;
            if (qint64(info.uncompressedSize) > kMaxPictureBytesPerPixel * pixels + (1 << 24) ||
                !file.open(QIODevice::ReadOnly))
                return false;
            QByteArray bytes;
            const bool read = read_capped(&file, qint64(info.uncompressedSize),
                                          kMaxPictureBytesPerPixel * pixels + (1 << 24), &bytes);
            int dpm = 0;
            const bool ok = read && file.getZipError() == UNZ_OK && file.atEnd() &&
                            LoadLayerImage(fluidLayer, bytes, &dpm);
            file.close();
            // Asked again after close(), which is where a wrong checksum shows up.
            if (!ok || file.getZipError() != UNZ_OK)
                return false;
            // Every fluid picture sets this, so the last one in archive order decides the canvas
            // resolution.
            canvas->mResolution = archive_text::dpi_from_dots_per_metre(dpm);
            continue;
        }
        // Entries of other names hold nothing the layer is made of: passed over unopened.
        if (!map_of_suffix(suffix, &map))
            continue;
        // Marked as held before it is read, so that a damaged map is reported once as damaged and
        // not again below as missing.
        mapsHeld[position].insert(map);
        // A damaged map never costs the artwork: the map is made anew and the user told so. A map holds
        // at most eight bytes a pixel after its header; anything larger is not read.
        int count = 0;
        // Remains false when the entry is too large, can't be opened, throws or ends early, so all
        // these cases meet in the one reset branch below.
        bool whole = false;
        if (qint64(info.uncompressedSize) <= 8 + 8 * pixels && file.open(QIODevice::ReadOnly)) {
            try {
                if (map == LayerMap::FLOW)
                    count = read_typed_array<unsigned char>(&file, fluidLayer->mpFlow.get(),
                                                            fluidLayer->GetMapSize());
                else if (map == LayerMap::MIDA)
                    count =
                        read_typed_array<float>(&file, fluidLayer->mpMidA.get(), fluidLayer->GetMapSize());
                else
                    count = read_typed_array<float>(&file, fluidLayer->mpStructure.get(),
                                                    fluidLayer->GetMapSize());
            } catch (const std::exception&) {
                count = 0;
            }
            // The count must equal the picture's pixels exactly, and nothing may follow; a map of
            // another size counts as damaged even if it reads without error.
            whole = count == pixels && file.getZipError() == UNZ_OK && file.atEnd();
            // Closing checks the entry's checksum.
            file.close();
            whole = whole && file.getZipError() == UNZ_OK;
        }
        if (whole && map == LayerMap::MIDA) {
            recorded.insert(fluidLayer->GetId());
            // The older layout's structure is 1.15 times the amount, so 0.8 gives 0.92. The
            // smaller of map size and pixel count bounds the loop, to stay inside both arrays.
            if (version <= 1) {
                const float* mid = fluidLayer->mpMidA.get();
                float* structure = fluidLayer->mpStructure.get();
                const qint64 n = std::min<qint64>(fluidLayer->GetMapSize(), pixels);
                for (qint64 i = 0; i < n; ++i)
                    structure[i] = float(double(mid[i]) * 1.15);
            }
        }
        if (!whole) {
            // A failed read may have overwritten part of the map, so it is cleared as a whole.
            if (map == LayerMap::FLOW) {
                fluidLayer->ClearFlow();
            } else if (map == LayerMap::MIDA) {
                // The image is intact: the amount is derived from it below.
                fluidLayer->ClearMidA();
                // Here the structure depends on the amount, and with that lost there is nothing to
                // scale.
                if (version <= 1)
                    fluidLayer->ClearStructure();
            } else {
                fluidLayer->ClearStructure();
            }
            mResetNotes << map_reset_note(info.name, QString::fromStdString(fluidLayer->GetName()), true,
                                          map);
        }
    }
    if (matched) {
        for (int position = 0; position < layerCount; ++position) {
            auto* fluidLayer = dynamic_cast<LayerFluid*>(manager->GetLayerByIndex(position));
            if (!fluidLayer)
                continue;
            // Runs after the walk because the picture may stand behind the maps in the zip, and
            // the amount is taken from its pixels.
            if (!recorded.count(fluidLayer->GetId()))
                fluidLayer->UpdateMidAFromImage();
            // The maps the archive does not hold at all stay as the layer was made (dry, no structure);
            // an older layout's structure comes from the amount.
            const auto number = numberAt.find(position);
            // A layer with no picture entry has no recorded number, so its position serves in the
            // note.
            const int n = number != numberAt.end() ? number->second : position;
            // operator[] makes an empty set for a layer without any map entry, which then gets a
            // note for each map.
            const std::set<LayerMap>& held = mapsHeld[position];
            for (LayerMap map : {LayerMap::STRUCTURE, LayerMap::MIDA, LayerMap::FLOW}) {
                // In the older layout a held amount map also accounts for the structure: if it was
                // damaged, its own note has been made already.
                if (held.count(map) ||
                    (map == LayerMap::STRUCTURE && version <= 1 && held.count(LayerMap::MIDA)))
                    continue;
                mResetNotes << map_reset_note(QStringLiteral("layer%1%2").arg(n).arg(map_suffix(map)),
                                              QString::fromStdString(fluidLayer->GetName()), false, map);
            }
        }
    }
    // The error is read after closing, so a failure while closing also fails the load.
    zip.close();
    return zip.getZipError() == UNZ_OK;
}
