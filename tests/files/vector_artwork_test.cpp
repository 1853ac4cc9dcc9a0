// Vector layers in files: the Vorle artwork archive (".vca") and the native archive keep the strokes
// editable; damaged and hostile archives are refused with a message and change nothing. The native
// archive also keeps a corona layer's kind and picture.

#include "painter/painter_test_support.h"

#include "core/user_messages.h"
#include "files/archive_zip.h"
#include "files/file_format_aquarelle.h"
#include "files/file_format_corona.h"
#include "files/file_format_vorle.h"
#include "model/colors/gradient.h"
#include "model/colors/palette.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"

#include <QImage>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "model/brushes/tool_manager.h"
#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace painter_test;

namespace {

EditorPath vector_test_stroke(float y, ColorA<unsigned char> colour, float width)
{
    EditorPath path;
    EditorPathPaintParams paint;
    paint.colour = colour;
    paint.width = width;
    paint.opacity = 0.8f;
    path.SetPaintParams(paint);
    for (int i = 0; i < 12; ++i)
        path.AppendPoint(20.0f + 13.5f * float(i), y + 9.25f * float(i % 4), 0.25f + 0.05f * float(i), 2, 1);
    path.DetectSnapPoints(1.0f);
    return path;
}

// A painter whose document holds a watercolour layer and a vector layer with two strokes, rendered.
std::unique_ptr<PainterAquarelle> painter_with_strokes()
{
    auto p = std::make_unique<PainterAquarelle>();
    setup_local(*p, 200, 150);
    LayerManager* layers = p->GetLayerManager();
    auto* layer = dynamic_cast<LayerEditable*>(layers->CreateNewLayer(LayerType::EDITABLE, {0, 0, 0, 0}));
    layers->AddLayer(layer, layers->GetLayerCount());
    // An ampersand and both kinds of quotes have to be escaped in an XML attribute; a writer that
    // does not escape them breaks the description or changes the name.
    layer->SetName("Ink & \"lines\" 'one'");
    layer->SetOpacity(0.75f);
    layer->SetStrokes({vector_test_stroke(30, ColorA<unsigned char>(200, 30, 10, 255), 9.5f),
                       vector_test_stroke(90, ColorA<unsigned char>(10, 150, 60, 255), 16.0f)});
    layers->SetCurrentLayerById(layer->GetId(), true);
    // Callers read the layer's pixels right after this function, so the strokes have to be
    // rendered before the painter is handed out.
    p->MainLoop();
    p->MainLoop();
    return p;
}

// Returns the last match in layer order, or null when there is none, so the result is unambiguous
// just for a document with a single vector layer. The pointer refers into the painter's document
// and must not be used after the painter is gone.
LayerEditable* only_vector_layer(Painter& p)
{
    LayerEditable* found = nullptr;
    for (int i = 0; i < p.GetLayerManager()->GetLayerCount(); ++i)
        if (auto* l = dynamic_cast<LayerEditable*>(p.GetLayerManager()->GetLayerByIndex(i)))
            found = l;
    return found;
}

// Copies the bytes out, so a result taken before an edit or a reopen can still be compared after
// the layer has rendered again.
std::vector<unsigned char> pixels_of(const LayerBitmap* layer)
{
    const Image* image = layer->GetImage();
    return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
}

// The size checks are fatal because the loops index both lists by the first one's length. A fatal
// check leaves just this function, though, and the calling test goes on. Pressure is compared with
// a tolerance of 1e-5, while the snap flags and the colour have to match exactly.
void expect_same_strokes(const std::vector<EditorPath>& a, const std::vector<EditorPath>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]) << "stroke " << i;
        ASSERT_EQ(a[i].GetPointCount(), b[i].GetPointCount());
        for (int k = 0; k < a[i].GetPointCount(); ++k) {
            EXPECT_NEAR(a[i].GetPoints()[k].pressure, b[i].GetPoints()[k].pressure, 1e-5);
            EXPECT_EQ(a[i].GetPoints()[k].isSnap, b[i].GetPoints()[k].isSnap);
        }
        EXPECT_EQ(a[i].GetPaintParams().colour, b[i].GetPaintParams().colour);
    }
}

// A .vca archive with the given description and extra entries.
void write_archive(const QString& path, const QByteArray& xml,
                   const QList<QPair<QString, QByteArray>>& more = {})
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    // Names go into the archive unchanged, so a test can plant one such as ../../evil.png. QuaZip
    // writes one entry at a time: each has to be closed before the next is opened.
    auto add = [&](const QString& name, const QByteArray& data) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        f.write(data);
        f.close();
    };
    // The description comes first and the other entries follow in list order. The resolution test
    // relies on that order, since there the picture read last decides.
    add("artwork.xml", xml);
    for (const auto& e : more)
        add(e.first, e.second);
    // Closing writes the archive's directory; a reader could not open the file before this.
    zip.close();
}

// Puts the canvas attributes, the current position and the layer records into one artwork
// description. The three texts go in through a single arg call, which replaces the markers in one
// pass, so a percent sign inside a layer record is not taken for a marker.
QByteArray description(const QString& layers, const QString& canvas = "width='200' height='150'",
                       const QString& active = "0")
{
    return QString("<?xml version='1.0' encoding='UTF-8'?>\n<vorle_artwork version='201' edition=''>\n"
                   "<canvas %1 units='0' safe_boundary='0'/>\n<layers active_pos='%2'>%3</layers>\n"
                   "</vorle_artwork>\n")
        .arg(canvas, active, layers)
        .toUtf8();
}

// Makes the record of a vector layer with one stroke. The points are pasted in as raw XML, so a
// test can pass bad numbers or other tag names, and the second argument sets how many particles
// the string holds, each at the origin. Cutting out the first-frame string, the first-frame
// pointer, the points or the palette makes the archive refused, so a usable record needs all four.
QString vector_layer(const QString& points, int particles = 301)
{
    QString string;
    for (int i = 0; i < particles; ++i)
        string += "<p x='0' y='0' vx='0' vy='0' m='0'/>";
    return QString(
               "<layer vorle_version='201' type='VECTOR' opacity='1' visibility='1' blending_mode='NORMAL' "
               "name='v'><path viewport_scale='1'><first_frame_string>%1</first_frame_string>"
               "<first_frame_mouse moved='0' button_pressed='1'><pos x='0' y='0'/><pos_prev x='0' y='0'/>"
               "<pos_press x='0' y='0'/><pos_release x='0' y='0'/></first_frame_mouse>"
               "<string_seed>0</string_seed><points>%2</points><paint_params><brush/><strings/>"
               "<palette type='color'><color val='#112233'/></palette></paint_params></path></layer>")
        .arg(string, points);
}

// Opens a native archive in the painter as the program does: size check, then a new artwork loading it.
void open_native(PainterAquarelle& target, const QString& path)
{
    // The size read by the check has to be known before the artwork is made, and the load runs
    // inside the callback, when the new artwork is being set up. The flag is a local captured by
    // reference, so the callback has to run before SetupNewArtwork returns; if it does not run, or
    // the load reports failure, the final check stops.
    FileFormatAquarelle format(&target);
    std::pair<float, float> size{0.0f, 0.0f};
    int count = 0, boundary = 0, units = 0;
    float sampling = 1.0f;
    ASSERT_TRUE(format.CheckFile(path, &size, &count, &boundary, &units, &sampling));
    bool loaded = false;
    target.SetupNewArtwork(
        size.first, size.second, [&] { loaded = format.Load(path); }, false);
    ASSERT_TRUE(loaded);
}

