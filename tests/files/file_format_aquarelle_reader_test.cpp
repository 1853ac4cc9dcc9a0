/*
 * Feeds hand-built archives and pictures to FileFormatAquarelle and checks what it makes of them,
 * without going through its own writer. The reader tests build a description with xml_with, add
 * entries from png_of and floats, and pass them to load, which writes the archive, checks it and
 * loads it into a small painter. The paper tests call SavePaper directly and read the outcome from
 * the painter's paper filename parameter. They share the Papers folder under the user data path,
 * which outlives a test, so each of them empties it before relying on its contents.
 */
#include "archive_test_support.h"

#include "core/application_info.h"
#include "core/platform_paths.h"
#include "files/file_format_aquarelle.h"
#include "files/typed_array.h"
#include "support/message_recorder.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// Encodes a picture of one colour in memory. The same arguments are meant to stand for the same
// paper, so tests that need different papers must vary the size or the colour.
QByteArray png_of(int w, int h, QRgb color)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// Goes through write_typed_array, so the bytes have the layout the production code writes rather
// than a copy of it kept here. A 4 by 2 layer needs a count of 8.
QByteArray floats(int count, float value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<float> v(std::size_t(count), value);
    write_typed_array<float>(&buffer, v.data(), count);
    return buffer.data();
}

// Loads the entries into a fresh 4 x 2 document after the check.
std::unique_ptr<TestPainter> load(const QString& path, const std::vector<Entry>& entries, bool* result)
{
    EXPECT_TRUE(write_entries(path, entries));
    auto painter = std::make_unique<TestPainter>(4, 2);
    FileFormatAquarelle format(painter.get());
    std::pair<float, float> size;
    int n, b, u;
    float s;
    // The check runs on the same object that loads afterwards. Its outputs are dropped, because
    // the painter's size is fixed to match the 4 by 2 canvas that xml_with declares.
    EXPECT_TRUE(format.CheckFile(path, &size, &n, &b, &u, &s));
    *result = format.Load(path);
    return painter;
}

// An empty version still writes the attribute, with no value, while an empty paper leaves the
// whole element out. All three arguments go into one arg call, so a percent sign inside the layers
// text is not taken for a placeholder.
QByteArray xml_with(const QString& layers, const QString& version = "2", const QString& paper = "<paper/>")
{
    return QString("<?xml version='1.0' encoding='UTF-8'?>\n<aquarelle_artwork file_format_version='%1'>\n"
                   "<canvas width='4' height='2'/>\n%2\n%3\n</aquarelle_artwork>\n")
        .arg(version, layers, paper)
        .toUtf8();
}

} // namespace

TEST(FileFormatAquarelleReader, AttributesTakeTheirDefaultsAndLimits)
{
    QTemporaryDir dir;
    // Four children make three layers: the type decides, ignoring case, and not the element's
    // name, so "anything" counts and the bitmap is skipped. The name is escaped twice: XML parsing
    // turns a&amp;quot;b into a&quot;b, and a second decoding gives a"b.
    const QString layers =
        "<layers active_pos='7'>"
        "<layer type='FLUID' opacity='2.5' visibility='FALSE' blending_mode='multiply' name='a&amp;quot;b'/>"
        "<anything type='fluid' width='x' opacity='-1' visibility='yes' blending_mode='SCREEN' locked='t'/>"
        "<layer type='bitmap' width='99'/>"
        "<layer type='fLuId' opacity='nan' is_referential='true' locked_alpha='1'/>"
        "</layers>";
    bool ok = false;
    // Every layer made has its picture: an artwork without one is refused before it opens.
    auto p = load(dir.path() + "/a.tav",
                  {{"artwork.xml", xml_with(layers)},
                   {"layer0.png", png_of(4, 2, 0)},
                   {"layer1.png", png_of(4, 2, 0)},
                   {"layer2.png", png_of(4, 2, 0)}},
                  &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p->mManager.GetLayerCount(), 3);
    Layer* a = p->mManager.GetLayerByIndex(0);
    Layer* b = p->mManager.GetLayerByIndex(1);
    Layer* c = p->mManager.GetLayerByIndex(2);
    EXPECT_EQ(a->GetOpacity(), 1.0f);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(a->GetBlendingMode(), ColorMixMode::NORMAL) << "keys are case-sensitive";
    EXPECT_EQ(a->GetName(), "a\"b");
    EXPECT_EQ(b->GetOpacity(), 0.0f);
    EXPECT_TRUE(b->IsVisible());
    EXPECT_EQ(b->GetBlendingMode(), ColorMixMode::SCREEN);
    EXPECT_TRUE(b->IsLocked());
    EXPECT_EQ(b->GetName(), "");
    EXPECT_EQ(c->GetOpacity(), 1.0f) << "a non-finite opacity takes the default";
    EXPECT_TRUE(c->IsReferential());
    EXPECT_TRUE(c->IsLockedAlpha());
    EXPECT_EQ(p->mManager.GetCurrentLayerIndex(), 2)
        << "a position beyond the layers keeps the last one current";
    // The paper element here has no attributes, so this is the background colour used when none is
    // given: fully transparent black.
    EXPECT_EQ(p->mManager.GetBackgroundColor(), ColorA<unsigned char>(0, 0, 0, 0));

    // Missing paper element: false after the layers were made.
    auto q = load(dir.path() + "/b.tav", {{"artwork.xml", xml_with("<layers/>", "2", "")}}, &ok);
    EXPECT_FALSE(ok);
}

