/*
 * Corona archives are written and read back here, first as plain CoronaArtwork values through
 * Write and Read, later as open documents through Save and Load on a painter. Damaged input comes
 * from taking the description text of a good sample, changing one place in it and packing the
 * result with write_entries, so a refusal can be traced to that change. The sample's numbers and
 * the searched texts therefore belong together. The painter tests also share the one
 * AnimationManager instance and the stored settings, which outlive a single painter: what a test
 * expects from an opened file has to be set before the save and overwritten or cleared before the
 * load.
 */
#include "files/file_format_corona.h"
#include "model/corona/brush_corona.h"
#include "model/corona/corona_fields.h"
#include "model/corona/layer_corona.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_test_support.h"

#include "core/settings.h"
#include "model/animation/animation_keyframe_store.h"
#include "model/animation/animation_manager.h"
#include "model/frames/image_one_frame_float.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/to_qcolor.h"
#include "model/layers/canvas.h"
#include "support/archive_test_support.h"
#include "support/test_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace archive_test;
using namespace painter_test;

namespace {

// Encodes a picture of one opaque colour in memory. The hostile cases use it where only the
// entry's name or the picture's size matters, so the colour is never compared. The buffer writes
// straight into `bytes`, which is why it can be returned right after the save.
QByteArray png_bytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document of a bitmap layer and two corona layers, one painting a gradient and one a single colour,
// with values away from every default and keyframes on all four parameters of two fields.
CoronaArtwork sample_artwork()
{
    CoronaArtwork art;
    art.width = 40;
    art.height = 30;
    // Layers are pushed in the order bitmap, corona, second corona, so position 1 is the first
    // corona layer.
    art.activePosition = 1;
    CoronaArtworkLayer bitmap;
    // The name holds characters that XML reserves. Written without escaping, the "<" alone would
    // make the description unreadable, so the round trip of this name also covers the escaping.
    bitmap.name = "Paper & <ink>";
    bitmap.opacity = 0.5f;
    bitmap.image = QImage(40, 30, QImage::Format_ARGB32);
    // Red grows with x and green with y, so a shifted, mirrored or cropped picture can't compare
    // equal. The largest values are 39 * 6 = 234 and 29 * 8 = 232, within a byte, and alpha falls
    // from 255 to 216, so partly transparent pixels are covered as well.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bitmap.image.setPixel(x, y, qRgba(x * 6, y * 8, 100, 255 - x));
    art.layers.push_back(bitmap);

    CoronaArtworkLayer corona;
    corona.corona = true;
    corona.name = "Corona";
    corona.visible = false;
    corona.blendMode = ColorMixMode::SCREEN;
    // A reference into `corona`, not a copy: everything set through it has to be in place before
    // the push_back below copies the layer into the document.
    CoronaArtworkFields& f = corona.fields;
    f.count = 7;
    f.opacity = 0.75f;
    f.targetIterations = 1234;
    f.doTint = true;
    f.doGlow = true;
    f.tintStrength = 0.5f;
    f.tintColor = QColor(18, 52, 86);
    f.tintDirection = 3;
    f.glowStrength = 0.25f;
    f.glowRadius = 12.5f;
    f.seed = -42;
    f.gradCoeff1 = -2.5f;
    f.gradCoeff2 = 7.25f;
    f.gradNormMax = 0.875f;
    f.variationsType = 1;
    f.variationsNumber = 17;
    f.variationsScale = 3.5f;
    f.waveType = 4;
    f.waveLength = 0.125f;
    f.waveAmplitude = 0.0625f;
    f.tiling = true;
    // The first field gets x 10.5, mass -300 and length 0, and the hostile cases search the
    // description for just these texts. A change to the formulas needs the same change there.
    // Field 5, for comparison, gets x 15.5, y -16.25, mass 200, depth -15 and length 175, so
    // fields read in the wrong order show up.
    for (int i = 0; i < 12; ++i) {
        CoronaArtworkField& field = f.fields[std::size_t(i)];
        field.x = 10.5f + i;
        field.y = -3.25f * i;
        field.mass = 100.0f * i - 300.0f;
        field.distZ = -20.0f + i;
        field.distLength = 35.0f * i;
    }
    // Parameter 63 is the position and takes two values a key; the other three take one. The -250
    // under 64 is the mass value a hostile case removes. Frames 1, 10 and 40 of the position let
    // another case make a double key by turning 40 into 10. Fields 0 and 5 are keyed and the rest
    // are not, so keys landing on the wrong field are noticed.
    for (int i : {0, 5}) {
        auto& keys = f.fields[std::size_t(i)].keyframes;
        keys[63] = {CurveKeyframe(1, {1.5f, 2.5f}), CurveKeyframe(10, {120.5f, 80.0f}),
                    CurveKeyframe(40, {-7.0f, 0.001f})};
        keys[64] = {CurveKeyframe(1, {-250.0f}), CurveKeyframe(40, {1.0e9f})};
        keys[65] = {CurveKeyframe(10, {3.0f})};
        keys[66] = {CurveKeyframe(1, {0.5f}), CurveKeyframe(2, {0.25f})};
    }
    // One stop gets a new colour, another is switched off, and the time use and time value are set
    // too, so each kind of gradient property is carried by at least one value of its own. The
    // `true` given to Init makes the gradient the palette in use.
    Gradient g(QColor(0, 0, 0, 0));
    g.SetStopColor(2, QColor(1, 2, 3));
    g.SetStopEnabled(6, false);
    g.mUseTime = false;
    g.mTimeValue = 2.5f;
    f.paint.Init(g, QColor(), true, 2);
    art.layers.push_back(corona);

    // Copied from the first corona layer, so it stays hidden, blends with SCREEN and keeps the
    // same static field values. What follows changes only the name, the count, the paint and the
    // keys, which gives the reader two neighbouring records it must not mix up.
    CoronaArtworkLayer single = corona;
    single.name = "Second";
    single.fields.count = 0;
    // The paint starts afresh before Init, so that nothing of the gradient copied from the first
    // corona layer can remain behind the single colour.
    single.fields.paint = CoronaFieldsPaintParams();
    single.fields.paint.Init(Gradient(QColor(0, 0, 0, 0)), QColor(0x33, 0xaa, 0x66), false, 1);
    for (auto& field : single.fields.fields)
        field.keyframes.clear();
    art.layers.push_back(single);
    return art;
}

// Compares frames and values exactly, but not the handles of the keys. The size check has to be an
// ASSERT: it leaves this helper before the loop could read past the end of `b`. It ends the helper
// only, and the calling test goes on.
void expect_same_keys(const std::vector<CurveKeyframe>& a, const std::vector<CurveKeyframe>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].frame, b[k].frame);
        EXPECT_EQ(a[k].values, b[k].values);
    }
}

