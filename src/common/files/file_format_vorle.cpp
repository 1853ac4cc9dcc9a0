/*
 * Turns the painter's open document into a zip archive of one XML description plus PNG pictures,
 * and back. Both directions go through a VorleArtwork value: saving takes a Snapshot and hands it
 * to Write, while loading lets Read build and check the whole artwork before Apply touches the
 * document. A layer's position in the artwork's list ties its XML record to its picture entry, so
 * that order has to hold throughout. Stroke particle counts are shifted on the way out and on the
 * way in, according to the version stamped on the layer record.
 */
#include "files/file_format_vorle.h"

#include "core/application_info.h"
#include "core/user_messages.h"
#include "files/archive_layers.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/vector_strokes_xml.h"
#include "files/xml_entities.h"
#include "files/zip_entries.h"
#include "model/image/color_mix_mode_names.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "model/vector/layer_editable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDomDocument>
#include <QImageReader>
#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void vorle_fail(const QString& text)
{
    // toStdString gives UTF-8, so translated texts and file names outside ASCII survive in what().
    throw std::runtime_error(text.toStdString());
}

// Images carry the resolution as dots per metre, the same on both axes.
void vorle_set_resolution(QImage* image, float dpi)
{
    // Cut to a whole number, not rounded: 72 dpi is 2834.6 dots per metre and is stored as 2834,
    // which Read turns back into about 71.98.
    const int dpm = int(float(double(dpi) * 39.37007874015748));
    // A resolution of zero or less leaves the image's own values in place.
    if (dpm > 0) {
        image->setDotsPerMeterX(dpm);
        image->setDotsPerMeterY(dpm);
    }
}

// Records of version 399 or less count a stroke's string one particle short: the reader adds the one,
// and the writer, while it stamps such a version, leaves it out.
bool counts_parts_one_short(int version)
{
    return version <= 399;
}

const QString& part_num_name()
{
    static const QString name = QStringLiteral("StringsParameterIds::PART_NUM");
    return name;
}

// The strokes as written under the version: a short count where the version has one.
std::vector<EditorPath> strokes_to_write(const std::vector<EditorPath>& strokes, int version)
{
    // A copy, because the artwork is const to Write and its strokes must keep their full counts
    // after the save.
    std::vector<EditorPath> out = strokes;
    if (!counts_parts_one_short(version))
        return out;
    for (EditorPath& path : out) {
        // Index 1 holds the count; a stroke with fewer than two values has none to lower.
        if (path.GetPaintParams().vorleStrings.size() < 2)
            continue;
        // The paint params are copied, changed and set back as a whole. Under version 399 a count
        // of 12 is written as 11, and raise_short_part_counts makes it 12 again.
        EditorPathPaintParams paint = path.GetPaintParams();
        // Whole, as the reader takes the count: a fraction would not read back at all.
        paint.vorleStrings[1] = float(int(paint.vorleStrings[1]) - 1);
        path.SetPaintParams(paint);
    }
    return out;
}