// `source` saved at `path` (".tav" or ".vca", by its ending) and opened in `target`; the one vector layer
// `target` then holds, or none.
LayerEditable* save_and_reopen(PainterAquarelle& source, PainterAquarelle& target, const QString& path)
{
    // The target starts at 64 by 64, a size other than the sources have, so the right canvas can
    // come just from the file. Any ending but .tav takes the Vorle path. The returned layer
    // belongs to the target, which the caller therefore has to keep alive.
    setup_local(target, 64, 64);
    if (path.endsWith(".tav")) {
        FileFormatAquarelle(&source).Save(path, nullptr);
        open_native(target, path);
    } else {
        FileFormatVorle::Save(&source, path);
        FileFormatVorle::Load(&target, path);
    }
    target.MainLoop();
    return only_vector_layer(target);
}

// Appends the layer behind the existing ones and makes it current. The result is the base type;
// callers that need the corona fields cast it down and check for null.
Layer* add_current_corona_layer(LayerManager* layers)
{
    Layer* made = layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0});
    layers->AddLayer(made, layers->GetLayerCount());
    layers->SetCurrentLayerById(made->GetId(), true);
    return made;
}

// Yields a well-formed picture at any size, so a refusal of the 4000 by 10 one comes from its
// dimensions and not from damaged data.
QByteArray png_of_size(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(VectorArtwork, VorleArchiveWrittenHereOpensWithEveryLayerAndStroke)
{
    // Set before the painters are created, so that source and target render with the same engine;
    // the pixel comparisons below are byte for byte.
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("strokes.vca");
    auto source = painter_with_strokes();
    LayerEditable* sourceLayer = only_vector_layer(*source);
    ASSERT_NE(sourceLayer, nullptr);
    source->GetCanvas()->mResolution = 150.0f;
    source->GetCanvas()->mUnits = Units::Enum(2);
    FileFormatVorle::Save(source.get(), path);
    // The composed canvas beside the layers, every picture with the resolution, the canvas units.
    {
        // The archive is opened once to list its entries and closed again. Each QuaZipFile made
        // from the path and an entry name then opens the archive by itself.
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        EXPECT_TRUE(zip.getFileNameList().contains("canvas.png"));
        zip.close();
        for (const QString entry : {"canvas.png", "layer0.png"}) {
            QuaZipFile file(path, entry);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.toStdString();
            const QImage picture = QImage::fromData(file.readAll(), "PNG");
            // The file holds whole dots per metre, and the fraction is cut, not rounded: 150 /
            // 0.0254 = 5905.5 becomes 5905. That is why the resolution read back further down is a
            // little under 150.
            EXPECT_EQ(picture.dotsPerMeterX(), 5905) << entry.toStdString(); // 150 dpi
        }
        QuaZipFile xml(path, "artwork.xml");
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        EXPECT_TRUE(xml.readAll().contains("units='2'"));
    }

    PainterAquarelle target;
    setup_local(target, 64, 64);
    FileFormatVorle::Load(&target, path);
    target.MainLoop();
    LayerManager* layers = target.GetLayerManager();
    // Equal counts also show that the load replaced the layers the target had from its own setup
    // instead of adding to them.
    ASSERT_EQ(layers->GetLayerCount(), source->GetLayerManager()->GetLayerCount());
    EXPECT_EQ(layers->GetCurrentLayerIndex(), source->GetLayerManager()->GetCurrentLayerIndex());
    LayerEditable* loaded = only_vector_layer(target);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), sourceLayer->GetName());
    EXPECT_FLOAT_EQ(loaded->GetOpacity(), 0.75f);
    // Whole dots per metre: 5905 x 0.0254.
    EXPECT_NEAR(target.GetCanvas()->mResolution, 149.987f, 0.001f);
    EXPECT_EQ(int(target.GetCanvas()->mUnits), 2);
    expect_same_strokes(loaded->GetStrokes(), sourceLayer->GetStrokes());
    EXPECT_EQ(pixels_of(loaded), pixels_of(sourceLayer));
    // Still editable: a changed stroke renders again from the path.
    EditorPath moved;
    // GetStroke fills a separate path, so a change to it does not reach the layer until
    // ReplaceStroke. The spline points are computed again after the move, because they were
    // derived from the old position.
    ASSERT_TRUE(loaded->GetStroke(0, &moved));
    moved.MovePoint(0, Coord2d<float>(0, 20));
    moved.ComputeSplinePoints();
    loaded->ReplaceStroke(0, moved);
    // Renders at once, without a pass of the main loop. The true result says that something was
    // painted, and the pixels compared next show that it differs from the saved picture.
    EXPECT_TRUE(loaded->RenderPending());
    EXPECT_NE(pixels_of(loaded), pixels_of(sourceLayer));
}

TEST(VectorArtwork, NativeArchiveKeepsVectorLayersEditable)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("strokes.tav");
    auto source = painter_with_strokes();
    // Coordinates as a pointer gives them, with all their digits: the native archive keeps them exactly.
    LayerEditable* sourceLayer = only_vector_layer(*source);
    // Works on a copy of the list: the strokes are changed, their spline points computed again and
    // the whole list set back.
    std::vector<EditorPath> strokes = sourceLayer->GetStrokes();
    strokes[0].MovePoint(3, Coord2d<float>(0.123456789f, -7.00001234f));
    strokes[0].ComputeSplinePoints();
    sourceLayer->SetStrokes(strokes);
    // Renders the changed strokes before saving, so that the pixels compared at the end belong to
    // the moved point and not to the old path.
    source->MainLoop();
    FileFormatAquarelle(source.get()).Save(path, nullptr);

    PainterAquarelle target;
    setup_local(target, 64, 64);
    open_native(target, path);
    target.MainLoop();
    LayerEditable* layer = only_vector_layer(target);
    ASSERT_NE(layer, nullptr);
    // A float needs up to nine significant decimal digits to come back from text unchanged. A
    // writer that stops at six would lose the last digits of the moved point, and the strokes
    // would no longer compare equal.
    expect_same_strokes(layer->GetStrokes(), only_vector_layer(*source)->GetStrokes());
    EXPECT_EQ(pixels_of(layer), pixels_of(only_vector_layer(*source)));
}