// Floats are compared without tolerance, so the decimal text in the archive has to give back the
// very same float. New test values therefore need to survive being written as text; where a value
// is knowingly rounded, as the tangent factor further down, the test rounds its expectation
// instead.
void expect_same_fields(const CoronaArtworkFields& a, const CoronaArtworkFields& b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.targetIterations, b.targetIterations);
    EXPECT_EQ(a.doTint, b.doTint);
    EXPECT_EQ(a.doGlow, b.doGlow);
    EXPECT_EQ(a.tintStrength, b.tintStrength);
    EXPECT_EQ(a.tintColor, b.tintColor);
    EXPECT_EQ(a.tintDirection, b.tintDirection);
    EXPECT_EQ(a.glowStrength, b.glowStrength);
    EXPECT_EQ(a.glowRadius, b.glowRadius);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.gradCoeff1, b.gradCoeff1);
    EXPECT_EQ(a.gradCoeff2, b.gradCoeff2);
    EXPECT_EQ(a.gradNormMax, b.gradNormMax);
    EXPECT_EQ(a.variationsType, b.variationsType);
    EXPECT_EQ(a.variationsNumber, b.variationsNumber);
    EXPECT_EQ(a.variationsScale, b.variationsScale);
    EXPECT_EQ(a.waveType, b.waveType);
    EXPECT_EQ(a.waveLength, b.waveLength);
    EXPECT_EQ(a.waveAmplitude, b.waveAmplitude);
    EXPECT_EQ(a.tiling, b.tiling);
    for (std::size_t i = 0; i < 12; ++i) {
        const CoronaArtworkField& x = a.fields[i];
        const CoronaArtworkField& y = b.fields[i];
        EXPECT_EQ(x.x, y.x) << i;
        EXPECT_EQ(x.y, y.y) << i;
        EXPECT_EQ(x.mass, y.mass) << i;
        EXPECT_EQ(x.distZ, y.distZ) << i;
        EXPECT_EQ(x.distLength, y.distLength) << i;
        // Equal sizes alone don't prove equal parameters. If `y` holds another key than `x`, the
        // at() in the loop below throws and the test fails, rather than a missing track being
        // taken for an empty one.
        ASSERT_EQ(x.keyframes.size(), y.keyframes.size()) << i;
        for (const auto& k : x.keyframes)
            expect_same_keys(k.second, y.keyframes.at(k.first));
    }
    EXPECT_TRUE(a.paint == b.paint);
    // The time use and the time value are compared on their own, so they are covered whatever the
    // equality of the paint parameters takes in.
    EXPECT_EQ(a.paint.GetGradient().mUseTime, b.paint.GetGradient().mUseTime);
    EXPECT_EQ(a.paint.GetGradient().mTimeValue, b.paint.GetGradient().mTimeValue);
}

// Returns the message of the exception Read ends with, or an empty string when the archive is
// accepted. Callers use both answers: the hostile cases look for a part of the message, the
// unedited archive expects the empty string. An exception not derived from std::exception is not
// caught here and reaches the test framework.
QString read_error(const QString& path)
{
    try {
        FileFormatCorona::Read(path);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Goes through a real file rather than the text alone, so the packing, the layer picture and the
// description are all part of the round trip. The three layers are compared property by property,
// and the fields of both corona layers in full.
TEST(FileFormatCorona, ArchiveWrittenHereOpensWithEveryFieldKeyframeAndPaintParameter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("art.nvx");
    const CoronaArtwork art = sample_artwork();
    FileFormatCorona::Write(path, art);
    const CoronaArtwork back = FileFormatCorona::Read(path);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 30);
    EXPECT_EQ(back.activePosition, 1);
    ASSERT_EQ(back.layers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.layers[i].corona, art.layers[i].corona);
        EXPECT_EQ(back.layers[i].name, art.layers[i].name);
        EXPECT_EQ(back.layers[i].opacity, art.layers[i].opacity);
        EXPECT_EQ(back.layers[i].visible, art.layers[i].visible);
        EXPECT_EQ(back.layers[i].blendMode, art.layers[i].blendMode);
    }
    // An exact comparison holds because PNG is lossless and stores colour apart from alpha. With
    // premultiplied pixels the partly transparent ones could come back slightly rounded.
    EXPECT_EQ(back.layers[0].image, art.layers[0].image);
    expect_same_fields(back.layers[1].fields, art.layers[1].fields);
    expect_same_fields(back.layers[2].fields, art.layers[2].fields);
    // The single-colour palette comes back as the same ramp, not as the gradient block written beside it.
    EXPECT_FALSE(back.layers[2].fields.paint.UsesGradient());
    // Init with a single colour leaves stop 1 off. In the first corona layer the stop was not
    // switched off, so this tells the two palettes apart beyond the flag checked just before.
    EXPECT_FALSE(back.layers[2].fields.paint.GetGradient().IsStopEnabled(1));
    EXPECT_EQ(back.layers[2].fields.paint.GetTargetColor(), 1);

    // Written again, the description is the same text.
    EXPECT_EQ(FileFormatCorona::DescriptionText(back), FileFormatCorona::DescriptionText(art));
}