// The strokes read from the layer record's `path` elements (one each, in order), their counts raised
// by one where the record's version counts one short.
void raise_short_part_counts(const QDomElement& record, std::vector<EditorPath>* strokes)
{
    // The version is the layer record's own, not the root's. A record without one is taken as
    // version 0 and so as counting short.
    if (!counts_parts_one_short(archive_text::to_int(record.attribute(QStringLiteral("vorle_version")), 0)))
        return;
    // k walks the strokes in step with the path elements. It moves in the loop header, so the
    // `continue` below can't let the two drift apart, and the shorter list ends the walk.
    std::size_t k = 0;
    for (QDomElement e = record.firstChildElement(QStringLiteral("path")); !e.isNull() && k < strokes->size();
         e = e.nextSiblingElement(QStringLiteral("path")), ++k) {
        // A path lacking paint_params or strings yields a null element here. The search below then
        // finds no param, and the stroke keeps the count it was read with.
        const QDomElement strings =
            e.firstChildElement(QStringLiteral("paint_params")).firstChildElement(QStringLiteral("strings"));
        // The last element naming the count is the one the stroke holds.
        QString text;
        bool named = false;
        for (QDomElement p = strings.firstChildElement(QStringLiteral("param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("param")))
            if (p.attribute(QStringLiteral("name")) == part_num_name()) {
                text = p.attribute(QStringLiteral("value"));
                named = true;
            }
        EditorPath& path = (*strokes)[k];
        if (!named || path.GetPaintParams().vorleStrings.size() < 2)
            continue;
        // Taken as a whole number again, as the format has always done it: 12.7 reads as 1, giving 2.
        const int parts = archive_text::to_int(text, 1) + 1;
        EditorPathPaintParams paint = path.GetPaintParams();
        paint.vorleStrings[1] = float(parts);
        path.SetPaintParams(paint);
        // The string has a count of its own that must follow the param. It is clamped to
        // 0..kCapacity while the param is not: a stored kCapacity gives the param kCapacity + 1
        // and the string kCapacity.
        if (path.HasStrings()) {
            StringVec string = path.GetStrings();
            string.mCount = std::max(0, std::min(parts, StringVec::kCapacity));
            path.SetStrings(string);
        }
    }
}

} // namespace

// Without a painter, canvas or layer manager the result is a default artwork of size 0 x 0 with no
// layers, not an error. Callers that need a document have to check for one themselves.
VorleArtwork FileFormatVorle::Snapshot(PainterInterface* painter, bool copyPictures)
{
    VorleArtwork art;
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!canvas || !layers)
        return art;
    art.width = canvas->GetImage()->GetFullWidth();
    art.height = canvas->GetImage()->GetFullHeight();
    art.activePosition = layers->GetCurrentLayerIndex();
    art.safeBoundary = canvas->mSafeBoundary;
    art.units = int(canvas->mUnits);
    art.dpi = canvas->mResolution;
    const Image* composed = canvas->GetImage();
    // The picture takes the extent of the pixels copied below, whereas the document size above
    // comes from the full width and height.
    art.canvas = QImage(composed->GetWidth(), composed->GetHeight(), QImage::Format_ARGB32);
    // QImage reports a failed allocation by being null. Throwing here keeps the copy from writing
    // into a picture without pixels.
    if (art.canvas.isNull())
        throw std::bad_alloc();
    copy_layer_image_to_qimage(*composed, &art.canvas);
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        auto* bitmap = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
        if (!bitmap)
            continue;
        VorleArtworkLayer l;
        // The object's class decides the layer's kind. An editable layer passes the bitmap cast
        // above as well, so it brings both strokes and pixels.
        auto* editable = dynamic_cast<LayerEditable*>(bitmap);
        l.vector = editable != nullptr;
        l.name = QString::fromStdString(bitmap->GetName());
        l.opacity = bitmap->GetOpacity();
        l.visible = bitmap->IsVisible();
        l.blendMode = bitmap->GetBlendingMode();
        if (editable)
            l.strokes = editable->GetStrokes();
        if (copyPictures) {
            l.image = QImage(bitmap->GetImage()->GetWidth(), bitmap->GetImage()->GetHeight(),
                             QImage::Format_ARGB32);
            if (l.image.isNull())
                throw std::bad_alloc();
            copy_layer_image_to_qimage(*bitmap->GetImage(), &l.image);
        } else {
            // Borrowed, not owned. Apply looks at `image` alone, so an artwork snapshot made this
            // way is for Write and not for Apply.
            l.source = bitmap->GetImage();
        }
        art.layers.push_back(std::move(l));
    }
    return art;
}