TEST(VectorArtwork, HostileVorleArchivesAreRefusedAndChangeNothing)
{
    set_engine_setting("CPP");
    // Two ordinary points, used wherever the points are not what a case damages, so that each
    // refusal can be traced to the one thing the case changes.
    const QString good = "<p x='10' y='10'/><p x='60' y='40'/>";
    struct Case {
        const char* name;
        QByteArray xml;
        QList<QPair<QString, QByteArray>> entries;
        const char* message; // words the error text holds
    };
    // Several cases cut a whole element out of the record with a regular expression. The dot
    // matches no line break and takes as much as it can, which works because vector_layer writes
    // its record on one line and with a single stroke.
    const Case cases[] = {
        {"NaN coordinate", description(vector_layer("<p x='10' y='nan'/>")), {}, "not a usable number"},
        {"huge coordinate", description(vector_layer("<p x='1e30' y='5'/>")), {}, "not a usable number"},
        {"infinite pressure",
         description(vector_layer("<p x='1' y='5' pressure='inf'/>")),
         {},
         "usable number"},
        {"huge canvas", description(vector_layer(good), "width='200000' height='150000'"), {}, "not usable"},
        {"negative canvas", description(vector_layer(good), "width='-5' height='150'"), {}, "not usable"},
        {"escaping entry name",
         description(vector_layer(good)),
         {{"../../evil.png", png_of_size(4, 4)}},
         "unsafe name"},
        {"absolute entry name",
         description(vector_layer(good)),
         {{"/tmp/evil.png", png_of_size(4, 4)}},
         "unsafe name"},
        {"picture beyond the canvas",
         description(vector_layer(good)),
         {{"layer0.png", png_of_size(4000, 10)}},
         "does not fit"},
        {"broken XML", QByteArray("<vorle_artwork><layers>"), {}, "damaged"},
        // A stroke's missing records and refused parameters, in the words the format's readers use.
        {"no first-frame strings",
         QString::fromUtf8(description(vector_layer(good)))
             .replace(QRegularExpression("<first_frame_string>.*</first_frame_string>"), "")
             .toUtf8(),
         {},
         "Load(): error: missing <first_frame_string> tag"},
        {"no first-frame pointer",
         QString::fromUtf8(description(vector_layer(good)))
             .replace(QRegularExpression("<first_frame_mouse .*</first_frame_mouse>"), "")
             .toUtf8(),
         {},
         "Load(): error: missing <first_frame_mouse> tag"},
        {"no points",
         QString::fromUtf8(description(vector_layer(good)))
             .replace(QRegularExpression("<points>.*</points>"), "")
             .toUtf8(),
         {},
         "error: missing <points> tag"},
        {"no palette",
         QString::fromUtf8(description(vector_layer(good)))
             .replace(QRegularExpression("<palette .*</palette>"), "")
             .toUtf8(),
         {},
         "error: missing <palette> tag"},
        {"a strings parameter of another set",
         QString::fromUtf8(description(vector_layer(good)))
             .replace("<strings/>", "<strings><param name='StringsParameterIds::SPEED' value='1'/></strings>")
             .toUtf8(),
         {},
         "parameter with name 'StringsParameterIds::SPEED' not found"},
        {"a refused parameter value",
         QString::fromUtf8(description(vector_layer(good)))
             .replace("<brush/>",
                      "<brush><param name='BrushVorleParameterIds::OPACITY' value='lots'/></brush>")
             .toUtf8(),
         {},
         "invalid value 'lots' for parameter 'BrushVorleParameterIds::OPACITY'"},
    };
    QTemporaryDir dir;
    // One painter serves all cases. A load that gave up halfway and left a layer or a changed
    // stroke behind would show in the comparison after that case.
    auto painter = painter_with_strokes();
    const int layersBefore = painter->GetLayerManager()->GetLayerCount();
    const std::vector<EditorPath> strokesBefore = only_vector_layer(*painter)->GetStrokes();
    for (const Case& c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index: 0.vca, 1.vca and so on. With a copy instead of a reference this would not be an
        // index.
        const QString path = dir.filePath(QString("%1.vca").arg(&c - cases));
        write_archive(path, c.xml, c.entries);
        // Stays empty when the load throws nothing. No expected text is found in an empty string,
        // so an archive that opens against expectation fails here under its case's name.
        std::string error;
        try {
            FileFormatVorle::Load(painter.get(), path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": '" << error << "'";
        // Fatal, because the next line dereferences the vector layer, which may be gone if the
        // layers were changed.
        ASSERT_EQ(painter->GetLayerManager()->GetLayerCount(), layersBefore) << c.name;
        expect_same_strokes(only_vector_layer(*painter)->GetStrokes(), strokesBefore);
    }
    // Not an archive at all.
    QFile text(dir.filePath("plain.vca"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    // The file has the right ending but is no zip, so the refusal has to come from opening the
    // archive, before any description is read.
    EXPECT_THROW(FileFormatVorle::Load(painter.get(), text.fileName()), std::runtime_error);
}

// Archives of the other program in the forms it writes and reads: any case of the kind, other kinds
// passed over, a current layer out of range, the visibility forms, another particle count, names with
// two levels of entities. Each opens.
// A bitmap layer the archive holds no picture of opens empty and the open says so, naming it; a vector
// layer without one is drawn again from its strokes and needs no word.
TEST(VectorArtwork, AVorleBitmapLayerWithoutItsPictureOpensEmptyAndSaysSo)
{
    set_engine_setting("CPP");
    QImage red(200, 150, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    // The record carries no picture of its own; the layer's position links it to an entry such as
    // layer0.png. The marker takes the name the message has to quote.
    const QString bitmap =
        "<layer vorle_version='201' type='BITMAP' name='%1' opacity='1' blending_mode='NORMAL'/>";
    QTemporaryDir dir;
    const QString path = dir.filePath("lacking.vca");
    write_archive(
        path,
        description(bitmap.arg("a") + bitmap.arg("b") + vector_layer("<p x='10' y='10'/><p x='60' y='40'/>")),
        {{"layer0.png", png}});
    // Three layers get one picture between them. Position 0 has its picture, position 1 is the
    // bitmap named b and is reported, and position 2 is the vector layer, which lacks a picture as
    // well but is not mentioned.
    const QString said = "The archive holds no picture for these layers; they open empty: layer1.png ('b')";
    // Read needs no painter and returns the message as a note; Load further down has to show the
    // same text to the user.
    EXPECT_EQ(FileFormatVorle::Read(path).notes, QStringList(said));
    QStringList shown;
    // The presenter is shared by the whole program, and the new one holds a reference to the local
    // list. The previous one has to be put back before that list goes out of scope, or a later
    // message would write to a dead object.
    const UserMessagePresenter previous =
        set_user_message_presenter([&shown](UserMessageKind::Enum, const QString& text) { shown << text; });
    PainterAquarelle target;
    setup_local(target, 64, 64);
    FileFormatVorle::Load(&target, path);
    target.MainLoop();
    set_user_message_presenter(previous);
    EXPECT_EQ(shown, QStringList(said));
    EXPECT_EQ(target.GetLayerManager()->GetLayerCount(), 3);
}

TEST(VectorArtwork, VorleArchivesInTheirLenientFormsOpen)
{
    set_engine_setting("CPP");
    const QString good = "<p x='10' y='10'/><p x='60' y='40'/>";
    auto bitmap = [](const QString& attributes) {
        return QString("<layer vorle_version='201' %1 opacity='1' blending_mode='NORMAL'/>").arg(attributes);
    };
    struct Case {
        const char* name;
        QByteArray xml;
        int layers;          // layers the artwork gets
        // A negative value is not checked. A position outside the layers ends at the last one:
        // with two layers both 5 and -1 give 1. It counts the layers that open, so with the FLUID
        // record passed over, position 1 is the vector layer and not the bitmap before it.
        int current;         // the current position after opening
        // The forms f, FALSE and 0 hide a layer. The form t shows it, and so does an unknown word
        // such as maybe or no attribute at all.
        QList<bool> visible; // per layer
        // The XML parser resolves one level of entities and the loader a second: a&amp;quot;b in
        // the file is a&quot;b after parsing and a"b as the layer's name.
        QStringList names;   // per layer, empty: not checked
        int vectorPoints;    // points of the vector layer's first stroke, -1: no vector layer
        QList<QPair<QString, QByteArray>> entries = {};
        // The position is found inside the entry's name, whatever surrounds it and whatever the
        // format: mylayer1.jpg fills layer 1. The entry canvas.png names no position and
        // layer7.png one that does not exist, so both leave the two layers alone.
        int pictured = -1;              // the one layer a picture fills, -1: not checked
        // For the points (10, 10), (50, 10) and (50, 50) the path turns by a right angle at the
        // middle one, which gets 90, while the ends get 180. A path of two points has no middle
        // one and keeps 0 at both.
        std::vector<float> angles = {}; // of the first stroke's points, empty: not checked
    };
    // Draws an opaque red square of 8 by 8 pixels and encodes it in the named format. Bytes from
    // an unsupported format come back empty.
    auto picture = [](const char* format) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const QByteArray jpeg = picture("JPG");
    // Qt writes JPEG through an image plugin. Where it is not installed the bytes are empty, and
    // the case with the .jpg entry could not test anything.
    ASSERT_FALSE(jpeg.isEmpty());
    // A right angle at the middle point: 180 at both ends.
    const QString corner = "<q x='10' y='10'/><point x='50' y='10'/><p x='50' y='50'/>";
    // One case a row.
    // clang-format off
    const Case cases[] = {
        {"lower-case kinds",
         description(bitmap("type='bitmap'") + QString(vector_layer(good)).replace("VECTOR", "vector")),
         2, 0, {true, true}, {}, 2},
        {"mixed-case kind", description(bitmap("type='Bitmap'")), 1, 0, {true}, {}, -1},
        {"other kinds passed over",
         description(bitmap("type='FLUID'") + bitmap("type='BITMAP' name='b'") + "<layer/>" + vector_layer(good),
                     "width='200' height='150'", "1"),
         2, 1, {true, true}, {"b", "v"}, 2},
        {"a record of another tag", description("<item type='BITMAP' name='x'/>"), 1, 0, {true}, {"x"}, -1},
        {"current layer beyond the layers",
         description(bitmap("type='BITMAP'") + vector_layer(good), "width='200' height='150'", "5"), 2, 1,
         {true, true}, {}, 2},
        {"current layer -1",
         description(bitmap("type='BITMAP'") + bitmap("type='BITMAP'"), "width='200' height='150'", "-1"),
         2, 1, {true, true}, {}, -1},
        {"visibility forms",
         description(bitmap("type='BITMAP' visibility='f'") + bitmap("type='BITMAP' visibility='FALSE'") +
                     bitmap("type='BITMAP' visibility='t'") + bitmap("type='BITMAP' visibility='maybe'") +
                     bitmap("type='BITMAP' visibility='0'")),
         5, 0, {false, false, true, true, false}, {}, -1},
        {"fewer particles", description(vector_layer(good, 3)), 1, 0, {true}, {}, 2},
        {"more particles", description(vector_layer(good, 400)), 1, 0, {true}, {}, 2},
        {"names with two levels of entities",
         description(bitmap("type='BITMAP' name='a&amp;quot;b'") + bitmap("type='BITMAP' name='R&amp;amp;D'") +
                     bitmap("type='BITMAP' name='a&amp;lt;b'")),
         3, 0, {true, true, true}, {"a\"b", "R&D", "a<b"}, -1},
        // A document always has a layer: the new artwork's own.
        {"no layers", description(""), 1, -1, {true}, {}, -1},
        {"a picture named around its position, in another format",
         description(bitmap("type='BITMAP'") + bitmap("type='BITMAP'")), 2, 0, {true, true}, {}, -1,
         {{"mylayer1.jpg", jpeg}, {"canvas.png", picture("PNG")}, {"layer7.png", picture("PNG")}}, 1},
        {"points of any tag get their angles", description(vector_layer(corner)), 1, 0, {true}, {}, 3, {}, -1,
         {180.0f, 90.0f, 180.0f}},
        {"two points keep angle 0", description(vector_layer(good)), 1, 0, {true}, {}, 2, {}, -1, {0.0f, 0.0f}},
    };
    // clang-format on
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("lenient%1.vca").arg(&c - cases));
        write_archive(path, c.xml, c.entries);
        // A new painter for each case, since these loads succeed and would otherwise hand their
        // layers on to the next case.
        PainterAquarelle target;
        setup_local(target, 64, 64);
        try {
            FileFormatVorle::Load(&target, path);
        } catch (const std::exception& e) {
            // Records the failure and moves on, so one refused archive does not keep the remaining
            // cases from running.
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        target.MainLoop();
        LayerManager* layers = target.GetLayerManager();
        // Fatal, because the loops below use the expected number of layers to index the document
        // as well as the case's lists.
        ASSERT_EQ(layers->GetLayerCount(), c.layers) << c.name;
        if (c.current >= 0) {
            EXPECT_EQ(layers->GetCurrentLayerIndex(), c.current) << c.name;
        }
        for (int i = 0; i < c.layers; ++i) {
            EXPECT_EQ(layers->GetLayerByIndex(i)->IsVisible(), c.visible[i]) << c.name << " layer " << i;
            if (!c.names.isEmpty()) {
                EXPECT_EQ(QString::fromStdString(layers->GetLayerByIndex(i)->GetName()), c.names[i])
                    << c.name << " layer " << i;
            }
        }
        if (c.vectorPoints >= 0) {
            LayerEditable* vector = only_vector_layer(target);
            ASSERT_NE(vector, nullptr) << c.name;
            ASSERT_EQ(vector->GetStrokeCount(), 1) << c.name;
            EditorPath stroke;
            ASSERT_TRUE(vector->GetStroke(0, &stroke));
            EXPECT_EQ(stroke.GetPointCount(), c.vectorPoints) << c.name;
            // Bounded by both lists: the point count above is checked without stopping, so the
            // stroke may be shorter than the expected angles.
            for (std::size_t k = 0; k < c.angles.size() && k < stroke.GetPoints().size(); ++k)
                EXPECT_NEAR(stroke.GetPoints()[k].angle, c.angles[k], 1e-3) << c.name << " point " << k;
        }
        if (c.pictured >= 0) {
            for (int i = 0; i < c.layers; ++i) {
                const auto* bitmap = dynamic_cast<const LayerBitmap*>(layers->GetLayerByIndex(i));
                ASSERT_NE(bitmap, nullptr);
                // Byte 3 is the alpha of the first pixel. The small opaque picture covers that
                // corner, so 255 marks the layer that received it and 0 a layer that stayed empty.
                EXPECT_EQ(bitmap->GetImage()->GetPixels()[3], i == c.pictured ? 255 : 0)
                    << c.name << " layer " << i;
            }
        }
    }
}

// Records of the format's first generation (version 399 or less, or none) count a stroke's string one
// particle short, and open with one more; later ones open as they say. The program's own files carry such
// a version: a stroke of 100 particles opens again with 100.
TEST(VectorArtwork, OlderVorleRecordsCountTheStringOneShort)
{
    set_engine_setting("CPP");
    // Makes a one-stroke record with the given version and particle count. A null version removes
    // the attribute together with its trailing space, which keeps the remaining attributes apart
    // by one space.
    auto record = [](const char* version, const QString& parts) {
        // One particle away from the origin, so that the stroke keeps its string.
        QString layer =
            vector_layer("<p x='10' y='10'/><p x='60' y='40'/>")
                .replace("<p x='0' y='0' vx='0' vy='0' m='0'/>", "<p x='5' y='6' vx='0' vy='0' m='1'/>")
                .replace("<strings/>", "<strings><param name='StringsParameterIds::PART_NUM' value='" +
                                           parts + "'/></strings>");
        return version ? layer.replace("vorle_version='201'", QString("vorle_version='%1'").arg(version))
                       : layer.replace("vorle_version='201' ", "");
    };
    struct Case {
        const char* version; // null: no version
        const char* parts;   // in the file
        int opened;
    };
    // The limit lies between 399 and 400: a count of 10 opens as 11 up to 399 and as 10 from 400
    // on. No version, 0 and -3 count as old. In the last case two rules add up: 12.7 reads as 1,
    // and the old version adds one, which gives 2.
    const Case cases[] = {{nullptr, "10", 11},
                          {"0", "10", 11},
                          {"201", "10", 11},
                          {"399", "10", 11},
                          {"400", "10", 10},
                          {"1000", "10", 10},
                          {"-3", "10", 11},
                          // Taken as a whole number again: a fraction reads as 1.
                          {"201", "12.7", 2}};
    QTemporaryDir dir;
    // The caller owns the painter and the stroke, because the checks after the call still need
    // them. A fatal check leaves the lambda alone, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    auto open_stroke = [](const QString& path, PainterAquarelle& target, EditorPath* stroke) {
        setup_local(target, 64, 64);
        FileFormatVorle::Load(&target, path);
        LayerEditable* layer = only_vector_layer(target);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetStrokeCount(), 1);
        ASSERT_TRUE(layer->GetStroke(0, stroke));
        // Entry 1 of this list holds the particle count and is read by the callers without a check
        // of their own, so the size is made sure of here.
        ASSERT_GE(stroke->GetPaintParams().vorleStrings.size(), 2u);
        ASSERT_TRUE(stroke->HasStrings());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version ? c.version : "none") + " " + c.parts);
        const QString path = dir.filePath(QString("parts%1.vca").arg(&c - cases));
        write_archive(path, description(record(c.version, c.parts)));
        PainterAquarelle target;
        EditorPath stroke;
        ASSERT_NO_FATAL_FAILURE(open_stroke(path, target, &stroke));
        // The count has to agree in two places: the stored parameter and the string the stroke
        // carries.
        EXPECT_EQ(stroke.GetPaintParams().vorleStrings[1], float(c.opened));
        EXPECT_EQ(stroke.GetStrings().mCount, c.opened);
    }

    // Saved here and opened again, twice: the count stays, and the file says it the way the version
    // written asks.
    write_archive(dir.filePath("hundred.vca"), description(record("201", "99")));
    // The starting file says 99 under version 201, so it opens with 100.
    QString path = dir.filePath("hundred.vca");
    // Each round opens the file the round before it saved. If the save did not take off the
    // particle that opening an old record adds, the count would creep up: 100, 101, 102.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PainterAquarelle target;
        EditorPath stroke;
        ASSERT_NO_FATAL_FAILURE(open_stroke(path, target, &stroke));
        EXPECT_EQ(stroke.GetPaintParams().vorleStrings[1], 100.0f);
        EXPECT_EQ(stroke.GetStrings().mCount, 100);
        path = dir.filePath(QString("again%1.vca").arg(round));
        FileFormatVorle::Save(&target, path);
        QuaZipFile xml(path, "artwork.xml");
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(xml.readAll());
        // Takes the version from the vector layer's own record. The pattern expects the version
        // directly before the type, so it also depends on the order in which the writer puts these
        // two attributes.
        const QRegularExpressionMatch version =
            QRegularExpression("vorle_version='(\\d+)' type='VECTOR'").match(text);
        ASSERT_TRUE(version.hasMatch());
        // The expected text follows the version found in the file: 99 where opening adds one, 100
        // where it does not. The test thus holds whichever version the writer chooses.
        const int written = version.captured(1).toInt() <= 399 ? 99 : 100;
        EXPECT_TRUE(text.contains(QString("name='StringsParameterIds::PART_NUM' value='%1'").arg(written)))
            << text.toStdString();
    }
}