TEST(FileFormatCorona, HostileArchivesAreRefusedWithAClearText)
{
    const QString good = FileFormatCorona::DescriptionText(sample_artwork());
    // Replaces the first occurrence only. The bitmap layer comes first in the text, then the
    // corona layer with the values set in sample_artwork, so "count='7'" is found in the first
    // corona layer; the second one has count 0. A text that is no longer in the description is
    // reported as a failure, so a case can't quietly test an unchanged file.
    auto edit = [&](const QString& from, const QString& to) {
        const int at = good.indexOf(from);
        EXPECT_GE(at, 0) << from.toStdString();
        return QString(good).replace(at, from.size(), to).toUtf8();
    };
    // A thirteenth field record behind the twelfth of the first corona layer.
    const int lastField = good.indexOf("\t\t\t</fields>");
    // The added record has plain, readable numbers, so the refusal can only come from there being
    // one field too many. It goes in front of the first closing tag of a field set, which makes it
    // the last child of that set.
    const QByteArray thirteen =
        QString(good)
            .insert(lastField, "\t\t\t\t<field x='1' y='1' mass='0' dist_z='0' dist_leng='0'></field>\n")
            .toUtf8();
    // `xml` becomes the entry "artwork.xml", `entries` are put behind it in the archive, and
    // `message` is a part of the expected error text rather than the whole of it.
    struct Case {
        const char* name;
        QByteArray xml;
        std::vector<Entry> entries;
        const char* message;
    };
    // The edits rely on the sample's values and on which match comes first. For the double key,
    // the first "keyframe id='40'" belongs to the position of field 0, whose frames 1, 10 and 40
    // become 1, 10 and 10; the mass track has only 1 and 40 and would give no clash. The oversized
    // picture is 4000 by 10 for a canvas of 40 by 30. A new case should change one thing, or its
    // message may come from a different check than the one named.
    const std::vector<Case> cases = {
        {"count above twelve", edit("count='7'", "count='13'"), {}, "unusable count"},
        {"count not a number", edit("count='7'", "count='seven'"), {}, "unusable count"},
        {"more than twelve fields", thirteen, {}, "more than 12 fields"},
        {"NaN position", edit("x='10.5'", "x='nan'"), {}, "unusable x"},
        {"infinite mass", edit("mass='-300'", "mass='inf'"), {}, "unusable mass"},
        {"position far off", edit("x='10.5'", "x='1e30'"), {}, "unusable x"},
        {"oversized length", edit("dist_leng='0'", "dist_leng='1e20'"), {}, "unusable dist_leng"},
        {"NaN opacity", edit("opacity='0.75'", "opacity='nan'"), {}, "unusable opacity"},
        {"unknown animated parameter", edit("param id='MASS'", "param id='SPEED'"), {}, "unknown parameter"},
        {"position key with three values",
         edit("<val>1.5</val>", "<val>1.5</val><val>9</val>"),
         {},
         "more than 2 values"},
        {"mass key without its value", edit("<val>-250</val>", ""), {}, "0 values instead of 1"},
        {"NaN key value", edit("<val>120.5</val>", "<val>nan</val>"), {}, "unusable keyframe value"},
        {"key at no frame", edit("keyframe id='10'", "keyframe id='ten'"), {}, "unusable frame"},
        {"two keys at one frame",
         edit("keyframe id='40'", "keyframe id='10'"),
         {},
         "two keyframes at frame 10"},
        {"no paint parameters",
         QString(good).replace("paint_params>", "paint_paramz>").toUtf8(),
         {},
         "<paint_params>"},
        {"huge canvas",
         edit("width='40' height='30' units", "width='200000' height='30' units"),
         {},
         "unusable width"},
        // The document takes its size from the canvas record: one without it is no document.
        {"canvas without its width",
         edit("<canvas width='40' ", "<canvas "),
         {},
         "The canvas lacks its width"},
        {"canvas without its height",
         edit(" height='30' units", " units"),
         {},
         "The canvas lacks its height"},
        {"unknown layer kind", edit("type='BITMAP'", "type='VECTOR'"), {}, "unknown kind"},
        {"broken XML", QByteArray("<corona_artwork><layers>"), {}, "damaged"},
        {"escaping entry name", good.toUtf8(), {{"../../evil.png", png_bytes(4, 4)}}, "unsafe name"},
        {"absolute entry name", good.toUtf8(), {{"/tmp/evil.png", png_bytes(4, 4)}}, "unsafe name"},
        {"picture beyond the canvas", good.toUtf8(), {{"layer0.png", png_bytes(4000, 10)}}, "does not fit"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The file is named by the case's index, since the case names hold spaces and serve only
        // for messages. The subtraction works because `c` refers to the element inside the vector;
        // with a loop over copies it would be meaningless.
        const QString path = dir.filePath(QString("%1.nvx").arg(&c - cases.data()));
        std::vector<Entry> entries = {{"artwork.xml", c.xml}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        ASSERT_TRUE(write_entries(path, entries)) << c.name;
        const QString error = read_error(path);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.name << ": '" << error.toStdString() << "'";
    }
    // The unedited description reads, so every refusal above comes from its one change.
    const QString path = dir.filePath("good.nvx");
    ASSERT_TRUE(write_entries(path, {{"artwork.xml", good.toUtf8()}}));
    EXPECT_EQ(read_error(path), QString());
}

// A corona layer that leaves an attribute of its `fields` element out (or its `tiling`) takes the reader's
// own value for it, which is not always the value a new field set starts with: count 0 (not 4), glow
// radius 1 (not 6), wave length 0.05 and amplitude 0.2 (not 0.08 and 0.04).
TEST(FileFormatCorona, AFieldsRecordWithoutAnAttributeTakesTheReadersValue)
{
    const QString good = FileFormatCorona::DescriptionText(sample_artwork());
    using Get = float (*)(const CoronaArtworkLayer&);
    // Every getter turns its value into a float, so flags, whole numbers and the colour can share
    // one table with the real numbers. Lambdas without a capture convert to the plain function
    // pointer `Get`.
    struct Case {
        const char* attribute;
        float missing;
        Get get;
    };
    // The colour survives the float well enough to be told apart: opaque black is 0xFF000000,
    // which a float holds exactly, while the sample's colour 0xFF123456 is rounded to 0xFF123400
    // and still differs from it. `missing` is what the reader must supply, so a changed fallback
    // in the reader has to be changed here too.
    const Case cases[] = {
        {"count", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.count); }},
        {"opacity", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.opacity; }},
        {"target_iterations", 1.0f,
         [](const CoronaArtworkLayer& l) { return float(l.fields.targetIterations); }},
        {"do_tint", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.doTint); }},
        {"do_glow", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.doGlow); }},
        {"tint_strength", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.tintStrength; }},
        {"tint_color", float(qRgba(0, 0, 0, 255)),
         [](const CoronaArtworkLayer& l) { return float(l.fields.tintColor.rgba()); }},
        {"tint_direction", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.tintDirection); }},
        {"glow_strength", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.glowStrength; }},
        {"glow_radius", 1.0f, [](const CoronaArtworkLayer& l) { return l.fields.glowRadius; }},
        {"seed", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.seed); }},
        {"grad_coeff1", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.gradCoeff1; }},
        {"grad_coeff2", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.gradCoeff2; }},
        {"grad_norm_max", 0.0f, [](const CoronaArtworkLayer& l) { return l.fields.gradNormMax; }},
        {"variations_type", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.variationsType); }},
        {"variations_number", 50.0f,
         [](const CoronaArtworkLayer& l) { return float(l.fields.variationsNumber); }},
        {"variations_scale", 1.0f, [](const CoronaArtworkLayer& l) { return l.fields.variationsScale; }},
        {"wave_type", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.waveType); }},
        {"wave_length", 0.05f, [](const CoronaArtworkLayer& l) { return l.fields.waveLength; }},
        {"wave_amplitude", 0.2f, [](const CoronaArtworkLayer& l) { return l.fields.waveAmplitude; }},
        {"tiling", 0.0f, [](const CoronaArtworkLayer& l) { return float(l.fields.tiling); }},
    };
    // Kept as a named object because `written` below refers into it; the reference must not
    // outlive the document it points to.
    const CoronaArtwork sample = sample_artwork();
    const CoronaArtworkLayer& written = sample.layers[1];
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // Out of the first corona layer's record (its layer line for `tiling`, else its `fields` line).
        const int fields = good.indexOf("<fields ");
        // The tiling stands in the opening tag of the layer, in front of the field set. Searching
        // backwards from "<fields " finds the nearest "<layer " before it, which is the first
        // corona layer and not the bitmap layer at the top of the description.
        const int from = QString(c.attribute) == "tiling" ? good.lastIndexOf("<layer ", fields) : fields;
        // The leading space and the "='" pin the whole attribute name, so a name that merely ends
        // in the same letters is not cut apart. The two checks that follow make sure the match is
        // still inside the chosen tag and not in a later record.
        const int at = good.indexOf(QString(" %1='").arg(c.attribute), from);
        ASSERT_GT(at, from);
        ASSERT_LT(at, good.indexOf('>', from));
        // The inner search finds the opening quote, the outer one the closing quote. From "
        // count='7'" all ten characters go, the leading space included, so the tag stays
        // well-formed and the attribute is truly absent rather than empty.
        const int end = good.indexOf('\'', good.indexOf('\'', at) + 1);
        const QString xml = QString(good).remove(at, end + 1 - at);
        // The file said otherwise, so the value read comes from the missing attribute.
        ASSERT_NE(c.get(written), c.missing);
        const QString path = dir.filePath(QString("%1.nvx").arg(c.attribute));
        ASSERT_TRUE(write_entries(path, {{"artwork.xml", xml.toUtf8()}}));
        const CoronaArtwork back = FileFormatCorona::Read(path);
        ASSERT_EQ(back.layers.size(), 3u);
        EXPECT_EQ(c.get(back.layers[1]), c.missing);
        // The other corona layer keeps what it said.
        EXPECT_EQ(c.get(back.layers[2]), c.get(sample.layers[2])) << "second layer";
    }
}