TEST(FileFormatAquarelleReader, OlderLayoutDerivesStructureFromTheAmount)
{
    QTemporaryDir dir;
    const QString layers = "<layers><layer type='fluid'/></layers>";
    // Versions "1" and empty both count as the older layout, where an amount of 2.0 gives a
    // structure of 2.0 * 1.15 = 2.3. Version "2" derives nothing, so its structure stays 0 when
    // the entry is absent.
    for (const QString version : {"1", "", "2"}) {
        bool ok = false;
        auto p = load(dir.path() + "/v" + version + ".tav",
                      {{"artwork.xml", xml_with(layers, version)},
                       {"layer0.png", png_of(4, 2, 0)},
                       {"layer0_mida.dat", floats(8, 2.0f)}},
                      &ok);
        ASSERT_TRUE(ok);
        auto* layer = dynamic_cast<LayerFluid*>(p->mManager.GetLayerByIndex(0));
        EXPECT_EQ(layer->mpMidA[3], 2.0f);
        EXPECT_EQ(layer->mpStructure[3], version == "2" ? 0.0f : float(2.0 * 1.15)) << version.toStdString();
    }
    // A structure entry after the amount wins over the derived one.
    bool ok = false;
    // The amount comes first on purpose: it would set the structure to 2.3, and the later entry
    // must replace that with 0.5. The two picture names both lead to layer 0, one through
    // different case and one through a prefix.
    auto p = load(dir.path() + "/late.tav",
                  {{"artwork.xml", xml_with(layers, "1")},
                   {"layer0_mida.dat", floats(8, 2.0f)},
                   {"layer0_structure.dat", floats(8, 0.5f)},
                   {"Layer0.png", png_of(4, 2, 0)},
                   {"old_layer0.png", png_of(2, 1, qRgba(255, 0, 0, 255))}},
                  &ok);
    ASSERT_TRUE(ok);
    auto* layer = dynamic_cast<LayerFluid*>(p->mManager.GetLayerByIndex(0));
    EXPECT_EQ(layer->mpStructure[0], 0.5f);
    EXPECT_EQ(layer->GetImage()->GetColors()[0].r, 255) << "the pattern is found anywhere in the name";
    EXPECT_EQ(layer->GetImage()->GetColors()[2].a, 0) << "a smaller picture fills the top-left corner only";
    // Without a resolution chunk Qt's default of 3937 dots per metre applies: 100 dpi.
    EXPECT_EQ(p->mCanvas.mResolution, 100.0f);
}