// The resolution is the picture's read last in the archive, not the one of the highest position.
TEST(VectorArtwork, ThePictureReadLastGivesTheResolution)
{
    set_engine_setting("CPP");
    auto png = [](int dotsPerMetre) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Both axes get the same density. The two densities used below correspond to about 150 and
        // 300 dots per inch: 5905 * 0.0254 = 149.987 and 11811 * 0.0254 = 299.9994.
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QString bitmaps = "<layer type='BITMAP' name='a'/><layer type='BITMAP' name='b'/>";
    struct Case {
        const char* name;
        // Order matters here: write_archive stores the entries as listed. Both cases use the same
        // two pictures, so a loader going by the highest position would report about 300 twice and
        // fail the first case, where layer0.png comes last and gives about 150.
        QList<QPair<QString, QByteArray>> entries;
        float dpi;
    };
    const Case cases[] = {
        {"higher position first",
         {{"layer1.png", png(11811)}, {"layer0.png", png(5905)}},
         float(5905.0 * 0.0254)},
        {"in position order",
         {{"layer0.png", png(5905)}, {"layer1.png", png(11811)}},
         float(11811.0 * 0.0254)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("dpi%1.vca").arg(&c - cases));
        write_archive(path, description(bitmaps), c.entries);
        PainterAquarelle target;
        setup_local(target, 64, 64);
        FileFormatVorle::Load(&target, path);
        EXPECT_FLOAT_EQ(target.GetCanvas()->mResolution, c.dpi);
    }
}