// A layer record is read by its place among the children of "layers", not by its tag.
TEST(FileFormatCorona, LayerRecordsOfAnyTagNameAreRead)
{
    const CoronaArtwork art = sample_artwork();
    QString xml = FileFormatCorona::DescriptionText(art);
    // The space or ">" after the name keeps the enclosing "<layers" element out of the count.
    const int records = xml.count(QRegularExpression("<layer[ >]"));
    ASSERT_EQ(records, 3);
    // One pattern covers opening and closing tags: the first group keeps the slash if there is
    // one, the second the character after the name. "</layer>" becomes "</record>", while
    // "<layers>" has an "s" in that place and stays as it is. Renaming one side only would leave
    // broken XML.
    xml.replace(QRegularExpression("<(/?)layer([ >])"), "<\\1record\\2");
    ASSERT_EQ(xml.count("<record "), 3);
    // The text is read without an archive around it, so no layer picture is involved and only the
    // description's structure is tested.
    const CoronaArtwork back = FileFormatCorona::ReadDescription(xml.toUtf8());
    ASSERT_EQ(back.layers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.layers[i].name, art.layers[i].name);
        EXPECT_EQ(back.layers[i].corona, art.layers[i].corona);
    }
    expect_same_fields(back.layers[1].fields, art.layers[1].fields);
}

TEST(FileFormatCorona, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("art.nvx");
    FileFormatCorona::Write(path, sample_artwork());
    const QByteArray before = file_bytes(path);
    CoronaArtwork broken = sample_artwork();
    // A path whose folders don't exist has to end in std::runtime_error. A quiet return would
    // leave the caller believing that the document is on disk.
    EXPECT_THROW(FileFormatCorona::Write(dir.filePath("missing/folder/art.nvx"), broken), std::runtime_error);
    EXPECT_EQ(file_bytes(path), before);
}