// Archive entries are written strictly one after another: the description, the layer pictures,
// then the canvas, with one closed before the next is opened. Each failed archive step throws, so
// Commit is reached only when all of them succeeded.
void FileFormatVorle::Write(const QString& path, const VorleArtwork& art)
{
    ArchiveSaveFile file(path);
    if (!file.Open())
        vorle_fail(with_reason(QObject::tr("Can not create the file."), file.Reason()));
    if (!file.OpenEntry(QStringLiteral("artwork.xml"), -1))
        vorle_fail(with_reason(QObject::tr("Can not write xml to the file."), file.Reason()));
    {
        // The stream lives in this block so that it is gone before CloseEntry; text it still
        // buffered would otherwise go to a closed entry.
        QTextStream out(file.GetEntry());
        out.setCodec("UTF-8");
        const auto& info = detail::ApplicationInfo::Instance();
        // One number serves both as the stamp on the records and as the choice of count in
        // strokes_to_write. The two must agree, since reading judges the counts by the stamp.
        const int versionNumber = info.GetVersionNumber();
        const QString version = QString::number(versionNumber);
        out << "<?xml version='1.0' encoding='UTF-8'?>\n";
        out << "<vorle_artwork version='" << version << "' edition=''>\n";
        out << "\t<canvas width='" << art.width << "' height='" << art.height << "' units='" << art.units
            << "' safe_boundary='" << art.safeBoundary << "'/>\n";
        out << "\t<layers active_pos='" << art.activePosition << "'>\n";
        for (std::size_t k = 0; k < art.layers.size(); ++k) {
            const VorleArtworkLayer& l = art.layers[k];
            out << "\t\t<layer vorle_version='" << version << "' type='" << (l.vector ? "VECTOR" : "BITMAP")
                << "'";
            if (!l.vector) {
                // Both are passed because a snapshot layer holds either a copied image or a
                // pointer to the document's picture.
                const QSize size = archive_layers::layer_picture_size(l.image, l.source);
                out << " width='" << size.width() << "' height='" << size.height() << "'";
            }
            out << " opacity='" << vector_strokes_xml::real_text(l.opacity) << "' visibility='"
                << (l.visible ? 1 : 0) << "' blending_mode='"
                << QString::fromStdString(ColorMixMode::ToString(int(l.blendMode))) << "'";
            if (!l.vector)
                out << " filename='layer" << k << ".png'";
            out << " name='" << archive_text::escape_name(l.name) << "'";
            if (!l.vector) {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            // The first stroke stands for the layer: with no strokes, or a first one without
            // points, no box editors are written.
            if (!l.strokes.empty() && l.strokes.front().GetPointCount() > 0) {
                // The box editors of the (first) stroke: the scale along each axis and their product.
                const double k = l.strokes.front().GetSurfaceScale();
                // Here k is the scale and hides the layer position of the outer loop. A scale of 2
                // writes scale_x and scale_y as 2 and surface_scale as 4; Read works from the two
                // axes and gets 2 again as the root of their product.
                const QString scale = vector_strokes_xml::real_text(k),
                              product = vector_strokes_xml::real_text(k * k);
                for (const char* tag : {"bboxeditor", "bboxeditor_firststring"})
                    out << "\t\t\t<" << tag << " surface_scale='" << product << "' scale_x='" << scale
                        << "' scale_y='" << scale << "'/>\n";
            }
            vector_strokes_xml::write_strokes(out, strokes_to_write(l.strokes, versionNumber), 3);
            out << "\t\t</layer>\n";
        }
        out << "\t</layers>\n</vorle_artwork>\n";
        // Pushes out the buffered text first, so that the status tested next also covers a write
        // that fails at the very end.
        out.flush();
        if (out.status() != QTextStream::Ok)
            vorle_fail(with_reason(QObject::tr("Can not write xml to the file."), file.Reason()));
    }
    if (!file.CloseEntry())
        vorle_fail(with_reason(QObject::tr("Can not write xml to the file."), file.Reason()));
    // Handed to layer_picture_to_write for one layer and taken back after that layer's save, so
    // its memory can serve the next.
    QImage scratch;
    for (std::size_t k = 0; k < art.layers.size(); ++k) {
        // A layer with no picture gets no entry but keeps its number: with pictures in layers 0
        // and 2 the archive holds layer0.png and layer2.png. Renumbering would attach pictures to
        // the wrong layers.
        if (art.layers[k].image.isNull() && !art.layers[k].source)
            continue;
        if (!file.OpenEntry(QStringLiteral("layer%1.png").arg(k), -1))
            vorle_fail(with_reason(QObject::tr("Can not add new image to the file."), file.Reason()));
        QImage picture = archive_layers::layer_picture_to_write(art.layers[k].image, art.layers[k].source,
                                                                std::move(scratch));
        vorle_set_resolution(&picture, art.dpi);
        if (!picture.save(file.GetEntry(), "PNG"))
            vorle_fail(with_reason(QObject::tr("Can not save layer image."), file.Reason()));
        scratch = std::move(picture);
        if (!file.CloseEntry())
            vorle_fail(with_reason(QObject::tr("Can not write layer images to the file."), file.Reason()));
    }
    // Gives the scratch memory back before the canvas picture is handled.
    scratch = QImage();
    // Read leaves the canvas null, so an artwork that is read and written again gets no
    // canvas.png.
    if (!art.canvas.isNull()) {
        if (!file.OpenEntry(QStringLiteral("canvas.png"), -1))
            vorle_fail(with_reason(QObject::tr("Can not add new image to the file."), file.Reason()));
        // Shares its pixels with art.canvas until the resolution is set, when Qt detaches it; the
        // const artwork keeps its own values.
        QImage picture = art.canvas;
        vorle_set_resolution(&picture, art.dpi);
        if (!picture.save(file.GetEntry(), "PNG"))
            vorle_fail(with_reason(QObject::tr("Can not save canvas image."), file.Reason()));
        if (!file.CloseEntry())
            vorle_fail(with_reason(QObject::tr("Can not write layer images to the file."), file.Reason()));
    }
    if (!file.Commit(QStringLiteral("Created in ") +
                     detail::ApplicationInfo::Instance().GetApplicationName()))
        vorle_fail(with_reason(QObject::tr("Can not close the file."), file.Reason()));
}

// The entry names, the description, the canvas size and the layer count all have to pass before
// read_layer_pictures is called, so a bad description is refused without decoding the layers.
VorleArtwork FileFormatVorle::Read(const QString& path)
{
    const QStringList names = archive_layers::checked_entry_names(
        path, QObject::tr("'%1' is not a Vorle artwork archive.").arg(path));
    const QByteArray xml = archive_layers::read_description(path);
    QDomDocument doc;
    QString parseError;
    int line = 0;
    if (!doc.setContent(xml, &parseError, &line))
        vorle_fail(QObject::tr("The description is damaged (line %1: %2).").arg(line).arg(parseError));
    const QDomElement root = doc.documentElement();
    const QDomElement canvas = root.firstChildElement(QStringLiteral("canvas"));
    const QDomElement layers = root.firstChildElement(QStringLiteral("layers"));
    // The root's name is not looked at; the canvas gives the document its size.
    if (canvas.isNull() || layers.isNull())
        vorle_fail(QObject::tr("The description is not a Vorle artwork."));

    VorleArtwork art;
    bool wOk = false, hOk = false;
    // A missing or non-numeric attribute leaves the flag false, which tells it apart from a
    // written 0.
    art.width = canvas.attribute(QStringLiteral("width")).toInt(&wOk);
    art.height = canvas.attribute(QStringLiteral("height")).toInt(&hOk);
    // The sides are checked before their product, which is formed in 64 bits: 50000 x 50000 is 2.5
    // billion, more than an int holds. The message quotes at most 20 characters of each attribute,
    // as the file may hold text of any length there.
    if (!wOk || !hOk || art.width < 1 || art.height < 1 || art.width > kMaxSide || art.height > kMaxSide ||
        std::int64_t(art.width) * art.height > Image::kMaxPixelCount)
        vorle_fail(QObject::tr("The canvas size %1 x %2 is not usable.")
                       .arg(canvas.attribute(QStringLiteral("width")).left(20),
                            canvas.attribute(QStringLiteral("height")).left(20)));
    // Absent or unreadable text counts as 0, and a value outside 0..kMaxSide is moved to the
    // nearer end, so -5 becomes 0.
    art.safeBoundary =
        std::max(0, std::min(canvas.attribute(QStringLiteral("safe_boundary")).toInt(), kMaxSide));
    const int units = canvas.attribute(QStringLiteral("units")).toInt();
    // An unknown unit such as 7 falls back to pixels, which keeps the later cast to the enum in
    // Apply within its values.
    art.units = units >= 0 && units <= 2 ? units : 0;
    // Every child is a layer record, whatever its tag; a kind other than the two is passed over and
    // takes no position.
    for (QDomElement e = layers.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString type = e.attribute(QStringLiteral("type"));
        const bool vector = type.compare(QLatin1String("vector"), Qt::CaseInsensitive) == 0;
        if (!vector && type.compare(QLatin1String("bitmap"), Qt::CaseInsensitive) != 0)
            continue;
        // Tested before the layer is added, so exactly kMaxLayers are accepted and the next one is
        // refused. Records passed over above don't count.
        if (int(art.layers.size()) >= kMaxLayers)
            vorle_fail(QObject::tr("The artwork has more than %1 layers.").arg(kMaxLayers));
        VorleArtworkLayer l;
        l.vector = vector;
        l.name = xml_decode_entities(e.attribute(QStringLiteral("name")));
        const float opacity = archive_text::to_float(e.attribute(QStringLiteral("opacity")), 1.0f);
        // Finiteness is tested first because clamping gives no dependable result for NaN. So 1.7
        // becomes 1, -0.2 becomes 0, and NaN or infinity becomes fully opaque.
        l.opacity = std::isfinite(opacity) ? std::max(0.0f, std::min(opacity, 1.0f)) : 1.0f;
        l.visible = archive_text::to_bool(e.attribute(QStringLiteral("visibility")), true);
        l.blendMode = color_mix_mode_from_string(e.attribute(QStringLiteral("blending_mode")).toStdString());
        if (l.vector) {
            l.strokes = vector_strokes_xml::read_strokes(e);
            // Needs the strokes already read, as it corrects them in place from the same record.
            raise_short_part_counts(e, &l.strokes);
            // A stroke scaled by its box without a scale of its own takes the box editor's.
            const QDomElement box = e.firstChildElement(QStringLiteral("bboxeditor"));
            // Looks at the first path alone, since the box editor describes the first stroke; a
            // surface_scale on that path takes precedence.
            if (!box.isNull() && !l.strokes.empty() &&
                !e.firstChildElement(QStringLiteral("path")).hasAttribute(QStringLiteral("surface_scale"))) {
                const float sx = archive_text::to_float(box.attribute(QStringLiteral("scale_x")), 1.0f);
                const float sy = archive_text::to_float(box.attribute(QStringLiteral("scale_y")), 1.0f);
                // The geometric mean of both axes, as a stroke has a single scale: 2 and 8 give 4.
                // The absolute value keeps the root real for a mirrored axis, so -2 and 8 give 4
                // too.
                const double k = std::sqrt(std::fabs(double(sx) * double(sy)));
                // A scale of zero, or one beyond these bounds, is ignored and the stroke keeps the
                // scale it was read with.
                if (std::isfinite(k) && k > 1.0e-3 && k < 1.0e3)
                    l.strokes.front().SetSurfaceScale(float(k));
            }
        }
        art.layers.push_back(std::move(l));
    }
    // Kept as the file states it; Apply compares it with the real number of layers.
    art.activePosition = archive_text::to_int(layers.attribute(QStringLiteral("active_pos")), 0);

    // The image read last in the archive's order (not the highest position) sets the resolution.
    int dotsPerMetre = 0;
    // The pairs carry a layer position and its picture. Positions that bring no picture keep a
    // null image, which the check below and Apply both rely on.
    for (auto& picture : archive_layers::read_layer_pictures(path, names, int(art.layers.size()), art.width,
                                                             art.height, true, &dotsPerMetre))
        art.layers[std::size_t(picture.first)].image = std::move(picture.second);
    // The inverse of vorle_set_resolution: 11811 dots per metre give about 300 dpi. Pictures that
    // state no resolution, or an absurdly high one, lead to 72.
    const float dpi = float(double(float(dotsPerMetre)) * 0.0254);
    art.dpi = dotsPerMetre > 0 && dpi < 100000.0f ? dpi : 72.0f;
    // A vector layer without its picture is drawn again from its strokes; a bitmap layer opens empty,
    // which the user is told.
    QStringList lacking;
    for (std::size_t k = 0; k < art.layers.size(); ++k)
        if (!art.layers[k].vector && art.layers[k].image.isNull())
            lacking << archive_layers::lacking_picture(int(k), art.layers[k].name);
    const QString warning = archive_layers::empty_layers_warning(lacking);
    if (!warning.isEmpty())
        art.notes << warning;
    return art;
}

// Errors from Read pass straight to the caller. The notes are shown after Apply has succeeded, so
// they never speak of an artwork that didn't open.
bool FileFormatVorle::Load(PainterInterface* painter, const QString& path)
{
    const VorleArtwork art = Read(path);
    if (!Apply(painter, art))
        return false;
    for (const QString& note : art.notes)
        show_warning(note);
    return true;
}

bool FileFormatVorle::Apply(PainterInterface* painter, const VorleArtwork& art)
{
    if (!painter)
        return false;
    // The callback refers to `art` without copying it, so it may run only while the caller's
    // artwork lives; in Load that is a local variable.
    return painter->SetupNewArtwork(
        float(art.width), float(art.height),
        [painter, &art] {
            LayerManager* layers = painter->GetLayerManager();
            for (const VorleArtworkLayer& l : art.layers) {
                LayerBitmap* created =
                    archive_layers::add_layer(layers, l.vector ? LayerType::EDITABLE : LayerType::BITMAP,
                                              l.name, l.opacity, l.visible, l.blendMode, l.image);
                if (auto* editable = dynamic_cast<LayerEditable*>(created)) {
                    // The repaint flag is set explicitly after the strokes in both cases, so its
                    // final value doesn't depend on what SetStrokes does. With a stored picture it
                    // is cleared, and the saved pixels are kept.
                    editable->SetStrokes(l.strokes);
                    // Without a picture the strokes are the only source of the pixels.
                    if (l.image.isNull())
                        editable->SetNeedsRepaint(true);
                    else
                        editable->SetNeedsRepaint(false);
                }
                layers->RedrawWholeLayer(created);
            }
            // Each layer read becomes current as it is made: a position outside the layers keeps the last.
            if (art.activePosition >= 0 && art.activePosition < layers->GetLayerCount())
                layers->SetCurrentLayerByIndex(art.activePosition, true);
            else if (!art.layers.empty())
                layers->SetCurrentLayerByIndex(layers->GetLayerCount() - 1, true);
            // The units cast relies on Read having limited the value to 0..2, or on Snapshot
            // having taken it from a canvas.
            if (Canvas* canvas = painter->GetCanvas()) {
                canvas->mResolution = art.dpi;
                canvas->mUnits = Units::Enum(art.units);
                canvas->mSafeBoundary = art.safeBoundary;
            }
        },
        false);
}