TEST(VectorArtwork, AFailedSaveKeepsTheOldFile)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.vca");
    auto painter = painter_with_strokes();
    FileFormatVorle::Save(painter.get(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept in memory, since the file itself is what the failing save could harm.
    const QByteArray before = file.readAll();
    file.close();
    // A folder in the way of the temporary file's rename: the save fails, the old file stays.
    QDir(dir.path()).mkdir("blocked.vca");
    // The target name is taken by a folder, so the finished archive cannot be moved into place,
    // and the save has to report that by throwing.
    EXPECT_THROW(FileFormatVorle::Save(painter.get(), dir.filePath("blocked.vca")), std::runtime_error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Lists files and not folders, so blocked.vca does not appear. Just the first archive may be
    // left; a temporary file the failed save did not remove would show up as a second name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.vca"});
}

// Strokes the Vorle brush painted, through the painter's events, saved in both archives and opened
// again: the same strokes with every brush value, the same pixels, and still editable.
TEST(VectorArtwork, VorleBrushStrokesReopenPaintingTheSameAndStayEditable)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    PainterAquarelle source;
    setup_local(source, 160, 120);
    LayerManager* layers = source.GetLayerManager();
    Layer* created = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(created, layers->GetLayerCount());
    layers->SetCurrentLayerById(created->GetId(), true);
    source.MainLoop();
    auto* layer = dynamic_cast<LayerEditable*>(created);
    ASSERT_NE(layer, nullptr);
    // The events below go to whichever tool is active. With another tool the strokes would not be
    // the Vorle brush's, and the test would say nothing about it.
    ASSERT_EQ(source.GetToolManager()->mActiveToolId, ToolId::VORLE);
    // Draws two strokes, starting at heights 35 and 80. Each goes through eight moves, from x = 20
    // to 20 + 14 * 8 = 132, with y shifting by 7, 14 and 0 in turn. The loop runs after each move,
    // so the brush takes the moves one by one.
    for (float y : {35.0f, 80.0f}) {
        source.PushMouseMove(Coord2d<float>(20, y));
        source.PushMousePress(left_press_at(20, y));
        source.MainLoop();
        for (int i = 1; i <= 8; ++i) {
            source.PushMouseMove(Coord2d<float>(20.0f + 14.0f * float(i), y + 7.0f * float(i % 3)));
            source.MainLoop();
        }
        source.PushMouseRelease(Coord2d<float>(132, y), Mouse::BUTTON_LEFT);
        // The release is handled by the main loop too; these further passes let the stroke be
        // finished and stored in the layer before it is counted.
        for (int i = 0; i < 4; ++i)
            source.MainLoop();
    }
    ASSERT_EQ(layer->GetStrokeCount(), 2);
    ASSERT_TRUE(layer->GetStrokes()[0].GetPaintParams().IsVorle());
    const std::vector<unsigned char> drawn = pixels_of(layer);
    // Makes sure that something was painted. Two blank pictures would be equal as well, and the
    // comparisons after reopening would prove nothing.
    ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0), long(drawn.size()));

    for (const char* extension : {"tav", "vca"}) {
        const QString path = dir.filePath(QString("vorle.%1").arg(extension));
        PainterAquarelle target;
        LayerEditable* loaded = save_and_reopen(source, target, path);
        ASSERT_NE(loaded, nullptr) << extension;
        expect_same_strokes(loaded->GetStrokes(), layer->GetStrokes());
        // The brush values are compared on their own, and on the second stroke, so that values
        // kept for the first stroke alone would be noticed.
        EXPECT_EQ(loaded->GetStrokes()[1].GetPaintParams().vorleStrings,
                  layer->GetStrokes()[1].GetPaintParams().vorleStrings)
            << extension;
        // Painted again from the paths as opened: the bytes the brush laid.
        loaded->SetNeedsRepaint(true);
        // The layer was marked for repainting just before, so the pixels compared next come from
        // the stroke data and not from the picture stored in the archive.
        ASSERT_TRUE(loaded->RenderPending());
        EXPECT_EQ(pixels_of(loaded), drawn) << extension;
        // Still editable: a moved point paints the stroke anew.
        EditorPath moved;
        ASSERT_TRUE(loaded->GetStroke(0, &moved));
        for (int k = 0; k < moved.GetPointCount(); ++k)
            moved.MovePoint(k, Coord2d<float>(0, 12));
        moved.ComputeSplinePoints();
        loaded->ReplaceStroke(0, moved);
        EXPECT_TRUE(loaded->RenderPending());
        EXPECT_NE(pixels_of(loaded), drawn) << extension;
    }
}