// Takes a live field set through the whole chain: FromFields gathers the set and its keys into a
// plain record, Write and Read carry it through a file, and ApplyFields puts it into a new set.
// The fixed number given to Randomize is there so that a failure can be repeated.
TEST(FileFormatCorona, FieldSetAndItsKeysReopenEqual)
{
    CoronaFields set;
    set.Randomize(400, 300, 7u);
    int count = 9;
    set.CountParameter()->SetValueOutClamped(count);
    set.MoveFieldToEnd(2);
    float strength = 0.6f;
    set.GetParameters().GetFloat(CoronaFieldsParameterIds::TINT_STRENGTH)->SetValueOutClamped(strength);
    set.GetBrushParameters().GetEnum(CoronaBrushParameterIds::WAVE_TYPE)->SetValue(2);
    set.seed = 99;
    set.paintParams.Init(Gradient(QColor(0, 0, 0, 0)), QColor(200, 30, 10), false, 2);
    // Each side has a manager and a key store of its own instead of the shared instance. Keys
    // found in `reopenedKeys` can then have come only from the file, not from what was set here.
    AnimationManager animation;
    AnimationKeyframeStore keys(animation);
    // Fetched after MoveFieldToEnd, so index 3 means the same place in the new order as it does in
    // the reopened set. The keys are looked up by the field's parameters, and a pointer taken
    // before the move might stand for another place.
    CoronaField* animated = set.FieldAt(3);
    keys.SetKeyframe(animated->Pos(), CurveKeyframe(1, {5.0f, 6.0f}), true, false);
    keys.SetKeyframe(animated->Pos(), CurveKeyframe(20, {50.0f, -6.0f}), true, false);
    keys.SetKeyframe(animated->Mass(), CurveKeyframe(20, {-40.0f}), true, false);

    CoronaArtwork art;
    art.width = 400;
    art.height = 300;
    CoronaArtworkLayer layer;
    layer.corona = true;
    // The key store is handed over beside the set because the keys are kept in the store, under
    // the field's parameters, and not in the field itself.
    layer.fields = FileFormatCorona::FromFields(set, keys);
    art.layers.push_back(layer);
    QTemporaryDir dir;
    FileFormatCorona::Write(dir.filePath("set.nvx"), art);
    const CoronaArtwork back = FileFormatCorona::Read(dir.filePath("set.nvx"));

    CoronaFields reopened;
    AnimationManager reopenedAnimation;
    AnimationKeyframeStore reopenedKeys(reopenedAnimation);
    FileFormatCorona::ApplyFields(back.layers.at(0).fields, &reopened, reopenedKeys);
    EXPECT_EQ(reopened.GetCountValue(), 9);
    EXPECT_EQ(reopened.seed, 99);
    EXPECT_TRUE(reopened.GetParameters() == set.GetParameters());
    EXPECT_TRUE(reopened.GetBrushParameters() == set.GetBrushParameters());
    EXPECT_TRUE(reopened.paintParams == set.paintParams);
    for (int p = 0; p < 12; ++p)
        EXPECT_TRUE(*reopened.FieldAt(p) == *set.FieldAt(p)) << p;
    expect_same_keys(reopenedKeys.GetKeyframes(reopened.FieldAt(3)->Pos()),
                     keys.GetKeyframes(animated->Pos()));
    expect_same_keys(reopenedKeys.GetKeyframes(reopened.FieldAt(3)->Mass()),
                     keys.GetKeyframes(animated->Mass()));
    // The neighbouring field was given no keys, so finding some here would mean they were attached
    // to the wrong field.
    EXPECT_TRUE(reopenedKeys.GetKeyframes(reopened.FieldAt(4)->Pos()).empty());
}

// The corona frame's tiling goes out with every corona layer and comes back onto the frame of the
// painter that opens the file.
TEST(FileFormatCorona, TheFramesTilingIsWrittenAndReadBack)
{
    set_engine_setting("CPP");
    for (const bool tiling : {false, true}) {
        SCOPED_TRACE(tiling);
        PainterAquarelle source;
        setup_local(source, 80, 60);
        LayerManager* layers = source.GetLayerManager();
        Layer* corona = layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0});
        ASSERT_NE(dynamic_cast<LayerCorona*>(corona), nullptr);
        layers->AddLayer(corona, layers->GetLayerCount());
        BrushCorona* brush = source.GetBrushCorona();
        ASSERT_NE(brush, nullptr);
        // The tiling flag lives on the brush's frame, so the frame has to be prepared before the
        // flag can be set. The same order is kept for the opening painter below.
        brush->PrepareFrame(80, 60);
        brush->GetFrame()->mTiling = tiling;
        QTemporaryDir dir;
        const QString path = dir.filePath("tiled.nvx");
        FileFormatCorona::Save(&source, path);
        const QString xml = FileFormatCorona::DescriptionText(FileFormatCorona::Read(path));
        // The expected text is " tiling='1'>" or " tiling='0'>". With the ">" in it, the check
        // also fixes the flag as the last attribute of its tag, so an attribute added behind it
        // would need a change here.
        EXPECT_TRUE(xml.contains(QStringLiteral(" tiling='%1'>").arg(tiling ? 1 : 0))) << xml.toStdString();

        // The opening painter's frame holds the other value before.
        PainterAquarelle target;
        setup_local(target, 64, 64);
        BrushCorona* opened = target.GetBrushCorona();
        ASSERT_NE(opened, nullptr);
        opened->PrepareFrame(64, 64);
        opened->GetFrame()->mTiling = !tiling;
        FileFormatCorona::Load(&target, path);
        EXPECT_EQ(opened->GetFrame()->mTiling, tiling);
    }
}