TEST(FileFormatAquarelleReader, PaperLibraryReusesAndNamesFiles)
{
    // A paper of other bytes under a name the folder holds gets the name's lowest free number from 2,
    // the names compared ignoring case, as every library names its new files.
    struct Case {
        QStringList taken;
        QString wanted;
        QString result;
    };
    // A number already at the end of the wanted name is counted on from, not added to: "Aquarelle
    // 2" becomes "Aquarelle 3", not "Aquarelle 2 2". The last row shows that a gap is filled
    // before the count goes past the highest number.
    const Case cases[] = {
        {{}, "Aquarelle", "Aquarelle.png"},
        {{"Aquarelle"}, "Aquarelle", "Aquarelle 2.png"},
        {{"Aquarelle", "Aquarelle 2"}, "Aquarelle", "Aquarelle 3.png"},
        {{"aquarelle"}, "Aquarelle", "Aquarelle 2.png"},
        {{"Aquarelle 2"}, "Aquarelle 2", "Aquarelle 3.png"},
        {{"Aquarelle 2"}, "Aquarelle", "Aquarelle.png"},
        {{"Aquarelle", "Aquarelle 3"}, "Aquarelle", "Aquarelle 2.png"},
    };
    TestPainter p(4, 2);
    FileFormatAquarelle format(&p);
    const QString folder = user_data_path() + "/Papers";
    // Raised for every picture so that no two share their bytes. A repeated picture would be
    // recognised as already stored and keep its old name, and the numbering would not be tested.
    int shade = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString() + " among " + c.taken.join(",").toStdString());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& name : c.taken) {
            QFile file(folder + "/" + name + ".png");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(png_of(2, 2, qRgba(++shade, 0, 0, 255)));
        }
        ASSERT_TRUE(format.SavePaper(png_of(2, 2, qRgba(0, ++shade, 0, 255)), c.wanted));
        EXPECT_EQ(QFileInfo(QString::fromStdString(
                                p.FluidSet().GetString(FluidParameterIds::mPaperFilename)->GetValue()))
                      .fileName(),
                  c.result);
    }

    // From here the folder fills up from one call to the next, and each expected name depends on
    // the papers stored before it.
    QDir(folder).removeRecursively();
    const QByteArray red = png_of(3, 3, qRgba(255, 0, 0, 255)), blue = png_of(3, 3, qRgba(0, 0, 255, 255));
    const auto current = [&] {
        return QFileInfo(QString::fromStdString(
                             p.FluidSet().GetString(FluidParameterIds::mPaperFilename)->GetValue()))
            .fileName();
    };
    EXPECT_TRUE(format.SavePaper(red, "Aquarelle"));
    EXPECT_EQ(current(), "Aquarelle.png");
    EXPECT_TRUE(format.SavePaper(blue, "Aquarelle"));
    EXPECT_EQ(current(), "Aquarelle 2.png");
    EXPECT_TRUE(format.SavePaper(red, "Other"));
    EXPECT_EQ(current(), "Aquarelle.png") << "an identical texture is reused under its own name";
    // Folders are stripped from names, and bytes that are no picture are never stored.
    EXPECT_TRUE(format.SavePaper(png_of(2, 2, qRgba(1, 2, 3, 255)), "../../escape"));
    EXPECT_EQ(current(), "escape.png");
    // Nothing usable is left of ".." once folders are stripped, so the fallback name "paper" is
    // used.
    EXPECT_TRUE(format.SavePaper(png_of(2, 2, qRgba(3, 2, 1, 255)), ".."));
    EXPECT_EQ(current(), "paper.png");
    EXPECT_FALSE(format.SavePaper("#!/bin/sh\n", "script"));
    // The four files are Aquarelle, Aquarelle 2, escape and paper. The reused red texture and the
    // rejected script added none.
    EXPECT_EQ(QDir(user_data_path() + "/Papers").entryList(QDir::Files).size(), 4);
}

// A paper the library cannot take (its folder's name is held by a file, which no permission of the user
// would get past) warns in the user's words, answers false and leaves the paper in use as it was.
TEST(FileFormatAquarelleReader, APaperThatCannotBeWrittenWarnsAndKeepsThePaper)
{
    TestPainter p(4, 2);
    FileFormatAquarelle format(&p);
    const QString folder = user_data_path() + "/Papers";
    QDir(folder).removeRecursively();
    ASSERT_TRUE(format.SavePaper(png_of(2, 2, qRgba(9, 8, 7, 255)), "Kept"));
    const std::string kept = p.FluidSet().GetString(FluidParameterIds::mPaperFilename)->GetValue();
    // The folder has to go before a file can take its name. The block that follows closes that
    // file, so it is on disk before SavePaper runs.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    test_support::MessageRecorder messages;
    EXPECT_FALSE(format.SavePaper(png_of(2, 2, qRgba(1, 200, 3, 255)), "Aquarelle"));
    EXPECT_EQ(messages.messages, QStringList{QString("Unable to save the artwork's paper to %1")
                                                 .arg(detail::ApplicationInfo::Instance().GetProductName())});
    // The setting still holds the earlier path although that file went with the folder: a failed
    // save must not touch the parameter.
    EXPECT_EQ(p.FluidSet().GetString(FluidParameterIds::mPaperFilename)->GetValue(), kept);
    // The user data path is shared, so a blocker left behind would keep later tests from creating
    // the Papers folder.
    EXPECT_TRUE(QFile::remove(folder));
}