TEST(VectorArtwork, NativeArchiveKeepsACoronaLayerAndItsPicture)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString path = dir.filePath("corona.tav");
    PainterAquarelle source;
    setup_local(source, 160, 120);
    Layer* made = add_current_corona_layer(source.GetLayerManager());
    made->SetName("Corona");
    // Its first render, to the end.
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 4; ++i)
        source.MainLoop();
    auto* sourceLayer = dynamic_cast<LayerCorona*>(made);
    ASSERT_NE(sourceLayer, nullptr);
    // The render is spread over many passes. It has to be finished here, because a save in the
    // middle would store a picture that the source goes on changing.
    ASSERT_FALSE(source.GetBrushCorona()->IsDrawing());
    // An empty picture would match another empty one after reopening, so there has to be content
    // to compare.
    ASSERT_FALSE(sourceLayer->GetImage()->GetContentBox().IsEmpty());
    // A field placed as a drag leaves it, with all its digits.
    sourceLayer->GetCoronaFields()->FieldAt(1)->Pos()->SetValue(Coord2d<float>(41.123457f, 77.000015f));
    // Moving the field starts the render over. The same number of passes lets it finish, so that
    // the stored picture and the stored fields belong together.
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 4; ++i)
        source.MainLoop();
    FileFormatAquarelle(&source).Save(path, nullptr);

    PainterAquarelle target;
    setup_local(target, 64, 64);
    open_native(target, path);
    LayerCorona* layer = nullptr;
    for (int i = 0; i < target.GetLayerManager()->GetLayerCount(); ++i)
        if (auto* l = dynamic_cast<LayerCorona*>(target.GetLayerManager()->GetLayerByIndex(i)))
            layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), "Corona");
    // The stored picture is shown as it was: reopening renders nothing of its own.
    for (int i = 0; i < 5; ++i)
        target.MainLoop();
    // If opening had started a render, the passes above would have shown it as still drawing, and
    // the picture would no longer be the one from the archive.
    EXPECT_FALSE(target.GetBrushCorona()->IsDrawing());
    EXPECT_EQ(pixels_of(layer), pixels_of(sourceLayer));
    // Its fields come back too, so the next edit renders this corona, not a new random one.
    EXPECT_TRUE(layer->GetCoronaFields()->HasSameFields(*sourceLayer->GetCoronaFields()));
    EXPECT_EQ(layer->GetCoronaFields()->GetCountValue(), sourceLayer->GetCoronaFields()->GetCountValue());
    // Compared exactly, without a tolerance: the position has to survive the text form with each
    // digit a float can hold.
    EXPECT_EQ(layer->GetCoronaFields()->FieldAt(1)->Pos()->GetValue().x, 41.123457f);
}