TEST(FileFormatCorona, DocumentOpensAgainAndAHostileFileLeavesItAsItWas)
{
    set_engine_setting("CPP");
    PainterAquarelle source;
    setup_local(source, 120, 90);
    LayerManager* layers = source.GetLayerManager();
    auto* corona = dynamic_cast<LayerCorona*>(layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0}));
    ASSERT_NE(corona, nullptr);
    layers->AddLayer(corona, layers->GetLayerCount());
    corona->SetName("Glow");
    CoronaFields* fields = corona->GetCoronaFields();
    ParameterCoord2f* pos = fields->FieldAt(1)->Pos();
    keyframe_store().SetKeyframe(pos, CurveKeyframe(1, {10, 20}), true, false);
    keyframe_store().SetKeyframe(pos, CurveKeyframe(30, {60, 40}), true, false);
    fields->paintParams.Init(Gradient(QColor(0, 0, 0, 0)), QColor(10, 200, 90), false, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.nvx");
    FileFormatCorona::Save(&source, path);
    // The program has one animation store: opening a document replaces every key in it.
    const std::vector<CurveKeyframe> savedKeys = keyframe_store().GetKeyframes(pos);
    ASSERT_EQ(savedKeys.size(), 2u);

    PainterAquarelle target;
    setup_local(target, 64, 64);
    FileFormatCorona::Load(&target, path);
    LayerCorona* loaded = nullptr;
    for (int i = 0; i < target.GetLayerManager()->GetLayerCount(); ++i)
        if (auto* l = dynamic_cast<LayerCorona*>(target.GetLayerManager()->GetLayerByIndex(i)))
            loaded = l;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "Glow");
    CoronaFields* back = loaded->GetCoronaFields();
    EXPECT_EQ(back->GetCountValue(), fields->GetCountValue());
    for (int p = 0; p < 12; ++p)
        EXPECT_TRUE(*back->FieldAt(p) == *fields->FieldAt(p)) << p;
    EXPECT_TRUE(back->paintParams == fields->paintParams);
    expect_same_keys(keyframe_store().GetKeyframes(back->FieldAt(1)->Pos()), savedKeys);
    // `pos` belongs to the first painter, which is still alive. Its keys are gone all the same,
    // since the store is shared and the load replaced its content; that is why `savedKeys` had to
    // be copied before.
    EXPECT_TRUE(keyframe_store().GetKeyframes(pos).empty());

    // A hostile file: refused with a message, the open document untouched.
    const int layerCount = target.GetLayerManager()->GetLayerCount();
    // Held by value, so a later change to the field can't change the number it is compared with.
    const Coord2d<float> before = back->FieldAt(0)->Pos()->GetValue();
    QString xml = FileFormatCorona::DescriptionText(FileFormatCorona::Read(path));
    xml.replace(xml.indexOf("count='"), 9, "count='99");
    ASSERT_TRUE(write_entries(dir.filePath("bad.nvx"), {{"artwork.xml", xml.toUtf8()}}));
    EXPECT_THROW(FileFormatCorona::Load(&target, dir.filePath("bad.nvx")), std::runtime_error);
    EXPECT_EQ(target.GetLayerManager()->GetLayerCount(), layerCount);
    EXPECT_EQ(back->FieldAt(0)->Pos()->GetValue().x, before.x);

    // A canvas record without its size: refused the same way, not opened as a canvas of no size.
    const int width = target.GetCanvas()->GetImage()->GetFullWidth();
    const int height = target.GetCanvas()->GetImage()->GetFullHeight();
    for (const char* side : {"width", "height"}) {
        SCOPED_TRACE(side);
        QString sizeless = FileFormatCorona::DescriptionText(FileFormatCorona::Read(path));
        // The search starts at "<canvas", so the width or height removed is the canvas's own and
        // not one of an element before it. As with the other attributes, the space, the name and
        // both quotes go together.
        const int at = sizeless.indexOf(QString(" %1='").arg(side), sizeless.indexOf("<canvas"));
        ASSERT_GT(at, sizeless.indexOf("<canvas"));
        const int end = sizeless.indexOf('\'', sizeless.indexOf('\'', at) + 1);
        sizeless.remove(at, end + 1 - at);
        ASSERT_TRUE(write_entries(dir.filePath("sizeless.nvx"), {{"artwork.xml", sizeless.toUtf8()}}));
        // A try block instead of EXPECT_THROW, because the message is compared too, and in full:
        // "The canvas lacks its width." for the first round. Reaching the line after Load counts
        // as a failure.
        try {
            FileFormatCorona::Load(&target, dir.filePath("sizeless.nvx"));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString("The canvas lacks its %1.").arg(side));
        }
        EXPECT_EQ(target.GetCanvas()->GetImage()->GetFullWidth(), width);
        EXPECT_EQ(target.GetCanvas()->GetImage()->GetFullHeight(), height);
        EXPECT_EQ(target.GetLayerManager()->GetLayerCount(), layerCount);
        // Looks for the very same layer object, not for one that looks alike. A load that cleared
        // the document and built an equal layer again would keep the count but not the pointer.
        // Only the address is compared, so the check holds even if the layer had been deleted.
        bool kept = false;
        for (int i = 0; i < target.GetLayerManager()->GetLayerCount(); ++i)
            kept = kept || target.GetLayerManager()->GetLayerByIndex(i) == loaded;
        EXPECT_TRUE(kept);
    }
}

namespace {

// What a saved corona document carries beside its layers.
struct DocumentState {
    CoronaArtworkTimeline timeline;
    // The output folder below the archive's folder (relative), or a folder elsewhere (absolute).
    QString output;
    // Decides how `output` is used: true joins it to the folder of the archive, on the way in and
    // again for the expected path after the move; false takes it as it stands.
    bool outputInside = true;
    QString crf;
    bool twoPass = false;
    // Kept as text, so that a rate such as 29.97 is compared as it was entered and not as a number
    // that may have been rounded.
    QString fps;
    int iterations = 5000;
    Units::Enum units = Units::PIXELS;
    QColor background;
    int guidesHorizontal = 3;
    int guidesVertical = 3;
};

// Reads one value of the final render group as text. A key that isn't there gives an empty string,
// and a flag comes out as "true" or "false", which is what the comparisons below expect.
QString stored(const char* key)
{
    Settings settings;
    settings.beginGroup(QStringLiteral("final_render"));
    const QString value = settings.value(QLatin1String(key)).toString();
    settings.endGroup();
    return value;
}

} // namespace

