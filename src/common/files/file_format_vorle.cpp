#include "files/file_format_vorle.h"

#include "core/application_info.h"
#include "files/archive_layers.h"
#include "files/archive_text.h"
#include "files/archive_zip.h"
#include "files/vector_strokes_xml.h"
#include "files/zip_entries.h"
#include "painter/image/color_mix_mode_names.h"
#include "painter/image/image.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_bitmap.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter.h"
#include "painter/vector/layer_editable.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDomDocument>
#include <QImageReader>
#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace {

[[noreturn]] void vorle_fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString vorle_layer_name(const QString& name)
{
    // Quotes and apostrophes too: the attributes are single-quoted.
    return name.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

} // namespace

VorleArtwork FileFormatVorle::Snapshot(Painter* painter)
{
    VorleArtwork art;
    Canvas* canvas = painter ? painter->GetCanvas() : nullptr;
    LayerManager* layers = painter ? painter->GetLayerManager() : nullptr;
    if (!canvas || !layers)
        return art;
    art.width = canvas->GetImage()->GetFullWidth();
    art.height = canvas->GetImage()->GetFullHeight();
    art.activePosition = layers->GetCurrentLayerIndex();
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        auto* bitmap = dynamic_cast<LayerBitmap*>(layers->GetLayerByIndex(i));
        if (!bitmap)
            continue;
        VorleArtworkLayer l;
        auto* editable = dynamic_cast<LayerEditable*>(bitmap);
        l.vector = editable != nullptr;
        l.name = QString::fromStdString(bitmap->GetName());
        l.opacity = bitmap->GetOpacity();
        l.visible = bitmap->IsVisible();
        l.blendMode = bitmap->GetBlendingMode();
        if (editable)
            l.strokes = editable->GetStrokes();
        l.image =
            QImage(bitmap->GetImage()->GetWidth(), bitmap->GetImage()->GetHeight(), QImage::Format_ARGB32);
        if (l.image.isNull())
            throw std::bad_alloc();
        copy_layer_image_to_qimage(*bitmap->GetImage(), &l.image);
        art.layers.push_back(std::move(l));
    }
    return art;
}