TEST(VectorArtwork, NativeArchiveWithDamagedCoronaFieldsIsRefusedWithAMessage)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    const QString good = dir.filePath("corona.tav");
    PainterAquarelle source;
    setup_local(source, 160, 120);
    LayerManager* layers = source.GetLayerManager();
    // The corona layer alone, so that a refused file adds no layer before it.
    Layer* made = add_current_corona_layer(layers);
    // Removing a layer moves the later ones down by one, so the index steps back and the same
    // position is looked at again. Without that, the layer after each removed one would be
    // skipped.
    for (int i = 0; i < layers->GetLayerCount(); ++i)
        if (layers->GetLayerByIndex(i) != made)
            layers->RemoveLayerById(layers->GetLayerByIndex(i--)->GetId());
    source.MainLoop();
    FileFormatAquarelle(&source).Save(good, nullptr);

    // Takes the sound archive apart: the description goes into its own variable and the other
    // entries are kept as they are. Each damaged archive is then the same file with one change in
    // its description.
    QList<QPair<QString, QByteArray>> entries;
    QByteArray xml;
    {
        QuaZip zip(good);
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        // Walks the archive's entries in order. A QuaZipFile opened on the archive object reads
        // whichever entry is current at that moment.
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFile f(&zip);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            if (zip.getCurrentFileName() == "artwork.xml")
                xml = f.readAll();
            else
                entries.append({zip.getCurrentFileName(), f.readAll()});
        }
    }
    // The positions computed below rely on this text being found; otherwise the search would
    // return -1 and the pieces cut out would be meaningless.
    ASSERT_TRUE(xml.contains("<field x='"));
    struct Case {
        const char* name;
        QByteArray from, to;
        const char* message;
    };
    // The searched text is ten characters long up to and including its quote, so this is where the
    // first field's x begins.
    const int fieldAt = xml.indexOf("<field x='") + 10;
    // Kept as the characters in the file, not as a number, so that the text to be replaced matches
    // exactly however many digits were written.
    const QByteArray firstX = xml.mid(fieldAt, xml.indexOf('\'', fieldAt) - fieldAt);
    // Seventeen characters: 15 up to the opening quote, one digit and the closing quote. The saved
    // count therefore has to have a single digit for the replacement to leave well-formed XML.
    const QByteArray count = xml.mid(xml.indexOf("<fields count='"), 17);
    // The case of thirteen fields appends one more before the closing tag and leaves the stated
    // count alone. It relies on the saved layer listing twelve fields, whatever number of them is
    // in use.
    const Case cases[] = {
        {"NaN position", "<field x='" + firstX + "'", "<field x='nan'", "Field 1 of Corona layer"},
        {"huge position", "<field x='" + firstX + "'", "<field x='1e30'", "Field 1 of Corona layer"},
        {"count beyond the fields", count, "<fields count='13'", "Corona layer"},
        {"thirteen fields", "</fields>", "<field x='1' y='1' mass='1' dist_z='1' dist_leng='1'/></fields>",
         "more than 12 fields"},
        {"unknown animated parameter", "<field x='" + firstX + "'",
         "<field x='1'><keyframes><param id='../evil'/></keyframes></field><field x='" + firstX + "'",
         "unknown parameter"},
    };
    for (const Case& c : cases) {
        // If the text to be replaced were not in the description, the archive would stay sound and
        // the case would test nothing.
        ASSERT_TRUE(xml.contains(c.from)) << c.name;
        QByteArray bad = xml;
        // Replaces the first occurrence and no other, so the damage sits in the first field, the
        // one the message calls Field 1.
        bad.replace(bad.indexOf(c.from), c.from.size(), c.to);
        const QString path = dir.filePath(QString("bad%1.tav").arg(&c - cases));
        write_archive(path, bad, entries);
        PainterAquarelle target;
        setup_local(target, 160, 120);
        const int before = target.GetLayerManager()->GetLayerCount();
        std::string error;
        try {
            FileFormatAquarelle(&target).Load(path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": '" << error << "'";
        // The layers must be as many as before the attempt: the refusal has to come before the
        // corona layer is added to the document.
        EXPECT_EQ(target.GetLayerManager()->GetLayerCount(), before) << c.name;
    }
}

// A corona layer saved with its glow on opens showing the glowing picture, and glows again when its
// fields render again after an effect change.
TEST(VectorArtwork, ACoronaLayerSavedWithGlowReopensGlowing)
{
    using Ids = CoronaFieldsParameterIds;
    set_engine_setting("CPP");
    QTemporaryDir dir;
    PainterAquarelle source;
    setup_local(source, 120, 90);
    auto* sourceLayer = dynamic_cast<LayerCorona*>(add_current_corona_layer(source.GetLayerManager()));
    ASSERT_NE(sourceLayer, nullptr);
    // A reference to the layer's own parameters, so the values set here act on its next render and
    // are what the save writes.
    CoronaFields::FieldSet& sourceSet = sourceLayer->GetCoronaFields()->GetParameters();
    sourceSet.GetBool(Ids::DO_GLOW)->SetValue(true);
    sourceSet.GetFloat(Ids::GLOW_STRENGTH)->SetValueOutClamped(1.0f);
    for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 4; ++i)
        source.MainLoop();
    ASSERT_FALSE(source.GetBrushCorona()->IsDrawing());
    const std::vector<unsigned char> glowing = pixels_of(sourceLayer);
    // The layer keeps two pictures: the one shown, with the glow, and the raw one the fields
    // rendered. The difference between them is what the glow added.
    const Image* sourceRaw = sourceLayer->GetRawImage();
    const std::vector<unsigned char> raw(sourceRaw->GetPixels(),
                                         sourceRaw->GetPixels() + sourceRaw->GetByteCount());
    // The glow has to change some byte by more than 20. With a weaker one, a reopened layer that
    // had lost its glow could still pass the later comparison, which allows a small difference.
    ASSERT_GT(test_support::largest_byte_difference(glowing, raw), 20);

    const QString tav = dir.filePath("glow.tav"), nvx = dir.filePath("glow.nvx");
    FileFormatAquarelle(&source).Save(tav, nullptr);
    FileFormatCorona::Save(&source, nvx);
    for (const QString& path : {tav, nvx}) {
        SCOPED_TRACE(path.toStdString());
        PainterAquarelle target;
        setup_local(target, 64, 64);
        if (path == tav)
            open_native(target, path);
        else
            FileFormatCorona::Load(&target, path);
        LayerCorona* layer = nullptr;
        for (int i = 0; i < target.GetLayerManager()->GetLayerCount(); ++i)
            if (auto* l = dynamic_cast<LayerCorona*>(target.GetLayerManager()->GetLayerByIndex(i)))
                layer = l;
        ASSERT_NE(layer, nullptr);
        // Gives a render that opening might have started by mistake the time to begin, so that the
        // two checks after it would notice.
        for (int i = 0; i < 5; ++i)
            target.MainLoop();
        EXPECT_FALSE(target.GetBrushCorona()->IsDrawing());
        // The stored picture is the glowing one (the corona archive keeps straight colour: a rounding off).
        if (path == tav)
            EXPECT_EQ(pixels_of(layer), glowing);
        else
            EXPECT_LE(test_support::largest_byte_difference(pixels_of(layer), glowing), 2);
        CoronaFields::FieldSet& set = layer->GetCoronaFields()->GetParameters();
        EXPECT_TRUE(set.GetBool(Ids::DO_GLOW)->GetValue());

        // Nothing raw to build a wider glow on: the fields render again, and the glow follows.
        set.GetFloat(Ids::GLOW_RADIUS)->SetValueOutClamped(10.0f);
        for (int i = 0; i < BrushCorona::kRequestedRenderUpdates + 4; ++i)
            target.MainLoop();
        EXPECT_FALSE(target.GetBrushCorona()->IsDrawing());
        // The raw picture is usable again just because the fields have rendered since the file was
        // opened; without that, the comparison below would have no basis.
        ASSERT_TRUE(layer->IsBuiltFromRaw());
        const Image* rawImage = layer->GetRawImage();
        const std::vector<unsigned char> rendered(rawImage->GetPixels(),
                                                  rawImage->GetPixels() + rawImage->GetByteCount());
        // The wider glow has to show against the raw picture just rendered, by the same margin of
        // 20 as in the source.
        EXPECT_GT(test_support::largest_byte_difference(pixels_of(layer), rendered), 20);
        set.GetBool(Ids::DO_GLOW)->SetValue(false);
        set.GetFloat(Ids::OPACITY)->SetValueOutClamped(1.0f);
        target.MainLoop();
        // With the glow off and the opacity full, the shown picture equals the raw one. One pass
        // of the loop is enough, so it is built from the raw picture and not by rendering the
        // fields again.
        EXPECT_EQ(pixels_of(layer), rendered);
    }
}

namespace {

// Pixels that lean clearly to red, and to blue.
std::pair<int, int> vector_red_and_blue(const std::vector<unsigned char>& pixels)
{
    // Pixels take four bytes: blue at 0, red at 2, alpha at 3. The colours are premultiplied, so
    // the margin shrinks with the alpha: 60 at 255, but 60 * 128 / 255 = 30 at 128. There red 100
    // against blue 50 counts as red, since 100 > 80. Pixels with an alpha below 40 are skipped, as
    // their margin would be under 10. An empty list gives zero for both.
    int red = 0, blue = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int b = pixels[i], r = pixels[i + 2], a = pixels[i + 3];
        if (a < 40)
            continue;
        red += r > b + 60 * a / 255;
        blue += b > r + 60 * a / 255;
    }
    return {red, blue};
}

} // namespace