// A document saved and opened again from another folder keeps its timeline, its final render settings
// (the output folder inside the archive's folder moving with it), its canvas units, background and
// guides; "canvas.png" opens in an independent reader with the canvas's size and resolution.
TEST(FileFormatCorona, ADocumentKeepsItsTimelineRenderSettingsCanvasAndGuides)
{
    set_engine_setting("CPP");
    // One case a row.
    // clang-format off
    const DocumentState cases[] = {
        {{1, 1, 200, 1, 100, 0.45f}, "frames/out", true, "18.500000", true, "30", 40, Units::CENTIMETERS,
         QColor(255, 255, 255), 4, 2},
        {{37, -5, 500, 20, 60, 0.3333333f}, "", true, "23.000000", false, "24", 5000, Units::INCHES,
         QColor(0, 0, 0, 0), 3, 3},
        {{5, 1, 200, 50, 10, 1.0f}, "/tmp/elsewhere's & <odd>", false, "30.250000", true, "25", 1, Units::PIXELS,
         QColor(12, 200, 90), 0, 7},
        // Rates with decimals, as the render dialog takes them.
        {{1, 1, 200, 1, 100, 0.45f}, "", true, "23.000000", false, "29.97", 5000, Units::PIXELS,
         QColor(0, 0, 0, 0), 3, 3},
        {{1, 1, 200, 1, 100, 0.45f}, "", true, "23.000000", false, "12.5", 5000, Units::PIXELS,
         QColor(0, 0, 0, 0), 3, 3},
    };
    // clang-format on
    for (const DocumentState& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        // The settings outlive a row, so they are cleared first; otherwise a value left by the row
        // before could pass for one that was read from the file.
        test_support::clear_settings();
        QTemporaryDir first, second;
        const QString path = first.filePath("scene.nvx");
        PainterAquarelle source;
        setup_local(source, 48, 36);
        source.GetCanvas()->mUnits = c.units;
        source.GetCanvas()->mResolution = 150.0f;
        source.GetLayerManager()->SetBackgroundColor(to_color(c.background));
        AnimationManager& store = AnimationManager::Instance();
        // The timeline is set member by member and is expected back as it is, even where it looks
        // odd: the third row has a range that starts at 50 and ends at 10, with the current frame
        // 5 outside it, and the second a total range that starts below zero.
        store.totalMin = c.timeline.totalMin;
        store.totalMax = c.timeline.totalMax;
        store.min = c.timeline.min;
        store.max = c.timeline.max;
        store.currentFrame = c.timeline.currentFrame;
        store.tight = c.timeline.tight;
        {
            Settings settings;
            settings.beginGroup(QStringLiteral("final_render"));
            // Resolves symbolic links, since a temporary folder may be reached through one. The
            // output path and, after the move, the expected path are both built on the real folder
            // name, so they can be compared as text.
            const QString folder = QFileInfo(first.path()).canonicalFilePath();
            // "frames/out" becomes a path below the archive's folder, while an empty output stands
            // for that folder itself. Stored as a full path here, it has to follow the archive
            // when the copy is opened elsewhere.
            settings.setValue("path", c.outputInside ? QDir(folder).filePath(c.output) : c.output);
            settings.setValue("crf", c.crf);
            settings.setValue("two-pass", c.twoPass);
            settings.setValue("fps", c.fps);
            settings.setValue("iterations", c.iterations);
            settings.endGroup();
            settings.beginGroup(QStringLiteral("guidelines"));
            settings.setValue("horizontal", c.guidesHorizontal);
            settings.setValue("vertical", c.guidesVertical);
            settings.endGroup();
        }
        // The new artwork's fluid layer has no record here and is named as left out.
        EXPECT_FALSE(FileFormatCorona::Save(&source, path).isEmpty());
        std::vector<Entry> written;
        ASSERT_TRUE(read_entries(path, &written));
        ASSERT_EQ(written.front().name, "artwork.xml");
        // Checked in the written text as well, before any reading, so a rate that was altered
        // while saving can't be hidden by an opposite change on opening.
        EXPECT_TRUE(written.front().data.contains(" fps='" + c.fps.toUtf8() + "'"));

        // The archive moves to another folder; everything it carries is forgotten meanwhile.
        const QString moved = second.filePath("scene.nvx");
        ASSERT_TRUE(QFile::copy(path, moved));
        test_support::clear_settings();
        // Sets the shared timeline to other values than most rows carry. Without this the numbers
        // of the save would still stand in the store and the comparison would succeed even if the
        // load brought nothing back.
        store.totalMin = 1, store.totalMax = 200, store.min = 1, store.max = 100, store.currentFrame = 1;
        store.tight = 0.45f;
        PainterAquarelle target;
        setup_local(target, 48, 36);
        FileFormatCorona::Load(&target, moved);

        const CoronaArtworkTimeline back{store.currentFrame, store.totalMin, store.totalMax,
                                         store.min,          store.max,      store.tight};
        CoronaArtworkTimeline expected = c.timeline;
        // The tangent factor is written with six significant digits, so the expectation takes the
        // same path: 0.3333333 becomes "0.333333" and is a slightly different float from then on.
        // 0.45 and 1 come through unchanged.
        expected.tight = QString::number(double(c.timeline.tight), 'g', 6).toFloat();
        EXPECT_TRUE(back == expected)
            << back.currentFrame << " " << back.min << " " << back.max << " " << back.tight;
        // The second folder is used for the expected path: an output inside the archive's folder
        // must now point below the copy, whereas the absolute one must still name its old place.
        const QString secondFolder = QFileInfo(second.path()).canonicalFilePath();
        EXPECT_EQ(stored("path"), c.outputInside ? QDir(secondFolder).filePath(c.output) : c.output);
        EXPECT_EQ(stored("crf"), c.crf);
        EXPECT_EQ(stored("two-pass"), c.twoPass ? "true" : "false");
        EXPECT_EQ(stored("fps"), c.fps);
        EXPECT_EQ(stored("iterations").toInt(), c.iterations);
        // No row sets a codec, and the settings were cleared before the load, so this value is not
        // left over from the first half of the row.
        EXPECT_EQ(stored("codec"), "libx264");
        EXPECT_EQ(target.GetCanvas()->mUnits, c.units);
        EXPECT_EQ(to_qcolor(target.GetLayerManager()->GetBackgroundColor()),
                  c.background.alpha() == 0 ? QColor(0, 0, 0, 0) : c.background);
        Settings settings;
        settings.beginGroup(QStringLiteral("guidelines"));
        EXPECT_EQ(settings.value("horizontal").toInt(), c.guidesHorizontal);
        EXPECT_EQ(settings.value("vertical").toInt(), c.guidesVertical);
        settings.endGroup();

        // "canvas.png" as ImageMagick reads it: the canvas's size, 150 dots per inch.
        std::vector<Entry> entries;
        ASSERT_TRUE(read_entries(moved, &entries));
        QByteArray png;
        for (const Entry& e : entries)
            if (e.name == "canvas.png")
                png = e.data;
        ASSERT_FALSE(png.isEmpty());
        QFile file(second.filePath("canvas.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        QProcess identify;
        // The format has no line end, so the answer splits into exactly three parts, width, height
        // and resolution. The test needs ImageMagick's "identify" on the search path and fails
        // without it.
        identify.start("identify", {"-units", "PixelsPerInch", "-format", "%w %h %x", file.fileName()});
        ASSERT_TRUE(identify.waitForFinished(30000));
        EXPECT_EQ(identify.exitCode(), 0) << identify.readAllStandardError().toStdString();
        const QStringList seen = QString::fromUtf8(identify.readAllStandardOutput()).split(' ');
        ASSERT_EQ(seen.size(), 3);
        EXPECT_EQ(seen[0], "48");
        EXPECT_EQ(seen[1], "36");
        // PNG stores whole dots per metre, so 150 dots per inch can't be kept exactly: 5905 per
        // metre is about 149.987 per inch. The tolerance allows for that step and for rounding in
        // the other program.
        EXPECT_NEAR(seen[2].toDouble(), 150.0, 0.5);
    }
}

// Fluid and vector layers have no record in the archive: the save names the ones it left out.
TEST(FileFormatCorona, ASaveNamesTheLayersItLeavesOut)
{
    set_engine_setting("CPP");
    PainterAquarelle source;
    setup_local(source, 40, 30);
    LayerManager* layers = source.GetLayerManager();
    // The vector layer is named by the test, while a fluid layer keeps the name it was created
    // with; the loop further down therefore asks each fluid layer for its name instead of
    // expecting a fixed text.
    Layer* vector = layers->CreateNewLayer(LayerType::EDITABLE, {0, 0, 0, 0});
    ASSERT_NE(vector, nullptr);
    layers->AddLayer(vector, layers->GetLayerCount());
    vector->SetName("Lines");
    QTemporaryDir dir;
    const QStringList left = FileFormatCorona::Save(&source, dir.filePath("a.nvx"));
    EXPECT_TRUE(left.contains("Lines")) << left.join(", ").toStdString();
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        if (layers->GetLayerByIndex(i)->GetType() == LayerType::FLUID) {
            EXPECT_TRUE(left.contains(QString::fromStdString(layers->GetLayerByIndex(i)->GetName())));
        }
    }
}

// A corona held at a sample factor is saved at its reduced size, fields in the units of that size;
// opening it gives the document that factor and the layer its reduced picture, nothing scaled twice.
TEST(FileFormatCorona, ACoronaSavedAtASampleFactorOpensAtItsReducedSize)
{
    set_engine_setting("CPP");
    struct Case {
        int width, height;
        float factor;
        int reducedWidth, reducedHeight;
    };
    // The reduced sizes are written out instead of calculated. 1000 / 3 is cut to 333 while 600 /
    // 3 is exactly 200, so width and height shrink by slightly different ratios there. The last
    // row, at factor 1, makes sure that an unreduced document takes the same path unharmed.
    const Case cases[] = {{120, 90, 2.0f, 60, 45}, {1000, 600, 3.0f, 333, 200}, {120, 90, 1.0f, 120, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        PainterAquarelle source;
        setup_local(source, c.width, c.height);
        LayerManager* layers = source.GetLayerManager();
        auto* corona = dynamic_cast<LayerCorona*>(layers->CreateNewLayer(LayerType::CORONA, {0, 0, 0, 0}));
        ASSERT_NE(corona, nullptr);
        layers->AddLayer(corona, layers->GetLayerCount());
        CoronaFields* fields = corona->GetCoronaFields();
        // Set while the document still has its full size, so the change of the sample factor in
        // the next step has to scale it along with the picture.
        fields->FieldAt(0)->Pos()->SetValue(Coord2d<float>(60.0f, 30.0f));
        source.SetSampleFactor_Process(c.factor, false);
        ASSERT_EQ(corona->GetImage()->GetWidth(), c.reducedWidth);
        ASSERT_EQ(corona->GetImage()->GetHeight(), c.reducedHeight);
        // A mark in the reduced picture's far corner, where a picture read at full size would miss.
        const BoundingBox<int> mark(c.reducedWidth - 4, c.reducedHeight - 3, c.reducedWidth - 1,
                                    c.reducedHeight - 1);
        // The last two numbers are red and alpha, as the checks at the end show. With
        // premultiplied colour, red 200 at alpha 200 is full red, so going to the straight alpha
        // of PNG and back gives 255 and again 200 with no rounding loss.
        corona->GetImage()->FillBox(mark, ColorAPremul(0, 0, 200, 200));
        const Coord2d<float> reducedPos = fields->FieldAt(0)->Pos()->GetValue();
        // Positions shrink by the smaller of the two ratios. For 1000 by 600 at factor 3 these are
        // 0.333 and 0.3333, so x 60 becomes 19.98 and not 20. In the first row it becomes 30.
        EXPECT_FLOAT_EQ(reducedPos.x, 60.0f * std::min(float(c.reducedWidth) / float(c.width),
                                                       float(c.reducedHeight) / float(c.height)));
        QTemporaryDir dir;
        const QString path = dir.filePath("reduced.nvx");
        FileFormatCorona::Save(&source, path);
        // The preview is the document at its full size; the corona picture keeps the reduced one.
        std::vector<Entry> entries;
        ASSERT_TRUE(read_entries(path, &entries));
        // Counted because the comparisons sit inside a condition: if an entry were missing or had
        // another name, its checks would simply not run.
        int pictures = 0;
        for (const Entry& e : entries)
            if (e.name == "canvas.png" || e.name == "layer0.png") {
                ++pictures;
                QImage picture;
                ASSERT_TRUE(picture.loadFromData(e.data));
                EXPECT_EQ(picture.size(), e.name == "canvas.png" ? QSize(c.width, c.height)
                                                                 : QSize(c.reducedWidth, c.reducedHeight))
                    << e.name.toStdString();
            }
        EXPECT_EQ(pictures, 2);

        PainterAquarelle target;
        setup_local(target, 64, 64);
        FileFormatCorona::Load(&target, path);
        // The painter was set up at 64 by 64, so the factor and the sizes checked from here on
        // must come from the file and not from the state before the load.
        EXPECT_EQ(target.GetCanvas()->GetSampleFactor(), c.factor);
        EXPECT_EQ(target.GetCanvas()->GetWidth(), c.reducedWidth);
        LayerCorona* loaded = nullptr;
        for (int i = 0; i < target.GetLayerManager()->GetLayerCount(); ++i)
            if (auto* l = dynamic_cast<LayerCorona*>(target.GetLayerManager()->GetLayerByIndex(i)))
                loaded = l;
        ASSERT_NE(loaded, nullptr);
        const Image* image = loaded->GetImage();
        EXPECT_EQ(image->GetSampleFactor(), c.factor);
        EXPECT_EQ(image->GetWidth(), c.reducedWidth);
        EXPECT_EQ(image->GetHeight(), c.reducedHeight);
        EXPECT_EQ(image->GetFullWidth(), c.width);
        EXPECT_EQ(loaded->iterations.load(), 0);
        // Picks a pixel inside the mark, one step in from the corner. For 60 by 45 the mark starts
        // at (56, 42) and the pixel is (58, 43), at index 43 * 60 + 58 = 2638. A picture scaled a
        // second time would have its mark elsewhere.
        const ColorAPremul corner =
            image->GetColors()[std::size_t(c.reducedHeight - 2) * std::size_t(image->GetWidth()) +
                               std::size_t(c.reducedWidth - 2)];
        EXPECT_EQ(int(corner.a), 200);
        EXPECT_EQ(int(corner.r), 200);
        // The first pixel lies far from the mark and is still fully transparent, so the loaded
        // picture is neither filled by a background nor overpainted by a render.
        EXPECT_EQ(int(image->GetColors()[0].a), 0);
        // In the first row the reduced position is 30. A load that applied the factor again would
        // give 15, and one that scaled back to the full size 60.
        EXPECT_FLOAT_EQ(loaded->GetCoronaFields()->FieldAt(0)->Pos()->GetValue().x, reducedPos.x);
        EXPECT_EQ(loaded->GetCoronaFields()->canvasWidth, c.reducedWidth);
        // The picture from the file stands: no render replaces it.
        EXPECT_FALSE(loaded->render_requested.load());
    }
}