void FileFormatVorle::Write(const QString& path, const VorleArtwork& art)
{
    ArchiveSaveFile file(path);
    if (!file.Open())
        vorle_fail(QObject::tr("Can not create the file."));
    if (!file.OpenEntry(QStringLiteral("artwork.xml"), -1))
        vorle_fail(QObject::tr("Can not write xml to the file."));
    {
        QTextStream out(file.GetEntry());
        out.setCodec("UTF-8");
        const auto& info = detail::ApplicationInfo::Instance();
        const QString version = QString::number(info.GetVersionNumber());
        out << "<?xml version='1.0' encoding='UTF-8'?>\n";
        out << "<vorle_artwork version='" << version << "' edition=''>\n";
        out << "\t<canvas width='" << art.width << "' height='" << art.height << "' units='0' safe_boundary='"
            << art.safeBoundary << "'/>\n";
        out << "\t<layers active_pos='" << art.activePosition << "'>\n";
        for (std::size_t k = 0; k < art.layers.size(); ++k) {
            const VorleArtworkLayer& l = art.layers[k];
            out << "\t\t<layer vorle_version='" << version << "' type='" << (l.vector ? "VECTOR" : "BITMAP")
                << "'";
            if (!l.vector)
                out << " width='" << l.image.width() << "' height='" << l.image.height() << "'";
            out << " opacity='" << vector_strokes_xml::real_text(l.opacity) << "' visibility='"
                << (l.visible ? 1 : 0) << "' blending_mode='"
                << QString::fromStdString(ColorMixMode::ToString(int(l.blendMode))) << "'";
            if (!l.vector)
                out << " filename='layer" << k << ".png'";
            out << " name='" << vorle_layer_name(l.name) << "'";
            if (!l.vector) {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            vector_strokes_xml::write_strokes(out, l.strokes, 3);
            out << "\t\t</layer>\n";
        }
        out << "\t</layers>\n</vorle_artwork>\n";
        out.flush();
        if (out.status() != QTextStream::Ok)
            vorle_fail(QObject::tr("Can not write xml to the file."));
    }
    if (!file.CloseEntry())
        vorle_fail(QObject::tr("Can not write xml to the file."));
    for (std::size_t k = 0; k < art.layers.size(); ++k) {
        if (art.layers[k].image.isNull())
            continue;
        if (!file.OpenEntry(QStringLiteral("layer%1.png").arg(k), -1))
            vorle_fail(QObject::tr("Can not add new image to the file."));
        if (!art.layers[k].image.save(file.GetEntry(), "PNG"))
            vorle_fail(QObject::tr("Can not save layer image."));
        if (!file.CloseEntry())
            vorle_fail(QObject::tr("Can not write layer images to the file."));
    }
    if (!file.Commit(QStringLiteral("Created in ") +
                     detail::ApplicationInfo::Instance().GetApplicationName()))
        vorle_fail(QObject::tr("Can not close the file."));
}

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
    if (root.tagName() != QLatin1String("vorle_artwork") || canvas.isNull() || layers.isNull())
        vorle_fail(QObject::tr("The description is not a Vorle artwork."));

    VorleArtwork art;
    bool wOk = false, hOk = false;
    art.width = canvas.attribute(QStringLiteral("width")).toInt(&wOk);
    art.height = canvas.attribute(QStringLiteral("height")).toInt(&hOk);
    if (!wOk || !hOk || art.width < 1 || art.height < 1 || art.width > kMaxSide || art.height > kMaxSide ||
        std::int64_t(art.width) * art.height > Image::kMaxPixelCount)
        vorle_fail(QObject::tr("The canvas size %1 x %2 is not usable.")
                       .arg(canvas.attribute(QStringLiteral("width")).left(20),
                            canvas.attribute(QStringLiteral("height")).left(20)));
    art.safeBoundary = std::max(0, canvas.attribute(QStringLiteral("safe_boundary")).toInt());
    for (QDomElement e = layers.firstChildElement(QStringLiteral("layer")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("layer"))) {
        if (int(art.layers.size()) >= kMaxLayers)
            vorle_fail(QObject::tr("The artwork has more than %1 layers.").arg(kMaxLayers));
        VorleArtworkLayer l;
        const QString type = e.attribute(QStringLiteral("type"));
        if (type == QLatin1String("VECTOR"))
            l.vector = true;
        else if (type != QLatin1String("BITMAP"))
            vorle_fail(QObject::tr("Layer %1 is of an unknown kind '%2'.")
                           .arg(art.layers.size() + 1)
                           .arg(type.left(40)));
        l.name = e.attribute(QStringLiteral("name"));
        const float opacity = archive_text::to_float(e.attribute(QStringLiteral("opacity")), 1.0f);
        l.opacity = std::isfinite(opacity) ? std::max(0.0f, std::min(opacity, 1.0f)) : 1.0f;
        l.visible = e.attribute(QStringLiteral("visibility"), QStringLiteral("1")) != QLatin1String("0");
        l.blendMode = color_mix_mode_from_string(e.attribute(QStringLiteral("blending_mode")).toStdString());
        if (l.vector)
            l.strokes = vector_strokes_xml::read_strokes(e);
        art.layers.push_back(std::move(l));
    }
    const int active = layers.attribute(QStringLiteral("active_pos"), QStringLiteral("-1")).toInt();
    if (active < -1 || active >= int(art.layers.size()))
        vorle_fail(QObject::tr("The current layer %1 is not one of the %2 layers.")
                       .arg(active)
                       .arg(art.layers.size()));
    art.activePosition = active;

    for (auto& picture :
         archive_layers::read_layer_pictures(path, names, int(art.layers.size()), art.width, art.height))
        art.layers[std::size_t(picture.first)].image = std::move(picture.second);
    return art;
}

void FileFormatVorle::Apply(Painter* painter, const VorleArtwork& art)
{
    if (!painter)
        return;
    painter->SetupNewArtwork(
        float(art.width), float(art.height),
        [painter, &art] {
            LayerManager* layers = painter->GetLayerManager();
            for (const VorleArtworkLayer& l : art.layers) {
                LayerBitmap* created =
                    archive_layers::add_layer(layers, l.vector ? LayerType::EDITABLE : LayerType::BITMAP,
                                              l.name, l.opacity, l.visible, l.blendMode, l.image);
                if (auto* editable = dynamic_cast<LayerEditable*>(created)) {
                    editable->SetStrokes(l.strokes);
                    // Without a picture the strokes are the only source of the pixels.
                    if (l.image.isNull())
                        editable->SetNeedsRepaint(true);
                    else
                        editable->SetNeedsRepaint(false);
                }
                layers->RedrawWholeLayer(created);
            }
            if (art.activePosition >= 0)
                layers->SetCurrentLayerByIndex(art.activePosition, true);
        },
        false);
}