// A Vorle stroke painted with a red-to-blue gradient (each strand its own colour) through the painter's
// events shows both colours; an edit repaints it in both still, and put back it paints the same bytes;
// saved as ".tav" and as ".vca" and opened again it keeps the gradient and paints the same bytes.
TEST(VectorArtwork, AGradientVorleStrokeKeepsBothColoursThroughAnEditAndBothArchives)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    PainterAquarelle source;
    setup_local(source, 240, 140);
    LayerManager* layers = source.GetLayerManager();
    Layer* created = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
    layers->AddLayer(created, layers->GetLayerCount());
    layers->SetCurrentLayerById(created->GetId(), true);
    source.MainLoop();
    auto* layer = dynamic_cast<LayerEditable*>(created);
    ASSERT_NE(layer, nullptr);
    Gradient gradient(QColor(0, 0, 0, 0));
    gradient.SetStopColor(0, QColor(230, 20, 20));
    gradient.SetStopColor(8, QColor(20, 40, 230));
    // The stops between the two ends are switched off, so the colours run straight from red to
    // blue and no default colour gets in between.
    for (int i = 1; i <= 7; ++i)
        gradient.SetStopEnabled(i, false);
    source.SetGradient(gradient);
    // Get returns the general parameter type. A static cast is not checked at run time, so it has
    // to match the kind the palette registers under this id.
    static_cast<ParameterBool*>(
        source.GetColors().GetParameters().Get(PaletteParameterIds::USE_GRADIENT_TIMING))
        ->SetValue(false);
    source.GetColors().SetGradientUsed(true);
    source.GetBrushVorle()
        ->GetStringsParameters()
        .GetEnum(StringsParameterIds::MOUSE_FOLLOW_MODE)
        ->SetValue(0);
    // A change of follow mode takes up that mode's values: the bundle's own values come after it.
    source.MainLoop();
    source.MainLoop();
    source.GetBrushVorle()
        ->GetStringsParameters()
        .GetInt(StringsParameterIds::PART_NUM)
        ->SetValueOutClamped(100);
    source.GetBrushVorle()
        ->GetParameters()
        .GetFloat(BrushVorleParameterIds::OPACITY)
        ->SetValueOutClamped(0.8f);
    source.MainLoop();
    source.MainLoop();
    source.PushMouseMove(Coord2d<float>(20, 70));
    source.PushMousePress(left_press_at(20, 70));
    source.MainLoop();
    // Twelve moves take x from 36 to 20 + 16 * 12 = 212, while y follows a sine of height 12
    // around 70. The path stays between 58 and 82, which leaves room for the shift by 15 on the
    // canvas of height 140.
    for (int i = 1; i <= 12; ++i) {
        source.PushMouseMove(
            Coord2d<float>(20.0f + 16.0f * float(i), 70.0f + 12.0f * std::sin(0.6f * float(i))));
        source.MainLoop();
    }
    source.PushMouseRelease(Coord2d<float>(212, 70), Mouse::BUTTON_LEFT);
    for (int i = 0; i < 4; ++i)
        source.MainLoop();
    ASSERT_EQ(layer->GetStrokeCount(), 1);
    EditorPath stroke;
    // This copy is left unchanged: the edit works on a second one, and the original is put back
    // later.
    ASSERT_TRUE(layer->GetStroke(0, &stroke));
    ASSERT_TRUE(stroke.GetPaintParams().IsVorle());
    ASSERT_TRUE(stroke.GetPaintParams().IsGradientUsed());
    const std::vector<unsigned char> drawn = pixels_of(layer);
    // Both counts have to pass 150 pixels. A stroke painted in one colour, or in the average of
    // the two, would fail at least one of them.
    const auto [red, blue] = vector_red_and_blue(drawn);
    EXPECT_GT(red, 150);
    EXPECT_GT(blue, 150);

    // An edit: every point 15 pixels down paints both colours still; the stroke put back paints the same.
    EditorPath moved = stroke;
    for (int k = 0; k < moved.GetPointCount(); ++k)
        moved.MovePoint(k, Coord2d<float>(0, 15));
    moved.ComputeSplinePoints();
    layer->ReplaceStroke(0, moved);
    ASSERT_TRUE(layer->RenderPending());
    const std::vector<unsigned char> edited = pixels_of(layer);
    EXPECT_NE(edited, drawn);
    const auto [editedRed, editedBlue] = vector_red_and_blue(edited);
    EXPECT_GT(editedRed, 150);
    EXPECT_GT(editedBlue, 150);
    // The same stroke has to give the same bytes after another one was painted in between, so the
    // painting may depend on nothing but the stroke's own data.
    layer->ReplaceStroke(0, stroke);
    ASSERT_TRUE(layer->RenderPending());
    EXPECT_EQ(pixels_of(layer), drawn);

    for (const char* extension : {"tav", "vca"}) {
        const QString path = dir.filePath(QString("gradient.%1").arg(extension));
        PainterAquarelle target;
        LayerEditable* loaded = save_and_reopen(source, target, path);
        ASSERT_NE(loaded, nullptr) << extension;
        ASSERT_EQ(loaded->GetStrokeCount(), 1) << extension;
        EditorPath read;
        ASSERT_TRUE(loaded->GetStroke(0, &read));
        EXPECT_TRUE(read.GetPaintParams().IsGradientUsed()) << extension;
        // Compares with the gradient built at the start, not with the stroke's copy of it, and
        // leaves the name out of the comparison.
        EXPECT_TRUE(read.GetPaintParams().GetGradient().EqualsIgnoringName(gradient)) << extension;
        // Painted again from the stroke as opened, not only read from its picture.
        loaded->SetNeedsRepaint(true);
        ASSERT_TRUE(loaded->RenderPending());
        EXPECT_EQ(pixels_of(loaded), drawn) << extension;
    }
}

// A save straight from the document, its layers' pictures through one scratch picture, writes the same
// pictures and description as a snapshot holding a copy of every layer: for the Vorle archive (vector and
// picture layers of two sizes' worth of content) and the corona archive (picture and corona layers).
TEST(VectorArtwork, ASaveThroughOneScratchPictureWritesWhatACopyOfEveryLayerWrites)
{
    set_engine_setting("CPP");
    QTemporaryDir dir;
    auto painter = painter_with_strokes();
    LayerManager* layers = painter->GetLayerManager();
    for (int k = 0; k < 2; ++k) {
        auto* bitmap = static_cast<LayerBitmap*>(layers->CreateNewLayer(LayerType::BITMAP, {0, 0, 0, 0}));
        layers->AddLayer(bitmap, layers->GetLayerCount());
        ColorAPremul* px = bitmap->GetImage()->GetColors();
        // The first layer fills each third pixel, the second each fourth, and the rest stays
        // transparent. Remains of one layer in a shared scratch picture would show in the gaps of
        // the next. The first channel is at most 199, below the alpha of 200, as premultiplied
        // colour requires.
        for (int i = 0; i < bitmap->GetImage()->GetPixelCount(); i += 3 + k)
            px[i] = ColorAPremul(static_cast<unsigned char>(i % 200), 20, 90, 200);
    }
    add_current_corona_layer(layers);
    painter->MainLoop();
    auto entries = [](const QString& path) {
        // Maps each entry's name to its unpacked content. The comparison is then independent of
        // the order of the entries and of zip details such as times or the packing itself.
        std::map<QString, QByteArray> out;
        QuaZip zip(path);
        // The checks in here do not stop the test, because the fatal macros need a function
        // without a return value.
        EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
        for (const QString& name : zip.getFileNameList()) {
            QuaZipFile file(path, name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            out[name] = file.readAll();
        }
        return out;
    };
    const QString saved = dir.filePath("saved.vca"), copied = dir.filePath("copied.vca");
    FileFormatVorle::Save(painter.get(), saved);
    // The second way: the snapshot is taken first and then written, with no access to the painter
    // during the writing.
    FileFormatVorle::Write(copied, FileFormatVorle::Snapshot(painter.get()));
    const auto vorle = entries(saved);
    // Two archives lacking their layer pictures would be equal as well, so their presence is
    // checked before the comparison.
    EXPECT_TRUE(vorle.count("layer1.png") && vorle.count("layer2.png"));
    EXPECT_EQ(vorle, entries(copied));

    const QString savedNvx = dir.filePath("saved.nvx"), copiedNvx = dir.filePath("copied.nvx");
    FileFormatCorona::Save(painter.get(), savedNvx);
    CoronaArtwork art = FileFormatCorona::Snapshot(painter.get());
    FileFormatCorona::Write(copiedNvx, art);
    auto corona = entries(savedNvx), copiedCorona = entries(copiedNvx);
    // The description differs only in what Save adds (the final render settings).
    corona.erase("artwork.xml");
    copiedCorona.erase("artwork.xml");
    // With the description taken out, at least three entries have to be left, so that two nearly
    // empty archives cannot pass as equal.
    EXPECT_GE(corona.size(), 3u);
    EXPECT_EQ(corona, copiedCorona);
}
